// The vector types the SIMD kernels share (the resampler's and the WSOLA
// search's), each a struct V of static functions over its F: kW lanes,
// Zero, Set1, Load, Store (unaligned), Add, MulAdd(a, b, c) = a b + c as
// the variant rounds it, Shift<r>(lo, hi) (the kW floats r < kW lanes into
// lo followed by hi), HSum (the sum of the lanes, in a fixed order) and
// HSum4 (four HSum at once, bit for bit); Avx2V also ShiftAround (Shift
// given the vector between lo and hi); Sse2D and Avx2D are doubles. A
// file compiled for AVX2 and FMA also gets Avx2V and Avx2D (and must not
// let the compiler fuse a multiplication and an addition that the code
// keeps apart: -ffp-contract=off); one compiled for AVX-512 F and VL too
// also gets Avx512V. Internal linkage: every file compiles its own copy.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_SIMD_SSE2 1
#endif
#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define VELMORA_SIMD_AVX2 1
#endif
#if defined(VELMORA_SIMD_AVX2) && defined(__AVX512F__) && defined(__AVX512VL__)
#define VELMORA_SIMD_AVX512 1
#endif

namespace velmora::dsp::simd {
namespace {

// Four lanes in plain C++.
struct ScalarV {
    static constexpr int kW = 4;
    struct F {
        float v[4];
    };
    static F Zero() { return {{0, 0, 0, 0}}; }
    static F Set1(float a) { return {{a, a, a, a}}; }
    static F Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void Store(float* p, F a)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = a.v[i];
    }
    static F Add(F a, F b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
    static F MulAdd(F a, F b, F c)
    {
        F r;
        for (int i = 0; i < 4; ++i) {
            const float p = a.v[i] * b.v[i];
            r.v[i] = c.v[i] + p;
        }
        return r;
    }
    template <int R>
    static F Shift(F lo, F hi)
    {
        F r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = i + R < 4 ? lo.v[i + R] : hi.v[i + R - 4];
        return r;
    }
    static float HSum(F a) { return (a.v[0] + a.v[1]) + (a.v[2] + a.v[3]); }
    static void HSum4(const F* s, float* out)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = HSum(s[i]);
    }
};

#ifdef VELMORA_SIMD_SSE2
struct Sse2V {
    static constexpr int kW = 4;
    using F = __m128;
    static F Zero() { return _mm_setzero_ps(); }
    static F Set1(float a) { return _mm_set1_ps(a); }
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F a) { _mm_storeu_ps(p, a); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F MulAdd(F a, F b, F c) { return _mm_add_ps(c, _mm_mul_ps(a, b)); }
    template <int R>
    static F Shift(F lo, F hi)
    {
        if constexpr (R == 0) {
            return lo;
        } else if constexpr (R == 2) {
            return _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 3, 2));
        } else {
            const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(0, 0, 3, 3));  // lo3 lo3 hi0 hi0
            if constexpr (R == 1)
                return _mm_shuffle_ps(lo, t, _MM_SHUFFLE(2, 0, 2, 1));
            else
                return _mm_shuffle_ps(t, hi, _MM_SHUFFLE(2, 1, 2, 0));
        }
    }
    // (v0 + v2) + (v1 + v3).
    static float HSum(F v)
    {
        __m128 s = _mm_add_ps(v, _mm_movehl_ps(v, v));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
        return _mm_cvtss_f32(s);
    }
    static void HSum4(const F* s, float* out)
    {
        const __m128 ab = _mm_add_ps(_mm_movelh_ps(s[0], s[1]), _mm_movehl_ps(s[1], s[0]));
        const __m128 cd = _mm_add_ps(_mm_movelh_ps(s[2], s[3]), _mm_movehl_ps(s[3], s[2]));
        _mm_storeu_ps(out, _mm_add_ps(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)),
                                      _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1))));
    }
};

#endif

#ifdef VELMORA_SIMD_SSE2
// Two doubles; masks are lanes of all ones (Less) or zeros.
struct Sse2D {
    static constexpr int kW = 2;
    using F = __m128d;
    static F Zero() { return _mm_setzero_pd(); }
    static F Set1(double a) { return _mm_set1_pd(a); }
    static F Load(const double* p) { return _mm_loadu_pd(p); }
    static void Store(double* p, F a) { _mm_storeu_pd(p, a); }
    static F Add(F a, F b) { return _mm_add_pd(a, b); }
    static F Mul(F a, F b) { return _mm_mul_pd(a, b); }
    static F Div(F a, F b) { return _mm_div_pd(a, b); }
    static F Less(F a, F b) { return _mm_cmplt_pd(a, b); }
    static F Select(F mask, F a, F b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static bool Any(F mask) { return _mm_movemask_pd(mask) != 0; }
};
#endif

#ifdef VELMORA_SIMD_AVX2
struct Avx2V {
    static constexpr int kW = 8;
    using F = __m256;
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
    // Shift<S>(lo, hi), given mid = Shift<4>(lo, hi): no shuffle across
    // the halves.
    template <int S>
    static F ShiftAround(F lo, F mid, F hi)
    {
        if constexpr (S == 0)
            return lo;
        else if constexpr (S < 4)
            return Bytes<4 * S>(mid, lo);
        else if constexpr (S == 4)
            return mid;
        else
            return Bytes<4 * (S - 4)>(hi, mid);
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

#endif

#ifdef VELMORA_SIMD_AVX512
// Sixteen lanes, whose halves add up as two Avx2V vectors would: lanes i
// and i + 8 first, then Avx2V's order. LoadLow loads the lower half and
// zeroes the upper one, without touching the memory behind it.
struct Avx512V {
    static constexpr int kW = 16;
    using F = __m512;
    static F Zero() { return _mm512_setzero_ps(); }
    static F Set1(float a) { return _mm512_set1_ps(a); }
    static F Load(const float* p) { return _mm512_loadu_ps(p); }
    static F LoadLow(const float* p) { return _mm512_maskz_loadu_ps(0xff, p); }
    static void Store(float* p, F a) { _mm512_storeu_ps(p, a); }
    static F Add(F a, F b) { return _mm512_add_ps(a, b); }
    static F MulAdd(F a, F b, F c) { return _mm512_fmadd_ps(a, b, c); }
    template <int R>
    static F Shift(F lo, F hi)
    {
        if constexpr (R == 0)
            return lo;
        else
            return _mm512_castsi512_ps(
                _mm512_maskz_alignr_epi32(0xffff, _mm512_castps_si512(hi), _mm512_castps_si512(lo), R));
    }
    // v[i] + v[i + 8] as eight lanes.
    static __m256 Halves(F v)
    {
        // Here and in Shift, zero-masked forms with every lane kept: GCC 12's
        // plain ones (and its casts, made of them) warn of the undefined
        // vector they start from.
        const __m512d d = _mm512_castps_pd(v);
        return _mm256_add_ps(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, d, 0)),
                             _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, d, 1)));
    }
    static float HSum(F v) { return Avx2V::HSum(Halves(v)); }
    static void HSum4(const F* s, float* out)
    {
        const __m256 h[4] = {Halves(s[0]), Halves(s[1]), Halves(s[2]), Halves(s[3])};
        Avx2V::HSum4(h, out);
    }
};
#endif

#ifdef VELMORA_SIMD_AVX2
// Four doubles, masks as in Sse2D.
struct Avx2D {
    static constexpr int kW = 4;
    using F = __m256d;
    static F Zero() { return _mm256_setzero_pd(); }
    static F Set1(double a) { return _mm256_set1_pd(a); }
    static F Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, F a) { _mm256_storeu_pd(p, a); }
    static F Add(F a, F b) { return _mm256_add_pd(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_pd(a, b); }
    static F Div(F a, F b) { return _mm256_div_pd(a, b); }
    static F Less(F a, F b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static F Select(F mask, F a, F b) { return _mm256_blendv_pd(b, a, mask); }
    static bool Any(F mask) { return _mm256_movemask_pd(mask) != 0; }
};
#endif

// The vector at S floats from the start of v[0], v[i] holding the floats
// i kW on.
template <class V, int S>
inline typename V::F Window(const typename V::F* v)
{
    return V::template Shift<S % V::kW>(v[S / V::kW], v[S / V::kW + 1]);
}

// w[j] = the vector j STEP floats into p, j < 4 (with eight lanes 3 STEP <=
// 8); reads up to 2 kW floats on, the same bits as Window. Eight lanes: the
// vector four floats in is loaded rather than shuffled across the halves
// (the shuffles' port is the busier one), the others shuffled from it
// within each half.
template <class V, int STEP>
inline void Windows4(const float* p, typename V::F* w)
{
    using F = typename V::F;
    if constexpr (V::kW == 8) {
        const F lo = V::Load(p), mid = V::Load(p + 4), hi = 3 * STEP > 4 ? V::Load(p + 8) : mid;
        w[0] = lo;
        w[1] = V::template ShiftAround<STEP>(lo, mid, hi);
        w[2] = V::template ShiftAround<2 * STEP>(lo, mid, hi);
        w[3] = V::template ShiftAround<3 * STEP>(lo, mid, hi);
    } else {
        constexpr int NV = (3 * STEP + V::kW - 1) / V::kW + 1;
        F v[NV];
        for (int q = 0; q < NV; ++q)
            v[q] = V::Load(p + q * V::kW);
        w[0] = Window<V, 0>(v);
        w[1] = Window<V, STEP>(v);
        w[2] = Window<V, 2 * STEP>(v);
        w[3] = Window<V, 3 * STEP>(v);
    }
}

// chunk(k, i) for k = 0, W, 2 W, ... below n (a multiple of W): with NA = 2
// accumulators per sum, alternate groups add into i = 0 and 1 (so that two
// chains of additions overlap) and an odd last group into 0.
template <int W, int NA, class Chunk>
inline void ForChunks(int n, Chunk&& chunk)
{
    int k = 0;
    if constexpr (NA == 2) {
        for (; k + 2 * W <= n; k += 2 * W) {
            chunk(k, 0);
            chunk(k + W, 1);
        }
    }
    for (; k < n; k += W)
        chunk(k, 0);
}

// A sum's NA accumulators added up, the first plus the second.
template <class V, int NA>
inline typename V::F Total(const typename V::F* acc)
{
    if constexpr (NA == 2)
        return V::Add(acc[0], acc[1]);
    else
        return acc[0];
}

}  // namespace
}  // namespace velmora::dsp::simd
