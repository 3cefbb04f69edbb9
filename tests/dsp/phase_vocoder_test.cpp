// The phase-vocoder stretcher on real signals: exact output length, pitch
// kept while stretching, transposition landing on its interval, attacks kept
// sharp, the latency it reports, the silence that brings out the end of the
// input, and the configuration values callers rely on.
#include "phase_vocoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "phase_vocoder_signals.h"

using velmora::dsp::PhaseVocoderStretch;

namespace {

constexpr int kRate = 44100;

// Frequency from the zero crossings (linearly interpolated) of a steady part.
double ToneFrequency(const std::vector<float>& x, size_t from, size_t to, int rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double Rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / (to - from));
}

// Feeds blocks of 1024 frames, asking for n / ratio + 0.5 output frames each,
// as the tempo processor does; returns the output per channel.
std::vector<std::vector<float>> Stretch(PhaseVocoderStretch& pv, const std::vector<std::vector<float>>& in,
                                        double ratio, long long* expectedFrames)
{
    const int channels = static_cast<int>(in.size());
    const int total = static_cast<int>(in[0].size());
    std::vector<std::vector<float>> out(channels);
    std::vector<const float*> ip(channels);
    std::vector<float*> op(channels);
    *expectedFrames = 0;
    std::vector<std::vector<float>> block(channels, std::vector<float>(16384));
    for (int pos = 0; pos < total; pos += 1024) {
        int n = std::min(1024, total - pos);
        int m = std::max(1, static_cast<int>(n / ratio + 0.5));
        *expectedFrames += m;
        for (int c = 0; c < channels; ++c) {
            ip[c] = in[c].data() + pos;
            op[c] = block[c].data();
        }
        pv.Process(ip.data(), n, op.data(), m);
        for (int c = 0; c < channels; ++c)
            out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + m);
    }
    return out;
}

std::vector<float> Tone(double hz, int frames, double amplitude = 0.5)
{
    std::vector<float> x(frames);
    for (int i = 0; i < frames; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate));
    return x;
}

}  // namespace

TEST(PhaseVocoderTest, StretchKeepsPitchAndGivesExactLength)
{
    struct Case {
        double ratio;  // input / output speed
        bool cheaper;
        bool split;
    } cases[] = {{0.5, false, false}, {1.0, false, false},  {1.5, false, false}, {2.0, false, false},
                 {3.0, false, false}, {0.25, false, false}, {1.5, true, true},   {3.0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " cheaper " << c.cheaper);
        PhaseVocoderStretch pv;
        ASSERT_TRUE(c.cheaper ? pv.PresetCheaper(2, kRate, c.split) : pv.PresetDefault(2, kRate, c.split));
        // Different tones left and right: each channel keeps its own pitch.
        std::vector<std::vector<float>> in = {Tone(440, 6 * kRate), Tone(660, 6 * kRate, 0.3)};
        long long expected = 0;
        auto out = Stretch(pv, in, c.ratio, &expected);
        ASSERT_EQ(static_cast<long long>(out[0].size()), expected);
        ASSERT_NEAR(expected, 6.0 * kRate / c.ratio, 6.0 * kRate / c.ratio * 0.001);
        const size_t from = out[0].size() / 4, to = out[0].size() * 3 / 4;
        EXPECT_NEAR(ToneFrequency(out[0], from, to, kRate), 440.0, 440.0 * 0.005);
        EXPECT_NEAR(ToneFrequency(out[1], from, to, kRate), 660.0, 660.0 * 0.005);
        // A steady tone keeps its level (no loss or doubling in the overlap-add).
        EXPECT_NEAR(Rms(out[0], from, to), 0.5 / std::sqrt(2.0), 0.5 / std::sqrt(2.0) * 0.1);
    }
}

TEST(PhaseVocoderTest, TranspositionLandsOnItsInterval)
{
    struct Case {
        float semitones;
        double ratio;
        float limit;  // fraction of the sample rate
    } cases[] = {{3, 1.0, 0},
                 {-5, 1.0, 0},
                 {12, 1.0, 0},
                 {-12, 1.5, 0},
                 {7, 0.75, 0},
                 {3, 1.0, 8000.0f / kRate},
                 {2, 2.0, 8000.0f / kRate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.semitones << " semitones, ratio " << c.ratio << ", limit " << c.limit);
        PhaseVocoderStretch pv;
        ASSERT_TRUE(pv.PresetDefault(1, kRate));
        pv.SetTransposeSemitones(c.semitones, c.limit);
        EXPECT_FLOAT_EQ(pv.TransposeFactor(), std::exp2(c.semitones / 12.0f));
        EXPECT_FLOAT_EQ(pv.TonalityLimit(), c.limit);
        std::vector<std::vector<float>> in = {Tone(440, 5 * kRate)};
        long long expected = 0;
        auto out = Stretch(pv, in, c.ratio, &expected);
        ASSERT_EQ(static_cast<long long>(out[0].size()), expected);
        const double want = 440.0 * std::exp2(c.semitones / 12.0);
        EXPECT_NEAR(ToneFrequency(out[0], out[0].size() / 4, out[0].size() * 3 / 4, kRate), want, want * 0.005);
    }
}

// Each click of a train comes out as narrow and as loud as it went in,
// where the stretch puts it, at any stretch, with either preset and on
// every channel; transposed, as a resampled click is.
TEST(PhaseVocoderTest, ClickTrainKeepsItsAttacksSharp)
{
    struct Case {
        double timeRatio;
        float semitones;
        bool cheaperSplit;
        int channels;
    } cases[] = {{0.75, 0, false, 1}, {1.5, 0, false, 1}, {0.4, 0, false, 2}, {2.5, 0, false, 1},
                 {1.25, 0, true, 2},  {0.5, 0, true, 1},  {1.0, 3, false, 1}, {1.5, -2, false, 1}};
    const int frames = 5 * kRate;
    std::vector<float> clicks(frames);
    pvoc_test::AddClicks(clicks, kRate, 0.25, 0.3, 1.0, 0.5);
    const auto inputEnvelope = pvoc_test::Envelope(clicks, kRate);
    const double inputPeak = *std::max_element(inputEnvelope.begin(), inputEnvelope.end());
    const auto input = pvoc_test::MeasureClicks(clicks, pvoc_test::ClickOnsets(frames, kRate, 0.25, 0.3, 1.0), 0, kRate,
                                                inputPeak);
    ASSERT_GT(input.width10, 1.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time ratio " << c.timeRatio << ", " << c.semitones << " semitones, "
                                        << c.channels << " channels, cheaper and split " << c.cheaperSplit);
        PhaseVocoderStretch pv;
        ASSERT_TRUE(c.cheaperSplit ? pv.PresetCheaper(c.channels, kRate, true) : pv.PresetDefault(c.channels, kRate));
        pv.SetTransposeSemitones(c.semitones, 0);
        std::vector<std::vector<float>> in(c.channels, clicks);
        for (auto& v : in[c.channels - 1])
            v *= c.channels > 1 ? 0.7f : 1.0f;
        long long expected = 0;
        const auto out = Stretch(pv, in, 1.0 / c.timeRatio, &expected);
        const int outFrames = static_cast<int>(frames * c.timeRatio);
        std::vector<float> ideal(outFrames);
        pvoc_test::AddClicks(ideal, kRate, 0.25, 0.3, c.timeRatio, 0.5);
        const auto onsets = pvoc_test::ClickOnsets(outFrames, kRate, 0.25, 0.3, c.timeRatio);
        const long lag = pvoc_test::FindLag(ideal, out[0], kRate, -kRate / 10, kRate / 4);
        // A click's length scales as a resampled click's does.
        const double wider = std::max(1.0, 1.0 / pv.TransposeFactor());
        const auto f = pvoc_test::MeasureClicks(out[0], onsets, lag, kRate, inputPeak);
        EXPECT_GE(f.clicks, static_cast<int>(onsets.size()) - 2);
        EXPECT_LE(f.width10, input.width10 * wider * 1.1) << "in: " << input.width10 << " ms";
        EXPECT_LE(f.widest10, input.width10 * wider * 1.3) << "in: " << input.width10 << " ms";
        EXPECT_LE(f.width20, input.width20 * wider * 1.1) << "in: " << input.width20 << " ms";
        if (c.semitones == 0)
            EXPECT_NEAR(f.peakDb, 0.0, 0.5);
        else
            EXPECT_GT(f.peakDb, -3.0);
        if (c.channels > 1) {
            const auto second = pvoc_test::MeasureClicks(out[1], onsets, lag, kRate, inputPeak * 0.7);
            EXPECT_LE(second.width10, input.width10 * 1.1);
            EXPECT_NEAR(second.peakDb, 0.0, 0.5);
        }
    }
}

// The pulses of a low voice or a bass, one a period, are no attacks: a
// 45 Hz pulse train keeps each harmonic's level when stretched (cut out and
// placed one by one, its pulses would come at another rate).
TEST(PhaseVocoderTest, APulseTrainIsNoTrainOfAttacks)
{
    const double f0 = 45.0;
    const int frames = 4 * kRate;
    std::vector<float> buzz(frames);
    for (int h = 1; h <= 80; ++h)
        for (int i = 0; i < frames; ++i)
            buzz[i] += static_cast<float>(0.01 * std::sin(2 * std::numbers::pi * h * f0 * i / kRate));
    // Amplitude of the partial at hz over the middle half, from a Hann-weighted demodulation.
    auto level = [](const std::vector<float>& x, double hz) {
        const size_t from = x.size() / 4, to = x.size() * 3 / 4;
        double re = 0, im = 0, weights = 0;
        for (size_t i = from; i < to; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i - from) / (to - from));
            re += w * x[i] * std::cos(2 * std::numbers::pi * hz * i / kRate);
            im += w * x[i] * std::sin(2 * std::numbers::pi * hz * i / kRate);
            weights += w;
        }
        return 2 * std::hypot(re, im) / weights;
    };
    for (double speed : {0.5, 2.0}) {
        SCOPED_TRACE(speed);
        PhaseVocoderStretch pv;
        ASSERT_TRUE(pv.PresetDefault(1, kRate));
        const auto out = pvoc_test::StretchOurs(pv, buzz, speed);
        for (int h = 1; h <= 6; ++h)
            EXPECT_NEAR(20 * std::log10(level(out, h * f0) / level(buzz, h * f0)), 0.0, 2.0) << "harmonic " << h;
    }
}

// Drum hits over a loud chord: the chord goes on through them unbroken, so
// band by band the stretched mix stays near the ideal one; cutting the
// chord out with the hits would scatter its partials over every band.
TEST(PhaseVocoderTest, AttacksOverAChordLeaveTheChordWhole)
{
    const std::vector<double> partials = {110.0, 261.63, 392.0, 659.26, 1567.98, 3520.0};
    const int frames = 6 * kRate;
    for (double timeRatio : {0.75, 1.5}) {
        SCOPED_TRACE(timeRatio);
        const int outFrames = static_cast<int>(frames * timeRatio);
        std::vector<float> clicks(frames), clicksIdeal(outFrames);
        pvoc_test::AddClicks(clicks, kRate, 0.25, 0.3, 1.0, 0.5);
        pvoc_test::AddClicks(clicksIdeal, kRate, 0.25, 0.3, timeRatio, 0.5);
        std::vector<float> mix = pvoc_test::Chord(partials, frames, kRate, 0.08);
        std::vector<float> ideal = pvoc_test::Chord(partials, outFrames, kRate, 0.08);
        for (int i = 0; i < frames; ++i)
            mix[i] += clicks[i];
        for (int i = 0; i < outFrames; ++i)
            ideal[i] += clicksIdeal[i];
        PhaseVocoderStretch alone, pv;
        ASSERT_TRUE(alone.PresetDefault(1, kRate));
        ASSERT_TRUE(pv.PresetDefault(1, kRate));
        // The clicks alone give the lag: a steady chord matches at any.
        const auto heard = pvoc_test::StretchOurs(alone, clicks, 1.0 / timeRatio);
        const long lag = pvoc_test::FindLag(clicksIdeal, heard, kRate, -kRate / 10, kRate / 4);
        const auto out = pvoc_test::StretchOurs(pv, mix, 1.0 / timeRatio);
        EXPECT_LT(pvoc_test::SpectralDistance(ideal, out, lag, kRate), 2.0);
    }
}

TEST(PhaseVocoderTest, LatencySumAlignsOutputWithInputAfterPriming)
{
    for (bool split : {false, true}) {
        SCOPED_TRACE(split);
        PhaseVocoderStretch pv;
        ASSERT_TRUE(pv.PresetDefault(1, kRate, split));
        const int latency = pv.InputLatency() + pv.OutputLatency();
        EXPECT_EQ(latency, 5292 + (split ? 1323 : 0));
        // A tone starting at frame 10000 of the source.
        std::vector<float> source(4 * kRate, 0.0f);
        for (size_t i = 10000; i < source.size(); ++i)
            source[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 300 * i / kRate));
        std::vector<float> discard(latency), out(source.size());
        const float* ip = source.data();
        float* op = discard.data();
        pv.Process(&ip, latency, &op, latency);
        ip = source.data() + latency;
        op = out.data();
        pv.Process(&ip, static_cast<int>(source.size()) - latency, &op, static_cast<int>(source.size()) - latency);
        // Half level is reached where the source starts, give or take a frame interval.
        size_t onset = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > 0.25f) {
                onset = i;
                break;
            }
        EXPECT_NEAR(static_cast<double>(onset), 10000.0, 1323.0);
        // Well after the onset the output is the source itself.
        double err = 0, ref = 0;
        for (size_t i = 30000; i < 100000; ++i) {
            err += std::pow(out[i] - source[i], 2);
            ref += std::pow(source[i], 2);
        }
        EXPECT_LT(err / ref, 1e-3);
    }
}

TEST(PhaseVocoderTest, SilenceAfterTheInputBringsOutItsLastFrames)
{
    // 1.85 s of a tone, then a 150 ms marker at another pitch; primed and fed
    // in blocks as the tempo processor does, then the tail's silence.
    const int frames = 2 * kRate, markerFrames = kRate * 15 / 100;
    std::vector<float> in(frames);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        phase += 2 * std::numbers::pi * (i < frames - markerFrames ? 440 : 1320) / kRate;
        in[i] = static_cast<float>(0.5 * std::sin(phase));
    }
    struct Case {
        double ratio;
        bool cheaperSplit;
    } cases[] = {{1.0, false}, {1.5, false}, {0.5, false}, {2.0, true}, {1.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " cheaper and split " << c.cheaperSplit);
        PhaseVocoderStretch pv;
        ASSERT_TRUE(c.cheaperSplit ? pv.PresetCheaper(1, kRate, true) : pv.PresetDefault(1, kRate));
        const int latency = pv.InputLatency() + pv.OutputLatency();
        std::vector<float> out, block(8192);
        float* op = block.data();
        const float* ip = in.data();
        pv.Process(&ip, latency, &op, latency);
        auto feed = [&](const float* from, int n) {
            const int m = std::max(1, static_cast<int>(n / c.ratio + 0.5));
            pv.Process(from ? &from : nullptr, n, &op, m);
            out.insert(out.end(), block.begin(), block.begin() + m);
        };
        for (int pos = latency; pos < frames; pos += 1024)
            feed(in.data() + pos, std::min(1024, frames - pos));
        for (int left = pv.TailInputFrames(c.ratio); left > 0; left -= 1024)
            feed(nullptr, std::min(1024, left));
        // All of the input at the ratio; primed one to one, the start is off
        // by the output latency's change at the ratio.
        EXPECT_NEAR(double(out.size()), frames / c.ratio + pv.OutputLatency() * (1 - 1 / c.ratio), kRate * 0.002);
        // The marker is there whole, up to the end.
        const size_t window = kRate / 100;
        size_t markerWindows = 0, lastMarker = 0;
        for (size_t at = 0; at + window <= out.size(); at += window) {
            if (std::fabs(ToneFrequency(out, at, at + window, kRate) - 1320) < 1320 * 0.02) {
                ++markerWindows;
                lastMarker = at + window;
            }
        }
        EXPECT_GE(markerWindows * window, size_t(markerFrames / c.ratio) - 3 * window);
        EXPECT_LE(out.size() - lastMarker, 2 * window);
        EXPECT_GT(Rms(out, lastMarker - window, lastMarker), 0.15);
    }
}

// A click in the input's last milliseconds is held apart from the vocoder
// until its place comes; the tail's silence brings it out whole.
TEST(PhaseVocoderTest, AnAttackAtTheVeryEndComesOutWithTheTail)
{
    const std::vector<float> click = pvoc_test::Click(kRate);
    const int frames = kRate;
    for (bool cheaperSplit : {false, true}) {
        for (double speed : {0.5, 1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << " cheaper and split " << cheaperSplit);
            std::vector<float> in(frames);
            const int at = frames - static_cast<int>(click.size());
            for (size_t i = 0; i < click.size(); ++i)
                in[at + i] = 0.5f * click[i];
            PhaseVocoderStretch pv;
            ASSERT_TRUE(cheaperSplit ? pv.PresetCheaper(1, kRate, true) : pv.PresetDefault(1, kRate));
            const auto out = pvoc_test::StretchOurs(pv, in, speed);
            auto peakOf = [](const std::vector<float>& x, size_t* where) {
                const auto it = std::max_element(x.begin(), x.end(),
                                                 [](float a, float b) { return std::fabs(a) < std::fabs(b); });
                *where = it - x.begin();
                return std::fabs(*it);
            };
            size_t inAt = 0, outAt = 0;
            const double inPeak = peakOf(in, &inAt), outPeak = peakOf(out, &outAt);
            EXPECT_NEAR(outPeak, inPeak, 0.05 * inPeak);
            // Unstretched, where the stretch maps its onset: primed one to
            // one, input c comes out at c / speed + (latency - input
            // latency) (1 - 1 / speed).
            const int latency = pv.InputLatency() + pv.OutputLatency();
            const double onsetOut = at / speed + (latency - pv.InputLatency()) * (1 - 1 / speed);
            EXPECT_NEAR(double(outAt), onsetOut + double(inAt - at), kRate / 1000.0);
        }
    }
}

TEST(PhaseVocoderTest, UnitRatioReconstructsAChord)
{
    PhaseVocoderStretch pv;
    ASSERT_TRUE(pv.PresetDefault(1, kRate));
    const int latency = pv.InputLatency() + pv.OutputLatency();
    std::vector<float> x(3 * kRate + latency);
    for (size_t i = 0; i < x.size(); ++i) {
        double t = double(i) / kRate;
        x[i] = static_cast<float>(
            0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.2 * std::sin(2 * std::numbers::pi * 277.2 * t) +
            0.1 * std::sin(2 * std::numbers::pi * 329.6 * t + 1.0) + 0.05 * std::sin(2 * std::numbers::pi * 1760 * t));
    }
    std::vector<float> y(x.size());
    for (size_t pos = 0; pos < x.size(); pos += 1000) {
        int n = static_cast<int>(std::min<size_t>(1000, x.size() - pos));
        const float* ip = x.data() + pos;
        float* op = y.data() + pos;
        pv.Process(&ip, n, &op, n);
    }
    double err = 0, ref = 0;
    for (size_t i = 2 * latency; i < x.size(); ++i) {
        err += std::pow(y[i] - x[i - latency], 2);
        ref += std::pow(x[i - latency], 2);
    }
    EXPECT_LT(10 * std::log10(err / ref), -40.0);
}

TEST(PhaseVocoderTest, SplitComputationDelaysByOneIntervalOnly)
{
    PhaseVocoderStretch plain, split;
    ASSERT_TRUE(plain.Configure(2, 4410, 1764, false));
    ASSERT_TRUE(split.Configure(2, 4410, 1764, true));
    EXPECT_EQ(split.OutputLatency() - plain.OutputLatency(), 1764);
    std::vector<std::vector<float>> in = {Tone(523, 3 * kRate), Tone(330, 3 * kRate)};
    long long e1 = 0, e2 = 0;
    auto a = Stretch(plain, in, 1.3, &e1);
    auto b = Stretch(split, in, 1.3, &e2);
    ASSERT_EQ(e1, e2);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 1764; i < a[c].size(); i += 7)
            ASSERT_FLOAT_EQ(b[c][i], a[c][i - 1764]) << c << " " << i;
}

TEST(PhaseVocoderTest, ResetForgetsEverythingHeard)
{
    PhaseVocoderStretch pv;
    ASSERT_TRUE(pv.PresetCheaper(1, 48000, true));
    // A click 50 ms before the end, still held apart when the reset comes;
    // the silence after it is longer than all that went before.
    std::vector<std::vector<float>> tone = {Tone(440, kRate)};
    const std::vector<float> click = pvoc_test::Click(kRate);
    for (size_t i = 0; i < click.size(); ++i)
        tone[0][kRate - kRate / 20 + i] += click[i];
    long long e = 0;
    Stretch(pv, tone, 1.0, &e);
    pv.SetTransposeSemitones(4, 0.2f);
    pv.Reset();
    EXPECT_FLOAT_EQ(pv.TransposeFactor(), std::exp2(4 / 12.0f));  // kept across a reset
    std::vector<std::vector<float>> silence = {std::vector<float>(2 * kRate, 0.0f)};
    auto out = Stretch(pv, silence, 1.0, &e);
    for (float v : out[0])
        ASSERT_EQ(v, 0.0f);
}

TEST(PhaseVocoderTest, PresetAndConfigureValues)
{
    PhaseVocoderStretch pv;
    ASSERT_TRUE(pv.PresetDefault(2, 44100));
    EXPECT_EQ(pv.BlockSamples(), 5292);
    EXPECT_EQ(pv.IntervalSamples(), 1323);
    EXPECT_FALSE(pv.SplitComputation());
    ASSERT_TRUE(pv.PresetCheaper(2, 48000, true));
    EXPECT_EQ(pv.BlockSamples(), 4800);
    EXPECT_EQ(pv.IntervalSamples(), 1920);
    EXPECT_TRUE(pv.SplitComputation());
    EXPECT_EQ(pv.InputLatency(), 2400);
    EXPECT_EQ(pv.OutputLatency(), 2400 + 1920);

    // Refused configurations leave an object that reports nothing and writes nothing.
    struct Bad {
        int channels, block, interval;
    } bad[] = {{0, 4096, 1024}, {2, 8, 4}, {2, 4096, 0}, {2, 4096, 5000}, {-1, 4096, 1024}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b.channels << " " << b.block << " " << b.interval);
        PhaseVocoderStretch p;
        EXPECT_FALSE(p.Configure(b.channels, b.block, b.interval));
        EXPECT_EQ(p.Channels(), 0);
        EXPECT_EQ(p.InputLatency(), 0);
        EXPECT_EQ(p.OutputLatency(), 0);
        float sample = 1.0f;
        float* op = &sample;
        const float* ip = &sample;
        p.Process(&ip, 1, &op, 1);
        EXPECT_EQ(sample, 1.0f);
    }
    // A non-finite transposition is taken as none.
    pv.SetTransposeSemitones(NAN, -3.0f);
    EXPECT_FLOAT_EQ(pv.TransposeFactor(), 1.0f);
    EXPECT_FLOAT_EQ(pv.TonalityLimit(), 0.0f);
}
