// uses: desktop_and_sink, resources
// What a key says when it cannot act, in both languages, heard in the
// speech transcript: nothing open, an empty playlist, the ends of the
// playlist, no chapters, a live stream, no video, entries that cannot
// play, a Jump to Time text that is not a time, and a bookmark the
// database could not store.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <functional>

#include "dialog_driver.h"
#include "foundation/database.h"
#include "foundation/settings.h"
#include "player_test_support.h"
#include "playback/chapters.h"
#include "playback/seek_units.h"
#include "resources/dialogs_ids.h"
#include "shell/command_ids.h"
#include "shell/commands.h"
#include "unmanaged_windows.h"

using namespace player_test;
using dialog_driver::PressKey;
using dialog_driver::Script;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// The test is parameterised on language: false runs in English and true in French. Said picks the
// sentence expected in the current run, so every test runs once per language.
class KeyAnswers : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        one_ = WriteFixture(L"one.wav", Wav(8000, 1, 4.0));
        two_ = WriteFixture(L"two.wav", Wav(8000, 1, 4.0));
        // No fixture writes missing.wav, so this path gives a playlist entry that cannot be
        // opened.
        missing_ = TestFolder() + L"missing.wav";
    }
    void SetUp() override
    {
        UseFrench(GetParam());
        // Track-change speech, repeat and shuffle are reset so that only the command's own answer
        // is heard, and so the last item really is the last.
        gSpeakTrackChange = false;
        gRepeatMode = REPEAT_OFF;
        gShuffle = false;
        // The cases change the global seek unit, so its value is saved here and put back in
        // TearDown.
        seekUnit_ = gCurrentSeekUnit;
    }
    void TearDown() override
    {
        gCurrentSeekUnit = seekUnit_;
        // Media is closed before English is restored, so the next test starts with nothing open.
        CloseMedia();
        SetUiLanguage("en");
    }
    std::string Said(const char* english, const char* french) const { return GetParam() ? french : english; }
    // The list, item `current` open and paused at `seconds`.
    static void Open(const std::vector<std::wstring>& list, int current, double seconds = 0.0)
    {
        CloseMedia();
        ReplacePlaylist(list);
        // false is passed here, while the live stream below passes true and does not go through
        // Open.
        PlayPlaylistItem(current, false);
        SeekTo(seconds);
    }
    // What the command says. A dialog it should not have opened is closed
    // after a while, and the test fails.
    static std::string Answer(int command)
    {
        // The guard waits 5000 ms before closing a dialog. HeardOne returns the one line the
        // command spoke.
        return HeardOne([command] {
            Script guard;
            guard.Run([command] { HandleCommand(gMainWindow, command, 0); }, 5000);
        });
    }
    static std::wstring one_, two_, missing_;
    int seekUnit_ = 1;
};

std::wstring KeyAnswers::one_;
std::wstring KeyAnswers::two_;
std::wstring KeyAnswers::missing_;

INSTANTIATE_TEST_SUITE_P(Languages, KeyAnswers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "French" : "English"; });

// These are values stored in gCurrentSeekUnit, and each trailing comment names the unit it
// selects. The chapter cases use SEEK_UNIT_CHAPTER instead.
constexpr int kTrackUnit = 9;  // "1 track"
constexpr int kTimeUnit = 1;   // "5 seconds"

}  // namespace

TEST_P(KeyAnswers, AKeyThatCannotActSaysWhy)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    // In order: ten seconds of silent MP3 frames, sent endlessly, with no length and no Range
    // support.
    server.Add("/live", {SilentMp3Frames(10.0), "audio/mpeg", false, false, true});
    const std::wstring live = server.Url("/live");

    const std::string empty = Said("Playlist is empty.", "La liste de lecture est vide.");
    const std::string nothing = Said("Nothing playing", "Aucune lecture en cours");
    const std::string noVideo = Said("No video playing", "Aucune vidéo en cours");
    const std::string end = Said("End of playlist", "Fin de la liste de lecture");
    const std::string start = Said("Start of playlist", "Début de la liste de lecture");
    const std::string liveRefusal = Said("Not available for live streams", "Non disponible pour les flux en direct");
    // The refusal names only missing.wav, not its folder.
    const std::string unplayable = Said("Cannot play file: missing.wav. Could not open the file.",
                                        "Impossible de lire le fichier : missing.wav. Impossible d'ouvrir le fichier.");

    const std::function<void()> closed = [] { CloseMedia(); };
    const std::function<void()> firstOfTwo = [] { Open({one_, two_}, 0); };
    const std::function<void()> lastOfTwo = [] { Open({one_, two_}, 1); };
    const std::function<void()> withoutChapters = [] { Open({one_}, 0); };
    const std::function<void()> pastTheLastChapter = [] {
        Open({one_}, 0);
        SetExternalChapters({{0.0, L"Opening"}, {1.0, L"Closing"}});
        SeekTo(2.0);
    };
    // Captures by reference to reach the live URL. Unlike Open, it passes true and does not seek.
    const std::function<void()> liveStream = [&] {
        CloseMedia();
        ReplacePlaylist({live});
        PlayPlaylistItem(0, true);
    };
    const std::function<void()> afterAnUnplayableOne = [] { Open({missing_, one_}, 1); };

    struct Case {
        const char* name;
        // Each state is held by reference: the functions above outlive the loop, and several cases
        // share one of them.
        const std::function<void()>& state;
        int seekUnit;
        int command;
        std::string said;
    } const cases[] = {
        {"play/pause, empty", closed, kTimeUnit, IDM_PLAY_PAUSE, empty},
        {"play, empty", closed, kTimeUnit, IDM_PLAY, empty},
        {"previous, empty", closed, kTimeUnit, IDM_PREVIOUS, empty},
        {"next, empty", closed, kTimeUnit, IDM_NEXT, empty},
        {"stop, nothing open", closed, kTimeUnit, IDM_STOP, nothing},
        {"pause, nothing open", closed, kTimeUnit, IDM_PAUSE, nothing},
        {"seek forward, nothing open", closed, kTimeUnit, IDM_SEEK_FORWARD, nothing},
        {"seek backward, nothing open", closed, kTimeUnit, IDM_SEEK_BACKWARD, nothing},
        {"beginning, nothing open", closed, kTimeUnit, IDM_BEGINNING, nothing},
        {"jump to time, nothing open", closed, kTimeUnit, IDM_JUMP_TO_TIME, nothing},
        {"elapsed, nothing open", closed, kTimeUnit, IDM_SPEAK_ELAPSED, nothing},
        {"remaining, nothing open", closed, kTimeUnit, IDM_SPEAK_REMAINING, nothing},
        {"total, nothing open", closed, kTimeUnit, IDM_SPEAK_TOTAL, nothing},
        {"bookmark, nothing open", closed, kTimeUnit, IDM_ADD_BOOKMARK, nothing},
        {"full screen, no video", closed, kTimeUnit, IDM_FULLSCREEN, noVideo},
        {"audio track, no video", lastOfTwo, kTimeUnit, IDM_CYCLE_AUDIO_TRACK, noVideo},
        {"screenshot, no video", lastOfTwo, kTimeUnit, IDM_SCREENSHOT, noVideo},
        {"next on the last item", lastOfTwo, kTimeUnit, IDM_NEXT, end},
        {"a track forward from the last item", lastOfTwo, kTrackUnit, IDM_SEEK_FORWARD, end},
        {"a track back from the first item", firstOfTwo, kTrackUnit, IDM_SEEK_BACKWARD, start},
        {"a chapter forward without chapters", withoutChapters, SEEK_UNIT_CHAPTER, IDM_SEEK_FORWARD,
         Said("No chapters", "Aucun chapitre")},
        {"a chapter forward past the last", pastTheLastChapter, SEEK_UNIT_CHAPTER, IDM_SEEK_FORWARD,
         Said("No next chapter", "Aucun chapitre suivant")},
        {"seek in a live stream", liveStream, kTimeUnit, IDM_SEEK_FORWARD, liveRefusal},
        {"beginning of a live stream", liveStream, kTimeUnit, IDM_BEGINNING, liveRefusal},
        {"jump in a live stream", liveStream, kTimeUnit, IDM_JUMP_TO_TIME, liveRefusal},
        {"remaining time of a live stream", liveStream, kTimeUnit, IDM_SPEAK_REMAINING, liveRefusal},
        {"total time of a live stream", liveStream, kTimeUnit, IDM_SPEAK_TOTAL, Said("Live stream", "Flux en direct")},
        {"previous onto an entry that cannot play", afterAnUnplayableOne, kTimeUnit, IDM_PREVIOUS, unplayable},
    };
    // Each case rebuilds its state before setting its seek unit, so nothing one case changed
    // carries into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.state();
        gCurrentSeekUnit = c.seekUnit;
        EXPECT_EQ(Answer(c.command), c.said);
    }
    // A live stream's elapsed time is a time all the same.
    liveStream();
    const std::string elapsed = Answer(IDM_SPEAK_ELAPSED);
    // The live elapsed time must be a short time such as 0:03: four characters beginning with 0:0,
    // so under ten seconds.
    EXPECT_TRUE(elapsed.size() == 4 && elapsed.compare(0, 3, "0:0") == 0) << elapsed;
}

TEST_P(KeyAnswers, NextOnTheLastItemStopsIt)
{
    // The last of two items is opened at 1.0 s and then played, so the stop can be seen as a
    // change of channel state.
    Open({one_, two_}, 1, 1.0);
    BASS_ChannelPlay(gOutputStream, FALSE);
    EXPECT_EQ(Answer(IDM_NEXT), Said("End of playlist", "Fin de la liste de lecture"));
    // The index stays on the last item: Next neither wraps round nor moves past it.
    EXPECT_EQ(gCurrentIndex, 1);
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_STOPPED));
    // The end of the last track itself says nothing.
    Open({one_, two_}, 1, 1.0);
    BASS_ChannelPlay(gOutputStream, FALSE);
    // The end-of-track path stops the channel just as the key does, but speaks nothing.
    EXPECT_EQ(HeardOne([] { PlayNextAfterEnd(true, gOutputStream); }), "");
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_STOPPED));
}

// M stores the place and says so; a database that cannot store it (here a
// file that is no database, which leaves the program without records) says
// that it failed.
TEST_P(KeyAnswers, AddBookmarkSaysWhetherItWasStored)
{
    // The database path is a global, saved here and restored at the end so later tests keep their
    // own database.
    const std::wstring saved = gDatabasePath;
    const std::wstring database = TestFolder() + L"bookmarks.db";
    // The -wal and -shm companions are removed too, so the new database starts empty and exactly
    // one bookmark is expected.
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm"})
        DeleteFileW((database + suffix).c_str());
    Open({one_}, 0, 2.0);
    DbClose();
    gDatabasePath = database;
    ASSERT_TRUE(DbOpen());
    EXPECT_EQ(Answer(IDM_ADD_BOOKMARK), Said("Bookmark added", "Signet ajouté"));
    std::vector<Bookmark> stored = DbListBookmarks();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path, one_);
    // The stored position is compared with the 2.0 s seek, with 0.3 s of tolerance.
    EXPECT_NEAR(stored[0].position, 2.0, 0.3);

    DbClose();
    // Plain text in place of the database makes DbOpen fail, leaving the command no database to
    // store into.
    gDatabasePath = WriteFixture(L"notes.db", "These are notes, not a database.\r\n");
    EXPECT_FALSE(DbOpen());
    EXPECT_EQ(Answer(IDM_ADD_BOOKMARK), Said("Failed to add bookmark", "Impossible d'ajouter le signet"));
    gDatabasePath = saved;
}

// A text that is not a time keeps the dialog open, its text selected for
// typing again; a time then seeks.
TEST_P(KeyAnswers, JumpToTimeSaysATextIsNotATime)
{
    Open({one_}, 0, 1.0);
    std::vector<std::string> said = Heard([] {
        Script script;
        // Both texts must be refused the same way, so a negative number counts as not a time.
        for (const wchar_t* typed : {L"abc", L"-5"}) {
            script.OnDialog(nullptr, [typed](HWND dialog) {
                HWND edit = GetDlgItem(dialog, IDC_JUMP_TIME);
                SetWindowTextW(edit, typed);
                PressKey(edit, VK_RETURN);
                EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog stays";
                EXPECT_EQ(GetFocus(), edit);
                // The start values are ones that a selection of the whole text would overwrite, so
                // an unanswered EM_GETSEL cannot pass.
                DWORD first = 1, last = 0;
                SendMessageW(edit, EM_GETSEL, WPARAM(&first), LPARAM(&last));
                EXPECT_EQ(first, 0u);
                EXPECT_EQ(last, DWORD(wcslen(typed))) << "all of it selected";
            });
        }
        script.OnDialog(nullptr, [](HWND dialog) {
            HWND edit = GetDlgItem(dialog, IDC_JUMP_TIME);
            SetWindowTextW(edit, L"0:03");
            PressKey(edit, VK_RETURN);
        });
        EXPECT_TRUE(script.Run([] { HandleCommand(gMainWindow, IDM_JUMP_TO_TIME, 0); }));
    });
    const std::string refused = Said("Not a valid time", "Position non valide");
    // Exactly two refusals are spoken, one per rejected text, and the accepted time adds nothing.
    EXPECT_EQ(said, (std::vector<std::string>{refused, refused}));
    // 0:03 is read as three seconds, compared with 0.3 s of tolerance.
    EXPECT_NEAR(GetPlaybackPosition(), 3.0, 0.3);
}
