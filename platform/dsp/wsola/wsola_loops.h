// The WSOLA search's loops over a vector type V (simd_vectors.h) and its
// accumulators per sum (kAcc), for every variant. Internal linkage: each variant's file
// compiles its own copy for its own instruction set.
#pragma once

#include <cstddef>

#include "simd_vectors.h"
#include "wsola_kernels.h"

namespace velmora::dsp::wsola_kernels {
namespace {

// Four candidates STEP floats apart (one or two channels) take their
// floats out of one window of loads; STEP 0: candidates `step` apart, each
// loaded on its own. Every candidate sums in the same order either way.
template <class V, int STEP>
inline void Corr4N(const float* x, size_t step, const float* m, int n, float* out)
{
    using F = typename V::F;
    constexpr int W = V::kW;
    constexpr int NA = V::kAcc;
    constexpr int NV = (3 * STEP + W - 1) / W + 1;
    F a[4][NA];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < NA; ++i)
            a[j][i] = V::Zero();
    simd::ForChunks<W, NA>(n, [&](int k, int i) {
        const F mk = V::Load(m + k);
        if constexpr (STEP == 0) {
            for (int j = 0; j < 4; ++j)
                a[j][i] = V::MulAdd(V::Load(x + size_t(j) * step + k), mk, a[j][i]);
        } else {
            F v[NV];
            for (int q = 0; q < NV; ++q)
                v[q] = V::Load(x + k + q * W);
            a[0][i] = V::MulAdd(simd::Window<V, 0>(v), mk, a[0][i]);
            a[1][i] = V::MulAdd(simd::Window<V, STEP>(v), mk, a[1][i]);
            a[2][i] = V::MulAdd(simd::Window<V, 2 * STEP>(v), mk, a[2][i]);
            a[3][i] = V::MulAdd(simd::Window<V, 3 * STEP>(v), mk, a[3][i]);
        }
    });
    F s[4];
    for (int j = 0; j < 4; ++j)
        s[j] = simd::Total<V, NA>(a[j]);
    V::HSum4(s, out);
}

template <class V>
void Corr4(const float* x, size_t step, const float* m, int n, float* out)
{
    if (step == 1)
        Corr4N<V, 1>(x, step, m, n, out);
    else if (step == 2)
        Corr4N<V, 2>(x, step, m, n, out);
    else
        Corr4N<V, 0>(x, step, m, n, out);
}

template <class V>
void CorrEnergy(const float* x, const float* m, int n, float* corr, float* energy)
{
    using F = typename V::F;
    constexpr int NA = V::kAcc;
    F c[NA], e[NA];
    for (int i = 0; i < NA; ++i)
        c[i] = e[i] = V::Zero();
    simd::ForChunks<V::kW, NA>(n, [&](int k, int i) {
        const F xk = V::Load(x + k);
        c[i] = V::MulAdd(xk, V::Load(m + k), c[i]);
        e[i] = V::MulAdd(xk, xk, e[i]);
    });
    *corr = V::HSum(simd::Total<V, NA>(c));
    *energy = V::HSum(simd::Total<V, NA>(e));
}

}  // namespace
}  // namespace velmora::dsp::wsola_kernels
