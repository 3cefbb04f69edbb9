// Vorbis comments from Ogg streams (Vorbis, Opus, Speex, Ogg FLAC) and from
// native FLAC metadata blocks.
#include <vector>

#include "block_io.h"
#include "tag_blocks.h"

namespace tags {
namespace {

// Page and block counts are bounded, so a damaged or endless file ends the scan instead of
// looping.
constexpr int kMaxOggPages = 4096;
constexpr int kMaxFlacBlocks = 4096;
// Ogg FLAC may carry several metadata packets before the comment block; at most this many header
// packets are tried.
constexpr size_t kMaxOggFlacHeaderPackets = 32;

// The comment structure: vendor string, then a count of length-prefixed
// entries (all little-endian). Stops quietly at the first entry that would
// run past the data.
void ParseVorbisComment(std::string_view data, std::vector<std::string>& entries)
{
    if (data.size() < 4)
        return;
    // This skips the four-byte vendor length and the vendor string; a vendor length of 10 puts the
    // entry count at 14.
    uint64_t pos = 4ull + Le32(data, 0);
    if (pos > data.size() || data.size() - pos < 4)
        return;
    uint32_t count = Le32(data, pos);
    pos += 4;
    // The loop ends at the declared count or when fewer than four bytes remain, so a count larger
    // than the data just ends the list early.
    for (; count > 0 && data.size() - pos >= 4; --count) {
        const uint32_t len = Le32(data, pos);
        pos += 4;
        if (len > data.size() - pos)
            return;
        const std::string_view entry = CutAtNul(data.substr(pos, len));
        if (!entry.empty())
            entries.emplace_back(entry);
        pos += len;
    }
}

enum class OggCodec { Unknown, Vorbis, Opus, Speex, Flac };

OggCodec CodecOf(std::string_view first)
{
    if (first.substr(0, 7) == std::string_view("\x01vorbis", 7))
        return OggCodec::Vorbis;
    if (first.substr(0, 8) == "OpusHead")
        return OggCodec::Opus;
    if (first.substr(0, 8) == "Speex   ")
        return OggCodec::Speex;
    if (first.substr(0, 5) ==
        "\x7F"
        "FLAC")
        return OggCodec::Flac;
    return OggCodec::Unknown;
}

// Looks at one header packet (index >= 1); true when it held the comments.
bool TakeCommentPacket(OggCodec codec, std::string_view packet, std::vector<std::string>& entries)
{
    switch (codec) {
    case OggCodec::Vorbis:
        if (packet.substr(0, 7) != std::string_view("\x03vorbis", 7))
            return false;
        ParseVorbisComment(packet.substr(7), entries);
        return true;
    case OggCodec::Opus:
        if (packet.substr(0, 8) != "OpusTags")
            return false;
        ParseVorbisComment(packet.substr(8), entries);
        return true;
    // The Speex comment packet has no magic of its own, so the first packet after the header is
    // taken as the comments.
    case OggCodec::Speex: ParseVorbisComment(packet, entries); return true;
    case OggCodec::Flac:
        // Ogg FLAC header packets are FLAC metadata blocks; the low seven bits of the first byte
        // give the type, 4 being the Vorbis comment, after a four-byte block header.
        if (packet.size() < 4 || (packet[0] & 0x7F) != 4)
            return false;
        ParseVorbisComment(packet.substr(4), entries);
        return true;
    case OggCodec::Unknown: break;
    }
    return false;
}

}  // namespace

bool ReadOggComments(TagByteReader& reader, std::vector<std::string>& entries)
{
    entries.clear();
    const uint64_t size = reader.Size();
    uint64_t pos = 0;
    bool haveSerial = false;
    uint32_t serial = 0;
    OggCodec codec = OggCodec::Unknown;
    size_t packetIndex = 0;
    std::string packet;
    std::string header, body;

    for (int page = 0; page < kMaxOggPages; ++page) {
        if (!ReadRegion(reader, pos, 27, header) || header.compare(0, 4, "OggS") != 0)
            return false;
        // Byte 26 is the segment count, and the lacing table after it gives each segment's length;
        // their sum is the body size.
        const auto segments = static_cast<uint8_t>(header[26]);
        std::string lacing;
        if (!ReadRegion(reader, pos + 27, segments, lacing))
            return false;
        uint64_t bodySize = 0;
        for (char l : lacing)
            bodySize += static_cast<uint8_t>(l);
        const uint64_t bodyAt = pos + 27 + segments;
        pos = bodyAt + bodySize;
        if (pos > size)
            return false;

        const uint32_t pageSerial = Le32(header, 14);
        if (!haveSerial) {
            // Flag 0x02 in byte 5 marks a beginning-of-stream page; the serial of the first page
            // chooses the stream that is followed.
            if (!(header[5] & 0x02))
                return false;  // the first page must begin a stream
            haveSerial = true;
            serial = pageSerial;
        }
        // Pages of other streams are stepped over by their size without reading their bodies.
        if (pageSerial != serial)
            continue;  // another stream multiplexed in

        if (!ReadRegion(reader, bodyAt, bodySize, body))
            return false;
        size_t at = 0;
        // The packet is kept across pages: a lace of 255 continues it, possibly into the next
        // page, and a shorter lace ends it. Laces 255, 255, 10 make one 520-byte packet.
        for (char l : lacing) {
            const auto lace = static_cast<uint8_t>(l);
            packet.append(body, at, lace);
            at += lace;
            // Capping the packet at kMaxTagRegion stops a long run of 255 laces from building an
            // unbounded buffer.
            if (packet.size() > kMaxTagRegion)
                return false;
            if (lace == 255)
                continue;  // the packet goes on
            if (packetIndex == 0) {
                codec = CodecOf(packet);
                if (codec == OggCodec::Unknown)
                    return false;
            } else if (TakeCommentPacket(codec, packet, entries)) {
                return true;
            } else if (codec != OggCodec::Flac || packetIndex >= kMaxOggFlacHeaderPackets) {
                return false;
            }
            ++packetIndex;
            packet.clear();
        }
    }
    return false;
}

bool ReadFlacComments(TagByteReader& reader, uint64_t offset, std::vector<std::string>& entries)
{
    entries.clear();
    std::string magic;
    if (!ReadRegion(reader, offset, 4, magic) || magic != "fLaC")
        return false;
    uint64_t pos = offset + 4;
    std::string header, data;
    for (int i = 0; i < kMaxFlacBlocks; ++i) {
        if (!ReadRegion(reader, pos, 4, header))
            return false;
        // A metadata block header is one byte of last-block flag and type, then a 24-bit
        // big-endian length. So 84 00 00 28 is the last block, a 40-byte comment.
        const bool last = header[0] & 0x80;
        const int type = header[0] & 0x7F;
        const uint32_t len = Be24(header, 1);
        if (type == 127)
            return false;  // invalid block type
        if (type == 4) {
            // A 24-bit length is always below kMaxTagRegion, so a comment block is never refused
            // for its size alone.
            if (!ReadRegion(reader, pos + 4, len, data))
                return false;
            ParseVorbisComment(data, entries);
            return true;
        }
        // Other blocks, such as pictures, are stepped over by their length without being read;
        // reaching the last block without a comment is a failure.
        if (last)
            return false;
        pos += 4ull + len;
    }
    return false;
}

}  // namespace tags
