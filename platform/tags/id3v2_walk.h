// Walking the frames of an ID3v2 block, shared by the field lookup and the
// chapter reader. Every bound is the smaller of the declared tag end and the
// block's real length.
#pragma once

#include <cstddef>
#include <string_view>

namespace tags {

struct Id3v2Tag {
    std::string_view block;
    int version = 0;         // major version
    size_t idSize = 4;       // 3 in version 2.2
    size_t headerSize = 10;  // frame header; 6 in version 2.2
    size_t framesStart = 0;
    size_t end = 0;  // 10 + tag size, cut to the block
};

struct Id3v2Frame {
    std::string_view id;
    std::string_view data;
};

// False when the block is no readable ID3v2 tag.
bool OpenId3v2Tag(std::string_view block, Id3v2Tag& tag);

// Reads the frame at pos (starting at tag.framesStart) and moves pos past
// it. False at padding, at a zero size, at a frame that would cross the
// end, or when no full frame header remains.
bool NextId3v2Frame(const Id3v2Tag& tag, size_t& pos, Id3v2Frame& frame);

// Frame size of the tag's version from 4 (or, in 2.2, 3) bytes.
size_t Id3v2FrameSize(const Id3v2Tag& tag, std::string_view sizeBytes);

}  // namespace tags
