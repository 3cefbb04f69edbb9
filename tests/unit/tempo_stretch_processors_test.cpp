// The Speedy and Signalsmith processors on real decoded files: the values
// they pass to their stretchers, durations and pitch at changed tempo,
// transposition, seeking, live tempo changes, priming, the position of what
// comes out and the end of the stream; with the SoundTouch processor's
// tempo stream too, the last moments of a source at every tempo and the
// level of stereo music and speech at the tempi and transpositions a
// listener uses. The played streams are made on device 0 ("No sound") but
// never started; the tests pull them by calling the stream procedure
// themselves, so every result is deterministic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../dsp/phase_vocoder_signals.h"
#include "audio_test_support.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/tempo/signalsmith_processor.h"
#include "playback/tempo/speedy_processor.h"
#include "playback/tempo/tempo_processor.h"

using namespace audio_test;

namespace {

constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;
constexpr int kRate = 44100;
constexpr int kChans = 2;

std::vector<float> Mono(const std::vector<float>& interleaved)
{
    std::vector<float> m(interleaved.size() / kChans);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = interleaved[i * kChans];
    return m;
}

// Index one past the last sample that is not silence.
size_t SoundEnd(const std::vector<float>& mono)
{
    size_t end = mono.size();
    while (end > 0 && std::fabs(mono[end - 1]) < 1e-4f)
        --end;
    return end;
}

// Longest run of silent samples before SoundEnd.
size_t LongestGap(const std::vector<float>& mono, size_t from)
{
    size_t end = SoundEnd(mono), best = 0, run = 0;
    for (size_t i = from; i < end; ++i) {
        run = std::fabs(mono[i]) < 1e-4f ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

double Rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += double(x[i]) * x[i];
    return to > from ? std::sqrt(s / double(to - from)) : 0;
}

double HzOf(const std::vector<float>& mono, size_t from, size_t to)
{
    return ZeroCrossingHz(std::vector<float>(mono.begin() + ptrdiff_t(from), mono.begin() + ptrdiff_t(to)), kRate);
}

// One pull of `frames` frames through the processor's stream procedure;
// appends what it delivered to `out` and returns the procedure's result.
template <class P>
DWORD Pull(P& p, DWORD stream, int frames, std::vector<float>* out)
{
    std::vector<float> buf(size_t(frames) * kChans, 12345.0f);
    DWORD r = P::StreamProc(stream, buf.data(), DWORD(buf.size() * 4), static_cast<QueuedStretchProcessor*>(&p));
    DWORD bytes = r & ~DWORD(BASS_STREAMPROC_END);
    if (out)
        out->insert(out->end(), buf.begin(), buf.begin() + bytes / 4);
    return r;
}

// Pulls until the procedure reports the end; the results of every call.
template <class P>
std::vector<DWORD> PullToEnd(P& p, DWORD stream, int frames, std::vector<float>* out, int maxCalls = 4000)
{
    std::vector<DWORD> results;
    for (int i = 0; i < maxCalls; ++i) {
        results.push_back(Pull(p, stream, frames, out));
        if (results.back() & BASS_STREAMPROC_END)
            break;
    }
    return results;
}

class StretchProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        savedNonlinear = gSpeedyNonlinear;
        savedPreset = gSignalsmithPreset;
        savedTonality = gSignalsmithTonalityLimit;
        gSpeedyNonlinear = true;
        gSignalsmithPreset = 0;
        gSignalsmithTonalityLimit = 0;
    }
    void TearDown() override
    {
        for (DWORD s : sources)
            BASS_StreamFree(s);
        BASS_Free();
        gSpeedyNonlinear = savedNonlinear;
        gSignalsmithPreset = savedPreset;
        gSignalsmithTonalityLimit = savedTonality;
    }

    // A decoding source of a fixture written once per name.
    DWORD Open(const wchar_t* name, const std::vector<ToneSegment>& tones, int rate = kRate)
    {
        std::wstring path = TestPath(name);
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            EXPECT_TRUE(WriteTones(path, rate, tones));
        }
        DWORD s = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
        EXPECT_NE(s, 0u) << BASS_ErrorGetCode();
        if (s)
            sources.push_back(s);
        return s;
    }
    DWORD OpenSine() { return Open(L"sine440.wav", {{440, 3.0}}); }
    // 2 s at 440 Hz, then 2 s at 660 Hz: tells where a seek landed.
    DWORD OpenTwoTones() { return Open(L"two_tones.wav", {{440, 2.0}, {660, 2.0}}); }

    std::vector<DWORD> sources;
    bool savedNonlinear = true;
    int savedPreset = 0;
    int savedTonality = 0;
};

// ---- Values given to the stretchers ----

TEST_F(StretchProcessorTest, SpeedyPassesSpeedAndPitchFactors)
{
    struct Case {
        float tempo, rate, pitch;
        float speed, pitchFactor;
    } cases[] = {
        {0, 1, 0, 1.0f, 1.0f},   {200, 1, 0, 3.0f, 1.0f}, {-75, 1, 0, 0.25f, 1.0f}, {200, 2.5f, 0, 6.0f, 1.0f},
        {-95, 1, 0, 0.1f, 1.0f}, {0, 1, 12, 1.0f, 2.0f},  {0, 1, -12, 1.0f, 0.5f},  {50, 1, 7, 1.5f, 1.4983071f},
    };
    SpeedyProcessor p;
    ASSERT_NE(p.CreateStream(OpenSine(), kRate), 0u);
    for (const Case& c : cases) {
        p.SetTempo(c.tempo);
        p.SetRate(c.rate);
        p.SetPitch(c.pitch);
        EXPECT_NEAR(p.StretcherSpeed(), c.speed, 1e-5f) << c.tempo << " " << c.rate;
        EXPECT_NEAR(p.StretcherPitch(), c.pitchFactor, 1e-5f) << c.pitch;
        EXPECT_EQ(p.GetTempo(), c.tempo);
        EXPECT_EQ(p.GetPitch(), c.pitch);
        EXPECT_EQ(p.GetRate(), c.rate);
    }
}

TEST_F(StretchProcessorTest, SpeedyAppliesStoredValuesAndNonlinearSettingAtCreationAndSeek)
{
    for (bool nonlinear : {true, false}) {
        gSpeedyNonlinear = nonlinear;
        SpeedyProcessor p;
        EXPECT_FALSE(p.IsActive());
        p.SetTempo(50);
        p.SetPitch(12);
        DWORD src = OpenSine();
        ASSERT_NE(p.CreateStream(src, kRate), 0u);
        EXPECT_TRUE(p.IsActive());
        EXPECT_EQ(p.GetSource(), src);
        EXPECT_EQ(p.GetAlgorithm(), TEMPO_SPEEDY);
        EXPECT_NEAR(p.StretcherSpeed(), 1.5f, 1e-6f);
        EXPECT_NEAR(p.StretcherPitch(), 2.0f, 1e-6f);
        EXPECT_EQ(p.StretcherNonlinearFactor(), nonlinear ? 1.0f : 0.0f);
        // Read at creation only: the seek rebuilds the stretcher as created.
        gSpeedyNonlinear = !nonlinear;
        p.SetPosition(1.0);
        EXPECT_NEAR(p.StretcherSpeed(), 1.5f, 1e-6f);
        EXPECT_NEAR(p.StretcherPitch(), 2.0f, 1e-6f);
        EXPECT_EQ(p.StretcherNonlinearFactor(), nonlinear ? 1.0f : 0.0f);
        EXPECT_NEAR(p.GetLength(), 3.0, 1e-3);
        EXPECT_NEAR(p.GetPosition(), 1.0, 1e-3);
    }
}

TEST_F(StretchProcessorTest, SignalsmithBlockAndIntervalFollowThePreset)
{
    struct Case {
        int preset, rate, block, interval;
        bool split;
    } cases[] = {
        {1, 48000, 4800, 1920, true},
        {0, 44100, int(44100 * 0.12), int(44100 * 0.03), false},
        {7, 44100, int(44100 * 0.12), int(44100 * 0.03), false},
        {1, 22050, 2205, 882, true},
    };
    for (const Case& c : cases) {
        gSignalsmithPreset = c.preset;
        wchar_t name[64];
        swprintf(name, 64, L"sine_%d.wav", c.rate);
        SignalsmithProcessor p;
        ASSERT_NE(p.CreateStream(Open(name, {{440, 1.0}}, c.rate), float(c.rate)), 0u);
        EXPECT_EQ(p.BlockSamples(), c.block) << c.preset << " at " << c.rate;
        EXPECT_EQ(p.IntervalSamples(), c.interval) << c.preset << " at " << c.rate;
        EXPECT_EQ(p.SplitComputation(), c.split) << c.preset << " at " << c.rate;
    }
}

TEST_F(StretchProcessorTest, SignalsmithReadsTheTonalityLimitAtCreationPitchChangeAndSeek)
{
    gSignalsmithTonalityLimit = 8000;
    SignalsmithProcessor p;
    p.SetPitch(3);
    ASSERT_NE(p.CreateStream(OpenSine(), kRate), 0u);
    EXPECT_FLOAT_EQ(p.TonalityLimit(), 8000.0f / 44100.0f);
    EXPECT_NEAR(p.TransposeFactor(), std::pow(2.0f, 3.0f / 12.0f), 1e-5f);

    gSignalsmithTonalityLimit = 4000;
    p.SetPitch(-2);
    EXPECT_FLOAT_EQ(p.TonalityLimit(), 4000.0f / 44100.0f);
    EXPECT_NEAR(p.TransposeFactor(), std::pow(2.0f, -2.0f / 12.0f), 1e-5f);

    gSignalsmithTonalityLimit = 0;
    p.SetPosition(1.0);
    EXPECT_EQ(p.TonalityLimit(), 0.0f);
    EXPECT_NEAR(p.TransposeFactor(), std::pow(2.0f, -2.0f / 12.0f), 1e-5f);

    gSignalsmithTonalityLimit = 2000;
    p.SetTempo(40);  // tempo alone leaves the transposition as it is
    EXPECT_EQ(p.TonalityLimit(), 0.0f);
    EXPECT_EQ(p.GetTempo(), 40.0f);
}

// ---- Sound: duration, pitch, transposition ----

struct SoundCase {
    float tempo, pitch;
    double hz;  // expected tone
};
const SoundCase kSoundCases[] = {
    {100, 0, 440.0}, {0, 12, 880.0},  {0, -5, 440.0 * 0.7491535},
    {-50, 0, 440.0}, {200, 0, 440.0}, {100, 7, 440.0 * 1.4983071},
};

TEST_F(StretchProcessorTest, SpeedyKeepsPitchAndScalesDuration)
{
    // The nonlinear speed-up only moves time within the file: the length is
    // the plain speed's with it too.
    for (bool nonlinear : {false, true}) {
        gSpeedyNonlinear = nonlinear;
        for (const SoundCase& c : kSoundCases) {
            SCOPED_TRACE(testing::Message()
                         << "tempo " << c.tempo << " pitch " << c.pitch << " nonlinear " << nonlinear);
            SpeedyProcessor p;
            p.SetTempo(c.tempo);
            p.SetPitch(c.pitch);
            DWORD s = p.CreateStream(OpenSine(), kRate);
            ASSERT_NE(s, 0u);
            std::vector<float> out;
            PullToEnd(p, s, 4096, &out);
            std::vector<float> m = Mono(out);
            double expected = 3.0 * kRate * 100.0 / (c.tempo + 100.0);
            EXPECT_NEAR(double(SoundEnd(m)), expected, expected * 0.01);
            size_t end = SoundEnd(m);
            EXPECT_NEAR(HzOf(m, end / 10, end * 9 / 10), c.hz, c.hz * 0.005);
        }
    }
}

TEST_F(StretchProcessorTest, SignalsmithKeepsPitchAndScalesDurationExactly)
{
    for (const SoundCase& c : kSoundCases) {
        SignalsmithProcessor p;
        p.SetTempo(c.tempo);
        p.SetPitch(c.pitch);
        DWORD src = OpenSine();
        DWORD s = p.CreateStream(src, kRate);
        ASSERT_NE(s, 0u);
        // Priming took the stretcher's latency from the source.
        EXPECT_GT(p.GetPosition(), 0.0);
        std::vector<float> out;
        PullToEnd(p, s, 4096, &out);
        std::vector<float> m = Mono(out);
        // The whole source at the ratio: what the stretcher held at the end
        // comes out too. Primed one to one, the start is off by the output
        // latency's (half a block's) change at the ratio.
        double ratio = (c.tempo + 100.0) / 100.0;
        double expected = 3.0 * kRate / ratio + p.BlockSamples() / 2 * (1.0 - 1.0 / ratio);
        EXPECT_NEAR(double(SoundEnd(m)), expected, 64.0) << "tempo " << c.tempo << " pitch " << c.pitch;
        size_t end = SoundEnd(m);
        EXPECT_NEAR(HzOf(m, end / 10, end * 9 / 10), c.hz, c.hz * 0.005) << "tempo " << c.tempo << " pitch " << c.pitch;
        // Primed: the first block is already sound, not the stretcher's latency.
        EXPECT_GT(Rms(m, 0, 1024), 0.2) << "tempo " << c.tempo << " pitch " << c.pitch;
    }
}

// ---- Seeking and live tempo changes ----

// settle: frames the stretcher needs after a seek before the new sound is
// whole (Signalsmith is reset, not primed again).
template <class P>
void CheckSeeks(P& p, DWORD s, int settle)
{
    std::vector<float> out;
    Pull(p, s, int(0.3 * kRate), &out);
    struct Seek {
        double to, hz;
    } seeks[] = {{3.0, 660.0}, {0.5, 440.0}, {2.5, 660.0}};
    for (const Seek& k : seeks) {
        p.SetPosition(k.to);
        EXPECT_NEAR(p.GetPosition(), k.to, 1e-3);
        std::vector<float> after;
        Pull(p, s, settle + int(0.2 * kRate), &after);
        std::vector<float> m = Mono(after);
        // Nothing queued before the seek may come out after it.
        if (settle > 0) {
            EXPECT_LT(Rms(m, 0, 512), 0.05) << "seek to " << k.to;
        }
        EXPECT_NEAR(HzOf(m, size_t(settle), m.size()), k.hz, k.hz * 0.005) << "seek to " << k.to;
    }
}

TEST_F(StretchProcessorTest, SpeedySeekEmptiesTheQueue)
{
    SpeedyProcessor p;
    DWORD s = p.CreateStream(OpenTwoTones(), kRate);
    ASSERT_NE(s, 0u);
    CheckSeeks(p, s, 0);
}

TEST_F(StretchProcessorTest, SignalsmithSeekEmptiesTheQueue)
{
    SignalsmithProcessor p;
    DWORD s = p.CreateStream(OpenTwoTones(), kRate);
    ASSERT_NE(s, 0u);
    CheckSeeks(p, s, kRate * 3 / 10);
}

// Source seconds consumed for one second of output, after a change of
// tempo while the stream runs.
template <class P>
void CheckTempoChanges(P& p, DWORD s, double tolerance)
{
    struct Change {
        float tempo;
        double sourcePerOutput;
    } changes[] = {{100, 2.0}, {-50, 0.5}, {0, 1.0}, {200, 3.0}};
    std::vector<float> out;
    Pull(p, s, kRate / 4, &out);
    for (const Change& c : changes) {
        p.SetTempo(c.tempo);
        Pull(p, s, kRate / 4, &out);  // past what was stretched before the change
        double before = p.GetPosition();
        Pull(p, s, kRate / 2, &out);
        double consumed = (p.GetPosition() - before) / 0.5;
        EXPECT_NEAR(consumed, c.sourcePerOutput, tolerance) << "tempo " << c.tempo;
    }
}

TEST_F(StretchProcessorTest, SpeedyTempoChangesTakeEffectWhileRunning)
{
    SpeedyProcessor p;
    DWORD s = p.CreateStream(Open(L"sine440_long.wav", {{440, 10.0}}), kRate);
    ASSERT_NE(s, 0u);
    CheckTempoChanges(p, s, 0.2);
}

TEST_F(StretchProcessorTest, SignalsmithTempoChangesTakeEffectWhileRunning)
{
    SignalsmithProcessor p;
    DWORD s = p.CreateStream(Open(L"sine440_long.wav", {{440, 10.0}}), kRate);
    ASSERT_NE(s, 0u);
    CheckTempoChanges(p, s, 0.1);
}

// ---- Position ----

// The processor's position when a marker at a known source time first comes
// out of its stream, pulled in 10 ms pieces; -1 when it never does.
template <class P>
double PositionWhenTheMarkerComesOut(P& p, DWORD stream, double markerHz)
{
    const int piece = kRate / 100;
    for (int i = 0; i < 1000; ++i) {
        std::vector<float> out;
        if (Pull(p, stream, piece, &out) & BASS_STREAMPROC_END)
            break;
        if (HzOf(Mono(out), 0, size_t(piece)) > markerHz * 0.8)
            return p.GetPosition();
    }
    return -1;
}

TEST_F(StretchProcessorTest, SpeedyPositionIsTheSourceTimeOfWhatComesOut)
{
    // 1.5 s of a tone, then a marker at three times its pitch.
    constexpr double kMarkerAt = 1.5, kMarkerHz = 1320;
    const std::vector<ToneSegment> tones = {{440, kMarkerAt}, {kMarkerHz, 0.5}};
    // Ahead of what comes out by what the queue may still hold (the last
    // block read) and the piece that showed the marker; never the quarter
    // second the nonlinear speed-up holds back.
    const double ahead = double(SpeedyProcessor::kBlockFrames + kRate / 50) / kRate;
    struct Case {
        bool nonlinear;
        float tempo;
    } const cases[] = {{true, 0}, {true, 100}, {false, 0}, {false, -50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nonlinear " << c.nonlinear << " tempo " << c.tempo);
        gSpeedyNonlinear = c.nonlinear;
        SpeedyProcessor p;
        p.SetTempo(c.tempo);
        DWORD s = p.CreateStream(Open(L"tone_marker.wav", tones), kRate);
        ASSERT_NE(s, 0u);
        double at = PositionWhenTheMarkerComesOut(p, s, kMarkerHz);
        EXPECT_GE(at, kMarkerAt - 0.01);
        EXPECT_LE(at, kMarkerAt + ahead);
    }
}

// ---- End of the stream ----

TEST_F(StretchProcessorTest, SpeedyEndsWithAPaddedFullBufferAfterTheFlushedTail)
{
    SpeedyProcessor p;
    p.SetTempo(100);
    DWORD s = p.CreateStream(OpenSine(), kRate);
    ASSERT_NE(s, 0u);
    const int frames = 1000;
    const DWORD full = frames * kChans * 4;
    std::vector<float> out;
    std::vector<DWORD> results = PullToEnd(p, s, frames, &out);
    ASSERT_GE(results.size(), 2u);
    ASSERT_TRUE(results.back() & BASS_STREAMPROC_END);
    for (size_t i = 0; i + 1 < results.size(); ++i)
        ASSERT_EQ(results[i], full) << "call " << i;
    EXPECT_EQ(results.back(), full | BASS_STREAMPROC_END);
    EXPECT_EQ(out.back(), 0.0f);  // the rest of the last buffer is silence
    // The flushed tail comes before the padding, not after a gap.
    std::vector<float> m = Mono(out);
    EXPECT_LT(LongestGap(m, 0), 8u);
    EXPECT_NEAR(double(SoundEnd(m)), 1.5 * kRate, 1.5 * kRate * 0.01);
    // Stays ended, all silence.
    std::vector<float> more;
    EXPECT_EQ(Pull(p, s, frames, &more), full | BASS_STREAMPROC_END);
    EXPECT_EQ(SoundEnd(Mono(more)), 0u);
    // A seek after the end brings the sound back.
    p.SetPosition(1.0);
    more.clear();
    EXPECT_EQ(Pull(p, s, frames, &more), full);
    EXPECT_GT(Rms(Mono(more), 0, frames), 0.2);
}

TEST_F(StretchProcessorTest, SignalsmithEndsWithOnePaddedCallThenTheEndFlagAlone)
{
    SignalsmithProcessor p;
    p.SetTempo(100);
    DWORD s = p.CreateStream(OpenSine(), kRate);
    ASSERT_NE(s, 0u);
    const int frames = 1000;
    const DWORD full = frames * kChans * 4;
    std::vector<float> out;
    std::vector<DWORD> results = PullToEnd(p, s, frames, &out);
    ASSERT_GE(results.size(), 3u);
    EXPECT_EQ(results.back(), DWORD(BASS_STREAMPROC_END));
    for (size_t i = 0; i + 1 < results.size(); ++i)
        ASSERT_EQ(results[i], full) << "call " << i;
    EXPECT_EQ(out.back(), 0.0f);  // the padded call
    EXPECT_GT(Rms(Mono(out), out.size() / kChans - frames, SoundEnd(Mono(out))), 0.1);
    EXPECT_EQ(Pull(p, s, frames, nullptr), DWORD(BASS_STREAMPROC_END));
    p.SetPosition(1.0);
    std::vector<float> more;
    EXPECT_EQ(Pull(p, s, kRate / 5, &more), DWORD(kRate / 5 * kChans * 4));
    EXPECT_GT(Rms(Mono(more), kRate / 10, kRate / 5), 0.2);
}

// ---- A whole source through every processor ----

// Every sample a decoding stream still gives, appended to `out`.
void ReadToEnd(DWORD stream, std::vector<float>* out)
{
    std::vector<float> buf(4096 * kChans);
    DWORD got;
    while ((got = BASS_ChannelGetData(stream, buf.data(), DWORD(buf.size() * 4) | BASS_DATA_FLOAT)) != 0 &&
           got != DWORD(-1))
        out->insert(out->end(), buf.begin(), buf.begin() + got / 4);
}

// The whole of `src` as the processor of `kind` plays it at the tempo and
// transposition, appended to `out`; the frames its start is off by
// (Signalsmith's priming). The SoundTouch processor's tempo stream is
// pulled as a decoding one, the other two through their procedure.
double PlayedThrough(int kind, DWORD src, float tempo, float pitch, std::vector<float>* out)
{
    if (kind == TEMPO_SOUNDTOUCH) {
        DWORD t = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE);
        EXPECT_NE(t, 0u) << BASS_ErrorGetCode();
        BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS, float(gSoundTouchSequenceMs));
        BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS, float(gSoundTouchSeekWindowMs));
        BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS, float(gSoundTouchOverlapMs));
        BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO, tempo);
        BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO_PITCH, pitch);
        ReadToEnd(t, out);
        BASS_StreamFree(t);
        return 0;
    }
    auto play = [&](auto& p) {
        p.SetTempo(tempo);
        p.SetPitch(pitch);
        DWORD s = p.CreateStream(src, kRate);
        EXPECT_NE(s, 0u);
        if (s) {
            EXPECT_TRUE(PullToEnd(p, s, 4096, out).back() & BASS_STREAMPROC_END);
        }
    };
    if (kind == TEMPO_SPEEDY) {
        SpeedyProcessor p;
        play(p);
        return 0;
    }
    SignalsmithProcessor p;
    play(p);
    return p.BlockSamples() / 2 * (1.0 - 100.0 / (tempo + 100.0));
}

// ---- The end of the source, with every processor ----

// What a tone ending in a marker comes out as.
struct TailFacts {
    double seconds = 0;        // of output, up to the end of its sound
    double markerSeconds = 0;  // 10 ms windows at the marker's pitch
    double after = -1;         // seconds of loud sound after the last marker window; -1 without one
};

TailFacts FactsOfTail(const std::vector<float>& mono, double markerHz)
{
    TailFacts f;
    const size_t end = SoundEnd(mono), window = kRate / 100;
    f.seconds = double(end) / kRate;
    size_t loudEnd = 0, markerEnd = 0;
    for (size_t at = 0; at + window <= end; at += window) {
        // Sound at the tone's level: a stretcher's last few milliseconds
        // fade into the silence it was flushed with.
        if (Rms(mono, at, at + window) > 0.05)
            loudEnd = at + window;
        if (std::fabs(HzOf(mono, at, at + window) - markerHz) < markerHz * 0.05) {
            f.markerSeconds += double(window) / kRate;
            markerEnd = at + window;
        }
    }
    if (markerEnd)
        f.after = (double(loudEnd) - double(markerEnd)) / kRate;
    return f;
}

TEST_F(StretchProcessorTest, EveryProcessorPlaysTheLastMomentsOfTheSourceAtEveryTempo)
{
    // A 2.0 s tone whose last 150 ms are a marker at another pitch: what a
    // stretcher still holds when the source ends is the marker.
    constexpr double kSeconds = 2.0, kMarker = 0.15, kMarkerHz = 1320.0;
    const std::vector<ToneSegment> tones = {{440.0, kSeconds - kMarker}, {kMarkerHz, kMarker}};
    for (float tempo : {-50.0f, 0.0f, 50.0f, 100.0f, 200.0f}) {
        const double ratio = (tempo + 100.0) / 100.0;
        for (int kind : {TEMPO_SOUNDTOUCH, TEMPO_SPEEDY, TEMPO_SIGNALSMITH}) {
            SCOPED_TRACE(testing::Message() << "processor " << kind << " at tempo " << tempo);
            std::vector<float> out;
            // seconds the start is off by (Signalsmith's priming)
            const double lead = PlayedThrough(kind, Open(L"tone_end_marker.wav", tones), tempo, 0, &out) / kRate;
            TailFacts f = FactsOfTail(Mono(out), kMarkerHz);
            const double want = kSeconds / ratio + lead, markerWant = kMarker / ratio;
            printf("processor %d at tempo %+4.0f: %.3f s of %.3f, marker %.3f s of %.3f, %.3f s after it\n", kind,
                   double(tempo), f.seconds, want, f.markerSeconds, markerWant, f.after);
            // The whole source at the tempo: what the stretcher held at the end
            // came out too.
            EXPECT_NEAR(f.seconds, want, want * 0.01);
            // At three times the speed WSOLA plays one sequence (82 ms) of every
            // 246 ms of the source, here as anywhere in a track: a 150 ms marker
            // may fall between two. At every other tempo it is heard last.
            if (kind == TEMPO_SOUNDTOUCH && tempo > 100)
                continue;
            EXPECT_LE(f.after, 0.02) << "the sound goes on after the marker, or there is none";
            EXPECT_GE(f.after, 0.0) << "no marker";
            // WSOLA may drop a piece of a sequence, the marker's start among them.
            EXPECT_GE(f.markerSeconds, markerWant * (kind == TEMPO_SOUNDTOUCH ? 0.5 : 0.8));
            EXPECT_LE(f.markerSeconds, markerWant + 0.02);
        }
    }
}

// ---- Level ----

// A 16-bit stereo WAV of two channels' samples.
bool WriteStereo(const std::wstring& path, const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < left.size(); ++i)
        for (float v : {left[i], right[i]})
            pcm.push_back(int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    WriteWavHeader(f, kRate, kChans, uint32_t(pcm.size() * 2));
    fwrite(pcm.data(), 2, pcm.size(), f);
    fclose(f);
    return true;
}

// A band at 120 beats a minute: kick, snare and sixteenth hi-hats, a bass
// line, a bright detuned chord and a hiss of cymbals, the two channels
// mixed apart (`side` 0 or 1).
std::vector<float> Band(int frames, int side)
{
    std::vector<float> x(static_cast<size_t>(frames));
    std::mt19937 rng(unsigned(17 + side));
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const int sixteenth = kRate / 8;
    float bright = 0, lastWhite = 0;
    for (int i = 0; i < frames; ++i) {
        const int step = i / sixteenth;
        const double t = double(i % sixteenth) / kRate, u = double(i) / kRate;
        const float white = noise(rng);
        bright = 0.6f * (bright + white - lastWhite);
        lastWhite = white;
        double v = (0.12 * std::exp(-t / 0.025) * (side ? 0.7 : 1.0) + 0.02) * bright;  // hats, cymbals
        if (step % 8 == 0 || step % 8 == 5)                                             // kick
            v += 0.25 * std::sin(2 * kPi * (50 * t + 2.1 * (1 - std::exp(-t / 0.03)))) * std::exp(-t / 0.12) *
                 std::min(1.0, t * 2000);
        if (step % 8 == 4)  // snare
            v += (0.18 * white + 0.1 * std::sin(2 * kPi * 190 * t)) * std::exp(-t / 0.07);
        const double bassHz = (step / 8) % 2 ? 73.4 : 55.0;
        v += 0.12 * std::sin(2 * kPi * bassHz * u + std::sin(2 * kPi * 2 * bassHz * u)) *
             std::exp(-double(i % (2 * sixteenth)) / kRate / 0.2);
        const double root = (step / 32) % 2 ? 293.7 : 261.6;  // a chord a bar
        for (double ratio : {1.0, 1.26, 1.5, 2.0})
            for (int h = 1; h <= 12; ++h)
                for (double detune : {-0.004, 0.004})
                    v += (side ? 0.006 : 0.009) / h *
                         std::sin(2 * kPi * root * ratio * h * (1 + detune) * u + h * ratio + detune * 1000);
        x[size_t(i)] = float(v);
    }
    return x;
}

// Level in dB of both channels bar the first and last half second, where
// the stretchers start and end.
double LevelDb(const std::vector<float>& interleaved)
{
    const size_t edge = kRate / 2 * kChans;
    return interleaved.size() > 2 * edge ? 20 * std::log10(Rms(interleaved, edge, interleaved.size() - edge)) : -999;
}

TEST_F(StretchProcessorTest, EveryProcessorKeepsTheLevelOfStereoMusicAndSpeech)
{
    // The music stretcher's overlap-add loses level wherever its frames no
    // longer add in phase, as noise and a dense mix's sound between partials
    // do once stretched or transposed.
    const int frames = 4 * kRate;
    pvoc_test::Signal speech = pvoc_test::Speech(frames, kRate, 1.0);
    ASSERT_TRUE(WriteStereo(TestPath(L"level_band.wav"), Band(frames, 0), Band(frames, 1)));
    ASSERT_TRUE(WriteStereo(TestPath(L"level_speech.wav"), speech, speech));
    const struct {
        const char* name;
        int kind, preset;
    } processors[] = {{"SoundTouch", TEMPO_SOUNDTOUCH, 0},
                      {"Speedy", TEMPO_SPEEDY, 0},
                      {"Signalsmith", TEMPO_SIGNALSMITH, 0},
                      {"Signalsmith, cheaper preset", TEMPO_SIGNALSMITH, 1}};
    const struct {
        float tempo, pitch;
    } settings[] = {{50, 0}, {-25, 0}, {0, 4}, {0, -4}, {100, 0}, {-50, 0}, {50, 4}, {-25, -4}};
    for (const wchar_t* file : {L"level_band.wav", L"level_speech.wav"}) {
        std::vector<float> input;
        ReadToEnd(Open(file, {}), &input);
        const double in = LevelDb(input);
        for (const auto& p : processors)
            for (const auto& s : settings) {
                gSignalsmithPreset = p.preset;
                std::vector<float> out;
                PlayedThrough(p.kind, Open(file, {}), s.tempo, s.pitch, &out);
                const double db = LevelDb(out) - in;
                printf("%ls, %s, tempo %+.0f %%, pitch %+.0f: %+.2f dB\n", file, p.name, double(s.tempo),
                       double(s.pitch), db);
                EXPECT_NEAR(db, 0.0, 1.0) << p.name << ", tempo " << s.tempo << ", pitch " << s.pitch;
            }
    }
}

// ---- Failures and freeing ----

TEST_F(StretchProcessorTest, CreationFailsWithoutAUsableSourceOrOutput)
{
    SpeedyProcessor speedy;
    SignalsmithProcessor signalsmith;
    EXPECT_EQ(speedy.CreateStream(0, kRate), 0u);
    EXPECT_EQ(signalsmith.CreateStream(0, kRate), 0u);
    EXPECT_FALSE(speedy.IsActive());
    EXPECT_FALSE(signalsmith.IsActive());

    // Without an output no played stream can be made.
    for (DWORD s : sources)
        BASS_StreamFree(s);
    sources.clear();
    BASS_Free();
    DWORD src = OpenSine();
    ASSERT_NE(src, 0u);
    EXPECT_EQ(speedy.CreateStream(src, kRate), 0u);
    EXPECT_FALSE(speedy.IsActive());  // the stretcher went with the failure
    EXPECT_EQ(signalsmith.CreateStream(src, kRate), 0u);
    EXPECT_FALSE(signalsmith.IsActive());
    // The source is still the caller's and usable.
    float buf[64];
    EXPECT_NE(BASS_ChannelGetData(src, buf, sizeof(buf) | BASS_DATA_FLOAT), DWORD(-1));
}

TEST_F(StretchProcessorTest, ProcedureWithoutProcessorOrForAFreedStreamEnds)
{
    float buf[256];
    EXPECT_EQ(SpeedyProcessor::StreamProc(1, buf, sizeof(buf), nullptr), DWORD(BASS_STREAMPROC_END));
    EXPECT_EQ(SignalsmithProcessor::StreamProc(1, buf, sizeof(buf), nullptr), DWORD(BASS_STREAMPROC_END));

    // A call that was already under way when the stream was freed must not
    // eat the source, which the player still owns.
    SpeedyProcessor speedy;
    SignalsmithProcessor signalsmith;
    DWORD a = OpenSine(), b = OpenSine();
    DWORD sa = speedy.CreateStream(a, kRate), sb = signalsmith.CreateStream(b, kRate);
    ASSERT_NE(sa, 0u);
    ASSERT_NE(sb, 0u);
    speedy.FreeStream();
    signalsmith.FreeStream();
    EXPECT_FALSE(speedy.IsActive());
    EXPECT_FALSE(signalsmith.IsActive());
    EXPECT_EQ(speedy.GetSource(), 0u);
    EXPECT_EQ(speedy.GetLength(), 0.0);
    QWORD pa = BASS_ChannelGetPosition(a, BASS_POS_BYTE), pb = BASS_ChannelGetPosition(b, BASS_POS_BYTE);
    EXPECT_EQ(SpeedyProcessor::StreamProc(sa, buf, sizeof(buf), static_cast<QueuedStretchProcessor*>(&speedy)),
              DWORD(BASS_STREAMPROC_END));
    EXPECT_EQ(
        SignalsmithProcessor::StreamProc(sb, buf, sizeof(buf), static_cast<QueuedStretchProcessor*>(&signalsmith)),
        DWORD(BASS_STREAMPROC_END));
    EXPECT_EQ(BASS_ChannelGetPosition(a, BASS_POS_BYTE), pa);
    EXPECT_EQ(BASS_ChannelGetPosition(b, BASS_POS_BYTE), pb);
    EXPECT_EQ(BASS_ChannelIsActive(sa), 0u);  // the played stream is gone
}

TEST_F(StretchProcessorTest, FactoryMakesTheChosenKind)
{
    struct Case {
        int kind, algorithm;
    } cases[] = {{TEMPO_SPEEDY, TEMPO_SPEEDY},
                 {TEMPO_SIGNALSMITH, TEMPO_SIGNALSMITH},
                 {TEMPO_SOUNDTOUCH, TEMPO_SOUNDTOUCH},
                 {7, TEMPO_SOUNDTOUCH}};
    for (const Case& c : cases) {
        std::unique_ptr<TempoProcessor> p(CreateTempoProcessor(c.kind));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetAlgorithm(), c.algorithm) << c.kind;
        EXPECT_EQ(p->GetTempo(), 0.0f);
        EXPECT_EQ(p->GetRate(), 1.0f);
    }
}

}  // namespace
