// Echo and volume: measured on impulses and steady signals.
#include <gtest/gtest.h>

#include "echo_effect.h"
#include "effects_test_util.h"
#include "volume_effect.h"

using namespace velmora::effects;
using namespace fxtest;

namespace {

// One table row: the sample rate, the delay in seconds, the feedback factor, and the wet and dry
// gains.
struct EchoCase {
    int rate;
    float delay, feedback, wet, dry;
};

class EchoImpulse : public ::testing::TestWithParam<EchoCase> {};

}  // namespace

// A unit impulse comes back every `delay` seconds: wet, wet x fb, wet x fb^2...
// and there is nothing in between.
TEST_P(EchoImpulse, RepeatsAtTheDelayWithTheFeedbackGain)
{
    const EchoCase& k = GetParam();
    const int ch = 2;
    EchoEffect echo;
    // The fields go dry, wet, feedback, delay, stereo flag, channel mask; 0 turns the stereo
    // crossing off, and the other tests treat the mask as bits, with -1 setting all of them.
    echo.SetParameters({k.dry, k.wet, k.feedback, k.delay, 0, -1});
    // The delay is rounded to whole frames, so the repeats fall on exact indices: 0.3 s at 44100
    // Hz gives 13230 frames, and 0.01 s at 48000 Hz gives 480.
    const int d = static_cast<int>(std::lround(k.delay * k.rate));
    const int repeats = 4;
    // Five delays plus 10 frames, so the fourth repeat at 4 x d is still inside the buffer.
    std::vector<float> x(static_cast<size_t>(d * (repeats + 1) + 10) * ch, 0.0f);
    x[0] = x[1] = 1.0f;
    // 512-frame blocks rather than the helper's default of 441.
    RunFx(echo, x, ch, k.rate, 512);
    const std::vector<float> left = Channel(x, ch, 0);
    // The wet part only arrives d frames later, so frame 0 holds the dry gain alone.
    EXPECT_FLOAT_EQ(left[0], k.dry);
    double expected = k.wet;
    // Repeat r has wet x feedback^(r-1): with feedback -0.6 the sign alternates, and with feedback
    // 0 every repeat after the first must be zero.
    for (int r = 1; r <= repeats; ++r) {
        EXPECT_NEAR(left[static_cast<size_t>(r) * d], expected, 1e-5) << "repeat " << r;
        expected *= k.feedback;
    }
    double between = 0.0;
    // Starts at 1 to skip the direct sound; every frame that is not a multiple of d must be
    // silent.
    for (size_t i = 1; i < left.size(); ++i)
        if (i % d != 0)
            between = std::max(between, std::fabs(static_cast<double>(left[i])));
    EXPECT_LT(between, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, EchoImpulse,
                         ::testing::Values(EchoCase{44100, 0.3f, 0.4f, 0.3f, 0.7f},
                                           EchoCase{48000, 0.01f, 0.9f, 1.0f, 0.0f},
                                           EchoCase{8000, 2.0f, 0.5f, 0.5f, 1.0f},
                                           EchoCase{192000, 0.05f, 0.0f, 0.8f, 0.2f},
                                           EchoCase{44100, 0.1f, -0.6f, 0.5f, 0.5f}));

// With bStereo the repeats alternate between the two channels of a pair.
TEST(Echo, StereoRepeatsCrossBetweenThePair)
{
    // d = 0.1 s x 44100 = 4410, which matches the delay set below.
    const int rate = 44100, ch = 2, d = 4410;
    EchoEffect echo;
    // Stereo flag 1, with wet and feedback both 0.5, so each repeat halves and changes side.
    echo.SetParameters({1.0f, 0.5f, 0.5f, 0.1f, 1, -1});
    std::vector<float> x(static_cast<size_t>(4 * d + 10) * ch, 0.0f);
    x[0] = 1.0f;  // left only
    RunFx(echo, x, ch, rate);
    const auto l = Channel(x, ch, 0), r = Channel(x, ch, 1);
    // The impulse was left only: left at d, right at 2d, left at 3d, and the other side stays at
    // zero at each of those frames.
    EXPECT_NEAR(l[d], 0.5, 1e-6);
    EXPECT_NEAR(r[d], 0.0, 1e-6);
    EXPECT_NEAR(r[2 * d], 0.25, 1e-6);
    EXPECT_NEAR(l[2 * d], 0.0, 1e-6);
    EXPECT_NEAR(l[3 * d], 0.125, 1e-6);
    EXPECT_NEAR(r[3 * d], 0.0, 1e-6);
}

TEST(Echo, UnselectedChannelsPassUnchanged)
{
    EchoEffect echo;
    // Mask 2 selects only channel 1; channel 0 must come out bit for bit as it went in.
    echo.SetParameters({0.5f, 0.5f, 0.5f, 0.01f, 0, 2});  // channel 1 only
    std::vector<float> x = Sine(300.0, 0.5, 0.2, 44100, 2), y = x;
    RunFx(echo, y, 2, 44100);
    EXPECT_EQ(Channel(x, 2, 0), Channel(y, 2, 0));
    EXPECT_NE(Channel(x, 2, 1), Channel(y, 2, 1));
}

TEST(Echo, DelayChangeMovesTheRepeats)
{
    const int rate = 44100, ch = 1;
    EchoEffect echo;
    // Dry 0, wet 1 and feedback 0 turn the output into one delayed copy of the input.
    echo.SetParameters({0.0f, 1.0f, 0.0f, 0.3f, 0, -1});
    std::vector<float> warm(rate, 0.0f);
    // One second of silence at the 0.3 s delay fills the delay line before the delay is changed.
    RunFx(echo, warm, ch, rate);
    echo.SetParameters({0.0f, 1.0f, 0.0f, 0.05f, 0, -1});
    // Let the change settle, then the impulse comes back after 50 ms.
    std::vector<float> settle(rate / 10, 0.0f);
    // The test requires the 50 ms delay to be fully in effect after these 100 ms of silence.
    RunFx(echo, settle, ch, rate);
    std::vector<float> x(rate / 2, 0.0f);
    x[0] = 1.0f;
    RunFx(echo, x, ch, rate);
    // 2205 = 0.05 x 44100 is the new delay; 13230 = 0.3 x 44100 is the old one, where nothing may
    // come back.
    EXPECT_NEAR(x[2205], 1.0, 1e-6);
    EXPECT_NEAR(x[13230], 0.0, 1e-6);
}

// The parameter is the linear gain.
class VolumeGain : public ::testing::TestWithParam<float> {};

TEST_P(VolumeGain, MultipliesEverySampleByTheGain)
{
    const float v = GetParam();
    VolumeEffect vol;
    // Channel mask -1, then the gain.
    vol.SetParameters({-1, v});
    std::vector<float> x = Sine(1000.0, 0.25, 0.1, 48000, 2), y = x;
    RunFx(vol, y, 2, 48000);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ(y[i], x[i] * v) << i;
}

// Gains from silence through unity up to 16x; 0.1778 is about -15 dB.
INSTANTIATE_TEST_SUITE_P(Table, VolumeGain, ::testing::Values(0.0f, 0.1778f, 0.5f, 1.0f, 2.5f, 16.0f));

TEST(Volume, UnityIsBitIdenticalAndChangesRampOverTwentyMilliseconds)
{
    const int rate = 48000;
    VolumeEffect vol;
    std::vector<float> x = Sine(1000.0, 0.5, 0.05, rate, 1), y = x;
    // A VolumeEffect with no parameters set must pass the signal unchanged, so it starts at unity
    // gain.
    RunFx(vol, y, 1, rate);
    EXPECT_EQ(x, y);

    vol.SetParameters({-1, 0.25f});
    std::vector<float> ones(static_cast<size_t>(rate) / 10, 1.0f);
    RunFx(vol, ones, 1, rate);
    // 20 ms at 48 kHz is 960 frames.
    const size_t ramp = static_cast<size_t>(0.02 * rate);
    // The ramp starts from the old gain of 1, so the first output sample is still close to 1.
    EXPECT_GT(ones[0], 0.95f);
    // Inside the ramp the level may only fall or stay.
    for (size_t i = 1; i < ramp; ++i)
        ASSERT_LE(ones[i], ones[i - 1]);
    // By frame 960 the ramp has reached the new gain exactly.
    EXPECT_FLOAT_EQ(ones[ramp], 0.25f);
    EXPECT_FLOAT_EQ(ones.back(), 0.25f);
}
