// SIMD variants of the resampler's inner loop (which instruction sets: simd_sums.h).
#include "resample_kernels.h"

#include <cstdint>
#include <string>

#include "kernel_variants.h"
#include "simd_sums.h"

namespace velmora::dsp::resample_kernels {
namespace {

template <int CH>
inline void InterpDotScalar(const float* r0, const float* d, float a, const float* x, size_t stride, int, int n,
                            float* out)
{
    float acc[CH][4] = {};
    for (int k = 0; k < n; k += 4) {
        for (int j = 0; j < 4; ++j) {
            const float cf = r0[k + j] + a * d[k + j];
            for (int c = 0; c < CH; ++c)
                acc[c][j] += cf * x[c * stride + k + j];
        }
    }
    for (int c = 0; c < CH; ++c)
        out[c] = (acc[c][0] + acc[c][1]) + (acc[c][2] + acc[c][3]);
}

#if VELMORA_X86
template <int CH>
inline void InterpDotSse(const float* r0, const float* d, float a, const float* x, size_t stride, int, int n,
                         float* out)
{
    const __m128 va = _mm_set1_ps(a);
    __m128 acc0[CH], acc1[CH];
    for (int c = 0; c < CH; ++c)
        acc0[c] = acc1[c] = _mm_setzero_ps();
    for (int k = 0; k < n; k += 8) {
        const __m128 cf0 = _mm_add_ps(_mm_loadu_ps(r0 + k), _mm_mul_ps(va, _mm_loadu_ps(d + k)));
        const __m128 cf1 = _mm_add_ps(_mm_loadu_ps(r0 + k + 4), _mm_mul_ps(va, _mm_loadu_ps(d + k + 4)));
        for (int c = 0; c < CH; ++c) {
            const float* xc = x + c * stride + k;
            acc0[c] = _mm_add_ps(acc0[c], _mm_mul_ps(cf0, _mm_loadu_ps(xc)));
            acc1[c] = _mm_add_ps(acc1[c], _mm_mul_ps(cf1, _mm_loadu_ps(xc + 4)));
        }
    }
    for (int c = 0; c < CH; ++c)
        out[c] = simd::HSum(_mm_add_ps(acc0[c], acc1[c]));
}
#endif

#if VELMORA_AVX2
template <int CH>
__attribute__((target("avx2,fma"), always_inline)) inline void InterpDotAvx2(const float* r0, const float* d, float a,
                                                                             const float* x, size_t stride, int, int n,
                                                                             float* out)
{
    const __m256 va = _mm256_set1_ps(a);
    constexpr int NA = CH <= 2 ? 2 : 1;  // short chains: two accumulators hide FMA latency
    __m256 acc[CH][NA];
    for (int c = 0; c < CH; ++c)
        for (int j = 0; j < NA; ++j)
            acc[c][j] = _mm256_setzero_ps();
    int k = 0;
    if constexpr (NA == 2) {
        for (; k + 16 <= n; k += 16) {
            const __m256 cf0 = _mm256_fmadd_ps(va, _mm256_loadu_ps(d + k), _mm256_loadu_ps(r0 + k));
            const __m256 cf1 = _mm256_fmadd_ps(va, _mm256_loadu_ps(d + k + 8), _mm256_loadu_ps(r0 + k + 8));
            for (int c = 0; c < CH; ++c) {
                const float* xc = x + c * stride + k;
                acc[c][0] = _mm256_fmadd_ps(cf0, _mm256_loadu_ps(xc), acc[c][0]);
                acc[c][1] = _mm256_fmadd_ps(cf1, _mm256_loadu_ps(xc + 8), acc[c][1]);
            }
        }
    }
    for (; k < n; k += 8) {
        const __m256 cf = _mm256_fmadd_ps(va, _mm256_loadu_ps(d + k), _mm256_loadu_ps(r0 + k));
        for (int c = 0; c < CH; ++c)
            acc[c][0] = _mm256_fmadd_ps(cf, _mm256_loadu_ps(x + c * stride + k), acc[c][0]);
    }
    for (int c = 0; c < CH; ++c) {
        __m256 s = acc[c][0];
        if constexpr (NA == 2)
            s = _mm256_add_ps(s, acc[c][1]);
        out[c] = simd::HSum256(s);
    }
}
#endif

// A run of outputs at a constant step: the loop over outputs lives here so
// that the dot product inlines into it.
#define VELMORA_BATCH(NAME, ATTR)                                                                                   \
    template <int CH>                                                                                               \
    ATTR int64_t NAME##Batch(Batch& b)                                                                              \
    {                                                                                                               \
        int64_t adv = 0;                                                                                            \
        uint32_t frac = b.frac;                                                                                     \
        const uint64_t rows = b.rows;                                                                               \
        constexpr float kInv32 = 1.0f / 4294967296.0f;                                                              \
        for (size_t j = 0; j < b.count; ++j) {                                                                      \
            const uint64_t rp = uint64_t(frac) * rows;                                                              \
            const size_t p0 = size_t(rp >> 32);                                                                     \
            const float a = float(uint32_t(rp)) * kInv32;                                                           \
            NAME<CH>(b.table + p0 * size_t(b.pad), b.delta + p0 * size_t(b.pad), a, b.x + adv, b.stride, CH, b.pad, \
                     b.out + j * CH);                                                                               \
            const uint64_t f = uint64_t(frac) + b.step;                                                             \
            adv += int64_t(f >> 32);                                                                                \
            frac = uint32_t(f);                                                                                     \
        }                                                                                                           \
        b.frac = frac;                                                                                              \
        return adv;                                                                                                 \
    }                                                                                                               \
    ATTR void NAME##Any(const float* r0, const float* d, float a, const float* x, size_t stride, int ch, int n,     \
                        float* out)                                                                                 \
    {                                                                                                               \
        switch (ch) {                                                                                               \
        case 1: return NAME<1>(r0, d, a, x, stride, ch, n, out);                                                    \
        case 2: return NAME<2>(r0, d, a, x, stride, ch, n, out);                                                    \
        case 3: return NAME<3>(r0, d, a, x, stride, ch, n, out);                                                    \
        case 4: return NAME<4>(r0, d, a, x, stride, ch, n, out);                                                    \
        case 5: return NAME<5>(r0, d, a, x, stride, ch, n, out);                                                    \
        case 6: return NAME<6>(r0, d, a, x, stride, ch, n, out);                                                    \
        case 7: return NAME<7>(r0, d, a, x, stride, ch, n, out);                                                    \
        default: return NAME<8>(r0, d, a, x, stride, ch, n, out);                                                   \
        }                                                                                                           \
    }                                                                                                               \
    ATTR int64_t NAME##BatchAny(Batch& b, int ch)                                                                   \
    {                                                                                                               \
        switch (ch) {                                                                                               \
        case 1: return NAME##Batch<1>(b);                                                                           \
        case 2: return NAME##Batch<2>(b);                                                                           \
        case 3: return NAME##Batch<3>(b);                                                                           \
        case 4: return NAME##Batch<4>(b);                                                                           \
        case 5: return NAME##Batch<5>(b);                                                                           \
        case 6: return NAME##Batch<6>(b);                                                                           \
        case 7: return NAME##Batch<7>(b);                                                                           \
        default: return NAME##Batch<8>(b);                                                                          \
        }                                                                                                           \
    }

VELMORA_BATCH(InterpDotScalar, )
#if VELMORA_X86
VELMORA_BATCH(InterpDotSse, )
#endif
#if VELMORA_AVX2
VELMORA_BATCH(InterpDotAvx2, __attribute__((target("avx2,fma"))))
#endif

struct Choice {
    InterpDotFn fn;
    BatchFn batch;
    const char* name;
};

Choice Choose()
{
#if VELMORA_AVX2
    if (CpuHasAvx2(true))
        return {InterpDotAvx2Any, InterpDotAvx2BatchAny, "avx2"};
#endif
#if VELMORA_X86
    return {InterpDotSseAny, InterpDotSseBatchAny, "sse2"};
#else
    return {InterpDotScalarAny, InterpDotScalarBatchAny, "scalar"};
#endif
}

Choice& Chosen()
{
    static Choice c = Choose();
    return c;
}

}  // namespace

InterpDotFn GetInterpDot() { return Chosen().fn; }
BatchFn GetBatch() { return Chosen().batch; }
const char* KernelName() { return Chosen().name; }

bool ForceKernel(const char* name)
{
    const std::string n = name ? name : "";
    if (n == "scalar") {
        Chosen() = {InterpDotScalarAny, InterpDotScalarBatchAny, "scalar"};
        return true;
    }
#if VELMORA_X86
    if (n == "sse2") {
        Chosen() = {InterpDotSseAny, InterpDotSseBatchAny, "sse2"};
        return true;
    }
#endif
    if (n == "best") {
        Chosen() = Choose();
        return true;
    }
#if VELMORA_AVX2
    if (n == "avx2" && CpuHasAvx2(true)) {
        Chosen() = {InterpDotAvx2Any, InterpDotAvx2BatchAny, "avx2"};
        return true;
    }
#endif
    return false;
}

}  // namespace velmora::dsp::resample_kernels
