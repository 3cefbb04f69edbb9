// Echo: one delay line per channel with feedback. A unit impulse comes back
// after fDelay with amplitude fWetMix, then every fDelay again, multiplied by
// fFeedback each time. With bStereo the repeats alternate between the two
// channels of each pair (0 and 1, 2 and 3, ...), starting on their own side.
#pragma once

#include <vector>

#include "effect.h"

namespace velmora::effects {

struct EchoParams {
    float fDryMix = 1.0f;    // linear gain of the direct sound, -2 .. 2
    float fWetMix = 0.5f;    // linear gain of the echoes, -2 .. 2
    float fFeedback = 0.5f;  // linear gain from one repeat to the next, -1 .. 1
    float fDelay = 0.5f;     // seconds between repeats, 0.001 .. 2
    int32_t bStereo = 0;     // non-zero: repeats cross between paired channels
    int32_t lChannel = -1;   // -1 all channels, else bit n = channel n
};
static_assert(sizeof(EchoParams) == 24);

constexpr float kEchoMaxDelaySeconds = 2.0f;

class EchoEffect : public EffectBase<EchoParams, EchoEffect, EffectKind::Echo> {
public:
    static EchoParams Sanitize(const EchoParams& p);
    void OnFormat(int sampleRate, int channels);
    void OnReset();
    void OnParameters(const EchoParams& p, bool jump);
    void OnProcess(float* s, int frames);

private:
    int64_t TailFrames() const;

    std::vector<float> line_;  // interleaved frames, a power of two of them
    uint32_t mask_ = 0;        // frames - 1
    uint32_t pos_ = 0;
    std::vector<int> source_;  // per channel: whose delayed sample feeds back
    Ramp dry_, wet_, feedback_;
    // A new delay fades from the old read point to the new one.
    int delay_ = 1, nextDelay_ = 1, pendingDelay_ = 1;
    float fade_ = 1.0f, fadeStep_ = 0.0f;
    SilenceTracker silence_;
};

}  // namespace velmora::effects
