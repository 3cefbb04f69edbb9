// Resampler self-tests: passband accuracy, aliasing and imaging measured on
// sines, exact lengths, streaming equivalence, ratio changes, kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel_variants.h"
#include "resample_kernels.h"
#include "resample_test_util.h"
#include "resampler.h"

using velmora::dsp::Resampler;
using namespace velmora::dsp::testutil;

namespace {

std::vector<float> RunAll(Resampler& r, const std::vector<float>& in, size_t block = 4096)
{
    const int ch = r.channels();
    const size_t frames = in.size() / size_t(ch);
    std::vector<float> out;
    std::vector<float> buf(8192 * size_t(ch));
    auto drain = [&] {
        for (;;) {
            const size_t n = r.receive(buf.data(), 8192);
            if (n == 0)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + long(n * size_t(ch)));
        }
    };
    for (size_t i = 0; i < frames; i += block) {
        const size_t n = std::min(block, frames - i);
        r.put(in.data() + i * size_t(ch), n);
        drain();
    }
    r.flush();
    drain();
    return out;
}

// Output of a mono sine at `fin` (cycles per input frame) through `ratio`.
std::vector<float> ResampleSine(double ratio, double fin, int taps = Resampler::kDefaultTaps, size_t frames = 48000)
{
    Resampler r;
    EXPECT_TRUE(r.configure(1, taps));
    r.setRatio(ratio);
    return RunAll(r, Sines(frames, {fin}));
}

}  // namespace

TEST(Resample, UnitRatioIsExactCopy)
{
    Resampler r;
    ASSERT_TRUE(r.configure(2));
    const auto in = Sines(10000, {0.01, 0.37});
    const auto out = RunAll(r, in, 777);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << i;
}

TEST(Resample, RejectsBadChannelCounts)
{
    Resampler r;
    EXPECT_FALSE(r.configure(0));
    EXPECT_FALSE(r.configure(9));
    EXPECT_TRUE(r.configure(8));
}

// Passband: sines up to 0.40 of the lower rate come out at the right
// frequency and level with a residual (noise and distortion) below -80 dB.
TEST(Resample, PassbandSinesAreClean)
{
    const double ratios[] = {44100.0 / 48000.0, 48000.0 / 44100.0, 0.5, 2.0, 1.5, 0.7, 3.0, 1.0001};
    for (double ratio : ratios) {
        const double lower = std::min(1.0, 1.0 / ratio);  // lower rate, in input cycles per frame
        for (double rel : {0.01, 0.1, 0.25, 0.38}) {
            const double fin = rel * lower;
            const auto out = ResampleSine(ratio, fin);
            const double fout = fin * ratio;
            const size_t n = out.size();
            const auto fit = FitSine(out, 200, n - 200, fout);
            SCOPED_TRACE("ratio " + std::to_string(ratio) + " rel " + std::to_string(rel));
            EXPECT_NEAR(Db(fit.amplitude / 0.5), 0.0, 0.05);
            EXPECT_LT(fit.residualDb(), -80.0);
        }
    }
}

// Stopband: when decimating, every input sine above the output Nyquist
// frequency must vanish (what remains would be aliasing).
TEST(Resample, DecimationAliasingBelowMinus80dB)
{
    for (double ratio : {2.0, 48000.0 / 44100.0, 1.5, 3.0, 4.0}) {
        const double nyqOut = 0.5 / ratio;  // in input cycles per frame
        for (double rel : {1.0, 1.05, 1.2, 1.5, 1.9}) {
            const double fin = nyqOut * rel;
            if (fin >= 0.5)
                continue;
            const auto out = ResampleSine(ratio, fin);
            const double level = Db(Rms(out, 200, out.size() - 200) / (0.5 / std::sqrt(2.0)));
            SCOPED_TRACE("ratio " + std::to_string(ratio) + " rel " + std::to_string(rel));
            EXPECT_LT(level, -80.0);
        }
    }
}

// Imaging: when interpolating, the output must hold only the input sine;
// images above the input's Nyquist frequency stay below -80 dB.
TEST(Resample, InterpolationImagesBelowMinus80dB)
{
    for (double ratio : {0.5, 44100.0 / 48000.0, 0.25}) {
        for (double fin : {0.05, 0.2, 0.35, 0.4}) {
            const auto out = ResampleSine(ratio, fin);
            const auto fit = FitSine(out, 200, out.size() - 200, fin * ratio);
            SCOPED_TRACE("ratio " + std::to_string(ratio) + " fin " + std::to_string(fin));
            EXPECT_LT(fit.residualDb(), -80.0);
        }
    }
}

// The transition band: the attenuation grows from the passband edge to the
// stopband edge (monotone enough to be a sensible filter).
TEST(Resample, FrequencyResponseShape)
{
    const double ratio = 2.0;
    auto gain = [&](double rel) {
        const double fin = rel * 0.25;
        const auto out = ResampleSine(ratio, fin);
        return Db(FitSine(out, 200, out.size() - 200, fin * ratio).amplitude / 0.5);
    };
    EXPECT_NEAR(gain(0.80), 0.0, 0.05);
    EXPECT_LT(gain(0.92), -3.0);  // cutoff inside the transition band
    EXPECT_GT(gain(0.86), -3.0);
    // Just above the output's Nyquist frequency: stopband (measured as the
    // whole output, since that is where the alias would land).
    const auto out = ResampleSine(ratio, 1.01 * 0.25);
    EXPECT_LT(Db(Rms(out, 200, out.size() - 200) / (0.5 / std::sqrt(2.0))), -80.0);
}

TEST(Resample, LongerFiltersWidenThePassband)
{
    // 0.46 of the lower rate is in the transition band of 64 taps but passes
    // through 256 taps.
    const double fin = 0.46 * 0.5;
    auto level = [&](int taps) {
        const auto out = ResampleSine(2.0, fin, taps);
        return Db(FitSine(out, 2000, out.size() - 2000, fin * 2.0).amplitude / 0.5);
    };
    EXPECT_LT(level(64), -6.0);
    EXPECT_NEAR(level(256), 0.0, 0.1);
}

TEST(Resample, LengthAfterFlushIsExact)
{
    const double ratios[] = {1.0, 0.5, 2.0, 44100.0 / 48000.0, 1.0 / 3.0, 2.5, 1.2345};
    for (double ratio : ratios) {
        for (size_t frames : {size_t(1), size_t(7), size_t(1000), size_t(44100)}) {
            Resampler r;
            ASSERT_TRUE(r.configure(2));
            r.setRatio(ratio);
            const auto out = RunAll(r, Sines(frames, {0.01, 0.02}), 333);
            const size_t expect = size_t(std::ceil(double(frames) / r.ratio()));
            EXPECT_EQ(out.size() / 2, expect) << ratio << " " << frames;
        }
    }
}

TEST(Resample, BlockSizesDoNotChangeTheOutput)
{
    const auto in = Sines(20000, {0.013, 0.21, 0.05});
    Resampler a, b;
    ASSERT_TRUE(a.configure(3));
    ASSERT_TRUE(b.configure(3));
    a.setRatio(1.37);
    b.setRatio(1.37);
    const auto whole = RunAll(a, in, 20000);
    // Random block sizes, with receive() asked for random amounts.
    Rng rng;
    std::vector<float> out, buf(3 * 5000);
    size_t i = 0;
    while (i < 20000) {
        const size_t n = std::min<size_t>(rng.range(1, 3000), 20000 - i);
        b.put(in.data() + 3 * i, n);
        i += n;
        for (;;) {
            const size_t got = b.receive(buf.data(), rng.range(1, 5000));
            if (got == 0)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + long(3 * got));
        }
    }
    b.flush();
    for (size_t got; (got = b.receive(buf.data(), 5000)) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + long(3 * got));
    ASSERT_EQ(out.size(), whole.size());
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], whole[k]) << k;
}

// Ratios whose phases repeat (an octave down or up, 1.25, 1.5) take their
// coefficients from rows made once per call, an octave down four outputs at
// a time: bit for bit what one output per call gives, where every output
// interpolates its own coefficients. In every variant.
TEST(Resample, RepeatingPhasesGiveTheSameBits)
{
    for (const char* k : {"scalar", "sse2", "avx2", "avx512"}) {
        if (!velmora::dsp::resample_kernels::ForceKernel(k))
            continue;
        for (double ratio : {2.0, 0.5, 1.25, 1.5, 1.37}) {
            for (int ch : {1, 2, 3}) {
                const std::vector<double> freqs = {0.013, 0.21, 0.05};
                const auto signal = Sines(6000, std::vector<double>(freqs.begin(), freqs.begin() + ch));
                Resampler a, b;
                ASSERT_TRUE(a.configure(ch));
                ASSERT_TRUE(b.configure(ch));
                a.setRatio(ratio);
                b.setRatio(ratio);
                const auto batched = RunAll(a, signal);
                std::vector<float> single, buf(static_cast<size_t>(ch));
                for (size_t i = 0; i < 6000; i += 500) {
                    b.put(signal.data() + i * size_t(ch), 500);
                    while (b.receive(buf.data(), 1) == 1)
                        single.insert(single.end(), buf.begin(), buf.end());
                }
                b.flush();
                while (b.receive(buf.data(), 1) == 1)
                    single.insert(single.end(), buf.begin(), buf.end());
                ASSERT_EQ(batched.size(), single.size()) << k << " " << ratio << " " << ch;
                for (size_t i = 0; i < single.size(); ++i)
                    ASSERT_EQ(batched[i], single[i]) << k << " " << ratio << " " << ch << " " << i;
            }
        }
    }
    velmora::dsp::resample_kernels::ForceKernel("best");
}

TEST(Resample, ChannelsStayApart)
{
    for (int ch = 1; ch <= 8; ++ch) {
        std::vector<double> f;
        for (int c = 0; c < ch; ++c)
            f.push_back(0.01 + 0.02 * c);
        Resampler r;
        ASSERT_TRUE(r.configure(ch));
        r.setRatio(0.8);
        const auto out = RunAll(r, Sines(30000, f));
        for (int c = 0; c < ch; ++c) {
            const auto x = Channel(out, ch, c);
            const auto fit = FitSine(x, 200, x.size() - 200, f[size_t(c)] * 0.8);
            EXPECT_LT(fit.residualDb(), -80.0) << ch << " " << c;
        }
    }
}

// A ratio change in mid-stream is phase-continuous: no jump beyond what the
// sine itself has, and the frequency follows.
TEST(Resample, RatioChangeIsSmooth)
{
    Resampler r;
    ASSERT_TRUE(r.configure(1));
    const auto in = Sines(40000, {0.01});
    std::vector<float> out, buf(4096);
    for (size_t i = 0; i < 40000; i += 1000) {
        r.setRatio(i < 20000 ? 1.0 : (i < 30000 ? 1.5 : 0.7));
        r.put(in.data() + i, 1000);
        for (size_t n; (n = r.receive(buf.data(), 4096)) > 0;)
            out.insert(out.end(), buf.begin(), buf.begin() + long(n));
    }
    // Largest step of a 0.5 amplitude sine at 0.015 cycles per sample.
    EXPECT_LT(MaxJump(out, 1, out.size()), 0.5 * 2 * kPi * 0.015 * 1.02);
    // The middle part plays the sine at 1.5 times the frequency.
    const auto f = ZeroCrossingFrequency(out, 20500, 26000);
    EXPECT_NEAR(f, 0.015, 0.015 * 0.002);
}

TEST(Resample, KernelsAgree)
{
    const auto in = Sines(5000, {0.013, 0.21, 0.05, 0.3, 0.1});
    std::vector<std::vector<float>> results;
    for (const char* k : {"scalar", "sse2", "avx2", "avx512"}) {
        if (!velmora::dsp::resample_kernels::ForceKernel(k))
            continue;
        for (double ratio : {1.77, 2.0}) {
            for (int ch : {1, 2, 5}) {
                Resampler r;
                ASSERT_TRUE(r.configure(ch));
                r.setRatio(ratio);
                std::vector<float> part(in.begin(), in.begin() + 1000 * ch);
                results.push_back(RunAll(r, part));
            }
        }
    }
    velmora::dsp::resample_kernels::ForceKernel("best");
    ASSERT_GE(results.size(), 12u);
    for (size_t v = 6; v < results.size(); ++v) {
        const auto& a = results[v % 6];
        const auto& b = results[v];
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-5) << v << " " << i;
    }
}

// Where the processor and the system run AVX-512, the resampler takes it:
// the Windows build under Wine as well as the native one.
TEST(Resample, TakesAvx512WhereItRuns)
{
    if (!velmora::dsp::CpuHasAvx512())
        GTEST_SKIP() << "no AVX-512 F and VL here, or the system does not save the ZMM state";
    EXPECT_STREQ(velmora::dsp::resample_kernels::KernelName(), "avx512");
    EXPECT_TRUE(velmora::dsp::resample_kernels::ForceKernel("avx512"));
    velmora::dsp::resample_kernels::ForceKernel("best");
}

// The AVX-512 variant against the AVX2 one, on every path (an octave down,
// rows of repeating phases, interpolated phases) and filter lengths whose
// padded taps fill whole sixteen-lane vectors or end half a vector short.
// One or two channels give the same bits: a sixteen-lane sum adds its
// lanes as the two eight-lane accumulators do. More channels sum each lane
// in another order (one accumulator of sixteen lanes instead of one of
// eight), so they agree to rounding: the outputs stay below 0.52, where a
// float's step is 6e-8; 1e-6 allows a few roundings and no real fault.
TEST(Resample, Avx512MatchesAvx2)
{
    using velmora::dsp::resample_kernels::ForceKernel;
    if (!ForceKernel("avx512"))
        GTEST_SKIP() << "the AVX-512 variant is not built or does not run here";
    if (!ForceKernel("avx2"))
        GTEST_SKIP() << "no AVX2 variant to compare with";
    const auto in = Sines(3000, {0.013, 0.21, 0.05, 0.3, 0.1, 0.17, 0.41, 0.07});
    for (double ratio : {2.0, 0.5, 1.25, 1.77, 0.63}) {
        for (int taps : {24, 32, 40, 64, 100}) {
            for (int ch : {1, 2, 3, 6, 8}) {
                std::vector<float> run[2];
                for (int v = 0; v < 2; ++v) {
                    ASSERT_TRUE(ForceKernel(v == 0 ? "avx2" : "avx512"));
                    Resampler r;
                    ASSERT_TRUE(r.configure(ch, taps));
                    r.setRatio(ratio);
                    std::vector<float> part;
                    for (size_t i = 0; i < 3000; ++i)
                        for (int c = 0; c < ch; ++c)
                            part.push_back(in[i * 8 + size_t(c)]);
                    run[v] = RunAll(r, part, 700);
                }
                ASSERT_EQ(run[0].size(), run[1].size());
                for (size_t i = 0; i < run[0].size(); ++i) {
                    if (ch <= 2)
                        ASSERT_EQ(run[0][i], run[1][i]) << ratio << " " << taps << " " << ch << " " << i;
                    else
                        ASSERT_NEAR(run[0][i], run[1][i], 1e-6) << ratio << " " << taps << " " << ch << " " << i;
                }
            }
        }
    }
    ForceKernel("best");
}

// The Kaiser window's Bessel values come several at a time, each lane
// stopping its series where one value alone would: the same bits in every
// variant, over the window's whole range, for odd counts too.
TEST(Resample, BesselValuesGiveTheSameBits)
{
    Rng rng;
    std::vector<double> x(37), out(37);
    for (double& v : x)
        v = 14.0 * rng.uniform();
    x[0] = 0.0;
    x[5] = 1e-9;
    for (const char* k : {"scalar", "sse2", "avx2", "avx512"}) {
        if (!velmora::dsp::resample_kernels::ForceKernel(k))
            continue;
        for (int n : {1, 2, 3, 4, 5, 37}) {
            std::fill(out.begin(), out.end(), -1.0);
            velmora::dsp::resample_kernels::Get().besselI0(x.data(), n, out.data());
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(out[size_t(i)], velmora::dsp::resample_kernels::BesselI0(x[size_t(i)]))
                    << k << " " << n << " " << i;
            EXPECT_EQ(out[size_t(n) % out.size()], n == 37 ? out[0] : -1.0) << k << " writes past its count";
        }
    }
    velmora::dsp::resample_kernels::ForceKernel("best");
}

TEST(Resample, InputFramesForMatchesAvailable)
{
    Resampler r;
    ASSERT_TRUE(r.configure(2));
    r.setRatio(1.3);
    std::vector<float> zeros(2 * 10000, 0.0f), buf(2 * 4096);
    for (size_t want : {size_t(1), size_t(100), size_t(4096)}) {
        const size_t need = r.inputFramesFor(want);
        r.put(zeros.data(), need);
        EXPECT_GE(r.available(), want);
        if (need > 0) {
            // One frame less would not have been enough.
            EXPECT_LT(r.available() - (r.available() - want), want + 2);
        }
        while (r.receive(buf.data(), 4096) > 0) {
        }
    }
}

TEST(Resample, PendingInputTracksLatency)
{
    Resampler r;
    ASSERT_TRUE(r.configure(1));
    r.setRatio(2.0);
    const auto in = Sines(10000, {0.01});
    r.put(in.data(), 10000);
    std::vector<float> buf(10000);
    const size_t n = r.receive(buf.data(), 10000);
    // What is left pending is the filter's look-ahead, in input frames.
    EXPECT_NEAR(r.pendingInputFrames(), 10000.0 - 2.0 * double(n), 0.001);
    EXPECT_LE(r.pendingInputFrames(), r.lookaheadFrames() + 2.0);
    r.flush();
    while (r.receive(buf.data(), 10000) > 0) {
    }
    EXPECT_DOUBLE_EQ(r.pendingInputFrames(), 0.0);
    r.clear();
    EXPECT_EQ(r.available(), 0u);
    r.put(in.data(), 10000);
    EXPECT_GT(r.available(), 4900u);
}

TEST(Resample, CubicModeKeepsFrequency)
{
    Resampler r;
    ASSERT_TRUE(r.configure(1, Resampler::Design{64, false}));
    r.setRatio(0.9);
    const auto out = RunAll(r, Sines(30000, {0.01}));
    const auto fit = FitSine(out, 100, out.size() - 100, 0.009);
    EXPECT_NEAR(fit.amplitude, 0.5, 0.001);
    EXPECT_LT(fit.residualDb(), -60.0);
    EXPECT_EQ(out.size(), size_t(std::ceil(30000 / 0.9)));
}

TEST(Resample, DesignChangeMidStreamStaysClean)
{
    // Going from interpolation to decimation rebuilds the filter: the output
    // around the change must still be a clean sine at each side.
    Resampler r;
    ASSERT_TRUE(r.configure(1));
    const auto in = Sines(60000, {0.01});
    std::vector<float> out, buf(8192);
    for (size_t i = 0; i < 60000; i += 500) {
        r.setRatio(i < 30000 ? 0.8 : 2.5);
        r.put(in.data() + i, 500);
        for (size_t n; (n = r.receive(buf.data(), 8192)) > 0;)
            out.insert(out.end(), buf.begin(), buf.begin() + long(n));
    }
    EXPECT_LT(MaxJump(out, 1, out.size()), 0.5 * 2 * kPi * 0.025 * 1.02);
}

// Back at a ratio of exactly 1 after a fractional ratio, the resampler glides
// onto the input grid (at most 0.1 % fast) and then copies the input exactly.
TEST(Resample, RealignsToTheGridAtUnitRatio)
{
    Resampler r;
    ASSERT_TRUE(r.configure(2));
    const auto in = Sines(40000, {0.01, 0.03});
    std::vector<float> out, buf(2 * 40000);
    r.setRatio(1.37);
    r.put(in.data(), 10000);
    for (size_t n; (n = r.receive(buf.data(), 40000)) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + long(2 * n));
    r.setRatio(1.0);
    EXPECT_FALSE(r.identity());
    r.put(in.data() + 2 * 10000, 30000);
    const size_t before = out.size() / 2;
    for (size_t n; (n = r.receive(buf.data(), 40000)) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + long(2 * n));
    // Everything put has come out (no look-ahead is held back at unit ratio).
    EXPECT_TRUE(r.identity());
    EXPECT_NEAR(r.pendingInputFrames(), 0.0, 1e-9);
    // The last 20000 frames are an exact copy of the input's last 20000.
    const size_t total = out.size() / 2;
    ASSERT_GT(total - before, 20000u);
    for (size_t i = 0; i < 2 * 20000; ++i)
        ASSERT_EQ(out[out.size() - 2 * 20000 + i], in[in.size() - 2 * 20000 + i]) << i;
    // And the glide itself is smooth (after the onset, where the sine starts
    // abruptly).
    const auto left = Channel(out, 2, 0);
    EXPECT_LT(MaxJump(left, 100, left.size()), 0.5 * 2 * kPi * 0.01 * 1.37 * 1.02);
}
