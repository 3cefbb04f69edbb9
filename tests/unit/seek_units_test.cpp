// uses: desktop_and_sink
// Seek units: which unit comma and period reach from a given state and what
// they say, and what Left and Right then do on real files (seconds, tracks
// with their one-entry fallback, chapters).
#include <gtest/gtest.h>

#include "playback/seek_units.h"
#include "player_test_support.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// Sixty seconds of silent MP3 behind a tag with three chapters. The chapter test lands on 20 and
// 40 seconds, so the starts 20000 and 40000 are milliseconds.
std::string ChapteredMp3()
{
    return Id3v23Tag(ChapFrame("c1", 0, "Intro") + ChapFrame("c2", 20000, "Middle") + ChapFrame("c3", 40000, "End")) +
           SilentMp3Frames(60.0);
}

// Clears every entry of gSeekUnitEnabled before setting the listed ones, so Enable({}) leaves no
// unit enabled.
void Enable(std::initializer_list<int> units)
{
    for (bool& e : gSeekUnitEnabled)
        e = false;
    for (int u : units)
        gSeekUnitEnabled[u] = true;
}

class SeekUnits : public ::testing::Test {
protected:
    // Written once for the whole suite: the chaptered MP3 and three WAV tracks for the seconds and
    // track steps.
    static void SetUpTestSuite()
    {
        chaptered_ = WriteFixture(L"seek_chapters.mp3", ChapteredMp3());
        for (int i = 0; i < 3; ++i)
            tracks_.push_back(WriteFixture(L"seek_track" + std::to_wstring(i) + L".wav", Wav(8000, 1, 30.0)));
    }
    // Each test starts from English labels, chapter seek on, no chapters, an empty playlist and
    // unit 1 alone enabled and current, which is the state the first case below calls defaults.
    void SetUp() override
    {
        SetUiLanguage("en");
        gChapterSeek = true;
        gChapters.clear();
        ReplacePlaylist({});
        Enable({1});
        gCurrentSeekUnit = 1;
    }
    void TearDown() override { CloseMedia(); }
    static std::wstring chaptered_;
    static std::vector<std::wstring> tracks_;
};
std::wstring SeekUnits::chaptered_;
std::vector<std::wstring> SeekUnits::tracks_;

}  // namespace

TEST_F(SeekUnits, CommaAndPeriodStepAmongUsableUnits)
{
    struct Case {
        const char* what;
        std::vector<int> enabled;
        size_t playlist;
        bool chapters;
        bool chapterSeek;
        int current;
        int direction;
        int expectedUnit;
        const char* said;
    } cases[] = {
        {"defaults, no chapters: period", {1}, 1, false, true, 1, +1, 1, "5 seconds"},
        {"defaults, no chapters: comma", {1}, 1, false, true, 1, -1, 1, "5 seconds"},
        {"no wrap past the track unit that one entry cannot use", {0, 2, 9}, 1, false, true, 2, +1, 2, "10 seconds"},
        {"track unit usable with two entries", {0, 2, 9}, 2, false, true, 2, +1, 9, "1 track"},
        {"down from the track unit", {0, 2, 9}, 2, false, true, 9, -1, 2, "10 seconds"},
        {"no wrap at the bottom", {0, 2, 9}, 2, false, true, 0, -1, 0, "1 second"},
        {"chapters reached from the highest time unit", {1, 8}, 1, true, true, 8, +1, 12, "1 chapter"},
        {"chapter seek off: no chapter unit", {1, 8}, 1, true, false, 8, +1, 8, "1 hour"},
        {"unusable chapter unit gives way to the first usable", {1, 4}, 1, false, true, 12, +1, 4, "1 minute"},
        {"unusable unit replaced, then the step from it", {3, 5}, 1, false, true, 7, -1, 3, "30 seconds"},
        {"nothing usable: 5 seconds", {}, 1, false, false, 7, +1, 1, "5 seconds"},
        {"one usable unit: spoken without moving", {6}, 1, false, true, 6, +1, 6, "10 minutes"},
    };
    // Units 0 to 8 are time units, 9 to 11 track units and 12 the chapter unit. Track units need
    // two playlist entries, and the chapter unit needs chapters with chapter seek on. A step never
    // wraps, and an unusable current unit is first replaced by the lowest usable one: with {1, 4}
    // enabled and current 12, it becomes 1 and period moves it to 4, "1 minute".
    for (const Case& c : cases) {
        for (bool& e : gSeekUnitEnabled)
            e = false;
        for (int u : c.enabled)
            gSeekUnitEnabled[u] = true;
        // Only the number of entries varies between cases.
        ReplacePlaylist(std::vector<std::wstring>(c.playlist, L"x.wav"));
        gChapters.clear();
        if (c.chapters)
            gChapters = {{0.0, L"One"}, {10.0, L"Two"}};
        gChapterSeek = c.chapterSeek;
        gCurrentSeekUnit = c.current;
        // HeardOne gives the announcement made during the step.
        EXPECT_EQ(HeardOne([&] { StepSeekUnit(c.direction); }), c.said) << c.what;
        EXPECT_EQ(gCurrentSeekUnit, c.expectedUnit) << c.what;
    }
    gChapters.clear();
    ReplacePlaylist({});
}

TEST_F(SeekUnits, SpokenLabelAndAmountOfEachUnit)
{
    struct Case {
        int unit;
        const char* said;
        double amount;
    } cases[] = {{0, "1 second", 1},   {3, "30 seconds", 30}, {7, "30 minutes", 1800},
                 {8, "1 hour", 3600},  {9, "1 track", 1},     {11, "10 tracks", 10},
                 {12, "1 chapter", 5}, {13, "", 5},           {-1, "", 5}};
    // Time units give seconds and track units a count. The chapter unit speaks but gives the
    // fallback 5, and 13 and -1 say nothing and also give 5.
    for (const Case& c : cases) {
        gCurrentSeekUnit = c.unit;
        EXPECT_EQ(HeardOne(SpeakSeekUnit), c.said) << c.unit;
        EXPECT_DOUBLE_EQ(GetSeekUnitAmount(), c.amount) << c.unit;
    }
}

TEST_F(SeekUnits, OptionsOkReplacesAJustDisabledUnitOnly)
{
    // A disabled current unit moves to the lowest enabled one: with {2, 4}, unit 1 becomes 2.
    Enable({2, 4});
    gCurrentSeekUnit = 1;  // disabled in the Options just now
    ReplaceDisabledSeekUnit();
    EXPECT_EQ(gCurrentSeekUnit, 2);
    gCurrentSeekUnit = 12;  // the chapter unit is not one of the twelve
    ReplaceDisabledSeekUnit();
    EXPECT_EQ(gCurrentSeekUnit, 12);
    Enable({});
    gCurrentSeekUnit = 4;
    ReplaceDisabledSeekUnit();
    EXPECT_EQ(gCurrentSeekUnit, 4) << "nothing enabled: unchanged";
}

TEST_F(SeekUnits, LeftAndRightMoveBySecondsTracksAndChapters)
{
    auto position = [] { return GetPlaybackPosition(); };
    // Seconds: the current unit is used even when it is no longer enabled.
    ASSERT_TRUE(PlayOnly(tracks_[0]));
    // Unit 2 is ten seconds, so 10 goes to 20 and back.
    SeekTo(10.0);
    Enable({1});
    gCurrentSeekUnit = 2;
    SeekByCurrentUnit(+1);
    EXPECT_NEAR(position(), 20.0, 0.1);
    SeekByCurrentUnit(-1);
    EXPECT_NEAR(position(), 10.0, 0.1);

    // A track unit with one entry seeks by the smallest enabled time unit.
    Enable({2, 3, 10});
    // PlayOnly left one entry, so track unit 10 falls back to the smallest enabled time unit, 2,
    // which is ten seconds: 10 goes to 20.
    gCurrentSeekUnit = 10;
    SeekByCurrentUnit(+1);
    EXPECT_NEAR(position(), 20.0, 0.1);
    Enable({10});
    SeekByCurrentUnit(+1);
    EXPECT_NEAR(position(), 20.0, 0.1) << "no time unit enabled: nothing";

    // With three entries it skips, clamped to the list.
    ReplacePlaylist(tracks_);
    // Unit 9 moves one entry, 0 to 1. Unit 10 moves further and is clamped at both ends: 1 goes to
    // the last entry, 2, then back to 0.
    PlayPlaylistItem(0, false);
    gCurrentSeekUnit = 9;
    SeekByCurrentUnit(+1);
    EXPECT_EQ(gCurrentIndex, 1);
    gCurrentSeekUnit = 10;
    SeekByCurrentUnit(+1);
    EXPECT_EQ(gCurrentIndex, 2);
    SeekByCurrentUnit(-1);
    EXPECT_EQ(gCurrentIndex, 0);
    CloseMedia();

    // Chapters.
    ASSERT_TRUE(PlayOnly(chaptered_));
    ASSERT_EQ(gChapters.size(), 3u);
    gCurrentSeekUnit = SEEK_UNIT_CHAPTER;
    // From 5 seconds the next chapter start is 20 seconds, and its number and title are spoken.
    SeekTo(5.0);
    EXPECT_EQ(HeardOne([] { SeekByCurrentUnit(+1); }), "Chapter 2: Middle");
    EXPECT_NEAR(position(), 20.0, 0.2);
    SeekByCurrentUnit(+1);
    EXPECT_NEAR(position(), 40.0, 0.2);
    gChapters.clear();
    SeekByCurrentUnit(+1);
    EXPECT_NEAR(position(), 40.0, 0.2) << "no chapters: nothing";
}
