// The three reverbs: decay time (RT60) of the impulse response, decay of the
// high frequencies, and the levels of the direct sound, reflections and tail.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dx8_reverb.h"
#include "effects_test_util.h"
#include "freeverb.h"
#include "i3dl2_reverb.h"

using namespace velmora::effects;
using namespace fxtest;

namespace {

// Impulse response of one channel with the same unit impulse on every channel.
std::vector<float> Impulse(Effect& fx, double seconds, int rate, int channels, int channel = 0)
{
    // Frames times channels, all zero except a unit impulse at frame 0 of every channel.
    std::vector<float> x(static_cast<size_t>(seconds * rate) * channels, 0.0f);
    for (int c = 0; c < channels; ++c)
        x[c] = 1.0f;
    RunFx(fx, x, channels, rate, 512);
    return Channel(x, channels, channel);
}

// The fields go dry, wet, room, damp, width, then two more taking 0 and -1; the freeze test sets
// lMode to 1.
FreeverbParams Freeverb(float room, float damp, float dry = 0.0f, float wet = 3.0f, float width = 1.0f)
{
    return {dry, wet, room, damp, width, 0, -1};
}
// The fields go input gain (dB), mix (dB), time (ms) and high-frequency ratio.
Dx8ReverbParams Dx8(float ms, float ratio, float mixDb = 0.0f, float inDb = 0.0f) { return {inDb, mixDb, ms, ratio}; }
// Levels are in hundredths of a dB (-1200 is -12 dB below), so -10000 mutes the reflections and
// only the late reverb is measured; all other fields keep their defaults.
I3dl2ReverbParams I3dl2(float decay, float ratio)
{
    I3dl2ReverbParams p;
    p.lRoom = 0;
    p.lRoomHF = 0;
    p.flDecayTime = decay;
    p.flDecayHFRatio = ratio;
    p.lReflections = -10000;
    p.lReverb = 0;
    return p;
}

// Returns a factory that holds its own copy of the parameters, so each call builds a new, freshly
// set effect that shares no state with the others.
template <class E, class P>
std::function<std::unique_ptr<Effect>()> Make(P p)
{
    return [p] {
        auto e = std::make_unique<E>();
        e->SetParameters(p);
        return std::unique_ptr<Effect>(std::move(e));
    };
}

// The name becomes the gtest parameter name.
struct DecayCase {
    std::string name;
    std::function<std::unique_ptr<Effect>()> make;
    int rate;
    double rt60;  // asked for, seconds
};
class ReverbDecay : public ::testing::TestWithParam<DecayCase> {};

}  // namespace

// Freeverb example: room 0.3 gives 0.7 + 0.28 x 0.3 = 0.784, -log10(0.784) = 0.1057, and 0.09374 /
// 0.1057 = 0.887 s.
TEST_P(ReverbDecay, Rt60OfTheImpulseResponseIsTheAskedTime)
{
    const DecayCase& k = GetParam();
    auto fx = k.make();
    for (int ch = 0; ch < 2; ++ch) {
        // A new effect for each channel, so both measurements start from an empty reverb.
        auto probe = k.make();
        // Length is 1.6 x RT60 + 0.3 s, e.g. 1.9 s for 1 s; the -35 dB point Rt60 needs comes at
        // about 0.58 x RT60, which leaves margin.
        std::vector<float> ir = Impulse(*probe, 1.6 * k.rt60 + 0.3, k.rate, 2, ch);
        ir[0] = 0.0f;  // the direct sound is not part of the decay
        const double rt = Rt60(ir, k.rate);
        // A 15 % tolerance on the asked-for time.
        EXPECT_NEAR(rt, k.rt60, 0.15 * k.rt60) << k.name << " channel " << ch;
    }
}

// Freeverb's decay follows the room size: 0.09374 s / -log10(0.7 + 0.28 room).
INSTANTIATE_TEST_SUITE_P(
    Table, ReverbDecay,
    ::testing::Values(DecayCase{"FreeverbRoom03", Make<FreeverbEffect>(Freeverb(0.3f, 0.0f)), 44100, 0.8870},
                      DecayCase{"FreeverbRoom05", Make<FreeverbEffect>(Freeverb(0.5f, 0.0f)), 48000, 1.2380},
                      DecayCase{"FreeverbRoom08", Make<FreeverbEffect>(Freeverb(0.8f, 0.0f)), 96000, 2.7307},
                      DecayCase{"Dx8Time500", Make<Dx8ReverbEffect>(Dx8(500.0f, 0.999f)), 44100, 0.5},
                      DecayCase{"Dx8Time1000", Make<Dx8ReverbEffect>(Dx8(1000.0f, 0.999f)), 22050, 1.0},
                      DecayCase{"Dx8Time3000", Make<Dx8ReverbEffect>(Dx8(3000.0f, 0.999f)), 48000, 3.0},
                      DecayCase{"I3dl2Decay05", Make<I3dl2ReverbEffect>(I3dl2(0.5f, 1.0f)), 44100, 0.5},
                      DecayCase{"I3dl2Decay149", Make<I3dl2ReverbEffect>(I3dl2(1.49f, 1.0f)), 48000, 1.49},
                      DecayCase{"I3dl2Decay5", Make<I3dl2ReverbEffect>(I3dl2(5.0f, 1.0f)), 44100, 5.0}),
    [](const ::testing::TestParamInfo<DecayCase>& i) { return i.param.name; });

namespace {
struct BandCase {
    std::string name;
    std::function<std::unique_ptr<Effect>()> make;
    double lowRt, highRt;  // expected RT60 around 300 Hz and around 5 kHz
};
class ReverbBands : public ::testing::TestWithParam<BandCase> {};
}  // namespace

// The high-frequency ratio sets the decay at the 5 kHz reference; the low end
// keeps the main decay time.
TEST_P(ReverbBands, HighFrequencyRatioSetsTheDecayAtTheReference)
{
    const BandCase& k = GetParam();
    const int rate = 48000;
    auto fx = k.make();
    // One impulse response, long enough for the longer of the two expected decays.
    std::vector<float> ir = Impulse(*fx, 1.6 * std::max(k.lowRt, k.highRt) + 0.3, rate, 2);
    ir[0] = 0.0f;
    // Bands are isolated with the twice-run band-pass: Q 1.4 around 300 Hz, and Q 4 around 5 kHz
    // for a narrower high band.
    EXPECT_NEAR(Rt60(BandPass(ir, 300.0, 1.4, rate), rate), k.lowRt, 0.15 * k.lowRt) << k.name;
    EXPECT_NEAR(Rt60(BandPass(ir, 5000.0, 4.0, rate), rate), k.highRt, 0.15 * k.highRt) << k.name;
}

// The expected high-band times are the main time times the ratio: 2.0 x 0.5 = 1.0, 2.5 x 0.2 =
// 0.5, 1.49 x 0.83 = 1.2367, 1.5 x 1.6 = 2.4; a ratio above 1 lengthens the high end.
INSTANTIATE_TEST_SUITE_P(
    Table, ReverbBands,
    ::testing::Values(BandCase{"Dx8Half", Make<Dx8ReverbEffect>(Dx8(2000.0f, 0.5f)), 2.0, 1.0},
                      BandCase{"Dx8Fifth", Make<Dx8ReverbEffect>(Dx8(2500.0f, 0.2f)), 2.5, 0.5},
                      BandCase{"I3dl2Chain", Make<I3dl2ReverbEffect>(I3dl2(1.49f, 0.83f)), 1.49, 1.2367},
                      BandCase{"I3dl2Longer", Make<I3dl2ReverbEffect>(I3dl2(1.5f, 1.6f)), 1.5, 2.4}),
    [](const ::testing::TestParamInfo<BandCase>& i) { return i.param.name; });

// Full damping at room 0.8: the 150 Hz band keeps the 2.7307 s of the room formula, and the 5 kHz
// band must fall in under half that.
TEST(Freeverb, DampingShortensTheHighFrequencies)
{
    const int rate = 44100;
    FreeverbEffect fx;
    fx.SetParameters(Freeverb(0.8f, 1.0f));
    std::vector<float> ir = Impulse(fx, 4.5, rate, 2);
    const double low = Rt60(BandPass(ir, 150.0, 1.4, rate), rate);
    const double high = Rt60(BandPass(ir, 5000.0, 4.0, rate), rate);
    EXPECT_NEAR(low, 2.7307, 0.15 * 2.7307);
    EXPECT_LT(high, 0.5 * low);
}

namespace {
struct LevelCase {
    std::string name;
    std::function<std::unique_ptr<Effect>()> make;
    double dry;    // first sample of the impulse response
    double wetDb;  // energy of everything after it, against the impulse
};
class ReverbLevels : public ::testing::TestWithParam<LevelCase> {};
}  // namespace

TEST_P(ReverbLevels, DirectSoundAndTailLevels)
{
    const LevelCase& k = GetParam();
    const int rate = 44100;
    // A new effect for each channel, as in the decay test.
    for (int ch = 0; ch < 2; ++ch) {
        auto fx = k.make();
        // Eight seconds, long enough for even the largest room here to decay.
        const std::vector<float> ir = Impulse(*fx, 8.0, rate, 2, ch);
        // Frame 0 holds only the direct sound, so it must equal the dry gain.
        EXPECT_NEAR(ir[0], k.dry, 1e-6) << k.name;
        // Energy from frame 1 on, in dB against the unit impulse's energy of 1, within 1.5 dB.
        EXPECT_NEAR(10.0 * std::log10(Energy(ir, 1, ir.size())), k.wetDb, 1.5) << k.name << " channel " << ch;
    }
}

// Room -1000 is -10 dB and reflections -10000 switch them off; every other field keeps its
// default.
I3dl2ReverbParams ChainI3dl2LateOnly()
{
    I3dl2ReverbParams p;  // the chain's values, reflections off
    p.lRoom = -1000;
    p.lRoomHF = 0;
    p.lReflections = -10000;
    return p;
}

// Examples: SmallDark wet 1.5 gives (1.5 / 3)^2 = 0.25 = -6.02 dB; Dx8InGain has a -6 dB input,
// giving a dry of 10^(-6/20) = 0.501187, and -6 + -3 = -9 dB of tail.
INSTANTIATE_TEST_SUITE_P(
    Table, ReverbLevels,
    ::testing::Values(
        // The chain's 30 % mix: dry 0.7, wet 0.9 = (0.9 / 3)^2 = -10.46 dB.
        LevelCase{"FreeverbChain", Make<FreeverbEffect>(Freeverb(0.5f, 0.5f, 0.7f, 0.9f)), 0.7, -10.46},
        LevelCase{"FreeverbBigNarrow", Make<FreeverbEffect>(Freeverb(0.8f, 0.0f, 0.0f, 3.0f, 0.0f)), 0.0, 0.0},
        LevelCase{"FreeverbSmallDark", Make<FreeverbEffect>(Freeverb(0.2f, 1.0f, 1.0f, 1.5f, 0.5f)), 1.0, -6.02},
        LevelCase{"Dx8Chain", Make<Dx8ReverbEffect>(Dx8(1000.0f, 0.5f, -10.0f)), 1.0, -10.0},
        LevelCase{"Dx8InGain", Make<Dx8ReverbEffect>(Dx8(2500.0f, 0.999f, -3.0f, -6.0f)), 0.501187, -9.0},
        LevelCase{"I3dl2ChainLate", Make<I3dl2ReverbEffect>(ChainI3dl2LateOnly()), 1.0, -8.0}),
    [](const ::testing::TestParamInfo<LevelCase>& i) { return i.param.name; });

// Reflections: their own level, starting exactly at the reflections delay;
// the late tail starts no earlier than the reverb delay after them.
TEST(I3dl2, ReflectionsAndLateReverbLevelsAndDelays)
{
    const int rate = 48000;
    I3dl2ReverbParams p = ChainI3dl2LateOnly();
    p.lRoom = -500;
    p.lReflections = -1500;
    // The late reverb is muted here, so only the reflections reach the output.
    p.lReverb = -10000;
    p.flReflectionsDelay = 0.02f;
    {
        I3dl2ReverbEffect fx;
        fx.SetParameters(p);
        const std::vector<float> ir = Impulse(fx, 0.2, rate, 2);
        // 0.02 x 48000 = 960 frames; frames 1 to 959 must be exactly zero.
        const size_t first = static_cast<size_t>(0.02 * rate);
        EXPECT_EQ(MaxAbs(ir, 1, first), 0.0);
        EXPECT_GT(std::fabs(ir[first]), 0.01);
        // -10 dB of room + reflections; the late part is at -100 dB.
        EXPECT_NEAR(10.0 * std::log10(Energy(ir, 1, ir.size())), -20.0, 0.2);
    }
    // The second pass turns it around: reflections off, late reverb at full level, delayed 50 ms
    // after the reflections.
    p.lReflections = -10000;
    p.lReverb = 0;
    p.flReverbDelay = 0.05f;
    {
        I3dl2ReverbEffect fx;
        fx.SetParameters(p);
        const std::vector<float> ir = Impulse(fx, 4.0, rate, 2);
        // 20 ms reflections delay + 50 ms reverb delay = 70 ms = 3360 frames.
        const size_t lateStart = static_cast<size_t>(0.07 * rate);
        EXPECT_LT(MaxAbs(ir, 1, lateStart), 1e-4);  // only the -100 dB reflections
        // Tail energy from its start, expected at -5 dB within 1.5 dB.
        EXPECT_NEAR(10.0 * std::log10(Energy(ir, lateStart, ir.size())), -5.0, 1.5);
    }
}

TEST(I3dl2, RoomHfAttenuatesTheHighEnd)
{
    const int rate = 48000;
    I3dl2ReverbParams p = ChainI3dl2LateOnly();
    p.lRoom = 0;
    p.lReverb = -10000;
    p.lReflections = 0;
    p.lRoomHF = -1200;  // -12 dB at the 5 kHz reference
    // Two effects that differ only in lRoomHF, so the energy ratio in each band shows what that
    // one field does.
    I3dl2ReverbEffect dark, bright;
    dark.SetParameters(p);
    p.lRoomHF = 0;
    bright.SetParameters(p);
    std::vector<float> a = Impulse(dark, 0.2, rate, 2), b = Impulse(bright, 0.2, rate, 2);
    // The direct sound would be equal in both, so it is removed before comparing.
    a[0] = b[0] = 0.0f;
    // Energy ratio in a narrow band at 5 kHz (Q 8) and a wide band at 100 Hz (Q 2).
    const double hf = 10.0 * std::log10(Energy(BandPass(a, 5000.0, 8.0, rate), 0, a.size()) /
                                        Energy(BandPass(b, 5000.0, 8.0, rate), 0, b.size()));
    const double lf = 10.0 * std::log10(Energy(BandPass(a, 100.0, 2.0, rate), 0, a.size()) /
                                        Energy(BandPass(b, 100.0, 2.0, rate), 0, b.size()));
    // Only the high band may drop, by about the 12 dB that was set.
    EXPECT_NEAR(hf, -12.0, 1.0);
    EXPECT_NEAR(lf, 0.0, 0.5);
}

// Six channels: each gets the full tail level, and neighbours carry
// different tails (a correlated tail would collapse to the middle).
TEST(Reverbs, EveryChannelGetsItsOwnTail)
{
    // Six interleaved channels, each with a unit impulse at frame 0.
    const int rate = 44100, ch = 6;
    std::vector<std::unique_ptr<Effect>> all;
    // The factory is called at once; each effect keeps its own parameters.
    all.push_back(Make<FreeverbEffect>(Freeverb(0.5f, 0.5f))());
    all.push_back(Make<Dx8ReverbEffect>(Dx8(1000.0f, 0.5f))());
    all.push_back(Make<I3dl2ReverbEffect>(I3dl2(1.0f, 0.83f))());
    for (auto& fx : all) {
        std::vector<float> x(static_cast<size_t>(3.0 * rate) * ch, 0.0f);
        for (int c = 0; c < ch; ++c)
            x[c] = 1.0f;
        RunFx(*fx, x, ch, rate);
        std::vector<std::vector<float>> tails;
        for (int c = 0; c < ch; ++c) {
            tails.push_back(Channel(x, ch, c));
            // The direct sample is removed so only the tail's energy is counted.
            tails.back()[0] = 0.0f;
            // Each channel's tail must carry about unit energy, within 1.5 dB of 0 dB.
            EXPECT_NEAR(10.0 * std::log10(Energy(tails.back(), 0, tails.back().size())), 0.0, 1.5)
                << static_cast<int>(fx->Kind()) << " channel " << c;
        }
        // Normalised zero-lag correlation of neighbouring channels: 1 for identical tails and 0
        // for unrelated ones; each pair must stay below 0.3.
        for (int c = 1; c < ch; ++c) {
            double xy = 0, xx = 0, yy = 0;
            for (size_t i = 0; i < tails[0].size(); ++i) {
                xy += static_cast<double>(tails[c - 1][i]) * tails[c][i];
                xx += static_cast<double>(tails[c - 1][i]) * tails[c - 1][i];
                yy += static_cast<double>(tails[c][i]) * tails[c][i];
            }
            EXPECT_LT(std::fabs(xy / std::sqrt(xx * yy)), 0.3)
                << static_cast<int>(fx->Kind()) << " channels " << c - 1 << "," << c;
        }
    }
}

TEST(Freeverb, FreezeSustainsTheTailAndTakesNoNewInput)
{
    const int rate = 44100;
    FreeverbEffect fx;
    fx.SetParameters(Freeverb(0.5f, 0.5f));
    std::vector<float> tone = Sine(500.0, 0.5, 0.5, rate, 2);
    // Half a second of a 500 Hz tone fills the tail before freezing.
    RunFx(fx, tone, 2, rate);
    FreeverbParams frozen = Freeverb(0.5f, 0.5f);
    // lMode 1 freezes the reverb.
    frozen.lMode = 1;
    fx.SetParameters(frozen);
    std::vector<float> a(static_cast<size_t>(rate) * 2, 0.0f), b(static_cast<size_t>(rate) * 2, 0.0f);
    // One second of silence while frozen: the tail must keep sounding.
    RunFx(fx, a, 2, rate);
    // A loud tone while frozen must not reach the tail (the dry mix is 0).
    b = Sine(3000.0, 0.9, 1.0, rate, 2);
    const std::vector<float> ref = b;
    RunFx(fx, b, 2, rate);
    // Energy of the second halves; a ratio near 0 dB means the frozen tail has neither decayed nor
    // grown over the next second.
    const double early = Energy(a, a.size() / 2, a.size()), late = Energy(b, b.size() / 2, b.size());
    EXPECT_NEAR(10.0 * std::log10(late / early), 0.0, 1.0);
    // The tone's 3 kHz band in the output must stay more than 30 dB (1e-3) below the same band of
    // the tone itself.
    EXPECT_LT(Energy(BandPass(Channel(b, 2, 0), 3000.0, 8.0, rate), 0, b.size() / 2),
              1e-3 * Energy(BandPass(Channel(ref, 2, 0), 3000.0, 8.0, rate), 0, b.size() / 2));
}
