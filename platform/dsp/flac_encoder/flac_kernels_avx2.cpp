// The FLAC kernels for processors with AVX2: eight samples or four sums at
// a time. This file alone is compiled for those instructions;
// flac_kernels.cpp calls it only when the processor has them.
#include "flac_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "flac_kernels_loops.h"

namespace velmora::dsp::flac_kernels {
namespace {

// Four accumulators, so that the additions of one lag overlap.
void AutocorrelationAvx2(const double* x, int n, int lags, double* out)
{
    // The lane layout matches AutocorrelationTail: lane m of vector k takes offset 4k + m of each
    // group of 16 from i = lag. After the store, acc holds the same lanes that the plain loop
    // fills.
    for (int lag = 0; lag < lags; ++lag) {
        __m256d a[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
        int i = lag;
        for (; i + 16 <= n; i += 16)
            for (int k = 0; k < 4; ++k)
                a[k] = _mm256_add_pd(
                    a[k], _mm256_mul_pd(_mm256_loadu_pd(x + i + 4 * k), _mm256_loadu_pd(x + i + 4 * k - lag)));
        alignas(32) double acc[16];
        for (int k = 0; k < 4; ++k)
            _mm256_store_pd(acc + 4 * k, a[k]);
        double tail = 0;
        // The plain loop finishes from i on. When n - lag is below 16 the vector loop never runs,
        // and the tail does all the work with zero lanes.
        AutocorrelationTail(x, n, lag, i, acc, &tail);
        out[lag] = AutocorrelationSum(acc, tail);
    }
}

void LpcResidualAvx2(const int32_t* x, int n, int order, const int32_t* q, int shift, int32_t* r)
{
    // Each coefficient is broadcast to all eight lanes once, outside the sample loop.
    __m256i coefs[32];
    for (int j = 0; j < order; ++j)
        coefs[j] = _mm256_set1_epi32(q[j]);
    // _mm256_sra_epi32 shifts arithmetically by this count, as >> shift does on the plain loop's
    // int32 sums.
    const __m128i count = _mm_cvtsi32_si128(shift);
    int i = order;
    for (; i + 8 <= n; i += 8) {
        __m256i sum = _mm256_setzero_si256();
        for (int j = 0; j < order; ++j) {
            // Lane m of this load is x[i + m - j - 1], so eight consecutive predictions build at
            // once. mullo keeps each product's low 32 bits, as the int32 products of the plain
            // loop do.
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i - j - 1));
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(coefs[j], v));
        }
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + i), _mm256_sub_epi32(v, _mm256_sra_epi32(sum, count)));
    }
    // Handles the last n - i < 8 residuals, or all of them when n - order is below 8.
    LpcResidualTail(x, i, n, order, q, shift, r);
}

// Eight lanes of 32-bit sums for as many samples as cannot overflow them,
// then into the 64-bit totals.
void FixedSumsAvx2(const int32_t* x, int n, int bits, uint64_t* sums)
{
    for (int o = 0; o <= 4; ++o)
        sums[o] = 0;
    // |e4| < 2^(bits + 4): a lane takes 2^(28 - bits) of them.
    const int chunk = 8 * (bits >= 28 ? 1 : 1 << (28 - bits));
    int i = 4;
    while (i + 8 <= n) {
        // The last chunk runs to n. Because chunk is a multiple of 8, a full chunk ends exactly at
        // end, and the outer loop stops once fewer than 8 samples remain.
        const int end = n - i > chunk ? i + chunk : n;
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
        for (; i + 8 <= end; i += 8) {
            auto at = [&](int back) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i - back)); };
            const __m256i x0 = at(0), x1 = at(1), x2 = at(2), x3 = at(3), x4 = at(4);
            // e_k is the order-k fixed residual, built from repeated differences. For example d3 =
            // x1 - 3x2 + 3x3 - x4, the same polynomials FixedSumsTail forms directly.
            const __m256i e1 = _mm256_sub_epi32(x0, x1);
            const __m256i d1 = _mm256_sub_epi32(x1, x2);
            const __m256i e2 = _mm256_sub_epi32(e1, d1);
            const __m256i d2 = _mm256_sub_epi32(d1, _mm256_sub_epi32(x2, x3));
            const __m256i e3 = _mm256_sub_epi32(e2, d2);
            const __m256i d3 = _mm256_sub_epi32(d2,
                                                _mm256_sub_epi32(_mm256_sub_epi32(x2, x3), _mm256_sub_epi32(x3, x4)));
            const __m256i e4 = _mm256_sub_epi32(e3, d3);
            s0 = _mm256_add_epi32(s0, _mm256_abs_epi32(x0));
            s1 = _mm256_add_epi32(s1, _mm256_abs_epi32(e1));
            s2 = _mm256_add_epi32(s2, _mm256_abs_epi32(e2));
            s3 = _mm256_add_epi32(s3, _mm256_abs_epi32(e3));
            s4 = _mm256_add_epi32(s4, _mm256_abs_epi32(e4));
        }
        const __m256i lanes[5] = {s0, s1, s2, s3, s4};
        for (int o = 0; o <= 4; ++o) {
            alignas(32) uint32_t v[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(v), lanes[o]);
            // The lanes are read unsigned, so a lane near 2^32 still adds its full value to the
            // 64-bit total.
            for (uint32_t u : v)
                sums[o] += u;
        }
    }
    // The leftover is up to seven samples, or every sample from 4 on when n is below 12.
    FixedSumsTail(x, i, n, sums);
}

// Folded in 32-bit lanes, summed in 64-bit ones.
void FoldedSumsAvx2(const int32_t* r, int from, int per, int partitions, uint64_t* sums)
{
    for (int p = 0; p < partitions; ++p) {
        // Partition 0 skips the warm-up: with from = 2 and per = 256 it covers 2..255.
        int i = p * per > from ? p * per : from;
        const int end = (p + 1) * per;
        __m256i s = _mm256_setzero_si256();
        for (; i + 8 <= end; i += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + i));
            // Fold in vector form, (v << 1) ^ (v >> 31) with an arithmetic shift, as
            // flac_kernels::Fold computes it.
            const __m256i u = _mm256_xor_si256(_mm256_slli_epi32(v, 1), _mm256_srai_epi32(v, 31));
            // Each folded value fits 32 bits but their sums need not, so the low and high four are
            // widened to 64-bit lanes before adding.
            s = _mm256_add_epi64(s, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(u)));
            s = _mm256_add_epi64(s, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(u, 1)));
        }
        alignas(32) uint64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), s);
        // Integer addition, so this grouping gives the same total as the plain loop's order.
        sums[p] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        // The remainder of fewer than 8 values is added on top of sums[p].
        FoldedSumsTail(r, i, end, sums + p);
    }
}

// The fields follow Kernels' order: autocorrelation, lpcResidual, fixedSums, foldedSums, then the
// name.
constexpr Kernels kAvx2 = {AutocorrelationAvx2, LpcResidualAvx2, FixedSumsAvx2, FoldedSumsAvx2, "avx2"};

}  // namespace

const Kernels* Avx2() { return &kAvx2; }

}  // namespace velmora::dsp::flac_kernels

#else

namespace velmora::dsp::flac_kernels {
// Builds without AVX2 compile only this, so the variant list gets null for avx2.
const Kernels* Avx2() { return nullptr; }
}  // namespace velmora::dsp::flac_kernels

#endif
