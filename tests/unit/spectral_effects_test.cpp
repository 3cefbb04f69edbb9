// Centre cancel and the convolution reverb in the effect chain of a real
// engine stream: impulse responses decoded from files, the hand-over of a
// new one, failed loads, the resets on attaching and the fades on
// switching. Decoding streams make every sample predictable.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_test_support.h"
#include "effect_test_support.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/effects/center_cancel_engine.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/player_streams.h"
#include "playback/transport.h"
#include "playback/volume.h"

using audio_test::TestPath;

namespace {

// WriteImpulseWav stores 1.0 as lrint(32767) = 32767, and reading 16-bit back as float divides by
// 32768, so a unit impulse arrives with this gain.
constexpr float kFull = 32767.0f / 32768.0f;  // a full-scale 16-bit impulse, decoded

// done counts the frames already produced, so each callback continues the waveform and any frame
// can be recomputed from its index alone.
struct Source {
    bool isFloat = true;
    bool silent = false;
    bool centred = false;  // L = R
    int64_t done = 0;
};

// A pure function of frame and channel, which is how Input predicts any output. The left channel
// (and the right one when centred) is two sines peaking at 0.6. The uncentred right channel is a
// different 0.5 sine, so L and R differ.
float SourceSample(const Source& s, int64_t i, int c)
{
    if (s.silent)
        return 0.0f;
    double v = 0.4 * std::sin(0.0143 * double(i)) + 0.2 * std::sin(0.3 * double(i) + 0.5);
    if (!s.centred && c == 1)
        v = 0.5 * std::sin(0.0211 * double(i) + 1.0);
    return float(v);
}

// length is in bytes: frames = length / (2 channels × bytes per sample), e.g. 4096 float bytes →
// 512 frames. Samples are interleaved L, R. 16-bit output truncates v × 32767. It returns a whole
// number of frames and never ends the stream.
DWORD CALLBACK SourceProc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* s = static_cast<Source*>(user);
    int bytes = s->isFloat ? 4 : 2;
    int64_t frames = length / DWORD(2 * bytes);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            float v = SourceSample(*s, s->done + i, c);
            if (s->isFloat)
                static_cast<float*>(buffer)[2 * i + c] = v;
            else
                static_cast<int16_t*>(buffer)[2 * i + c] = int16_t(v * 32767.0f);
        }
    // Advances the position so the next callback starts at the following frame.
    s->done += frames;
    return DWORD(frames * 2 * bytes);
}

// A 16-bit WAV whose channels hold impulses: {channel, frame, value}.
struct Impulse {
    int channel;
    int frame;
    float value;
};
// Builds frames × chans interleaved zeros and puts each impulse at frame × chans + channel, scaled
// by 32767 with rounding. Data size is samples × 2 bytes. On open failure it still returns the
// path, so the caller's load fails.
std::wstring WriteImpulseWav(const wchar_t* name, int rate, int chans, int frames, const std::vector<Impulse>& impulses)
{
    std::vector<int16_t> data(size_t(frames) * size_t(chans), 0);
    for (const Impulse& i : impulses)
        data[size_t(i.frame) * size_t(chans) + size_t(i.channel)] = int16_t(std::lrint(i.value * 32767.0f));
    std::wstring path = TestPath(name);
    FILE* f = _wfopen(path.c_str(), L"wb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return path;
    audio_test::WriteWavHeader(f, rate, chans, uint32_t(data.size() * 2));
    fwrite(data.data(), 2, data.size(), f);
    fclose(f);
    return path;
}

// Device 0 initialises BASS without output, so the effects are only ever pulled through decoding
// streams. TearDown detaches the chain before it frees the streams that the chain may sit on.
class Spectral : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        effect_test::ResetEffectState();
        gOutputStream = 0;
    }
    void TearDown() override
    {
        DetachEffectChain();
        for (DWORD h : streams_)
            BASS_StreamFree(h);
        gOutputStream = 0;
        BASS_Free();
    }
    // A 44.1 kHz stereo decoding stream, float or 16-bit as the Source says. The callback keeps
    // the Source's address, so the Source must outlive the stream, and TearDown frees it through
    // streams_.
    DWORD Stream(Source& s)
    {
        DWORD h = BASS_StreamCreate(44100, 2, (s.isFloat ? BASS_SAMPLE_FLOAT : 0) | BASS_STREAM_DECODE, SourceProc, &s);
        EXPECT_NE(h, 0u);
        streams_.push_back(h);
        return h;
    }
    // The next frames as floats, whatever the stream's format.
    std::vector<float> Read(DWORD h, bool isFloat, int frames)
    {
        std::vector<float> out(2 * size_t(frames));
        if (isFloat) {
            // Asks for exactly out.size() × 4 bytes and expects all of them, since the source
            // never runs dry.
            EXPECT_EQ(BASS_ChannelGetData(h, out.data(), DWORD(out.size() * 4)), DWORD(out.size() * 4));
            return out;
        }
        std::vector<int16_t> s(out.size());
        EXPECT_EQ(BASS_ChannelGetData(h, s.data(), DWORD(s.size() * 2)), DWORD(s.size() * 2));
        // Divides by 32768, the same scale that kFull assumes for decoded 16-bit samples.
        for (size_t i = 0; i < s.size(); ++i)
            out[i] = float(s[i]) / 32768.0f;
        return out;
    }
    std::vector<DWORD> streams_;
};

// The expected dry sample at an absolute frame, zero before frame 0. Input(n − delay) therefore
// gives silence until a delayed copy arrives. A fresh Source makes done irrelevant.
float Input(int64_t frame, int c, bool centred = false)
{
    Source s;
    s.centred = centred;
    return frame < 0 ? 0.0f : SourceSample(s, frame, c);
}

}  // namespace

TEST_F(Spectral, ImpulseResponsesFromFilesDelayByWholePartitions)
{
    // Each case loads an IR from a file, checks what the engine recorded about it, and then runs
    // float and 16-bit streams at full wet mix and 0 dB gain.
    ConvolutionReverb* engine = GetConvolutionReverb();
    ASSERT_NE(engine, nullptr);
    struct Case {
        int rate, chans, frames;
        std::vector<Impulse> impulses;
        int delayL, delayR;
        float gainL, gainR;
        int partitions;
    } const cases[] = {
        // Left at frame 0, right at frame 1024: one and two partitions late.
        {48000, 2, 1025, {{0, 0, 1.0f}, {1, 1024, 1.0f}}, 1024, 2048, kFull, kFull, 2},
        // Mono at 22.05 kHz feeds both sides, applied sample for sample.
        {22050, 1, 1024, {{0, 300, 0.5f}}, 1324, 1324, 0.5f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        // A name of its own: the engine lets go of a file a little after it is freed.
        std::wstring name = L"ir" + std::to_wstring(c.rate) + L".wav";
        std::wstring path = WriteImpulseWav(name.c_str(), c.rate, c.chans, c.frames, c.impulses);
        ASSERT_TRUE(LoadImpulseResponse(engine, path.c_str()));
        // The cases expect one partition per 1024 frames, rounded up: 1025 → 2 and 1024 → 1. Each
        // impulse lands one partition later than its own frame: 0 → 1024, 1024 → 2048, 300 → 1324.
        EXPECT_EQ(engine->partitionCount, c.partitions);
        // The 48 kHz and 22.05 kHz responses keep their own rate, yet the delays are counted in
        // stream frames, so no resampling is expected.
        EXPECT_EQ(engine->irSampleRate, c.rate);
        EXPECT_EQ(engine->irChannels, c.chans);
        EXPECT_EQ(engine->irLength, c.frames);
        for (bool isFloat : {true, false}) {
            Source source;
            source.isFloat = isFloat;
            gOutputStream = Stream(source);
            gEffectEnabled[FX_CONVOLUTION] = 1;
            SetEffectValue(PARAM_CONVOLUTION_MIX, 100.0f);
            SetEffectValue(PARAM_CONVOLUTION_GAIN, 0.0f);
            AttachEffectChain();
            ASSERT_NE(gConvolutionDsp, 0u);
            std::vector<float> y = Read(gOutputStream, isFloat, 8000);
            // 16-bit output carries quantisation from both the source and the result, so it gets a
            // looser bound. The 0.5 impulse is exact: lrint(0.5 × 32767) = 16384 = 0.5 × 32768.
            float tolerance = isFloat ? 1e-5f : 4e-4f;
            for (int n = 256; n < 8000; ++n) {
                ASSERT_NEAR(y[2 * size_t(n)], c.gainL * Input(n - c.delayL, 0), tolerance) << n;
                ASSERT_NEAR(y[2 * size_t(n) + 1], c.gainR * Input(n - c.delayR, 1), tolerance) << n;
            }
            // Detached before the next pass attaches to a new stream.
            DetachEffectChain();
        }
    }

    // Mix and gain: half dry, half wet at +6 dB.
    std::wstring path = WriteImpulseWav(L"ir_gain.wav", 44100, 1, 10, {{0, 0, 1.0f}});
    ASSERT_TRUE(LoadImpulseResponse(engine, path.c_str()));
    Source source;
    gOutputStream = Stream(source);
    gEffectEnabled[FX_CONVOLUTION] = 1;
    SetEffectValue(PARAM_CONVOLUTION_MIX, 50.0f);
    SetEffectValue(PARAM_CONVOLUTION_GAIN, 6.0f);
    AttachEffectChain();
    std::vector<float> y = Read(gOutputStream, true, 4000);
    // 10^(6/20) ≈ 1.995.
    const float g = std::pow(10.0f, 6.0f / 20.0f);
    for (int n = 300; n < 4000; ++n)
        ASSERT_NEAR(y[2 * size_t(n)], 0.5f * Input(n, 0) + 0.5f * g * kFull * Input(n - 1024, 0), 1e-5f) << n;
}

TEST_F(Spectral, ANewResponseTakesOverAtABlockAndAFailedOneChangesNothing)
{
    ConvolutionReverb* engine = GetConvolutionReverb();
    std::wstring first = WriteImpulseWav(L"first.wav", 44100, 1, 100, {{0, 0, 1.0f}});
    ASSERT_TRUE(LoadImpulseResponse(engine, first.c_str()));
    Source source;
    gOutputStream = Stream(source);
    gEffectEnabled[FX_CONVOLUTION] = 1;
    SetEffectValue(PARAM_CONVOLUTION_MIX, 100.0f);
    AttachEffectChain();
    // After these 3000 frames the stream sits at frame 3000, which the checks below count from.
    Read(gOutputStream, true, 3000);

    // Files that cannot be used: missing, not audio, claiming more than
    // 100 MiB of floats. The first response keeps working.
    std::wstring notAudio = TestPath(L"not_audio.wav");
    test_files::WriteBytes(notAudio, std::string(5000, 'x'));
    // 27 million mono frames: 108 MB as floats.
    std::wstring huge = WriteImpulseWav(L"huge.wav", 44100, 1, 27000000, {{0, 0, 1.0f}});
    for (const std::wstring& bad : {TestPath(L"missing.wav"), notAudio, huge})
        EXPECT_FALSE(LoadImpulseResponse(engine, bad.c_str()));
    // None of the failed loads replaced the recorded path.
    EXPECT_EQ(engine->irPath, first);
    // The large file is removed as soon as it has served its purpose.
    DeleteFileW(huge.c_str());
    std::vector<float> y = Read(gOutputStream, true, 2000);
    // Frames 3000 to 4999 still follow the first response: the input delayed by 1024.
    for (int n = 0; n < 2000; ++n)
        ASSERT_NEAR(y[2 * size_t(n)], kFull * Input(3000 + n - 1024, 0), 1e-5f) << n;

    // A new one is taken up at the next block, starting without a tail.
    std::wstring second = WriteImpulseWav(L"second.wav", 44100, 1, 600, {{0, 500, 1.0f}});
    ASSERT_TRUE(LoadImpulseResponse(engine, second.c_str()));
    y = Read(gOutputStream, true, 4000);
    // 3000 + 2000 frames have been read when the second response is loaded, so it takes over at
    // frame 5000.
    const int swap = 5000;
    for (int n = 0; n < 4000; ++n) {
        int64_t frame = swap + n;
        // Zero for 1024 + 500 frames, and after that only input from frame 5000 onward appears.
        // Nothing of the old response's tail, and nothing of input from before the switch, reaches
        // the output.
        float want = n < 1024 + 500 ? 0.0f : kFull * Input(frame - 1524, 0);
        ASSERT_NEAR(y[2 * size_t(n)], want, 1e-5f) << n;
    }
}

TEST_F(Spectral, CentreCancelRemovesTheCentreAndForgetsOldAudioWhenAttached)
{
    // Centre cancel on a voice with L = R, followed on each format by a silent stream, to show
    // that attaching starts from empty history.
    for (bool isFloat : {true, false}) {
        Source voice;
        voice.centred = true;
        voice.isFloat = isFloat;
        gOutputStream = Stream(voice);
        gEffectEnabled[FX_CENTER_CANCEL] = 1;
        SetEffectValue(PARAM_CENTER_CANCEL, 100.0f);
        AttachEffectChain();
        ASSERT_NE(gCenterCancelDsp, 0u);
        std::vector<float> y = Read(gOutputStream, isFloat, 20000);
        double energy = 0.0, input = 0.0;
        // Sums start at frame 4095 + 4096 = 8191, so the opening frames are not measured.
        for (int n = 4095 + 4096; n < 20000; ++n) {
            energy += double(y[2 * size_t(n)]) * y[2 * size_t(n)];
            input += double(Input(n, 0, true)) * Input(n, 0, true);
        }
        // Output RMS relative to input RMS on the left channel: under 1% for float and under 2%
        // for 16-bit.
        EXPECT_LT(std::sqrt(energy / input), isFloat ? 0.01 : 0.02) << isFloat;
        DetachEffectChain();

        // Another stream of silence: nothing of the voice comes back.
        Source silence;
        silence.silent = true;
        silence.isFloat = isFloat;
        gOutputStream = Stream(silence);
        AttachEffectChain();
        // Exact zeros: any sample held back from the voice stream would make one of these
        // non-zero.
        for (float v : Read(gOutputStream, isFloat, 12000))
            ASSERT_EQ(v, 0.0f);
        DetachEffectChain();
    }
}

TEST_F(Spectral, SwitchingOnFadesInsteadOfJumping)
{
    std::wstring ir = WriteImpulseWav(L"fade.wav", 44100, 1, 10, {{0, 0, 1.0f}});
    // A short response with a unit impulse at frame 0 serves the convolution case.
    ASSERT_TRUE(LoadImpulseResponse(GetConvolutionReverb(), ir.c_str()));
    struct Case {
        int slot;
        int param;
        float value;
    } const cases[] = {{FX_CENTER_CANCEL, PARAM_CENTER_CANCEL, 100.0f},
                       {FX_CONVOLUTION, PARAM_CONVOLUTION_MIX, 100.0f}};
    for (const Case& c : cases) {
        Source source;
        gOutputStream = Stream(source);
        // The chain is attached and the parameter set while the effect is still off, so the only
        // change at the switch is the enabling.
        AttachEffectChain();
        SetEffectValue(c.param, c.value);
        std::vector<float> before = Read(gOutputStream, true, 1000);
        SetEffectEnabled(c.slot, true);
        std::vector<float> after = Read(gOutputStream, true, 600);
        // The input moves by at most about 0.07 per frame; a jump to silence
        // would be 0.4 or more.
        float last = before[2 * 999];
        for (int n = 0; n < 600; ++n) {
            ASSERT_LT(std::fabs(after[2 * size_t(n)] - last), 0.1f) << c.slot << " frame " << n;
            last = after[2 * size_t(n)];
        }
        DetachEffectChain();
        // Cleared directly after detaching, so the next case starts with only its own effect
        // enabled.
        gEffectEnabled[c.slot] = 0;
    }
}
