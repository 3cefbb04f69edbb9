/*
 * Gathers a media file's tag blocks through a TagByteReader. ReadFileTagBlocks reads the ID3v1
 * record and any leading ID3v2 tag, then reads the 12 bytes after that tag to choose one container
 * reader. ReadRegion is the bounded read those readers share. EncodeTagList packs a reader's
 * entries into the engine's NUL-terminated list layout.
 */
#include "tag_blocks.h"

#include <algorithm>
#include <cstring>

#include "block_io.h"

namespace tags {

size_t MemoryByteReader::Read(uint64_t offset, void* buf, size_t n)
{
    // An offset at or past the end copies nothing, so no pointer is formed outside the view.
    if (offset >= bytes_.size())
        return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
    std::memcpy(buf, bytes_.data() + offset, count);
    return count;
}

bool ReadRegion(TagByteReader& reader, uint64_t offset, uint64_t n, std::string& out)
{
    out.clear();
    const uint64_t size = reader.Size();
    // Comparing n with size - offset avoids overflowing offset + n: with size 100, offset 90 and n
    // 12 it fails because 12 > 10.
    if (n > kMaxTagRegion || offset > size || n > size - offset)
        return false;
    out.resize(static_cast<size_t>(n));
    if (n == 0)
        return true;
    // A short read leaves out empty, so a caller never sees a partial region.
    if (reader.Read(offset, out.data(), out.size()) != out.size()) {
        out.clear();
        return false;
    }
    return true;
}

std::string EncodeTagList(const std::vector<std::string>& entries)
{
    std::string out;
    for (const std::string& e : entries) {
        // An empty entry would end the list early, a NUL would split an entry.
        const std::string_view kept = CutAtNul(e);
        if (kept.empty())
            continue;
        out.append(kept);
        out += '\0';
    }
    // This final NUL is the empty entry that ends the list, so no entries gives a single NUL.
    out += '\0';
    return out;
}

FileTagBlocks ReadFileTagBlocks(TagByteReader& reader)
{
    FileTagBlocks blocks;
    ReadId3v1Block(reader, blocks.id3v1);

    // FLAC and some Ogg files carry an ID3v2 tag in front of their own header.
    uint64_t start = 0;
    if (ReadId3v2Block(reader, 0, blocks.id3v2))
        start = blocks.id3v2.size();

    std::string head;
    if (!ReadRegion(reader, start, 12, head))
        return blocks;
    // Ogg, RIFF and MP4 are tried only when no ID3v2 tag is in front; FLAC is also looked for
    // after one.
    if (head.compare(0, 4, "OggS") == 0 && start == 0) {
        blocks.hasVorbis = ReadOggComments(reader, blocks.vorbis);
    } else if (head.compare(0, 4, "fLaC") == 0) {
        blocks.hasVorbis = ReadFlacComments(reader, start, blocks.vorbis);
    } else if (head.compare(0, 4, "RIFF") == 0 && start == 0) {
        blocks.hasRiffInfo = ReadRiffInfo(reader, blocks.riffInfo);
    } else if (start == 0) {
        blocks.hasMp4 = ReadMp4Items(reader, blocks.mp4);
    }
    return blocks;
}

}  // namespace tags
