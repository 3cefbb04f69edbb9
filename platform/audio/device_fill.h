// How much of the device's buffer the mixing thread keeps queued. Little, so
// that pause, seeks, volume and effects are heard at once; more for a while
// after the device has shown that it can stall (its queue standing still for
// several periods) or that the mixing thread came late, so that a busy
// machine does not cut holes in the sound.
//
// Plain arithmetic on frame counts and a millisecond clock (no system calls):
// owned by one output's mixing thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velmora::audio {

class DeviceFill {
 public:
  static constexpr int kBaseMs = 40;     // the usual queue
  static constexpr int kMostMs = 200;    // the most it grows to
  static constexpr int kStallMs = 25;    // a queue standing still this long is a stall
  static constexpr int kMarginMs = 15;   // kept beyond the longest recent stall
  static constexpr int kLateStepMs = 10; // added when the mixing thread came late
  static constexpr int kCalmMs = 10000;  // without trouble this long, shrink...
  static constexpr int kShrinkMs = 5;    // ...by this much

  // rate: device frames per second; bufferFrames: the device buffer;
  // periodFrames: what the device plays per tick.
  DeviceFill(int rate, int64_t bufferFrames, int64_t periodFrames)
      : rate_(rate),
        period_(std::max<int64_t>(periodFrames, 1)),
        base_(std::min(Frames(kBaseMs), bufferFrames)),
        most_(std::max(base_, std::min(Frames(kMostMs), bufferFrames - period_))),
        target_(base_) {}

  // One look at the device: the frames it holds now, the time, and whether
  // the last cycle mixed sound. Returns how many frames to write now.
  int64_t Observe(int64_t queued, uint64_t nowMs, bool audible) {
    if (!started_) {
      started_ = true;
      lastQueued_ = queued;
      changedAt_ = calmSince_ = nowMs;
    }
    if (queued != lastQueued_) {
      const uint64_t still = nowMs - changedAt_;
      if (still >= uint64_t(kStallMs)) Raise(Frames(int(still) + kMarginMs), nowMs);
      lastQueued_ = queued;
      changedAt_ = nowMs;
    }
    if (audible && queued < period_) Raise(target_ + Frames(kLateStepMs), nowMs);
    if (nowMs - calmSince_ >= uint64_t(kCalmMs) && target_ > base_) {
      target_ = std::max(base_, target_ - Frames(kShrinkMs));
      calmSince_ = nowMs;
    }
    return queued >= target_ ? 0 : target_ - queued;
  }

  // The device played everything it had while sound was playing.
  static bool IsUnderrun(int64_t queued, bool audible) { return audible && queued == 0; }

  int64_t Target() const { return target_; }
  int64_t Base() const { return base_; }
  int64_t Most() const { return most_; }
  int64_t Frames(int ms) const { return int64_t(rate_) * ms / 1000; }

 private:
  void Raise(int64_t to, uint64_t nowMs) {
    target_ = std::clamp(std::max(target_, to), base_, most_);
    calmSince_ = nowMs;
  }

  int rate_;
  int64_t period_;
  int64_t base_;
  int64_t most_;
  int64_t target_;
  bool started_ = false;
  int64_t lastQueued_ = 0;
  uint64_t changedAt_ = 0;
  uint64_t calmSince_ = 0;
};

}  // namespace velmora::audio
