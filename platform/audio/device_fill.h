// How much of the device's buffer the mixing thread keeps queued. Little, so
// that pause, seeks, volume and effects are heard at once; more for a while
// after the device has shown that it can stall (its queue standing still for
// several periods) or that the mixing thread came late, so that a busy
// machine does not cut holes in the sound.
//
// Under Wine the device's queue only moves when the sound driver's timer
// ticks, and the driver hands what it holds on to the sound server, which
// takes only a few periods, on a tick or on our own write. With
// `feedLateTicks` the queue is taken to drain in real time between ticks:
// every look tops it up by what has played since the last tick, so that
// what waits in the driver is handed on within a look, and a tick that
// comes late is fed through instead of letting the server run dry.
//
// Plain arithmetic on frame counts and a millisecond clock (no system calls):
// owned by one output's mixing thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velmora::audio {

class DeviceFill {
public:
    static constexpr int kBaseMs = 40;      // the usual queue
    static constexpr int kMostMs = 200;     // the most it grows to
    static constexpr int kStallMs = 25;     // a queue standing still this long is a stall
    static constexpr int kMarginMs = 15;    // kept beyond the longest recent stall
    static constexpr int kLateStepMs = 10;  // added when the mixing thread came late
    static constexpr int kCalmMs = 10000;   // without trouble this long, shrink...
    static constexpr int kShrinkMs = 5;     // ...by this much
    static constexpr int kFeedMostMs = 50;  // the most fed through one late tick

    // rate: device frames per second; bufferFrames: the device buffer;
    // periodFrames: what the device plays per tick.
    DeviceFill(int rate, int64_t bufferFrames, int64_t periodFrames, bool feedLateTicks = false)
        : rate_(rate),
          buffer_(bufferFrames),
          period_(std::max<int64_t>(periodFrames, 1)),
          base_(std::min(Frames(kBaseMs), bufferFrames)),
          most_(std::max(base_, std::min(Frames(kMostMs), bufferFrames - period_))),
          target_(base_),
          feedLateTicks_(feedLateTicks)
    {}

    // One look at the device: the frames it holds now, the time, and whether
    // the last cycle mixed sound. Returns how many frames to write now; the
    // caller writes exactly that many.
    int64_t Observe(int64_t queued, uint64_t nowMs, bool audible)
    {
        if (!started_) {
            started_ = true;
            expected_ = queued;
            changedAt_ = calmSince_ = lookedAt_ = nowMs;
        }
        const uint64_t away = std::min<uint64_t>(nowMs - lookedAt_, 100000);
        ranDry_ = audible && (queued == 0 || (queued <= period_ && Frames(int(away)) > expected_));
        lookedAt_ = nowMs;
        // Only the device moves the queue away from what the last write left.
        if (queued != expected_) {
            const uint64_t still = nowMs - changedAt_;
            if (still >= uint64_t(kStallMs))
                Raise(Frames(int(still) + kMarginMs), nowMs);
            changedAt_ = nowMs;
        }
        if (audible && queued < period_)
            Raise(target_ + Frames(kLateStepMs), nowMs);
        if (nowMs - calmSince_ >= uint64_t(kCalmMs) && target_ > base_) {
            target_ = std::max(base_, target_ - Frames(kShrinkMs));
            calmSince_ = nowMs;
        }
        int64_t want = target_;
        if (feedLateTicks_) {
            // Played since the last tick (a late one fed through up to a bound);
            // the queue swings around the target by half a period.
            const uint64_t since = std::min<uint64_t>(nowMs - changedAt_, 1000);
            const int64_t played = std::min(Frames(int(since)), period_ + Frames(kFeedMostMs));
            want = target_ - period_ / 2 + played;
        }
        const int64_t write = std::max<int64_t>(0, std::min(want, buffer_) - queued);
        expected_ = queued + write;
        return write;
    }

    // The last look found that the device had played everything it had
    // while sound was playing: it held nothing, or the look came later than
    // the sound the write before would last and found less than a period
    // (Wine's driver keeps such a remainder back, so its queue never shows
    // empty). A device that stood still meanwhile holds more: its own hole.
    bool RanDry() const { return ranDry_; }

    int64_t Target() const { return target_; }
    int64_t Base() const { return base_; }
    int64_t Most() const { return most_; }
    int64_t Frames(int ms) const { return int64_t(rate_) * ms / 1000; }

private:
    void Raise(int64_t to, uint64_t nowMs)
    {
        target_ = std::clamp(std::max(target_, to), base_, most_);
        calmSince_ = nowMs;
    }

    int rate_;
    int64_t buffer_;
    int64_t period_;
    int64_t base_;
    int64_t most_;
    int64_t target_;
    bool feedLateTicks_;
    bool started_ = false;
    int64_t expected_ = 0;  // the queue as the last write left it
    uint64_t lookedAt_ = 0;
    bool ranDry_ = false;
    uint64_t changedAt_ = 0;
    uint64_t calmSince_ = 0;
};

}  // namespace velmora::audio
