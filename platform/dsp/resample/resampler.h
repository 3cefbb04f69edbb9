// Band-limited streaming resampler over interleaved float frames.
//
// Contract for the engine author:
// - One owner, not thread-safe: every call on one object comes from the same
//   thread or under the owner's lock. Different objects are independent.
// - configure() allocates and resets; setRatio() may rebuild the filter table
//   (allocates when the design changes, and the first time the ratio leaves 1:
//   a unit ratio needs no table; so call it outside the mixing loop's hot
//   path when you can; calling it every block with the same value is free).
//   put()/receive() never allocate once the buffers have grown to the working
//   size (amortised growth only).
// - Ratio: input frames consumed per output frame ("step"). 2.0 halves the
//   frame count (plays twice as fast / an octave up when played at the input
//   rate); 0.5 doubles it. For the FREQ attribute: ratio = freq / nominalRate.
//   A ratio change takes effect at the next output frame, phase-continuous.
//   At a ratio of exactly 1 the output is a plain copy of the input (no
//   filter, no look-ahead); when a ratio of 1 is set while the output time is
//   between input frames, the resampler runs at most 0.1 % fast until it
//   lands on the grid (under 1024 frames), then copies.
// - Streaming: put() appends input, receive() produces as many frames as the
//   input allows (up to maxFrames). Output frame j is the input signal at time
//   t0 + sum of the ratios before it, where t0 = 0 after configure()/clear().
//   The filter looks ahead lookaheadFrames() input frames, so output lags the
//   input by that much until flush().
// - End of stream: flush() pads the input with silence so that every output
//   frame whose time lies before the end of the input can be produced; after
//   it, receive() drains them and then returns 0. Total output after flush is
//   ceil((inputFrames - t0) / ratio) for a constant ratio. put() after flush()
//   is ignored until clear().
// - clear(): forget all input and output (after a seek); keeps the design.
// - Band-limited mode (default): Kaiser-windowed sinc, `taps` taps at the lower
//   of the two rates, stopband starting at that rate's Nyquist frequency. The
//   default 64 taps give about -90 dB stopband with the passband to 0.41 x the
//   lower rate (18 kHz at 44.1 kHz). Longer filters narrow the transition band
//   (128: 0.45; 256: 0.475) at 100 dB. Cubic mode (bandLimited = false): a
//   4-point Catmull-Rom interpolator without anti-aliasing, cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::dsp {

namespace resample_kernels {
struct Kernels;
}

struct ResamplerDesign {
    int taps = 64;            // filter length at the lower rate, 8..512
    bool bandLimited = true;  // false: cubic interpolation, no anti-alias filter
};

class Resampler {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kDefaultTaps = 64;
    static constexpr int kMinTaps = 8;
    static constexpr int kMaxTaps = 512;
    using Design = ResamplerDesign;

    Resampler();
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Allocates and resets. False for channels outside 1..8.
    bool configure(int channels, const Design& design = Design());
    bool configure(int channels, int taps) { return configure(channels, Design{taps, true}); }
    int channels() const { return channels_; }
    const Design& design() const { return design_; }

    // inputPerOutput > 0 (clamped to 1/64..64). Phase-continuous.
    void setRatio(double inputPerOutput);
    double ratio() const { return ratio_; }

    void put(const float* interleaved, size_t frames);
    void putSilence(size_t frames);
    // Writes up to maxFrames interleaved frames; returns how many.
    size_t receive(float* interleaved, size_t maxFrames);
    // Frames that receive() could produce now.
    size_t available() const;
    // Input frames still to put before `outFrames` more frames become available.
    size_t inputFramesFor(size_t outFrames) const;

    void flush();
    void clear();
    bool flushed() const { return flushed_; }

    // Input frames put whose output has not been received yet, measured from
    // the time of the next output frame to the end of the input (not counting
    // flush padding): the resampler's contribution to latency, in input frames.
    double pendingInputFrames() const;
    // Input frames the filter needs beyond an output frame's time.
    int lookaheadFrames() const { return ahead_; }
    // History frames the filter keeps behind the output time.
    int historyFrames() const { return keep_; }

    // True when the ratio is exactly 1, the next output falls on an input
    // frame and every input frame has been received: output would be a plain
    // copy, so a caller may bypass the resampler until the ratio changes.
    bool identity() const;
    // clear(), then take `frames` as the recent past of the input without
    // producing output for them: the history a caller that bypassed the
    // resampler hands it when the ratio leaves 1.
    void prime(const float* interleaved, size_t frames);

private:
    struct Shape;
    Shape shape() const;
    void rebuildTable();
    void fillTable();
    void ensureCapacity(size_t frames);
    int64_t lastIp() const;
    int64_t lastCopy() const;
    static uint64_t realignStep(uint32_t frac);

    void updatePeriod();

    // Ratios whose phases repeat within this many outputs (such as 2, 0.5 or
    // 1.25) interpolate each phase's coefficients once per receive().
    static constexpr int kMaxPeriod = 8;

    int channels_ = 0;
    Design design_;
    double ratio_ = 1.0;
    uint64_t step_ = uint64_t(1) << 32;  // ratio in 32.32 fixed point
    const resample_kernels::Kernels* kernels_ = nullptr;
    int period_ = 0;  // outputs after which the phase repeats; 0: none within kMaxPeriod

    // Filter table: rows_ + 1 rows of tapsPad_ coefficients (and their deltas
    // to the next row), for fractional phases 0, 1/rows_, ..., 1.
    std::vector<float> table_;
    std::vector<float> delta_;
    int rows_ = 0;
    int tapsUsed_ = 0;                   // taps at the input rate (taps x max(1, ratio))
    int tapsPad_ = 0;                    // tapsUsed_ rounded up to a multiple of 8
    int behind_ = 0;                     // taps before the output time: tapsUsed_/2 - 1
    int ahead_ = 0;                      // frames read after floor(t): tapsPad_ - behind_ - 1
    double designRatio_ = 0.0;           // decimation factor the table was built for
    bool tableReady_ = false;            // table_ holds the coefficients of the design
    std::vector<float> phaseRows_;       // the coefficients of each phase of a period
    uint32_t advance_[kMaxPeriod] = {};  // whole frames after each phase of a period

    // Planar history: channel c occupies hist_[c * cap_ .. c * cap_ + cap_).
    // Frame index i (absolute) sits at position i - base_.
    std::unique_ptr<float[]> hist_;
    size_t cap_ = 0;
    int64_t base_ = 0;      // absolute index of the first stored frame
    int64_t written_ = 0;   // absolute index one past the last stored frame
    int64_t inputEnd_ = 0;  // frames put by the caller (without padding)
    int64_t ip_ = 0;        // floor of the next output time
    uint32_t frac_ = 0;     // fractional part of the next output time, in 2^-32
    bool flushed_ = false;
    int keep_ = 0;  // history frames kept behind the output time
};

}  // namespace velmora::dsp
