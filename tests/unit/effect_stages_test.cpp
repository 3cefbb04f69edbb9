// The spectral and 3D stages on a playing stream: the mixing thread never
// makes an engine itself, a 3D mode change (by key or by preset) while 3D
// plays leaves the stage rendering, and a stage that has nothing to fade (a
// mono channel, a 3D blend of 0, no impulse response) comes off at once
// instead of holding the window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/settings_file.h"
#include "playback/effects/center_cancel_engine.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_presets.h"
#include "shell/command_ids.h"
#include "spatial_test_support.h"

using namespace spatial_test;

namespace {

class Stages : public PlayingTone {
protected:
    // Waits until the mixing thread has played this much more of the stream.
    bool PlaysOn(QWORD bytes)
    {
        QWORD from = BASS_ChannelGetPosition(gOutputStream, BASS_POS_BYTE);
        return Until([&] { return BASS_ChannelGetPosition(gOutputStream, BASS_POS_BYTE) > from + bytes; });
    }
};

}  // namespace

// First in this program: nothing has made the engines yet.
TEST_F(Stages, TheMixingThreadNeverMakesAnEngine)
{
    ASSERT_EQ(CurrentSpatialRenderer(), nullptr);
    ASSERT_EQ(CurrentConvolutionReverb(), nullptr);
    ASSERT_EQ(GetCenterCanceller(), nullptr);
    Tone tone;
    Play(tone);
    // The processors on their own, without the attaching that makes their
    // engines on the UI thread.
    for (DSPPROC* proc : {SpatialAudioDspProc, ConvolutionDspProc, CenterCancelDspProc})
        ASSERT_NE(BASS_ChannelSetDSP(gOutputStream, proc, nullptr, kEffectPriority), 0u);
    ASSERT_TRUE(PlaysOn(32768));
    EXPECT_EQ(CurrentSpatialRenderer(), nullptr);
    EXPECT_EQ(CurrentConvolutionReverb(), nullptr);
    EXPECT_EQ(GetCenterCanceller(), nullptr);
}

TEST_F(Stages, ThreeDRendersOnAfterAModeChangeWhilePlaying)
{
    // Each effect the library creates takes a while, as a large HRTF would:
    // the rebuild spans many mixing blocks, which pass dry meanwhile.
    DeleteFileW(ResolveSettingsPath().c_str());
    LoadSettingsFile(ResolveSettingsPath());
    SetEffectValue(PARAM_SPATIAL_MODE, 1.0f);
    gEffectEnabled[FX_SPATIAL_AUDIO] = 1;
    ASSERT_TRUE(SaveEffectPreset(L"Surround"));
    gEffectEnabled[FX_SPATIAL_AUDIO] = 0;
    SetEffectValue(PARAM_SPATIAL_MODE, 0.0f);

    struct Case {
        const char* how;
        void (*change)();
        const char* said;
    } const cases[] = {
        {"key",
         [] {
             gCurrentEffectParam = PARAM_SPATIAL_MODE;
             SendMessageW(gMainWindow, WM_COMMAND, IDM_EFFECT_UP, 0);
         },
         "3D Mode: 5.1 Surround"},
        {"preset", [] { SendMessageW(gMainWindow, WM_COMMAND, IDM_PRESET_LOAD_FIRST, 0); }, "Loaded preset Surround"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(UseStandin(L"working"));
        SetEffectValue(PARAM_SPATIAL_MODE, 0.0f);
        Tone tone;
        Play(tone);
        Command(IDM_TOGGLE_3D_AUDIO);
        ASSERT_TRUE(Heard("3D Audio enabled")) << c.how;
        ASSERT_TRUE(Until([] { return RendersSoundAfter(0); })) << c.how;

        SetEnv("PHONON_STANDIN_SLOW_MS", "40");
        c.change();
        SetEnv("PHONON_STANDIN_SLOW_MS", nullptr);
        EXPECT_TRUE(Heard(c.said)) << c.how;
        EXPECT_EQ(GetEffectValue(PARAM_SPATIAL_MODE), 1.0f) << c.how;
        const int before = int(Applies().size());
        EXPECT_TRUE(Until([&] { return RendersSoundAfter(before); })) << c.how << ": the stage passes the sound dry";
        EXPECT_TRUE(IsEffectEnabled(FX_SPATIAL_AUDIO)) << c.how;
        Stop();
    }
}

TEST_F(Stages, AStageWithNothingToFadeComesOffAtOnce)
{
    struct Case {
        const char* what;
        int slot;
        int chans;
        float spatialBlend;
        const char* off;
    } const cases[] = {
        {"3D on a mono file", FX_SPATIAL_AUDIO, 1, 100.0f, "3D Audio disabled"},
        {"3D at a blend of 0", FX_SPATIAL_AUDIO, 2, 0.0f, "3D Audio disabled"},
        {"centre cancel on a mono file", FX_CENTER_CANCEL, 1, 100.0f, "Center Cancel disabled"},
        {"convolution on a mono file", FX_CONVOLUTION, 1, 100.0f, "Convolution disabled"},
        {"convolution without an impulse response", FX_CONVOLUTION, 2, 100.0f, "Convolution disabled"},
    };
    ASSERT_TRUE(UseStandin(L"working"));
    for (const Case& c : cases) {
        SetEffectValue(PARAM_SPATIAL_BLEND, c.spatialBlend);
        SetEffectValue(PARAM_CENTER_CANCEL, 100.0f);
        Tone tone;
        tone.chans = c.chans;
        Play(tone);
        ToggleEffect(c.slot);
        ASSERT_TRUE(IsEffectEnabled(c.slot)) << c.what;
        // The stage has seen the stream for a while.
        ASSERT_TRUE(PlaysOn(32768)) << c.what;

        const ULONGLONG start = GetTickCount64();
        ToggleEffect(c.slot);
        const ULONGLONG held = GetTickCount64() - start;
        EXPECT_LT(held, 150u) << c.what << ": the window was held waiting for a fade";
        EXPECT_TRUE(Heard(c.off)) << c.what;
        EXPECT_FALSE(IsSlotAttached(c.slot)) << c.what;
        Stop();
    }
}
