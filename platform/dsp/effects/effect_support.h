// Building blocks shared by the effect kernels: parameter hand-over between
// the control thread and the mixing thread, gain ramps, denormal handling,
// channel selection and small math helpers. Nothing here allocates.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
#include <xmmintrin.h>
#define VELMORA_FX_HAVE_MXCSR 1
#endif

namespace velmora::effects {

constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 192000;
// Every parameter change is spread over this time, so that no change clicks.
constexpr float kRampSeconds = 0.02f;

// Sets flush-to-zero and denormals-are-zero for one process() call and gives
// the caller its own mode back. Decaying IIR and feedback tails otherwise sink
// into the subnormal range, where each operation costs a hundred times more.
class DenormalGuard {
public:
#if VELMORA_FX_HAVE_MXCSR
    DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~DenormalGuard() { _mm_setcsr(saved_); }
#else
    DenormalGuard() = default;
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if VELMORA_FX_HAVE_MXCSR
    unsigned saved_;
#endif
};

// lChannel of every block: negative (-1) selects all channels, otherwise bit n
// selects channel n (n below 31). Unselected channels pass unchanged.
inline bool ChannelSelected(int32_t lChannel, int channel)
{
    if (lChannel < 0)
        return true;
    return channel < 31 && ((lChannel >> channel) & 1) != 0;
}

inline float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }
// Millibels (hundredths of a decibel) to a linear amplitude gain.
inline float MbToGain(float mb) { return std::pow(10.0f, mb / 2000.0f); }

// Clamps into [lo, hi]; NaN becomes `fallback`.
inline float ClampParam(float v, float lo, float hi, float fallback)
{
    if (!(v == v))
        return fallback;
    return std::min(std::max(v, lo), hi);
}

// 2^x to about 1e-7 relative, for per-sample gain conversion where std::exp2
// would dominate the cost. x is limited to the float range.
inline float FastExp2(float x)
{
    x = std::min(std::max(x, -126.0f), 126.0f);
    // Nearest integer by truncation of a positive number (no SSE4 floor).
    const int i = static_cast<int>(x + 127.5f) - 127;
    const float xi = static_cast<float>(i);
    const float f = x - xi;  // [-0.5, 0.5]
    // Taylor series of e^(f ln 2); the seventh term is below 1.3e-7.
    const float p = 1.0f + f * (0.69314718f +
                                f * (0.24022651f +
                                     f * (0.05550411f + f * (0.00961813f + f * (0.00133336f + f * 0.00015404f)))));
    const int32_t bits = (i + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

// log2(x) for x > 0 (normal floats) to about 2e-5, for per-sample level
// detection where std::log would dominate the cost.
inline float FastLog2(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int e = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy(&m, &bits, sizeof m);  // [1, 2)
    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    // 2 / ln 2 x atanh(t): the series to t^7.
    return static_cast<float>(e) + t * (2.88539008f + t2 * (0.96179669f + t2 * (0.57707802f + t2 * 0.41219859f)));
}

// A value that moves linearly to a new target over a given number of steps.
struct Ramp {
    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;

    void Jump(float v)
    {
        value = target = v;
        step = 0.0f;
        remaining = 0;
    }
    void MoveTo(float t, int steps)
    {
        if (steps <= 0 || t == value) {
            Jump(t);
            return;
        }
        target = t;
        remaining = steps;
        step = (t - value) / static_cast<float>(steps);
    }
    float Next()
    {
        if (remaining > 0) {
            value = (--remaining == 0) ? target : value + step;
        }
        return value;
    }
    bool Moving() const { return remaining > 0; }
};

inline int RampFrames(int sampleRate)
{
    return std::max(1, static_cast<int>(kRampSeconds * static_cast<float>(sampleRate)));
}

// Hands parameter blocks from one control thread to the mixing thread without
// a lock: a triple buffer, so that neither side ever waits or sees a torn block.
template <class T>
class ParamMailbox {
public:
    // Control thread.
    void Publish(const T& v)
    {
        slots_[back_] = v;
        back_ = static_cast<int>(middle_.exchange(static_cast<unsigned>(back_) | kFresh, std::memory_order_acq_rel) &
                                 3u);
    }
    // Mixing thread: true and the newest block when one arrived since last time.
    bool Fetch(T* out)
    {
        if ((middle_.load(std::memory_order_acquire) & kFresh) == 0)
            return false;
        front_ = static_cast<int>(middle_.exchange(static_cast<unsigned>(front_), std::memory_order_acq_rel) & 3u);
        *out = slots_[front_];
        return true;
    }

private:
    static constexpr unsigned kFresh = 4u;
    T slots_[3]{};
    int back_ = 0;
    int front_ = 2;
    std::atomic<unsigned> middle_{1u};
};

// Counts input frames since the last non-zero input sample, so that a kernel
// can clear its tail and go idle once the tail has died away.
struct SilenceTracker {
    int64_t silentFrames = 0;
    bool idle = true;

    // True when every selected sample of the block is zero.
    static bool BlockSilent(const float* s, int frames, int channels, int32_t lChannel)
    {
        const int64_t n = static_cast<int64_t>(frames) * channels;
        if (lChannel < 0) {
            for (int64_t i = 0; i < n; ++i)
                if (s[i] != 0.0f)
                    return false;
            return true;
        }
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                if (ChannelSelected(lChannel, c) && s[static_cast<int64_t>(f) * channels + c] != 0.0f)
                    return false;
        return true;
    }
};

// First-order shelf 1 at DC, `g` towards Nyquist: y = b0 x + b1 x1 - a1 y1.
struct Shelf {
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
};

// A first-order shelf whose magnitude at `refHz` is exactly `k` (k > 0),
// flat at low frequencies. Used for high-frequency decay and attenuation.
// `maxGain` bounds the magnitude anywhere (keeps a feedback loop stable).
Shelf DesignShelf(float k, float refHz, float sampleRate, float maxGain);

}  // namespace velmora::effects
