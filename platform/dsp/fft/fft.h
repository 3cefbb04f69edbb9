// One fast Fourier transform for the whole program: complex and real
// transforms of power-of-two sizes, tables computed once per size. The
// passes come in variants for the processor at hand (AVX2 and FMA where it
// has them, else SSE2, else plain C++), picked once per process.
//
// Thread rules: an object keeps a scratch buffer, so one object runs one
// transform at a time; give each thread its own object. Init allocates;
// Forward and Inverse never do.
#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace velmora::dsp {

namespace fft_kernels {
struct Passes;
// The variant objects initialised now take: "avx2", "sse2" or "scalar".
const char* KernelName();
// Tests and benchmarks only: "scalar", "sse2", "avx2" or "best"; false when
// the build or the processor has no such variant. Objects initialised
// afterwards take the forced variant.
bool ForceKernel(const char* name);
}  // namespace fft_kernels

// Scratch space aligned for the widest vectors.
class FftBuffer {
public:
    void Assign(size_t floats);
    float* Data() const { return data_.get(); }

private:
    struct Free {
        void operator()(float* p) const;
    };
    std::unique_ptr<float, Free> data_;
};

using FftComplex = std::complex<float>;

// Smallest power of two that is at least n (n >= 1).
int NextPowerOfTwo(int n);

// Complex transform of n points, n a power of two from 2 to 2^22.
// Forward uses exp(-2 pi i jk / n); Inverse uses exp(+2 pi i jk / n) and is
// not scaled, so Inverse(Forward(x)) = n x. in and out may be the same array.
class ComplexFft {
public:
    ComplexFft() = default;
    explicit ComplexFft(int size) { Init(size); }

    // false (and an empty object) when size is not a supported power of two.
    bool Init(int size);
    int Size() const { return size_; }

    void Forward(const FftComplex* in, FftComplex* out);
    void Inverse(const FftComplex* in, FftComplex* out);

private:
    friend class RealFft;
    int size_ = 0;
    const fft_kernels::Passes* passes_ = nullptr;
    // Per stage, w^(m p) as fft_kernels::TwiddleIndex places them.
    std::vector<float> twiddles_;
    FftBuffer work_;
};

// Real transform of n points, n a power of two from 4 to 2^23. The spectrum
// has n / 2 + 1 bins (0 to Nyquist). Inverse reads n / 2 + 1 bins (the
// imaginary parts of bins 0 and n / 2 are ignored) and is not scaled:
// Inverse(Forward(x)) = n x. Input and output must not overlap.
class RealFft {
public:
    RealFft() = default;
    explicit RealFft(int size) { Init(size); }

    bool Init(int size);
    int Size() const { return size_; }
    int Bins() const { return size_ / 2 + 1; }

    void Forward(const float* in, FftComplex* out);
    void Inverse(const FftComplex* in, float* out);

private:
    int size_ = 0;
    ComplexFft half_;
    // exp(-2 pi i k / n), k < n / 4 + 1: the real parts, each twice, then
    // the imaginary parts likewise.
    std::vector<float> twiddles_;
    FftBuffer work_;
};

}  // namespace velmora::dsp
