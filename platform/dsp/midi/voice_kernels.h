// The voices' inner loops, picked once per process for the processor at
// hand (AVX2 where the build and the processor have it, else SSE2, else
// plain C++). Every variant gives the same bits as the plain one: the same
// float operations in the same order, only several voices or outputs at a
// time.
#pragma once

#include <cstdint>

namespace velmora::midi::voice_kernels {

constexpr int kBlockFrames = 64;
constexpr int kSincTaps = 8;

// A voice's resonant low-pass: coefficients where the block starts (a
// low-pass has b1 = 2 b0 and b2 = b0), their steps from sample to sample
// through the block, and the state it carries from block to block.
struct FilterState {
    float b0 = 1, a1 = 0, a2 = 0;
    float db0 = 0, da1 = 0, da2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

struct Kernels {
    // Filters blocks[j] (kBlockFrames samples) in place through filters[j],
    // j < count, each sample as b0 (x + 2 x1 + x2) - a2 y2 - a1 y1, after
    // which b0 += db0, a1 += da1, a2 += da2; leaves the state (not the
    // coefficients) in filters[j].
    void (*filter)(float* const* blocks, FilterState* const* filters, int count);
    // `count` outputs of the windowed sinc: output j at 32.32 position
    // pos + j inc is the sum, tap by tap from 0, of table[row][t] times word
    // x - 3 + t, x = position >> 32, row its top phaseBits fraction bits.
    // Words are s16 / 32768, or with s8 (the low bytes of 24-bit words)
    // (s16 * 256 | s8) / 8388608. Every tap lies inside the words.
    void (*sinc)(const int16_t* s16, const uint8_t* s8, uint64_t pos, uint64_t inc, int count, const float* table,
                 int phaseBits, float* out);
    // `count` outputs of the linear interpolation of 16-bit words: at
    // position p, a + f (b - a) with a, b words x and x + 1 (x = p >> 32)
    // and f the fraction (the low 32 bits as a float, times 2^-32). Words
    // up to s16[words - 1] may be read, beyond the ones used.
    void (*linear)(const int16_t* s16, int64_t words, uint64_t pos, uint64_t inc, int count, float* out);
    // left[i] += buf[i] (l0 + dl i), right[i] += buf[i] (r0 + dr i).
    void (*mix)(const float* buf, float l0, float dl, float r0, float dr, float* left, float* right);
    int filterLanes;  // voices that filter runs at once
    const char* name;
};

const Kernels& Get();
// Tests only: "scalar", "sse2", "avx2" or "best"; false when not available.
bool ForceKernel(const char* name);

// The variants (null when the build has no such variant).
const Kernels& Scalar();
const Kernels* Sse2();
const Kernels* Avx2();

}  // namespace velmora::midi::voice_kernels
