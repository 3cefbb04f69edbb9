// DX8-style reverb (after the "waves reverb" model): a dense late reverb whose
// decay is set in milliseconds, with a separate decay for the high end.
//
// out = in gain x (direct sound + reverb mix x reverb)
// where the reverb of a unit impulse is a tail of unit energy (0 dB), so
// fReverbMix is the level of the tail against the direct sound. A decay below
// about 100 ms is limited by the length of the network's delay lines.
#pragma once

#include <vector>

#include "effect.h"
#include "reverb_network.h"

namespace velmora::effects {

struct Dx8ReverbParams {
    float fInGain = 0.0f;             // dB, -96 .. 0, scales everything that comes out
    float fReverbMix = 0.0f;          // dB, -96 .. 0, level of the reverb against the direct sound
    float fReverbTime = 1000.0f;      // ms, 0.001 .. 3000: RT60 at low frequencies
    float fHighFreqRTRatio = 0.001f;  // 0.001 .. 0.999: RT60 at 5 kHz / fReverbTime
};
static_assert(sizeof(Dx8ReverbParams) == 16);

constexpr float kDx8HfReferenceHz = 5000.0f;

class Dx8ReverbEffect : public EffectBase<Dx8ReverbParams, Dx8ReverbEffect, EffectKind::Dx8Reverb> {
public:
    static Dx8ReverbParams Sanitize(const Dx8ReverbParams& p);
    void OnFormat(int sampleRate, int channels);
    void OnReset();
    void OnParameters(const Dx8ReverbParams& p, bool jump);
    void OnProcess(float* s, int frames);

private:
    ReverbNetwork net_;
    std::vector<float> wet_;  // [channel][sub-block frame]
    Ramp inGain_, mix_;
    SilenceTracker silence_;
};

}  // namespace velmora::effects
