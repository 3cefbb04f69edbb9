// Volume: a plain linear gain (the equaliser's preamp).
#pragma once

#include "effect.h"

namespace velmora::effects {

struct VolumeParams {
    int32_t lChannel = -1;  // -1 all channels, else bit n = channel n
    float fVolume = 1.0f;   // linear gain, 0 (silent) .. 100; 1 leaves the sound unchanged
};
static_assert(sizeof(VolumeParams) == 8);

class VolumeEffect : public EffectBase<VolumeParams, VolumeEffect, EffectKind::Volume> {
public:
    static VolumeParams Sanitize(const VolumeParams& p);
    void OnFormat(int, int) {}
    void OnReset() {}
    void OnParameters(const VolumeParams& p, bool jump);
    void OnProcess(float* s, int frames);

private:
    Ramp gain_;
};

}  // namespace velmora::effects
