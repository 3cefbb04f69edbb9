// uses: desktop_and_sink, resources
// Bookmarks, Jump to Time, Song History and the text view on real dialogs,
// a real database file and real streams.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <ctime>

#include "dialog_driver.h"
#include "fresh_database.h"
#include "unmanaged_windows.h"
#include "foundation/database.h"
#include "foundation/paths.h"
#include "player_test_support.h"
#include "resources/dialogs_ids.h"
#include "shell/bookmarks.h"
#include "shell/jump_to_time.h"
#include "shell/song_history.h"
#include "shell/text_view.h"

using namespace player_test;
using dialog_driver::kCtrl;
using dialog_driver::PressKey;
using dialog_driver::Script;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// Runs SQL on the open test database. On failure the ASSERT ends only this helper, and the message
// shows the statement.
void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(gDatabase, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

using dialog_driver::ListLines;

// Index of the selected list line, or -1 (LB_ERR) when no line is selected.
int Selected(HWND list) { return int(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

// Returns the clipboard's Unicode text, or an empty string if the clipboard cannot be opened or
// holds no Unicode text.
std::wstring ClipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// Each test gets a fresh database and no open media, while the two WAV fixtures are written once
// for the whole suite. The jump-to-time cases rely on talk_ lasting 70 seconds, since a jump past
// its end lands at 70.
class Dialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        talk_ = WriteFixture(L"talk.wav", Wav(8000, 1, 70.0));
        song_ = WriteFixture(L"song.wav", Wav(8000, 1, 30.0));
    }
    void SetUp() override
    {
        // A database that fails to open stops the test before any dialog runs.
        ASSERT_TRUE(OpenFreshDatabase());
        CloseMedia();
    }
    void TearDown() override
    {
        CloseMedia();
        DbClose();
    }
    static std::wstring talk_, song_;
};

std::wstring Dialogs::talk_;
std::wstring Dialogs::song_;

// Upper-cases a path so that a bookmark can name the same file with different letter case.
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = towupper(c);
    return text;
}

}  // namespace

// --- bookmarks -----------------------------------------------------------------

TEST_F(Dialogs, BookmarksShowTheCurrentFilesOrAllAndSwitch)
{
    // Three bookmarks, two of them on talk_ with different case; the current-file filter has to
    // match both.
    DbInsertBookmark(song_, 5.0);
    DbInsertBookmark(talk_, 10.0);
    DbInsertBookmark(Upper(talk_), 20.0);        // the same file, written otherwise
    // Copying id into created makes the newest-first order follow insertion order: ids 1, 2 and 3
    // sort as TALK.WAV @ 0:20, talk.wav @ 0:10, song.wav @ 0:05.
    Exec("UPDATE bookmarks SET created = id;");  // newest first by id
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "a current file" : "nothing current");
        ReplacePlaylist({talk_});
        // Index -1 means there is no current file. The filter then opens on entry 1, all
        // bookmarks, instead of entry 0, the current file's bookmarks.
        SetCurrentIndex(current ? 0 : -1);
        Script script;
        script.OnDialog(L"Bookmarks", [&](HWND dialog) {
            HWND filter = GetDlgItem(dialog, IDC_BOOKMARK_FILTER);
            HWND list = GetDlgItem(dialog, IDC_BOOKMARK_LIST);
            EXPECT_EQ(GetFocus(), list);
            EXPECT_EQ(SendMessageW(filter, CB_GETCURSEL, 0, 0), current ? 0 : 1);
            std::vector<std::wstring> lines = ListLines(list);
            if (current) {
                EXPECT_EQ(lines, (std::vector<std::wstring>{L"TALK.WAV @ 0:20", L"talk.wav @ 0:10"}));
                // All of them, then the current file's again.
                SendMessageW(filter, CB_SETCURSEL, 1, 0);
                // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that the dialog
                // acts on is sent by hand.
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BOOKMARK_FILTER, CBN_SELCHANGE), LPARAM(filter));
                EXPECT_EQ(ListLines(list).size(), 3u);
                EXPECT_EQ(GetFocus(), list);
                SendMessageW(filter, CB_SETCURSEL, 0, 0);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BOOKMARK_FILTER, CBN_SELCHANGE), LPARAM(filter));
                // Switching back gives exactly the first two lines again, so the filter rebuilds
                // the list each time rather than adding to it.
                EXPECT_EQ(ListLines(list), lines);
            } else {
                EXPECT_EQ(lines,
                          (std::vector<std::wstring>{L"TALK.WAV @ 0:20", L"talk.wav @ 0:10", L"song.wav @ 0:05"}));
            }
            // Whichever filter is shown, the first and newest line starts selected.
            EXPECT_EQ(Selected(list), 0);
            PressKey(list, VK_ESCAPE);
        });
        EXPECT_TRUE(script.Run(ShowBookmarks));
    }
    // Once the dialog closes, the global handle it used is cleared.
    EXPECT_EQ(gBookmarksDialog, nullptr);
}

// Enter on a bookmark seeks when its file is the current entry and switches entries when the file
// is elsewhere in the playlist. Otherwise it replaces the playlist with that file alone.
TEST_F(Dialogs, JumpingToABookmarkSeeksSwitchesOrReplacesThePlaylist)
{
    struct Case {
        const char* what;
        std::wstring path;
        double position;
        std::vector<std::wstring> playlist;
        int current;
    } const cases[] = {
        {"the entry playing", talk_, 42.0, {talk_, song_}, 0},
        {"another entry", song_, 12.0, {talk_, song_}, 1},
        {"a file not in the playlist", song_, 7.0, {song_}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec("DELETE FROM bookmarks;");
        DbInsertBookmark(c.path, c.position);
        // Each case starts with talk_ playing as entry 0, plus song_ as entry 1 when the expected
        // playlist holds two files.
        ASSERT_TRUE(PlayOnly(talk_, true));
        if (c.playlist.size() == 2)
            AppendToPlaylist(song_);
        // The stream handle before the jump; a bookmark in the playing file must keep it, since
        // only the position changes.
        DWORD before = gOutputStream;
        Script script;
        script.OnDialog(L"Bookmarks", [](HWND dialog) {
            HWND filter = GetDlgItem(dialog, IDC_BOOKMARK_FILTER);
            // Selecting all bookmarks lists the bookmark on song_, which the current-file filter
            // would hide while talk_ plays.
            SendMessageW(filter, CB_SETCURSEL, 1, 0);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_BOOKMARK_FILTER, CBN_SELCHANGE), LPARAM(filter));
            PressKey(GetDlgItem(dialog, IDC_BOOKMARK_LIST), VK_RETURN);
        });
        EXPECT_TRUE(script.Run(ShowBookmarks));
        EXPECT_EQ(gPlaylist, c.playlist);
        EXPECT_EQ(gCurrentIndex, c.current);
        EXPECT_NEAR(GetPlaybackPosition(), c.position, 1.0);
        if (c.path == talk_) {
            EXPECT_EQ(gOutputStream, before) << "only a seek";
        }
    }
}

TEST_F(Dialogs, DeletingABookmarkRemovesItsLineOrSaysItCouldNot)
{
    DbInsertBookmark(song_, 1.0);
    DbInsertBookmark(song_, 2.0);
    Exec("UPDATE bookmarks SET created = id;");
    Script script;
    script.OnDialog(L"Bookmarks", [](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_BOOKMARK_LIST);
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        EXPECT_EQ(HeardOne([&] { PressKey(list, VK_DELETE); }), "Bookmark removed");
        EXPECT_EQ(ListLines(list), (std::vector<std::wstring>{L"song.wav @ 0:02"}));
        // The selection moves to index 0, which is now the last line.
        EXPECT_EQ(Selected(list), 0) << "the new last line";
        // The shown list and the full set both lose the bookmark.
        EXPECT_EQ(gShownBookmarks.size(), 1u);
        EXPECT_EQ(gAllBookmarks.size(), 1u);

        // The database refuses: the line stays and the user hears so.
        Exec("CREATE TRIGGER keep BEFORE DELETE ON bookmarks BEGIN SELECT RAISE(ABORT, 'no'); END;");
        EXPECT_EQ(HeardOne([&] { PressKey(list, VK_DELETE); }), "Could not remove bookmark");
        EXPECT_EQ(ListLines(list).size(), 1u);
        EXPECT_EQ(gShownBookmarks.size(), 1u);
        Exec("DROP TRIGGER keep;");

        EXPECT_EQ(HeardOne([&] { PressKey(list, VK_DELETE); }), "Bookmark removed");
        EXPECT_TRUE(ListLines(list).empty());
        EXPECT_EQ(HeardOne([&] { PressKey(list, VK_DELETE); }), "") << "nothing left to remove";
        PressKey(list, VK_ESCAPE);
    });
    EXPECT_TRUE(script.Run(ShowBookmarks));
    // The two removals that succeeded also reached the database.
    EXPECT_TRUE(DbListBookmarks().empty());
}

// --- jump to time ----------------------------------------------------------------

TEST(JumpTime, TheThreeFormsAndWhatIsRefused)
{
    // ParseJumpTime accepts m:s, h:m:s and plain seconds with decimals. Parts are not
    // range-checked, so 5:99 is 5 × 60 + 99 = 399. Parts after the third are ignored, so 1:2:3:4
    // gives 3723. Text that is no time gives -1. A negative result such as -5 is still returned,
    // and the dialog test shows the dialog refuses it.
    struct Case {
        const wchar_t* text;
        double seconds;
    } const cases[] = {
        {L"1:30", 90}, {L"1:02:03", 3723}, {L"90", 90}, {L"12.5", 12.5}, {L"5:99", 399},     {L"0:-5", -5},
        {L"abc", -1},  {L"-5", -5},        {L"", -1},   {L" 2:00", 120}, {L"1:2:3:4", 3723},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseJumpTime(c.text), c.seconds) << std::wstring(c.text).c_str();
}

// The edit opens showing the position as m:ss, cut rather than rounded, so 65.9 shows 1:05. The
// whole text is selected, so typing replaces it. Enter seeks to a valid time, and a time past the
// end lands at the 70-second end. Escape leaves the position at 20, and text refused as a time
// keeps the dialog open.
TEST_F(Dialogs, JumpToTimeShowsThePositionAndSeeksOnlyToATime)
{
    struct Case {
        double at;
        const wchar_t* shown;
        const wchar_t* typed;
        double expected;  // where playback is afterwards
        bool cancel;
        bool refused = false;  // not a time: the dialog stays, then Escape
    } const cases[] = {
        {65.9, L"1:05", L"0:30", 30.0, false},      {7.9, L"0:07", L"1:02", 62.0, false},
        {20.0, L"0:20", L"abc", 20.0, false, true}, {20.0, L"0:20", L"-5", 20.0, false, true},
        {20.0, L"0:20", L"40", 20.0, true},         {20.0, L"0:20", L"99:00", 70.0, false},  // past the end: the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " " << std::wstring(c.typed).c_str());
        ASSERT_TRUE(PlayOnly(talk_, false));
        SeekTo(c.at);
        Script script;
        script.OnDialog(L"Jump to Time", [&](HWND dialog) {
            HWND edit = GetDlgItem(dialog, IDC_JUMP_TIME);
            EXPECT_EQ(GetFocus(), edit);
            EXPECT_EQ(dialog_driver::TextOf(edit), c.shown);
            DWORD start = 0, end = 0;
            SendMessageW(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
            EXPECT_EQ(start, 0u);
            // The selection runs from 0 to the length of the shown text.
            EXPECT_EQ(end, DWORD(wcslen(c.shown))) << "all of it selected";
            SetWindowTextW(edit, c.typed);
            PressKey(edit, c.cancel ? VK_ESCAPE : VK_RETURN);
            if (c.refused) {
                EXPECT_TRUE(IsWindowVisible(dialog));
                PressKey(edit, VK_ESCAPE);
            }
        });
        EXPECT_TRUE(script.Run(ShowJumpToTime));
        EXPECT_NEAR(GetPlaybackPosition(), c.expected, 0.5);
    }
}

// --- song history ------------------------------------------------------------------

TEST_F(Dialogs, SongHistoryListsTitlesWithTheirTimeAndCopiesTheTitleAlone)
{
    // Two titles; setting timestamp to 1709317325 + id gives them 1709317326 and 1709317327, so
    // the newer title is listed first.
    DbAddSongHistoryTitle(L"Older Song");
    DbAddSongHistoryTitle(L"Artist - Newest Song");
    Exec("UPDATE song_history SET timestamp = 1709317325 + id;");
    // Formats a timestamp in local time, as the list is expected to show it, so the expectation
    // holds in any time zone.
    auto when = [](time_t t) {
        wchar_t text[64];
        struct tm local {};
        localtime_s(&local, &t);
        wcsftime(text, 64, L"%Y-%m-%d %H:%M:%S", &local);
        return std::wstring(text);
    };
    Script script;
    script.OnDialog(L"Song History", [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_SONG_LIST);
        EXPECT_EQ(GetFocus(), list);
        // Each line is the title, a tab, then its time.
        EXPECT_EQ(ListLines(list), (std::vector<std::wstring>{L"Artist - Newest Song\t" + when(1709317327),
                                                              L"Older Song\t" + when(1709317326)}));
        EXPECT_EQ(Selected(list), 0);
        // Ctrl+C and the Copy button both copy only the title of the selected line, without the
        // tab or the time.
        EXPECT_EQ(HeardOne([&] { PressKey(list, 'C', kCtrl); }), "Song copied");
        EXPECT_EQ(ClipboardText(), L"Artist - Newest Song");
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        EXPECT_EQ(HeardOne([&] { dialog_driver::Press(dialog, IDC_SONG_COPY); }), "Song copied");
        EXPECT_EQ(ClipboardText(), L"Older Song");
        PressKey(list, VK_ESCAPE);
    });
    EXPECT_TRUE(script.Run(ShowSongHistory));
}

// Clear asks a Yes/No question first, and only Yes empties the history, both on screen and in the
// database.
TEST_F(Dialogs, ClearingTheSongHistoryAsksFirst)
{
    DbAddSongHistoryTitle(L"Kept");
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        std::wstring question;
        Script script;
        script.OnDialog(L"Song History", [](HWND dialog) { dialog_driver::Press(dialog, IDC_SONG_CLEAR); })
            .When(
                "the question",
                [] {
                    // The question box and the dialog share the title Song History, so each step
                    // tells them apart by a control only one of them has: IDYES or the list.
                    HWND box = dialog_driver::FindDialog(L"Song History");
                    return box && GetDlgItem(box, IDYES) ? box : nullptr;
                },
                [&](HWND box) {
                    question = dialog_driver::ChildTexts(box);
                    dialog_driver::Press(box, yes ? IDYES : IDNO);
                })
            .When(
                "the list",
                [] {
                    HWND dialog = dialog_driver::FindDialog(L"Song History");
                    return dialog && GetDlgItem(dialog, IDC_SONG_LIST) ? dialog : nullptr;
                },
                [&](HWND dialog) {
                    HWND list = GetDlgItem(dialog, IDC_SONG_LIST);
                    EXPECT_EQ(ListLines(list).size(), yes ? 0u : 1u);
                    // After the question closes, focus returns to the list.
                    EXPECT_EQ(GetFocus(), list);
                    // Copy with nothing listed does nothing.
                    if (yes) {
                        EXPECT_EQ(HeardOne([&] { dialog_driver::Press(dialog, IDC_SONG_COPY); }), "");
                    }
                    dialog_driver::Press(dialog, IDCANCEL);
                });
        EXPECT_TRUE(script.Run(ShowSongHistory));
        // The question's text is gathered from its child windows.
        EXPECT_NE(question.find(L"Clear all song history?"), std::wstring::npos);
        EXPECT_EQ(DbListSongHistory().size(), yes ? 0u : 1u);
    }
}

// --- the text view ---------------------------------------------------------------------

TEST_F(Dialogs, TheTextViewShowsItsTextSelectedUnderTheGivenCaption)
{
    // A caption and a text that are also texts of the interface stay as given.
    UseFrench(true);
    Script script;
    // The script finds the dialog by its caption, so a translated caption would not match.
    script.OnDialog(L"Cancel", [](HWND dialog) {
        HWND edit = GetDlgItem(dialog, IDC_TEXT_VIEW_EDIT);
        EXPECT_EQ(GetFocus(), edit);
        EXPECT_EQ(dialog_driver::TextOf(edit), L"Cancel");
        // start begins at 1 so that the check below proves EM_GETSEL wrote 0.
        DWORD start = 1, end = 0;
        SendMessageW(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
        EXPECT_EQ(start, 0u);
        // 6 is the length of Cancel, so the whole text is selected.
        EXPECT_EQ(end, 6u);
        EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
        PressKey(edit, VK_ESCAPE);
    });
    EXPECT_TRUE(script.Run([] { ShowTextDialog(L"Cancel", L"Cancel"); }));
    UseFrench(false);
    // The caption stays stored in the global after the dialog has closed.
    EXPECT_EQ(gTextDialogCaption, L"Cancel");
}
