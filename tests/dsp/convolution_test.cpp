// The partitioned convolution against a direct time-domain convolution, and
// its delays, mixes and resets.
#include "partitioned_convolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using velmora::dsp::PartitionedConvolver;

namespace {

// The unit-impulse cases below pin this at 1024 frames: an impulse at frame 1024 comes out 2 * kP
// late, so 1024 + kP = 2 * kP.
constexpr int kP = PartitionedConvolver::kPartition;

// A fixed seed makes every call with the same arguments return the same samples, uniform in
// [-amplitude, amplitude).
std::vector<float> Noise(size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// Runs interleaved stereo through the convolver in blocks of `block` frames.
std::vector<float> Pass(PartitionedConvolver& c, std::vector<float> x, int block)
{
    const int frames = int(x.size() / 2);
    for (int i = 0; i < frames; i += block)
        c.Process(x.data() + 2 * i, std::min(block, frames - i));
    return x;
}

// y[n] = sum h[k] x[n - k], one channel of interleaved stereo.
std::vector<double> Direct(const std::vector<float>& x, int channel, const std::vector<float>& h)
{
    const size_t frames = x.size() / 2;
    std::vector<double> y(frames, 0.0);
    for (size_t n = 0; n < frames; ++n) {
        double acc = 0.0;
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            acc += double(h[k]) * double(x[2 * (n - k) + channel]);
        y[n] = acc;
    }
    return y;
}

}  // namespace

TEST(Convolution, MatchesTheDirectConvolutionOneBlockLate)
{
    struct Case {
        int irFrames;
        int block;
    } const cases[] = {{1, 512}, {1000, 4096}, {1024, 1}, {1025, 777}, {4100, 4096}, {3000, 128}};
    for (const Case& c : cases) {
        // Decaying responses keep the output near full scale, as a room's would.
        std::vector<float> hl = Noise(size_t(c.irFrames), 1), hr = Noise(size_t(c.irFrames), 2);
        for (int i = 0; i < c.irFrames; ++i) {
            // Dividing by sqrt(irFrames) keeps the sum of the squared taps bounded as the response
            // grows, so long and short responses give outputs of a similar level.
            float decay = std::exp(-4.0f * float(i) / float(c.irFrames)) / std::sqrt(float(c.irFrames));
            hl[size_t(i)] *= decay;
            hr[size_t(i)] *= decay;
        }
        PartitionedConvolver conv;
        ASSERT_TRUE(conv.Build(hl.data(), hr.data(), c.irFrames));
        // Partitions round up: 1 frame gives 1, 1024 frames give 1 and 1025 frames give 2.
        EXPECT_EQ(conv.Partitions(), (c.irFrames + kP - 1) / kP);
        conv.SetMix(1.0f, 0.0f);
        std::vector<float> x = Noise(2 * 9000, 3);
        std::vector<float> y = Pass(conv, x, c.block);
        std::vector<double> wantL = Direct(x, 0, hl), wantR = Direct(x, 1, hr);
        double worst = 0.0;
        for (size_t n = 0; n < 9000; ++n) {
            // The convolver's output is the direct convolution delayed by one partition, so the
            // first kP frames must be silent.
            double l = n < size_t(kP) ? 0.0 : wantL[n - kP];
            double r = n < size_t(kP) ? 0.0 : wantR[n - kP];
            worst = std::max({worst, std::fabs(y[2 * n] - l), std::fabs(y[2 * n + 1] - r)});
        }
        EXPECT_LT(worst, 1e-5) << "IR of " << c.irFrames << " frames, blocks of " << c.block;
    }
}

// Long responses reach past the short partitions into the long ones; a
// sparse response keeps the direct convolution cheap.
TEST(Convolution, SparseLongResponsesMatchTheDirectConvolution)
{
    struct Case {
        int irFrames;
        int block;
    } const cases[] = {{7168, 1000}, {7169, 4096}, {30000, 777}, {50000, 1}};
    for (const Case& c : cases) {
        std::mt19937 rng(unsigned(c.irFrames));
        std::uniform_int_distribution<int> at(0, c.irFrames - 1);
        std::vector<float> hl(size_t(c.irFrames), 0.0f), hr(size_t(c.irFrames), 0.0f);
        // Fixed taps sit on both sides of the 1024-frame boundary, at frame 7167 just before 7168
        // = 7 * 1024, and at the final frame. Random taps fill in the rest, and a repeated
        // position is simply overwritten.
        std::vector<int> taps = {0, 1023, 1024, 7167, c.irFrames - 1};
        for (int i = 0; i < 30; ++i)
            taps.push_back(at(rng));
        for (size_t i = 0; i < taps.size(); ++i) {
            // Left taps cycle through 0.06 to 0.3. Each right tap is placed at the position three
            // entries further on in the list, so the two channels differ.
            hl[size_t(taps[i])] = 0.3f * float((i % 5) + 1) / 5.0f;
            hr[size_t(taps[(i + 3) % taps.size()])] = -0.2f;
        }
        PartitionedConvolver conv;
        ASSERT_TRUE(conv.Build(hl.data(), hr.data(), c.irFrames));
        conv.SetMix(1.0f, 0.0f);
        const int frames = c.irFrames + 20000;
        std::vector<float> x = Noise(2 * size_t(frames), 11);
        std::vector<float> y = Pass(conv, x, c.block);
        // Keeping only the nonzero taps makes the reference cost frames times about 35 instead of
        // frames times irFrames.
        std::vector<std::pair<int, float>> tapsL, tapsR;
        for (int k = 0; k < c.irFrames; ++k) {
            if (hl[size_t(k)] != 0.0f)
                tapsL.push_back({k, hl[size_t(k)]});
            if (hr[size_t(k)] != 0.0f)
                tapsR.push_back({k, hr[size_t(k)]});
        }
        double worst = 0.0;
        for (int n = 0; n < frames; ++n) {
            double l = 0.0, r = 0.0;
            for (auto [k, v] : tapsL)
                if (n - kP - k >= 0)
                    l += double(v) * x[2 * size_t(n - kP - k)];
            for (auto [k, v] : tapsR)
                if (n - kP - k >= 0)
                    r += double(v) * x[2 * size_t(n - kP - k) + 1];
            worst = std::max({worst, std::fabs(y[2 * size_t(n)] - l), std::fabs(y[2 * size_t(n) + 1] - r)});
        }
        EXPECT_LT(worst, 1e-5) << "IR of " << c.irFrames << " frames, blocks of " << c.block;
    }
}

TEST(Convolution, UnitImpulsesDelayByWholePartitions)
{
    struct Case {
        int impulseAt;
        int delay;
    } const cases[] = {{0, kP}, {1024, 2 * kP}, {1500, kP + 1500}};
    for (const Case& c : cases) {
        std::vector<float> h(size_t(c.impulseAt + 1), 0.0f);
        h.back() = 1.0f;
        PartitionedConvolver conv;
        // The same buffer serves both channels, so both must come out with the same delay.
        ASSERT_TRUE(conv.Build(h.data(), h.data(), int64_t(h.size())));
        conv.SetMix(1.0f, 0.0f);
        std::vector<float> x = Noise(2 * 8000, 4);
        std::vector<float> y = Pass(conv, x, 1000);
        for (int n = 0; n < 8000; ++n) {
            float wantL = n < c.delay ? 0.0f : x[size_t(2 * (n - c.delay))];
            float wantR = n < c.delay ? 0.0f : x[size_t(2 * (n - c.delay) + 1)];
            ASSERT_NEAR(y[size_t(2 * n)], wantL, 1e-5f) << c.impulseAt << " frame " << n;
            ASSERT_NEAR(y[size_t(2 * n + 1)], wantR, 1e-5f) << c.impulseAt << " frame " << n;
        }
    }
}

TEST(Convolution, MixGainAndMonoResponses)
{
    std::vector<float> h(300, 0.0f);
    h[0] = 1.0f;
    h[299] = -0.5f;
    std::vector<float> x = Noise(2 * 6000, 5);

    // Mix 0: the input comes back bit for bit.
    PartitionedConvolver conv;
    // A null right response is accepted here, while a null left one is refused further down; the
    // last part of this test shows that both sides then come out identical.
    ASSERT_TRUE(conv.Build(h.data(), nullptr, 300));
    // The first argument is the wet gain and the second the dry gain: (0, 1) must return the input
    // exactly.
    conv.SetMix(0.0f, 1.0f);
    EXPECT_EQ(Pass(conv, x, 4096), x);

    // Wet 0.5 at +6 dB with dry 0.5: half the input plus the scaled wet signal.
    conv.Reset();
    // +6 dB as a linear factor, about 1.995.
    const float g = std::pow(10.0f, 6.0f / 20.0f);
    conv.SetMix(0.5f * g, 0.5f);
    std::vector<float> y = Pass(conv, x, 300);
    std::vector<double> wet = Direct(x, 0, h);
    for (size_t n = 0; n < 6000; ++n) {
        // The dry half is immediate, while the wet half follows the one-partition delay.
        double want = 0.5 * x[2 * n] + (n < size_t(kP) ? 0.0 : 0.5 * g * wet[n - kP]);
        ASSERT_NEAR(y[2 * n], want, 1e-5) << n;
    }

    // A mono response on a mono signal gives identical sides.
    conv.Reset();
    conv.SetMix(1.0f, 0.0f);
    std::vector<float> mono = Noise(2 * 5000, 6);
    for (size_t n = 0; n < 5000; ++n)
        mono[2 * n + 1] = mono[2 * n];
    y = Pass(conv, mono, 1024);
    for (size_t n = 0; n < 5000; ++n)
        ASSERT_EQ(y[2 * n], y[2 * n + 1]) << n;
}

TEST(Convolution, ResetLeavesNoTailAndMixChangesGlide)
{
    std::vector<float> h = Noise(4000, 7, 0.1f);
    PartitionedConvolver conv;
    ASSERT_TRUE(conv.Build(h.data(), h.data(), 4000));
    conv.SetMix(1.0f, 0.0f);
    Pass(conv, Noise(2 * 9000, 8), 512);
    // Mix is set again after Reset, so the check covers stored audio and not a gain that happened
    // to be zero.
    conv.Reset();
    conv.SetMix(1.0f, 0.0f);
    for (float v : Pass(conv, std::vector<float>(2 * 9000, 0.0f), 512))
        ASSERT_EQ(v, 0.0f);

    // From dry to wet: the dry part falls over 256 frames, not at once.
    conv.Reset();
    conv.SetMix(0.0f, 1.0f);
    std::vector<float> ones(2 * 2000, 1.0f);
    Pass(conv, ones, 512);
    // With wet at 0 the output is only the dry part, which glides linearly from 1: about 0.5 at
    // frame 128 and exactly 0 by frame 300, past the 256-frame glide.
    conv.SetMix(0.0f, 0.0f);
    std::vector<float> y = Pass(conv, std::vector<float>(2 * 600, 1.0f), 600);
    EXPECT_GT(y[0], 0.99f);
    EXPECT_NEAR(y[2 * 128], 0.5f, 0.01f);
    EXPECT_EQ(y[2 * 300], 0.0f);
}

TEST(Convolution, RefusesEmptyResponses)
{
    PartitionedConvolver conv;
    float one = 1.0f;
    // A zero-length response is refused even with valid pointers.
    EXPECT_FALSE(conv.Build(&one, &one, 0));
    EXPECT_FALSE(conv.Build(nullptr, nullptr, 10));
    EXPECT_FALSE(conv.Ready());
    std::vector<float> x = Noise(200, 9);
    std::vector<float> before = x;
    // 100 stereo frames cover all 200 samples.
    conv.Process(x.data(), 100);  // not ready: untouched
    EXPECT_EQ(x, before);
}
