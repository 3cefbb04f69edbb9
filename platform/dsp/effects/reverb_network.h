// The late-reverb engine of the DX8 and I3DL2 reverbs: four input allpass
// diffusers and an eight-line feedback delay network with a Hadamard matrix.
// Each line carries a first-order shelf that sets the decay time at low
// frequencies and, at the reference frequency, that time times the HF ratio.
// The output is normalised so that a unit impulse leaves a tail of unit
// energy (0 dB) on every output channel, whatever the decay.
// Mixing thread only, apart from Prepare.
#pragma once

#include <cstdint>
#include <vector>

#include "effect_support.h"

namespace velmora::effects {

class ReverbNetwork {
public:
    static constexpr int kLines = 8;
    static constexpr int kDiffusers = 4;
    static constexpr int kSubBlock = 32;  // most frames per Run call

    struct Shape {
        float decaySeconds = 1.0f;    // RT60 at low frequencies
        float hfRatio = 1.0f;         // RT60 at hfReference / decaySeconds
        float hfReference = 5000.0f;  // Hz
        float diffusion = 1.0f;       // 0 .. 1
        float density = 1.0f;         // 0 .. 1: line lengths from 35 % to 100 %
    };

    void Prepare(int sampleRate);
    void Clear();
    // New targets; without `jump` they are reached over the ramp time.
    void SetShape(const Shape& s, bool jump);
    // `in` holds n <= kSubBlock mono input samples; out[k * n + i] receives
    // sample i of output k, for `outputs` outputs, each with its own pattern.
    void Run(const float* in, int n, float* out, int outputs);
    // Seconds after the last input until the tail is 150 dB down.
    double TailSeconds() const;

private:
    struct LineCoeffs {
        float b0[kLines], b1[kLines], a1[kLines];
    };
    void Design(const Shape& s, LineCoeffs* c, int* delays) const;
    float Normalisation(const LineCoeffs& c) const;

    int rate_ = 0;
    std::vector<float> lines_;  // [frame][line]
    uint32_t mask_ = 0, pos_ = 0;
    std::vector<float> diff_;  // [diffuser][frame]
    uint32_t diffMask_ = 0, diffStride_ = 0;
    int diffDelay_[kDiffusers] = {};

    LineCoeffs to_{}, now_{}, step_{};
    int glideLeft_ = 0;  // frames until now_ reaches to_
    float x1_[kLines] = {}, y1_[kLines] = {};
    Ramp gain_, diffusion_;

    int delay_[kLines] = {}, nextDelay_[kLines] = {}, pendingDelay_[kLines] = {};
    float fade_ = 1.0f, fadeStep_ = 0.0f;
    bool pending_ = false;
    Shape shape_{};
};

}  // namespace velmora::effects
