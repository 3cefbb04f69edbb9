/*
 * Adds an I3DL2-style room to interleaved float audio and leaves the direct sound as it is. Each
 * frame, the channels are averaged to mono, passed through the room HF shelf and written into a
 * power-of-two history buffer. Eight early-reflection taps and one late-input tap are read back
 * from that history. The late input feeds ReverbNetwork one sub-block at a time, and each channel
 * then adds its own Hadamard-signed sum of the reflections plus its own network output. Tap moves
 * are crossfaded rather than stepped. After a long enough silence, the state is cleared and
 * processing stops.
 */
#include "i3dl2_reverb.h"

namespace velmora::effects {
namespace {
constexpr int kTaps = I3dl2ReverbEffect::kTaps;
// Early reflection pattern after the first reflection, ms.
constexpr double kTapMs[kTaps] = {0.0, 1.9, 4.3, 6.7, 9.1, 12.3, 15.7, 19.9};
// Covers the largest flReflectionsDelay (0.3 s) and flReverbDelay (0.1 s) that Sanitize allows,
// plus 25 ms, which is beyond the last 19.9 ms tap.
constexpr double kMaxPreSeconds = 0.3 + 0.1 + 0.025;
constexpr int kSub = ReverbNetwork::kSubBlock;

// Sign of entry (row, column) of the 8 x 8 Sylvester-Hadamard matrix.
constexpr float Sign(int row, int col)
{
    // Entry sign is the parity of the bits shared by row and column. For example, Sign(3, 1) gives
    // 3 & 1 = 1, which has odd parity, so the result is -1.
    int bits = row & col, parity = 0;
    while (bits) {
        parity ^= bits & 1;
        bits >>= 1;
    }
    return parity ? -1.0f : 1.0f;
}

// Each channel signs the reflection taps with its own Hadamard row.
struct TapSigns {
    float s[8][kTaps];
    constexpr TapSigns() : s{}
    {
        for (int r = 0; r < 8; ++r)
            for (int t = 0; t < kTaps; ++t)
                s[r][t] = Sign(r, t);
    }
};
constexpr TapSigns kTapSign;

// Reflection gains falling by about 1 dB per tap, together of unit energy.
struct TapGains {
    float g[kTaps];
    // Dividing by sqrt(e) makes the squared gains sum to exactly one, because each g[j] squared is
    // exp(-0.5 j) / e.
    TapGains() : g{}
    {
        double e = 0.0;
        for (int j = 0; j < kTaps; ++j)
            e += std::exp(-0.5 * j);
        for (int j = 0; j < kTaps; ++j)
            g[j] = static_cast<float>(std::exp(-0.25 * j) / std::sqrt(e));
    }
};
const TapGains kTapGain;
}  // namespace

I3dl2ReverbParams I3dl2ReverbEffect::Sanitize(const I3dl2ReverbParams& p)
{
    I3dl2ReverbParams c = p;
    c.lRoom = std::min(std::max(p.lRoom, -10000), 0);
    c.lRoomHF = std::min(std::max(p.lRoomHF, -10000), 0);
    c.flRoomRolloffFactor = ClampParam(p.flRoomRolloffFactor, 0.0f, 10.0f, 0.0f);
    c.flDecayTime = ClampParam(p.flDecayTime, 0.1f, 20.0f, 1.49f);
    c.flDecayHFRatio = ClampParam(p.flDecayHFRatio, 0.1f, 2.0f, 0.83f);
    c.lReflections = std::min(std::max(p.lReflections, -10000), 1000);
    c.flReflectionsDelay = ClampParam(p.flReflectionsDelay, 0.0f, 0.3f, 0.007f);
    c.lReverb = std::min(std::max(p.lReverb, -10000), 2000);
    c.flReverbDelay = ClampParam(p.flReverbDelay, 0.0f, 0.1f, 0.011f);
    c.flDiffusion = ClampParam(p.flDiffusion, 0.0f, 100.0f, 100.0f);
    c.flDensity = ClampParam(p.flDensity, 0.0f, 100.0f, 100.0f);
    c.flHFReference = ClampParam(p.flHFReference, 20.0f, 20000.0f, 5000.0f);
    return c;
}

void I3dl2ReverbEffect::OnFormat(int sampleRate, int channels)
{
    net_.Prepare(sampleRate);
    // Rounds up to a power of two so that positions can wrap with a mask. At 48 kHz, need is
    // 20402, which gives n = 32768 and preMask_ = 32767.
    const uint32_t need = static_cast<uint32_t>(kMaxPreSeconds * sampleRate) + 2;
    uint32_t n = 1;
    while (n < need)
        n <<= 1;
    preMask_ = n - 1;
    pre_.assign(n, 0.0f);
    pos_ = 0;
    wet_.assign(static_cast<size_t>(channels) * kSub, 0.0f);
    hfX1_ = hfY1_ = 0.0f;
    silence_ = SilenceTracker{};
}

void I3dl2ReverbEffect::OnReset()
{
    net_.Clear();
    std::fill(pre_.begin(), pre_.end(), 0.0f);
    hfX1_ = hfY1_ = 0.0f;
    silence_ = SilenceTracker{};
}

void I3dl2ReverbEffect::OnParameters(const I3dl2ReverbParams& p, bool jump)
{
    ReverbNetwork::Shape shape;
    shape.decaySeconds = p.flDecayTime;
    shape.hfRatio = p.flDecayHFRatio;
    shape.hfReference = p.flHFReference;
    shape.diffusion = p.flDiffusion / 100.0f;
    shape.density = p.flDensity / 100.0f;
    net_.SetShape(shape, jump);

    // A jump applies every target in zero steps and installs the new taps at once, with no
    // crossfade.
    const int steps = jump ? 0 : RampFrames(rate_);
    reflections_.MoveTo(MbToGain(static_cast<float>(p.lRoom + p.lReflections)), steps);
    late_.MoveTo(MbToGain(static_cast<float>(p.lRoom + p.lReverb)), steps);

    const Shelf hf = DesignShelf(MbToGain(static_cast<float>(p.lRoomHF)), p.flHFReference, static_cast<float>(rate_),
                                 1.0f);
    hfB0_.MoveTo(hf.b0, steps);
    hfB1_.MoveTo(hf.b1, steps);
    hfA1_.MoveTo(hf.a1, steps);

    bool changed = false;
    for (int j = 0; j < kTaps; ++j)
        pendingTaps_[j] = static_cast<int>(std::lround((p.flReflectionsDelay + kTapMs[j] * 0.001) * rate_));
    pendingTaps_[kTaps] = static_cast<int>(std::lround((p.flReflectionsDelay + p.flReverbDelay) * rate_));
    // Compared against taps_, the set that is currently playing. If nothing differs, no crossfade
    // is queued.
    for (int j = 0; j <= kTaps; ++j)
        changed |= pendingTaps_[j] != taps_[j];
    if (jump) {
        for (int j = 0; j <= kTaps; ++j)
            taps_[j] = nextTaps_[j] = pendingTaps_[j];
        fade_ = 1.0f;
        pending_ = false;
    } else {
        pending_ = changed;
    }
}

void I3dl2ReverbEffect::OnProcess(float* s, int frames)
{
    const int nch = channels_;
    // While the effect is idle, silent input passes through untouched. The output is the input
    // plus the wet signal, and the wet signal is known to be zero at that point.
    if (SilenceTracker::BlockSilent(s, frames, nch, -1)) {
        silence_.silentFrames += frames;
        if (silence_.idle)
            return;  // the direct sound of silence is silence
    } else {
        silence_.silentFrames = 0;
        silence_.idle = false;
    }
    const float inv = 1.0f / static_cast<float>(nch);
    float lateIn[kSub];
    float reflRow[kSub][kTaps];  // weighted taps; each channel signs them its own way
    // Locals: stores through the buffers would otherwise force members to memory.
    Ramp hfB0 = hfB0_, hfB1 = hfB1_, hfA1 = hfA1_, reflections = reflections_, late = late_;
    float hfX1 = hfX1_, hfY1 = hfY1_;
    uint32_t pos = pos_;
    const uint32_t preMask = preMask_;
    float* const pre = pre_.data();
    for (int start = 0; start < frames; start += kSub) {
        const int n = std::min(kSub, frames - start);
        float* block = s + static_cast<int64_t>(start) * nch;
        for (int j = 0; j < n; ++j) {
            // A pending tap set starts only once the previous crossfade has finished. Changes that
            // arrive during a fade wait here, and only the latest one is kept.
            if (pending_ && fade_ >= 1.0f) {
                for (int t = 0; t <= kTaps; ++t)
                    nextTaps_[t] = pendingTaps_[t];
                fade_ = 0.0f;
                fadeStep_ = 1.0f / static_cast<float>(RampFrames(rate_));
                pending_ = false;
            }
            float m = 0.0f;
            for (int c = 0; c < nch; ++c)
                m += block[j * nch + c];
            m *= inv;
            // First-order shelf in direct form, applied to the mono mix before it enters the
            // history. Its coefficients glide one step per sample.
            const float y = hfB0.Next() * m + hfB1.Next() * hfX1 - hfA1.Next() * hfY1;
            hfX1 = m;
            hfY1 = y;
            pre[pos & preMask] = y;
            // Unsigned subtraction and the mask wrap correctly even when pos is smaller than back.
            // A back of 0 reads the sample just written.
            auto at = [&](int back) { return pre[(pos - static_cast<uint32_t>(back)) & preMask]; };
            if (fade_ < 1.0f) {
                for (int t = 0; t < kTaps; ++t) {
                    const float a = at(taps_[t]);
                    // Linear crossfade from the old read point to the new one, so a change of
                    // delay never jumps within the signal.
                    reflRow[j][t] = kTapGain.g[t] * (a + fade_ * (at(nextTaps_[t]) - a));
                }
                const float a = at(taps_[kTaps]);
                lateIn[j] = a + fade_ * (at(nextTaps_[kTaps]) - a);
                fade_ += fadeStep_;
                if (fade_ >= 1.0f) {
                    fade_ = 1.0f;
                    for (int t = 0; t <= kTaps; ++t)
                        taps_[t] = nextTaps_[t];
                }
            } else {
                for (int t = 0; t < kTaps; ++t)
                    reflRow[j][t] = kTapGain.g[t] * at(taps_[t]);
                lateIn[j] = at(taps_[kTaps]);
            }
            ++pos;
        }
        // The reflections are kept per frame in reflRow until the network has produced the wet
        // block. wet_ is laid out as [channel * n + frame], the same layout Run writes.
        net_.Run(lateIn, n, wet_.data(), nch);
        for (int j = 0; j < n; ++j) {
            const float rg = reflections.Next(), lg = late.Next();
            for (int c = 0; c < nch; ++c) {
                // Row 0 of the Hadamard matrix is skipped. Channels 0 to 6 use rows 1 to 7, and
                // channel 7 wraps back to row 1.
                const float* sign = kTapSign.s[1 + c % 7];
                float r = 0.0f;
                for (int t = 0; t < kTaps; ++t)
                    r += sign[t] * reflRow[j][t];
                block[j * nch + c] += rg * r + lg * wet_[static_cast<size_t>(c) * n + j];
            }
        }
    }
    hfB0_ = hfB0;
    hfB1_ = hfB1;
    hfA1_ = hfA1;
    reflections_ = reflections;
    late_ = late;
    hfX1_ = hfX1;
    hfY1_ = hfY1;
    pos_ = pos;
    const double tail = net_.TailSeconds() + kMaxPreSeconds;
    // Silence must outlast both the longest pre-delay and the network tail. Only then does the
    // reset clear the state and set idle, so that later silent blocks return early.
    if (!silence_.idle && silence_.silentFrames > tail * rate_) {
        OnReset();
        silence_.idle = true;
    }
}

}  // namespace velmora::effects
