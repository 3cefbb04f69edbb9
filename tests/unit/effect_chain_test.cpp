// uses: desktop_and_sink
// The effect chain on a real engine stream: what is attached and detached,
// the parameter blocks the effects receive (read back from the engine), and
// what our own processors do to the samples. Decoding streams make the
// processing deterministic; device 0 ("No sound") needs no sink.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/app_window.h"
#include "foundation/window_messages.h"
#include "foundation/paths.h"
#include "test_window.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "platform/audio/audio_library.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/media_open.h"
#include "playback/player_streams.h"
#include "playback/transport.h"
#include "playback/volume.h"

namespace {

// Each stream's own source state. `done` counts the frames produced so far, so each callback
// carries the waveform on from where the last one stopped. Two streams with fresh Sources give the
// same samples, which lets one act as the untouched reference for the other.
struct Source {
    int chans = 2;
    bool isFloat = true;
    int64_t done = 0;
};

// Channel c of frame i: different per channel, so that any mixing shows.
float Sample(int64_t i, int c) { return float(0.5 * std::sin(0.01 * double(i) * (c + 1)) + 0.05 * c); }

// Fills the engine's buffer with whole interleaved frames. For example, 4096 bytes of stereo float
// hold 4096 / (4 × 2) = 512 frames. 16-bit output scales by 32767 and truncates toward zero. The
// return value counts only the bytes of whole frames written.
DWORD CALLBACK SourceProc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* s = static_cast<Source*>(user);
    int bytes = s->isFloat ? 4 : 2;
    // Integer division: any bytes past the last whole frame are left unfilled and are not counted
    // in the return value.
    int64_t frames = length / DWORD(bytes * s->chans);
    for (int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < s->chans; ++c) {
            float v = Sample(s->done + i, c);
            if (s->isFloat)
                static_cast<float*>(buffer)[i * s->chans + c] = v;
            else
                static_cast<int16_t*>(buffer)[i * s->chans + c] = int16_t(v * 32767.0f);
        }
    }
    // Advancing `done` is what keeps the sine continuous across calls. Without it, every block
    // would restart at frame 0.
    s->done += frames;
    return DWORD(frames * bytes * s->chans);
}

// Texts that would have gone to the spatial-audio error box. SetUp hooks them here and clears
// them, so each test sees only its own.
std::vector<std::wstring> gSpatialBoxes;
void CatchSpatialBox(const std::wstring& text) { gSpatialBoxes.push_back(text); }

// Each test gets a fresh engine and a known global state: default effect values, every slot off,
// no output stream. The effects then attach and read back only what the test itself sets.
class Chain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine must be up before any stream is created; on failure the engine's error code
        // is reported.
        ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        gLegacyVolume = false;
        gMuted = false;
        gVolume = 1.0f;
        gAllowAmplify = true;
        gReverbAlgorithm = REVERB_OFF;
        gEqBassFreq = 50.0f;
        gEqMidFreq = 1000.0f;
        gEqTrebleFreq = 12000.0f;
        // With every slot off, AttachEffectChain attaches only what the test switches on. The
        // software volume stage is the exception, since it is tested apart from the slots.
        for (auto& on : gEffectEnabled)
            on = 0;
        // Values the tests never set, such as the echo's 0.7 dry mix or the compressor's −20
        // threshold, come from these defaults.
        SetDefaultEffectValues();
        // No stream until a test makes one. NothingWithoutAStream relies on this being 0.
        gOutputStream = 0;
        gSpatialBoxes.clear();
        SetSpatialErrorBoxHook(CatchSpatialBox);
    }
    void TearDown() override
    {
        // The hook is removed and the chain detached while the streams still exist. Only then are
        // the streams freed and the engine shut down.
        SetSpatialErrorBoxHook(nullptr);
        DetachEffectChain();
        for (DWORD h : streams_)
            BASS_StreamFree(h);
        gOutputStream = 0;
        BASS_Free();
    }
    // A decode stream at 44100 Hz that pulls samples from `source` through a pointer. The Source
    // must therefore stay alive while data is read. The handle is recorded so TearDown frees it.
    DWORD Stream(Source& source)
    {
        DWORD h = BASS_StreamCreate(44100, DWORD(source.chans),
                                    (source.isFloat ? BASS_SAMPLE_FLOAT : 0) | BASS_STREAM_DECODE, SourceProc, &source);
        EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
        streams_.push_back(h);
        return h;
    }
    // The next `frames` frames of a stream, in its own sample format.
    template <class T>
    std::vector<T> Read(DWORD h, int chans, int frames)
    {
        // Sized for `frames` interleaved frames. For example, 8192 stereo float frames take 8192 ×
        // 2 × 4 = 65536 bytes.
        std::vector<T> out(size_t(frames) * size_t(chans));
        DWORD want = DWORD(out.size() * sizeof(T));
        // Reading pulls the samples through every effect attached to the stream. A short read
        // fails the expectation but still returns the buffer.
        DWORD got = BASS_ChannelGetData(h, out.data(), want);
        EXPECT_EQ(got, want);
        return out;
    }
    // Every stream a test created, reference streams included.
    std::vector<DWORD> streams_;
};

// Reads an effect's current parameter block back from the engine. The Block type must match the
// effect's kind. It starts zeroed, so a failed read yields zeros as well as a failed expectation.
template <class Block>
Block Params(DWORD fx)
{
    Block block{};
    EXPECT_TRUE(BASS_FXGetParameters(fx, &block)) << BASS_ErrorGetCode();
    return block;
}

}  // namespace

TEST_F(Chain, AttachesWhatIsSwitchedOnAndMapsTheValues)
{
    Source source;
    gOutputStream = Stream(source);
    gReverbAlgorithm = REVERB_DX8;
    // Slots from 1 upward are switched on; slot 0 is left as SetUp put it.
    for (int slot = 1; slot < kEffectSlotCount; ++slot)
        gEffectEnabled[slot] = 1;
    // These values are set before attaching, so the attach itself must carry them into the
    // effects.
    SetEffectValue(PARAM_DX8_REVERB_TIME, 2500.0f);
    SetEffectValue(PARAM_DX8_REVERB_HF_RATIO, 0.25f);
    SetEffectValue(PARAM_ECHO_DELAY, 500.0f);
    SetEffectValue(PARAM_EQ_PREAMP, -6.0f);
    SetEffectValue(PARAM_EQ_MID, 4.0f);
    SetEffectValue(PARAM_COMP_ATTACK, 5.0f);
    AttachEffectChain();

    for (DWORD handle : {gReverbFx, gEchoFx, gEqPreampFx, gEqBassFx, gEqMidFx, gEqTrebleFx, gCompressorFx,
                         gStereoWidthDsp, gCenterCancelDsp, gConvolutionDsp, gSoftVolumeDsp})
        EXPECT_NE(handle, 0u);
    // No phonon.dll beside the test: the 3D stage could not start and is off.
    EXPECT_EQ(gSpatialDsp, 0u);
    EXPECT_FALSE(IsEffectEnabled(FX_SPATIAL_AUDIO));
    // Exactly one error box arose, and its text starts with the load failure.
    ASSERT_EQ(gSpatialBoxes.size(), 1u);
    EXPECT_EQ(gSpatialBoxes[0].rfind(L"Failed to load phonon.dll", 0), 0u);

    auto dx8 = Params<BASS_DX8_REVERB>(gReverbFx);
    EXPECT_EQ(dx8.fInGain, 0.0f);
    EXPECT_EQ(dx8.fReverbMix, -10.0f);
    EXPECT_EQ(dx8.fReverbTime, 2500.0f);
    EXPECT_EQ(dx8.fHighFreqRTRatio, 0.25f);

    auto echo = Params<BASS_BFX_ECHO4>(gEchoFx);
    // The echo delay set as 500 ms arrives in seconds (0.5). The feedback is given as a
    // percentage, so 60 later arrives as 0.6.
    EXPECT_FLOAT_EQ(echo.fDryMix, 0.7f);
    EXPECT_FLOAT_EQ(echo.fWetMix, 0.3f);
    EXPECT_FLOAT_EQ(echo.fFeedback, 0.4f);
    EXPECT_FLOAT_EQ(echo.fDelay, 0.5f);
    EXPECT_EQ(echo.bStereo, 1);
    EXPECT_EQ(echo.lChannel, -1);

    auto preamp = Params<BASS_BFX_VOLUME>(gEqPreampFx);
    EXPECT_EQ(preamp.lChannel, -1);
    // A −6 dB preamp as a linear factor: 10^(−6/20) ≈ 0.501187.
    EXPECT_NEAR(preamp.fVolume, 0.501187f, 1e-5f);

    struct Band {
        DWORD fx;
        float center, gain;
    } const bands[] = {{gEqBassFx, 50.0f, 0.0f}, {gEqMidFx, 1000.0f, 4.0f}, {gEqTrebleFx, 12000.0f, 0.0f}};
    for (const Band& band : bands) {
        auto eq = Params<BASS_BFX_PEAKEQ>(band.fx);
        EXPECT_EQ(eq.lBand, 0);
        EXPECT_EQ(eq.fBandwidth, 2.5f);
        EXPECT_EQ(eq.fQ, 0.0f);
        EXPECT_EQ(eq.fCenter, band.center);
        EXPECT_EQ(eq.fGain, band.gain);
        EXPECT_EQ(eq.lChannel, -1);
    }

    auto comp = Params<BASS_BFX_COMPRESSOR2>(gCompressorFx);
    EXPECT_EQ(comp.fGain, 0.0f);
    EXPECT_EQ(comp.fThreshold, -20.0f);
    EXPECT_EQ(comp.fRatio, 4.0f);
    EXPECT_EQ(comp.fAttack, 5.0f);
    EXPECT_EQ(comp.fRelease, 200.0f);
    EXPECT_EQ(comp.lChannel, -1);

    // Live changes reach the attached effect; the others keep their handles.
    DWORD echoBefore = gEchoFx, eqBefore = gEqBassFx;
    SetEffectValue(PARAM_ECHO_FEEDBACK, 60.0f);
    EXPECT_FLOAT_EQ(Params<BASS_BFX_ECHO4>(gEchoFx).fFeedback, 0.6f);
    SetEffectValue(PARAM_EQ_TREBLE, -3.0f);
    EXPECT_EQ(Params<BASS_BFX_PEAKEQ>(gEqTrebleFx).fGain, -3.0f);
    SetEffectValue(PARAM_COMP_RATIO, 8.0f);
    EXPECT_EQ(Params<BASS_BFX_COMPRESSOR2>(gCompressorFx).fRatio, 8.0f);
    SetEffectValue(PARAM_DX8_REVERB_MIX, -3.0f);
    EXPECT_EQ(Params<BASS_DX8_REVERB>(gReverbFx).fReverbMix, -3.0f);
    // A Freeverb row leaves the DX8 reverb alone.
    SetEffectValue(PARAM_REVERB_MIX, 80.0f);
    EXPECT_EQ(Params<BASS_DX8_REVERB>(gReverbFx).fReverbMix, -3.0f);

    // Another algorithm replaces only the reverb.
    DWORD dx8Fx = gReverbFx;
    // The I3DL2 values are set while DX8 is still the algorithm. Switching must pick them up all
    // the same.
    SetEffectValue(PARAM_I3DL2_ROOM, -2500.0f);
    SetEffectValue(PARAM_I3DL2_DECAY_TIME, 3.5f);
    SetReverbAlgorithm(REVERB_I3DL2);
    ASSERT_NE(gReverbFx, 0u);
    EXPECT_NE(gReverbFx, dx8Fx);
    BASS_DX8_REVERB gone{};
    // The old reverb handle no longer answers: the engine removed it.
    EXPECT_FALSE(BASS_FXGetParameters(dx8Fx, &gone));
    auto i3 = Params<BASS_DX8_I3DL2REVERB>(gReverbFx);
    EXPECT_EQ(i3.lRoom, -2500);
    EXPECT_EQ(i3.lRoomHF, 0);
    EXPECT_EQ(i3.flRoomRolloffFactor, 0.0f);
    EXPECT_EQ(i3.flDecayTime, 3.5f);
    EXPECT_EQ(i3.flDecayHFRatio, 0.83f);
    EXPECT_EQ(i3.lReflections, -2602);
    EXPECT_EQ(i3.flReflectionsDelay, 0.007f);
    EXPECT_EQ(i3.lReverb, 200);
    EXPECT_EQ(i3.flReverbDelay, 0.011f);
    EXPECT_EQ(i3.flDiffusion, 100.0f);
    EXPECT_EQ(i3.flDensity, 100.0f);
    EXPECT_EQ(i3.flHFReference, 5000.0f);
    EXPECT_EQ(gEchoFx, echoBefore);
    EXPECT_EQ(gEqBassFx, eqBefore);

    // Freeverb's block: the checked values here come from the defaults, none set by this test.
    SetReverbAlgorithm(REVERB_FREEVERB);
    auto fv = Params<BASS_BFX_FREEVERB>(gReverbFx);
    EXPECT_FLOAT_EQ(fv.fDryMix, 0.2f);
    EXPECT_FLOAT_EQ(fv.fWetMix, 2.4f);
    EXPECT_FLOAT_EQ(fv.fRoomSize, 0.5f);
    EXPECT_FLOAT_EQ(fv.fDamp, 0.5f);
    EXPECT_EQ(fv.fWidth, 1.0f);
    EXPECT_EQ(fv.lMode, 0u);
    EXPECT_EQ(fv.lChannel, -1);

    // Processing runs with everything on.
    Read<float>(gOutputStream, 2, 8192);

    // Switching one slot off removes just that one.
    SetEffectEnabled(FX_EQ, false);
    // The OR is 0 only when all four EQ handles were cleared.
    EXPECT_EQ(gEqPreampFx | gEqBassFx | gEqMidFx | gEqTrebleFx, 0u);
    EXPECT_EQ(gEchoFx, echoBefore);
    // Removing the old band handle fails because the engine already detached it.
    EXPECT_FALSE(BASS_ChannelRemoveFX(gOutputStream, eqBefore));
    SetEffectEnabled(FX_EQ, true);
    EXPECT_NE(gEqBassFx, 0u);

    DWORD widthDsp = gStereoWidthDsp;
    AttachEffectChain();  // nothing new
    EXPECT_EQ(gStereoWidthDsp, widthDsp);
    EXPECT_EQ(gEchoFx, echoBefore);

    // Handles kept from before the detach, to show afterwards that the engine no longer knows
    // them.
    DWORD echoFx = gEchoFx;
    DetachEffectChain();
    for (DWORD handle : {gReverbFx, gEchoFx, gEqPreampFx, gEqBassFx, gEqMidFx, gEqTrebleFx, gCompressorFx,
                         gStereoWidthDsp, gCenterCancelDsp, gConvolutionDsp, gSpatialDsp, gSoftVolumeDsp})
        EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(BASS_ChannelRemoveFX(gOutputStream, echoFx));
    EXPECT_FALSE(BASS_ChannelRemoveDSP(gOutputStream, widthDsp));
}

// gOutputStream is 0 from SetUp, so attaching does nothing even with echo switched on.
TEST_F(Chain, NothingWithoutAStream)
{
    gEffectEnabled[FX_ECHO] = 1;
    AttachEffectChain();
    EXPECT_EQ(gEchoFx, 0u);
    EXPECT_EQ(gSoftVolumeDsp, 0u);
}

TEST_F(Chain, SoftwareVolumeIsExactAtUnityAndSilentWhenMuted)
{
    Source plain, processed;
    DWORD reference = Stream(plain);
    gOutputStream = Stream(processed);
    for (int slot : {FX_STEREO_WIDTH, FX_CENTER_CANCEL, FX_CONVOLUTION})
        gEffectEnabled[slot] = 1;
    AttachEffectChain();
    ASSERT_NE(gSoftVolumeDsp, 0u);

    // Unity gain, 100 % width, pass-through centre cancel and convolution:
    // bit-identical.
    auto a = Read<float>(reference, 2, 5000);
    auto b = Read<float>(gOutputStream, 2, 5000);
    // The samples are compared as bytes, four per float, so any rounding at all would show.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0);

    // Half volume is a quarter of the power; the change glides over the
    // first 5 ms of the next block instead of jumping.
    SetEffectValue(PARAM_VOLUME, 0.5f);
    // Volume acts as its square: 0.5 gives 0.25 here, and 4.0 gives 16 below. The slider value
    // appears to be squared before use.
    a = Read<float>(reference, 2, 4000);
    b = Read<float>(gOutputStream, 2, 4000);
    // The first sample still stands near the old gain because the change glides in rather than
    // jumping.
    EXPECT_GT(std::fabs(b[0]), std::fabs(a[0]) * 0.9f);
    // Checking starts at 600 samples, which is 300 frames or about 6.8 ms at 44100 Hz. That is
    // past the 5 ms glide of about 221 frames.
    for (size_t i = 2 * 300; i < a.size(); ++i)
        ASSERT_FLOAT_EQ(b[i], a[i] * 0.25f) << i;

    gMuted = true;
    // One block from each stream is read and dropped first, so any glide into silence has ended
    // before the comparison.
    Read<float>(reference, 2, 4000);
    Read<float>(gOutputStream, 2, 4000);
    a = Read<float>(reference, 2, 4000);
    b = Read<float>(gOutputStream, 2, 4000);
    for (float s : b)
        ASSERT_EQ(s, 0.0f);
    float volume = -1.0f;
    ASSERT_TRUE(BASS_ChannelGetAttribute(gOutputStream, BASS_ATTRIB_VOL, &volume));
    EXPECT_EQ(volume, 1.0f);  // the attribute is not touched

    // Amplification is not limited for floats.
    gMuted = false;
    // 4.0 squared is a factor of 16, and the float samples are not clipped.
    SetEffectValue(PARAM_VOLUME, 4.0f);
    Read<float>(reference, 2, 4000);
    Read<float>(gOutputStream, 2, 4000);
    a = Read<float>(reference, 2, 4000);
    b = Read<float>(gOutputStream, 2, 4000);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_FLOAT_EQ(b[i], a[i] * 16.0f) << i;
}

TEST_F(Chain, LegacyVolumeUsesTheAttribute)
{
    Source source;
    gOutputStream = Stream(source);
    gLegacyVolume = true;
    gVolume = 0.5f;
    AttachEffectChain();
    EXPECT_EQ(gSoftVolumeDsp, 0u);
    float volume = 0.0f;
    ASSERT_TRUE(BASS_ChannelGetAttribute(gOutputStream, BASS_ATTRIB_VOL, &volume));
    EXPECT_EQ(volume, 0.25f);
    SetEffectValue(PARAM_VOLUME, 0.8f);
    ASSERT_TRUE(BASS_ChannelGetAttribute(gOutputStream, BASS_ATTRIB_VOL, &volume));
    EXPECT_FLOAT_EQ(volume, 0.64f);
}

TEST_F(Chain, StereoWidthOnFloatAnd16BitAndMono)
{
    struct Case {
        float width;
        bool isFloat;
    } const cases[] = {{0.0f, true}, {200.0f, true}, {50.0f, true}, {0.0f, false}, {150.0f, false}};
    for (const Case& c : cases) {
        Source plain, processed;
        plain.isFloat = processed.isFloat = c.isFloat;
        DWORD reference = Stream(plain);
        gOutputStream = Stream(processed);
        gEffectEnabled[FX_STEREO_WIDTH] = 1;
        SetEffectValue(PARAM_STEREO_WIDTH, c.width);
        AttachEffectChain();
        ASSERT_NE(gStereoWidthDsp, 0u);
        // Width is a percentage. 0 collapses the stereo to mid only, 100 leaves it as it is, and
        // 200 doubles the side.
        float w = c.width / 100.0f;
        if (c.isFloat) {
            auto a = Read<float>(reference, 2, 4096);
            auto b = Read<float>(gOutputStream, 2, 4096);
            for (size_t i = 0; i < a.size(); i += 2) {
                // Mid/side: m is the average of left and right, s is half their difference times
                // w. Output left is m+s and right is m−s, so w = 1 gives back the input.
                float m = (a[i] + a[i + 1]) * 0.5f, s = (a[i] - a[i + 1]) * 0.5f * w;
                ASSERT_FLOAT_EQ(b[i], m + s) << c.width << " " << i;
                ASSERT_FLOAT_EQ(b[i + 1], m - s) << c.width << " " << i;
            }
        } else {
            auto a = Read<int16_t>(reference, 2, 4096);
            auto b = Read<int16_t>(gOutputStream, 2, 4096);
            for (size_t i = 0; i < a.size(); i += 2) {
                // 16-bit samples are processed as floats divided by 32768, then clamped to ±1 and
                // scaled back by 32767.
                float l = a[i] / 32768.0f, r = a[i + 1] / 32768.0f;
                float m = (l + r) * 0.5f, s = (l - r) * 0.5f * w;
                auto back = [](float x) { return int16_t(std::fmax(-1.0f, std::fmin(1.0f, x)) * 32767.0f); };
                // The engine's own 16-bit conversions around the processor
                // may round differently by a step or two.
                ASSERT_NEAR(b[i], back(m + s), 2) << c.width << " " << i;
                ASSERT_NEAR(b[i + 1], back(m - s), 2) << c.width << " " << i;
            }
        }
        // Detaching lets the next case attach afresh on its new stream. Earlier streams stay in
        // streams_ until TearDown.
        DetachEffectChain();
    }

    // Mono: stereo width leaves it alone, the volume still applies.
    Source plain, processed;
    // A width of 0 would collapse stereo, but mono passes through unchanged. Only the volume
    // factor of 0.5² = 0.25 remains.
    plain.chans = processed.chans = 1;
    DWORD reference = Stream(plain);
    gOutputStream = Stream(processed);
    SetEffectValue(PARAM_STEREO_WIDTH, 0.0f);
    for (int slot : {FX_CENTER_CANCEL, FX_CONVOLUTION})
        gEffectEnabled[slot] = 1;
    gVolume = 0.5f;
    AttachEffectChain();
    auto a = Read<float>(reference, 1, 4096);
    auto b = Read<float>(gOutputStream, 1, 4096);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_FLOAT_EQ(b[i], a[i] * 0.25f) << i;
}

TEST_F(Chain, SwitchingOnWhilePlayingSaysWhatRuns)
{
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    // The speech queue writes its announcements into this transcript, which the test reads back at
    // the end.
    std::wstring transcript = test_window::StartTranscript(std::wstring(folder) + L"\\speech.txt");
    HWND window = test_window::CreateRoutingWindow(L"ChainSpeech");
    ASSERT_NE(window, nullptr);
    gMainWindow = window;
    InitSpeechQueue();

    // Each announcement handled before the next, so that none joins another.
    auto handle = [] { test_window::PumpMessages(); };
    Source source;
    gOutputStream = Stream(source);
    AttachEffectChain();
    ToggleEffect(FX_ECHO);
    handle();
    EXPECT_NE(gEchoFx, 0u);
    ToggleEffect(FX_REVERB);
    handle();
    EXPECT_NE(gReverbFx, 0u);
    // Without phonon.dll the 3D renderer cannot start: the switch goes back off.
    ToggleEffect(FX_SPATIAL_AUDIO);
    handle();
    EXPECT_FALSE(IsEffectEnabled(FX_SPATIAL_AUDIO));
    // A stream the engine refuses effects on (freed underneath): nothing runs.
    BASS_StreamFree(gOutputStream);
    // With the stream freed, the switch cannot attach, goes back off, and announces that.
    ToggleEffect(FX_COMPRESSOR);
    handle();
    EXPECT_FALSE(IsEffectEnabled(FX_COMPRESSOR));
    ToggleEffect(FX_STEREO_WIDTH);
    handle();
    EXPECT_FALSE(IsEffectEnabled(FX_STEREO_WIDTH));

    std::string text;
    for (const std::string& entry : test_window::TranscriptEntries(transcript))
        text += "say\t" + entry + "\n";
    // The reverb toggle, from the off algorithm SetUp set, is announced with the Freeverb name.
    EXPECT_EQ(text,
              "say\t1\tEcho enabled\n"
              "say\t1\tReverb: Freeverb\n"
              "say\t1\t3D Audio disabled\n"
              "say\t1\tCompressor disabled\n"
              "say\t1\tStereo Width disabled\n");
    // The queue is shut down before its window is destroyed and gMainWindow is cleared.
    ShutdownSpeechQueue();
    DestroyWindow(window);
    gMainWindow = nullptr;
}
