// SIMD variants of the WSOLA correlation (which instruction sets: simd_sums.h).
#include "wsola_kernels.h"

#include <string>

#include "simd_sums.h"

namespace velmora::dsp::wsola_kernels {
namespace {

void Corr4Scalar(const float* x, size_t step, const float* m, int n, float* out)
{
    for (int j = 0; j < 4; ++j) {
        const float* xj = x + size_t(j) * step;
        float a[4] = {0, 0, 0, 0};
        for (int k = 0; k < n; k += 4)
            for (int q = 0; q < 4; ++q)
                a[q] += xj[k + q] * m[k + q];
        out[j] = (a[0] + a[1]) + (a[2] + a[3]);
    }
}

void CorrEnergyScalar(const float* x, const float* m, int n, float* corr, float* energy)
{
    float c[4] = {0, 0, 0, 0}, e[4] = {0, 0, 0, 0};
    for (int k = 0; k < n; k += 4)
        for (int q = 0; q < 4; ++q) {
            c[q] += x[k + q] * m[k + q];
            e[q] += x[k + q] * x[k + q];
        }
    *corr = (c[0] + c[1]) + (c[2] + c[3]);
    *energy = (e[0] + e[1]) + (e[2] + e[3]);
}

#if VELMORA_X86
void Corr4Sse(const float* x, size_t step, const float* m, int n, float* out)
{
    const float* x0 = x;
    const float* x1 = x + step;
    const float* x2 = x + 2 * step;
    const float* x3 = x + 3 * step;
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int k = 0; k < n; k += 4) {
        const __m128 mk = _mm_loadu_ps(m + k);
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(x0 + k), mk));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(x1 + k), mk));
        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(x2 + k), mk));
        a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(x3 + k), mk));
    }
    out[0] = simd::HSum(a0);
    out[1] = simd::HSum(a1);
    out[2] = simd::HSum(a2);
    out[3] = simd::HSum(a3);
}

void CorrEnergySse(const float* x, const float* m, int n, float* corr, float* energy)
{
    __m128 c0 = _mm_setzero_ps(), c1 = c0, e0 = c0, e1 = c0;
    for (int k = 0; k < n; k += 8) {
        const __m128 xa = _mm_loadu_ps(x + k), xb = _mm_loadu_ps(x + k + 4);
        c0 = _mm_add_ps(c0, _mm_mul_ps(xa, _mm_loadu_ps(m + k)));
        c1 = _mm_add_ps(c1, _mm_mul_ps(xb, _mm_loadu_ps(m + k + 4)));
        e0 = _mm_add_ps(e0, _mm_mul_ps(xa, xa));
        e1 = _mm_add_ps(e1, _mm_mul_ps(xb, xb));
    }
    *corr = simd::HSum(_mm_add_ps(c0, c1));
    *energy = simd::HSum(_mm_add_ps(e0, e1));
}
#endif

#if VELMORA_AVX2
// Four candidate offsets share each load of the reference: 5 loads per 4 FMAs.
__attribute__((target("avx2,fma"))) void Corr4Avx2(const float* x, size_t step, const float* m, int n, float* out)
{
    const float* x0 = x;
    const float* x1 = x + step;
    const float* x2 = x + 2 * step;
    const float* x3 = x + 3 * step;
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256 m0 = _mm256_loadu_ps(m + k), m1 = _mm256_loadu_ps(m + k + 8);
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + k), m0, a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + k), m0, a1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(x2 + k), m0, a2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(x3 + k), m0, a3);
        b0 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + k + 8), m1, b0);
        b1 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + k + 8), m1, b1);
        b2 = _mm256_fmadd_ps(_mm256_loadu_ps(x2 + k + 8), m1, b2);
        b3 = _mm256_fmadd_ps(_mm256_loadu_ps(x3 + k + 8), m1, b3);
    }
    for (; k < n; k += 8) {
        const __m256 m0 = _mm256_loadu_ps(m + k);
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + k), m0, a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + k), m0, a1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(x2 + k), m0, a2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(x3 + k), m0, a3);
    }
    out[0] = simd::HSum256(_mm256_add_ps(a0, b0));
    out[1] = simd::HSum256(_mm256_add_ps(a1, b1));
    out[2] = simd::HSum256(_mm256_add_ps(a2, b2));
    out[3] = simd::HSum256(_mm256_add_ps(a3, b3));
}

__attribute__((target("avx2,fma"))) void CorrEnergyAvx2(const float* x, const float* m, int n, float* corr,
                                                        float* energy)
{
    __m256 c0 = _mm256_setzero_ps(), c1 = c0, e0 = c0, e1 = c0;
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256 xa = _mm256_loadu_ps(x + k), xb = _mm256_loadu_ps(x + k + 8);
        c0 = _mm256_fmadd_ps(xa, _mm256_loadu_ps(m + k), c0);
        c1 = _mm256_fmadd_ps(xb, _mm256_loadu_ps(m + k + 8), c1);
        e0 = _mm256_fmadd_ps(xa, xa, e0);
        e1 = _mm256_fmadd_ps(xb, xb, e1);
    }
    for (; k < n; k += 8) {
        const __m256 xa = _mm256_loadu_ps(x + k);
        c0 = _mm256_fmadd_ps(xa, _mm256_loadu_ps(m + k), c0);
        e0 = _mm256_fmadd_ps(xa, xa, e0);
    }
    *corr = simd::HSum256(_mm256_add_ps(c0, c1));
    *energy = simd::HSum256(_mm256_add_ps(e0, e1));
}
#endif

const Kernels kScalar = {Corr4Scalar, CorrEnergyScalar, "scalar"};
#if VELMORA_X86
const Kernels kSse = {Corr4Sse, CorrEnergySse, "sse2"};
#endif
#if VELMORA_AVX2
const Kernels kAvx2 = {Corr4Avx2, CorrEnergyAvx2, "avx2"};
#endif

#if VELMORA_AVX2
bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

const Kernels* Best()
{
#if VELMORA_AVX2
    if (HasAvx2())
        return &kAvx2;
#endif
#if VELMORA_X86
    return &kSse;
#else
    return &kScalar;
#endif
}

const Kernels*& Chosen()
{
    static const Kernels* k = Best();
    return k;
}

}  // namespace

const Kernels& Get() { return *Chosen(); }

bool ForceKernel(const char* name)
{
    const std::string n = name ? name : "";
    if (n == "best") {
        Chosen() = Best();
        return true;
    }
    if (n == "scalar") {
        Chosen() = &kScalar;
        return true;
    }
#if VELMORA_X86
    if (n == "sse2") {
        Chosen() = &kSse;
        return true;
    }
#endif
#if VELMORA_AVX2
    if (n == "avx2" && HasAvx2()) {
        Chosen() = &kAvx2;
        return true;
    }
#endif
    return false;
}

}  // namespace velmora::dsp::wsola_kernels
