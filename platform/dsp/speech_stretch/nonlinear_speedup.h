// Nonlinear speed-up for speech: watches the input as it is written and
// tells, for any input frame, how much faster than the average that part
// may go. Silences and steady sounds (held vowels, noise) get more than 1,
// changes in the spectrum (consonants, onsets) less, so they stay clear.
// The multipliers average to 1 over a few seconds of input, from the first
// one on.
//
// Thread rules: none of its own; it lives inside one speech stream.
// Init allocates; Feed and MultiplierAt do not.
#pragma once

#include <vector>

#include "fft.h"

namespace velmora::dsp {

class NonlinearSpeedup {
public:
    bool Init(int sampleRate);
    void Reset();
    void Release();
    // Interleaved frames in the order they are written to the stream.
    void Feed(const float* frames, int count, int channels);
    // Multiplier (0.25..4) for input frame `frame` counted from the last Reset.
    float MultiplierAt(long long frame) const;

private:
    void AnalyseFrame();

    int hop_ = 0, size_ = 0;
    RealFft fft_;
    std::vector<float> window_, ring_, frame_;
    std::vector<FftComplex> spectrum_;
    std::vector<int> bandEdges_;
    std::vector<float> bandLevel_, previousLevel_;
    std::vector<float> multipliers_;  // ring, one per analysed frame
    long long fed_ = 0;               // frames taken in since Reset
    long long frames_ = 0;            // frames analysed since Reset
    int untilNext_ = 0;
    float peakLevel_ = -100.0f, tension_ = 0.0f, inverseSum_ = 0.0f, weight_ = 0.0f;
};

}  // namespace velmora::dsp
