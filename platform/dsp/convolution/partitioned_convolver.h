// Partitioned fast convolution of a stereo signal with a stereo impulse
// response. The wet signal lags the input by one partition (1024 frames):
// the first 7168 frames of the response run in 1024-frame partitions
// (2048-point transforms) every 1024 frames; the rest, if any, in 8192-frame
// partitions (16384-point transforms) every 8192 frames, whose own latency
// is exactly what their place in the response allows. Each part keeps a
// frequency-domain delay line.
//
// Thread rules: Build allocates everything (spectra and processing state)
// and belongs to a control thread while no Process call can run on the same
// object; Reset, SetMix and Process belong to the processing thread and
// never allocate. A new impulse response is a new object, built aside.
#pragma once

#include <cstdint>
#include <vector>

#include "fft.h"

namespace velmora::dsp {

class PartitionedConvolver {
public:
    static constexpr int kPartition = 1024;
    static constexpr int kFftSize = 2 * kPartition;

    // Cuts the responses (frames samples each; right may equal left) into
    // partitions and transforms them. false when frames is below 1 or memory
    // runs out; the object is then empty.
    bool Build(const float* left, const float* right, int64_t frames);
    bool Ready() const { return partitions_ > 0; }
    int Partitions() const { return partitions_; }

    // Frames of the response in the short partitions; the rest goes into long ones.
    static constexpr int kLongPartition = 8 * kPartition;
    static constexpr int kHeadFrames = kLongPartition - kPartition;

    // Forgets the signal history: the next block starts without a tail.
    void Reset();
    // wet: gain of the convolved signal, dry: gain of the input. Changes glide
    // over the next 256 frames; the first call after Reset jumps.
    void SetMix(float wet, float dry);

    // Interleaved stereo frames, in place.
    void Process(float* frames, int count);

private:
    // One uniformly partitioned part: partitions of `size` frames.
    struct Part {
        int size = 0;
        int partitions = 0;
        int bins = 0;
        int stride = 0;  // floats per spectrum: real parts, then imaginary parts (padded)
        RealFft fft;
        std::vector<float> response;   // partition j of side s at (s * partitions + j) * stride
        std::vector<float> delayLine;  // the last `partitions` input spectra per side
        int position = 0;
        std::vector<float> inL, inR;
        std::vector<float> outL, outR;  // 2 * size: this block's output and the next one's overlap
        std::vector<float> accRe, accIm, time;
        std::vector<FftComplex> spectrum;
    };
    static bool BuildPart(Part& part, int size, const float* left, const float* right, int64_t frames);
    static void ResetPart(Part& part);
    static void ProcessPart(Part& part);

    int partitions_ = 0;
    Part head_, tail_;
    bool hasTail_ = false;
    int fill_ = 0;      // frames into the current short partition
    int tailFill_ = 0;  // frames into the current long partition
    float wet_ = 0.0f, dry_ = 1.0f;
    float wetTarget_ = 0.0f, dryTarget_ = 1.0f;
    float wetStep_ = 0.0f, dryStep_ = 0.0f;
    int rampLeft_ = 0;
    bool jump_ = true;
};

}  // namespace velmora::dsp
