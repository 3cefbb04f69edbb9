// The transform's passes in one variant per instruction set, behind one
// table of entry points (internal to the FFT). Every variant reads the same
// tables.
#pragma once

#include <cstddef>

namespace velmora::dsp::fft_kernels {

// The stage that starts on transforms of 2^log2 points has radix
// 2^StageBits(log2): radix-8 stages first, then one or two radix-4 (a single
// radix-2 only for n = 2).
static constexpr int StageBits(int log2) { return log2 == 1 ? 1 : (log2 == 2 || log2 == 4) ? 2 : 3; }

// Where the real part of w^(m p) (m = 1..r - 1, p < e) sits in the table
// of a stage of radix r, in floats; its imaginary part lies 8 floats on.
// Four p go together for each m in turn, each value twice
// (re re re' re' ... then im im im' im' ...), so that a vector's worth of p
// loads without shuffles, the m of one p lie at fixed distances, and the
// rows of a large stage do not fall on one cache set. A stage's table holds
// TwiddleFloats floats.
static constexpr size_t TwiddleIndex(int radix, int m, int p)
{
    return (size_t(p / 4) * size_t(radix - 1) + size_t(m - 1)) * 16 + 2 * size_t(p % 4);
}
static constexpr size_t TwiddleFloats(int radix, int e) { return size_t(radix - 1) * 16 * size_t((e + 3) / 4); }

struct Passes {
    // Complex transform of `size` points, interleaved floats. `twiddles`
    // holds, per stage of radix r and length n (size first), w^(m p) for
    // m < r and p < n / r at TwiddleIndex, w = exp(-2 pi i / n). `work`
    // has room for `size` points; in may equal out.
    void (*forward)(const float* twiddles, int size, const float* in, float* out, float* work);
    void (*inverse)(const float* twiddles, int size, const float* in, float* out, float* work);
    // The real transform's split of a half-length spectrum z (m points)
    // into bins 0..m, and its inverse. With w^k = exp(-2 pi i k / 2m),
    // k <= m / 2: wr[2k] = wr[2k + 1] = re w^k, wi likewise.
    void (*realSplit)(const float* z, const float* wr, const float* wi, int m, float* out);
    void (*realJoin)(const float* in, const float* wr, const float* wi, int m, float* z);
    const char* name;
};

const Passes& Scalar();
// Null when the build has no such variant.
const Passes* Sse2();
const Passes* Avx2();

}  // namespace velmora::dsp::fft_kernels
