// Growable queue of interleaved float frames: append at the back, consume
// from the front. Memory is reused; it grows only when more frames wait
// than ever before.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora::dsp {

class FrameBuffer {
public:
    void SetChannels(int channels)
    {
        channels_ = channels;
        Clear();
    }
    void Clear() { start_ = end_ = 0; }
    void Release()
    {
        Clear();
        std::vector<float>().swap(data_);
    }
    int Frames() const { return static_cast<int>((end_ - start_) / channels_); }
    float* Data() { return data_.data() + start_; }
    const float* Data() const { return data_.data() + start_; }

    // Room for n more frames at the back; returns where they go. Commit with Grow.
    float* Reserve(int n)
    {
        const size_t need = static_cast<size_t>(n) * channels_;
        if (end_ + need > data_.size()) {
            // Move the waiting frames to the front before asking for more memory.
            if (start_ > 0) {
                std::memmove(data_.data(), data_.data() + start_, (end_ - start_) * sizeof(float));
                end_ -= start_;
                start_ = 0;
            }
            if (end_ + need > data_.size())
                data_.resize(std::max(data_.size() * 2, end_ + need));
        }
        return data_.data() + end_;
    }
    void Grow(int n) { end_ += static_cast<size_t>(n) * channels_; }
    void Append(const float* frames, int n)
    {
        float* dst = Reserve(n);
        if (frames)
            std::memcpy(dst, frames, static_cast<size_t>(n) * channels_ * sizeof(float));
        else
            std::fill(dst, dst + static_cast<size_t>(n) * channels_, 0.0f);
        Grow(n);
    }
    void Consume(int n)
    {
        start_ += static_cast<size_t>(std::min(n, Frames())) * channels_;
        if (start_ == end_)
            start_ = end_ = 0;
    }
    // Keeps the first n frames only.
    void Truncate(int n)
    {
        if (n < Frames())
            end_ = start_ + static_cast<size_t>(std::max(n, 0)) * channels_;
    }

private:
    std::vector<float> data_;
    size_t start_ = 0, end_ = 0;
    int channels_ = 1;
};

}  // namespace velmora::dsp
