// Stretcher self-tests (both builds): lengths, frequencies, streaming,
// positions, options, channel counts and the kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "wsola_kernels.h"
#include "wsola_test_util.h"

using velmora::dsp::TempoOptions;
using velmora::dsp::TempoStretcher;
using namespace velmora::dsp::testutil;

namespace {
constexpr double kRate = 44100.0;
constexpr double kTone = 440.0 / kRate;
}  // namespace

TEST(Wsola, RejectsBadFormats)
{
    TempoStretcher st;
    EXPECT_FALSE(st.configure(44100, 0));
    EXPECT_FALSE(st.configure(44100, 9));
    EXPECT_FALSE(st.configure(10, 2));
    EXPECT_TRUE(st.configure(8000, 8));
    float buf[16];
    TempoStretcher idle;  // never configured: calls are harmless
    idle.put(buf, 2);
    EXPECT_EQ(idle.receive(buf, 2), 0u);
    idle.flush();
    EXPECT_EQ(idle.latencyFrames(), 0.0);
}

TEST(Wsola, UnitTempoPassesTheSignalThrough)
{
    const auto in = Sines(30000, {0.013, 0.07});
    const auto out = Stretch(in, 2, kRate, 0.0);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 1e-6) << i;
}

TEST(Wsola, DurationFollowsTempoExactly)
{
    const auto in = Sines(size_t(kRate * 5), {kTone, kTone * 1.5});
    for (double pct : {-95.0, -75.0, -50.0, -20.0, -1.0, 10.0, 50.0, 100.0, 200.0, 500.0, 5000.0}) {
        for (bool quick : {false, true}) {
            TempoOptions o;
            o.quickSeek = quick;
            const auto out = Stretch(in, 2, kRate, pct, 0.0, o);
            const double expect = double(in.size() / 2) / (1.0 + pct / 100.0);
            EXPECT_NEAR(double(out.size() / 2), expect, 1.0) << pct << " quick " << quick;
        }
    }
}

TEST(Wsola, DurationWithPitchAndRate)
{
    const auto in = Sines(size_t(kRate * 3), {kTone});
    for (double pitch : {-12.0, -3.5, 0.0, 7.0, 12.0}) {
        for (double rate : {0.5, 1.0, 1.7}) {
            TempoStretcher st;
            st.configure(kRate, 1);
            st.setTempoPercent(30);
            st.setPitchSemitones(pitch);
            st.setRate(rate);
            const auto out = Stretch(st, in);
            const double expect = double(in.size()) / (1.3 * rate);
            EXPECT_NEAR(double(out.size()), expect, 2.0) << pitch << " " << rate;
        }
    }
}

TEST(Wsola, ToneKeepsItsFrequencyUnderTempo)
{
    const auto in = Sines(size_t(kRate * 4), {kTone});
    for (double pct : {-50.0, -25.0, 25.0, 100.0, 200.0}) {
        const auto out = Stretch(in, 1, kRate, pct);
        const double f = ZeroCrossingFrequency(out, 4096, out.size() - 4096);
        EXPECT_NEAR(f / kTone, 1.0, 0.002) << pct;
    }
}

TEST(Wsola, PitchShiftTransposes)
{
    const auto in = Sines(size_t(kRate * 4), {kTone});
    for (double st : {-12.0, -5.0, 3.0, 12.0}) {
        for (bool aa : {true, false}) {
            TempoOptions o;
            o.antiAliasFilter = aa;
            const auto out = Stretch(in, 1, kRate, 0.0, st, o);
            const double f = ZeroCrossingFrequency(out, 4096, out.size() - 4096);
            EXPECT_NEAR(f / (kTone * std::pow(2.0, st / 12.0)), 1.0, 0.002) << st << " aa " << aa;
            EXPECT_NEAR(double(out.size()), double(in.size()), 2.0);
        }
    }
}

TEST(Wsola, BlockSizesDoNotChangeTheOutput)
{
    const auto in = Sines(size_t(kRate * 2), {kTone, 0.031});
    for (double pitch : {0.0, 4.0}) {
        const auto whole = Stretch(in, 2, kRate, 37.0, pitch, TempoOptions(), in.size());
        TempoStretcher st;
        st.configure(kRate, 2);
        st.setTempoPercent(37.0);
        st.setPitchSemitones(pitch);
        Rng rng;
        std::vector<float> out, buf(2 * 3000);
        size_t i = 0;
        const size_t frames = in.size() / 2;
        while (i < frames) {
            const size_t n = std::min(rng.range(1, 5000), frames - i);
            st.put(in.data() + 2 * i, n);
            i += n;
            for (size_t got; (got = st.receive(buf.data(), rng.range(1, 3000))) > 0;)
                out.insert(out.end(), buf.begin(), buf.begin() + long(2 * got));
        }
        st.flush();
        for (size_t got; (got = st.receive(buf.data(), 3000)) > 0;)
            out.insert(out.end(), buf.begin(), buf.begin() + long(2 * got));
        ASSERT_EQ(out.size(), whole.size()) << pitch;
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ(out[k], whole[k]) << pitch << " " << k;
    }
}

// The position bookkeeping: put - latency is the source position of the next
// output frame, whatever the tempo.
TEST(Wsola, LatencyGivesTheSourcePosition)
{
    for (double pct : {-50.0, 0.0, 100.0}) {
        for (double pitch : {0.0, 5.0}) {
            TempoStretcher st;
            st.configure(kRate, 2);
            st.setTempoPercent(pct);
            st.setPitchSemitones(pitch);
            EXPECT_EQ(st.latencyFrames(), 0.0);
            const auto in = Sines(size_t(kRate * 10), {kTone, kTone});
            std::vector<float> buf(2 * 1024);
            size_t put = 0, got = 0;
            const double speed = 1.0 + pct / 100.0;
            for (size_t i = 0; i + 1024 <= in.size() / 2; i += 1024) {
                st.put(in.data() + 2 * i, 1024);
                put += 1024;
                for (size_t n; (n = st.receive(buf.data(), 1024)) > 0;)
                    got += n;
                const double source = double(put) - st.latencyFrames();
                // Output frames so far, in source frames, give the same position.
                if (got > 0) {
                    EXPECT_NEAR(source, double(got) * speed, 1.0 + 0.002 * double(got)) << pct << " " << pitch;
                }
                // Latency stays bounded (about one sequence plus a seek window plus
                // the filter's look-ahead, in source frames).
                EXPECT_LT(st.latencyFrames(), kRate * 0.2 * std::max(1.0, speed));
            }
        }
    }
}

TEST(Wsola, ClearRestartsAtTheNewPosition)
{
    TempoStretcher st;
    st.configure(kRate, 1);
    st.setTempoPercent(50);
    const auto a = Sines(20000, {0.01});
    std::vector<float> buf(40000);
    st.put(a.data(), a.size());
    EXPECT_GT(st.available(), 0u);
    st.clear();
    EXPECT_EQ(st.available(), 0u);
    EXPECT_EQ(st.latencyFrames(), 0.0);
    // After clear the output is that of a fresh stretcher.
    const auto b = Sines(20000, {0.02});
    TempoStretcher fresh;
    fresh.configure(kRate, 1);
    fresh.setTempoPercent(50);
    const auto x = Stretch(st, b);
    const auto y = Stretch(fresh, b);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(x[i], y[i]);
    // put() after flush() is ignored until clear().
    st.put(b.data(), 1000);
    EXPECT_EQ(st.receive(buf.data(), 40000), 0u);
}

TEST(Wsola, PreventClickFadesInAfterClear)
{
    TempoOptions o;
    o.preventClick = true;
    const std::vector<float> dc(20000, 0.5f);
    const auto out = Stretch(dc, 1, kRate, 20.0, 0.0, o);
    ASSERT_GT(out.size(), 1000u);
    EXPECT_LT(std::fabs(out[0]), 1e-6);
    EXPECT_LT(MaxJump(out, 0, out.size() - 10), 0.5 / 300.0);
    EXPECT_NEAR(out[2000], 0.5, 1e-4);
    o.preventClick = false;
    const auto hard = Stretch(dc, 1, kRate, 20.0, 0.0, o);
    EXPECT_NEAR(hard[0], 0.5, 1e-6);
}

TEST(Wsola, AutomaticLengthsFollowTheTempo)
{
    TempoStretcher st;
    st.configure(kRate, 2);
    st.setTempo(0.5);
    EXPECT_EQ(st.sequenceFrames(), int(kRate * 0.090));
    EXPECT_EQ(st.seekWindowFrames(), int(kRate * 0.020));
    st.setTempo(2.0);
    EXPECT_EQ(st.sequenceFrames(), int(kRate * 0.040));
    EXPECT_EQ(st.seekWindowFrames(), int(kRate * 0.015));
    st.setTempo(1.0);
    EXPECT_EQ(st.sequenceFrames(), int(kRate * 0.073));
    EXPECT_EQ(st.overlapFrames(), 352);  // 8 ms, whole multiple of 8
    // Pitch changes the stretch tempo, hence the automatic lengths.
    st.setPitchSemitones(12);
    EXPECT_DOUBLE_EQ(st.stretchTempo(), 0.5);
    EXPECT_DOUBLE_EQ(st.resampleRatio(), 2.0);
    TempoOptions o;
    o.sequenceMs = 82;
    o.seekWindowMs = 28;
    o.overlapMs = 0;
    st.setOptions(o);
    EXPECT_EQ(st.sequenceFrames(), int(kRate * 0.082));
    EXPECT_EQ(st.seekWindowFrames(), int(kRate * 0.028));
    EXPECT_EQ(st.overlapFrames(), 16);
}

TEST(Wsola, ParameterChangesMidStreamStaySmooth)
{
    TempoStretcher st;
    st.configure(kRate, 1);
    const auto in = Sines(size_t(kRate * 6), {kTone});
    std::vector<float> out, buf(8192);
    const size_t block = 2048;
    for (size_t i = 0, k = 0; i < in.size(); i += block, ++k) {
        if (k % 20 == 0) {
            st.setTempoPercent(double(int(k * 37 % 250)) - 50.0);
            st.setPitchSemitones(double(int(k * 13 % 9)) - 4.0);
            TempoOptions o = st.options();
            o.overlapMs = (k / 20) % 2 ? 12.0 : 8.0;
            st.setOptions(o);
        }
        st.put(in.data() + i, std::min(block, in.size() - i));
        for (size_t n; (n = st.receive(buf.data(), 8192)) > 0;)
            out.insert(out.end(), buf.begin(), buf.begin() + long(n));
    }
    // The highest pitch used is +4 semitones: a 0.5 sine's step stays below
    // its slope there, with a margin for the crossfades.
    const double slope = 0.5 * 2 * kPi * kTone * std::pow(2.0, 4.0 / 12.0);
    EXPECT_LT(MaxJump(out, 1, out.size()), slope * 1.15);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(Wsola, AllChannelCountsAndRates)
{
    for (int ch = 1; ch <= 8; ++ch) {
        for (double rate : {8000.0, 22050.0, 48000.0, 96000.0}) {
            std::vector<double> f;
            for (int c = 0; c < ch; ++c)
                f.push_back(220.0 * (c + 1) / rate);
            const auto in = Sines(size_t(rate), f);
            const auto out = Stretch(in, ch, rate, 60.0, 2.0);
            ASSERT_NEAR(double(out.size() / size_t(ch)), rate / 1.6, 2.0) << ch << " " << rate;
            for (int c = 0; c < ch; ++c) {
                const auto x = Channel(out, ch, c);
                const double got = ZeroCrossingFrequency(x, x.size() / 8, x.size() - x.size() / 8);
                EXPECT_NEAR(got / (f[size_t(c)] * std::pow(2.0, 2.0 / 12.0)), 1.0, 0.005)
                    << ch << " " << rate << " " << c;
            }
        }
    }
}

TEST(Wsola, SilenceStaysSilent)
{
    const std::vector<float> in(2 * 50000, 0.0f);
    for (bool quick : {false, true}) {
        TempoOptions o;
        o.quickSeek = quick;
        const auto out = Stretch(in, 2, kRate, 75.0, -3.0, o);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
    }
}

TEST(Wsola, QuickSeekFindsTheSameQuality)
{
    // On a tone, the quick search must keep the level as flat as the full one.
    const auto in = Sines(size_t(kRate * 4), {kTone});
    for (double pct : {-40.0, 60.0, 150.0}) {
        TempoOptions full, quick;
        quick.quickSeek = true;
        const auto a = Stretch(in, 1, kRate, pct, 0.0, full);
        const auto b = Stretch(in, 1, kRate, pct, 0.0, quick);
        const double ea = ToneEnvelopeDeviation(a, 4096, a.size() - 4096, kTone);
        const double eb = ToneEnvelopeDeviation(b, 4096, b.size() - 4096, kTone);
        EXPECT_LT(eb, std::max(0.01, ea * 1.5)) << pct << " " << ea << " " << eb;
    }
}

TEST(Wsola, KernelsAgree)
{
    const auto in = Sines(size_t(kRate), {kTone, 0.0371});
    std::vector<std::vector<float>> outs;
    for (const char* k : {"scalar", "sse2", "avx2"}) {
        if (!velmora::dsp::wsola_kernels::ForceKernel(k))
            continue;
        for (bool quick : {false, true}) {
            TempoOptions o;
            o.quickSeek = quick;
            outs.push_back(Stretch(in, 2, kRate, 45.0, 0.0, o));
        }
    }
    velmora::dsp::wsola_kernels::ForceKernel("best");
    ASSERT_GE(outs.size(), 4u);
    // Float sums in another order may pick another offset only in a near-tie,
    // which a pure tone does not have: the outputs agree closely.
    for (size_t v = 2; v < outs.size(); ++v) {
        ASSERT_EQ(outs[v].size(), outs[v % 2].size());
        for (size_t i = 0; i < outs[v].size(); ++i)
            ASSERT_NEAR(outs[v][i], outs[v % 2][i], 1e-4) << v << " " << i;
    }
}

// Candidates one or two floats apart (mono, stereo) share their loads and
// shift them into place: bit for bit what loading each candidate on its own
// gives (the kernel's path for three floats apart), in every variant, and
// never reading beyond the 8 floats the contract allows (ASan watches).
TEST(Wsola, SharedLoadsGiveTheSameBits)
{
    Rng rng;
    for (const char* k : {"scalar", "sse2", "avx2"}) {
        if (!velmora::dsp::wsola_kernels::ForceKernel(k))
            continue;
        const auto& kern = velmora::dsp::wsola_kernels::Get();
        for (size_t step : {size_t(1), size_t(2)}) {
            for (int n : {8, 16, 24, 704}) {
                std::vector<float> x(3 * step + static_cast<size_t>(n) + 8), m(static_cast<size_t>(n));
                for (float& v : x)
                    v = float(rng.uniform() - 0.5);
                for (float& v : m)
                    v = float(rng.uniform() - 0.5);
                float shared[4];
                kern.corr4(x.data(), step, m.data(), n, shared);
                for (size_t j = 0; j < 4; ++j) {
                    float alone[4];
                    std::vector<float> y(x.begin() + long(j * step), x.end());
                    y.resize(3 * 3 + size_t(n) + 8);
                    kern.corr4(y.data(), 3, m.data(), n, alone);
                    EXPECT_EQ(shared[j], alone[0]) << k << " step " << step << " n " << n << " candidate " << j;
                }
            }
        }
    }
    velmora::dsp::wsola_kernels::ForceKernel("best");
}

// The full search rules most candidates out by a cap on their scores (block
// sums' correlation plus a bound on the rest): it must choose exactly what
// correlating every candidate chooses, so the output is the same to the
// bit. Signals where the caps are tight (a low chord, a tone with silences
// and clicks), loose (noise, treble) and odd (opposite channels, four
// channels at 48 kHz, 32 kHz, a sample that is not a number), tempi and
// pitches that set different windows.
TEST(Wsola, BoundedSearchChoosesAsThePlainOne)
{
    struct Signal {
        const char* name;
        int channels;
        double rate;
        std::vector<float> frames;
    };
    Rng rng;
    std::vector<Signal> signals;
    const size_t n = size_t(kRate * 3);
    {
        std::vector<float> v(n * 2);
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / kRate, vib = 1.0 + 0.004 * std::sin(2 * kPi * 5.0 * t);
            const double l = 0.3 * std::sin(2 * kPi * 110.0 * vib * t) + 0.2 * std::sin(2 * kPi * 164.8 * t) +
                             0.1 * std::sin(2 * kPi * 220.0 * vib * t) + 0.01 * (rng.uniform() - 0.5);
            v[2 * i] = float(l);
            v[2 * i + 1] = float(0.7 * l + 0.05 * std::sin(2 * kPi * 2200.0 * t));
        }
        signals.push_back({"chord", 2, kRate, v});
    }
    {
        auto v = Sines(n, {kTone});
        for (size_t i = 0; i < n; ++i) {
            if ((i / 20000) % 3 == 1)
                v[i] = 0.0f;  // silences
            if (i % 11025 < 40)
                v[i] += 0.8f * float(rng.uniform() - 0.5);  // clicks
        }
        signals.push_back({"tone, silences, clicks", 1, kRate, v});
    }
    {
        std::vector<float> v(n * 2);
        for (float& x : v)
            x = float(rng.uniform() - 0.5);
        signals.push_back({"noise", 2, kRate, v});
    }
    {
        std::vector<float> v(n * 2);
        for (size_t i = 0; i < n; ++i) {
            v[2 * i] = float(0.4 * std::sin(2 * kPi * 7000.0 * double(i) / kRate) + 0.1 * (rng.uniform() - 0.5));
            v[2 * i + 1] = v[2 * i];
        }
        signals.push_back({"treble", 2, kRate, v});
    }
    {
        auto v = Sines(n, {kTone, kTone});
        for (size_t i = 0; i < v.size(); i += 2)
            v[i + 1] = -v[i];
        signals.push_back({"opposite channels", 2, kRate, v});
    }
    signals.push_back({"four channels at 48 kHz", 4, 48000.0,
                       Sines(size_t(48000 * 2), {300.0 / 48000, 450.0 / 48000, 0.2, 80.0 / 48000})});
    // 32 kHz: blocks of six frames, summed without the power-of-two shortcut.
    signals.push_back({"two channels at 32 kHz", 2, 32000.0, Sines(size_t(32000 * 2), {200.0 / 32000, 310.0 / 32000})});
    signals.push_back(signals[0]);
    signals.back().name = "chord with a sample that is not a number";
    signals.back().frames[2 * 50000] = std::nanf("");
    struct Setting {
        double tempo, pitch;
    };
    for (const Signal& sig : signals) {
        for (const Setting& set :
             {Setting{-40, 0}, Setting{-10, 3}, Setting{30, 0}, Setting{100, -5}, Setting{250, 0}}) {
            std::vector<float> outs[2];
            for (bool bounded : {true, false}) {
                velmora::dsp::UseBoundedSearch(bounded);
                outs[bounded ? 0 : 1] = Stretch(sig.frames, sig.channels, sig.rate, set.tempo, set.pitch);
            }
            velmora::dsp::UseBoundedSearch(true);
            ASSERT_EQ(outs[0].size(), outs[1].size()) << sig.name << " " << set.tempo << " " << set.pitch;
            for (size_t i = 0; i < outs[0].size(); ++i)
                ASSERT_EQ(std::memcmp(&outs[0][i], &outs[1][i], sizeof(float)), 0)
                    << sig.name << " " << set.tempo << " " << set.pitch << " at " << i;
        }
    }
}

// Pitch moving across 0 switches the decimator before the stretch on and off
// (and bypasses it at 0): no step, the right frequencies, the right length.
TEST(Wsola, PitchSweepAcrossZeroIsSmooth)
{
    TempoStretcher st;
    st.configure(kRate, 1);
    st.setTempoPercent(20);
    const auto in = Sines(size_t(kRate * 4), {kTone});
    const double steps[] = {-2.0, -1.0, 0.0, 1.0, 2.0, 0.0, -1.0, 0.0};
    std::vector<float> out, buf(8192);
    std::vector<size_t> marks;
    const size_t seg = in.size() / 8;
    for (int k = 0; k < 8; ++k) {
        st.setPitchSemitones(steps[k]);
        marks.push_back(out.size());
        for (size_t i = 0; i < seg; i += 1000) {
            st.put(in.data() + size_t(k) * seg + i, std::min<size_t>(1000, seg - i));
            for (size_t n; (n = st.receive(buf.data(), 8192)) > 0;)
                out.insert(out.end(), buf.begin(), buf.begin() + long(n));
        }
    }
    st.flush();
    for (size_t n; (n = st.receive(buf.data(), 8192)) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + long(n));
    // Frames already buffered between the stages when the pitch changes keep
    // the old split of the speed: a few milliseconds per change at most.
    EXPECT_NEAR(double(out.size()) / (double(in.size()) / 1.2), 1.0, 0.002);
    const double slope = 0.5 * 2 * kPi * kTone * std::pow(2.0, 2.0 / 12.0);
    EXPECT_LT(MaxJump(out, 1, out.size()), slope * 1.1);
    // Each segment, away from its edges (output lags input by a sequence or so),
    // plays the tone at its own pitch.
    for (int k = 0; k < 7; ++k) {
        const size_t a = marks[size_t(k)] + 6000, b = marks[size_t(k) + 1];
        if (b <= a + 2000)
            continue;
        const double f = ZeroCrossingFrequency(out, a, b);
        EXPECT_NEAR(f / (kTone * std::pow(2.0, steps[k] / 12.0)), 1.0, 0.004) << k;
    }
}

TEST(Wsola, ExtremeSettingsStayFiniteAndTimed)
{
    const auto in = Sines(size_t(kRate * 2), {kTone, 0.05});
    struct X {
        double tempo, pitch, rate;
    };
    for (const X& x : {X{-95, 0, 1}, X{5000, 0, 1}, X{0, 60, 1}, X{0, -60, 1}, X{200, 24, 0.5}, X{-75, -24, 2.0},
                       X{0, 0, 4.0}, X{0, 0, 0.25}}) {
        TempoStretcher st;
        st.configure(kRate, 2);
        st.setTempoPercent(x.tempo);
        st.setPitchSemitones(x.pitch);
        st.setRate(x.rate);
        const auto out = Stretch(st, in);
        EXPECT_TRUE(st.finished());
        const double expect = double(in.size() / 2) / ((1 + x.tempo / 100) * x.rate);
        EXPECT_NEAR(double(out.size() / 2) / expect, 1.0, 0.005) << x.tempo << " " << x.pitch << " " << x.rate;
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 2.0f);
    }
}

// Channels in opposite phase cancel in the quick search's coarse channel sum:
// it must notice and search at full resolution instead of not at all.
TEST(Wsola, QuickSeekHandlesOppositeChannels)
{
    auto in = Sines(size_t(kRate * 3), {kTone, kTone});
    for (size_t i = 0; i < in.size(); i += 2)
        in[i + 1] = -in[i];
    TempoOptions full, quick;
    quick.quickSeek = true;
    const auto a = Channel(Stretch(in, 2, kRate, 60.0, 0.0, full), 2, 0);
    const auto b = Channel(Stretch(in, 2, kRate, 60.0, 0.0, quick), 2, 0);
    const double ea = ToneEnvelopeDeviation(a, 4096, a.size() - 4096, kTone);
    const double eb = ToneEnvelopeDeviation(b, 4096, b.size() - 4096, kTone);
    EXPECT_LT(eb, std::max(0.01, ea * 1.5)) << ea << " " << eb;
}
