// Compressor: static curve on steady sines, attack and release on level steps.
#include <gtest/gtest.h>

#include "compressor.h"
#include "effects_test_util.h"

using namespace velmora::effects;
using namespace fxtest;

namespace {

struct CurveCase {
    float threshold, ratio, gain;
};
class CompressorCurve : public ::testing::TestWithParam<CurveCase> {};

// Gain in dB sample by sample of a compressor fed with a constant level that
// steps from `a` to `b` after `stepSeconds`.
std::vector<double> StepGainDb(const CompressorParams& p, float a, float b, double stepSeconds, double totalSeconds,
                               int rate)
{
    CompressorEffect comp;
    comp.SetParameters(p);
    const size_t n = static_cast<size_t>(totalSeconds * rate), step = static_cast<size_t>(stepSeconds * rate);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = i < step ? a : b;
    std::vector<float> y = x;
    RunFx(comp, y, 1, rate);
    std::vector<double> g(n);
    for (size_t i = 0; i < n; ++i)
        g[i] = Db(y[i] / x[i]);
    return g;
}

}  // namespace

// Below the threshold the level passes; above it the output rises 1/ratio dB
// per input dB. The gain comes on top.
TEST_P(CompressorCurve, SteadyToneFollowsThresholdAndRatio)
{
    const CurveCase& k = GetParam();
    const int rate = 48000;
    for (double level = -50.0; level <= 0.01; level += 5.0) {
        CompressorEffect comp;
        comp.SetParameters({k.gain, k.threshold, k.ratio, 5.0f, 200.0f, -1});
        const double amp = std::pow(10.0, level / 20.0);
        std::vector<float> y = Sine(1000.0, amp, 0.6, rate, 2);
        RunFx(comp, y, 2, rate);
        const std::vector<float> l = Channel(y, 2, 0);
        const double out = Db(MaxAbs(l, l.size() - rate / 5, l.size()));
        const double expected = (level <= k.threshold ? level : k.threshold + (level - k.threshold) / k.ratio) + k.gain;
        EXPECT_NEAR(out, expected, 0.25) << "input " << level << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CompressorCurve,
                         ::testing::Values(CurveCase{-20.0f, 4.0f, 0.0f}, CurveCase{-30.0f, 2.0f, 6.0f},
                                           CurveCase{-10.0f, 20.0f, -3.0f}, CurveCase{0.0f, 8.0f, 0.0f},
                                           CurveCase{-40.0f, 1.0f, 0.0f}));

// After a step up the gain reduction reaches 63 % of its final value after
// the attack time constant.
TEST(Compressor, AttackTimeConstant)
{
    const int rate = 48000;
    for (float attackMs : {1.0f, 20.0f, 100.0f}) {
        const CompressorParams p{0.0f, -20.0f, 4.0f, attackMs, 200.0f, -1};
        // -40 dB (no compression) steps to -6 dB: final reduction 14 x 0.75 dB.
        const double step = 0.1;
        const auto g = StepGainDb(p, 0.01f, 0.5f, step, step + 12.0 * attackMs / 1000.0, rate);
        const double final = -10.5;
        EXPECT_NEAR(g.back(), final, 0.05);
        const size_t s = static_cast<size_t>(step * rate);
        EXPECT_NEAR(g[s - 1], 0.0, 1e-4);
        size_t i = s;
        while (i < g.size() && g[i] > 0.632 * final)
            ++i;
        const double measured = static_cast<double>(i - s) / rate * 1000.0;
        EXPECT_NEAR(measured, attackMs, 0.03 * attackMs + 0.05) << "attack " << attackMs << " ms";
    }
}

// After a step down the reduction starts to shrink once the loud part has left
// the 10..20 ms level window, then falls to 37 % after the release time.
TEST(Compressor, ReleaseTimeConstant)
{
    const int rate = 48000;
    for (float releaseMs : {50.0f, 200.0f, 1000.0f}) {
        const CompressorParams p{0.0f, -20.0f, 4.0f, 1.0f, releaseMs, -1};
        const double step = 0.2;
        const auto g = StepGainDb(p, 0.5f, 0.01f, step, step + 0.05 + 10.0 * releaseMs / 1000.0, rate);
        const size_t s = static_cast<size_t>(step * rate);
        const double start = g[s - 1];
        EXPECT_NEAR(start, -10.5, 0.05);
        size_t onset = s;
        while (onset < g.size() && g[onset] < start + 0.01)
            ++onset;
        const double holdMs = static_cast<double>(onset - s) / rate * 1000.0;
        EXPECT_GE(holdMs, 9.0);
        EXPECT_LE(holdMs, 21.0);
        size_t i = onset;
        while (i < g.size() && g[i] < 0.368 * start)
            ++i;
        const double measured = static_cast<double>(i - onset) / rate * 1000.0;
        EXPECT_NEAR(measured, releaseMs, 0.03 * releaseMs + 0.1) << "release " << releaseMs << " ms";
        EXPECT_NEAR(g.back(), 0.0, 0.01);
    }
}

// One gain for all channels: a loud left channel turns the quiet right one
// down by the same amount, so the stereo image stays put.
TEST(Compressor, ChannelsShareOneGain)
{
    const int rate = 48000;
    CompressorEffect comp;
    comp.SetParameters({0.0f, -20.0f, 4.0f, 5.0f, 100.0f, -1});
    std::vector<float> x(static_cast<size_t>(rate) * 2);
    for (size_t i = 0; i < x.size() / 2; ++i) {
        x[2 * i] = 0.5f;
        x[2 * i + 1] = 0.01f;
    }
    std::vector<float> y = x;
    RunFx(comp, y, 2, rate);
    EXPECT_NEAR(Db(y[y.size() - 2] / 0.5), -10.5, 0.05);
    EXPECT_NEAR(Db(y[y.size() - 1] / 0.01), -10.5, 0.05);
}
