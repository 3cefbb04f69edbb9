// The WSOLA search's loops for processors with AVX2 and FMA: eight floats
// per vector, two accumulators per sum (alternate groups of eight). This
// file alone is compiled for those instructions; wsola_kernels.cpp calls it
// only when the processor has them.
#include "wsola_kernels.h"

#include "simd_vectors.h"
#include "wsola_loops.h"

#ifdef VELMORA_SIMD_AVX2

namespace velmora::dsp::wsola_kernels {
namespace {

struct Avx2W : simd::Avx2V {
    static constexpr int kAcc = 2;
};

constexpr Kernels kAvx2 = {Corr4<Avx2W>, CorrEnergy<Avx2W>, "avx2"};

}  // namespace

const Kernels* Avx2() { return &kAvx2; }

}  // namespace velmora::dsp::wsola_kernels

#else

namespace velmora::dsp::wsola_kernels {
const Kernels* Avx2() { return nullptr; }
}  // namespace velmora::dsp::wsola_kernels

#endif
