// uses: desktop_and_sink
// The processor factory and the SoundTouch processor through the real
// engine: settings applied to the tempo stream, real positions and lengths.
#include <gtest/gtest.h>

#include <chrono>

#include "audio_test_support.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/tempo/soundtouch_processor.h"
#include "playback/tempo/tempo_processor.h"

using namespace audio_test;

namespace {

// Checks the tempo processor factory and the SoundTouch processor against the real audio library,
// with sources opened as decode-only float streams from wide-character paths. The factory test
// checks which kind SetTempoAlgorithm stores in gSelectedTempoAlgorithm and which kind
// GetTempoProcessor then builds. The fixture tests hand a generated WAV to CreateStream and read
// the tempo stream's attributes, length and position back. gTempoProcessor outlives a single test,
// so TearDown destroys it. Tests that change the settings globals set them back to fixed values
// before they end.
constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;

class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)); }
    void TearDown() override
    {
        // The processor is destroyed while the library is still initialised, so its tempo stream
        // and the source that stream owns are freed before BASS_Free.
        DestroyTempoProcessor();
        BASS_Free();
    }
    DWORD OpenSource(const wchar_t* name, double seconds)
    {
        std::wstring path = TestPath(name);
        // A file is written only when it is missing, so a file of the same name left by an earlier
        // run is reused as it is; p5.wav serves two tests.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            EXPECT_TRUE(WriteWav(path, 44100, 2, int64_t(seconds * 44100), 440.0));
        }
        DWORD h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
        // The handle may be 0 on failure; each caller's ASSERT on CreateStream stops the test in
        // that case.
        EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
        return h;
    }
};

float Attr(DWORD h, DWORD a)
{
    // The sentinel stays if the attribute cannot be read, so any comparison with an expected value
    // fails.
    float v = -12345;
    BASS_ChannelGetAttribute(h, a, &v);
    return v;
}

}  // namespace

TEST(TempoFactory, KindsAndTheStoredAlgorithm)
{
    struct Case {
        int stored;
        int expectedKind;
    };
    // Kinds whose own processor is not built yet answer with SoundTouch.
    for (Case c : {Case{7, TEMPO_SOUNDTOUCH}, Case{-1, TEMPO_SOUNDTOUCH}, Case{0, TEMPO_SOUNDTOUCH}}) {
        SetTempoAlgorithm(c.stored);
        EXPECT_EQ(gSelectedTempoAlgorithm, c.expectedKind);
        // Without the destroy, GetTempoProcessor would return the instance already in place
        // instead of building the newly stored kind.
        DestroyTempoProcessor();
        TempoProcessor* p = GetTempoProcessor();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetAlgorithm(), c.expectedKind);
        // A second call hands back the same instance rather than building another.
        EXPECT_EQ(GetTempoProcessor(), p) << "one current instance";
    }
    for (int kind : {1, 2}) {
        SetTempoAlgorithm(kind);
        EXPECT_EQ(gSelectedTempoAlgorithm, kind);
        DestroyTempoProcessor();
        TempoProcessor* p = GetTempoProcessor();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetAlgorithm(), kind);
    }
    DestroyTempoProcessor();
    EXPECT_EQ(gTempoProcessor, nullptr);
    // The factory's result is not stored in gTempoProcessor, so the test owns it and deletes it.
    TempoProcessor* fresh = CreateTempoProcessor(0);
    EXPECT_EQ(fresh->GetTempo(), 0.0f);
    EXPECT_EQ(fresh->GetPitch(), 0.0f);
    EXPECT_EQ(fresh->GetRate(), 1.0f);
    EXPECT_FALSE(fresh->IsActive());
    EXPECT_EQ(fresh->GetLength(), 0.0);
    fresh->SetPosition(3.0);  // no stream: nothing happens
    delete fresh;
    // Later tests start from algorithm 0.
    SetTempoAlgorithm(0);
}

TEST_F(ProcessorTest, SettingsTempoAndPitchSetBeforeCreationReachTheTempoStream)
{
    gSoundTouchAntiAlias = false;
    gSoundTouchAAFilterLength = 64;
    gSoundTouchQuickAlgorithm = true;
    gSoundTouchSequenceMs = 60;
    gSoundTouchSeekWindowMs = 20;
    gSoundTouchOverlapMs = 10;
    gSoundTouchPreventClick = true;
    // The settings globals are read when CreateStream runs, and they are set here before it.
    SoundTouchProcessor p;
    p.SetTempo(50);
    p.SetPitch(-2);
    DWORD src = OpenSource(L"p5.wav", 5);
    DWORD t = p.CreateStream(src, 44100);
    ASSERT_NE(t, 0u);
    EXPECT_TRUE(p.IsActive());
    EXPECT_EQ(p.GetSource(), src);
    EXPECT_EQ(p.GetTempo(), 50.0f);
    struct Case {
        DWORD attrib;
        float value;
    };
    for (Case c : {Case{BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER, 0}, Case{BASS_ATTRIB_TEMPO_OPTION_AA_FILTER_LENGTH, 64},
                   Case{BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO, 1}, Case{BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS, 60},
                   Case{BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS, 20}, Case{BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS, 10},
                   Case{BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK, 1}, Case{BASS_ATTRIB_TEMPO, 50},
                   Case{BASS_ATTRIB_TEMPO_PITCH, -2}, Case{BASS_ATTRIB_TEMPO_FREQ, 44100}}) {
        EXPECT_FLOAT_EQ(Attr(t, c.attrib), c.value) << std::hex << c.attrib;
    }
    // Live changes reach the running stream at once.
    p.SetTempo(25);
    p.SetPitch(3);
    p.SetRate(1.5f);
    EXPECT_FLOAT_EQ(Attr(t, BASS_ATTRIB_TEMPO), 25);
    EXPECT_FLOAT_EQ(Attr(t, BASS_ATTRIB_TEMPO_PITCH), 3);
    // The frequency attribute is the rate times the sample rate given at creation: 1.5 × 44100 =
    // 66150.
    EXPECT_FLOAT_EQ(Attr(t, BASS_ATTRIB_TEMPO_FREQ), 1.5f * 44100);
    // Length is counted in source seconds, whatever the tempo and rate.
    EXPECT_NEAR(p.GetLength(), 5.0, 1e-6);
    // The tempo stream owns the source: freeing frees both.
    p.FreeStream();
    EXPECT_FALSE(p.IsActive());
    EXPECT_EQ(p.GetSource(), 0u);
    BASS_CHANNELINFO info;
    EXPECT_FALSE(BASS_ChannelGetInfo(src, &info));
    EXPECT_FALSE(BASS_ChannelGetInfo(t, &info));
    gSoundTouchAntiAlias = true;
    gSoundTouchAAFilterLength = 32;
    gSoundTouchQuickAlgorithm = false;
    gSoundTouchSequenceMs = 82;
    gSoundTouchSeekWindowMs = 28;
    gSoundTouchOverlapMs = 8;
    gSoundTouchPreventClick = false;
}

TEST_F(ProcessorTest, SixtySecondsAtTempoPlus100LastSixtyAndAdvanceTwiceAsFast)
{
    SetTempoAlgorithm(0);
    TempoProcessor* p = GetTempoProcessor();
    ASSERT_NE(p, nullptr);
    p->SetTempo(100);
    DWORD src = OpenSource(L"p60.wav", 60);
    DWORD out = p->CreateStream(src, 44100);
    ASSERT_NE(out, 0u);
    // At tempo +100 the source plays at twice the speed, yet the reported length stays at the
    // source's 60 s.
    EXPECT_NEAR(p->GetLength(), 60.0, 1e-6);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(out, FALSE));
    ASSERT_TRUE(WaitFor([&] { return std::chrono::steady_clock::now() - t0 >= std::chrono::seconds(4); }, 6000));
    double pos = p->GetPosition();
    // Four seconds of wall time at double speed cover 4 × 2 = 8 source seconds.
    EXPECT_NEAR(pos, 8.0, 0.3);
    EXPECT_NEAR(p->GetLength(), 60.0, 1e-6);
    // A seek is heard at once and counted in source seconds.
    p->SetPosition(30.0);
    EXPECT_NEAR(p->GetPosition(), 30.0, 0.05);
    auto t1 = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return std::chrono::steady_clock::now() - t1 >= std::chrono::seconds(1); }, 3000));
    // One second after the seek to 30 s, the position is 30 + 1 × 2 = 32 s.
    EXPECT_NEAR(p->GetPosition(), 32.0, 0.3);
    // Beyond the end is passed on unchanged, and the engine refuses it.
    p->SetPosition(75.0);
    // The error code is read at once, before any other library call can replace it.
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    // The refused seek leaves playback inside the source.
    EXPECT_LT(p->GetPosition(), 60.0);
}

TEST_F(ProcessorTest, UnknownLengthIsZeroAndAFailedCreationLeavesTheSource)
{
    SoundTouchProcessor p;
    // A played stream is no source: creation fails and the caller keeps it.
    DWORD notDecoding = BASS_StreamCreate(
        44100, 2, BASS_SAMPLE_FLOAT, [](HSTREAM, void*, DWORD, void*) -> DWORD { return 0; }, nullptr);
    // A stream created without BASS_STREAM_DECODE is refused, and the assertions below show it is
    // not freed.
    EXPECT_EQ(p.CreateStream(notDecoding, 44100), 0u);
    BASS_CHANNELINFO info;
    EXPECT_TRUE(BASS_ChannelGetInfo(notDecoding, &info));
    BASS_StreamFree(notDecoding);
    DWORD live = BASS_StreamCreate(
        44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE,
        [](HSTREAM, void* b, DWORD l, void*) -> DWORD {
            memset(b, 0, l);
            return l;
        },
        nullptr);
    ASSERT_NE(p.CreateStream(live, 44100), 0u);
    // The procedure stream has no known length, so the processor reports 0.
    EXPECT_EQ(p.GetLength(), 0.0);
}

TEST_F(ProcessorTest, AfterDestroyTheNextProcessorIsOfTheLastStoredKind)
{
    SetTempoAlgorithm(0);
    TempoProcessor* p = GetTempoProcessor();
    DWORD src = OpenSource(L"p5.wav", 5);
    ASSERT_NE(p->CreateStream(src, 44100), 0u);
    // Storing 9 does not touch the live processor; only the destroy below makes the stored kind
    // matter, and per the check at 201 it builds SoundTouch.
    SetTempoAlgorithm(9);
    DestroyTempoProcessor();
    BASS_CHANNELINFO info;
    EXPECT_FALSE(BASS_ChannelGetInfo(src, &info)) << "destroying frees the stream and its source";
    TempoProcessor* q = GetTempoProcessor();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetAlgorithm(), TEMPO_SOUNDTOUCH);
    EXPECT_FALSE(q->IsActive());
}
