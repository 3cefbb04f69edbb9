// Peaking equaliser band: one second-order section per channel (cookbook
// peaking filter). The gain at fCenter is fGain; with fBandwidth in octaves
// the band spans fBandwidth octaves between the frequencies where the gain is
// half of fGain in decibels.
#pragma once

#include <vector>

#include "effect.h"

namespace velmora::effects {

struct PeakEqParams {
    int32_t lBand = 0;        // band index; this kernel holds one band (0)
    float fBandwidth = 1.0f;  // octaves, 0.05 .. 8; 0 = use fQ
    float fQ = 0.0f;          // quality factor, 0.1 .. 100, used when fBandwidth is 0
    float fCenter = 1000.0f;  // Hz, 10 .. 96000, at most 0.45 x the sample rate when played
    float fGain = 0.0f;       // dB at the centre, -30 .. 30
    int32_t lChannel = -1;    // -1 all channels, else bit n = channel n
};
static_assert(sizeof(PeakEqParams) == 24);

class PeakEqEffect : public EffectBase<PeakEqParams, PeakEqEffect, EffectKind::PeakEq> {
public:
    static PeakEqParams Sanitize(const PeakEqParams& p);
    void OnFormat(int sampleRate, int channels);
    void OnReset();
    void OnParameters(const PeakEqParams& p, bool jump);
    void OnProcess(float* s, int frames);

private:
    struct Coeffs {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct State {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    Coeffs Design(float log2Center, float gainDb, float width) const;
    void Refresh();
    int64_t TailFrames(const Coeffs& c) const;

    std::vector<State> state_;
    Coeffs k_;
    // Interpolated in log frequency, dB and width so that sweeps stay smooth.
    Ramp log2Center_, gainDb_, width_;
    bool useQ_ = false;
    int64_t tail_ = 0;
    SilenceTracker silence_;
};

}  // namespace velmora::effects
