// One fast Fourier transform for the whole program: complex and real
// transforms of power-of-two sizes, tables computed once per size.
//
// Thread rules: an object keeps a scratch buffer, so one object runs one
// transform at a time; give each thread its own object. Init allocates;
// Forward and Inverse never do.
#pragma once

#include <complex>
#include <vector>

namespace velmora::dsp {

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
    template <bool kInverse>
    void Run(const float* in, float* out);

    int size_ = 0;
    // Per radix-4 stage, for p below the quarter length: w^p, w^2p, w^3p.
    std::vector<float> twiddles_;
    std::vector<float> work_;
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
    std::vector<FftComplex> twiddles_;  // exp(-2 pi i k / n), k < n / 4 + 1
    std::vector<FftComplex> work_;
};

}  // namespace velmora::dsp
