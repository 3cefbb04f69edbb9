/*
 * Looks up MemoryTagSource blocks by type, and measures raw engine blocks so they can be wrapped
 * into views.
 */
#include "tag_source.h"

#include <cstring>

namespace tags {

std::optional<std::string_view> MemoryTagSource::Block(TagBlockType type) const
{
    const auto it = blocks_.find(type);
    if (it == blocks_.end())
        return std::nullopt;
    return std::string_view(it->second);
}

size_t TagListLength(const char* p)
{
    size_t n = 0;
    // Each step skips one entry and its NUL, and the + 1 counts the ending NUL: "A=1\0\0" gives 5.
    while (p[n] != '\0')
        n += std::strlen(p + n) + 1;
    return n + 1;
}

size_t Id3v2BlockLength(const unsigned char* p)
{
    if (std::memcmp(p, "ID3", 3) != 0)
        return 0;
    size_t size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (p[i] & 0x7F);
    // The footer counts only from version 4, and only when flag bit 0x10 of byte 5 is set.
    const bool footer = p[3] >= 4 && (p[5] & 0x10);
    return 10 + size + (footer ? 10 : 0);
}

}  // namespace tags
