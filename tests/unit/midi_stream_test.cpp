// MIDI files through the engine's calls: SoundFonts loaded from files (and
// refused when they are not ones), MIDI streams from both create calls with
// the default font, their length, pitch, title, exact seeking and the tempo
// stream over them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../dsp/midi_test_files.h"
#include "audio_test_support.h"
#include "platform/audio/audio_library.h"

using namespace audio_test;
using test_files::WriteBytes;
using namespace midi_test;

namespace {

constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;

// One A4 (key 69) of a second at 120 bpm, then the end of the track.
std::string OneNote(uint32_t ticks = 960)
{
    Track t;
    t.Meta(0, 0x03, "Test Song").On(0, 0, 69, 127).Off(ticks, 0, 69).End();
    return Smf(0, 480, {t});
}

std::vector<float> ReadAll(DWORD h)
{
    std::vector<float> out;
    float block[8192];
    for (;;) {
        DWORD got = BASS_ChannelGetData(h, block, sizeof block);
        if (got == DWORD(-1) || got == 0)
            break;
        out.insert(out.end(), block, block + got / sizeof(float));
    }
    return out;
}

std::vector<float> Left(const std::vector<float>& stereo)
{
    std::vector<float> l;
    for (size_t i = 0; i < stereo.size(); i += 2)
        l.push_back(stereo[i]);
    return l;
}

// Seconds from the first to the last sample above `level`.
double SoundSeconds(const std::vector<float>& stereo, float level = 0.01f)
{
    long first = -1, last = -1;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        if (std::fabs(stereo[i]) > level) {
            if (first < 0)
                first = long(i / 2);
            last = long(i / 2);
        }
    }
    return first < 0 ? 0.0 : double(last - first) / 44100.0;
}

class MidiStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(WriteBytes(TestPath(L"sine.sf2"), SineFont()));
        ASSERT_TRUE(WriteBytes(TestPath(L"note.mid"), OneNote()));
    }
    void TearDown() override
    {
        BASS_MIDI_StreamSetFonts(0, nullptr, 0);
        if (font_)
            BASS_MIDI_FontFree(font_);
        font_ = 0;
    }
    // Loads the sine font and makes it the default.
    void UseSineFont()
    {
        font_ = BASS_MIDI_FontInit(TestPath(L"sine.sf2").c_str(), BASS_UNICODE);
        ASSERT_NE(font_, 0u);
        BASS_MIDI_FONT f{font_, -1, 0};
        ASSERT_TRUE(BASS_MIDI_StreamSetFonts(0, &f, 1));
    }
    HSOUNDFONT font_ = 0;
};

TEST_F(MidiStreams, FontsThatAreNotSoundFontsAreRefused)
{
    std::string font = SineFont();
    struct Case {
        const wchar_t* name;
        std::string bytes;
        int error;
    } cases[] = {
        {L"text.sf2", "just some text, not a bank of sounds", BASS_ERROR_FILEFORM},
        {L"wave.sf2", Chunk("RIFF", "WAVE" + Chunk("data", "abcd")), BASS_ERROR_FILEFORM},
        {L"cut.sf2", font.substr(0, font.size() / 2), BASS_ERROR_FILEFORM},
        {L"empty.sf2", "", BASS_ERROR_FILEFORM},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(TestPath(c.name), c.bytes));
        EXPECT_EQ(BASS_MIDI_FontInit(TestPath(c.name).c_str(), BASS_UNICODE), 0u) << c.name;
        EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.name;
    }
    EXPECT_EQ(BASS_MIDI_FontInit(TestPath(L"absent.sf2").c_str(), BASS_UNICODE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

    HSOUNDFONT h = BASS_MIDI_FontInit(TestPath(L"sine.sf2").c_str(), BASS_UNICODE);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(BASS_MIDI_FontFree(h));
    EXPECT_FALSE(BASS_MIDI_FontFree(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    BASS_MIDI_FONT gone{h, -1, 0};
    EXPECT_FALSE(BASS_MIDI_StreamSetFonts(0, &gone, 1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(MidiStreams, WithoutAFontAMidiFileDoesNotOpenAndSaysWhy)
{
    const std::wstring mid = TestPath(L"note.mid");
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, mid.c_str(), 0, 0, kDecodeFloat), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CODEC);
    EXPECT_EQ(BASS_MIDI_StreamCreateFile(FALSE, mid.c_str(), 0, 0, kDecodeFloat | BASS_MIDI_SINCINTER, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CODEC);
    // What is wrong with the file itself comes first.
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, TestPath(L"absent.mid").c_str(), 0, 0, kDecodeFloat), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    ASSERT_TRUE(WriteBytes(TestPath(L"bad.mid"), std::string("MThd\0\0\0\6\0\0\0\1\0\0", 14)));
    EXPECT_EQ(BASS_MIDI_StreamCreateFile(FALSE, TestPath(L"bad.mid").c_str(), 0, 0, kDecodeFloat, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
}

// Both ways of opening play the default font: one second of A4 at 440 Hz,
// the length of the song until its note has died away, and the track name
// as the title.
TEST_F(MidiStreams, BothCreateCallsPlayTheNoteAtItsPitchAndLength)
{
    UseSineFont();
    ASSERT_TRUE(WriteBytes(TestPath(L"note.rmi"), Rmid(OneNote(), "Wrapped")));
    struct Case {
        const wchar_t* file;
        bool midiCall;
        DWORD flags;
        const char* title;
    } cases[] = {
        {L"note.mid", false, 0, "TITLE=Test Song"},
        {L"note.mid", true, 0, "TITLE=Test Song"},
        {L"note.mid", true, BASS_MIDI_SINCINTER, "TITLE=Test Song"},
        {L"note.rmi", false, 0, "TITLE=Wrapped"},
    };
    for (const Case& c : cases) {
        const std::wstring path = TestPath(c.file);
        DWORD h = c.midiCall ? BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat | c.flags, 0)
                             : BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFloat);
        ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
        BASS_CHANNELINFO info{};
        ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
        EXPECT_EQ(info.freq, 44100u);
        EXPECT_EQ(info.chans, 2u);
        EXPECT_EQ(info.ctype, DWORD(BASS_CTYPE_STREAM_MIDI));
        // The second of song and the note's release (a millisecond), to the
        // end of the block it ends in.
        const QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
        EXPECT_GE(length, QWORD(44100) * 8);
        EXPECT_LE(length, QWORD(44100 + 128) * 8);
        const char* tags = BASS_ChannelGetTags(h, BASS_TAG_OGG);
        ASSERT_NE(tags, nullptr);
        EXPECT_STREQ(tags, c.title);
        const auto all = ReadAll(h);
        EXPECT_EQ(all.size(), size_t(length / sizeof(float)));
        EXPECT_NEAR(ZeroCrossingHz(Left(std::vector<float>(all.begin() + 8820, all.begin() + 70560)), 44100), 440.0,
                    0.5);
        EXPECT_NEAR(SoundSeconds(all), 1.0, 0.02);
        EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
        BASS_StreamFree(h);
    }
}

TEST_F(MidiStreams, SeekingAnywhereGivesWhatPlayingThroughGives)
{
    UseSineFont();
    Track t;
    t.Program(0, 0, 0);
    for (int i = 0; i < 12; ++i)
        t.On(i ? 60 : 0, 0, 57 + i, 100).Bend(60, 0, 4096 + i * 800).Off(120, 0, 57 + i);
    t.End(120);
    ASSERT_TRUE(WriteBytes(TestPath(L"run.mid"), Smf(0, 480, {t})));
    DWORD whole = BASS_StreamCreateFile(FALSE, TestPath(L"run.mid").c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(whole, 0u);
    const auto reference = ReadAll(whole);
    DWORD h = BASS_MIDI_StreamCreateFile(FALSE, TestPath(L"run.mid").c_str(), 0, 0, kDecodeFloat, 0);
    ASSERT_NE(h, 0u);
    ReadAll(h);  // played through once: the seeks back find snapshots
    for (double at : {1.7, 0.33, 2.95, 0.0, 2.2, 1.7001}) {
        const QWORD byte = BASS_ChannelSeconds2Bytes(h, at);
        ASSERT_TRUE(BASS_ChannelSetPosition(h, byte, BASS_POS_BYTE)) << at;
        EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), byte);
        float block[2000];
        ASSERT_EQ(BASS_ChannelGetData(h, block, sizeof block), DWORD(sizeof block));
        const size_t first = size_t(byte / 4);
        for (size_t i = 0; i < 2000; ++i)
            ASSERT_EQ(block[i], reference[first + i]) << at << " sample " << i;
    }
    EXPECT_FALSE(BASS_ChannelSetPosition(h, BASS_ChannelGetLength(h, BASS_POS_BYTE) + 8, BASS_POS_BYTE));
    BASS_StreamFree(h);
    BASS_StreamFree(whole);
}

TEST_F(MidiStreams, ATempoStreamOverAMidiStreamKeepsItsPitch)
{
    UseSineFont();
    DWORD src = BASS_StreamCreateFile(FALSE, TestPath(L"note.mid").c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(src, 0u);
    DWORD t = BASS_FX_TempoCreate(src, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO, 100.0f));
    const auto out = ReadAll(t);
    EXPECT_NEAR(SoundSeconds(out), 0.5, 0.05);
    EXPECT_NEAR(ZeroCrossingHz(Left(std::vector<float>(out.begin() + 4410, out.begin() + 30000)), 44100), 440.0, 2.0);
    BASS_StreamFree(t);
}

TEST_F(MidiStreams, FontsAreSetPerStreamAndOnlyOnMidiStreams)
{
    UseSineFont();
    DWORD h = BASS_MIDI_StreamCreateFile(FALSE, TestPath(L"note.mid").c_str(), 0, 0, kDecodeFloat, 0);
    ASSERT_NE(h, 0u);
    // No fonts on the stream: it plays, silently, for its whole length.
    ASSERT_TRUE(BASS_MIDI_StreamSetFonts(h, nullptr, 0));
    auto out = ReadAll(h);
    EXPECT_EQ(out.size(), size_t(BASS_ChannelGetLength(h, BASS_POS_BYTE) / sizeof(float)));
    EXPECT_GE(out.size(), size_t(44100 * 2));
    EXPECT_EQ(SoundSeconds(out), 0.0);
    BASS_MIDI_FONT f{font_, -1, 0};
    ASSERT_TRUE(BASS_MIDI_StreamSetFonts(h, &f, 1));
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    EXPECT_NEAR(SoundSeconds(ReadAll(h)), 1.0, 0.02);
    // The font stays with the stream after the handle is freed.
    ASSERT_TRUE(BASS_MIDI_FontFree(font_));
    font_ = 0;
    ASSERT_TRUE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    EXPECT_NEAR(SoundSeconds(ReadAll(h)), 1.0, 0.02);
    BASS_StreamFree(h);

    ASSERT_TRUE(WriteWav(TestPath(L"plain.wav"), 44100, 2, 4410));
    DWORD wav = BASS_StreamCreateFile(FALSE, TestPath(L"plain.wav").c_str(), 0, 0, kDecodeFloat);
    ASSERT_NE(wav, 0u);
    EXPECT_FALSE(BASS_MIDI_StreamSetFonts(wav, nullptr, 0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    BASS_StreamFree(wav);
}

}  // namespace
