// The three stretchers as the tempo processors drive them keep the level of
// what they play at every tempo and transposition a listener uses: within
// 1 dB of the input's on music, speech and pink noise (the spectrum of a
// dense mix, where a phase vocoder's frames no longer add in phase).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "phase_vocoder.h"
#include "phase_vocoder_signals.h"
#include "speech_stream.h"
#include "tempo_stretcher.h"

using pvoc_test::Signal;

namespace {

constexpr int kRate = 44100;

// The music stretcher at either preset, primed and fed as the Signalsmith
// processor does.
template <bool cheaper>
Signal Vocoder(const Signal& in, double speed, float semitones)
{
    velmora::dsp::PhaseVocoderStretch pv;
    EXPECT_TRUE(cheaper ? pv.PresetCheaper(1, kRate, true) : pv.PresetDefault(1, kRate));
    pv.SetTransposeSemitones(semitones, 0.0f);
    return pvoc_test::StretchOurs(pv, in, speed);
}

// The tempo stream's WSOLA stretcher with the SoundTouch processor's default options.
Signal Wsola(const Signal& in, double speed, float semitones)
{
    velmora::dsp::TempoStretcher t;
    EXPECT_TRUE(t.configure(kRate, 1));
    velmora::dsp::TempoOptions options;
    options.sequenceMs = 82;
    options.seekWindowMs = 28;
    options.overlapMs = 8;
    t.setOptions(options);
    t.setTempo(speed);
    t.setPitchSemitones(semitones);
    Signal out, block(8192);
    auto drain = [&] {
        while (const size_t n = t.receive(block.data(), block.size()))
            out.insert(out.end(), block.begin(), block.begin() + n);
    };
    for (size_t pos = 0; pos < in.size(); pos += 1024) {
        t.put(in.data() + pos, std::min<size_t>(1024, in.size() - pos));
        drain();
    }
    t.flush();
    drain();
    return out;
}

// Speedy's speech stream with its nonlinear speed-up, as by default.
Signal Speech(const Signal& in, double speed, float semitones)
{
    velmora::dsp::SpeechStretchStream s;
    EXPECT_TRUE(s.Create(kRate, 1));
    s.EnableNonlinearSpeedup(1.0f);
    s.SetSpeed(static_cast<float>(speed));
    s.SetPitch(std::exp2(semitones / 12.0f));
    Signal out, block(4096);
    auto drain = [&] {
        int n;
        while ((n = s.ReadFloats(block.data(), 4096)) > 0)
            out.insert(out.end(), block.begin(), block.begin() + n);
    };
    for (size_t pos = 0; pos < in.size(); pos += 2048) {
        s.WriteFloats(in.data() + pos, static_cast<int>(std::min<size_t>(2048, in.size() - pos)));
        drain();
    }
    s.Flush();
    drain();
    return out;
}

// Level of x bar its first and last half second, where the stretchers start and end.
double LevelDb(const Signal& x)
{
    double sum = 0;
    const size_t from = kRate / 2, to = x.size() - kRate / 2;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return 10 * std::log10(sum / double(to - from));
}

}  // namespace

TEST(StretchLoudnessTest, EveryStretcherKeepsTheLevelAtEveryTempoAndTransposition)
{
    const int frames = 3 * kRate;
    const struct {
        const char* name;
        Signal x;
    } signals[] = {{"music", pvoc_test::Music(frames, kRate, 1.0)},
                   {"speech", pvoc_test::Speech(frames, kRate, 1.0)},
                   {"pink noise", pvoc_test::PinkNoise(frames, 0.1)}};
    const struct {
        const char* name;
        Signal (*stretch)(const Signal&, double, float);
    } stretchers[] = {{"music stretcher", Vocoder<false>},
                      {"music stretcher, cheaper preset", Vocoder<true>},
                      {"WSOLA", Wsola},
                      {"speech stream", Speech}};
    const double speeds[] = {0.75, 1.0, 1.5};
    const float transpositions[] = {-12, -4, -2, 0, 2, 4, 12};
    for (const auto& signal : signals) {
        const double input = LevelDb(signal.x);
        for (const auto& stretcher : stretchers)
            for (double speed : speeds)
                for (float semitones : transpositions) {
                    SCOPED_TRACE(testing::Message() << signal.name << ", " << stretcher.name << ", speed " << speed
                                                    << ", " << semitones << " semitones");
                    EXPECT_NEAR(LevelDb(stretcher.stretch(signal.x, speed, semitones)), input, 1.0);
                }
    }
}
