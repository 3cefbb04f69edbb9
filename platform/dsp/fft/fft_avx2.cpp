// The passes for processors with AVX2 and FMA: four complex numbers per
// vector. This file alone is compiled for those instructions; fft.cpp
// calls it only when the processor has them.
#include "fft_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include <cstdint>

#include "fft_passes.h"

namespace velmora::dsp::fft_kernels {
namespace {

struct Avx2V {
    static constexpr int kW = 4;
    using R = __m256;
    struct Tw {
        __m256 re, im;
    };
    // Within each complex number the real and imaginary parts change places.
    static R Swap(R a) { return _mm256_permute_ps(a, 0xB1); }
    static R Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, R a) { _mm256_storeu_ps(p, a); }
    static R Add(R a, R b) { return _mm256_add_ps(a, b); }
    static R Sub(R a, R b) { return _mm256_sub_ps(a, b); }
    // (a.re - b.im, a.im + b.re) and (a.re + b.im, a.im - b.re).
    static R AddI(R a, R b) { return _mm256_addsub_ps(a, Swap(b)); }
    // fmsubadd with a times 1 adds Swap(b) in the real slots and subtracts it in the imaginary
    // ones, giving (a.re + b.im, a.im - b.re).
    static R SubI(R a, R b) { return _mm256_fmsubadd_ps(a, _mm256_set1_ps(1.0f), Swap(b)); }
    // Flips the sign bit at the top of each 64-bit pair, which is the imaginary part.
    static R Conj(R a) { return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi64x(int64_t(1) << 63))); }
    static R Scale(R a, float f) { return _mm256_mul_ps(a, _mm256_set1_ps(f)); }
    static R Half(R a) { return Scale(a, 0.5f); }
    // Reverses the order of the four complex numbers, each moved as one 64-bit element.
    static R Reverse(R a) { return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(a), 0x1B)); }
    // Eight floats of a doubled row give four twiddles, each value already in both slots of its
    // number.
    static Tw LoadTw(const float* re, const float* im) { return {_mm256_loadu_ps(re), _mm256_loadu_ps(im)}; }
    static Tw Broadcast(const float* re, const float* im) { return {_mm256_broadcast_ss(re), _mm256_broadcast_ss(im)}; }
    template <bool kConj>
    static R Mul(R a, Tw w)
    {
        // With cross = (a.im wi, a.re wi), fmaddsub gives (a.re wr - a.im wi, a.im wr + a.re wi) =
        // a w. fmsubadd flips both signs, giving a conj(w).
        const __m256 cross = _mm256_mul_ps(Swap(a), w.im);
        return kConj ? _mm256_fmsubadd_ps(a, w.re, cross) : _mm256_fmaddsub_ps(a, w.re, cross);
    }
    static void StoreTransposed4(float* o, size_t laneStride, R y0, R y1, R y2, R y3)
    {
        // Complex numbers move as doubles: the unpacks pair lanes within each 128-bit half, then
        // the cross-half permutes collect lane j of y0..y3 into row j.
        const __m256d a = _mm256_castps_pd(y0), b = _mm256_castps_pd(y1);
        const __m256d c = _mm256_castps_pd(y2), d = _mm256_castps_pd(y3);
        const __m256d ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b);
        const __m256d cd0 = _mm256_unpacklo_pd(c, d), cd1 = _mm256_unpackhi_pd(c, d);
        _mm256_storeu_pd(reinterpret_cast<double*>(o), _mm256_permute2f128_pd(ab0, cd0, 0x20));
        _mm256_storeu_pd(reinterpret_cast<double*>(o + laneStride), _mm256_permute2f128_pd(ab1, cd1, 0x20));
        _mm256_storeu_pd(reinterpret_cast<double*>(o + 2 * laneStride), _mm256_permute2f128_pd(ab0, cd0, 0x31));
        _mm256_storeu_pd(reinterpret_cast<double*>(o + 3 * laneStride), _mm256_permute2f128_pd(ab1, cd1, 0x31));
    }
};

constexpr Passes kAvx2 = MakePasses<Avx2V>("avx2");

}  // namespace

const Passes* Avx2() { return &kAvx2; }

}  // namespace velmora::dsp::fft_kernels

#else

namespace velmora::dsp::fft_kernels {
// Without AVX2 and FMA enabled for this file the variant does not exist, and the entry is null.
const Passes* Avx2() { return nullptr; }
}  // namespace velmora::dsp::fft_kernels

#endif
