// The resampler's loops for processors with AVX2 and FMA: eight taps per
// vector. This file alone is compiled for those instructions;
// resample_kernels.cpp calls it only when the processor has them.
#include "resample_kernels.h"

#include "resample_loops.h"
#include "simd_vectors.h"

#ifdef VELMORA_SIMD_AVX2

namespace velmora::dsp::resample_kernels {
namespace {

// One or two channels keep two accumulators (alternate groups of eight
// taps), so that the chains of FMAs do not wait on each other.
struct Avx2R : simd::Avx2V {
    static constexpr int Accumulators(int ch) { return ch <= 2 ? 2 : 1; }
};

constexpr Kernels kAvx2 = {InterpDotAny<Avx2R>, BatchAny<Avx2R>, InterpRow<Avx2R>, BesselI0N<simd::Avx2D>, "avx2"};

}  // namespace

const Kernels* Avx2() { return &kAvx2; }

}  // namespace velmora::dsp::resample_kernels

#else

namespace velmora::dsp::resample_kernels {
const Kernels* Avx2() { return nullptr; }
}  // namespace velmora::dsp::resample_kernels

#endif
