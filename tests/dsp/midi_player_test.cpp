// The song player and the SoundFont reader: length, exact seeking from
// snapshots and from far away, hostile note storms, and fonts that must not
// load.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "midi_player.h"
#include "midi_test_files.h"
#include "midi_test_signals.h"

using namespace velmora::midi;
using namespace midi_test;

namespace {

constexpr int kRate = 44100;

std::shared_ptr<const SoundFont> SineBank()
{
    static const std::string bytes = SineFont({{38, 0}});  // a release of a second
    tags::MemoryByteReader src(bytes);
    return ReadSoundFont(src, nullptr);
}

void Open(MidiPlayer& p, const std::string& smf, SynthConfig config = {})
{
    tags::MemoryByteReader src(smf);
    MidiSong song;
    std::string error;
    ASSERT_TRUE(ReadMidiFile(src, &song, &error)) << error;
    p.Open(song, config, {{SineBank(), -1, 0}});
}

// Notes all along: several at once, with bends and pedal, for 30 s.
std::string Busy()
{
    Track t;
    for (int i = 0; i < 120; ++i) {
        t.On(i ? 60 : 0, i % 3, 50 + (i * 7) % 30, 60 + i % 60).Bend(0, i % 3, (i * 911) % 16384);
        if (i % 10 == 0)
            t.Cc(0, i % 3, 64, i % 20 ? 0 : 127);
        t.Off(60, i % 3, 50 + (i * 7) % 30);
    }
    t.End();
    return Smf(0, 480, {t});
}

std::vector<float> RenderAll(MidiPlayer& p, int64_t chunk)
{
    std::vector<float> out(size_t(p.Length() - p.Position()) * 2);
    int64_t done = 0;
    while (done < int64_t(out.size() / 2)) {
        const int64_t n = p.Render(out.data() + done * 2, std::min<int64_t>(chunk, int64_t(out.size() / 2) - done));
        if (n <= 0)
            break;
        done += n;
    }
    EXPECT_EQ(p.Render(out.data(), 1), 0) << "nothing after the end";
    return out;
}

TEST(MidiPlayer, SameSoundWhateverTheReads)
{
    MidiPlayer p;
    Open(p, Busy());
    // The pedal still holds channel 2's last notes at the end of the song:
    // they ring as long as a song may go on.
    EXPECT_EQ(p.Length(), std::llround(14340 / 960.0 * kRate) + std::llround(MidiPlayer::kMaxTailSeconds * kRate));
    const auto whole = RenderAll(p, 1 << 20);
    for (int64_t chunk : {7, 64, 1000}) {
        ASSERT_TRUE(p.Seek(0));
        const auto again = RenderAll(p, chunk);
        ASSERT_EQ(again.size(), whole.size());
        EXPECT_EQ(std::memcmp(again.data(), whole.data(), whole.size() * sizeof(float)), 0) << chunk;
    }
}

// A song lasts until its last notes have died away after its end (bounded),
// and then its sound is over: notes let go at the end ring for their
// release, held ones (by the key or the pedal) until the bound, a sample
// played once for its length; a silent stretch before the end mark is the
// song's own. Notes held from long before the end count, and so does the
// pedal's letting go of them. Played, the sound is there in the last block
// and no voice is left after it.
TEST(MidiPlayer, SongEndsWhenItsLastNotesHaveDiedAway)
{
    const double bound = MidiPlayer::kMaxTailSeconds;
    struct Case {
        const char* name;
        Track track;
        Gens zone;         // release and sample mode
        double end, ring;  // seconds: the song's end, how long it rings after
        double slack = 0.01;
        bool fades = true;  // the release ends it, not the sample's end
    } cases[] = {
        {"let go at the end", Track().On(0, 0, 69, 100).Off(960, 0, 69).End(), {{38, 0}}, 1.0, 1.0},
        {"a longer release", Track().On(0, 0, 69, 100).Off(960, 0, 69).End(), {{38, 1902}}, 1.0, 3.0},
        {"silence before the end mark", Track().On(0, 0, 69, 100).Off(960, 0, 69).End(960 * 4), {{38, 0}}, 5.0, 0.0},
        {"held past the end", Track().On(0, 0, 69, 100).End(960), {{38, 0}}, 1.0, bound},
        {"the pedal holds it",
         Track().Cc(0, 0, 64, 127).On(0, 0, 69, 100).Off(480, 0, 69).End(480),
         {{38, 0}},
         1.0,
         bound},
        {"held from long before", Track().On(0, 0, 69, 100).Off(960 * 20, 0, 69).End(), {{38, 0}}, 20.0, 1.0},
        {"the pedal lifted at the end",
         Track().Cc(0, 0, 64, 127).On(0, 0, 69, 100).Off(960, 0, 69).Cc(960 * 19, 0, 64, 0).End(),
         {{38, 0}},
         20.0,
         1.0},
        // 6615 words an octave and 150 cents up: 0.15 s / 2^(1350 / 1200).
        {"played once, bent",
         Track().Bend(0, 0, 8192 + 6144).On(960, 0, 81, 100).End(),
         {{38, 2400}, {54, 0}},
         1.0,
         0.15 / std::exp2(1350 / 1200.0),
         0.01,
         false},
        // Let go inside the loop: on through the last loop's worth to the end.
        {"looped until let go",
         Track().On(0, 0, 69, 100).Off(960, 0, 69).End(),
         {{38, 2400}, {54, 3}},
         1.0,
         0.0,
         0.1,
         false},
    };
    for (const Case& c : cases) {
        const std::string font = SineFont(c.zone);
        tags::MemoryByteReader fontBytes(font);
        const std::string smf = Smf(0, 480, {c.track});
        tags::MemoryByteReader src(smf);
        MidiSong song;
        ASSERT_TRUE(ReadMidiFile(src, &song, nullptr)) << c.name;
        MidiPlayer p;
        p.Open(song, {}, {{ReadSoundFont(fontBytes, nullptr), -1, 0}});
        const double length = double(p.Length()) / kRate;
        EXPECT_GE(length, c.end + c.ring) << c.name;
        EXPECT_LE(length, c.end + std::min(c.ring + c.slack, bound)) << c.name;
        if (c.ring >= bound)
            continue;
        const auto out = RenderAll(p, 4096);
        EXPECT_EQ(p.ActiveVoices(), 0) << c.name;
        if (c.ring > 0) {
            EXPECT_TRUE(std::any_of(out.end() - 128, out.end(), [](float v) { return v != 0; })) << c.name;
        }
        if (c.ring > 0 && c.fades) {
            const LevelTrace e = LevelEnvelope(out, kRate, 0.005);
            EXPECT_LT(e.db.back(), e.Peak() - 80) << c.name;
            EXPECT_GT(e.db[size_t((c.end + c.ring / 2) / e.window)], e.Peak() - 60) << c.name;
        }
    }
}

TEST(MidiPlayer, SeeksLandWhereARenderFromTheStartWouldBe)
{
    MidiPlayer ref;
    Open(ref, Busy());
    const auto whole = RenderAll(ref, 4096);
    MidiPlayer p;
    Open(p, Busy());
    // Forward into parts never played, back onto snapshots, inside a block,
    // to the very end.
    for (double at : {7.3, 2.0, 14.9, 0.0, 5.5, 5.5001, 11.0, 3.99, -1.0}) {
        const int64_t frame = at < 0 ? p.Length() : std::llround(at * kRate);
        ASSERT_TRUE(p.Seek(frame)) << at;
        EXPECT_EQ(p.Position(), frame);
        std::vector<float> got(4000 * 2, 0.0f);
        const int64_t n = p.Render(got.data(), 4000);
        ASSERT_EQ(n, std::min<int64_t>(4000, p.Length() - frame)) << at;
        EXPECT_EQ(std::memcmp(got.data(), whole.data() + frame * 2, size_t(n) * 2 * sizeof(float)), 0) << at;
    }
    EXPECT_FALSE(p.Seek(p.Length() + 1));
    EXPECT_FALSE(p.Seek(-1));
}

TEST(MidiPlayer, FarJumpsAndLongSilencesStayQuick)
{
    // A note, twenty hours of nothing, a held note, an hour later one more.
    Track t;
    t.On(0, 0, 69, 100).Off(480, 0, 69).On(960 * 3600 * 20, 0, 72, 100).On(960 * 3600, 0, 76, 100).End(960);
    MidiPlayer p;
    Open(p, Smf(0, 480, {t}));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.Seek(int64_t((21.0 * 3600 + 0.5) * kRate)));
    std::vector<float> out(2 * 4410);
    ASSERT_EQ(p.Render(out.data(), 4410), 4410);
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f) << "the note where the jump lands sounds";
    // Bounded work, whatever the machine: far below rendering 21 hours.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
}

TEST(MidiPlayer, ANoteStormNeverExceedsTheVoiceLimit)
{
    Track t;
    for (int i = 0; i < 20000; ++i)
        t.On(0, i % 16, i % 128, 1 + i % 127);
    t.End(960);
    SynthConfig config;
    config.maxVoices = 16;
    MidiPlayer p;
    Open(p, Smf(0, 480, {t}), config);
    std::vector<float> out(2 * 64);
    p.Render(out.data(), 64);
    EXPECT_LE(p.ActiveVoices(), 16 + 64);
    p.Render(out.data(), 64);
    EXPECT_LE(p.ActiveVoices(), 16);
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(SoundFontReader, ReadsItsOwnSineFont)
{
    const std::string bytes = SineFont({{51, 3}});
    tags::MemoryByteReader src(bytes);
    std::string error;
    auto f = ReadSoundFont(src, &error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->name, "Test font");
    ASSERT_EQ(f->presets.size(), 1u);
    EXPECT_EQ(f->presets[0].name, "Sine");
    ASSERT_EQ(f->instruments.size(), 1u);
    ASSERT_EQ(f->instruments[0].zones.size(), 1u);
    EXPECT_EQ(f->instruments[0].zones[0].gens.value[kGenCoarseTune], 3);
    ASSERT_EQ(f->sampleHeaders.size(), 1u);
    const SampleHeader& s = f->sampleHeaders[0];
    EXPECT_EQ(s.end - s.start, uint32_t(3 * kSineLoop));
    EXPECT_EQ(s.loopEnd - s.loopStart, uint32_t(kSineLoop));
    EXPECT_EQ(s.originalPitch, 69);
    EXPECT_EQ(f->Find(0, 0), &f->presets[0]);
    EXPECT_EQ(f->Find(0, 1), nullptr);
}

// Byte offset of the body of the first chunk with this id.
size_t ChunkBody(const std::string& font, const char* id) { return font.find(id) + 8; }

TEST(SoundFontReader, TruncatedOrInconsistentFontsDoNotLoad)
{
    const std::string good = SineFont();
    std::vector<std::pair<const char*, std::string>> cases;
    for (size_t cut : {size_t(0), size_t(11), good.size() / 3, good.size() - 60, good.size() - 1})
        cases.push_back({"cut short", good.substr(0, cut)});
    std::string badInstrument = good;
    // The preset zone's instrument generator names instrument 9.
    badInstrument[ChunkBody(good, "pgen") + 2] = 9;
    cases.push_back({"missing instrument", badInstrument});
    std::string badSample = good;
    badSample[ChunkBody(good, "igen") + 4 + 2] = 7;  // sampleID after the sample mode
    cases.push_back({"missing sample", badSample});
    std::string beyond = good;
    beyond[ChunkBody(good, "shdr") + 24 + 2] = 0x7F;  // sample end far past the data
    cases.push_back({"sample outside the data", beyond});
    std::string bags = good;
    bags[ChunkBody(good, "ibag")] = 5;  // first zone starts after the end of its generators
    cases.push_back({"zones out of order", bags});
    std::string oddSize = good;
    oddSize[ChunkBody(good, "phdr") - 4] = 37;
    cases.push_back({"odd record size", oddSize});
    cases.push_back({"not a font", std::string("RIFF\x10\0\0\0WAVEfmt ", 16) + std::string(16, '\0')});
    for (const auto& [name, bytes] : cases) {
        tags::MemoryByteReader src(bytes);
        std::string error;
        EXPECT_FALSE(ReadSoundFont(src, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

}  // namespace
