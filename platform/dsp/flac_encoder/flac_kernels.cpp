// The plain variant of the FLAC kernels and the choice between variants.
#include "flac_kernels.h"

#include <string>

#include "flac_kernels_loops.h"

namespace velmora::dsp::flac_kernels {
namespace {

void AutocorrelationPlain(const double* x, int n, int lags, double* out)
{
    for (int lag = 0; lag < lags; ++lag) {
        double acc[16] = {}, tail = 0;
        AutocorrelationTail(x, n, lag, lag, acc, &tail);
        out[lag] = AutocorrelationSum(acc, tail);
    }
}

void LpcResidualPlain(const int32_t* x, int n, int order, const int32_t* q, int shift, int32_t* r)
{
    LpcResidualTail(x, order, n, order, q, shift, r);
}

void FixedSumsPlain(const int32_t* x, int n, int, uint64_t* sums)
{
    for (int o = 0; o <= 4; ++o)
        sums[o] = 0;
    FixedSumsTail(x, 4, n, sums);
}

void FoldedSumsPlain(const int32_t* r, int from, int per, int partitions, uint64_t* sums)
{
    for (int p = 0; p < partitions; ++p) {
        sums[p] = 0;
        FoldedSumsTail(r, p * per > from ? p * per : from, (p + 1) * per, sums + p);
    }
}

constexpr Kernels kPlain = {AutocorrelationPlain, LpcResidualPlain, FixedSumsPlain, FoldedSumsPlain, "plain"};

bool HasAvx2()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const Kernels* Best() { return Avx2() && HasAvx2() ? Avx2() : &kPlain; }

const Kernels*& Chosen()
{
    static const Kernels* chosen = Best();
    return chosen;
}

}  // namespace

const Kernels& Plain() { return kPlain; }

const Kernels& Get() { return *Chosen(); }

bool ForceKernel(const char* name)
{
    const std::string n = name ? name : "";
    const Kernels* k = nullptr;
    if (n == "best")
        k = Best();
    else if (n == "plain")
        k = &kPlain;
    else if (n == "avx2" && HasAvx2())
        k = Avx2();
    if (!k)
        return false;
    Chosen() = k;
    return true;
}

}  // namespace velmora::dsp::flac_kernels
