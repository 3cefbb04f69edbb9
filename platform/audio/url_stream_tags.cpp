// The tags a URL stream carries in its own bytes: the ID3v2 tag in front of
// a downloaded file.
#include <algorithm>

#include "platform/audio/url_stream_internal.h"
#include "platform/tags/block_io.h"
#include "platform/tags/tag_blocks.h"

namespace velmora::audio::url {

void LeadingTag::Feed(const char* data, size_t size)
{
    if (state_ == State::Done)
        return;
    if (state_ == State::Looking) {
        size_t take = std::min<size_t>(size, 10 - head_.size());
        head_.append(data, take);
        data += take;
        size -= take;
        if (head_.size() < 10)
            return;
        length_ = tags::Id3v2DeclaredLength(head_);
        // Like a file's, a tag too large to keep is left alone.
        if (length_ == 0 || length_ > tags::kMaxTagRegion) {
            state_ = State::Done;
            head_.clear();
            return;
        }
        state_ = State::Gathering;
    }
    head_.append(data, static_cast<size_t>(std::min<uint64_t>(size, length_ - head_.size())));
    if (head_.size() == length_)
        Publish();
}

void LeadingTag::Finish(bool complete)
{
    if (state_ == State::Gathering && complete)
        Publish();
    state_ = State::Done;
    head_.clear();
}

void LeadingTag::Publish()
{
    tags::MemoryByteReader reader(head_);
    if (tags::ReadId3v2Block(reader, 0, block_))
        ready_.store(true, std::memory_order_release);
    state_ = State::Done;
    head_.clear();
    head_.shrink_to_fit();
}

}  // namespace velmora::audio::url
