/*
 * Runs a feedback delay on each selected channel of interleaved frames. OnFormat sizes a
 * power-of-two ring that all channels share. OnParameters ramps dry, wet and feedback and queues a
 * new delay, which OnProcess reaches by crossfading between the old and new read points.
 * TailFrames estimates how long repeats last, and OnProcess uses it to clear the ring and go idle
 * after enough silence.
 */
#include "echo_effect.h"

namespace velmora::effects {

EchoParams EchoEffect::Sanitize(const EchoParams& p)
{
    EchoParams c = p;
    c.fDryMix = ClampParam(p.fDryMix, -2.0f, 2.0f, 1.0f);
    c.fWetMix = ClampParam(p.fWetMix, -2.0f, 2.0f, 0.5f);
    c.fFeedback = ClampParam(p.fFeedback, -1.0f, 1.0f, 0.5f);
    c.fDelay = ClampParam(p.fDelay, 0.001f, kEchoMaxDelaySeconds, 0.5f);
    // Any nonzero value becomes 1.
    c.bStereo = p.bStereo != 0 ? 1 : 0;
    return c;
}

void EchoEffect::OnFormat(int sampleRate, int channels)
{
    const uint32_t need = static_cast<uint32_t>(kEchoMaxDelaySeconds * sampleRate) + 2;
    uint32_t frames = 1;
    // Rounding up to a power of two lets mask wrap positions: a need of 96002 gives 131072 frames
    // and a mask of 131071.
    while (frames < need)
        frames <<= 1;
    mask_ = frames - 1;
    line_.assign(static_cast<size_t>(frames) * channels, 0.0f);
    // Sized here so OnProcess can rebuild the channel map without allocating.
    source_.assign(static_cast<size_t>(channels), -1);
    pos_ = 0;
    silence_ = SilenceTracker{};
}

void EchoEffect::OnReset()
{
    std::fill(line_.begin(), line_.end(), 0.0f);
    silence_ = SilenceTracker{};
}

void EchoEffect::OnParameters(const EchoParams& p, bool jump)
{
    const int steps = jump ? 0 : RampFrames(rate_);
    dry_.MoveTo(p.fDryMix, steps);
    wet_.MoveTo(p.fWetMix, steps);
    feedback_.MoveTo(p.fFeedback, steps);
    // Rounded to whole frames, with a minimum of 1.
    const int d = std::max(1, static_cast<int>(std::lround(p.fDelay * rate_)));
    pendingDelay_ = d;
    // A jump moves the delay at once; otherwise OnProcess later crossfades to pendingDelay_.
    if (jump) {
        delay_ = nextDelay_ = d;
        fade_ = 1.0f;
    }
}

int64_t EchoEffect::TailFrames() const
{
    // Takes the larger of the current and target feedback and the longest of the three delays, so
    // a ramp in progress is covered.
    const float fb = std::max(std::fabs(feedback_.value), std::fabs(feedback_.target));
    const int d = std::max({delay_, nextDelay_, pendingDelay_});
    if (fb >= 0.9999f)
        return INT64_MAX;
    // Repeats until they are 150 dB down.
    const double repeats = fb > 1e-6f ? 150.0 / (-20.0 * std::log10(fb)) : 0.0;
    return static_cast<int64_t>((repeats + 2.0) * d) + RampFrames(rate_);
}

void EchoEffect::OnProcess(float* s, int frames)
{
    const int ch = channels_;
    const int32_t sel = current_.lChannel;
    const bool stereo = current_.bStereo != 0;

    // Silent frames are only counted while the effect is not idle.
    if (SilenceTracker::BlockSilent(s, frames, ch, sel)) {
        if (silence_.idle)
            return;  // nothing stored: silence in, silence out
        silence_.silentFrames += frames;
    } else {
        silence_.silentFrames = 0;
        silence_.idle = false;
    }

    // Where each channel's feedback comes from: its own line, or with bStereo
    // its partner's. Unselected channels are marked -1.
    int* src = source_.data();
    for (int c = 0; c < ch; ++c) {
        src[c] = -1;
        if (!ChannelSelected(sel, c))
            continue;
        src[c] = c;
        // Partners pair as 0-1, 2-3 and so on. With bStereo each channel feeds back its partner's
        // delayed sound, so the repeats alternate sides.
        const int partner = c ^ 1;
        if (stereo && partner < ch && ChannelSelected(sel, partner))
            src[c] = partner;
    }
    // Locals: stores through the buffers would otherwise force members to memory.
    Ramp dryRamp = dry_, wetRamp = wet_, fbRamp = feedback_;
    uint32_t pos = pos_;
    const uint32_t mask = mask_;
    float* const line = line_.data();
    for (int f = 0; f < frames; ++f) {
        // A new delay starts fading only after any earlier fade has finished; a change made
        // meanwhile waits in pendingDelay_.
        if (fade_ >= 1.0f && pendingDelay_ != delay_) {
            nextDelay_ = pendingDelay_;
            fade_ = 0.0f;
            fadeStep_ = 1.0f / static_cast<float>(RampFrames(rate_));
        }
        const float dry = dryRamp.Next(), wet = wetRamp.Next(), fb = fbRamp.Next();
        float* const w = line + static_cast<size_t>(pos & mask) * ch;
        // Unsigned subtraction and a power-of-two mask keep the read index correct when pos wraps
        // past 2^32.
        const float* const r0 = line + static_cast<size_t>((pos - static_cast<uint32_t>(delay_)) & mask) * ch;
        float* frame = s + static_cast<int64_t>(f) * ch;
        if (fade_ >= 1.0f) {
            for (int c = 0; c < ch; ++c) {
                // Unselected channels keep their samples, and their line slots are not written.
                if (src[c] < 0)
                    continue;
                const float x = frame[c];
                w[c] = x + fb * r0[src[c]];
                frame[c] = dry * x + wet * r0[c];
            }
        } else {
            const float* const r1 = line + static_cast<size_t>((pos - static_cast<uint32_t>(nextDelay_)) & mask) * ch;
            const float a = fade_;
            for (int c = 0; c < ch; ++c) {
                if (src[c] < 0)
                    continue;
                // Both the own read and the fed-back read blend linearly from the old delay to the
                // new one over RampFrames frames.
                const float own = r0[c] + a * (r1[c] - r0[c]);
                const float cross = r0[src[c]] + a * (r1[src[c]] - r0[src[c]]);
                const float x = frame[c];
                w[c] = x + fb * cross;
                frame[c] = dry * x + wet * own;
            }
            fade_ += fadeStep_;
            // At the end of the fade the new delay becomes current.
            if (fade_ >= 1.0f) {
                fade_ = 1.0f;
                delay_ = nextDelay_;
            }
        }
        ++pos;
    }
    pos_ = pos;
    dry_ = dryRamp;
    wet_ = wetRamp;
    feedback_ = fbRamp;

    // Once silence has outlasted the tail, the ring is zeroed so that later silent blocks can
    // return early.
    if (silence_.silentFrames > TailFrames()) {
        std::fill(line_.begin(), line_.end(), 0.0f);
        silence_.idle = true;
    }
}

}  // namespace velmora::effects
