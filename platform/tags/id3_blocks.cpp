// ID3v1 record at the end of a file and ID3v2 tag at a given offset.
#include "block_io.h"
#include "tag_blocks.h"

namespace tags {

bool ReadId3v1Block(TagByteReader& reader, std::string& record)
{
    record.clear();
    const uint64_t size = reader.Size();
    if (size < 128)
        return false;
    if (!ReadRegion(reader, size - 128, 128, record))
        return false;
    if (record.compare(0, 3, "TAG") != 0) {
        record.clear();
        return false;
    }
    return true;
}

uint64_t Id3v2DeclaredLength(std::string_view header)
{
    if (header.size() < 10)
        return 0;
    const auto version = static_cast<uint8_t>(header[3]);
    const auto revision = static_cast<uint8_t>(header[4]);
    if (header.compare(0, 3, "ID3") != 0 || version < 2 || version == 0xFF || revision == 0xFF)
        return 0;
    uint32_t size = 0;
    for (int i = 6; i < 10; ++i) {
        const auto b = static_cast<uint8_t>(header[i]);
        if (b & 0x80)
            return 0;  // not syncsafe: not a tag
        size = (size << 7) | b;
    }
    const bool footer = version >= 4 && (header[5] & 0x10);
    return 10ull + size + (footer ? 10 : 0);
}

bool ReadId3v2Block(TagByteReader& reader, uint64_t offset, std::string& block)
{
    block.clear();
    std::string header;
    if (!ReadRegion(reader, offset, 10, header))
        return false;
    const uint64_t declared = Id3v2DeclaredLength(header);
    if (declared == 0)
        return false;
    const uint64_t available = reader.Size() - offset;
    if (declared <= available)
        return ReadRegion(reader, offset, declared, block);

    // The file ends inside the tag: keep what is there and make the copy's
    // header say so, so that nothing walks past the copy.
    if (!ReadRegion(reader, offset, available, block))
        return false;
    uint32_t present = static_cast<uint32_t>(available - 10);
    block[5] = static_cast<char>(block[5] & ~0x10);
    for (int i = 9; i >= 6; --i) {
        block[i] = static_cast<char>(present & 0x7F);
        present >>= 7;
    }
    return true;
}

}  // namespace tags
