// The resampler's loops for processors with AVX-512: sixteen taps per
// vector. This file alone is compiled for those instructions;
// resample_kernels.cpp calls it only when the processor and the system
// have them. With one or two channels every output keeps the AVX2
// variant's bits: one accumulator of sixteen lanes sums each lane's taps
// as that variant's two accumulators of eight do.
#include "resample_kernels.h"

#include "resample_loops.h"
#include "simd_vectors.h"

#ifdef VELMORA_SIMD_AVX512

namespace velmora::dsp::resample_kernels {
namespace {

struct Avx512R : simd::Avx512V {
    static constexpr int Accumulators(int) { return 1; }
};

// The rows are interpolated lane by lane, so the AVX2 loop gives the same
// bits and takes rows of any multiple of eight.
constexpr Kernels kAvx512 = {InterpDotAny<Avx512R>, BatchAny<Avx512R>, InterpRow<simd::Avx2V>, BesselI0N<simd::Avx2D>,
                             "avx512"};

}  // namespace

const Kernels* Avx512() { return &kAvx512; }

}  // namespace velmora::dsp::resample_kernels

#else

namespace velmora::dsp::resample_kernels {
const Kernels* Avx512() { return nullptr; }
}  // namespace velmora::dsp::resample_kernels

#endif
