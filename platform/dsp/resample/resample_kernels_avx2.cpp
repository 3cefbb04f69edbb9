// The resampler's loops for processors with AVX2 and FMA: eight taps per
// vector. This file alone is compiled for those instructions;
// resample_kernels.cpp calls it only when the processor has them.
#include "resample_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include "resample_loops.h"

namespace velmora::dsp::resample_kernels {
namespace {

// One or two channels keep two accumulators (alternate groups of eight
// taps), so that the chains of FMAs do not wait on each other.
struct Avx2V {
    static constexpr int kW = 8;
    using F = __m256;
    static constexpr int Accumulators(int ch) { return ch <= 2 ? 2 : 1; }
    static F Zero() { return _mm256_setzero_ps(); }
    static F Set1(float a) { return _mm256_set1_ps(a); }
    static F Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, F a) { _mm256_storeu_ps(p, a); }
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F MulAdd(F a, F b, F c) { return _mm256_fmadd_ps(a, b, c); }
    template <int R>
    static F Shift(F lo, F hi)
    {
        if constexpr (R == 0) {
            return lo;
        } else {
            const __m256 mid = _mm256_permute2f128_ps(lo, hi, 0x21);  // lo's upper half, hi's lower
            if constexpr (R == 4)
                return mid;
            else if constexpr (R < 4)
                return Bytes<4 * R>(mid, lo);
            else
                return Bytes<4 * (R - 4)>(hi, mid);
        }
    }
    // Per half: the 16 bytes B bytes into a's half followed by b's.
    template <int B>
    static F Bytes(F b, F a)
    {
        return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(b), _mm256_castps_si256(a), B));
    }
    // ((v0 + v4) + (v2 + v6)) + ((v1 + v5) + (v3 + v7)).
    static float HSum(F v)
    {
        __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
        return _mm_cvtss_f32(s);
    }
    static void HSum4(const F* s, float* out)
    {
        const __m256 ab = _mm256_add_ps(_mm256_permute2f128_ps(s[0], s[1], 0x20),
                                        _mm256_permute2f128_ps(s[0], s[1], 0x31));
        const __m256 cd = _mm256_add_ps(_mm256_permute2f128_ps(s[2], s[3], 0x20),
                                        _mm256_permute2f128_ps(s[2], s[3], 0x31));
        // Lanes a0+a2 a1+a3 c0+c2 c1+c3 | b0+b2 b1+b3 d0+d2 d1+d3 of the halves' sums.
        const __m256 u = _mm256_add_ps(_mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(1, 0, 1, 0)),
                                       _mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 2, 3, 2)));
        const __m256 r = _mm256_add_ps(_mm256_shuffle_ps(u, u, _MM_SHUFFLE(2, 0, 2, 0)),
                                       _mm256_shuffle_ps(u, u, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_ps(out, _mm_unpacklo_ps(_mm256_castps256_ps128(r), _mm256_extractf128_ps(r, 1)));
    }
};

constexpr Kernels kAvx2 = {InterpDotAny<Avx2V>, BatchAny<Avx2V>, InterpRow<Avx2V>, "avx2"};

}  // namespace

const Kernels* Avx2() { return &kAvx2; }

}  // namespace velmora::dsp::resample_kernels

#else

namespace velmora::dsp::resample_kernels {
const Kernels* Avx2() { return nullptr; }
}  // namespace velmora::dsp::resample_kernels

#endif
