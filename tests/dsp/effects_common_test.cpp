// Behaviour every effect kernel shares: parameter blocks, smooth parameter
// changes, silence after the tail, denormal handling, any format.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>

#include "compressor.h"
#include "dx8_reverb.h"
#include "echo_effect.h"
#include "effects_test_util.h"
#include "freeverb.h"
#include "i3dl2_reverb.h"
#include "peak_eq.h"
#include "volume_effect.h"

using namespace velmora::effects;
using namespace fxtest;

namespace {

// The blocks the effect chain sends with its default values, and a second,
// very different block for the same effect.
FreeverbParams ChainFreeverb() { return {0.7f, 0.9f, 0.5f, 0.5f, 1.0f, 0, -1}; }
Dx8ReverbParams ChainDx8() { return {0.0f, -10.0f, 1000.0f, 0.5f}; }
I3dl2ReverbParams ChainI3dl2()
{
    return {-1000, 0, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f};
}
EchoParams ChainEcho() { return {0.7f, 0.3f, 0.4f, 0.3f, 1, -1}; }
VolumeParams ChainPreamp() { return {-1, 1.0f}; }
PeakEqParams ChainBass() { return {0, 2.5f, 0.0f, 50.0f, 0.0f, -1}; }
CompressorParams ChainCompressor() { return {0.0f, -20.0f, 4.0f, 20.0f, 200.0f, -1}; }

struct Case {
    std::string name;
    std::function<std::unique_ptr<Effect>()> make;  // with the chain's block
    std::function<void(Effect&)> change;            // sets a very different block
    double tailSeconds;                             // of the chain's block, generous
};

template <class E, class P>
std::function<std::unique_ptr<Effect>()> Maker(P p)
{
    return [p] {
        auto e = std::make_unique<E>();
        e->SetParameters(p);
        return std::unique_ptr<Effect>(std::move(e));
    };
}

template <class P>
std::function<void(Effect&)> Changer(P p)
{
    return [p](Effect& e) { e.SetParameterBlock(&p); };
}

std::vector<Case> Cases()
{
    FreeverbParams fv = ChainFreeverb();
    fv.fDryMix = 0.2f;
    fv.fWetMix = 2.5f;
    fv.fRoomSize = 0.9f;
    fv.fDamp = 0.0f;
    fv.fWidth = 0.2f;
    Dx8ReverbParams dx = ChainDx8();
    dx.fInGain = -8.0f;
    dx.fReverbMix = 0.0f;
    dx.fReverbTime = 2800.0f;
    dx.fHighFreqRTRatio = 0.1f;
    I3dl2ReverbParams i3 = ChainI3dl2();
    i3.lRoom = 0;
    i3.flDecayTime = 4.0f;
    i3.flDiffusion = 10.0f;
    i3.flDensity = 0.0f;
    i3.flReflectionsDelay = 0.2f;
    i3.flReverbDelay = 0.08f;
    i3.lRoomHF = -3000;
    EchoParams ec = ChainEcho();
    ec.fDelay = 0.05f;
    ec.fFeedback = 0.9f;
    ec.fWetMix = 1.0f;
    ec.fDryMix = 0.2f;
    VolumeParams vo = {-1, 0.05f};
    PeakEqParams eq = ChainBass();
    eq.fCenter = 300.0f;
    eq.fGain = 15.0f;
    eq.fBandwidth = 0.5f;
    CompressorParams co = ChainCompressor();
    co.fThreshold = -40.0f;
    co.fRatio = 20.0f;
    co.fGain = 12.0f;
    co.fAttack = 0.01f;
    co.fRelease = 10.0f;
    return {
        {"Freeverb", Maker<FreeverbEffect>(ChainFreeverb()), Changer(fv), 3.5},
        {"Dx8Reverb", Maker<Dx8ReverbEffect>(ChainDx8()), Changer(dx), 3.0},
        {"I3dl2Reverb", Maker<I3dl2ReverbEffect>(ChainI3dl2()), Changer(i3), 4.5},
        {"Echo", Maker<EchoEffect>(ChainEcho()), Changer(ec), 6.5},
        {"Volume", Maker<VolumeEffect>(ChainPreamp()), Changer(vo), 0.0},
        {"PeakEq", Maker<PeakEqEffect>(ChainBass()), Changer(eq), 0.5},
        {"Compressor", Maker<CompressorEffect>(ChainCompressor()), Changer(co), 0.0},
    };
}

class EffectKinds : public ::testing::TestWithParam<Case> {};

// Noise of magnitudes between amp / 2 and amp, so that a tiny amp still gives
// normal floats at the input.
std::vector<float> Noise(size_t n, double amp, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.5f, 1.0f);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(amp) * d(rng) * ((rng() & 1) ? 1.0f : -1.0f);
    return v;
}

}  // namespace

TEST_P(EffectKinds, FactoryAndBlockRoundTrip)
{
    const Case& c = GetParam();
    auto fx = c.make();
    auto made = CreateEffect(fx->Kind());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Kind(), fx->Kind());
    EXPECT_EQ(made->BlockSize(), fx->BlockSize());
    // The block last set comes back unchanged when it is in range.
    std::vector<unsigned char> a(fx->BlockSize()), b(fx->BlockSize());
    fx->GetParameterBlock(a.data());
    made->SetParameterBlock(a.data());
    made->GetParameterBlock(b.data());
    EXPECT_EQ(a, b);
}

// A parameter change in the middle of a steady tone must not click: the
// second difference of the output stays within what a tone of that level
// can have. A step in gain or a jump of a delay tap breaks this bound by
// orders of magnitude.
TEST_P(EffectKinds, ParameterChangeWhilePlayingDoesNotClick)
{
    const Case& c = GetParam();
    const int rate = 44100, ch = 2;
    const double hz = 200.0;
    auto fx = c.make();
    std::vector<float> before = Sine(hz, 0.5, 3.0, rate, ch);
    RunFx(*fx, before, ch, rate);
    std::vector<float> after = Sine(hz, 0.5, 1.0, rate, ch);
    // Keep the tone's phase running on from the first part.
    const size_t offset = before.size() / ch;
    for (size_t i = 0; i < after.size() / ch; ++i)
        for (int k = 0; k < ch; ++k)
            after[i * ch + k] = static_cast<float>(0.5 * std::sin(2.0 * kPi * hz * (i + offset) / rate));
    c.change(*fx);
    RunFx(*fx, after, ch, rate);

    std::vector<float> joined = Channel(before, ch, 0);
    const std::vector<float> tail = Channel(after, ch, 0);
    joined.insert(joined.end(), tail.begin(), tail.end());
    const size_t from = offset - static_cast<size_t>(0.5 * rate);
    const double curvature = 4.0 * std::pow(std::sin(kPi * hz / rate), 2.0);
    const double limit = 1.5 * curvature * MaxAbs(joined, from, joined.size()) + 1e-5;
    EXPECT_LE(MaxSecondDifference(joined, from, joined.size()), limit) << c.name;
}

TEST_P(EffectKinds, SilenceAfterTheTailIsExactSilence)
{
    const Case& c = GetParam();
    const int rate = 44100, ch = 2;
    auto fx = c.make();
    std::vector<float> loud = Noise(static_cast<size_t>(0.5 * rate) * ch, 0.5, 7);
    RunFx(*fx, loud, ch, rate);
    std::vector<float> quiet(static_cast<size_t>((c.tailSeconds + 1.5) * rate) * ch, 0.0f);
    RunFx(*fx, quiet, ch, rate);
    const size_t lastSecond = quiet.size() - static_cast<size_t>(rate) * ch;
    size_t nonZero = 0;
    for (size_t i = lastSecond; i < quiet.size(); ++i)
        nonZero += quiet[i] != 0.0f;
    EXPECT_EQ(nonZero, 0u) << c.name;
}

// Inputs so quiet that the kernels' states sink below the normal float range
// must cost about what ordinary audio costs, and nothing subnormal comes out.
TEST_P(EffectKinds, DenormalsDoNotComeOut)
{
    const Case& c = GetParam();
    const int rate = 44100, ch = 2;
    const size_t n = static_cast<size_t>(2.0 * rate) * ch;
    auto fx = c.make();
    std::vector<float> x = Noise(n, 1e-36, 11);
    // After the noise stops the tails decay through the subnormal range.
    std::fill(x.begin() + n / 4, x.end(), 0.0f);
    for (size_t i = n / 4; i < x.size(); i += 97)
        x[i] = 1e-36f;
    RunFx(*fx, x, ch, rate);
    size_t subnormal = 0;
    for (float s : x)
        subnormal += std::fpclassify(s) == FP_SUBNORMAL;
    EXPECT_EQ(subnormal, 0u) << c.name;
    // What subnormal tails cost in time is measured by the effects benchmark.
}

// Every channel count and sample rate works, and the block size the mixer
// happens to use does not change the result.
TEST_P(EffectKinds, AnyFormatAndBlockSize)
{
    const Case& c = GetParam();
    for (int rate : {8000, 44100, 192000}) {
        for (int ch : {1, 2, 6}) {
            std::vector<float> x = Noise(static_cast<size_t>(0.25 * rate) * ch, 0.4, 3);
            std::vector<float> big = x, small = x;
            auto a = c.make();
            auto b = c.make();
            RunFx(*a, big, ch, rate, 4096);
            RunFx(*b, small, ch, rate, 1);
            double diff = 0.0;
            bool finite = true;
            for (size_t i = 0; i < x.size(); ++i) {
                diff = std::max(diff, std::fabs(static_cast<double>(big[i]) - small[i]));
                finite = finite && std::isfinite(big[i]);
            }
            EXPECT_TRUE(finite) << c.name << " " << rate << " Hz " << ch << " ch";
            EXPECT_LT(diff, 1e-5) << c.name << " " << rate << " Hz " << ch << " ch";
        }
    }
}

TEST_P(EffectKinds, RatesOutsideTheRangeAndEmptyBlocksPassUnchanged)
{
    const Case& c = GetParam();
    auto fx = c.make();
    std::vector<float> x = Noise(2000, 0.5, 5), y = x;
    fx->Process(y.data(), 1000, 2, 4000);
    fx->Process(y.data(), 1000, 2, 384000);
    fx->Process(y.data(), 0, 2, 44100);
    fx->Process(nullptr, 1000, 2, 44100);
    EXPECT_EQ(x, y);
}

INSTANTIATE_TEST_SUITE_P(All, EffectKinds, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(EffectBlocks, OutOfRangeAndNanValuesAreClamped)
{
    EchoEffect echo;
    echo.SetParameters({5.0f, -5.0f, 3.0f, 60.0f, 7, -1});
    const EchoParams e = echo.Parameters();
    EXPECT_EQ(e.fDryMix, 2.0f);
    EXPECT_EQ(e.fWetMix, -2.0f);
    EXPECT_EQ(e.fFeedback, 1.0f);
    EXPECT_EQ(e.fDelay, 2.0f);
    EXPECT_EQ(e.bStereo, 1);

    CompressorEffect comp;
    comp.SetParameters({NAN, 10.0f, 0.5f, 0.0f, 1e9f, -1});
    const CompressorParams k = comp.Parameters();
    EXPECT_EQ(k.fGain, 0.0f);
    EXPECT_EQ(k.fThreshold, 0.0f);
    EXPECT_EQ(k.fRatio, 1.0f);
    EXPECT_EQ(k.fAttack, 0.01f);
    EXPECT_EQ(k.fRelease, 5000.0f);

    I3dl2ReverbEffect i3;
    I3dl2ReverbParams p = ChainI3dl2();
    p.lRoom = 5000;
    p.flDecayTime = 1000.0f;
    p.flDecayHFRatio = NAN;
    i3.SetParameters(p);
    EXPECT_EQ(i3.Parameters().lRoom, 0);
    EXPECT_EQ(i3.Parameters().flDecayTime, 20.0f);
    EXPECT_EQ(i3.Parameters().flDecayHFRatio, 0.83f);

    // A clamped block plays: no NaN reaches the output.
    std::vector<float> x = Sine(440.0, 0.5, 0.5, 44100, 2);
    RunFx(comp, x, 2, 44100);
    for (float s : x)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(EffectBlocks, ResetForgetsTheTail)
{
    EchoEffect echo;
    echo.SetParameters({0.0f, 1.0f, 0.5f, 0.01f, 0, -1});
    std::vector<float> x(441 * 2, 0.0f);
    x[0] = x[1] = 1.0f;
    RunFx(echo, x, 2, 44100);
    echo.Reset();
    std::vector<float> y(4410 * 2, 0.0f);
    RunFx(echo, y, 2, 44100);
    EXPECT_EQ(MaxAbs(y, 0, y.size()), 0.0);
}

// The control thread sets blocks while the mixing thread processes: no lock,
// no torn block, and the block set last is the one that ends up playing.
TEST(EffectBlocks, ParametersSetWhileAnotherThreadProcesses)
{
    VolumeEffect vol;
    std::atomic<bool> stop{false};
    std::thread control([&] {
        for (int i = 0; !stop.load(); ++i)
            vol.SetParameters({-1, (i & 1) ? 0.5f : 0.25f});
        vol.SetParameters({-1, 0.125f});
    });
    std::vector<float> x(441 * 2);
    for (int block = 0; block < 2000; ++block) {
        std::fill(x.begin(), x.end(), 1.0f);
        vol.Process(x.data(), 441, 2, 44100);
        for (float s : x)
            ASSERT_TRUE(s >= 0.125f && s <= 1.0f) << s;
    }
    stop = true;
    control.join();
    std::vector<float> y(44100 * 2, 1.0f);
    RunFx(vol, y, 2, 44100);
    EXPECT_FLOAT_EQ(y.back(), 0.125f);
    EXPECT_FLOAT_EQ(vol.Parameters().fVolume, 0.125f);
}
