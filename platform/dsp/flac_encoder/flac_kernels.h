// The FLAC encoder's inner loops, picked once per process for the
// processor at hand (AVX2 where the build and the processor have it, else
// plain C++). Every variant gives the same bits: the integer loops are
// exact, and the sums in floating point are taken in the same order.
#pragma once

#include <cstdint>

namespace velmora::dsp::flac_kernels {

// A residual as its Rice code counts it: 0, -1, 1, -2... as 0, 1, 2, 3...
// Residuals lie within +-(2^31 - 1), so the result fits 32 bits.
inline uint32_t Fold(int32_t r) { return (uint32_t(r) << 1) ^ uint32_t(r >> 31); }

struct Kernels {
    // out[lag] = sum over i = lag..n - 1 of x[i] x[i - lag] for lag <
    // lags, accumulated in 16 lanes (i - lag modulo 16 over whole groups of
    // 16), the lanes added pairwise, then the rest in order.
    void (*autocorrelation)(const double* x, int n, int lags, double* out);
    // r[i] = x[i] - ((sum over j < order of q[j] x[i - j - 1]) >> shift) for
    // i = order..n - 1. The caller has made sure that every sum and residual
    // fits in 31 bits.
    void (*lpcResidual)(const int32_t* x, int n, int order, const int32_t* q, int shift, int32_t* r);
    // sums[o] = sum over i = 4..n - 1 of |x[i] - prediction of order o|,
    // o = 0..4; |x| below 2^bits (bits <= 25).
    void (*fixedSums)(const int32_t* x, int n, int bits, uint64_t* sums);
    // sums[p] = sum of Fold(r[i]) over partition p < partitions, i from
    // max(p per, from) to (p + 1) per.
    void (*foldedSums)(const int32_t* r, int from, int per, int partitions, uint64_t* sums);
    const char* name;
};

const Kernels& Get();
// Tests only: "plain", "avx2" or "best"; false when not available.
bool ForceKernel(const char* name);

// The variants (null when the build has no such variant).
const Kernels& Plain();
const Kernels* Avx2();

}  // namespace velmora::dsp::flac_kernels
