// The synthesiser on fonts written here (looped sines of exact pitch):
// pitch from keys and tunings, levels, pan, envelopes, the pedal, pitch
// bend, channel messages, voice stealing, exclusive classes, drums, preset
// fallback and loop modes; its scalar and vector loops agreeing.
#include <gtest/gtest.h>

#include <cmath>

#include "midi_player.h"
#include "midi_test_files.h"
#include "midi_test_signals.h"
#include "voice_kernels.h"

using namespace velmora::midi;
using namespace midi_test;

namespace {

constexpr int kRate = 44100;

std::shared_ptr<const SoundFont> Font(const std::string& bytes)
{
    tags::MemoryByteReader src(bytes);
    std::string error;
    auto f = ReadSoundFont(src, &error);
    EXPECT_TRUE(f) << error;
    return f;
}

std::vector<float> Render(const std::shared_ptr<const SoundFont>& font, const Track& track, double seconds,
                          SynthConfig config = {})
{
    const std::string smf = Smf(0, 480, {track});
    tags::MemoryByteReader src(smf);
    MidiSong song;
    std::string error;
    EXPECT_TRUE(ReadMidiFile(src, &song, &error)) << error;
    MidiPlayer player;
    player.Open(song, config, {{font, -1, 0}});
    std::vector<float> out(size_t(seconds * kRate) * 2, 0.0f);
    player.Render(out.data(), int64_t(out.size() / 2));
    return out;
}

// RMS level in dB of one channel (0 left, 1 right, 2 both) between two times.
double Level(const std::vector<float>& x, double from, double to, int channel = 2)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(from * kRate); i < size_t(to * kRate) && 2 * i + 1 < x.size(); ++i) {
        for (int c = 0; c < 2; ++c) {
            if (channel != 2 && c != channel)
                continue;
            sum += double(x[2 * i + c]) * x[2 * i + c];
            ++n;
        }
    }
    return 10 * std::log10(sum / double(std::max<size_t>(n, 1)) + 1e-20);
}

// When the sound last stood above `db`.
double LastAbove(const std::vector<float>& x, double db)
{
    const LevelTrace e = LevelEnvelope(x, kRate, 0.005);
    for (size_t i = e.db.size(); i-- > 0;) {
        if (e.db[i] > db)
            return double(i + 1) * e.window;
    }
    return 0;
}

Track Note(int key, int vel = 127, uint32_t ticks = 960, int channel = 0)
{
    Track t;
    t.On(0, channel, key, vel).Off(ticks, channel, key).End(480);
    return t;
}

TEST(MidiSynth, PitchFollowsKeyRootKeyAndTunings)
{
    struct Case {
        const char* name;
        Gens zone;
        Gens preset;  // preset-level offsets
        int key;
        double hz;
    } cases[] = {
        {"root key", {}, {}, 69, 440.0},
        {"an octave up", {}, {}, 81, 880.0},
        {"a fifth down", {}, {}, 62, 440.0 * std::exp2(-7 / 12.0)},
        {"overriding root key", {{58, 57}}, {}, 69, 880.0},
        {"coarse tune", {{51, 12}}, {}, 69, 880.0},
        {"fine tune", {{52, -100}}, {}, 69, 440.0 * std::exp2(-1 / 12.0)},
        {"half scale tuning", {{56, 50}}, {}, 81, 440.0 * std::sqrt(2.0)},
        {"keynum override", {{46, 57}}, {}, 69, 220.0},
        {"preset coarse adds to instrument's", {{51, 12}}, {{51, 12}}, 69, 1760.0},
        {"preset fine adds", {}, {{52, 100}}, 57, 220.0 * std::exp2(1 / 12.0)},
    };
    for (const Case& c : cases) {
        FontPlan plan = SineFontPlan(c.zone);
        plan.presets[0].zones[0].gens = c.preset;
        const auto out = Render(Font(BuildSf2(plan)), Note(c.key), 1.2);
        EXPECT_NEAR(1200 * std::log2(PitchHz(out, kRate, 0.2, 0.8) / c.hz), 0.0, 1.0) << c.name;
    }
    // The sample's own pitch correction counts too.
    FontPlan corrected = SineFontPlan();
    corrected.samples[0].correction = 50;
    const auto out = Render(Font(BuildSf2(corrected)), Note(69), 1.2);
    EXPECT_NEAR(1200 * std::log2(PitchHz(out, kRate, 0.2, 0.8) / 440.0), 50.0, 1.0);
}

TEST(MidiSynth, LevelsFollowVelocityVolumeExpressionAndAttenuation)
{
    const auto font = Font(SineFont());
    const double full = Level(Render(font, Note(69), 1.2), 0.2, 0.8);
    // Velocity, volume and expression share the curve: 40 log10(127 / v) dB.
    auto curve = [](double v) { return -40 * std::log10(127.0 / v); };
    Track vel64 = Note(69, 64);
    Track vol64;
    vol64.Cc(0, 0, 7, 64).On(0, 0, 69, 127).Off(960, 0, 69).End(480);
    Track expr32;
    expr32.Cc(0, 0, 11, 32).On(0, 0, 69, 127).Off(960, 0, 69).End(480);
    struct Case {
        const char* name;
        std::shared_ptr<const SoundFont> font;
        Track track;
        double db;
    } cases[] = {
        {"velocity 64", font, vel64, curve(64)},
        {"volume 64 instead of 100", font, vol64, curve(64) - curve(100)},
        {"expression 32", font, expr32, curve(32)},
        // 20 dB written in the zone: the font's hardware played 40 % of it.
        {"attenuation", Font(SineFont({{48, 200}})), Note(69), -8.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Level(Render(c.font, c.track, 1.2), 0.2, 0.8) - full, c.db, 0.3) << c.name;
    }
}

TEST(MidiSynth, PanFromControllerAndZone)
{
    const auto font = Font(SineFont());
    struct Case {
        const char* name;
        std::shared_ptr<const SoundFont> font;
        int cc10;  // -1 none
        double leftMinusRight;
    } cases[] = {
        {"centre", font, -1, 0.0},
        {"controller hard left", font, 0, 60.0},
        {"controller hard right", font, 127, -60.0},
        {"zone hard left", Font(SineFont({{17, -500}})), -1, 60.0},
        {"zone left, controller centre", Font(SineFont({{17, -250}})), 64, 7.66},
    };
    for (const Case& c : cases) {
        Track t;
        if (c.cc10 >= 0)
            t.Cc(0, 0, 10, c.cc10);
        t.On(0, 0, 69, 127).Off(960, 0, 69).End(480);
        const auto out = Render(c.font, t, 1.2);
        const double diff = Level(out, 0.2, 0.8, 0) - Level(out, 0.2, 0.8, 1);
        if (std::fabs(c.leftMinusRight) >= 60)
            EXPECT_GT(diff * c.leftMinusRight, 60.0 * 60.0) << c.name << " " << diff;
        else
            EXPECT_NEAR(diff, c.leftMinusRight, 0.3) << c.name;
    }
}

TEST(MidiSynth, VolumeEnvelopeStages)
{
    // Attack 1 s (0 timecents), hold 0.5 s, decay to 30 dB down in 1 s of a
    // 3.2 s full decay, release 2 s.
    const auto font = Font(SineFont({{34, 0}, {35, -1200}, {36, 2000}, {37, 300}, {38, 1200}}));
    Track t;
    t.On(0, 0, 69, 127).Off(960 * 4, 0, 69).End(960 * 3);
    const auto out = Render(font, t, 7.0);
    const double peak = Level(out, 1.05, 1.45);
    EXPECT_NEAR(Level(out, 0.49, 0.51) - peak, -6.0, 0.5) << "halfway up a linear attack";
    EXPECT_NEAR(Level(out, 1.6, 1.65) - Level(out, 1.05, 1.1), -96.0 * 0.1 / std::exp2(2000 / 1200.0), 1.0);
    EXPECT_NEAR(Level(out, 3.0, 3.9) - peak, -30.0, 0.5) << "sustain level";
    // Released at 4 s from 30 dB down: silent 2 s x (96 - 30) / 96 later.
    EXPECT_NEAR(LastAbove(out, peak - 90), 4.0 + 2.0 * 60.0 / 96.0, 0.05);
    EXPECT_NEAR(Level(out, 4.5, 4.55) - peak, -30.0 - 96.0 * 0.525 / 2.0, 1.0);
}

TEST(MidiSynth, SustainPedalHoldsReleasedNotesUntilLifted)
{
    const auto font = Font(SineFont({{38, -2400}}));  // release 0.25 s
    Track pedal;
    pedal.Cc(0, 0, 64, 127).On(0, 0, 69, 127).Off(480, 0, 69).Cc(960, 0, 64, 0).End(960);
    Track none = Note(69, 127, 480);
    const double peak = Level(Render(font, none, 0.4), 0.1, 0.4);
    EXPECT_NEAR(LastAbove(Render(font, none, 3.0), peak - 60), 0.5 + 0.25 * 60 / 96, 0.03);
    EXPECT_NEAR(LastAbove(Render(font, pedal, 3.0), peak - 60), 1.5 + 0.25 * 60 / 96, 0.03);
}

TEST(MidiSynth, PitchBendUsesItsRegisteredRange)
{
    const auto font = Font(SineFont());
    struct Case {
        int range;  // semitones, -1 the default
        int bend;
        double cents;
    } cases[] = {{-1, 16383, 200 * 8191.0 / 8192}, {-1, 0, -200}, {12, 4096, -600}, {7, 12288, 350}, {-1, 8192, 0}};
    for (const Case& c : cases) {
        Track t;
        if (c.range >= 0)
            t.BendRange(0, 0, c.range);
        t.Bend(0, 0, c.bend).On(0, 0, 69, 127).Off(960, 0, 69).End(480);
        const double hz = PitchHz(Render(font, t, 1.2), kRate, 0.2, 0.8);
        EXPECT_NEAR(1200 * std::log2(hz / 440.0), c.cents, 1.0) << c.range << " " << c.bend;
    }
    // A reset of the controllers brings the wheel back to the middle.
    Track reset;
    reset.Bend(0, 0, 0).Cc(0, 0, 121, 0).On(0, 0, 69, 127).Off(960, 0, 69).End(480);
    EXPECT_NEAR(PitchHz(Render(font, reset, 1.2), kRate, 0.2, 0.8), 440.0, 0.3);
}

TEST(MidiSynth, ChannelModeMessagesEndNotes)
{
    const auto font = Font(SineFont({{38, -1200}}));  // release 0.5 s
    struct Case {
        const char* name;
        int cc;
        double silentBy;  // seconds after the message
    } cases[] = {{"all notes off", 123, 0.5 * 60 / 96 + 0.03}, {"all sound off", 120, 0.01}};
    for (const Case& c : cases) {
        Track t;
        t.On(0, 0, 69, 127).On(0, 0, 76, 127).Cc(480, 0, c.cc, 0).End(960 * 2);
        const auto out = Render(font, t, 2.5);
        const double peak = Level(out, 0.1, 0.4);
        EXPECT_LT(LastAbove(out, peak - 60), 0.5 + c.silentBy) << c.name;
        EXPECT_GT(LastAbove(out, peak - 60), 0.49) << c.name;
    }
}

TEST(MidiSynth, VoiceStealingTakesTheOldestReleasedVoiceFirst)
{
    // Three keys of three pitches, two voices: the newest two sound.
    const auto font = Font(SineFont({{38, 2400}}));  // a long release
    SynthConfig two;
    two.maxVoices = 2;
    Track held;
    held.On(0, 0, 57, 127).On(120, 0, 69, 127).On(120, 0, 81, 127).Off(960, 0, 57).Off(0, 0, 69).Off(0, 0, 81).End();
    auto out = Render(font, held, 1.0, two);
    EXPECT_LT(ToneLevel(out, kRate, 220, 0.4, 0.8), ToneLevel(out, kRate, 440, 0.4, 0.8) - 40)
        << "the oldest voice went";
    EXPECT_NEAR(ToneLevel(out, kRate, 440, 0.4, 0.8), ToneLevel(out, kRate, 880, 0.4, 0.8), 1.0);
    // The released one goes before an older one still held.
    Track released;
    released.On(0, 0, 57, 127)
        .On(60, 0, 69, 127)
        .Off(60, 0, 69)
        .On(120, 0, 81, 127)
        .Off(960, 0, 57)
        .Off(0, 0, 81)
        .End();
    out = Render(font, released, 1.0, two);
    EXPECT_LT(ToneLevel(out, kRate, 440, 0.4, 0.8), ToneLevel(out, kRate, 220, 0.4, 0.8) - 40);
    EXPECT_NEAR(ToneLevel(out, kRate, 220, 0.4, 0.8), ToneLevel(out, kRate, 880, 0.4, 0.8), 1.0);
}

TEST(MidiSynth, ExclusiveClassCutsTheOtherMember)
{
    for (int cls : {0, 5}) {
        const auto font = Font(SineFont({{57, cls}}));
        Track t;
        t.On(0, 0, 57, 127).On(480, 0, 81, 127).Off(960, 0, 57).Off(0, 0, 81).End();
        const auto out = Render(font, t, 1.4);
        const double first = ToneLevel(out, kRate, 220, 0.7, 1.2), second = ToneLevel(out, kRate, 880, 0.7, 1.2);
        if (cls)
            EXPECT_LT(first, second - 40);
        else
            EXPECT_NEAR(first, second, 1.0);
    }
}

// Presets of the font below: program 0 plays 440 Hz on key 69, program 1 and
// bank 1's program 0 an octave up; drum bank 128, program 0, two octaves up.
FontPlan ThreePresets()
{
    FontPlan f = SineFontPlan();
    FontZone octave;
    octave.gens = {{54, 1}, {51, 12}};
    octave.target = 0;
    f.instruments.push_back({"octave", {octave}});
    FontZone two;
    two.gens = {{54, 1}, {51, 24}};
    two.target = 0;
    f.instruments.push_back({"two octaves", {two}});
    FontZone p1, p2;
    p1.target = 1;
    p2.target = 2;
    f.presets.push_back({"Up", 1, 0, {p1}});
    f.presets.push_back({"Kit", 0, 128, {p2}});
    f.presets.push_back({"Bank one", 0, 1, {p1}});
    return f;
}

TEST(MidiSynth, DrumsUseBank128AndMissingPresetsFallBack)
{
    const auto font = Font(BuildSf2(ThreePresets()));
    struct Case {
        const char* name;
        int channel, bank, program;
        double hz;
    } cases[] = {
        {"program 1", 0, -1, 1, 880},
        {"channel 10 is the kit", 9, -1, 0, 1760},
        {"a missing kit: the standard kit", 9, -1, 40, 1760},
        {"a missing bank: bank 0", 0, 5, 1, 880},
        {"a missing program: program 0", 0, -1, 77, 440},
        {"bank 1", 0, 1, 0, 880},
        {"bank select waits for the program change", 3, 1, -1, 440},
    };
    for (const Case& c : cases) {
        Track t;
        if (c.bank >= 0)
            t.Cc(0, c.channel, 0, c.bank);
        if (c.program >= 0)
            t.Program(0, c.channel, c.program);
        t.On(0, c.channel, 69, 127).Off(960, c.channel, 69).End(480);
        EXPECT_NEAR(PitchHz(Render(font, t, 1.2), kRate, 0.2, 0.8), c.hz, c.hz * 0.001) << c.name;
    }
}

TEST(MidiSynth, LoopModesDecideHowLongTheSampleSounds)
{
    // The sample lasts 3 loops (0.15 s); the note is held 1 s, release 2 s.
    struct Case {
        int mode;
        double heldUntil;
    } cases[] = {{0, 0.15}, {1, 1.0 + 2.0 * 60 / 96}, {3, 1.0 + 0.05}};
    for (const Case& c : cases) {
        const auto font = Font(SineFont({{54, c.mode}, {38, 1200}}));
        const auto out = Render(font, Note(69), 3.0);
        EXPECT_NEAR(LastAbove(out, Level(out, 0.05, 0.1) - 60), c.heldUntil, 0.03) << "mode " << c.mode;
    }
}

TEST(MidiSynth, FilterAndVibratoFollowTheirGenerators)
{
    const double open = Level(Render(Font(SineFont()), Note(69), 1.2), 0.2, 0.8);
    // A low-pass an octave under the tone: 12 dB per octave.
    const double cut = Level(Render(Font(SineFont({{8, 6900 - 1200}})), Note(69), 1.2), 0.2, 0.8);
    EXPECT_NEAR(cut - open, -12.0, 1.5);
    // Vibrato of 100 cents at 1 Hz, and the modulation wheel adds 50.
    const auto font = Font(SineFont({{6, 100}, {24, int(1200 * std::log2(1 / 8.176))}}));
    Track wheel;
    wheel.Cc(0, 0, 1, 127).On(0, 0, 69, 127).Off(960 * 3, 0, 69).End();
    for (auto [track, depth] : {std::pair{Note(69, 127, 2880), 100.0}, std::pair{wheel, 150.0}}) {
        const auto out = Render(font, track, 3.0);
        double lo = 1e9, hi = 0;
        for (double t = 0.1; t < 2.5; t += 0.02) {
            const double hz = PitchHz(out, kRate, t, t + 0.08, 200);
            lo = std::min(lo, hz);
            hi = std::max(hi, hz);
        }
        EXPECT_NEAR(1200 * std::log2(hi / 440.0), depth, depth * 0.15);
        EXPECT_NEAR(1200 * std::log2(lo / 440.0), -depth, depth * 0.15);
    }
}

// The default low-pass from velocity darkens notes under velocity 64 only,
// and a zone's modulator of the same source, destination, amount source and
// transform replaces it: fonts switch it off so, and one that differs in any
// of them only adds to it.
TEST(MidiSynth, VelocityLowPassesSoftNotesUnlessTheZoneReplacesIt)
{
    const std::vector<int> off = {0x0102, 8, 0, 0x0D02, 0};
    const std::vector<int> otherAmountSource = {0x0102, 8, 0, 0x0C02, 0};
    const std::vector<int> halved = {0x0102, 8, -1200, 0x0D02, 0};
    struct Case {
        const char* name;
        std::vector<std::vector<int>> mods;
        int velocity;
        double least, most;  // dB less of 16 kHz against 1 kHz than at velocity 127
    } cases[] = {
        {"velocity 62", {}, 62, 10, 30},
        {"velocity 40", {}, 40, 15, 40},
        {"velocity 64", {}, 64, -0.2, 0.2},
        {"velocity 100", {}, 100, -0.2, 0.2},
        {"switched off", {off}, 62, -0.2, 0.2},
        {"switched off, velocity 20", {off}, 20, -0.2, 0.2},
        {"another amount source adds", {otherAmountSource}, 62, 10, 30},
        {"half the amount", {halved}, 40, 3, 12},
    };
    for (const Case& c : cases) {
        FontPlan plan = SineFontPlan();
        plan.samples[0] = BrightSample();
        plan.instruments[0].zones[0].mods = c.mods;
        const auto font = Font(BuildSf2(plan));
        auto brightness = [&](int velocity) {
            const auto out = Render(font, Note(69, velocity), 1.2);
            return ToneLevel(out, kRate, 16000, 0.2, 0.8) - ToneLevel(out, kRate, 1000, 0.2, 0.8);
        };
        const double darker = brightness(127) - brightness(c.velocity);
        EXPECT_GE(darker, c.least) << c.name;
        EXPECT_LE(darker, c.most) << c.name;
    }
}

// A resonance of Q cB stands Q above a pass band lowered by half of it: the
// peak at the cutoff, the pass band under it; 0 is flat, 3 dB down at the
// cutoff, the pass band untouched.
TEST(MidiSynth, ResonanceStandsAboveAPassBandLoweredByHalfOfIt)
{
    // 100 Hz in the pass band, 1 kHz at the cutoff (8321 cents: 999.8 Hz).
    auto levels = [](int fc, int q) {
        FontPlan plan = SineFontPlan({{8, fc}, {9, q}});
        plan.samples[0] = ToneSample({{5, 0.25}, {50, 0.25}});
        const auto out = Render(Font(BuildSf2(plan)), Note(69), 1.2);
        return std::pair{ToneLevel(out, kRate, 100, 0.2, 0.8), ToneLevel(out, kRate, 1000, 0.2, 0.8)};
    };
    const auto [open100, open1000] = levels(13500, 0);
    struct Case {
        int q;
        double passBand;  // dB against no filter
        double peak;      // at the cutoff, dB above the pass band
    } cases[] = {{0, 0.0, -3.01}, {90, -4.5, 8.85}, {200, -10.0, 20.0}, {400, -20.0, 40.0}};
    for (const Case& c : cases) {
        const auto [pass, cutoff] = levels(8321, c.q);
        EXPECT_NEAR(pass - open100, c.passBand, 0.2) << "Q " << c.q;
        EXPECT_NEAR((cutoff - open1000) - (pass - open100), c.peak, 0.3) << "Q " << c.q;
    }
}

// A cutoff swept fast at the note-on moves sample by sample, not once a
// block: while it sweeps, no step stands out of what the held note has.
TEST(MidiSynth, SweptCutoffMovesWithoutSteps)
{
    const auto out = Render(Font(BuildSf2(SweptFilterPlan())), Note(69), 1.2);
    EXPECT_LT(LargestStep(out, kRate, 0.01, 0.3), 1.2 * LargestStep(out, kRate, 0.4, 0.9));
}

// A vibrato that only the modulation wheel gives, moved in mid-note, swings
// in the phase it has had since the note began: soon after the note-on, and
// after the note has been held long enough for the silent LFO to be caught
// up on the way (the wheel after one catch-up, which a lost phase would show).
TEST(MidiSynth, VibratoBroughtInLaterKeepsItsPhaseFromTheNoteOn)
{
    const auto font = Font(SineFont({{24, int(1200 * std::log2(1 / 8.176))}}));  // 1 Hz
    for (const double wheel : {0.375, 2.375}) {
        Track t;
        const int wheelTick = int(wheel * 960);
        t.On(0, 0, 69, 127).Cc(wheelTick, 0, 1, 127).Off(int((wheel + 2.625) * 960) - wheelTick, 0, 69).End();
        const auto out = Render(font, t, wheel + 2.625);
        // The triangle from the note-on: +1 at a quarter of its cycle, -1 at
        // three quarters.
        const struct {
            double at, cents;
        } cases[] = {{0.375, -50}, {0.875, 50}, {1.375, -50}};
        for (const auto& c : cases) {
            const double at = wheel + c.at;
            const double hz = PitchHz(out, kRate, at - 0.03, at + 0.03, 200);
            EXPECT_NEAR(1200 * std::log2(hz / 440.0), c.cents, 12.0) << "wheel at " << wheel << " s, " << at << " s";
        }
    }
}

TEST(MidiSynth, SincAndLinearInterpolationPlayTheSamePitchAndLevel)
{
    const auto font = Font(SineFont());
    SynthConfig sinc;
    sinc.sinc = true;
    for (int key : {50, 69, 73, 88}) {
        const auto lin = Render(font, Note(key), 1.2), sin = Render(font, Note(key), 1.2, sinc);
        const double want = 440 * std::exp2((key - 69) / 12.0);
        EXPECT_NEAR(PitchHz(sin, kRate, 0.2, 0.8), want, want * 0.0005) << key;
        EXPECT_NEAR(Level(sin, 0.2, 0.8), Level(lin, 0.2, 0.8), 0.2) << key;
        // The sinc interpolator leaves less of anything but the tone.
        EXPECT_LT(Level(sin, 0.2, 0.8) - ToneLevel(sin, kRate, want, 0.2, 0.8),
                  Level(lin, 0.2, 0.8) - ToneLevel(lin, kRate, want, 0.2, 0.8) + 0.01);
    }
}

// Every variant of the voice loops gives the plain loops' output bit for
// bit: several voices' filters at once (more voices than one batch holds,
// filtered or not, their cutoffs swept or still, coming in mid-note, some
// ending mid-block) and several sinc or linear outputs at once, from 16- and
// 24-bit words.
TEST(MidiSynth, VectorLoopsGiveTheScalarOutputBitForBit)
{
    // Program 0: a low-pass every voice passes through, swept by both the
    // modulation envelope and LFO; 1: above the cut-off, no filter; 2: wide
    // open at first, coming down over a second.
    FontPlan plan = SineFontPlan({{8, 9000}, {11, 2400}, {28, -1200}, {29, 500}, {10, 600}});
    for (const Gens& gens : {Gens{}, Gens{{8, 13500}, {11, -6000}, {26, 0}}}) {
        FontPlan other = SineFontPlan(gens);
        const int index = int(plan.presets.size());
        plan.samples.push_back(other.samples[0]);
        other.instruments[0].zones[0].target = index;
        plan.instruments.push_back(other.instruments[0]);
        other.presets[0].zones[0].target = index;
        other.presets[0].program = index;
        plan.presets.push_back(other.presets[0]);
    }
    FontPlan wide = plan;
    for (auto& sample : wide.samples) {
        sample.low.resize(sample.words.size());
        for (size_t i = 0; i < sample.low.size(); ++i)
            sample.low[i] = uint8_t(i * 37);
    }
    // Thirty notes on three channels, ending at different times, bent; the
    // third climbs from below the root to steps of many words a frame.
    Track t;
    t.Program(0, 1, 1).Program(0, 2, 2);
    uint32_t wait = 0;
    for (int n = 0; n < 10; ++n) {
        t.On(wait, 0, 48 + 3 * n, 40 + 8 * n).On(0, 1, 50 + 2 * n, 127).On(0, 2, 60 + 6 * n, 100);
        wait = 7;
    }
    for (int n = 0; n < 10; ++n) {
        t.Off(37 + n * 11, 0, 48 + 3 * n).Off(0, 1, 50 + 2 * n).Off(0, 2, 60 + 6 * n);
    }
    t.Bend(0, 1, 9000).End(960);
    for (const FontPlan* f : {&plan, &wide}) {
        const auto font = Font(BuildSf2(*f));
        for (bool sinc : {false, true}) {
            SynthConfig config;
            config.sinc = sinc;
            std::vector<std::vector<float>> outs;
            for (const char* k : {"scalar", "sse2", "avx2"}) {
                if (voice_kernels::ForceKernel(k))
                    outs.push_back(Render(font, t, 2.0, config));
            }
            voice_kernels::ForceKernel("best");
            ASSERT_GE(outs.size(), 2u);
            EXPECT_GT(Level(outs[0], 0.1, 0.3), -40.0);
            for (size_t v = 1; v < outs.size(); ++v)
                EXPECT_TRUE(outs[v] == outs[0])
                    << "variant " << v << (sinc ? ", sinc" : ", linear") << (f == &wide ? ", 24-bit" : ", 16-bit");
        }
    }
}

}  // namespace
