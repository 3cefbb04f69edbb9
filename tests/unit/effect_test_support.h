// Helpers for the tests of the effect chain: every effect value, switch and
// the volume back to where a fresh start leaves them.
#pragma once

#include "foundation/settings.h"
#include "playback/effects/effect_params.h"
#include "playback/volume.h"

namespace effect_test {

inline void ResetEffectState()
{
    SetDefaultEffectValues();
    for (auto& on : gEffectEnabled)
        on = 0;
    gReverbAlgorithm = REVERB_OFF;
    gLegacyVolume = false;
    gVolume = 1.0f;
    gMuted = false;
}

}  // namespace effect_test
