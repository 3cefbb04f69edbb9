// The plain and SSE2 variants of the resampler's loops, and the choice
// between variants.
#include "resample_kernels.h"

#include "resample_loops.h"
#include "simd_vectors.h"
#include "cpu_variants.h"

namespace velmora::dsp::resample_kernels {
namespace {

// The resampler keeps one accumulator per channel in plain C++, two in
// SSE2 (alternate groups of four taps).
struct ScalarR : simd::ScalarV {
    static constexpr int Accumulators(int) { return 1; }
};

void BesselI0Scalar(const double* x, int n, double* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = BesselI0(x[i]);
}

constexpr Kernels kScalar = {InterpDotAny<ScalarR>, BatchAny<ScalarR>, InterpRow<ScalarR>, BesselI0Scalar, "scalar"};

#ifdef VELMORA_SIMD_SSE2
struct Sse2R : simd::Sse2V {
    static constexpr int Accumulators(int) { return 2; }
};

constexpr Kernels kSse2 = {InterpDotAny<Sse2R>, BatchAny<Sse2R>, InterpRow<Sse2R>, BesselI0N<simd::Sse2D>, "sse2"};
#endif

}  // namespace

const Kernels& Scalar() { return kScalar; }

const Kernels* Sse2()
{
#ifdef VELMORA_SIMD_SSE2
    return &kSse2;
#else
    return nullptr;
#endif
}

namespace {

CpuVariants<Kernels>& Choice()
{
    static CpuVariants<Kernels> choice(Avx512(), Avx2(), Sse2(), kScalar);
    return choice;
}

}  // namespace

const Kernels& Get() { return Choice().get(); }

const char* KernelName() { return Get().name; }

bool ForceKernel(const char* name) { return Choice().force(name); }

}  // namespace velmora::dsp::resample_kernels
