// Our transform against Debian's KISS FFT for every power of two from 64 to
// 65536, complex and real, forward and inverse.
#include "fft.h"
#include "fft_kissfft_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using velmora::dsp::ComplexFft;
using velmora::dsp::FftComplex;
using velmora::dsp::RealFft;

namespace {

// Root of the error energy over the reference energy, over all bins; `got` needs real()/imag() and
// `want` needs the r/i fields of kiss_fft_cpx.
template <typename A, typename B>
double RelativeError(const A* got, const B* want, size_t count)
{
    double err = 0, ref = 0;
    for (size_t i = 0; i < count; ++i) {
        double dr = got[i].real() - want[i].r, di = got[i].imag() - want[i].i;
        err += dr * dr + di * di;
        ref += static_cast<double>(want[i].r) * want[i].r + static_cast<double>(want[i].i) * want[i].i;
    }
    return std::sqrt(err / ref);
}

}  // namespace

TEST(FftKissTest, ComplexAndRealAgreeWithin1e5)
{
    // A fixed seed makes every run use the same random input.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // Eleven sizes, doubling from 64 up to 65536.
    for (int n = 64; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<FftComplex> x(n);
        for (auto& v : x)
            v = FftComplex(d(rng), d(rng));
        std::vector<kiss_fft_cpx> kx(n), ky(n);
        for (int i = 0; i < n; ++i)
            kx[i] = {x[i].real(), x[i].imag()};
        std::vector<FftComplex> y(n);
        // Built once per size and used for both directions.
        ComplexFft ours(n);

        for (int inverse = 0; inverse <= 1; ++inverse) {
            kiss_fft_state* cfg = kiss_fft_alloc(n, inverse, nullptr, nullptr);
            ASSERT_NE(cfg, nullptr);
            kiss_fft(cfg, kx.data(), ky.data());
            // Each KISS state serves one call and is released with std::free.
            std::free(cfg);
            if (inverse)
                ours.Inverse(x.data(), y.data());
            else
                ours.Forward(x.data(), y.data());
            // KISS does not scale its inverse, so passing here requires ours to leave the inverse
            // unscaled too.
            EXPECT_LT(RelativeError(y.data(), ky.data(), n), 1e-5) << "inverse " << inverse;
        }

        // The real input is the real part of the complex input.
        std::vector<float> real(n);
        for (int i = 0; i < n; ++i)
            real[i] = x[i].real();
        RealFft rfft(n);
        // A real transform of n samples has n/2 + 1 bins, from DC to Nyquist.
        std::vector<FftComplex> spectrum(n / 2 + 1);
        std::vector<kiss_fft_cpx> kspectrum(n / 2 + 1);
        kiss_fftr_state* fwd = kiss_fftr_alloc(n, 0, nullptr, nullptr);
        kiss_fftr_state* inv = kiss_fftr_alloc(n, 1, nullptr, nullptr);
        ASSERT_NE(fwd, nullptr);
        ASSERT_NE(inv, nullptr);
        kiss_fftr(fwd, real.data(), kspectrum.data());
        rfft.Forward(real.data(), spectrum.data());
        EXPECT_LT(RelativeError(spectrum.data(), kspectrum.data(), n / 2 + 1), 1e-5) << "real forward";

        // Inverse from one shared spectrum, compared sample by sample.
        std::vector<float> kback(n), back(n);
        // Both inverses start from KISS's spectrum, so any difference comes from the inverse
        // alone.
        for (int k = 0; k <= n / 2; ++k)
            spectrum[k] = FftComplex(kspectrum[k].r, kspectrum[k].i);
        kiss_fftri(inv, kspectrum.data(), kback.data());
        rfft.Inverse(spectrum.data(), back.data());
        double err = 0, ref = 0;
        for (int i = 0; i < n; ++i) {
            err += std::pow(static_cast<double>(back[i]) - kback[i], 2);
            ref += static_cast<double>(kback[i]) * kback[i];
        }
        // The same relative measure as above, now over time samples.
        EXPECT_LT(std::sqrt(err / ref), 1e-5) << "real inverse";
        std::free(fwd);
        std::free(inv);
    }
}
