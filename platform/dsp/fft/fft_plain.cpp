// The passes for every x86-64 processor (SSE2, two complex numbers per
// vector) and in plain C++ for any other.
#include "fft_kernels.h"
#include "fft_passes.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

#include <cstdint>
// Set where SSE2 is always available: compilers targeting it, or MSVC building for x64.
#define VELMORA_FFT_SSE2 1
#endif

namespace velmora::dsp::fft_kernels {
namespace {

#ifdef VELMORA_FFT_SSE2
struct Sse2V {
    static constexpr int kW = 2;
    using R = __m128;
    struct Tw {
        __m128 re, im;
    };
    // A sign-bit mask. odd sets it on floats 1 and 3 (the imaginary parts), otherwise on floats 0
    // and 2 (the real parts).
    static __m128 Sign(bool odd)
    {
        return odd ? _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0))
                   : _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    }
    // re and im of each complex number change places.
    static R Swap(R a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static R Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, R a) { _mm_storeu_ps(p, a); }
    static R Add(R a, R b) { return _mm_add_ps(a, b); }
    static R Sub(R a, R b) { return _mm_sub_ps(a, b); }
    // i b = (-b.im, b.re).
    static R AddI(R a, R b) { return _mm_add_ps(a, _mm_xor_ps(Swap(b), Sign(false))); }
    // The same i b, subtracted: (a.re + b.im, a.im - b.re).
    static R SubI(R a, R b) { return _mm_sub_ps(a, _mm_xor_ps(Swap(b), Sign(false))); }
    static R Conj(R a) { return _mm_xor_ps(a, Sign(true)); }
    static R Scale(R a, float f) { return _mm_mul_ps(a, _mm_set1_ps(f)); }
    static R Half(R a) { return Scale(a, 0.5f); }
    // Swaps the two complex numbers of the vector.
    static R Reverse(R a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)); }
    // Four floats of a doubled row give two twiddles.
    static Tw LoadTw(const float* re, const float* im) { return {_mm_loadu_ps(re), _mm_loadu_ps(im)}; }
    static Tw Broadcast(const float* re, const float* im) { return {_mm_set1_ps(re[0]), _mm_set1_ps(im[0])}; }
    template <bool kConj>
    static R Mul(R a, Tw w)
    {
        // Sign(false) turns Swap(a) into i a = (-a.im, a.re), so the sum is a wr + i a wi = a w.
        // Sign(true) gives -i a, and so a conj(w).
        return _mm_add_ps(_mm_mul_ps(a, w.re), _mm_mul_ps(_mm_xor_ps(Swap(a), Sign(kConj)), w.im));
    }
    // _mm_movelh_ps takes the low complex number of each argument (lane 0) and _mm_movehl_ps the
    // high ones (lane 1), so y0..y3 of each lane land in one row.
    static void StoreTransposed4(float* o, size_t laneStride, R y0, R y1, R y2, R y3)
    {
        _mm_storeu_ps(o, _mm_movelh_ps(y0, y1));
        _mm_storeu_ps(o + 4, _mm_movelh_ps(y2, y3));
        _mm_storeu_ps(o + laneStride, _mm_movehl_ps(y1, y0));
        _mm_storeu_ps(o + laneStride + 4, _mm_movehl_ps(y3, y2));
    }
};

constexpr Passes kSse2 = MakePasses<Sse2V>("sse2");
#endif

// Built on every target, so Scalar always has a variant to return.
constexpr Passes kScalar = MakePasses<ScalarV>("scalar");

}  // namespace

const Passes& Scalar() { return kScalar; }

// Null when the build lacks SSE2.
const Passes* Sse2()
{
#ifdef VELMORA_FFT_SSE2
    return &kSse2;
#else
    return nullptr;
#endif
}

}  // namespace velmora::dsp::fft_kernels
