/*
 * Scales the selected channels of interleaved audio by a linear gain that ramps per frame. At
 * unity gain at rest, the samples are left untouched.
 */
#include "volume_effect.h"

namespace velmora::effects {

VolumeParams VolumeEffect::Sanitize(const VolumeParams& p)
{
    VolumeParams c = p;
    c.fVolume = ClampParam(p.fVolume, 0.0f, 100.0f, 1.0f);
    return c;
}

void VolumeEffect::OnParameters(const VolumeParams& p, bool jump)
{
    if (jump)
        gain_.Jump(p.fVolume);
    else
        gain_.MoveTo(p.fVolume, RampFrames(rate_));
}

void VolumeEffect::OnProcess(float* s, int frames)
{
    const int ch = channels_;
    const int32_t mask = current_.lChannel;
    // Unity gain at rest leaves the samples bit-identical.
    if (!gain_.Moving() && gain_.value == 1.0f)
        return;
    // The ramp advances once per frame, so every selected channel in a frame gets the same gain.
    for (int f = 0; f < frames; ++f) {
        const float g = gain_.Next();
        float* frame = s + static_cast<int64_t>(f) * ch;
        for (int c = 0; c < ch; ++c)
            if (ChannelSelected(mask, c))
                frame[c] *= g;
    }
}

}  // namespace velmora::effects
