// Our stretcher against Debian's libsoundtouch on the same input and
// settings (native build only): durations, tone frequencies under tempo and
// pitch, and the smoothness of a pure sine. Each test prints its table.
#include <SoundTouch.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "wsola_test_util.h"

using velmora::dsp::TempoOptions;
using velmora::dsp::TempoStretcher;
using namespace velmora::dsp::testutil;

namespace {

// Kept as a double so the divisions below stay in floating point.
constexpr double kRate = 44100.0;
// 440 Hz in cycles per sample (about 0.00998); ZeroCrossingFrequency results are multiplied by
// kRate to get back to Hz.
constexpr double kTone = 440.0 / kRate;

// One configuration applied to both stretchers. The defaults are unit tempo, no transposition,
// full search, and the anti-alias filter on with length 32.
struct Settings {
    double tempoPercent = 0.0;
    double pitch = 0.0;
    bool quick = false;
    bool antiAlias = true;
    int aaLength = 32;
};

// Only the seek mode and the anti-alias settings are carried over; the other TempoOptions fields
// keep their defaults.
TempoOptions OursOptions(const Settings& s)
{
    TempoOptions o;  // sequence and seek window automatic, overlap 8 ms: as SoundTouch
    o.quickSeek = s.quick;
    o.antiAliasFilter = s.antiAlias;
    o.antiAliasLength = s.aaLength;
    return o;
}

std::vector<float> Ours(const std::vector<float>& in, int ch, const Settings& s)
{
    return Stretch(in, ch, kRate, s.tempoPercent, s.pitch, OursOptions(s));
}

// Feeds 4096 frames at a time and drains after each put, then flushes and drains the rest; the
// output is interleaved like the input.
std::vector<float> Theirs(const std::vector<float>& in, int ch, const Settings& s)
{
    soundtouch::SoundTouch st;
    st.setSampleRate(unsigned(kRate));
    st.setChannels(unsigned(ch));
    st.setSetting(SETTING_USE_QUICKSEEK, s.quick ? 1 : 0);
    st.setSetting(SETTING_USE_AA_FILTER, s.antiAlias ? 1 : 0);
    st.setSetting(SETTING_AA_FILTER_LENGTH, s.aaLength);
    // Zero lengths select SoundTouch's automatic, tempo-dependent sequence and seek window, to
    // match ours.
    st.setSetting(SETTING_SEQUENCE_MS, 0);
    st.setSetting(SETTING_SEEKWINDOW_MS, 0);
    st.setSetting(SETTING_OVERLAP_MS, 8);
    st.setTempoChange(s.tempoPercent);
    st.setPitchSemiTones(s.pitch);
    const size_t frames = in.size() / size_t(ch);
    std::vector<float> out, buf(8192 * size_t(ch));
    auto drain = [&] {
        for (;;) {
            // receiveSamples counts frames, so the copy spans n times ch floats; the loop stops at
            // the first empty receive.
            const unsigned n = st.receiveSamples(buf.data(), 8192);
            if (n == 0)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + long(n * unsigned(ch)));
        }
    };
    for (size_t i = 0; i < frames; i += 4096) {
        st.putSamples(in.data() + i * size_t(ch), unsigned(std::min<size_t>(4096, frames - i)));
        drain();
    }
    st.flush();
    drain();
    return out;
}

// A signal with some music in it: a chord with vibrato and a little noise.
std::vector<float> Music(size_t frames)
{
    // Interleaved stereo: the left channel is the chord, and the right is 0.8 of it plus a quiet
    // 1760 Hz sine, so the channels differ.
    std::vector<float> v(frames * 2);
    Rng rng;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        // A 5 Hz vibrato of ±0.3 % on two of the three notes; the noise term stays within ±0.01.
        const double vib = 1.0 + 0.003 * std::sin(2 * kPi * 5.0 * t);
        double l = 0.2 * std::sin(2 * kPi * 220.0 * vib * t) + 0.15 * std::sin(2 * kPi * 277.2 * t) +
                   0.1 * std::sin(2 * kPi * 329.6 * vib * t) + 0.02 * (rng.uniform() - 0.5);
        v[2 * i] = float(l);
        v[2 * i + 1] = float(0.8 * l + 0.05 * std::sin(2 * kPi * 1760.0 * t));
    }
    return v;
}

// For example, tempo 25, pitch 0 and quick seek give "tempo  +25.0% pitch  +0.0 quick".
std::string Label(const Settings& s)
{
    char b[96];
    std::snprintf(b, sizeof b, "tempo %+6.1f%% pitch %+5.1f%s", s.tempoPercent, s.pitch, s.quick ? " quick" : "");
    return b;
}

}  // namespace

TEST(WsolaVsSoundTouch, DurationTable)
{
    const auto in = Music(size_t(kRate * 10));
    // Frames per channel: 441000 for 10 s.
    const double frames = double(in.size() / 2);
    std::printf("%-30s %12s %12s %12s %9s %9s\n", "settings", "expected", "ours", "soundtouch", "ours err", "st err");
    for (bool quick : {false, true}) {
        for (double pct : {-50.0, -40.0, -25.0, -10.0, 0.0, 10.0, 25.0, 50.0, 75.0, 100.0, 150.0, 200.0}) {
            Settings s;
            s.tempoPercent = pct;
            s.quick = quick;
            // A change of pct percent divides the length by 1 + pct/100. At +25 % this gives
            // 441000 / 1.25 = 352800 frames; at -50 % it gives 882000.
            const double expected = frames / (1.0 + pct / 100.0);
            const double ours = double(Ours(in, 2, s).size() / 2);
            const double theirs = double(Theirs(in, 2, s).size() / 2);
            const double eo = (ours / expected - 1.0) * 100.0, et = (theirs / expected - 1.0) * 100.0;
            std::printf("%-30s %12.0f %12.0f %12.0f %8.3f%% %8.3f%%\n", Label(s).c_str(), expected, ours, theirs, eo,
                        et);
            // SoundTouch is held to the same 0.5 %, so a failure of the reference shows up on its
            // own line.
            EXPECT_LT(std::fabs(eo), 0.5) << Label(s);
            EXPECT_LT(std::fabs(et), 0.5) << Label(s) << " (SoundTouch itself)";
        }
    }
}

TEST(WsolaVsSoundTouch, ToneFrequencyUnderTempo)
{
    const auto in = Sines(size_t(kRate * 6), {kTone, kTone});
    std::printf("%-30s %10s %10s\n", "settings", "ours Hz", "st Hz");
    for (bool quick : {false, true}) {
        for (double pct : {-50.0, -25.0, 25.0, 50.0, 100.0, 200.0}) {
            Settings s;
            s.tempoPercent = pct;
            s.quick = quick;
            const auto a = Channel(Ours(in, 2, s), 2, 0);
            const auto b = Channel(Theirs(in, 2, s), 2, 0);
            // The count skips 8192 samples at each end. Only our frequency is checked here, within
            // 0.5 % of 440 Hz; SoundTouch's is only printed.
            const double fa = ZeroCrossingFrequency(a, 8192, a.size() - 8192) * kRate;
            const double fb = ZeroCrossingFrequency(b, 8192, b.size() - 8192) * kRate;
            std::printf("%-30s %10.2f %10.2f\n", Label(s).c_str(), fa, fb);
            EXPECT_NEAR(fa / 440.0, 1.0, 0.005) << Label(s);
        }
    }
}

TEST(WsolaVsSoundTouch, ToneFrequencyUnderPitch)
{
    const auto in = Sines(size_t(kRate * 6), {kTone, kTone});
    std::printf("%-30s %10s %10s %10s\n", "settings", "expected", "ours Hz", "st Hz");
    for (double pitch : {-12.0, -7.0, 7.0, 12.0}) {
        for (double pct : {0.0, 50.0}) {
            Settings s;
            s.tempoPercent = pct;
            s.pitch = pitch;
            const auto a = Channel(Ours(in, 2, s), 2, 0);
            const auto b = Channel(Theirs(in, 2, s), 2, 0);
            const double fa = ZeroCrossingFrequency(a, 8192, a.size() - 8192) * kRate;
            const double fb = ZeroCrossingFrequency(b, 8192, b.size() - 8192) * kRate;
            // For example, +7 semitones gives 440 · 2^(7/12) ≈ 659.3 Hz, and -12 gives 220 Hz.
            const double expected = 440.0 * std::pow(2.0, pitch / 12.0);
            std::printf("%-30s %10.2f %10.2f %10.2f\n", Label(s).c_str(), expected, fa, fb);
            EXPECT_NEAR(fa / expected, 1.0, 0.005) << Label(s);
            EXPECT_NEAR(fb / expected, 1.0, 0.005) << Label(s) << " (SoundTouch itself)";
        }
    }
}

// Smoothness of a pure sine: the largest sample-to-sample step and the
// flatness of the amplitude envelope (per period), ours against SoundTouch's on the same
// settings. Ours may not be worse (a 2 % margin for the step, which both
// keep near the sine's own slope, and 10 % or 0.002 for the envelope).
TEST(WsolaVsSoundTouch, SineSmoothness)
{
    std::printf("%-30s %6s %9s %9s %9s %9s\n", "settings", "Hz", "jump", "st jump", "env dev", "st env");
    for (double hz : {440.0, 1000.0, 3000.0}) {
        const auto in = Sines(size_t(kRate * 6), {hz / kRate, hz / kRate});
        for (bool quick : {false, true}) {
            for (double pct : {-50.0, -20.0, 30.0, 100.0, 200.0}) {
                for (double pitch : {0.0, -12.0, 5.0, 12.0}) {
                    // A nonzero pitch is tried only at +30 % tempo and below 3000 Hz. That makes
                    // eight runs per seek mode at 440 and 1000 Hz, and five at 3000 Hz.
                    if (pitch != 0.0 && (pct != 30.0 || hz == 3000.0))
                        continue;
                    Settings s;
                    s.tempoPercent = pct;
                    s.pitch = pitch;
                    s.quick = quick;
                    const auto a = Channel(Ours(in, 2, s), 2, 0);
                    const auto b = Channel(Theirs(in, 2, s), 2, 0);
                    // Skip the ends (start-up and flush differ by design).
                    const size_t ea = a.size() - 8192, eb = b.size() - 8192;
                    const double ja = MaxJump(a, 8192, ea), jb = MaxJump(b, 8192, eb);
                    // The transposed tone in cycles per sample, which the envelope measure needs.
                    // For example, 1000 Hz at +12 semitones is 2000 / 44100.
                    const double fo = hz / kRate * std::pow(2.0, pitch / 12.0);
                    const double da = ToneEnvelopeDeviation(a, 8192, ea, fo);
                    const double db = ToneEnvelopeDeviation(b, 8192, eb, fo);
                    std::printf("%-30s %6.0f %9.5f %9.5f %9.5f %9.5f\n", Label(s).c_str(), hz, ja, jb, da, db);
                    EXPECT_LE(ja, jb * 1.02) << Label(s) << " " << hz;
                    // The larger of a 10 % and a 0.002 margin: a SoundTouch deviation of 0.005
                    // still allows ours up to 0.007.
                    EXPECT_LE(da, std::max(db * 1.10, db + 0.002)) << Label(s) << " " << hz;
                }
            }
        }
    }
}

// The same on the music-like signal: no step in ours much above the largest
// step SoundTouch makes of it (the signal has its own large steps).
TEST(WsolaVsSoundTouch, MusicSmoothness)
{
    const auto in = Music(size_t(kRate * 6));
    // Default settings, that is full search and no transposition, at one slowing and two
    // speed-ups.
    for (double pct : {-30.0, 50.0, 150.0}) {
        Settings s;
        s.tempoPercent = pct;
        const auto a = Channel(Ours(in, 2, s), 2, 0);
        const auto b = Channel(Theirs(in, 2, s), 2, 0);
        const double ja = MaxJump(a, 8192, a.size() - 8192), jb = MaxJump(b, 8192, b.size() - 8192);
        std::printf("%-30s jump %9.5f st %9.5f\n", Label(s).c_str(), ja, jb);
        EXPECT_LE(ja, jb * 1.10) << Label(s);
    }
}
