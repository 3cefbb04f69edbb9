/*
 * Reverb kernel. OnFormat scales the comb and allpass lengths to the sample rate and sizes
 * power-of-two ring buffers. OnParameters turns a block into decay, damping and gain ramps, plus
 * per-comb feedback glides. OnProcess averages the selected channels to mono, runs that through
 * each selected channel's combs and allpasses in 32-frame sub-blocks, then mixes each channel's
 * wet signal with its pair partner's. One write position, pos_, is shared by all channels and both
 * buffers, and after a silent stretch longer than the tail the state is cleared and silent blocks
 * are skipped.
 */
#include "freeverb.h"

namespace velmora::effects {
namespace {
// Comb and allpass lengths in samples at 44.1 kHz; the channels are spread
// apart by 23 samples each so that their tails do not correlate.
constexpr int kCombTuning[FreeverbEffect::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[FreeverbEffect::kAllpasses] = {556, 441, 341, 225};
// Channel c adds kSpread x (c % 8) samples to every length at 44.1 kHz, so channel 3 adds 69 and
// channels 0 and 8 share lengths.
constexpr int kSpread = 23;
constexpr double kMeanComb = 1378.0;  // mean of kCombTuning
constexpr float kAllpassGain = 0.5f;
// Frames per pass of the per-channel loop (the size of the scratch arrays).
constexpr int kSubBlock = 32;

// Rounds a 44.1 kHz length to the target rate, never below 1: 1116 at 48000 Hz gives 1214.7, so
// 1215.
int Scaled(int samples44k, int rate)
{
    return std::max(1, static_cast<int>(std::lround(samples44k * static_cast<double>(rate) / 44100.0)));
}

// Per-sample log of the comb gain for a room size: the classic comb feedback
// 0.7 + 0.28 x room over the mean comb length.
float DecayPerSample(float room, int rate)
{
    // Room 0.5 gives g = 0.84, and log(0.84) / 1378 is about -1.265e-4 per sample at 44.1 kHz: an
    // RT60 of 1.24 s.
    const double g = 0.7 + 0.28 * room;
    return static_cast<float>(std::log(g) / (kMeanComb * rate / 44100.0));
}

float DampCoefficient(float damp, int rate)
{
    // 0.4 x damp is the one-pole coefficient at 44.1 kHz; the power 44100 / rate keeps its time
    // constant, so damp 0.5 at 88.2 kHz gives 0.2^0.5, about 0.447.
    const double d44 = 0.4 * damp;
    return d44 <= 0.0 ? 0.0f : static_cast<float>(std::pow(d44, 44100.0 / rate));
}
}  // namespace

FreeverbParams FreeverbEffect::Sanitize(const FreeverbParams& p)
{
    FreeverbParams c = p;
    // Each NaN falls back to the struct's default; lChannel is copied unchanged.
    c.fDryMix = ClampParam(p.fDryMix, 0.0f, 1.0f, 0.0f);
    c.fWetMix = ClampParam(p.fWetMix, 0.0f, 3.0f, 1.0f);
    c.fRoomSize = ClampParam(p.fRoomSize, 0.0f, 1.0f, 0.5f);
    c.fDamp = ClampParam(p.fDamp, 0.0f, 1.0f, 0.5f);
    c.fWidth = ClampParam(p.fWidth, 0.0f, 1.0f, 1.0f);
    c.lMode = p.lMode != 0 ? 1 : 0;
    return c;
}

// Reached through Prepare on a new rate or channel count; all buffers are rebuilt, so any running
// tail is dropped.
void FreeverbEffect::OnFormat(int rate, int channels)
{
    ch_.assign(static_cast<size_t>(channels), Channel{});
    int maxComb = 1, maxAllpass = 1;
    for (int c = 0; c < channels; ++c) {
        Channel& k = ch_[c];
        const int spread = kSpread * (c % 8);
        for (int i = 0; i < kCombs; ++i) {
            k.combDelay[i] = Scaled(kCombTuning[i] + spread, rate);
            maxComb = std::max(maxComb, k.combDelay[i]);
            k.filter[i] = 0.0f;
            k.feedback[i] = k.feedbackStep[i] = k.feedbackTarget[i] = 0.0f;
        }
        for (int i = 0; i < kAllpasses; ++i) {
            k.allpassDelay[i] = Scaled(kAllpassTuning[i] + spread, rate);
            maxAllpass = std::max(maxAllpass, k.allpassDelay[i]);
        }
    }
    // Ring size is the next power of two above the longest delay, so a delay never reaches the row
    // being written; with eight channels at 44.1 kHz the longest comb is 1617 + 161 = 1778, giving
    // 2048.
    uint32_t n = 1;
    while (n < static_cast<uint32_t>(maxComb) + 1)
        n <<= 1;
    combMask_ = n - 1;
    // Each channel's region holds n rows of kCombs interleaved values, found by offsetting
    // combStride_ x c.
    combStride_ = static_cast<size_t>(n) * kCombs;
    n = 1;
    while (n < static_cast<uint32_t>(maxAllpass) + 1)
        n <<= 1;
    allpassMask_ = n - 1;
    allpassStride_ = static_cast<size_t>(n) * kAllpasses;
    comb_.assign(combStride_ * channels, 0.0f);
    allpass_.assign(allpassStride_ * channels, 0.0f);
    wet_.assign(static_cast<size_t>(channels) * kSubBlock, 0.0f);
    pos_ = 0;
    silence_ = SilenceTracker{};
}

void FreeverbEffect::OnReset()
{
    std::fill(comb_.begin(), comb_.end(), 0.0f);
    std::fill(allpass_.begin(), allpass_.end(), 0.0f);
    for (Channel& k : ch_)
        for (float& f : k.filter)
            f = 0.0f;
    // A fresh tracker is idle, so silent input is skipped until a non-zero sample arrives.
    silence_ = SilenceTracker{};
}

// 1 / sqrt of the energy of the comb bank's impulse response, averaged over
// frequency: a comb of loop gain g h(w) has mean power 1 / (1 - g^2 h^2).
float FreeverbEffect::Normalisation(float decayPerSample, float d) const
{
    // Uses channel 0's comb lengths for every channel and averages over 32 midpoint frequencies in
    // (0, pi).
    double energy = 0.0;
    constexpr int kPoints = 32;
    for (int i = 0; i < kCombs; ++i) {
        const double g = std::exp(static_cast<double>(decayPerSample) * ch_[0].combDelay[i]);
        double sum = 0.0;
        for (int j = 0; j < kPoints; ++j) {
            const double w = 3.14159265358979323846 * (j + 0.5) / kPoints;
            // The power response of the in-loop one-pole filter (1 - d) / (1 - d z^-1); d = 0
            // gives 1.
            const double h2 = (1.0 - d) * (1.0 - d) / (1.0 - 2.0 * d * std::cos(w) + d * d);
            sum += 1.0 / (1.0 - g * g * h2);
        }
        energy += sum / kPoints;
    }
    return static_cast<float>(1.0 / std::sqrt(energy));
}

void FreeverbEffect::OnParameters(const FreeverbParams& p, bool jump)
{
    // Zero steps make every MoveTo call Jump; otherwise RampFrames is at least 1, so the divisions
    // below are safe.
    const int steps = jump ? 0 : RampFrames(rate_);
    freeze_ = p.lMode != 0;
    const float decay = DecayPerSample(p.fRoomSize, rate_);
    const float damp = DampCoefficient(p.fDamp, rate_);
    // Computed from the unfrozen decay, so freezing does not change the wet level.
    const float norm = Normalisation(decay, damp);
    // Frozen, each comb's feedback becomes exp(0) = 1, while damping and input fade to 0, so the
    // loop neither loses highs nor takes new sound.
    decay_ = freeze_ ? 0.0f : decay;
    damp_.MoveTo(freeze_ ? 0.0f : damp, steps);
    input_.MoveTo(freeze_ ? 0.0f : 1.0f, steps);
    // Keep the energy of the two-channel mix constant across widths.
    const float a = 0.5f * (1.0f + p.fWidth), b = 0.5f * (1.0f - p.fWidth);
    // At fWetMix 3 the wet gain equals norm.
    const float wet = p.fWetMix / 3.0f * norm / std::sqrt(a * a + b * b);
    dry_.MoveTo(p.fDryMix, steps);
    wet1_.MoveTo(wet * a, steps);
    wet2_.MoveTo(wet * b, steps);
    // Used for a selected channel whose partner is missing or unselected: no width split.
    wetLone_.MoveTo(p.fWetMix / 3.0f * norm, steps);
    // The comb gains glide sample by sample: a stepped gain would click.
    for (Channel& k : ch_)
        for (int i = 0; i < kCombs; ++i) {
            // For room 0.5 at 44.1 kHz a 1116-sample comb gets about 0.868, a 1617-sample comb
            // about 0.815.
            k.feedbackTarget[i] = std::exp(decay_ * static_cast<float>(k.combDelay[i]));
            if (jump)
                k.feedback[i] = k.feedbackTarget[i];
            k.feedbackStep[i] = jump ? 0.0f : (k.feedbackTarget[i] - k.feedback[i]) / static_cast<float>(steps);
        }
    feedbackLeft_ = jump ? 0 : steps;
}

void FreeverbEffect::OnProcess(float* s, int frames)
{
    const int nch = channels_;
    const int32_t sel = current_.lChannel;
    int selected = 0;
    for (int c = 0; c < nch; ++c)
        selected += ChannelSelected(sel, c) ? 1 : 0;
    if (selected == 0)
        return;
    // The mono input is the mean of the selected channels, e.g. (L + R) / 2.
    const float inScale = 1.0f / static_cast<float>(selected);

    if (SilenceTracker::BlockSilent(s, frames, nch, sel)) {
        silence_.silentFrames += frames;
        if (silence_.idle && !dry_.Moving())
            return;  // tail gone: dry x 0 is 0
    } else {
        silence_.silentFrames = 0;
        silence_.idle = false;
    }

    constexpr int kSub = kSubBlock;
    for (int start = 0; start < frames; start += kSub) {
        const int n = std::min(kSub, frames - start);
        float* block = s + static_cast<int64_t>(start) * nch;
        float m[kSub], damp[kSub];
        for (int j = 0; j < n; ++j) {
            const float* frame = block + static_cast<int64_t>(j) * nch;
            float sum = 0.0f;
            for (int c = 0; c < nch; ++c)
                if (ChannelSelected(sel, c))
                    sum += frame[c];
            // Input and damping ramps advance once per frame and are shared by every channel.
            m[j] = sum * inScale * input_.Next();
            damp[j] = damp_.Next();
        }
        // Frames of this sub-block over which the comb gains still glide.
        const int glide = std::min(feedbackLeft_, n);
        // One channel at a time over the sub-block, its state in locals.
        for (int c = 0; c < nch; ++c) {
            if (!ChannelSelected(sel, c))
                continue;
            Channel& k = ch_[c];
            float fb[kCombs], step[kCombs], filt[kCombs];
            uint32_t cd[kCombs], ad[kAllpasses];
            for (int i = 0; i < kCombs; ++i) {
                fb[i] = k.feedback[i];
                step[i] = k.feedbackStep[i];
                filt[i] = k.filter[i];
                cd[i] = static_cast<uint32_t>(k.combDelay[i]);
            }
            for (int i = 0; i < kAllpasses; ++i)
                ad[i] = static_cast<uint32_t>(k.allpassDelay[i]);
            float* const cb = comb_.data() + combStride_ * c;
            float* const ab = allpass_.data() + allpassStride_ * c;
            float* const wet = wet_.data() + static_cast<size_t>(c) * kSub;
            const uint32_t cmask = combMask_, amask = allpassMask_;
            // Every channel starts from the same pos_, which advances only after all channels are
            // done.
            uint32_t w = pos_;
            for (int j = 0; j < n; ++j, ++w) {
                if (j < glide)
                    for (int i = 0; i < kCombs; ++i)
                        fb[i] += step[i];
                const float d = damp[j], d1 = 1.0f - d, in = m[j];
                float o[kCombs];
                for (int i = 0; i < kCombs; ++i)
                    o[i] = cb[static_cast<size_t>((w - cd[i]) & cmask) * kCombs + i];
                float* wr = cb + static_cast<size_t>(w & cmask) * kCombs;
                float acc = 0.0f;
                for (int i = 0; i < kCombs; ++i) {
                    // A larger d keeps more of the previous value, so high frequencies decay
                    // faster.
                    filt[i] = o[i] * d1 + filt[i] * d;
                    wr[i] = in + filt[i] * fb[i];
                    acc += o[i];
                }
                float* aw = ab + static_cast<size_t>(w & amask) * kAllpasses;
                // Each stage stores v = x + 0.5 b and outputs b - 0.5 v, a unity-gain allpass over
                // its delay.
                for (int i = 0; i < kAllpasses; ++i) {
                    const float b = ab[static_cast<size_t>((w - ad[i]) & amask) * kAllpasses + i];
                    const float v = acc + kAllpassGain * b;
                    aw[i] = v;
                    acc = b - kAllpassGain * v;
                }
                wet[j] = acc;
            }
            for (int i = 0; i < kCombs; ++i) {
                k.filter[i] = filt[i];
                k.feedback[i] = fb[i];
            }
        }
        if (glide > 0) {
            feedbackLeft_ -= glide;
            if (feedbackLeft_ == 0)
                for (Channel& k : ch_)
                    for (int i = 0; i < kCombs; ++i) {
                        // Setting the exact targets discards drift from the repeated adds;
                        // unselected channels snap here too.
                        k.feedback[i] = k.feedbackTarget[i];
                        k.feedbackStep[i] = 0.0f;
                    }
        }
        // Wrapping at 2^32 keeps the masked indices consistent because the ring sizes are powers
        // of two.
        pos_ += static_cast<uint32_t>(n);
        for (int j = 0; j < n; ++j) {
            float* frame = block + static_cast<int64_t>(j) * nch;
            const float dry = dry_.Next(), wet1 = wet1_.Next(), wet2 = wet2_.Next(), lone = wetLone_.Next();
            for (int c = 0; c < nch; ++c) {
                if (!ChannelSelected(sel, c))
                    continue;
                // Pairs are 0 and 1, 2 and 3, and so on.
                const int partner = c ^ 1;
                const bool paired = partner < nch && ChannelSelected(sel, partner);
                const float* wc = wet_.data() + static_cast<size_t>(c) * kSub;
                // wet1 scales the channel's own reverb and wet2 its partner's; width 1 makes wet2
                // zero.
                const float r = paired ? wet1 * wc[j] + wet2 * wet_[static_cast<size_t>(partner) * kSub + j]
                                       : lone * wc[j];
                frame[c] = dry * frame[c] + r;
            }
        }
    }

    // Freeze sustains forever; otherwise the tail is 150 dB down after 2.5 RT60.
    if (!freeze_ && !silence_.idle) {
        // 6.907755 is -ln(0.001), a 60 dB fall in amplitude; rt60 1.24 s at 44.1 kHz gives a tail
        // of about 141,000 frames.
        const double rt60 = decay_ < 0.0f ? -6.907755 / decay_ / rate_ : 1e9;
        const double tail = (2.5 * rt60 + 0.1) * rate_;
        if (static_cast<double>(silence_.silentFrames) > tail) {
            // Clears both buffers and restarts the silence count, so later silent blocks return
            // early.
            OnReset();
            silence_.idle = true;
        }
    }
}

}  // namespace velmora::effects
