// Standard MIDI file reading: formats, running status, the tempo map, SysEx,
// the RMID wrapping, karaoke titles, and damaged or hostile files.
#include <gtest/gtest.h>

#include "midi_file.h"
#include "midi_test_files.h"

using namespace velmora::midi;
using namespace midi_test;

namespace {

MidiSong Read(const std::string& bytes, bool expectOk = true)
{
    tags::MemoryByteReader src(bytes);
    MidiSong song;
    std::string error;
    EXPECT_EQ(ReadMidiFile(src, &song, &error), expectOk) << error;
    return song;
}

// (seconds, status, key) of each event.
std::vector<std::tuple<double, int, int>> Events(const MidiSong& s)
{
    std::vector<std::tuple<double, int, int>> out;
    for (const MidiEvent& e : s.events)
        out.emplace_back(std::round(e.seconds * 1e6) / 1e6, e.status, e.data1);
    return out;
}

using Timed = std::vector<std::tuple<double, int, int>>;

TEST(MidiFile, EventsAndTimesOfEachFormat)
{
    Track plain;
    plain.On(0, 0, 60, 100).Off(480, 0, 60).On(480, 1, 62, 90).Off(240, 1, 62).End(240);
    // Running status: one status byte for three note-ons and their releases.
    Track running;
    running.Delta(0).Raw({0x90, 60, 100}).Delta(480).Raw({62, 100}).Delta(480).Raw({64, 0}).End();
    // A tempo map in the first track of a format 1 file: 120 bpm, then 60 from
    // tick 960.
    Track tempo;
    tempo.Tempo(0, 500000).Tempo(960, 1000000).End();
    Track notes;
    notes.On(480, 0, 60, 100).Off(960, 0, 60).On(480, 0, 61, 100).End();
    // Format 2: independent patterns one after the other.
    Track first, second;
    first.On(0, 0, 60, 100).Off(960, 0, 60).End();
    second.On(480, 0, 70, 100).Off(480, 0, 70).End();
    // SMPTE time: 25 frames of 40 ticks, 1000 ticks a second.
    Track smpte;
    smpte.On(0, 0, 60, 100).Off(500, 0, 60).End();
    // SysEx and escapes skipped, the events around them kept.
    Track sysex;
    sysex.On(0, 0, 60, 100).SysEx(0, std::string("\x7E\x7F\x09\x01\xF7", 5)).Delta(10).Raw({0xF7, 2, 0x43, 0x12});
    sysex.Off(470, 0, 60).End();

    struct Case {
        const char* name;
        std::string file;
        Timed events;
        double end;
    } cases[] = {
        {"format 0", Smf(0, 480, {plain}), {{0, 0x90, 60}, {0.5, 0x80, 60}, {1.0, 0x91, 62}, {1.25, 0x81, 62}}, 1.5},
        {"running status", Smf(0, 480, {running}), {{0, 0x90, 60}, {0.5, 0x90, 62}, {1.0, 0x90, 64}}, 1.0},
        {"tempo map", Smf(1, 480, {tempo, notes}), {{0.5, 0x90, 60}, {2.0, 0x80, 60}, {3.0, 0x90, 61}}, 3.0},
        {"format 2",
         Smf(2, 480, {first, second}),
         {{0, 0x90, 60}, {1.0, 0x80, 60}, {1.5, 0x90, 70}, {2.0, 0x80, 70}},
         2.0},
        {"smpte", Smf(0, 0xE728, {smpte}), {{0, 0x90, 60}, {0.5, 0x80, 60}}, 0.5},
        {"sysex", Smf(0, 480, {sysex}), {{0, 0x90, 60}, {0.5, 0x80, 60}}, 0.5},
        {"rmid", Rmid(Smf(0, 480, {plain})), {{0, 0x90, 60}, {0.5, 0x80, 60}, {1.0, 0x91, 62}, {1.25, 0x81, 62}}, 1.5},
    };
    for (const Case& c : cases) {
        const MidiSong s = Read(c.file);
        EXPECT_EQ(Events(s), c.events) << c.name;
        EXPECT_DOUBLE_EQ(s.endSeconds, c.end) << c.name;
        EXPECT_FALSE(s.truncated) << c.name;
    }
}

TEST(MidiFile, TitleFromKaraokeRiffNameTrackNameOrText)
{
    Track kar;
    kar.Meta(0, 0x03, "Words")
        .Meta(0, 0x01, "@KMIDI KARAOKE FILE")
        .Meta(0, 0x01, "@TOld Song")
        .Meta(0, 0x01, "@TSinger");
    kar.Meta(0, 0x01, "\\Hel").Meta(120, 0x01, "lo").Meta(120, 0x05, "/world").End();
    Track named;
    named.Meta(0, 0x03, "  Sequence Name ").Meta(0, 0x01, "Some text").End();
    Track text;
    text.Meta(0, 0x01, "Caf\xE9 music").End();
    Track none;
    none.On(0, 0, 60, 100).End(10);
    struct Case {
        std::string file;
        const char* title;
        size_t lyrics;
    } cases[] = {
        {Smf(1, 480, {kar}), "Old Song", 3},
        {Smf(0, 480, {named}), "Sequence Name", 0},
        {Smf(0, 480, {text}), "Caf\xC3\xA9 music", 0},
        {Smf(0, 480, {none}), "", 0},
        {Rmid(Smf(0, 480, {named}), "From RIFF"), "From RIFF", 0},
        {Rmid(Smf(1, 480, {kar}), "From RIFF"), "Old Song", 3},
    };
    for (const Case& c : cases) {
        const MidiSong s = Read(c.file);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.lyrics.size(), c.lyrics) << c.title;
    }
}

TEST(MidiFile, DamagedTracksPlayUpToWhereTheyBreak)
{
    Track t;
    t.On(0, 0, 60, 100).Off(480, 0, 60).On(0, 0, 62, 100).Off(480, 0, 62).End();
    const std::string whole = Smf(0, 480, {t});
    // Cut inside the second note-on: the first note stays.
    const MidiSong cut = Read(whole.substr(0, whole.size() - 10));
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(Events(cut), (Timed{{0, 0x90, 60}, {0.5, 0x80, 60}}));

    Track broken;
    broken.On(0, 0, 60, 100).Delta(10).Raw({0x90, 0xC0, 5}).On(0, 0, 64, 100).End();
    const MidiSong bad = Read(Smf(0, 480, {broken}));
    EXPECT_TRUE(bad.truncated);
    EXPECT_EQ(Events(bad).size(), 1u);

    Track longVlq;
    longVlq.On(0, 0, 60, 100).Raw({0x81, 0x82, 0x83, 0x84, 0x05, 0x80, 60, 0}).End();
    const MidiSong vlq = Read(Smf(0, 480, {longVlq}));
    EXPECT_TRUE(vlq.truncated);
    EXPECT_EQ(Events(vlq).size(), 1u);

    // A second track after a broken first one is still read.
    const MidiSong both = Read(Smf(1, 480, {broken, t}));
    EXPECT_EQ(both.events.size(), 5u);
}

TEST(MidiFile, WhatIsNotAMidiFileIsRefused)
{
    Track t;
    t.On(0, 0, 60, 100).End();
    std::string noDivision = Smf(0, 480, {t});
    noDivision[12] = noDivision[13] = 0;
    const std::string cases[] = {
        "",
        "MThd",
        "RIFF\x04\0\0\0WAVE",
        noDivision,
        Smf(0, 480, {}),                                // no tracks
        Chunk("RIFF", "RMID" + Chunk("LIST", "INFO")),  // no data chunk
        std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\xFF\xFF\xFF\xFF", 22).substr(0, 14),
    };
    for (const std::string& c : cases) {
        tags::MemoryByteReader src(c);
        MidiSong song;
        std::string error;
        EXPECT_FALSE(ReadMidiFile(src, &song, &error)) << c.size();
        EXPECT_FALSE(error.empty());
    }
    // A track chunk that claims far more than the file holds is read as far
    // as it goes.
    std::string lying = Smf(0, 480, {t});
    lying[18] = char(0x7F);
    const MidiSong s = Read(lying);
    EXPECT_TRUE(s.truncated);
    EXPECT_EQ(s.events.size(), 1u);
    EXPECT_TRUE(LooksLikeMidi(reinterpret_cast<const uint8_t*>(lying.data()), lying.size()));
}

}  // namespace
