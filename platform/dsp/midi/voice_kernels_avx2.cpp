// The voice kernels for processors with AVX2: sixteen voices' filters (two
// groups of eight) or eight sinc outputs at a time. This file alone is
// compiled for those instructions; voice_kernels.cpp calls it only when the
// processor has them.
#include "voice_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "voice_kernels_filter.h"
#include "voice_kernels_loops.h"

namespace velmora::midi::voice_kernels {
namespace {

struct Avx2V {
    static constexpr int kW = 8;
    using F = __m256;
    static F Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, F a) { _mm256_storeu_ps(p, a); }
    static F Set1(float f) { return _mm256_set1_ps(f); }
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static void Transpose(F* r)
    {
        const F t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const F t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const F t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
        const F t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
        const F u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
        const F u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
        const F u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
        const F u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
        r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
        r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
        r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
        r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
        r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
        r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
        r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
        r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
    }
};

// Eight outputs at a time: their products transposed so that one vector
// adds up all eight, tap by tap as SincOne does.
void SincAvx2(const int16_t* s16, const uint8_t* s8, uint64_t pos, uint64_t inc, int count, const float* table,
              int phaseBits, float* out)
{
    const __m256 scale = _mm256_set1_ps(s8 ? 1.0f / 8388608.0f : 1.0f / 32768.0f);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        __m256 p[8];
        for (int k = 0; k < 8; ++k, pos += inc) {
            const int64_t x = int64_t(pos >> 32) - 3;
            const float* h = table + size_t(uint32_t(pos) >> (32 - phaseBits)) * kSincTaps;
            __m256i w = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s16 + x)));
            if (s8)
                w = _mm256_or_si256(_mm256_slli_epi32(w, 8),
                                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s8 + x))));
            p[k] = _mm256_mul_ps(_mm256_loadu_ps(h), _mm256_mul_ps(_mm256_cvtepi32_ps(w), scale));
        }
        Avx2V::Transpose(p);
        __m256 s = _mm256_setzero_ps();
        for (int t = 0; t < 8; ++t)
            s = _mm256_add_ps(s, p[t]);
        _mm256_storeu_ps(out + j, s);
    }
    for (; j < count; ++j, pos += inc)
        out[j] = SincOne(s16, s8, pos, table, phaseBits);
}

// The words of eight outputs as 32-bit lanes, words x and x + 1 of each
// position x. A gather is slow, so when every x of the eight lies within
// `span` words of the first (steps small enough, and the last word readable)
// they come from plain loads of the window, picked out by a permute.
template <int kSpan>
inline void LinearWords(const int16_t* s16, int64_t first, __m256i x, __m256i* a, __m256i* b)
{
    const __m128i* at = reinterpret_cast<const __m128i*>(s16 + first);
    const __m128i* next = reinterpret_cast<const __m128i*>(s16 + first + 1);
    const __m256i i = _mm256_sub_epi32(x, _mm256_set1_epi32(int32_t(first)));
    if constexpr (kSpan == 8) {
        *a = _mm256_permutevar8x32_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(at)), i);
        *b = _mm256_permutevar8x32_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(next)), i);
    } else {
        const __m256i upper = _mm256_cmpgt_epi32(i, _mm256_set1_epi32(7));
        auto pick = [&](const __m128i* w) {
            const __m256i lo = _mm256_permutevar8x32_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(w)), i);
            const __m256i hi = _mm256_permutevar8x32_epi32(_mm256_cvtepi16_epi32(_mm_loadu_si128(w + 1)), i);
            return _mm256_blendv_epi8(lo, hi, upper);
        };
        *a = pick(at);
        *b = pick(next);
    }
}

// Eight outputs at a time: the positions in 64-bit lanes, the fraction
// made a float exactly as a 32-bit unsigned conversion rounds it (two exact
// halves, one rounding add).
void LinearAvx2(const int16_t* s16, int64_t words, uint64_t pos, uint64_t inc, int count, float* out)
{
    const __m256i step = _mm256_set1_epi64x(int64_t(4 * inc));
    __m256i p0 = _mm256_set_epi64x(int64_t(pos + 3 * inc), int64_t(pos + 2 * inc), int64_t(pos + inc), int64_t(pos));
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256 wordScale = _mm256_set1_ps(1.0f / 32768.0f);
    // The last of eight positions lies at most 7 inc past the first.
    constexpr uint64_t kWord = uint64_t(1) << 32;
    const int span = inc <= kWord ? 8 : 7 * inc <= 15 * kWord ? 16 : 0;
    int j = 0;
    for (; j + 8 <= count; j += 8, pos += 8 * inc) {
        const __m256i p1 = _mm256_add_epi64(p0, step);
        const __m256 a0 = _mm256_castsi256_ps(p0), a1 = _mm256_castsi256_ps(p1);
        const __m256i frac = _mm256_permutevar8x32_epi32(_mm256_castps_si256(_mm256_shuffle_ps(a0, a1, 0x88)), order);
        const __m256i x = _mm256_permutevar8x32_epi32(_mm256_castps_si256(_mm256_shuffle_ps(a0, a1, 0xDD)), order);
        const int64_t first = int64_t(pos >> 32);
        __m256i wa, wb;
        if (span == 8 && first + 8 < words) {
            LinearWords<8>(s16, first, x, &wa, &wb);
        } else if (span == 16 && first + 16 < words) {
            LinearWords<16>(s16, first, x, &wa, &wb);
        } else {
            const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s16), x, 2);
            wa = _mm256_srai_epi32(_mm256_slli_epi32(g, 16), 16);
            wb = _mm256_srai_epi32(g, 16);
        }
        const __m256 a = _mm256_mul_ps(_mm256_cvtepi32_ps(wa), wordScale);
        const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(wb), wordScale);
        const __m256 high = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(frac, 16)), _mm256_set1_ps(65536.0f));
        const __m256 f = _mm256_add_ps(high, _mm256_cvtepi32_ps(_mm256_and_si256(frac, _mm256_set1_epi32(0xFFFF))));
        const __m256 t = _mm256_mul_ps(f, _mm256_set1_ps(1.0f / 4294967296.0f));
        _mm256_storeu_ps(out + j, _mm256_add_ps(a, _mm256_mul_ps(t, _mm256_sub_ps(b, a))));
        p0 = _mm256_add_epi64(p1, step);
    }
    for (; j < count; ++j, pos += inc)
        out[j] = LinearOne(s16, pos);
}

void MixAvx2(const float* buf, float l0, float dl, float r0, float dr, float* left, float* right)
{
    const __m256 vl0 = _mm256_set1_ps(l0), vdl = _mm256_set1_ps(dl), vr0 = _mm256_set1_ps(r0), vdr = _mm256_set1_ps(dr);
    __m256 k = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    for (int i = 0; i < kBlockFrames; i += 8) {
        const __m256 x = _mm256_loadu_ps(buf + i);
        const __m256 gl = _mm256_add_ps(vl0, _mm256_mul_ps(vdl, k));
        const __m256 gr = _mm256_add_ps(vr0, _mm256_mul_ps(vdr, k));
        _mm256_storeu_ps(left + i, _mm256_add_ps(_mm256_loadu_ps(left + i), _mm256_mul_ps(x, gl)));
        _mm256_storeu_ps(right + i, _mm256_add_ps(_mm256_loadu_ps(right + i), _mm256_mul_ps(x, gr)));
        k = _mm256_add_ps(k, _mm256_set1_ps(8.0f));
    }
}

constexpr Kernels kAvx2 = {FilterLanes<Avx2V>, SincAvx2, LinearAvx2, MixAvx2, 2 * Avx2V::kW, "avx2"};

}  // namespace

const Kernels* Avx2() { return &kAvx2; }

}  // namespace velmora::midi::voice_kernels

#else

namespace velmora::midi::voice_kernels {
const Kernels* Avx2() { return nullptr; }
}  // namespace velmora::midi::voice_kernels

#endif
