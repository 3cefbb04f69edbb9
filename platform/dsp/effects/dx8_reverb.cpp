/*
 * Adds a mono-fed reverb tail to every channel of interleaved frames. OnParameters passes the
 * decay shape to ReverbNetwork and ramps input gain and mix as linear gains. OnProcess sums the
 * channels, runs the network in sub-blocks and mixes its per-channel output back in. After a
 * tail's worth of silent input it stops working until sound returns.
 */
#include "dx8_reverb.h"

namespace velmora::effects {

Dx8ReverbParams Dx8ReverbEffect::Sanitize(const Dx8ReverbParams& p)
{
    // Built from defaults and filled field by field; all four fields are set.
    Dx8ReverbParams c;
    c.fInGain = ClampParam(p.fInGain, -96.0f, 0.0f, 0.0f);
    c.fReverbMix = ClampParam(p.fReverbMix, -96.0f, 0.0f, 0.0f);
    c.fReverbTime = ClampParam(p.fReverbTime, 0.001f, 3000.0f, 1000.0f);
    c.fHighFreqRTRatio = ClampParam(p.fHighFreqRTRatio, 0.001f, 0.999f, 0.001f);
    return c;
}

void Dx8ReverbEffect::OnFormat(int sampleRate, int channels)
{
    net_.Prepare(sampleRate);
    wet_.assign(static_cast<size_t>(channels) * ReverbNetwork::kSubBlock, 0.0f);
    silence_ = SilenceTracker{};
}

void Dx8ReverbEffect::OnReset()
{
    net_.Clear();
    silence_ = SilenceTracker{};
}

void Dx8ReverbEffect::OnParameters(const Dx8ReverbParams& p, bool jump)
{
    ReverbNetwork::Shape shape;
    shape.decaySeconds = p.fReverbTime * 0.001f;
    shape.hfRatio = p.fHighFreqRTRatio;
    shape.hfReference = kDx8HfReferenceHz;
    net_.SetShape(shape, jump);
    const int steps = jump ? 0 : RampFrames(rate_);
    inGain_.MoveTo(DbToGain(p.fInGain), steps);
    mix_.MoveTo(DbToGain(p.fReverbMix), steps);
}

void Dx8ReverbEffect::OnProcess(float* s, int frames)
{
    const int nch = channels_;
    // Every channel is checked (-1). Silent blocks still count towards the tail time, and once the
    // effect is idle they are returned untouched.
    if (SilenceTracker::BlockSilent(s, frames, nch, -1)) {
        silence_.silentFrames += frames;
        if (silence_.idle)
            return;
    } else {
        silence_.silentFrames = 0;
        silence_.idle = false;
    }
    constexpr int kSub = ReverbNetwork::kSubBlock;
    // Channels are averaged, then scaled by that frame's input gain.
    const float inv = 1.0f / static_cast<float>(nch);
    float mono[kSub];
    float gin[kSub];
    for (int start = 0; start < frames; start += kSub) {
        const int n = std::min(kSub, frames - start);
        float* block = s + static_cast<int64_t>(start) * nch;
        for (int j = 0; j < n; ++j) {
            float m = 0.0f;
            for (int c = 0; c < nch; ++c)
                m += block[j * nch + c];
            gin[j] = inGain_.Next();
            mono[j] = m * inv * gin[j];
        }
        // wet_ holds channel c at c*n + j, using this sub-block's n rather than kSub.
        net_.Run(mono, n, wet_.data(), nch);
        for (int j = 0; j < n; ++j) {
            const float mix = mix_.Next();
            for (int c = 0; c < nch; ++c)
                block[j * nch + c] = gin[j] * block[j * nch + c] + mix * wet_[static_cast<size_t>(c) * n + j];
        }
    }
    // Once silence outlasts the network's tail, its state is cleared and later silent blocks skip
    // processing.
    if (!silence_.idle && silence_.silentFrames > net_.TailSeconds() * rate_) {
        net_.Clear();
        silence_.idle = true;
    }
}

}  // namespace velmora::effects
