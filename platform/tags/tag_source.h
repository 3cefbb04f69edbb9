// Where the tag interpretation gets its blocks: the portable stand-in for
// asking the audio engine for a stream's tag block of one type. Nothing is
// cached: every lookup asks the source again, so a stream title that changed
// a moment ago is seen at once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tags {

// The engine's tag types, with the engine's numbers.
enum TagBlockType : uint32_t {
    TAG_BLOCK_ID3 = 0,         // ID3v1 record, 128 bytes
    TAG_BLOCK_ID3V2 = 1,       // whole ID3v2 tag from its header on
    TAG_BLOCK_OGG = 2,         // key=value list (Vorbis comments)
    TAG_BLOCK_HTTP = 3,        // header list (HTTP response headers)
    TAG_BLOCK_ICY = 4,         // header list (ICY response headers)
    TAG_BLOCK_META = 5,        // metadata text (StreamTitle='...';)
    TAG_BLOCK_APE = 6,         // key=value list
    TAG_BLOCK_MP4 = 7,         // key=value list
    TAG_BLOCK_WMA = 8,         // key=value list
    TAG_BLOCK_MF = 13,         // key=value list
    TAG_BLOCK_RIFF_INFO = 256  // key=value list
};

// A block as bytes. Lists are NUL-separated entries ended by an empty entry
// ("A=1\0B=2\0\0"); a list whose view ends without that empty entry simply
// ends there. The metadata text ends at its first NUL or at the view's end.
class TagSource {
public:
    virtual ~TagSource() = default;
    // The block of the given type, or nullopt when the stream has none. The
    // view only needs to stay valid until the next call on the source.
    virtual std::optional<std::string_view> Block(TagBlockType type) const = 0;
};

// A source holding copies of its blocks: tests, fuzzing, and blocks read
// from a file with ReadFileTagBlocks.
class MemoryTagSource final : public TagSource {
public:
    void Set(TagBlockType type, std::string bytes) { blocks_[type] = std::move(bytes); }
    void Remove(TagBlockType type) { blocks_.erase(type); }
    std::optional<std::string_view> Block(TagBlockType type) const override;

private:
    std::map<uint32_t, std::string> blocks_;
};

// Byte length of a list in the engine's layout that starts at p, up to and
// including the NUL of its ending empty entry. For wrapping a pointer the
// engine returned into a view; p must point at such a list.
size_t TagListLength(const char* p);

// Byte length of an ID3v2 block from its header (10 + size, + 10 for a
// footer), 0 when p does not begin with "ID3". p must hold at least 10 bytes.
size_t Id3v2BlockLength(const unsigned char* p);

}  // namespace tags
