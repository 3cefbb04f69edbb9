// Freeverb-style reverb: per channel eight parallel damped feedback combs and
// four series allpasses, fed with the mean of the selected channels.
//
// Decay time (RT60 of the low frequencies) follows fRoomSize:
//   RT60 = 0.09374 s / -log10(0.7 + 0.28 x fRoomSize)
// which is 0.61 s at 0, 1.24 s at 0.5, 2.73 s at 0.8 and 10.7 s at 1.0.
// Every comb decays at that same rate, whatever its length.
// Levels: the direct sound is scaled by fDryMix; the reverb is scaled so that
// fWetMix = 3 gives a tail of the same energy as the impulse that caused it
// (0 dB), whatever the room size, damping and width.
#pragma once

#include <vector>

#include "effect.h"

namespace velmora::effects {

struct FreeverbParams {
    float fDryMix = 0.0f;    // linear gain of the direct sound, 0 .. 1
    float fWetMix = 1.0f;    // linear gain of the reverb, 0 .. 3 (3 = 0 dB tail energy)
    float fRoomSize = 0.5f;  // 0 .. 1, sets the decay time (above)
    float fDamp = 0.5f;      // 0 .. 1, high frequencies decay faster as it grows
    float fWidth = 1.0f;     // 0 .. 1, stereo width of the reverb between paired channels
    int32_t lMode = 0;       // 0 normal; 1 freeze: the tail sustains and takes no new input
    int32_t lChannel = -1;   // -1 all channels, else bit n = channel n
};
static_assert(sizeof(FreeverbParams) == 28);

class FreeverbEffect : public EffectBase<FreeverbParams, FreeverbEffect, EffectKind::Freeverb> {
public:
    static FreeverbParams Sanitize(const FreeverbParams& p);
    void OnFormat(int sampleRate, int channels);
    void OnReset();
    void OnParameters(const FreeverbParams& p, bool jump);
    void OnProcess(float* s, int frames);

    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;

private:
    float Normalisation(float decayPerSample, float damp) const;

    struct Channel {
        int combDelay[kCombs];
        int allpassDelay[kAllpasses];
        float feedback[kCombs];
        float feedbackStep[kCombs];
        float feedbackTarget[kCombs];
        float filter[kCombs];
    };
    std::vector<Channel> ch_;
    std::vector<float> comb_;     // per channel: [frame][comb]
    std::vector<float> allpass_;  // per channel: [frame][allpass]
    std::vector<float> wet_;      // [channel][sub-block frame] of reverb output
    uint32_t combMask_ = 0, allpassMask_ = 0, pos_ = 0;
    size_t combStride_ = 0, allpassStride_ = 0;

    Ramp dry_, wet1_, wet2_, wetLone_, input_;
    Ramp damp_;
    int feedbackLeft_ = 0;  // frames until the comb gains reach their targets
    float decay_ = 0.0f;    // log of the comb gain per sample, 0 when frozen
    bool freeze_ = false;
    SilenceTracker silence_;
};

}  // namespace velmora::effects
