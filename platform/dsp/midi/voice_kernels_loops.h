// The voice kernels' loops in plain C++: the scalar variant, and the one
// output or voice at a time the vector variants fall back to. Internal
// linkage: each variant's file compiles its own copy for its own
// instruction set.
#pragma once

#include <cstdint>

#include "voice_kernels.h"

namespace velmora::midi::voice_kernels {
namespace {

inline float Word16(const int16_t* s16, int64_t i) { return float(s16[i]) * (1.0f / 32768.0f); }
inline float Word24(const int16_t* s16, const uint8_t* s8, int64_t i)
{
    return float((int32_t(s16[i]) * 256) | s8[i]) * (1.0f / 8388608.0f);
}

inline float SincOne(const int16_t* s16, const uint8_t* s8, uint64_t pos, const float* table, int phaseBits)
{
    const int64_t x = int64_t(pos >> 32);
    const float* h = table + size_t(uint32_t(pos) >> (32 - phaseBits)) * kSincTaps;
    float s = 0;
    for (int t = 0; t < kSincTaps; ++t)
        s += h[t] * (s8 ? Word24(s16, s8, x - 3 + t) : Word16(s16, x - 3 + t));
    return s;
}

inline float LinearOne(const int16_t* s16, uint64_t pos)
{
    const int64_t x = int64_t(pos >> 32);
    const float a = Word16(s16, x);
    return a + float(uint32_t(pos)) * (1.0f / 4294967296.0f) * (Word16(s16, x + 1) - a);
}

inline void MixFrom(int from, const float* buf, float l0, float dl, float r0, float dr, float* left, float* right)
{
    for (int i = from; i < kBlockFrames; ++i) {
        const float k = float(i);
        left[i] += buf[i] * (l0 + dl * k);
        right[i] += buf[i] * (r0 + dr * k);
    }
}

inline void FilterOne(float* block, FilterState& f)
{
    float b0 = f.b0, a1 = f.a1, a2 = f.a2, x1 = f.x1, x2 = f.x2, y1 = f.y1, y2 = f.y2;
    for (int i = 0; i < kBlockFrames; ++i) {
        const float x = block[i];
        const float y = b0 * (x + 2.0f * x1 + x2) - a2 * y2 - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        block[i] = y;
        b0 += f.db0;
        a1 += f.da1;
        a2 += f.da2;
    }
    f.x1 = x1;
    f.x2 = x2;
    f.y1 = y1;
    f.y2 = y2;
}

}  // namespace
}  // namespace velmora::midi::voice_kernels
