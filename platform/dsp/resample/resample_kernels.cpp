// The plain and SSE2 variants of the resampler's loops, and the choice
// between variants.
#include "resample_kernels.h"

#include "kernel_variants.h"
#include "resample_loops.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_RESAMPLE_SSE2 1
#endif

namespace velmora::dsp::resample_kernels {
namespace {

// Four lanes in plain C++, each channel with one set of them.
struct ScalarV {
    static constexpr int kW = 4;
    struct F {
        float v[4];
    };
    static constexpr int Accumulators(int) { return 1; }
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

constexpr Kernels kScalar = {InterpDotAny<ScalarV>, BatchAny<ScalarV>, InterpRow<ScalarV>, "scalar"};

#ifdef VELMORA_RESAMPLE_SSE2
// Every channel keeps two accumulators, for alternate groups of four taps.
struct Sse2V {
    static constexpr int kW = 4;
    using F = __m128;
    static constexpr int Accumulators(int) { return 2; }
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

constexpr Kernels kSse2 = {InterpDotAny<Sse2V>, BatchAny<Sse2V>, InterpRow<Sse2V>, "sse2"};
#endif

const KernelVariant<Kernels> (&Variants())[3]
{
    static const KernelVariant<Kernels> list[] = {
        {"avx2", Avx2(), CpuHasAvx2(true)}, {"sse2", Sse2(), true}, {"scalar", &kScalar, true}};
    return list;
}

const Kernels*& Chosen()
{
    static const Kernels* chosen = BestVariant(Variants());
    return chosen;
}

}  // namespace

const Kernels& Scalar() { return kScalar; }

const Kernels* Sse2()
{
#ifdef VELMORA_RESAMPLE_SSE2
    return &kSse2;
#else
    return nullptr;
#endif
}

const Kernels& Get() { return *Chosen(); }

const char* KernelName() { return Chosen()->name; }

bool ForceKernel(const char* name)
{
    const Kernels* k = NamedVariant(Variants(), name);
    if (!k)
        return false;
    Chosen() = k;
    return true;
}

}  // namespace velmora::dsp::resample_kernels
