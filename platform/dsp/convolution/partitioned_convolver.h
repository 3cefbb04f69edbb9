// Uniformly partitioned fast convolution of a stereo signal with a stereo
// impulse response: 1024-frame partitions, 2048-point transforms, a
// frequency-domain delay line. The wet signal lags the input by one
// partition (1024 frames).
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

  // Forgets the signal history: the next block starts without a tail.
  void Reset();
  // wet: gain of the convolved signal, dry: gain of the input. Changes glide
  // over the next 256 frames; the first call after Reset jumps.
  void SetMix(float wet, float dry);

  // Interleaved stereo frames, in place.
  void Process(float* frames, int count);

 private:
  void ProcessPartition();

  int partitions_ = 0;
  int bins_ = 0;    // kFftSize / 2 + 1
  int stride_ = 0;  // floats per spectrum: real parts, then imaginary parts (padded)
  RealFft fft_;
  // Spectra of the response, partition j of side s at (s * partitions_ + j) * stride_.
  std::vector<float> response_;
  // Spectra of the last partitions_ input blocks, per side, newest at position_.
  std::vector<float> delayLine_;
  int position_ = 0;
  std::vector<float> inL_, inR_;
  int fill_ = 0;
  std::vector<float> outL_, outR_;  // kFftSize each: this partition's output and the next one's overlap
  std::vector<float> accRe_, accIm_;
  std::vector<float> time_;
  std::vector<FftComplex> spectrum_;
  float wet_ = 0.0f, dry_ = 1.0f;
  float wetTarget_ = 0.0f, dryTarget_ = 1.0f;
  float wetStep_ = 0.0f, dryStep_ = 0.0f;
  int rampLeft_ = 0;
  bool jump_ = true;
};

}  // namespace velmora::dsp
