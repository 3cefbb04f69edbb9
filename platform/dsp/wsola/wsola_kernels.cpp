// The plain and SSE2 variants of the WSOLA search's loops, and the choice
// between variants.
#include "wsola_kernels.h"

#include "simd_vectors.h"
#include "cpu_variants.h"
#include "wsola_loops.h"

namespace velmora::dsp::wsola_kernels {
namespace {

struct ScalarW : simd::ScalarV {
    static constexpr int kAcc = 1;
};

constexpr Kernels kScalar = {Corr4<ScalarW>, CorrEnergy<ScalarW>, "scalar"};

#ifdef VELMORA_SIMD_SSE2
// A correlation sums in one accumulator, a correlation with its energy in
// two.
struct Sse2Corr : simd::Sse2V {
    static constexpr int kAcc = 1;
};
struct Sse2Energy : simd::Sse2V {
    static constexpr int kAcc = 2;
};

constexpr Kernels kSse2 = {Corr4<Sse2Corr>, CorrEnergy<Sse2Energy>, "sse2"};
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
    static CpuVariants<Kernels> choice(nullptr, Avx2(), Sse2(), kScalar);
    return choice;
}

}  // namespace

const Kernels& Get() { return Choice().get(); }

bool ForceKernel(const char* name) { return Choice().force(name); }

}  // namespace velmora::dsp::wsola_kernels
