// Inner loops of the resampler, picked once per process for the CPU at hand
// (AVX2+FMA where the build and the CPU allow it, else SSE2, else plain C++).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::dsp::resample_kernels {

// For each channel c < ch: out[c] = sum over k < n of (r0[k] + a * d[k]) * x[c * stride + k].
// n is a multiple of 8; ch is 1..8.
using InterpDotFn = void (*)(const float* r0, const float* d, float a, const float* x, size_t stride, int ch, int n,
                             float* out);

InterpDotFn GetInterpDot();

// `count` outputs at a constant step: output j uses phase row
// floor(frac_j * rows) and taps from x + (sum of whole steps before j), with
// frac_{j+1} = frac_j + step (32.32 fixed point). Returns the whole frames
// advanced and leaves the final fraction in frac.
struct Batch {
    const float* table;
    const float* delta;
    int pad;
    uint32_t rows;
    const float* x;
    size_t stride;
    uint32_t frac;
    uint64_t step;
    size_t count;
    float* out;
};
using BatchFn = int64_t (*)(Batch& b, int ch);
BatchFn GetBatch();
// Name of the chosen variant ("avx2", "sse2", "scalar"), for benchmark reports.
const char* KernelName();
// Tests only: "scalar", "sse2", "avx2" or "best"; false when not available.
// Objects configured afterwards pick the forced variant.
bool ForceKernel(const char* name);

}  // namespace velmora::dsp::resample_kernels
