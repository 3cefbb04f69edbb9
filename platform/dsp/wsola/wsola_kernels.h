// Inner loops of the WSOLA search, picked once per process for the
// processor at hand (AVX2 with FMA where the build and the processor have
// it, else SSE2, else plain C++).
#pragma once

#include <cstddef>

namespace velmora::dsp::wsola_kernels {

struct Kernels {
    // out[j] = sum over k < n of x[j * step + k] * m[k], for j = 0..3; n % 8 == 0.
    // May read up to 8 floats past the last one it uses.
    void (*corr4)(const float* x, size_t step, const float* m, int n, float* out);
    // *corr = sum x[k] * m[k], *energy = sum x[k]^2, k < n; n % 8 == 0.
    void (*corrEnergy)(const float* x, const float* m, int n, float* corr, float* energy);
    const char* name;
};

const Kernels& Get();
// Tests only: "scalar", "sse2", "avx2" or "best"; false when not available.
// Objects configured afterwards pick the forced variant.
bool ForceKernel(const char* name);

// The variants (null when the build has no such variant).
const Kernels& Scalar();
const Kernels* Sse2();
const Kernels* Avx2();

}  // namespace velmora::dsp::wsola_kernels
