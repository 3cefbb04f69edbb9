// What the SIMD kernels share (the resampler's and the WSOLA correlation's):
// which instruction sets the build may use, and the horizontal sums that end
// each dot product. AVX2 is used only outside Windows: MinGW does not align
// the stack for spilled 32-byte registers.
#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#define VELMORA_X86 1
#include <immintrin.h>
#endif
#if VELMORA_X86 && !defined(_WIN32) && defined(__GNUC__)
#define VELMORA_AVX2 1
#endif

namespace velmora::dsp::simd {

#if VELMORA_X86
// The sum of the four lanes.
inline float HSum(__m128 v)
{
    __m128 s = _mm_add_ps(v, _mm_movehl_ps(v, v));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}
#endif

#if VELMORA_AVX2
// The sum of the eight lanes.
__attribute__((target("avx2,fma"))) inline float HSum256(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}
#endif

}  // namespace velmora::dsp::simd
