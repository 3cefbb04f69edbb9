// uses: desktop_and_sink
// The parameter table, the walk, the value keys, the switches and every
// spoken format, heard through the speech transcript.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/media_open.h"
#include "playback/player_streams.h"
#include "foundation/app_window.h"
#include "foundation/window_messages.h"
#include "foundation/paths.h"
#include "test_window.h"

namespace {

// Fixture for the key tests: each test gets a speech transcript file, a routing window installed
// as gMainWindow and a running speech queue, so every spoken line can be read back with Heard.
class EffectKeys : public ::testing::Test {
protected:
    // The window is created and stored in gMainWindow before InitSpeechQueue runs, and ResetState
    // comes last so each test starts from the same globals whatever an earlier test left behind.
    void SetUp() override
    {
        wchar_t folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        // The transcript lives in the current directory as speech.txt; Heard reads its entries
        // back.
        transcript_ = test_window::StartTranscript(std::wstring(folder) + L"\\speech.txt");
        window_ = test_window::CreateRoutingWindow(L"EffectKeysSpeech");
        // ASSERT_NE inside SetUp ends the test at once if the window could not be made, so no key
        // is pressed without a window to speak through.
        ASSERT_NE(window_, nullptr);
        gMainWindow = window_;
        InitSpeechQueue();
        ResetState();
    }
    // Static so the scenario loop can call it again between scenarios; it puts the shared globals
    // back to a state with no effects on, no amplification, linear rate steps, speech on and only
    // Volume in the walk.
    static void ResetState()
    {
        gOutputStream = 0;
        gIsLiveStream = false;
        gAllowAmplify = false;
        gLegacyVolume = false;
        gSpeakEffect = true;
        gVolumeStep = 0.05f;
        gRateStepMode = 0;
        gVolume = 1.0f;
        gPitch = 0.0f;
        gTempo = 0.0f;
        gRate = 1.0f;
        gReverbAlgorithm = REVERB_OFF;
        // Clearing every slot first and then setting slot 0 leaves Volume as the only stream
        // parameter in the walk, which is why a bare next press still says "Volume 100%".
        for (bool& on : gStreamParamInCycle)
            on = false;
        gStreamParamInCycle[0] = true;
        // Every effect slot is switched off, so reverb and the other effect rows join the walk
        // only when a scenario's setup turns them on.
        for (auto& on : gEffectEnabled)
            on = 0;
        gCurrentEffectParam = PARAM_VOLUME;
        // Runs after the globals are set so the effect rows get their table defaults, such as Echo
        // Delay 300 or Comp Ratio 4, before any key is pressed.
        SetDefaultEffectValues();
    }
    void TearDown() override
    {
        // Teardown undoes SetUp in reverse: the speech queue stops before its window is destroyed
        // and the global handle is cleared.
        ShutdownSpeechQueue();
        DestroyWindow(window_);
        gMainWindow = nullptr;
    }
    // "1<TAB>text" for every line said since the last call.
    std::vector<std::string> Heard()
    {
        // Pumping messages first lets queued speech reach the transcript before it is read, so a
        // line said by the last press is not missed.
        test_window::PumpMessages();
        std::vector<std::string> texts = test_window::TranscriptEntries(transcript_);
        // std::min keeps the start iterator inside the vector if the transcript has fewer entries
        // than seen_, giving an empty result instead of a position past the end.
        std::vector<std::string> fresh(texts.begin() + std::min(seen_, texts.size()), texts.end());
        // Recording the full count makes the next call return only lines said after this one.
        seen_ = texts.size();
        return fresh;
    }

    std::wstring transcript_;
    HWND window_ = nullptr;
    // Number of transcript entries already handed out by Heard.
    size_t seen_ = 0;
};

// One key action: the label appears only in failure messages and press runs the key's function.
struct Key {
    const char* label;
    std::function<void()> press;
};
// Next and prev walk the parameters with +1 and -1, up and down change the current value by one
// step, and reset, min and max jump to the table's default and limits.
const Key kNext{"next", [] { CycleEffectParameter(+1); }};
const Key kPrev{"prev", [] { CycleEffectParameter(-1); }};
const Key kUp{"up", [] { AdjustEffectParameter(+1); }};
const Key kDown{"down", [] { AdjustEffectParameter(-1); }};
const Key kReset{"reset", [] { ResetEffectParameter(); }};
const Key kMin{"min", [] { SetEffectParameterToMinimum(); }};
const Key kMax{"max", [] { SetEffectParameterToMaximum(); }};

// One key press with the line it should produce and, when id is not -1, the value that parameter
// must hold afterwards.
struct Step {
    Key key;
    const char* heard;  // "" when nothing is said
    int id;             // the parameter whose value is checked, -1 none
    // Compared with a tolerance relative to its size, so float steps such as 0.95 need not match
    // exactly.
    float value;
};

// A named run of steps; setup changes the globals after ResetState and before the first step.
struct Scenario {
    const char* name;
    std::function<void()> setup;
    std::vector<Step> steps;
};

}  // namespace

// Checks every row of the parameter table field by field against the list below, then checks both
// ids just outside the range.
TEST(EffectTable, HasTheThirtyEightRowsInIdOrder)
{
    // Group -1 marks the four stream rows (volume, pitch, tempo, rate), the reverb rows share
    // group 0, and the other effects use groups 1 to 7.
    struct Row {
        int id;
        int paramId;
        const char* name;
        const char* unit;
        float minValue, maxValue, step, defaultValue;
        int group;
    } const expected[] = {
        {0, PARAM_VOLUME, "Volume", "%", 0, 4, 0.02, 1, -1},
        {1, PARAM_PITCH, "Pitch", " semitones", -12, 12, 1, 0, -1},
        {2, PARAM_TEMPO, "Tempo", "%", -75, 200, 5, 0, -1},
        {3, PARAM_RATE, "Rate", "x", 0.25, 4, 0.01, 1, -1},
        {4, PARAM_REVERB_MIX, "Reverb Mix", "%", 0, 100, 5, 30, 0},
        {5, PARAM_REVERB_ROOM, "Reverb Room", "%", 0, 100, 5, 50, 0},
        {6, PARAM_REVERB_DAMP, "Reverb Damp", "%", 0, 100, 5, 50, 0},
        {7, PARAM_DX8_REVERB_TIME, "DX8 Reverb Time", "ms", 1, 3000, 100, 1000, 0},
        {8, PARAM_DX8_REVERB_HF_RATIO, "DX8 HF Ratio", "", 0.001, 0.999, 0.1, 0.5, 0},
        {9, PARAM_DX8_REVERB_MIX, "DX8 Reverb Mix", "dB", -96, 0, 3, -10, 0},
        {10, PARAM_I3DL2_ROOM, "I3DL2 Room", "mB", -10000, 0, 500, -1000, 0},
        {11, PARAM_I3DL2_DECAY_TIME, "I3DL2 Decay", "s", 0.1, 20, 0.5, 1.49, 0},
        {12, PARAM_I3DL2_DIFFUSION, "I3DL2 Diffusion", "%", 0, 100, 5, 100, 0},
        {13, PARAM_I3DL2_DENSITY, "I3DL2 Density", "%", 0, 100, 5, 100, 0},
        {14, PARAM_ECHO_DELAY, "Echo Delay", "ms", 10, 2000, 50, 300, 1},
        {15, PARAM_ECHO_FEEDBACK, "Echo Feedback", "%", 0, 90, 5, 40, 1},
        {16, PARAM_ECHO_MIX, "Echo Mix", "%", 0, 100, 5, 30, 1},
        {17, PARAM_EQ_PREAMP, "EQ Preamp", "dB", -15, 0, 1, 0, 2},
        {18, PARAM_EQ_BASS, "EQ Bass", "dB", -15, 15, 1, 0, 2},
        {19, PARAM_EQ_MID, "EQ Mid", "dB", -15, 15, 1, 0, 2},
        {20, PARAM_EQ_TREBLE, "EQ Treble", "dB", -15, 15, 1, 0, 2},
        {21, PARAM_COMP_THRESHOLD, "Comp Threshold", "dB", -60, 0, 3, -20, 3},
        {22, PARAM_COMP_RATIO, "Comp Ratio", ":1", 1, 20, 1, 4, 3},
        {23, PARAM_COMP_ATTACK, "Comp Attack", "ms", 0.01, 500, 10, 20, 3},
        {24, PARAM_COMP_RELEASE, "Comp Release", "ms", 10, 2000, 50, 200, 3},
        {25, PARAM_COMP_GAIN, "Comp Gain", "dB", -20, 20, 1, 0, 3},
        {26, PARAM_STEREO_WIDTH, "Stereo Width", "%", 0, 200, 10, 100, 4},
        {27, PARAM_CENTER_CANCEL, "Center Cancel", "%", -100, 100, 10, 0, 5},
        {28, PARAM_CONVOLUTION_MIX, "Conv Mix", "%", 0, 100, 5, 50, 6},
        {29, PARAM_CONVOLUTION_GAIN, "Conv Gain", "dB", -20, 20, 1, 0, 6},
        {30, PARAM_SPATIAL_BLEND, "3D Blend", "%", 0, 100, 5, 100, 7},
        {31, PARAM_SPATIAL_WIDTH, "3D Width", " deg", 15, 90, 5, 45, 7},
        {32, PARAM_SPATIAL_ROTATION, "3D Rotation", " deg", -180, 180, 5, 0, 7},
        {33, PARAM_SPATIAL_MODE, "3D Mode", "", 0, 1, 1, 0, 7},
        {34, PARAM_SPATIAL_REAR_CENTER, "3D Rear Speaker", "", 0, 1, 1, 1, 7},
        {35, PARAM_SPATIAL_X, "3D Listener X", "", -50, 50, 1, 0, 7},
        {36, PARAM_SPATIAL_Y, "3D Listener Y", "", -50, 50, 1, 0, 7},
        {37, PARAM_SPATIAL_Z, "3D Listener Z", "", -50, 50, 1, 0, 7},
    };
    // Ties the list length to kEffectParamCount, so adding a parameter fails to compile until it
    // gets a row here.
    static_assert(sizeof(expected) / sizeof(expected[0]) == kEffectParamCount);
    for (const Row& row : expected) {
        const EffectParameter* got = FindEffectParameter(row.id);
        ASSERT_NE(got, nullptr) << row.id;
        EXPECT_EQ(got->id, row.id);
        // The PARAM constant must equal the row's position, so code can index the table by a PARAM
        // value.
        EXPECT_EQ(row.paramId, row.id);
        EXPECT_STREQ(got->name, row.name);
        EXPECT_STREQ(got->unit, row.unit) << row.name;
        // Exact float comparison works because both sides come from the same literals rounded to
        // float, for example 0.02 for the volume step.
        EXPECT_EQ(got->minValue, row.minValue) << row.name;
        EXPECT_EQ(got->maxValue, row.maxValue) << row.name;
        EXPECT_EQ(got->step, row.step) << row.name;
        EXPECT_EQ(got->defaultValue, row.defaultValue) << row.name;
        EXPECT_EQ(got->group, row.group) << row.name;
    }
    // Ids are accepted only from 0 to 37; -1 and 38, one past the last row, must give nullptr.
    EXPECT_EQ(FindEffectParameter(-1), nullptr);
    EXPECT_EQ(FindEffectParameter(38), nullptr);
}

// Runs each scenario as a series of presses, checking the one spoken line and the resulting value
// after every press.
TEST_F(EffectKeys, KeysSpeakAndSetValues)
{
    const Scenario scenarios[] = {
        {"volume only, no effect",
         [] {},
         {{kNext, "Volume 100%", PARAM_VOLUME, 1.0f},
          {kPrev, "Volume 100%", PARAM_VOLUME, 1.0f},
          {kDown, "Volume 95%", PARAM_VOLUME, 0.95f},
          {kUp, "Volume 100%", PARAM_VOLUME, 1.0f},
          {kUp, "Volume 100%", PARAM_VOLUME, 1.0f},
          {kMax, "Volume 100%", PARAM_VOLUME, 1.0f},
          {kMin, "Volume 0%", PARAM_VOLUME, 0.0f},
          {kDown, "Volume 0%", PARAM_VOLUME, 0.0f},
          {kReset, "Volume 100%", PARAM_VOLUME, 1.0f}}},
        {"volume with amplification",
         [] { gAllowAmplify = true; },
         {{kUp, "Volume 105%", PARAM_VOLUME, 1.05f},
          {kMax, "Volume 400%", PARAM_VOLUME, 4.0f},
          {kUp, "Volume 400%", PARAM_VOLUME, 4.0f}}},
        {"the walk stops at both ends",
         [] { gStreamParamInCycle[1] = gStreamParamInCycle[2] = true; },
         {{kNext, "Pitch +0 semitones", -1, 0},
          {kNext, "Tempo 0%", -1, 0},
          {kNext, "Tempo 0%", -1, 0},
          {kUp, "Tempo 5%", PARAM_TEMPO, 5.0f},
          {kMax, "Tempo 200%", PARAM_TEMPO, 200.0f},
          {kPrev, "Pitch +0 semitones", -1, 0},
          {kDown, "Pitch -1 semitones", PARAM_PITCH, -1.0f},
          {kMin, "Pitch -12 semitones", PARAM_PITCH, -12.0f},
          {kPrev, "Volume 100%", -1, 0},
          {kPrev, "Volume 100%", -1, 0}}},
        {"rate in semitone steps",
         [] {
             // Volume leaves the walk and Rate joins it; mode 1 multiplies the rate by 2^(1/12) ≈
             // 1.0594631 per step, so up from 1.0 says "1.06x" and down says 1/1.0594631 ≈
             // "0.94x", clamped at 0.25 and 4.
             gStreamParamInCycle[0] = false;
             gStreamParamInCycle[3] = true;
             gRateStepMode = 1;
         },
         {{kUp, "Rate 1.06x", PARAM_RATE, 1.0594631f},
          {kReset, "Rate 1.00x", PARAM_RATE, 1.0f},
          {kDown, "Rate 0.94x", PARAM_RATE, 1.0f / 1.0594631f},
          {kMin, "Rate 0.25x", PARAM_RATE, 0.25f},
          {kDown, "Rate 0.25x", PARAM_RATE, 0.25f},
          {kMax, "Rate 4.00x", PARAM_RATE, 4.0f},
          {kUp, "Rate 4.00x", PARAM_RATE, 4.0f}}},
        {"rate in linear steps",
         [] {
             // gRateStepMode stays 0 from ResetState, so up adds the table's 0.01 step: 1.00
             // becomes 1.01.
             gStreamParamInCycle[0] = false;
             gStreamParamInCycle[3] = true;
         },
         {{kUp, "Rate 1.01x", PARAM_RATE, 1.01f}}},
        {"live stream refuses tempo and rate",
         [] {
             // Setting gCurrentEffectParam directly makes Tempo current without a walk; on a live
             // stream tempo and rate refuse value changes but can still be walked to, while Pitch
             // still changes.
             gIsLiveStream = true;
             gStreamParamInCycle[0] = false;
             gStreamParamInCycle[1] = gStreamParamInCycle[2] = gStreamParamInCycle[3] = true;
             gCurrentEffectParam = PARAM_TEMPO;
         },
         {{kUp, "Not available for live streams", PARAM_TEMPO, 0.0f},
          {kNext, "Rate 1.00x", -1, 0},
          {kMax, "Not available for live streams", PARAM_RATE, 1.0f},
          {kPrev, "Tempo 0%", -1, 0},
          {kPrev, "Pitch +0 semitones", -1, 0},
          {kUp, "Pitch +1 semitones", PARAM_PITCH, 1.0f}}},
        {"nothing available",
         [] { gStreamParamInCycle[0] = false; },
         {{kNext, "No parameters available", -1, 0},
          {kUp, "No parameters available", PARAM_VOLUME, 1.0f},
          {kMax, "No parameters available", PARAM_VOLUME, 1.0f}}},
        {"DX8 reverb, with decimals that mean something",
         [] {
             // With Volume out of the walk, the first next lands on the first DX8 row; HF Ratio
             // moves in 0.1 steps and is spoken with the decimals it needs, so min 0.001 plus one
             // step says "0.101".
             gStreamParamInCycle[0] = false;
             gReverbAlgorithm = REVERB_DX8;
         },
         {{kNext, "DX8 Reverb Time 1000ms", -1, 0},
          {kNext, "DX8 HF Ratio 0.5", -1, 0},
          {kUp, "DX8 HF Ratio 0.6", PARAM_DX8_REVERB_HF_RATIO, 0.6f},
          {kMin, "DX8 HF Ratio 0.001", PARAM_DX8_REVERB_HF_RATIO, 0.001f},
          {kUp, "DX8 HF Ratio 0.101", PARAM_DX8_REVERB_HF_RATIO, 0.101f},
          {kMax, "DX8 HF Ratio 0.999", PARAM_DX8_REVERB_HF_RATIO, 0.999f},
          {kNext, "DX8 Reverb Mix -10dB", -1, 0},
          {kDown, "DX8 Reverb Mix -13dB", PARAM_DX8_REVERB_MIX, -13.0f}}},
        {"I3DL2 reverb",
         [] {
             // Decay 1.49 plus the 0.5 step gives 1.99; max is spoken "20.0s" with one decimal,
             // and next on Density, the last I3DL2 row, stays there.
             gStreamParamInCycle[0] = false;
             gReverbAlgorithm = REVERB_I3DL2;
         },
         {{kNext, "I3DL2 Room -1000mB", -1, 0},
          {kNext, "I3DL2 Decay 1.49s", -1, 0},
          {kUp, "I3DL2 Decay 1.99s", PARAM_I3DL2_DECAY_TIME, 1.99f},
          {kMin, "I3DL2 Decay 0.1s", PARAM_I3DL2_DECAY_TIME, 0.1f},
          {kUp, "I3DL2 Decay 0.6s", PARAM_I3DL2_DECAY_TIME, 0.6f},
          {kMax, "I3DL2 Decay 20.0s", PARAM_I3DL2_DECAY_TIME, 20.0f},
          {kNext, "I3DL2 Diffusion 100%", -1, 0},
          {kNext, "I3DL2 Density 100%", -1, 0},
          {kNext, "I3DL2 Density 100%", -1, 0}}},
        {"Freeverb",
         [] {
             // The first press is up with no walk: Volume is out of the walk, so the press works
             // on the first available row, Reverb Mix, taking it from 30 to 35.
             gStreamParamInCycle[0] = false;
             gReverbAlgorithm = REVERB_FREEVERB;
         },
         {{kUp, "Reverb Mix 35%", PARAM_REVERB_MIX, 35.0f},
          {kNext, "Reverb Room 50%", -1, 0},
          {kNext, "Reverb Damp 50%", -1, 0},
          {kNext, "Reverb Damp 50%", -1, 0}}},
        {"echo, EQ, compressor",
         [] {
             // The three effects are walked in table id order: echo rows, then EQ, then
             // compressor. EQ Preamp at its 0dB maximum stays put on up and is spoken without a
             // sign, while Bass, Mid and Treble carry "+" or "-". Comp Attack at its 0.01 minimum
             // is spoken as "0ms", and one step up gives 10.01.
             gStreamParamInCycle[0] = false;
             for (int slot : {FX_ECHO, FX_EQ, FX_COMPRESSOR})
                 gEffectEnabled[slot] = 1;
         },
         {{kUp, "Echo Delay 350ms", PARAM_ECHO_DELAY, 350.0f},
          {kMin, "Echo Delay 10ms", PARAM_ECHO_DELAY, 10.0f},
          {kNext, "Echo Feedback 40%", -1, 0},
          {kMax, "Echo Feedback 90%", PARAM_ECHO_FEEDBACK, 90.0f},
          {kNext, "Echo Mix 30%", -1, 0},
          {kNext, "EQ Preamp 0dB", -1, 0},
          {kUp, "EQ Preamp 0dB", PARAM_EQ_PREAMP, 0.0f},
          {kDown, "EQ Preamp -1dB", PARAM_EQ_PREAMP, -1.0f},
          {kNext, "EQ Bass +0dB", -1, 0},
          {kUp, "EQ Bass +1dB", PARAM_EQ_BASS, 1.0f},
          {kNext, "EQ Mid +0dB", -1, 0},
          {kMin, "EQ Mid -15dB", PARAM_EQ_MID, -15.0f},
          {kNext, "EQ Treble +0dB", -1, 0},
          {kMax, "EQ Treble +15dB", PARAM_EQ_TREBLE, 15.0f},
          {kNext, "Comp Threshold -20dB", -1, 0},
          {kNext, "Comp Ratio 4:1", -1, 0},
          {kUp, "Comp Ratio 5:1", PARAM_COMP_RATIO, 5.0f},
          {kNext, "Comp Attack 20ms", -1, 0},
          {kMin, "Comp Attack 0ms", PARAM_COMP_ATTACK, 0.01f},
          {kUp, "Comp Attack 10ms", PARAM_COMP_ATTACK, 10.01f},
          {kNext, "Comp Release 200ms", -1, 0},
          {kNext, "Comp Gain 0dB", -1, 0},
          {kDown, "Comp Gain -1dB", PARAM_COMP_GAIN, -1.0f}}},
        {"stereo width, centre cancel, convolution",
         [] {
             // Stereo width steps by 10, centre cancel reaches -100, and the convolution rows
             // follow in id order.
             gStreamParamInCycle[0] = false;
             for (int slot : {FX_STEREO_WIDTH, FX_CENTER_CANCEL, FX_CONVOLUTION})
                 gEffectEnabled[slot] = 1;
         },
         {{kUp, "Stereo Width 110%", PARAM_STEREO_WIDTH, 110.0f},
          {kMax, "Stereo Width 200%", PARAM_STEREO_WIDTH, 200.0f},
          {kNext, "Center Cancel 0%", -1, 0},
          {kMin, "Center Cancel -100%", PARAM_CENTER_CANCEL, -100.0f},
          {kNext, "Conv Mix 50%", -1, 0},
          {kNext, "Conv Gain 0dB", -1, 0},
          {kUp, "Conv Gain 1dB", PARAM_CONVOLUTION_GAIN, 1.0f}}},
        {"3D audio values",
         [] {
             // Rotation wraps by 360 instead of clamping: up from 180 gives -175 and down from
             // -180 gives 175. Mode and Rear Speaker flip between 0 and 1 on up or down and are
             // spoken by name, and the listener axes have no unit.
             gStreamParamInCycle[0] = false;
             gEffectEnabled[FX_SPATIAL_AUDIO] = 1;
         },
         {{kNext, "3D Blend 100%", -1, 0},
          {kNext, "3D Width 45 deg", -1, 0},
          {kNext, "3D Rotation 0 deg", -1, 0},
          {kMax, "3D Rotation 180 deg", PARAM_SPATIAL_ROTATION, 180.0f},
          {kUp, "3D Rotation -175 deg", PARAM_SPATIAL_ROTATION, -175.0f},
          {kMin, "3D Rotation -180 deg", PARAM_SPATIAL_ROTATION, -180.0f},
          {kDown, "3D Rotation 175 deg", PARAM_SPATIAL_ROTATION, 175.0f},
          {kNext, "3D Mode: Binaural", -1, 0},
          {kUp, "3D Mode: 5.1 Surround", PARAM_SPATIAL_MODE, 1.0f},
          {kUp, "3D Mode: Binaural", PARAM_SPATIAL_MODE, 0.0f},
          {kDown, "3D Mode: 5.1 Surround", PARAM_SPATIAL_MODE, 1.0f},
          {kNext, "3D Rear Speaker: On", -1, 0},
          {kUp, "3D Rear Speaker: Off", PARAM_SPATIAL_REAR_CENTER, 0.0f},
          {kDown, "3D Rear Speaker: On", PARAM_SPATIAL_REAR_CENTER, 1.0f},
          {kNext, "3D Listener X 0", -1, 0},
          {kDown, "3D Listener X -1", PARAM_SPATIAL_X, -1.0f},
          {kNext, "3D Listener Y 0", -1, 0},
          {kNext, "3D Listener Z 0", -1, 0},
          {kMax, "3D Listener Z 50", PARAM_SPATIAL_Z, 50.0f}}},
        {"a reverb switched away makes the first available current",
         [] {
             // DX8 Reverb Time is current; after the silent switch to I3DL2 that row is gone, so
             // up applies to the first available row, I3DL2 Room, -1000 + 500 = -500. Once Volume
             // is back in the walk and DX8 is chosen again, the current I3DL2 row is gone and down
             // falls to Volume, 100% to 95%.
             gStreamParamInCycle[0] = false;
             gReverbAlgorithm = REVERB_DX8;
             gCurrentEffectParam = PARAM_DX8_REVERB_TIME;
         },
         {{kUp, "DX8 Reverb Time 1100ms", PARAM_DX8_REVERB_TIME, 1100.0f},
          {Key{"to I3DL2", [] { SetReverbAlgorithm(REVERB_I3DL2); }}, "", -1, 0},
          {kUp, "I3DL2 Room -500mB", PARAM_I3DL2_ROOM, -500.0f},
          {Key{"volume back in the walk", [] { gStreamParamInCycle[0] = true; }}, "", -1, 0},
          {Key{"to DX8", [] { SetReverbAlgorithm(REVERB_DX8); }}, "", -1, 0},
          {kDown, "Volume 95%", PARAM_VOLUME, 0.95f}}},
        {"silent without SpeakEffect",
         [] { gSpeakEffect = false; },
         {{kDown, "", PARAM_VOLUME, 0.95f}, {kNext, "", -1, 0}}},
    };
    // Every scenario shares one fixture, so ResetState is called here to stop globals from one
    // scenario carrying into the next.
    for (const Scenario& scenario : scenarios) {
        ResetState();
        scenario.setup();
        for (const Step& step : scenario.steps) {
            step.key.press();
            std::vector<std::string> heard = Heard();
            // Failure text names the scenario, the key and the expected line so a broken step can
            // be found in the list.
            std::string where = std::string(scenario.name) + ", " + step.key.label + " -> " + step.heard;
            // An empty expected string means the press must say nothing; otherwise exactly one
            // line must be heard.
            if (*step.heard) {
                ASSERT_EQ(heard.size(), 1u) << where;
                // Transcript entries take the form "1<TAB>text", so the expected line gets the
                // same prefix.
                EXPECT_EQ(heard[0], std::string("1\t") + step.heard) << where;
            } else {
                EXPECT_TRUE(heard.empty()) << where << " heard " << (heard.empty() ? "" : heard[0]);
            }
            if (step.id >= 0) {
                // The tolerance is 1e-5 times the larger of 1 and the value's size: for 1100 it is
                // 0.011, and for 0.95 it is 1e-5.
                EXPECT_NEAR(GetEffectValue(step.id), step.value, 1e-5f * std::fmax(1.0f, std::fabs(step.value)))
                    << where;
            }
        }
    }
}

// Cases run in order on shared state with no reset between them. Pitch is switched twice, and four
// reverb presses cycle Off, Freeverb, DX8, I3DL2 and back to Off. The last two cases pass ids
// outside the ranges and must say nothing.
TEST_F(EffectKeys, SwitchesSpeakWhatIsOnAfterwards)
{
    struct Case {
        std::function<void()> press;
        const char* heard;
        // Checks the state after the press, so each spoken line is matched against what is
        // actually on.
        std::function<bool()> state;
    } const cases[] = {
        {[] { ToggleStreamParameter(PARAM_PITCH); }, "Pitch enabled", [] { return gStreamParamInCycle[1]; }},
        {[] { ToggleStreamParameter(PARAM_PITCH); }, "Pitch disabled", [] { return !gStreamParamInCycle[1]; }},
        {[] { ToggleStreamParameter(PARAM_VOLUME); }, "Volume disabled", [] { return !gStreamParamInCycle[0]; }},
        {[] { ToggleStreamParameter(PARAM_TEMPO); }, "Tempo enabled", [] { return gStreamParamInCycle[2]; }},
        {[] { ToggleStreamParameter(PARAM_RATE); }, "Rate enabled", [] { return gStreamParamInCycle[3]; }},
        {[] { ToggleEffect(FX_REVERB); }, "Reverb: Freeverb", [] { return gReverbAlgorithm == REVERB_FREEVERB; }},
        {[] { ToggleEffect(FX_REVERB); }, "Reverb: DX8 Reverb", [] { return gReverbAlgorithm == REVERB_DX8; }},
        {[] { ToggleEffect(FX_REVERB); }, "Reverb: I3DL2 Reverb", [] { return IsEffectEnabled(FX_REVERB); }},
        {[] { ToggleEffect(FX_REVERB); }, "Reverb: Off", [] { return !IsEffectEnabled(FX_REVERB); }},
        {[] { ToggleEffect(FX_ECHO); }, "Echo enabled", [] { return IsEffectEnabled(FX_ECHO); }},
        {[] { ToggleEffect(FX_EQ); }, "EQ enabled", [] { return IsEffectEnabled(FX_EQ); }},
        {[] { ToggleEffect(FX_COMPRESSOR); }, "Compressor enabled", [] { return IsEffectEnabled(FX_COMPRESSOR); }},
        {[] { ToggleEffect(FX_STEREO_WIDTH); }, "Stereo Width enabled",
         [] { return IsEffectEnabled(FX_STEREO_WIDTH); }},
        {[] { ToggleEffect(FX_CENTER_CANCEL); }, "Center Cancel enabled",
         [] { return IsEffectEnabled(FX_CENTER_CANCEL); }},
        {[] { ToggleEffect(FX_CONVOLUTION); }, "Convolution enabled", [] { return IsEffectEnabled(FX_CONVOLUTION); }},
        // Nothing plays: the switch is kept for the next file.
        {[] { ToggleEffect(FX_SPATIAL_AUDIO); }, "3D Audio enabled", [] { return IsEffectEnabled(FX_SPATIAL_AUDIO); }},
        {[] { ToggleEffect(FX_SPATIAL_AUDIO); }, "3D Audio disabled",
         [] { return !IsEffectEnabled(FX_SPATIAL_AUDIO); }},
        {[] { ToggleEffect(FX_ECHO); }, "Echo disabled", [] { return !IsEffectEnabled(FX_ECHO); }},
        {[] { ToggleEffect(8); }, "", [] { return !IsEffectEnabled(8); }},
        {[] { ToggleStreamParameter(4); }, "", [] { return true; }},
    };
    // Each press must give one matching line, or silence for the out-of-range ids, and leave its
    // state check true.
    for (const Case& c : cases) {
        c.press();
        std::vector<std::string> heard = Heard();
        if (*c.heard) {
            ASSERT_EQ(heard.size(), 1u) << c.heard;
            EXPECT_EQ(heard[0], std::string("1\t") + c.heard);
        } else {
            EXPECT_TRUE(heard.empty());
        }
        EXPECT_TRUE(c.state()) << c.heard;
    }
    // Turning switches on and off must leave the volume value and the current parameter as
    // ResetState set them.
    EXPECT_EQ(gVolume, 1.0f);
    EXPECT_EQ(gCurrentEffectParam, PARAM_VOLUME);
}

// Cases run in order against one shared state; each value written is read back exactly after
// clamping to the row's limits.
TEST_F(EffectKeys, SetEffectValueClampsEverything)
{
    struct Case {
        int id;
        float in;
        float out;
    } const cases[] = {
        {PARAM_VOLUME, 2.0f, 1.0f},  // no amplification
        {PARAM_VOLUME, -1.0f, 0.0f},
        {PARAM_ECHO_MIX, 1e30f, 100.0f},
        {PARAM_ECHO_MIX, -INFINITY, 0.0f},
        {PARAM_ECHO_MIX, NAN, 30.0f},  // no number: the default
        {PARAM_DX8_REVERB_HF_RATIO, 0.0f, 0.001f},
        {PARAM_SPATIAL_ROTATION, 720.0f, 180.0f},
        {PARAM_PITCH, 13.0f, 12.0f},
        {PARAM_TEMPO, -100.0f, -75.0f},
    };
    for (const Case& c : cases) {
        SetEffectValue(c.id, c.in);
        EXPECT_EQ(GetEffectValue(c.id), c.out) << c.id << " " << c.in;
    }
    // Pitch and tempo are also held in their own globals, and those must carry the clamped values.
    EXPECT_EQ(gPitch, 12.0f);
    EXPECT_EQ(gTempo, -75.0f);
    // Ids outside 0 to 37 change nothing, and reading id 38 gives 0.
    SetEffectValue(38, 5.0f);  // unknown: nothing
    SetEffectValue(-1, 5.0f);
    EXPECT_EQ(GetEffectValue(38), 0.0f);
    // With amplification allowed the volume cap rises to the table's 4.0, so 9 is clamped to 4.
    gAllowAmplify = true;
    SetEffectValue(PARAM_VOLUME, 9.0f);
    EXPECT_EQ(gVolume, 4.0f);
}
