// Centre cancel by what it does to centred, one-sided and side-only
// material, its latency, its resets and its transitions.
#include "center_canceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using velmora::dsp::CenterCanceller;

namespace {

constexpr int kLatency = 4095;
constexpr double kPi = 3.14159265358979323846;

enum class Image { Centre, HardLeft, SideOnly, Wide };

// Interleaved stereo: a chord of a few sines placed as the image says.
std::vector<float> Signal(Image image, int frames, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(2 * size_t(frames));
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / 44100.0;
        float a = float(0.3 * std::sin(2 * kPi * 220 * t) + 0.2 * std::sin(2 * kPi * 1234.5 * t) +
                        0.1 * std::sin(2 * kPi * 5000 * t));
        float b = float(0.3 * std::sin(2 * kPi * 330 * t + 1.0));
        switch (image) {
        case Image::Centre: x[2 * i] = x[2 * i + 1] = a; break;
        case Image::HardLeft:
            x[2 * i] = a;
            x[2 * i + 1] = 0.0f;
            break;
        case Image::SideOnly:
            x[2 * i] = a;
            x[2 * i + 1] = -a;
            break;
        case Image::Wide:
            x[2 * i] = a + 0.1f * d(rng);
            x[2 * i + 1] = b + 0.1f * d(rng);
            break;
        }
    }
    return x;
}

std::vector<float> Pass(CenterCanceller& c, const std::vector<float>& x, int block)
{
    std::vector<float> y(x.size());
    const int frames = int(x.size() / 2);
    for (int i = 0; i < frames; i += block)
        c.Process(x.data() + 2 * i, y.data() + 2 * i, std::min(block, frames - i));
    return y;
}

double Rms(const std::vector<float>& x, size_t fromFrame, size_t toFrame)
{
    double sum = 0.0;
    for (size_t i = 2 * fromFrame; i < 2 * toFrame; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(2 * (toFrame - fromFrame)));
}

}  // namespace

TEST(CenterCancel, WhatEachImagePassesAtFullStrength)
{
    // After the latency and a full overlap of frames the output is steady.
    const int frames = 44100;
    const size_t from = kLatency + 4096, to = frames;
    struct Case {
        Image image;
        double minRatio, maxRatio;  // output RMS / input RMS
    } const cases[] = {
        {Image::Centre, 0.0, 0.01},     // the voice is gone
        {Image::SideOnly, 0.99, 1.01},  // untouched bins pass at gain 1
        {Image::HardLeft, 0.3, 0.8},    // reduced, not removed
    };
    for (const Case& c : cases) {
        CenterCanceller cc;
        ASSERT_TRUE(cc.Init());
        cc.SetStrength(1.0f);
        std::vector<float> x = Signal(c.image, frames);
        std::vector<float> y = Pass(cc, x, 1000);
        double ratio = Rms(y, from, to) / Rms(x, from - kLatency, to - kLatency);
        EXPECT_GE(ratio, c.minRatio) << int(c.image);
        EXPECT_LE(ratio, c.maxRatio) << int(c.image);
    }
}

TEST(CenterCancel, SideOnlyComesBackExactlyOneLatencyLate)
{
    CenterCanceller cc;
    ASSERT_TRUE(cc.Init());
    cc.SetStrength(0.6f);
    std::vector<float> x = Signal(Image::SideOnly, 30000);
    std::vector<float> y = Pass(cc, x, 4096);
    // The very first frames are silent (only the dry signal fading out).
    for (size_t i = 300; i < 1000; ++i)
        ASSERT_EQ(y[2 * i], 0.0f) << i;
    for (size_t n = kLatency + 4096; n < 30000; ++n) {
        ASSERT_NEAR(y[2 * n], x[2 * (n - kLatency)], 2e-4f) << n;
        ASSERT_NEAR(y[2 * n + 1], x[2 * (n - kLatency) + 1], 2e-4f) << n;
    }
}

TEST(CenterCancel, ZeroAndNegativeStrengthsWorkWithoutDelay)
{
    std::vector<float> x = Signal(Image::Wide, 10000);
    CenterCanceller cc;
    ASSERT_TRUE(cc.Init());
    // 0: bit for bit.
    EXPECT_EQ(Pass(cc, x, 333), x);
    EXPECT_TRUE(cc.Bypassed());

    struct Case {
        float strength;
    } const cases[] = {{-1.0f}, {-0.5f}, {-0.1f}};
    for (const Case& c : cases) {
        CenterCanceller n;
        ASSERT_TRUE(n.Init());
        n.SetStrength(c.strength);
        std::vector<float> y = Pass(n, x, 512);
        // After the 256-frame glide from the dry signal.
        for (size_t i = 256; i < 10000; ++i) {
            float l = x[2 * i], r = x[2 * i + 1], m = (l + r) * 0.5f;
            ASSERT_NEAR(y[2 * i], (l - m) * (1 + c.strength) + m, 1e-6f) << c.strength << " " << i;
            ASSERT_NEAR(y[2 * i + 1], (r - m) * (1 + c.strength) + m, 1e-6f) << c.strength << " " << i;
        }
        EXPECT_FALSE(n.Bypassed());
    }
}

TEST(CenterCancel, ResetAndReturnsToTheSpectralPathReplayNothing)
{
    // Loud material, then a reset and silence: nothing old comes out.
    CenterCanceller cc;
    ASSERT_TRUE(cc.Init());
    cc.SetStrength(1.0f);
    Pass(cc, Signal(Image::Wide, 20000), 1024);
    cc.Reset();
    for (float v : Pass(cc, std::vector<float>(2 * 12000, 0.0f), 1024))
        ASSERT_EQ(v, 0.0f);

    // Positive, then negative for a while, then positive again on silence:
    // the spectral path starts afresh.
    CenterCanceller back;
    ASSERT_TRUE(back.Init());
    back.SetStrength(0.5f);
    Pass(back, Signal(Image::Wide, 3000), 1024);  // frames still buffered, none finished
    back.SetStrength(-0.5f);
    Pass(back, Signal(Image::Wide, 2000), 1024);
    back.SetStrength(0.5f);
    std::vector<float> y = Pass(back, std::vector<float>(2 * 12000, 0.0f), 1024);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ(y[i], 0.0f) << i / 2;
}

TEST(CenterCancel, TransitionsAndBlockSizesDoNotClick)
{
    // A low tone changes little from one frame to the next; a switch of path
    // that jumped would show as one large step.
    const int frames = 40000;
    std::vector<float> x(2 * frames);
    for (int i = 0; i < frames; ++i) {
        x[2 * i] = float(0.8 * std::sin(2 * kPi * 100 * i / 44100.0));
        x[2 * i + 1] = float(0.8 * std::sin(2 * kPi * 100 * i / 44100.0 + 0.5));
    }
    const float maxToneStep = float(0.8 * 2 * kPi * 100 / 44100.0);
    CenterCanceller cc;
    ASSERT_TRUE(cc.Init());
    std::vector<float> y(x.size());
    float strengths[] = {0.0f, -1.0f, 1.0f, 0.5f, -0.3f, 0.0f, 1.0f, 0.0f};
    for (int part = 0; part < 8; ++part) {
        cc.SetStrength(strengths[part]);
        int start = part * 5000;
        cc.Process(x.data() + 2 * start, y.data() + 2 * start, 5000);
    }
    for (int i = 1; i < frames; ++i) {
        ASSERT_LT(std::fabs(y[2 * i] - y[2 * i - 2]), 4 * maxToneStep) << i;
        ASSERT_LT(std::fabs(y[2 * i + 1] - y[2 * i - 1]), 4 * maxToneStep) << i;
    }

    // The same signal in blocks of 1, 127 and 4096 frames gives the same output.
    std::vector<float> w = Signal(Image::Wide, 12000);
    std::vector<float> reference;
    for (int block : {4096, 1, 127}) {
        CenterCanceller b;
        ASSERT_TRUE(b.Init());
        b.SetStrength(0.7f);
        std::vector<float> out = Pass(b, w, block);
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ(out, reference) << block;
    }
}

TEST(CenterCancel, InPlaceAndRefusedSizes)
{
    CenterCanceller bad;
    EXPECT_FALSE(bad.Init(1000));
    EXPECT_FALSE(bad.Ready());
    std::vector<float> x = Signal(Image::Centre, 100), y(x.size());
    bad.Process(x.data(), y.data(), 100);  // not ready: a copy
    EXPECT_EQ(y, x);

    CenterCanceller a, b;
    ASSERT_TRUE(a.Init());
    ASSERT_TRUE(b.Init());
    a.SetStrength(0.8f);
    b.SetStrength(0.8f);
    std::vector<float> in = Signal(Image::Wide, 9000);
    std::vector<float> separate = Pass(a, in, 2048);
    std::vector<float> inPlace = in;
    for (int i = 0; i < 9000; i += 2048)
        b.Process(inPlace.data() + 2 * i, inPlace.data() + 2 * i, std::min(2048, 9000 - i));
    EXPECT_EQ(inPlace, separate);
}
