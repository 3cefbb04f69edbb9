// The file access the tag readers need: a size and reads at an offset. The
// readers only ask for the regions that hold tags, so a streamed file is
// never loaded whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tags {

class TagByteReader {
public:
    virtual ~TagByteReader() = default;
    // Total byte count of the file (or of what is available of it).
    virtual uint64_t Size() const = 0;
    // Copies up to n bytes from offset into buf and returns how many it copied;
    // fewer than n only at the end of the data or on a read error.
    virtual size_t Read(uint64_t offset, void* buf, size_t n) = 0;
};

// A reader over bytes already in memory (tests, fuzzing, downloaded heads).
class MemoryByteReader final : public TagByteReader {
public:
    explicit MemoryByteReader(std::string_view bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    size_t Read(uint64_t offset, void* buf, size_t n) override;

private:
    std::string_view bytes_;
};

}  // namespace tags
