// Bounded reads and byte-order helpers for the tag block readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tag_byte_reader.h"

namespace tags {

// Largest tag region a reader copies into memory. Larger regions (a lying
// size, or cover art inside a comment list) are skipped, not loaded.
inline constexpr uint64_t kMaxTagRegion = 64u << 20;

// Reads exactly n bytes at offset into out; false (out empty) when the file
// ends first or n exceeds kMaxTagRegion.
bool ReadRegion(TagByteReader& reader, uint64_t offset, uint64_t n, std::string& out);

inline uint32_t Be32(std::string_view s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}
inline uint32_t Be24(std::string_view s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 16) | (uint32_t(uint8_t(s[at + 1])) << 8) | uint32_t(uint8_t(s[at + 2]));
}
inline uint16_t Be16(std::string_view s, size_t at) { return uint16_t((uint8_t(s[at]) << 8) | uint8_t(s[at + 1])); }
inline uint64_t Be64(std::string_view s, size_t at) { return (uint64_t(Be32(s, at)) << 32) | Be32(s, at + 4); }
inline uint32_t Le32(std::string_view s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | (uint32_t(uint8_t(s[at + 1])) << 8) | (uint32_t(uint8_t(s[at + 2])) << 16) |
           (uint32_t(uint8_t(s[at + 3])) << 24);
}

// Keeps a list entry well-formed in the NUL-separated layout.
inline std::string_view CutAtNul(std::string_view s)
{
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace tags
