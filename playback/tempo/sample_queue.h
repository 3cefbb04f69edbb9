// A first-in first-out queue of interleaved samples over one flat buffer:
// producers write in place at the back (no per-sample pushes), the consumer
// copies out from the front in one block.
//
// Threads: none of its own; the owner's lock guards it. Allocation: the
// buffer grows only while more samples wait than ever before and is reused
// after that, so a steady producer and consumer settle after a few blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

class SampleQueue {
public:
    bool empty() const { return head_ == tail_; }
    size_t size() const { return tail_ - head_; }
    void clear() { head_ = tail_ = 0; }

    // Room for `count` more samples at the back, counted as queued: the caller
    // fills all of it, or gives back what it left unwritten with DropBack.
    float* Extend(size_t count)
    {
        if (head_ == tail_)
            head_ = tail_ = 0;
        if (tail_ + count > buffer_.size()) {
            // Slide the waiting samples to the front before growing.
            if (head_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + head_, (tail_ - head_) * sizeof(float));
                tail_ -= head_;
                head_ = 0;
            }
            if (tail_ + count > buffer_.size())
                buffer_.resize(std::max(tail_ + count, buffer_.size() * 2));
        }
        float* at = buffer_.data() + tail_;
        tail_ += count;
        return at;
    }

    // Forgets the last `count` samples (at most the whole queue).
    void DropBack(size_t count) { tail_ -= std::min(count, tail_ - head_); }

    // Moves up to `count` samples from the front into `out`; how many.
    size_t Take(float* out, size_t count)
    {
        const size_t n = std::min(count, tail_ - head_);
        if (n)
            std::memcpy(out, buffer_.data() + head_, n * sizeof(float));
        head_ += n;
        return n;
    }

private:
    std::vector<float> buffer_;
    size_t head_ = 0, tail_ = 0;  // the queued samples are [head_, tail_)
};
