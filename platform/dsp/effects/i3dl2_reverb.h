// I3DL2-style environmental reverb: the direct sound unchanged, early
// reflections and a late reverb, each with its own level and delay.
//
// Levels are energies against the direct sound, in millibels: the early
// reflections of a unit impulse carry lRoom + lReflections, the late tail
// lRoom + lReverb (0 mB = the impulse's own energy). lRoomHF attenuates both
// at flHFReference. The late reverb starts flReverbDelay after the first
// reflection, which comes flReflectionsDelay after the direct sound.
#pragma once

#include <vector>

#include "effect.h"
#include "reverb_network.h"

namespace velmora::effects {

struct I3dl2ReverbParams {
    int32_t lRoom = -1000;              // mB, -10000 .. 0: level of all reverberation
    int32_t lRoomHF = -100;             // mB, -10000 .. 0: extra attenuation at flHFReference
    float flRoomRolloffFactor = 0.0f;   // 0 .. 10; distance rolloff, no effect without a source distance
    float flDecayTime = 1.49f;          // s, 0.1 .. 20: RT60 at low frequencies
    float flDecayHFRatio = 0.83f;       // 0.1 .. 2: RT60 at flHFReference / flDecayTime
    int32_t lReflections = -2602;       // mB, -10000 .. 1000, added to lRoom
    float flReflectionsDelay = 0.007f;  // s, 0 .. 0.3, after the direct sound
    int32_t lReverb = 200;              // mB, -10000 .. 2000, added to lRoom
    float flReverbDelay = 0.011f;       // s, 0 .. 0.1, after the first reflection
    float flDiffusion = 100.0f;         // %, 0 .. 100: echo density of the late reverb
    float flDensity = 100.0f;           // %, 0 .. 100: modal density of the late reverb
    float flHFReference = 5000.0f;      // Hz, 20 .. 20000
};
static_assert(sizeof(I3dl2ReverbParams) == 48);

class I3dl2ReverbEffect : public EffectBase<I3dl2ReverbParams, I3dl2ReverbEffect, EffectKind::I3dl2Reverb> {
public:
    static constexpr int kTaps = 8;

    static I3dl2ReverbParams Sanitize(const I3dl2ReverbParams& p);
    void OnFormat(int sampleRate, int channels);
    void OnReset();
    void OnParameters(const I3dl2ReverbParams& p, bool jump);
    void OnProcess(float* s, int frames);

private:
    ReverbNetwork net_;
    std::vector<float> pre_;  // mono input history
    uint32_t preMask_ = 0, pos_ = 0;
    std::vector<float> wet_;
    // Read points (in frames back) of the reflection taps and the late input;
    // a new set fades in over the ramp time.
    int taps_[kTaps + 1] = {}, nextTaps_[kTaps + 1] = {}, pendingTaps_[kTaps + 1] = {};
    bool pending_ = false;
    float fade_ = 1.0f, fadeStep_ = 0.0f;
    Ramp hfB0_, hfB1_, hfA1_;  // room HF shelf, gliding per sample
    float hfX1_ = 0.0f, hfY1_ = 0.0f;
    Ramp reflections_, late_;
    SilenceTracker silence_;
};

}  // namespace velmora::effects
