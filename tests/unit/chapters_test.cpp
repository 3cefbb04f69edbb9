// uses: desktop_and_sink
// Chapters of real files opened through the player: ID3v2 CHAP frames and
// RIFF/Vorbis-free fallbacks, lists handed in from outside, next and
// previous with their announcements, and the download-complete handover.
#include <gtest/gtest.h>

#include <thread>

#include "playback/chapters.h"
#include "player_test_support.h"

using namespace player_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// Chapters at 0, 60 and 120 s, stored out of time order; the third has no
// title and is the second CHAP read, so it is "Chapter 2" before sorting.
std::string ChapteredMp3()
{
    std::string frames = TextFrame("TIT2", "Talk") + ChapFrame("c1", 0, "Intro") + ChapFrame("c3", 120000, "") +
                         ChapFrame("c2", 60000, "Middle");
    return Id3v23Tag(frames) + SilentMp3Frames(130.0);
}

struct Expected {
    double start;
    const wchar_t* title;
};

void ExpectChapters(const std::vector<Expected>& expected)
{
    ASSERT_EQ(gChapters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(gChapters[i].startSeconds, expected[i].start) << i;
        EXPECT_EQ(gChapters[i].title, expected[i].title) << i;
    }
}

class Chapters : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        chaptered_ = WriteFixture(L"chapters.mp3", ChapteredMp3());
        plain_ = WriteFixture(L"plain.wav", Wav(8000, 1, 5.0));
    }
    void SetUp() override
    {
        SetUiLanguage("en");
        gChapters.clear();
        gExternalChaptersPending = false;
    }
    void TearDown() override { CloseMedia(); }
    // Seeks (the file plays paused, so the position stays), then runs the
    // command and returns what it said.
    std::string From(double position, bool (*command)(), bool* moved = nullptr)
    {
        SeekTo(position);
        bool result = false;
        std::string said = HeardOne([&] { result = command(); });
        if (moved)
            *moved = result;
        return said;
    }
    static std::wstring chaptered_;
    static std::wstring plain_;
};

std::wstring Chapters::chaptered_;
std::wstring Chapters::plain_;

TEST_F(Chapters, Id3v2ChapFramesAreReadSortedAndNamed)
{
    ASSERT_TRUE(PlayOnly(chaptered_));
    ExpectChapters({{0.0, L"Intro"}, {60.0, L"Middle"}, {120.0, L"Chapter 2"}});

    // A file without chapter tags empties the list.
    ASSERT_TRUE(PlayOnly(plain_));
    EXPECT_TRUE(gChapters.empty());
}

TEST_F(Chapters, NextAndPreviousFollowTheTimeRules)
{
    ASSERT_TRUE(PlayOnly(chaptered_));
    ASSERT_EQ(gChapters.size(), 3u);
    struct Case {
        double position;
        bool next;
        double target;
        const char* said;
    } cases[] = {
        // 60 s is not more than 0.5 s ahead of 59.7 s.
        {59.7, true, 120.0, "Chapter 3: Chapter 2"},
        {10.0, true, 60.0, "Chapter 2: Middle"},
        {62.0, false, 0.0, "Chapter 1: Intro"},
        {64.0, false, 60.0, "Chapter 2: Middle"},
        {2.0, false, 0.0, "Beginning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        bool moved = false;
        EXPECT_EQ(From(c.position, c.next ? GoToNextChapter : GoToPreviousChapter, &moved), c.said);
        EXPECT_TRUE(moved);
        EXPECT_NEAR(GetPlaybackPosition(), c.target, 0.05);
    }
    // Nothing after the last chapter: no seek, no sound.
    bool moved = true;
    EXPECT_EQ(From(125.0, GoToNextChapter, &moved), "");
    EXPECT_FALSE(moved);
    EXPECT_NEAR(GetPlaybackPosition(), 125.0, 0.05);
}

TEST_F(Chapters, BeforeTheFirstChapterPreviousGoesToTheStartSilently)
{
    ASSERT_TRUE(PlayOnly(chaptered_));
    SetExternalChapters({{3.0, L"Late"}, {4.0, L""}});
    EXPECT_EQ(From(2.5, GoToPreviousChapter), "");
    EXPECT_NEAR(GetPlaybackPosition(), 0.0, 0.05);
    // An untitled chapter is announced by its number alone.
    EXPECT_EQ(From(3.2, GoToNextChapter), "Chapter 2");
}

TEST_F(Chapters, FrenchAnnouncementTranslatesTheWordOnly)
{
    UseFrench(true);
    ASSERT_TRUE(PlayOnly(chaptered_));
    EXPECT_EQ(From(10.0, GoToNextChapter), "Chapitre 2: Middle");
    EXPECT_EQ(From(1.0, GoToPreviousChapter), "Début");
    SetUiLanguage("en");
}

TEST_F(Chapters, HandedInListSurvivesItsOpenOnly)
{
    SetExternalChapters({{0.0, L"Episode start"}, {30.0, L"News"}});
    ASSERT_TRUE(PlayOnly(chaptered_));
    ExpectChapters({{0.0, L"Episode start"}, {30.0, L"News"}});
    // The next open reads the file's own again.
    ASSERT_TRUE(PlayOnly(chaptered_));
    EXPECT_EQ(gChapters.size(), 3u);

    // An empty list protects nothing.
    SetExternalChapters({});
    ASSERT_TRUE(PlayOnly(chaptered_));
    EXPECT_EQ(gChapters.size(), 3u);
}

TEST_F(Chapters, HandedInListIsDroppedWhenItsOpenFails)
{
    SetExternalChapters({{0.0, L"Episode start"}, {30.0, L"News"}});
    std::wstring missing = TestFolder() + L"no such episode.mp3";
    EXPECT_FALSE(PlayOnly(missing));
    EXPECT_TRUE(gChapters.empty());
    EXPECT_FALSE(gExternalChaptersPending);
    // The next, unrelated file gets its own chapters, not the episode's.
    ASSERT_TRUE(PlayOnly(chaptered_));
    ExpectChapters({{0.0, L"Intro"}, {60.0, L"Middle"}, {120.0, L"Chapter 2"}});
}

TEST_F(Chapters, DownloadCompleteReloadsOnTheUiThread)
{
    ASSERT_TRUE(PlayOnly(chaptered_));
    gChapters.clear();
    // The audio library calls the sync on a thread of its own.
    std::thread library([] { DownloadCompleteSyncProc(0, gTagStream, 0, nullptr); });
    library.join();
    EXPECT_TRUE(gChapters.empty());  // nothing happens off the UI thread
    ASSERT_TRUE(WaitFor([] { return gChapters.size() == 3; }));

    // A list that is not empty is left as it is.
    SetExternalChapters({{1.0, L"Kept"}});
    gExternalChaptersPending = false;
    std::thread again([] { DownloadCompleteSyncProc(0, gTagStream, 0, nullptr); });
    again.join();
    WaitFor([] { return false; }, 200);
    ExpectChapters({{1.0, L"Kept"}});
}

TEST_F(Chapters, WithoutChaptersOrStreamNavigationDoesNothing)
{
    EXPECT_FALSE(GoToNextChapter());
    EXPECT_FALSE(GoToPreviousChapter());
    SetExternalChapters({{10.0, L"A"}});
    EXPECT_FALSE(GoToNextChapter());  // no stream
}

}  // namespace
