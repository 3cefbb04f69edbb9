// Centre cancel: removes what is panned to the middle of a stereo signal
// (positive strengths, a short-time Fourier transform with overlap-add), or
// narrows the image towards mono (negative strengths, a mid/side mix in the
// time domain).
//
// Thread rules: Init allocates and belongs to a control thread while Process
// cannot run; every other call belongs to the thread that runs Process (the
// mixing thread) and never allocates.
#pragma once

#include <vector>

#include "fft.h"

namespace velmora::dsp {

class CenterCanceller {
public:
    static constexpr int kDefaultFrameSize = 4096;

    // Sizes every buffer for frames of frameSize (a power of two from 64 to
    // 65536) with a hop of a quarter frame; false for other sizes.
    bool Init(int frameSize = kDefaultFrameSize);
    bool Ready() const { return frameSize_ > 0; }
    int FrameSize() const { return frameSize_; }
    // Frames by which the spectral path lags its input (frameSize - 1).
    int Latency() const { return frameSize_ - 1; }

    // Forgets every buffered frame: the next spectral block starts anew.
    void Reset();
    // -1..1 (clamped). 0 passes the sound through unchanged.
    void SetStrength(float strength);
    float Strength() const { return strength_; }
    // True once the output equals the input exactly (strength 0 and every
    // transition finished), so the processor can be taken off without a jump.
    bool Bypassed() const { return strength_ == 0.0f && spectralMix_ == 0.0f && directStrength_ == 0.0f; }

    // Interleaved stereo frames; always writes `frames` output frames. `in`
    // and `out` may be the same buffer.
    void Process(const float* in, float* out, int frames);

private:
    void ProcessAnalysisFrame();
    // Adds the windowed, scaled inverse transform at the read position.
    void OverlapAdd(std::vector<float>& ring);
    // One frame through the spectral path: the input is queued, the output
    // lags it by Latency() frames.
    void SpectralFrame(float l, float r, float* outL, float* outR);

    int frameSize_ = 0;
    int hop_ = 0;
    float strength_ = 0.0f;
    // Mixing thread: the strength the time-domain path uses (it glides to
    // the target) and the share of the spectral path in the output (it fades
    // in and out when the strength crosses 0).
    float directStrength_ = 0.0f;
    float spectralMix_ = 0.0f;
    float fadeStep_ = 0.0f;
    bool spectralIdle_ = true;

    RealFft fft_;
    std::vector<float> window_;
    std::vector<float> inL_, inR_;
    int fill_ = 0;
    std::vector<float> ringL_, ringR_;
    size_t readPos_ = 0;
    int available_ = 0;
    std::vector<float> time_;
    std::vector<FftComplex> specL_, specR_;
};

}  // namespace velmora::dsp
