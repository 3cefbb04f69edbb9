// ID3v2 tag header, frame walk and text decoding.
#include <cstdint>
#include <string>

#include "id3v2_walk.h"
#include "platform/tags/text_codec.h"
#include "tag_reading.h"

namespace tags {
namespace {

// Seven bits per byte with the high bit dropped, so bytes 00 00 02 01 give 2 << 7 | 1 = 257.
uint32_t Syncsafe(std::string_view b)
{
    uint32_t v = 0;
    for (char c : b)
        v = (v << 7) | (static_cast<uint8_t>(c) & 0x7F);
    return v;
}

// A plain big-endian value of up to four bytes, used for 2.2 and 2.3 sizes.
uint32_t Plain(std::string_view b)
{
    uint32_t v = 0;
    for (char c : b)
        v = (v << 8) | static_cast<uint8_t>(c);
    return v;
}

std::string_view TrimTrailingZeros(std::string_view s)
{
    while (!s.empty() && s.back() == '\0')
        s.remove_suffix(1);
    return s;
}

std::u16string_view TrimTrailingZeroUnits(std::u16string_view s)
{
    while (!s.empty() && s.back() == 0)
        s.remove_suffix(1);
    return s;
}

// Version 2.2 names the frames the lookup uses with three letters.
std::string_view Id3v22Id(std::string_view id)
{
    static const struct {
        const char* v3;
        const char* v2;
    } kIds[] = {{"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TYER", "TYE"},
                {"TRCK", "TRK"}, {"TCON", "TCO"}, {"COMM", "COM"}};
    // Frames other than these seven have no 2.2 name here, so a 2.2 lookup gives up on them.
    for (const auto& k : kIds)
        if (id == k.v3)
            return k.v2;
    return {};
}

std::string DecodeComment(std::string_view data)
{
    if (data.size() < 4)
        return {};
    // A COMM frame holds an encoding byte, a three-byte language, a NUL-terminated description and
    // then the text.
    const char encoding = data[0];
    const std::string_view rest = data.substr(4);  // past the language code
    size_t textAt = std::string_view::npos;
    // In UTF-16 the description ends in a zero unit, so the scan looks only at even offsets; a
    // zero byte inside a character therefore does not end it.
    if (encoding == 1 || encoding == 2) {
        for (size_t i = 0; i + 1 < rest.size(); i += 2)
            if (rest[i] == '\0' && rest[i + 1] == '\0') {
                textAt = i + 2;
                break;
            }
    } else {
        const size_t nul = rest.find('\0');
        if (nul != std::string_view::npos)
            textAt = nul + 1;
    }
    if (textAt == std::string_view::npos)
        return {};
    // The encoding byte is put back in front of the text so that the common text decoder can read
    // it.
    std::string text(1, encoding);
    text.append(rest.substr(textAt));
    return DecodeId3v2Text(text);
}

}  // namespace

bool OpenId3v2Tag(std::string_view block, Id3v2Tag& tag)
{
    if (block.size() < 10 || block.substr(0, 3) != "ID3")
        return false;
    tag = Id3v2Tag{};
    tag.block = block;
    tag.version = static_cast<uint8_t>(block[3]);
    const uint8_t flags = static_cast<uint8_t>(block[5]);
    // The declared end is cut to the block's real length, so a size larger than the copy never
    // lets a walk leave it.
    const uint64_t declaredEnd = 10ull + Syncsafe(block.substr(6, 4));
    tag.end = declaredEnd < block.size() ? static_cast<size_t>(declaredEnd) : block.size();
    uint64_t start = 10;
    if (tag.version == 2) {
        // 2.2: three-letter ids and sizes; flag 0x40 means the whole tag is
        // compressed in a scheme never defined, so it cannot be read.
        if (flags & 0x40)
            return false;
        tag.idSize = 3;
        tag.headerSize = 6;
    } else if (flags & 0x40) {
        if (tag.end < 14)
            return false;
        // In 2.3 the extended header size leaves out its own four bytes, while in 2.4 the syncsafe
        // size counts them, hence 14 against 10.
        if (tag.version <= 3)
            start = 14ull + Plain(block.substr(10, 4));
        else
            start = 10ull + Syncsafe(block.substr(10, 4));
    }
    tag.framesStart = start < tag.end ? static_cast<size_t>(start) : tag.end;
    return true;
}

size_t Id3v2FrameSize(const Id3v2Tag& tag, std::string_view sizeBytes)
{
    return tag.version >= 4 ? Syncsafe(sizeBytes) : Plain(sizeBytes);
}

bool NextId3v2Frame(const Id3v2Tag& tag, size_t& pos, Id3v2Frame& frame)
{
    // More than a bare frame header must remain, since a frame with no data is refused anyway.
    if (pos >= tag.end || tag.end - pos <= tag.headerSize)
        return false;
    const std::string_view id = tag.block.substr(pos, tag.idSize);
    if (id[0] == '\0')
        return false;  // padding
    // The size field follows the id and has the id's width: three bytes in 2.2, four otherwise.
    const size_t size = Id3v2FrameSize(tag, tag.block.substr(pos + tag.idSize, tag.idSize));
    const size_t dataAt = pos + tag.headerSize;
    if (size == 0 || size > tag.end - dataAt)
        return false;
    frame.id = id;
    frame.data = tag.block.substr(dataAt, size);
    pos = dataAt + size;
    return true;
}

std::string FindId3v2Frame(std::string_view block, std::string_view id)
{
    Id3v2Tag tag;
    if (!OpenId3v2Tag(block, tag))
        return {};
    std::string_view wanted = id;
    if (tag.version == 2) {
        wanted = Id3v22Id(id);
        if (wanted.empty())
            return {};
    }
    const bool comment = wanted == "COMM" || wanted == "COM";
    size_t pos = tag.framesStart;
    Id3v2Frame frame;
    // Only the first frame with the wanted id is decoded; a repeated frame, such as a second
    // comment, is never looked at.
    while (NextId3v2Frame(tag, pos, frame)) {
        if (frame.id != wanted)
            continue;
        return comment ? DecodeComment(frame.data) : DecodeId3v2Text(frame.data);
    }
    return {};
}

std::string DecodeId3v2Text(std::string_view data)
{
    if (data.size() <= 1)
        return {};
    const char encoding = data[0];
    std::string_view text = data.substr(1);
    switch (encoding) {
    case 0: {
        text = TrimTrailingZeros(text);
        const size_t nul = text.find('\0');
        // Text is cut at the first NUL, so of a NUL-separated list of values only the first is
        // returned.
        return Latin1ToUtf8(nul == std::string_view::npos ? text : text.substr(0, nul));
    }
    case 1:
    case 2: {
        bool bigEndian = true;
        // Encoding 1 carries a byte order mark: FE FF means big-endian and anything else is read
        // as little-endian. Encoding 2 is always big-endian with no mark.
        if (encoding == 1) {
            if (text.size() < 2)
                return {};
            bigEndian = static_cast<uint8_t>(text[0]) == 0xFE && static_cast<uint8_t>(text[1]) == 0xFF;
            text.remove_prefix(2);
        }
        const std::u16string units = Utf16FromBytes(text, bigEndian);
        std::u16string_view view = TrimTrailingZeroUnits(units);
        const size_t nul = view.find(u'\0');
        if (nul != std::u16string_view::npos)
            view = view.substr(0, nul);
        return Utf16ToUtf8(view);
    }
    // Encoding 3 is UTF-8; any other encoding byte gives an empty string.
    case 3: return ValidUtf8(TrimTrailingZeros(text));
    default: return {};
    }
}

}  // namespace tags
