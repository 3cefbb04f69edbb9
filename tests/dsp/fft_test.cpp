// Our transform against a direct DFT in double precision, and its contract:
// sizes it refuses, in-place calls, the unscaled inverse. The first three
// run with every variant of the passes the build and the processor have.
#include "fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using velmora::dsp::ComplexFft;
using velmora::dsp::FftComplex;
using velmora::dsp::RealFft;

namespace {

std::vector<FftComplex> RandomSignal(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<FftComplex> x(n);
    for (auto& v : x)
        v = FftComplex(d(rng), d(rng));
    return x;
}

std::vector<std::complex<double>> DirectDft(const std::vector<FftComplex>& x, int sign)
{
    const int n = static_cast<int>(x.size());
    std::vector<std::complex<double>> y(n);
    for (int k = 0; k < n; ++k) {
        std::complex<double> acc;
        for (int j = 0; j < n; ++j) {
            double a = sign * 2.0 * std::numbers::pi * static_cast<double>((static_cast<long long>(j) * k) % n) / n;
            acc += std::complex<double>(x[j]) * std::complex<double>(std::cos(a), std::sin(a));
        }
        y[k] = acc;
    }
    return y;
}

double RelativeError(const FftComplex* got, const std::vector<std::complex<double>>& want, size_t count)
{
    double err = 0, ref = 0;
    for (size_t i = 0; i < count; ++i) {
        err += std::norm(std::complex<double>(got[i]) - want[i]);
        ref += std::norm(want[i]);
    }
    return std::sqrt(err / ref);
}

// Objects made in a test take its variant; the others keep the best.
class FftVariants : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!velmora::dsp::fft_kernels::ForceKernel(GetParam()))
            GTEST_SKIP() << GetParam() << " is not available here";
        ASSERT_STREQ(velmora::dsp::fft_kernels::KernelName(), GetParam());
    }
    void TearDown() override { velmora::dsp::fft_kernels::ForceKernel("best"); }
};

}  // namespace

// Every size from the one-stage ones to several radix-8 stages followed by
// one or two radix-4 stages, each side of where the variants switch from
// single numbers to blocks.
TEST_P(FftVariants, ComplexMatchesDirectDftBothDirections)
{
    for (int n : {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048}) {
        SCOPED_TRACE(n);
        ComplexFft fft;
        ASSERT_TRUE(fft.Init(n));
        auto x = RandomSignal(n, n);
        std::vector<FftComplex> y(n);
        fft.Forward(x.data(), y.data());
        EXPECT_LT(RelativeError(y.data(), DirectDft(x, -1), n), 2e-6);
        fft.Inverse(x.data(), y.data());
        EXPECT_LT(RelativeError(y.data(), DirectDft(x, +1), n), 2e-6);
    }
}

TEST_P(FftVariants, RealMatchesDirectDftAndRoundTrips)
{
    // 4 to 64: the split's vectors never or only just fit beside their
    // mirror images. 512 and 1024: the half-length transform runs its last
    // two stages as one pass.
    for (int n : {4, 8, 16, 32, 64, 256, 512, 1024, 2048}) {
        SCOPED_TRACE(n);
        RealFft fft;
        ASSERT_TRUE(fft.Init(n));
        ASSERT_EQ(fft.Bins(), n / 2 + 1);
        auto c = RandomSignal(n, 7 * n);
        std::vector<float> x(n);
        std::vector<FftComplex> xc(n);
        for (int i = 0; i < n; ++i) {
            x[i] = c[i].real();
            xc[i] = FftComplex(x[i], 0.0f);
        }
        std::vector<FftComplex> spectrum(n / 2 + 1);
        fft.Forward(x.data(), spectrum.data());
        auto want = DirectDft(xc, -1);
        EXPECT_LT(RelativeError(spectrum.data(), want, n / 2 + 1), 2e-6);
        EXPECT_EQ(spectrum[0].imag(), 0.0f);
        EXPECT_EQ(spectrum[n / 2].imag(), 0.0f);

        std::vector<float> back(n);
        fft.Inverse(spectrum.data(), back.data());
        double err = 0, ref = 0;
        for (int i = 0; i < n; ++i) {
            err += std::pow(back[i] - n * static_cast<double>(x[i]), 2);
            ref += std::pow(n * static_cast<double>(x[i]), 2);
        }
        EXPECT_LT(std::sqrt(err / ref), 2e-6);
    }
}

TEST_P(FftVariants, InPlaceGivesTheSameAsOutOfPlace)
{
    // Odd and even counts of passes take different ping-pong paths (512
    // has three stages but two passes).
    for (int n : {8, 16, 512, 4096, 8192}) {
        SCOPED_TRACE(n);
        ComplexFft fft(n);
        auto x = RandomSignal(n, 3);
        std::vector<FftComplex> y(n);
        fft.Forward(x.data(), y.data());
        std::vector<FftComplex> z = x;
        fft.Forward(z.data(), z.data());
        EXPECT_EQ(y, z);
        fft.Inverse(z.data(), z.data());
        for (int i = 0; i < n; ++i) {
            ASSERT_NEAR(z[i].real() / n, x[i].real(), 1e-5);
            ASSERT_NEAR(z[i].imag() / n, x[i].imag(), 1e-5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, FftVariants, ::testing::Values("scalar", "sse2", "avx2"));

TEST(FftTest, LargeToneLandsInItsBin)
{
    const int n = 65536;
    RealFft fft(n);
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::cos(2 * std::numbers::pi * 1234.0 * i / n));
    std::vector<FftComplex> spectrum(fft.Bins());
    fft.Forward(x.data(), spectrum.data());
    EXPECT_NEAR(spectrum[1234].real(), n / 2.0, n * 1e-5);
    double leak = 0;
    for (int k = 0; k < fft.Bins(); ++k)
        if (k != 1234)
            leak = std::max(leak, static_cast<double>(std::abs(spectrum[k])));
    EXPECT_LT(leak, n * 1e-5);
}

TEST(FftTest, RefusesSizesThatAreNotPowersOfTwo)
{
    ComplexFft c;
    RealFft r;
    for (int n : {0, -8, 1, 3, 6, 1000, 5292}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(c.Init(n));
        EXPECT_EQ(c.Size(), 0);
        EXPECT_FALSE(r.Init(n));
        EXPECT_EQ(r.Size(), 0);
    }
    EXPECT_FALSE(r.Init(2));  // a real transform needs a complex half of at least 2
    // A refused object does nothing rather than touch memory.
    FftComplex v[2] = {{1, 2}, {3, 4}};
    c.Forward(v, v);
    EXPECT_EQ(v[0], FftComplex(1, 2));
    EXPECT_EQ(velmora::dsp::NextPowerOfTwo(5292), 8192);
    EXPECT_EQ(velmora::dsp::NextPowerOfTwo(4096), 4096);
    EXPECT_EQ(velmora::dsp::NextPowerOfTwo(1), 1);
}
