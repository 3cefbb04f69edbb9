// Inner loops of the resampler, picked once per process for the processor
// at hand (AVX-512 where the build, the processor and the system have it,
// else AVX2 with FMA, else SSE2, else plain C++).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::dsp::resample_kernels {

// The table row and the weight towards the next row for a fractional phase
// (2^-32 units) in a table of `rows` rows.
inline void Phase(uint32_t frac, uint32_t rows, size_t* row, float* a)
{
    const uint64_t rp = uint64_t(frac) * rows;
    *row = size_t(rp >> 32);
    *a = float(uint32_t(rp)) * (1.0f / 4294967296.0f);
}

// The modified Bessel function of the first kind, order 0 (the Kaiser
// window's): its power series, summed until a term falls below 1e-17 of
// the sum.
inline double BesselI0(double x)
{
    const double q = x * x * 0.25;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// `count` outputs at a constant step. Without `coef`: output j uses phase
// row floor(frac_j * rows) and taps from x + (sum of whole steps before j),
// with frac_{j+1} = frac_j + step (32.32 fixed point). With `coef` (phases
// that repeat every `period` outputs): output j takes the coefficients
// coef + (j % period) * pad, interpolated beforehand by interpRow for its
// phase, and then advances advance[j % period] whole frames.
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
    const float* coef = nullptr;
    const uint32_t* advance = nullptr;
    int period = 0;
};

struct Kernels {
    // For each channel c < ch: out[c] = sum over k < n of
    // (r0[k] + a d[k]) x[c stride + k]; n a multiple of 8, ch 1..8.
    void (*interpDot)(const float* r0, const float* d, float a, const float* x, size_t stride, int ch, int n,
                      float* out);
    // The outputs of a Batch; returns the whole frames advanced and leaves
    // the final fraction in b.frac.
    int64_t (*batch)(Batch& b, int ch);
    // out[k] = r0[k] + a d[k], k < n (a multiple of 8), rounded as
    // interpDot and batch round the coefficients they interpolate: a batch
    // on rows made by it gives the same bits as one that interpolates.
    void (*interpRow)(const float* r0, const float* d, float a, int n, float* out);
    // out[i] = BesselI0(x[i]), i < n, to the bit, several at a time.
    void (*besselI0)(const double* x, int n, double* out);
    const char* name;
};

const Kernels& Get();
// Name of the chosen variant ("avx512", "avx2", "sse2", "scalar"), for
// benchmark reports and tests.
const char* KernelName();
// Tests only: "scalar", "sse2", "avx2", "avx512" or "best"; false when not
// available.
// Objects configured afterwards pick the forced variant.
bool ForceKernel(const char* name);

// The variants (null when the build has no such variant).
const Kernels& Scalar();
const Kernels* Sse2();
const Kernels* Avx2();
const Kernels* Avx512();

}  // namespace velmora::dsp::resample_kernels
