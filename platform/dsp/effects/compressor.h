// Compressor: feed-forward, hard knee, one gain for all selected channels.
//
// Level: the largest absolute sample of the selected channels over the last
// 10 to 20 ms, in dB full scale (a full-scale sine reads 0 dB). Above
// fThreshold the output level rises 1/fRatio dB per input dB. The gain
// reduction (in dB) moves towards its new value with the time constant
// fAttack when it grows and fRelease when it shrinks (63 % of the way after
// one time constant); release starts once the louder level has left the
// 10..20 ms window. fGain is added after the compression.
#pragma once

#include "effect.h"

namespace velmora::effects {

struct CompressorParams {
    float fGain = 0.0f;         // output gain, dB, -60 .. 60
    float fThreshold = -15.0f;  // dB full scale, -60 .. 0
    float fRatio = 3.0f;        // 1 .. 100 (1 = no compression)
    float fAttack = 10.0f;      // ms, 0.01 .. 1000
    float fRelease = 200.0f;    // ms, 0.01 .. 5000
    int32_t lChannel = -1;      // -1 all channels, else bit n = channel n
};
static_assert(sizeof(CompressorParams) == 24);

constexpr float kCompressorWindowSeconds = 0.01f;

class CompressorEffect : public EffectBase<CompressorParams, CompressorEffect, EffectKind::Compressor> {
public:
    static CompressorParams Sanitize(const CompressorParams& p);
    void OnFormat(int sampleRate, int channels);
    void OnReset();
    void OnParameters(const CompressorParams& p, bool jump);
    void OnProcess(float* s, int frames);

private:
    // Peak of the window so far and of the one before it.
    float peakNow_ = 0.0f, peakPrev_ = 0.0f;
    int windowFill_ = 0, windowFrames_ = 1;
    float detected_ = -1.0f;  // last peak turned into dB
    float levelDb_ = -200.0f;
    float reductionDb_ = 0.0f;  // current gain reduction, <= 0 while compressing
    float attackCoef_ = 0.0f, releaseCoef_ = 0.0f;
    Ramp threshold_, slope_, makeupDb_;
};

}  // namespace velmora::effects
