// Where the MIDI readers get their bytes: the positioned reader the tag
// readers use (a file on the Windows side, a buffer in tests and fuzzers),
// so a reader never trusts a size it was told without checking it against
// Size().
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/tags/tag_byte_reader.h"

namespace velmora::midi {

using ByteSource = tags::TagByteReader;

// Exactly n bytes at offset; false (buffer undefined) when they are not all
// there.
inline bool ReadAll(ByteSource& source, uint64_t offset, void* buffer, size_t n)
{
    return source.Read(offset, buffer, n) == n;
}

}  // namespace velmora::midi
