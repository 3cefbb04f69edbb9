// The plain variant of the FLAC kernels and the choice between variants.
#include "flac_kernels.h"

#include "flac_kernels_loops.h"
#include "kernel_variants.h"

namespace velmora::dsp::flac_kernels {
namespace {

// Each lag starts its lanes at i = lag, the first index with x[i - lag] in range. The lanes are
// summed in the same grouping the AVX2 variant uses.
void AutocorrelationPlain(const double* x, int n, int lags, double* out)
{
    for (int lag = 0; lag < lags; ++lag) {
        double acc[16] = {}, tail = 0;
        AutocorrelationTail(x, n, lag, lag, acc, &tail);
        out[lag] = AutocorrelationSum(acc, tail);
    }
}

// Residuals start at i = order, the first index with all order predecessors.
void LpcResidualPlain(const int32_t* x, int n, int order, const int32_t* q, int shift, int32_t* r)
{
    LpcResidualTail(x, order, n, order, q, shift, r);
}

// Starting at i = 4 keeps x[i - 4] in range, so only n above 4 adds anything to the sums.
void FixedSumsPlain(const int32_t* x, int n, int, uint64_t* sums)
{
    for (int o = 0; o <= 4; ++o)
        sums[o] = 0;
    FixedSumsTail(x, 4, n, sums);
}

// Partition 0 starts at from, past the warm-up, and each later partition starts at p * per.
void FoldedSumsPlain(const int32_t* r, int from, int per, int partitions, uint64_t* sums)
{
    for (int p = 0; p < partitions; ++p) {
        sums[p] = 0;
        FoldedSumsTail(r, p * per > from ? p * per : from, (p + 1) * per, sums + p);
    }
}

constexpr Kernels kPlain = {AutocorrelationPlain, LpcResidualPlain, FixedSumsPlain, FoldedSumsPlain, "plain"};

const KernelVariant<Kernels> (&Variants())[2]
{
    // Avx2() is null when the build has no such variant. The plain entry is always marked
    // available.
    static const KernelVariant<Kernels> list[] = {{"avx2", Avx2(), CpuHasAvx2(false)}, {"plain", &kPlain, true}};
    return list;
}

const Kernels*& Chosen()
{
    // The variant is picked once, on first use. Chosen() returns a reference to it, so ForceKernel
    // can replace the pick.
    static const Kernels* chosen = BestVariant(Variants());
    return chosen;
}

}  // namespace

const Kernels& Plain() { return kPlain; }

const Kernels& Get() { return *Chosen(); }

bool ForceKernel(const char* name)
{
    const Kernels* k = NamedVariant(Variants(), name);
    // An unknown or unavailable name leaves the current choice in place.
    if (!k)
        return false;
    Chosen() = k;
    return true;
}

}  // namespace velmora::dsp::flac_kernels
