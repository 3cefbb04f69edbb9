// Our synthesiser against Debian's fluidsynth, both playing the same MIDI
// files (written here) with the same Debian General MIDI font: note onsets,
// the pitch of each note, note ends with their release, and the level
// envelope. fluidsynth's reverb and chorus are off, since ours has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "midi_fluidsynth_api.h"
#include "midi_player.h"
#include "midi_test_files.h"
#include "midi_test_signals.h"

using namespace velmora::midi;
using namespace midi_test;

namespace {

constexpr int kRate = 44100;

// A font for both synthesisers: ours reads it, fluidsynth loads its file.
struct BothFont {
    std::string path;
    std::shared_ptr<const SoundFont> font;
    bool written = false;  // a file of the test's own, removed with it
    BothFont(std::string p, std::shared_ptr<const SoundFont> f, bool w)
        : path(std::move(p)), font(std::move(f)), written(w)
    {}
    BothFont(const BothFont&) = delete;
    ~BothFont()
    {
        if (written)
            std::filesystem::remove(path);
    }
};

std::shared_ptr<const SoundFont> ReadFont(const std::string& path)
{
    FileByteSource src(path.c_str());
    std::string error;
    auto f = ReadSoundFont(src, &error);
    EXPECT_TRUE(f) << error;
    return f;
}

const BothFont& ReferenceFont()
{
    static const BothFont font{VELMORA_REFERENCE_FONT, ReadFont(VELMORA_REFERENCE_FONT), false};
    return font;
}

// A font written here, in a file of its own for fluidsynth.
BothFont WrittenFont(const std::string& bytes)
{
    static int made = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("velmora_midi_" + std::to_string(getpid()) + "_" + std::to_string(++made) + ".sf2");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return {path.string(), ReadFont(path.string()), true};
}

// `seconds` of the song (silence after its end), or all of it when negative.
std::vector<float> RenderOurs(const std::string& smf, double seconds, bool sinc = false,
                              const BothFont& font = ReferenceFont())
{
    tags::MemoryByteReader src(smf);
    MidiSong song;
    std::string error;
    EXPECT_TRUE(ReadMidiFile(src, &song, &error)) << error;
    SynthConfig config;
    config.gain = 1.0f;
    config.sinc = sinc;
    MidiPlayer player;
    player.Open(song, config, {{font.font, -1, 0}});
    std::vector<float> out(size_t(seconds < 0 ? player.Length() : int64_t(seconds * kRate)) * 2, 0.0f);
    player.Render(out.data(), int64_t(out.size() / 2));
    return out;
}

std::vector<float> RenderFluidsynth(const std::string& smf, double seconds, const BothFont& font = ReferenceFont())
{
    fluid_settings_handle* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_synth_handle* synth = new_fluid_synth(settings);
    EXPECT_GE(fluid_synth_sfload(synth, font.path.c_str(), 1), 0);
    fluid_player_handle* player = new_fluid_player(synth);
    fluid_player_add_mem(player, smf.data(), smf.size());
    fluid_player_play(player);
    const size_t frames = size_t(seconds * kRate);
    std::vector<float> out(frames * 2, 0.0f);
    for (size_t i = 0; i < frames; i += 64) {
        const int n = int(std::min<size_t>(64, frames - i));
        fluid_synth_write_float(synth, n, out.data(), int(2 * i), 2, out.data(), int(2 * i + 1), 2);
    }
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

struct Case {
    const char* name;
    std::string smf;
    double seconds;
    std::vector<double> onsets;       // note-ons that start from relative quiet
    std::vector<double> pitchStarts;  // single notes whose pitch is measured
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// 480 ticks per quarter at 120 bpm: 960 ticks a second.
Case SingleNotes(int program)
{
    Track t;
    t.Program(0, 0, program);
    std::vector<double> starts;
    double at = 0;
    for (int key : {36, 48, 60, 69, 72, 84}) {
        t.On(starts.empty() ? 0 : 480, 0, key, 100).Off(480, 0, key);
        starts.push_back(at);
        at += 1.0;
    }
    t.End(480);
    return {"single notes", Smf(0, 480, {t}), at + 0.6, starts, starts};
}

Case Chord()
{
    Track t;
    t.Program(0, 0, 0).On(0, 0, 60, 90).On(0, 0, 64, 90).On(0, 0, 67, 90).Off(960, 0, 60).Off(0, 0, 64).Off(0, 0, 67);
    t.On(480, 0, 62, 110).On(0, 0, 65, 110).On(0, 0, 69, 110).Off(480, 0, 62).Off(0, 0, 65).Off(0, 0, 69).End(480);
    return {"chords", Smf(0, 480, {t}), 3.2, {0.0, 1.5}, {}};
}

Case Sustain()
{
    Track t;
    t.Program(0, 0, 0).Cc(0, 0, 64, 127).On(0, 0, 60, 100).Off(240, 0, 60).On(0, 0, 64, 100).Off(240, 0, 64);
    t.Cc(720, 0, 64, 0).End(960);
    return {"sustain pedal", Smf(0, 480, {t}), 3.0, {0.0}, {}};
}

Case PitchBend()
{
    Track t;
    t.Program(0, 0, 80).On(0, 0, 69, 100).Bend(480, 0, 16383).Off(480, 0, 69);
    t.BendRange(480, 0, 12).Bend(0, 0, 4096).On(0, 0, 69, 100).Off(960, 0, 69).End(480);
    return {"pitch bend", Smf(0, 480, {t}), 3.5, {0.0, 1.5}, {}};
}

Case Drums()
{
    Track t;
    std::vector<double> hits;
    for (int beat = 0; beat < 8; ++beat) {
        const int drum = beat % 2 ? 38 : 36;
        t.On(beat ? 120 : 0, 9, drum, 110).On(0, 9, 42, 80).Off(120, 9, drum).Off(0, 9, 42);
        hits.push_back(beat * 0.25);
    }
    t.End(480);
    return {"drums", Smf(0, 480, {t}), 2.6, hits, {}};
}

Case TempoChange()
{
    // 120 bpm for a second, 240 bpm for half a second, then 60 bpm.
    Track tempo;
    tempo.Tempo(0, 500000).Tempo(960, 250000).Tempo(960, 1000000).End(960);
    Track notes;
    notes.Program(0, 1, 80);
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) {
        const uint32_t tick = uint32_t(i) * 240;
        starts.push_back(tick <= 960    ? tick / 960.0
                         : tick <= 1920 ? 1.0 + (tick - 960) / 1920.0
                                        : 1.5 + (tick - 1920) / 480.0);
        notes.On(i ? 120 : 0, 1, 60 + i % 5, 100).Off(120, 1, 60 + i % 5);
    }
    notes.End();
    return {"tempo change", Smf(1, 480, {tempo, notes}), 6.0, starts, {}};
}

class FluidsynthComparison : public ::testing::TestWithParam<Case> {};

TEST_P(FluidsynthComparison, AgreesOnOnsetsPitchEndsAndLevel)
{
    const Case& c = GetParam();
    const auto ours = RenderOurs(c.smf, c.seconds);
    const auto ref = RenderFluidsynth(c.smf, c.seconds);
    const auto ourEnv = LevelEnvelope(ours, kRate);
    const auto refEnv = LevelEnvelope(ref, kRate);

    for (double at : c.onsets) {
        const double ours = OnsetNear(ourEnv, at), ref = OnsetNear(refEnv, at);
        ASSERT_GE(ref, 0) << c.name << ": the reference has no onset near " << at;
        EXPECT_NEAR(ours, ref, 0.005) << c.name << " onset near " << at;
    }

    const auto ourEnds = Ends(ourEnv), refEnds = Ends(refEnv);
    ASSERT_EQ(ourEnds.size(), refEnds.size()) << c.name;
    for (size_t i = 0; i < ourEnds.size(); ++i)
        EXPECT_NEAR(ourEnds[i], refEnds[i], 0.02) << c.name << " end " << i;

    const double worst = WorstSteadyLevelDifference(ourEnv, refEnv);
    EXPECT_LT(worst, 3.0) << c.name << ": level envelopes differ by " << worst << " dB";

    for (double start : c.pitchStarts) {
        const double a = PitchHz(ours, kRate, start + 0.1, start + 0.4);
        const double b = PitchHz(ref, kRate, start + 0.1, start + 0.4);
        ASSERT_GT(b, 0) << c.name << " at " << start;
        if (start == 0)
            std::printf("%s: %.2f Hz here, %.2f Hz in the reference\n", c.name, a, b);
        EXPECT_LT(std::fabs(1200 * std::log2(a / b)), 5.0) << c.name << " at " << start << ": " << a << " Hz vs " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FluidsynthComparison,
                         ::testing::Values(SingleNotes(0), SingleNotes(80), Chord(), Sustain(), PitchBend(), Drums(),
                                           TempoChange()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Pitch bend: a full bend up with the default range is two semitones, and a
// quarter bend down with a range of 12 is six; both as the reference hears.
TEST(FluidsynthComparisonBend, BentPitchFollowsTheRange)
{
    const Case c = PitchBend();
    const auto ours = RenderOurs(c.smf, c.seconds);
    const auto ref = RenderFluidsynth(c.smf, c.seconds);
    const double plain = PitchHz(ref, kRate, 0.15, 0.45);
    for (auto [from, to, semitones] : {std::tuple{0.6, 0.95, 2.0}, std::tuple{1.6, 2.4, -6.0}}) {
        const double a = PitchHz(ours, kRate, from, to), b = PitchHz(ref, kRate, from, to);
        EXPECT_LT(std::fabs(1200 * std::log2(a / b)), 5.0) << from;
        EXPECT_NEAR(1200 * std::log2(a / plain), semitones * 100, 5.0) << from;
    }
}

// The sinc interpolator plays the same notes at the same pitch and level.
TEST(FluidsynthComparisonSinc, SincInterpolationAgreesToo)
{
    const Case c = SingleNotes(80);
    const auto ours = RenderOurs(c.smf, c.seconds, true);
    const auto ref = RenderFluidsynth(c.smf, c.seconds);
    EXPECT_LT(WorstSteadyLevelDifference(LevelEnvelope(ours, kRate), LevelEnvelope(ref, kRate)), 3.0);
    for (double start : c.pitchStarts) {
        const double a = PitchHz(ours, kRate, start + 0.1, start + 0.4),
                     b = PitchHz(ref, kRate, start + 0.1, start + 0.4);
        EXPECT_LT(std::fabs(1200 * std::log2(a / b)), 5.0) << start;
    }
}

std::string OneNote(int velocity)
{
    Track t;
    t.On(0, 0, 69, velocity).Off(960, 0, 69).End(480);
    return Smf(0, 480, {t});
}

// A zone that switches the default velocity low-pass off, as common fonts'
// zones do, keeps every velocity as bright as the reference plays it: 16 kHz
// against 1 kHz, both equally strong in the sample.
TEST(FluidsynthComparisonFilter, SoftNotesStayBrightWhereTheFontSwitchesTheVelocityFilterOff)
{
    FontPlan plan = SineFontPlan();
    plan.samples[0] = BrightSample();
    plan.instruments[0].zones[0].mods = {{0x0102, 8, 0, 0x0D02, 0}};
    const BothFont font = WrittenFont(BuildSf2(plan));
    for (int velocity : {30, 62, 100, 127}) {
        const auto ours = RenderOurs(OneNote(velocity), 1.2, false, font);
        const auto ref = RenderFluidsynth(OneNote(velocity), 1.2, font);
        auto brightness = [](const std::vector<float>& x) {
            return ToneLevel(x, kRate, 16000, 0.2, 0.8) - ToneLevel(x, kRate, 1000, 0.2, 0.8);
        };
        EXPECT_NEAR(brightness(ours), brightness(ref), 0.5) << "velocity " << velocity;
    }
}

// A resonant low-pass lowers its pass band by half its resonance, as the
// reference's does, and one without resonance is 3 dB down at its cutoff.
TEST(FluidsynthComparisonFilter, ResonantLowPassLowersItsPassBandAsTheReference)
{
    // 100 Hz in the pass band, 1 kHz at the cutoff (8321 cents: 999.8 Hz).
    auto levels = [](int fc, int q) {
        FontPlan plan = SineFontPlan({{8, fc}, {9, q}});
        plan.samples[0] = ToneSample({{5, 0.25}, {50, 0.25}});
        const BothFont font = WrittenFont(BuildSf2(plan));
        std::vector<double> out;
        for (const auto& x : {RenderOurs(OneNote(127), 1.2, false, font), RenderFluidsynth(OneNote(127), 1.2, font)}) {
            out.push_back(ToneLevel(x, kRate, 100, 0.2, 0.8));
            out.push_back(ToneLevel(x, kRate, 1000, 0.2, 0.8));
        }
        return out;  // ours at 100 Hz and 1 kHz, then the reference's
    };
    const auto open = levels(13500, 0);
    for (int q : {0, 90, 200, 400}) {
        const auto cut = levels(8321, q);
        EXPECT_NEAR(cut[0] - open[0], cut[2] - open[2], 0.3) << "pass band at Q " << q;
        if (q == 0) {
            EXPECT_NEAR(cut[1] - open[1], cut[3] - open[3], 0.3) << "at the cutoff";
        }
    }
}

// A cutoff swept at the note-on steps no more than the reference's does.
TEST(FluidsynthComparisonFilter, SweptCutoffStepsNoMoreThanTheReference)
{
    const BothFont font = WrittenFont(BuildSf2(SweptFilterPlan()));
    const auto ours = RenderOurs(OneNote(127), 1.2, false, font);
    const auto ref = RenderFluidsynth(OneNote(127), 1.2, font);
    EXPECT_LT(LargestStep(ours, kRate, 0.01, 0.3), 1.2 * LargestStep(ref, kRate, 0.01, 0.3));
}

// A song whose last chord rings on (a pad with a release of over two
// seconds) ends once the chord has died away, as the reference hears it fade,
// not while it still sounds.
TEST(FluidsynthComparisonEnd, LastNotesRingOutBeforeTheSongEnds)
{
    Track t;
    t.Program(0, 0, 89).On(0, 0, 60, 100).On(0, 0, 64, 100).On(0, 0, 67, 100);
    t.Off(960, 0, 60).Off(0, 0, 64).Off(0, 0, 67).End();
    const std::string smf = Smf(0, 480, {t});
    const auto ours = RenderOurs(smf, -1);
    const double end = double(ours.size() / 2) / kRate;
    const auto ref = RenderFluidsynth(smf, end + 3);
    const LevelTrace a = LevelEnvelope(ours, kRate, 0.01), b = LevelEnvelope(ref, kRate, 0.01);
    EXPECT_LT(a.db.back(), a.Peak() - 70) << "our last moment, at " << end << " s";
    EXPECT_LT(b.db[a.db.size() - 1], b.Peak() - 60) << "the reference where ours ends";
    EXPECT_LT(end, 1 + MidiPlayer::kMaxTailSeconds);
}

}  // namespace
