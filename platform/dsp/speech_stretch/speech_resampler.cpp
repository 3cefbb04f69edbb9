/*
 * Reads buffered interleaved input at a fractional position that advances by the step for each
 * output frame, weighting nearby frames with a Kaiser-windowed sinc looked up in one shared table.
 * Reset puts kHistory silent frames in front so the left taps of the first frames have data.
 * Process makes frames while the right taps fit in the buffer, then drops input more than kHistory
 * behind the read position. Flush pads with silence, processes, fits the output to the expected
 * count and resets.
 */
#include "speech_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::dsp {

namespace {

constexpr int kZeroCrossings = 8;
// The table holds kZeroCrossings * kTableSteps + 2 entries, so the linear interpolation's idx + 1
// is always inside it.
constexpr int kTableSteps = 512;  // per zero crossing
// Frames kept behind the read position: the widest kernel half (at the
// largest step) plus a margin.
constexpr int kHistory = 40;

// Power series of the zero-order modified Bessel function, summed over 29 terms, used for the
// Kaiser window.
double BesselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Kaiser-windowed sinc over zero crossings 0..kZeroCrossings.
const std::vector<float>& KernelTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(kZeroCrossings * kTableSteps + 2, 0.0f);
        const double beta = 7.0, norm = BesselI0(beta);
        for (int i = 0; i <= kZeroCrossings * kTableSteps; ++i) {
            double u = double(i) / kTableSteps;
            double sinc = i == 0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
            double r = u / kZeroCrossings;
            // Dividing by I0(beta) makes the window 1 at the centre and fall towards the last zero
            // crossing.
            t[i] = static_cast<float>(sinc * BesselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm);
        }
        return t;
    }();
    return table;
}

}  // namespace

void SpeechResampler::Init(int channels)
{
    channels_ = channels;
    input_.SetChannels(channels);
    // Builds the table here rather than on the first Process call.
    KernelTable();
    Reset();
}

void SpeechResampler::Reset()
{
    input_.Clear();
    // Read position starts at the first real frame, after the silent history.
    input_.Append(nullptr, kHistory);
    position_ = kHistory;
}

void SpeechResampler::Release() { input_.Release(); }

namespace {

// One output frame: the kernel's taps walk outwards from the read position
// on both sides, so the table index just steps by a constant.
template <int kChannels>
inline void Interpolate(const float* in, int base, float frac, int half, float tableScale, float gain, int channels,
                        float* dst)
{
    const std::vector<float>& table = KernelTable();
    const int limit = kZeroCrossings * kTableSteps;
    const int ch = kChannels > 0 ? kChannels : channels;
    float acc[16] = {};
    // Left side: distances frac, frac + 1, ...; right side: 1 - frac, 2 - frac, ...
    float u = frac * tableScale;
    for (int i = base; i > base - half; --i, u += tableScale) {
        const int idx = static_cast<int>(u);
        if (idx >= limit)
            break;
        const float w = table[idx] + (table[idx + 1] - table[idx]) * (u - idx);
        const float* f = in + static_cast<size_t>(i) * ch;
        for (int c = 0; c < ch; ++c)
            acc[c] += w * f[c];
    }
    u = (1.0f - frac) * tableScale;
    for (int i = base + 1; i <= base + half; ++i, u += tableScale) {
        const int idx = static_cast<int>(u);
        if (idx >= limit)
            break;
        const float w = table[idx] + (table[idx + 1] - table[idx]) * (u - idx);
        const float* f = in + static_cast<size_t>(i) * ch;
        for (int c = 0; c < ch; ++c)
            acc[c] += w * f[c];
    }
    // Scaling by the cutoff keeps a constant input at about the same level after the narrowed
    // sinc.
    for (int c = 0; c < ch; ++c)
        dst[c] = acc[c] * gain;
}

}  // namespace

void SpeechResampler::Process(float step, FrameBuffer& out)
{
    step = std::clamp(step, kMinStep, kMaxStep);
    // Below the input's Nyquist when reading faster than one frame per frame.
    const float cutoff = 0.92f * std::min(1.0f, 1.0f / step);
    // Step 2: cutoff 0.46, half = ceil(8 / 0.46) = 18 taps a side. Step 4: cutoff 0.23, half 35,
    // within kHistory.
    const int half = static_cast<int>(std::ceil(kZeroCrossings / cutoff));
    const float tableScale = cutoff * kTableSteps;
    const int available = input_.Frames();
    const float* in = input_.Data();
    // Only while the rightmost tap, base + half, lies inside the buffered input.
    while (static_cast<int>(position_) + half + 1 < available) {
        const int base = static_cast<int>(position_);
        const float frac = static_cast<float>(position_ - base);
        float* dst = out.Reserve(1);
        if (channels_ == 1)
            Interpolate<1>(in, base, frac, half, tableScale, cutoff, 1, dst);
        else if (channels_ == 2)
            Interpolate<2>(in, base, frac, half, tableScale, cutoff, 2, dst);
        else
            Interpolate<0>(in, base, frac, half, tableScale, cutoff, channels_, dst);
        out.Grow(1);
        position_ += step;
    }
    // Keeps exactly kHistory frames behind the read position for the next call's left taps.
    const int drop = static_cast<int>(position_) - kHistory;
    if (drop > 0) {
        input_.Consume(drop);
        position_ -= drop;
    }
}

void SpeechResampler::Flush(float step, FrameBuffer& out)
{
    step = std::clamp(step, kMinStep, kMaxStep);
    const double waiting = input_.Frames() - position_;
    const int before = out.Frames();
    // 100 frames waiting at step 2 give 50 output frames.
    const int expected = before + static_cast<int>(std::max(0.0, waiting / step) + 0.5);
    // Silence past the last real frame lets the kernel reach beyond it, so every waiting frame is
    // read.
    input_.Append(nullptr, 2 * kHistory + 2);
    Process(step, out);
    // Trimming and then padding with silence makes the output exactly the expected length.
    out.Truncate(expected);
    if (out.Frames() < expected)
        out.Append(nullptr, expected - out.Frames());
    Reset();
}

}  // namespace velmora::dsp
