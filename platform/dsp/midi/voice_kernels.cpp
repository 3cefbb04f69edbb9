// The scalar and SSE2 variants of the voice kernels, and the choice
// between variants.
#include "voice_kernels.h"

#include "kernel_variants.h"
#include "voice_kernels_filter.h"
#include "voice_kernels_loops.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// The SSE2 variant is built where the compiler targets SSE2; x64 builds under MSVC always have it.
#define VELMORA_VOICE_SSE2 1
#endif

namespace velmora::midi::voice_kernels {
namespace {

// One voice at a time through FilterOne, which matches kScalar's filterLanes of 1.
void FilterScalar(float* const* blocks, FilterState* const* filters, int count)
{
    for (int j = 0; j < count; ++j)
        FilterOne(blocks[j], *filters[j]);
}

void SincScalar(const int16_t* s16, const uint8_t* s8, uint64_t pos, uint64_t inc, int count, const float* table,
                int phaseBits, float* out)
{
    for (int j = 0; j < count; ++j, pos += inc)
        out[j] = SincOne(s16, s8, pos, table, phaseBits);
}

// The word count is unused: LinearOne reads only words x and x + 1.
void LinearScalar(const int16_t* s16, int64_t, uint64_t pos, uint64_t inc, int count, float* out)
{
    for (int j = 0; j < count; ++j, pos += inc)
        out[j] = LinearOne(s16, pos);
}

void MixScalar(const float* buf, float l0, float dl, float r0, float dr, float* left, float* right)
{
    MixFrom(0, buf, l0, dl, r0, dr, left, right);
}

constexpr Kernels kScalar = {FilterScalar, SincScalar, LinearScalar, MixScalar, 1, "scalar"};

#ifdef VELMORA_VOICE_SSE2
// The vector operations that FilterLanes is written over: four float lanes, with a 4 x 4
// transpose.
struct Sse2V {
    static constexpr int kW = 4;
    using F = __m128;
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F a) { _mm_storeu_ps(p, a); }
    static F Set1(float f) { return _mm_set1_ps(f); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static void Transpose(F* r) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }
};

// Eight taps as two vectors of four words.
inline void SseWords(const int16_t* s16, const uint8_t* s8, int64_t x, __m128* lo, __m128* hi)
{
    // Each 16-bit word is unpacked with itself and shifted right by 16 arithmetically, which
    // sign-extends it to 32 bits.
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s16 + x));
    __m128i a = _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
    __m128i b = _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16);
    float scale = 1.0f / 32768.0f;
    if (s8) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s8 + x)), zero);
        // Shifts the word up 8 bits and ORs in the zero-extended low byte, giving a signed 24-bit
        // value; for example, word -1 with byte 0x80 gives -128, scaled by 2^-23.
        a = _mm_or_si128(_mm_slli_epi32(a, 8), _mm_unpacklo_epi16(bytes, zero));
        b = _mm_or_si128(_mm_slli_epi32(b, 8), _mm_unpackhi_epi16(bytes, zero));
        scale = 1.0f / 8388608.0f;
    }
    *lo = _mm_mul_ps(_mm_cvtepi32_ps(a), _mm_set1_ps(scale));
    *hi = _mm_mul_ps(_mm_cvtepi32_ps(b), _mm_set1_ps(scale));
}

// Four outputs at a time: their products transposed so that one vector
// adds up all four, tap by tap as SincOne does.
void SincSse2(const int16_t* s16, const uint8_t* s8, uint64_t pos, uint64_t inc, int count, const float* table,
              int phaseBits, float* out)
{
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128 lo[4], hi[4];
        for (int k = 0; k < 4; ++k, pos += inc) {
            // The eight taps run from word x - 3 to x + 4.
            const int64_t x = int64_t(pos >> 32) - 3;
            // The table row is chosen by the top phaseBits bits of the 32-bit fraction.
            const float* h = table + size_t(uint32_t(pos) >> (32 - phaseBits)) * kSincTaps;
            SseWords(s16, s8, x, &lo[k], &hi[k]);
            lo[k] = _mm_mul_ps(_mm_loadu_ps(h), lo[k]);
            hi[k] = _mm_mul_ps(_mm_loadu_ps(h + 4), hi[k]);
        }
        // After the transpose, lo[t] and hi[t] hold tap t and tap t + 4 for all four outputs.
        // Adding them from zero, t = 0 up to 7, repeats SincOne's order of sums, so each lane's
        // result is the same bits.
        _MM_TRANSPOSE4_PS(lo[0], lo[1], lo[2], lo[3]);
        _MM_TRANSPOSE4_PS(hi[0], hi[1], hi[2], hi[3]);
        __m128 s = _mm_setzero_ps();
        for (int t = 0; t < 4; ++t)
            s = _mm_add_ps(s, lo[t]);
        for (int t = 0; t < 4; ++t)
            s = _mm_add_ps(s, hi[t]);
        _mm_storeu_ps(out + j, s);
    }
    // The last count % 4 outputs are computed one at a time.
    for (; j < count; ++j, pos += inc)
        out[j] = SincOne(s16, s8, pos, table, phaseBits);
}

// Linear and mix reuse the scalar loops. filterLanes of 8 lets FilterLanes run two groups of four
// voices.
constexpr Kernels kSse2 = {FilterLanes<Sse2V>, SincSse2, LinearScalar, MixScalar, 2 * Sse2V::kW, "sse2"};
#endif

const dsp::KernelVariant<Kernels> (&Variants())[3]
{
    // The list runs from avx2 down to scalar. The avx2 entry is marked available only when the
    // processor check passes.
    static const dsp::KernelVariant<Kernels> list[] = {
        {"avx2", Avx2(), dsp::CpuHasAvx2(false)}, {"sse2", Sse2(), true}, {"scalar", &kScalar, true}};
    return list;
}

const Kernels*& Chosen()
{
    // Chosen once, on the first call. It is returned by reference so that ForceKernel can replace
    // it.
    static const Kernels* chosen = dsp::BestVariant(Variants());
    return chosen;
}

}  // namespace

const Kernels& Scalar() { return kScalar; }

const Kernels* Sse2()
{
#ifdef VELMORA_VOICE_SSE2
    return &kSse2;
#else
    return nullptr;
#endif
}

const Kernels& Get() { return *Chosen(); }

bool ForceKernel(const char* name)
{
    const Kernels* k = dsp::NamedVariant(Variants(), name);
    // An unknown or unavailable name leaves the current choice as it was.
    if (!k)
        return false;
    Chosen() = k;
    return true;
}

}  // namespace velmora::midi::voice_kernels
