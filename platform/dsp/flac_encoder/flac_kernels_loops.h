// The FLAC kernels' loops in plain C++, for the plain variant and for the
// remainders of the vector ones. Internal linkage: each variant's file
// compiles its own copy for its own instruction set.
#pragma once

#include <cstdint>

#include "flac_kernels.h"

namespace velmora::dsp::flac_kernels {
namespace {

// One lag from i = from on: whole groups of 16 into the lanes acc, the rest
// in order into *tail.
inline void AutocorrelationTail(const double* x, int n, int lag, int from, double* acc, double* tail)
{
    int i = from;
    for (; i + 16 <= n; i += 16)
        for (int j = 0; j < 16; ++j)
            acc[j] = acc[j] + x[i + j] * x[i + j - lag];
    double t = 0;
    for (; i < n; ++i)
        t = t + x[i] * x[i - lag];
    *tail = t;
}

// The 16 lanes pairwise (four vectors of four, then the four lanes), and
// the tail.
inline double AutocorrelationSum(const double* acc, double tail)
{
    double v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = (acc[j] + acc[j + 4]) + (acc[j + 8] + acc[j + 12]);
    return ((v[0] + v[1]) + (v[2] + v[3])) + tail;
}

inline void FoldedSumsTail(const int32_t* r, int from, int to, uint64_t* sum)
{
    uint64_t s = 0;
    for (int i = from; i < to; ++i)
        s += Fold(r[i]);
    *sum += s;
}

inline void LpcResidualTail(const int32_t* x, int from, int n, int order, const int32_t* q, int shift, int32_t* r)
{
    for (int i = from; i < n; ++i) {
        int32_t sum = 0;
        for (int j = 0; j < order; ++j)
            sum += q[j] * x[i - j - 1];
        r[i] = x[i] - (sum >> shift);
    }
}

inline void FixedSumsTail(const int32_t* x, int from, int n, uint64_t* sums)
{
    for (int i = from; i < n; ++i) {
        const int32_t e0 = x[i];
        const int32_t e1 = e0 - x[i - 1];
        const int32_t e2 = e1 - (x[i - 1] - x[i - 2]);
        const int32_t e3 = e2 - (x[i - 1] - 2 * x[i - 2] + x[i - 3]);
        const int32_t e4 = e3 - (x[i - 1] - 3 * x[i - 2] + 3 * x[i - 3] - x[i - 4]);
        sums[0] += uint32_t(e0 < 0 ? -e0 : e0);
        sums[1] += uint32_t(e1 < 0 ? -e1 : e1);
        sums[2] += uint32_t(e2 < 0 ? -e2 : e2);
        sums[3] += uint32_t(e3 < 0 ? -e3 : e3);
        sums[4] += uint32_t(e4 < 0 ? -e4 : e4);
    }
}

}  // namespace
}  // namespace velmora::dsp::flac_kernels
