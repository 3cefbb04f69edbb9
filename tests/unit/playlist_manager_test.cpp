// uses: desktop_and_sink, resources
// The Playlist Manager on a real dialog: its lines, the keys of its list
// with the current item kept in step and the counts said, saving through
// the file dialog, and the list filled again when the playlist changes
// under the open dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dialog_driver.h"
#include "unmanaged_windows.h"
#include "foundation/settings.h"
#include "player_test_support.h"
#include "resources/dialogs_ids.h"
#include "shell/playlist_manager.h"

using namespace player_test;
using dialog_driver::kAlt;
using dialog_driver::kCtrl;
using dialog_driver::PressKey;
using dialog_driver::Script;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

using Entries = std::vector<std::wstring>;

using dialog_driver::ListLines;

// Returns the selected rows as the player itself reads them, so the tests check the same indices
// the dialog acts on.
std::vector<int> Selection(HWND list) { return GetSelectedPlaylistIndices(list); }

int Caret(HWND list) { return int(SendMessageW(list, LB_GETCARETINDEX, 0, 0)); }

// LB_SETSEL with index -1 clears every row. The caret is then put on the first listed item, which
// is where Enter and Ctrl+V act. An empty list leaves the caret where it was.
void Select(HWND list, std::initializer_list<int> items)
{
    SendMessageW(list, LB_SETSEL, FALSE, -1);
    for (int i : items)
        SendMessageW(list, LB_SETSEL, TRUE, i);
    if (items.size())
        SendMessageW(list, LB_SETCARETINDEX, *items.begin(), FALSE);
}

// The clipboard is opened with no owner window. An ASSERT failure here returns only from this
// helper; it still marks the test as failed.
void PutClipboardText(const std::wstring& text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

// Ten URLs the list shows by their last part: u0 ... u9.
Entries Urls(int count)
{
    Entries urls;
    for (int i = 0; i < count; ++i)
        urls.push_back(L"http://127.0.0.1:9/u" + std::to_wstring(i));
    return urls;
}

// The three WAV fixtures are written once for the whole suite and shared by every test in it.
class PlaylistManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const wchar_t* name : {L"a.wav", L"b.wav", L"c.wav"})
            tracks_.push_back(WriteFixture(std::wstring(L"music\\") + name, Wav(8000, 1, 8.0)));
    }
    void SetUp() override
    {
        // Follow is set back on because one test turns it off. CloseMedia makes sure no stream
        // from an earlier test is still open.
        gPlaylistFollow = true;
        CloseMedia();
    }
    void TearDown() override { CloseMedia(); }

    // The playlist as given, with `current` current (no stream behind it).
    static void Given(const Entries& entries, int current)
    {
        ReplacePlaylist(entries);
        SetCurrentIndex(current);
    }
    // Opens the manager, runs the body on its list, then closes it.
    static void WithList(const std::function<void(HWND dialog, HWND list)>& body)
    {
        Script script;
        script.OnDialog(L"Playlist Manager", [&](HWND dialog) {
            HWND list = GetDlgItem(dialog, IDC_PLAYLIST_LIST);
            body(dialog, list);
            if (IsWindow(dialog) && IsWindowVisible(dialog))
                PressKey(list, VK_ESCAPE);
        });
        EXPECT_TRUE(script.Run(ShowPlaylistManager));
    }

    static Entries tracks_;
};

Entries PlaylistManager::tracks_;

}  // namespace

// Lines are numbered from 1 and show the part after the last backslash or slash; a name with no
// separator is shown whole. The current item is selected, holds the caret and has the focus.
// Closing clears gPlaylistManagerWnd, and a 600-unit name gives a 511-unit line.
TEST_F(PlaylistManager, ShowsNamePartsAndOpensOnTheCurrentItem)
{
    Given({L"C:\\Music\\x.mp3", L"http://radio.example/live", L"plain", L"D:/a/b/y.ogg"}, 2);
    WithList([](HWND, HWND list) {
        EXPECT_EQ(ListLines(list), (std::vector<std::wstring>{L"1. x.mp3", L"2. live", L"3. plain", L"4. y.ogg"}));
        EXPECT_EQ(Selection(list), (std::vector<int>{2}));
        EXPECT_EQ(Caret(list), 2);
        EXPECT_EQ(GetFocus(), list);
    });
    EXPECT_EQ(gPlaylistManagerWnd, nullptr);
    EXPECT_EQ(PlaylistLine(7, std::wstring(600, L'n')).size(), 511u);
}

// Example, first row: ten items with current 4, deleting 2, 3 and 5. Rows 0 and 1 stay, old 4
// becomes 2, and seven remain. The selection lands on index 2, where the first removed row was.
// Deleting the current item sets the index to -1. Deleting the last two leaves the selection on
// the new last row, 2.
TEST_F(PlaylistManager, DeleteRemovesTheSelectionAndKeepsTheCurrentItem)
{
    struct Case {
        const char* what;
        int count, current;
        std::initializer_list<int> selected;
        int remaining, newCurrent, newSelection;
        std::string said;
    } const cases[] = {
        {"around the current item", 10, 4, {2, 3, 5}, 7, 2, 2, "3 removed"},
        {"the current item itself", 5, 1, {1}, 4, -1, 1, "1 removed"},
        {"the last two", 5, 0, {3, 4}, 3, 0, 2, "2 removed"},
        {"everything", 3, 1, {0, 1, 2}, 0, -1, -1, "3 removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries before = Urls(c.count);
        Given(before, c.current);
        WithList([&](HWND, HWND list) {
            Select(list, c.selected);
            EXPECT_EQ(HeardOne([&] { PressKey(list, VK_DELETE); }), c.said);
            EXPECT_EQ(int(gPlaylist.size()), c.remaining);
            EXPECT_EQ(gCurrentIndex, c.newCurrent);
            EXPECT_EQ(int(ListLines(list).size()), c.remaining);
            if (c.newSelection >= 0)
                EXPECT_EQ(Selection(list), (std::vector<int>{c.newSelection}));
            else
                EXPECT_TRUE(Selection(list).empty());
        });
        // The URLs are all different, so a count of 0 proves each removed entry is gone, not just
        // moved.
        for (int i : c.selected)
            EXPECT_EQ(std::count(gPlaylist.begin(), gPlaylist.end(), before[size_t(i)]), 0);
    }
    // Nothing selected: the key goes to the list and nothing changes.
    Given(Urls(3), 0);
    WithList([](HWND, HWND list) {
        Select(list, {});
        EXPECT_EQ(HeardOne([&] { PressKey(list, VK_DELETE); }), "");
        EXPECT_EQ(gPlaylist.size(), 3u);
    });
}

// Removing the playing entry drops the current index to -1 but does not stop the stream.
TEST_F(PlaylistManager, DeletingThePlayingItemLeavesItPlaying)
{
    ASSERT_TRUE(PlayOnly(tracks_[0], true));
    AppendToPlaylist(tracks_[1]);
    WithList([](HWND, HWND list) {
        Select(list, {0});
        PressKey(list, VK_DELETE);
    });
    EXPECT_EQ(gPlaylist, (Entries{tracks_[1]}));
    EXPECT_EQ(gCurrentIndex, -1);
    EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));
}

// Pasted lines are trimmed, blank ones are dropped, and the items go in after the caret. Example,
// first row: the caret is on 1 and current is 2, so three items go in at 2 to 4. Current moves to
// 5 and the selection goes to the first pasted item, 2. In an empty playlist they start at 0 and
// current stays -1.
TEST_F(PlaylistManager, CtrlVInsertsAfterTheCaretAndMovesTheCurrentIndex)
{
    struct Case {
        const char* what;
        int count, current, caret;
        Entries expected;
        int newCurrent, selected;
    } const cases[] = {
        {"after item 1 of four, current 2",
         4,
         2,
         1,
         {L"http://127.0.0.1:9/u0", L"http://127.0.0.1:9/u1", L"http://p/x", L"http://p/y", L"http://p/z",
          L"http://127.0.0.1:9/u2", L"http://127.0.0.1:9/u3"},
         5,
         2},
        {"after the current item",
         2,
         0,
         0,
         {L"http://127.0.0.1:9/u0", L"http://p/x", L"http://p/y", L"http://p/z", L"http://127.0.0.1:9/u1"},
         0,
         1},
        {"into an empty playlist", 0, -1, -1, {L"http://p/x", L"http://p/y", L"http://p/z"}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Given(Urls(c.count), c.current);
        PutClipboardText(L"http://p/x\r\n  http://p/y  \r\n\r\nhttp://p/z\r\n");
        WithList([&](HWND, HWND list) {
            if (c.caret >= 0)
                Select(list, {c.caret});
            EXPECT_EQ(HeardOne([&] { PressKey(list, 'V', kCtrl); }), "3 files pasted");
            EXPECT_EQ(gPlaylist, c.expected);
            EXPECT_EQ(gCurrentIndex, c.newCurrent);
            EXPECT_EQ(Selection(list), (std::vector<int>{c.selected}));
            EXPECT_EQ(ListLines(list).size(), c.expected.size());
        });
    }
    // A clipboard with nothing playable changes nothing and says nothing.
    Given(Urls(2), 0);
    // Neither line is playable, so nothing is inserted and nothing is said.
    PutClipboardText(L"not a file\r\nC:\\no\\such.mp3");
    WithList([](HWND, HWND list) {
        EXPECT_EQ(HeardOne([&] { PressKey(list, 'V', kCtrl); }), "");
        EXPECT_EQ(gPlaylist, Urls(2));
    });
}

// Alt+Up or Alt+Down moves the selected block one row, and the displaced neighbour jumps to the
// other side of it. Example, second row: selecting 2 and 3 and pressing up gives 0,2,3,1,4, and
// current 1 follows its item to 3. A block already touching the edge does not move.
TEST_F(PlaylistManager, AltArrowsMoveTheSelectionAndTheCurrentItemFollows)
{
    struct Case {
        const char* what;
        UINT key;
        std::initializer_list<int> selected;
        int current;
        std::vector<int> order;  // the old indices in their new places
        std::vector<int> newSelection;
        int newCurrent;
    } const cases[] = {
        {"up with the first item selected", VK_UP, {0, 3}, 3, {0, 1, 2, 3, 4}, {0, 3}, 3},
        {"up two items past the current", VK_UP, {2, 3}, 1, {0, 2, 3, 1, 4}, {1, 2}, 3},
        {"up the current item", VK_UP, {2, 3}, 3, {0, 2, 3, 1, 4}, {1, 2}, 2},
        {"down to the end", VK_DOWN, {2, 3}, 4, {0, 1, 4, 2, 3}, {3, 4}, 2},
        {"down with the last item selected", VK_DOWN, {4}, 4, {0, 1, 2, 3, 4}, {4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries before = Urls(5);
        Given(before, c.current);
        WithList([&](HWND, HWND list) {
            Select(list, c.selected);
            PressKey(list, c.key, kAlt);
            Entries expected;
            for (int i : c.order)
                expected.push_back(before[size_t(i)]);
            EXPECT_EQ(gPlaylist, expected);
            EXPECT_EQ(Selection(list), c.newSelection);
            EXPECT_EQ(gCurrentIndex, c.newCurrent);
            // Only row 1 is compared, as a sample showing the list text was rebuilt from the new
            // order.
            EXPECT_EQ(ListLines(list)[1], PlaylistLine(2, expected[1]));
        });
    }
}

TEST_F(PlaylistManager, CtrlASelectsEverything)
{
    Given(Urls(4), 1);
    WithList([](HWND, HWND list) {
        PressKey(list, 'A', kCtrl);
        EXPECT_EQ(Selection(list), (std::vector<int>{0, 1, 2, 3}));
    });
}

// The dialog is closed by the Enter key itself, so the script needs no Escape. A non-zero
// gOutputStream shows a stream was opened for the caret item.
TEST_F(PlaylistManager, EnterPlaysTheCaretItemAndCloses)
{
    Given(tracks_, 0);
    Script script;
    INT_PTR result = 0;
    script.OnDialog(L"Playlist Manager", [](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_PLAYLIST_LIST);
        Select(list, {2});
        PressKey(list, VK_RETURN);
    });
    EXPECT_TRUE(script.Run([&] {
        ShowPlaylistManager();
        result = 1;
    }));
    EXPECT_EQ(gCurrentIndex, 2);
    EXPECT_NE(gOutputStream, 0u);
    EXPECT_EQ(gPlaylistManagerWnd, nullptr);
}

TEST_F(PlaylistManager, FollowsTheTrackOnlyWithPlaylistFollowOn)
{
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow ? "follow on" : "follow off");
        gPlaylistFollow = follow;
        ReplacePlaylist(tracks_);
        PlayPlaylistItem(0, false);
        WithList([&](HWND, HWND list) {
            PlayPlaylistItem(2, false);
            // The start posts to the main window, which passes it on.
            EXPECT_TRUE(WaitFor([&] { return Selection(list) == std::vector<int>{follow ? 2 : 0}; }, 3000));
            EXPECT_TRUE(WaitFor([&] { return Caret(list) == (follow ? 2 : 0); }, 1000));
            EXPECT_EQ(ListLines(list).size(), 3u);
        });
    }
}

// Each of the four keys is tried after the playlist is replaced but before any notification. The
// dialog must leave the new playlist untouched and stay open, and its list must show the new
// entries.
TEST_F(PlaylistManager, AListThePlaylistChangedUnderIsFilledAgainNeverActedOn)
{
    // A scheduled event or a hand-over replaces the playlist while the
    // dialog is open: the follow message fills the list again.
    Given(Urls(6), 5);
    WithList([](HWND, HWND list) {
        ReplacePlaylist({L"http://127.0.0.1:9/new"});
        NotifyPlaylistManager();
        EXPECT_TRUE(WaitFor([&] { return ListLines(list) == std::vector<std::wstring>{L"1. new"}; }, 3000));
    });

    // A key that arrives before the message must not act on the old lines,
    // even where their indices still fit the new list.
    Entries replaced;
    for (int i = 0; i < 6; ++i)
        replaced.push_back(L"http://127.0.0.1:9/other" + std::to_wstring(i));
    for (UINT key : {UINT(VK_DELETE), UINT(VK_RETURN), UINT(VK_UP), UINT('V')}) {
        SCOPED_TRACE(key);
        Given(Urls(6), 0);
        PutClipboardText(L"http://p/pasted");
        WithList([&](HWND dialog, HWND list) {
            Select(list, {2});
            ReplacePlaylist(replaced);
            // Alt goes with Up and Ctrl with V, so each key reaches the same command it would from
            // a user.
            PressKey(list, key, key == VK_UP ? kAlt : key == 'V' ? kCtrl : 0);
            EXPECT_EQ(gPlaylist, replaced) << "the key acted on a line that is no longer there";
            EXPECT_EQ(ListLines(list)[2], L"3. other2") << "the list shows the new playlist";
            EXPECT_TRUE(IsWindowVisible(dialog)) << "the key played an item";
        });
    }
}

TEST_F(PlaylistManager, SavesThroughTheFileDialogAndSaysSoOnlyOnSuccess)
{
    // An empty playlist: a box, no file dialog.
    Given({}, -1);
    std::wstring boxText;
    {
        Script script;
        // The script steps follow the order the windows appear: press Save, answer the
        // empty-playlist box, then cancel the manager.
        script.OnDialog(L"Playlist Manager", [](HWND dialog) { dialog_driver::Press(dialog, IDC_PLAYLIST_SAVE); })
            .OnDialog(L"Save Playlist",
                      [&](HWND box) {
                          boxText = dialog_driver::ChildTexts(box);
                          dialog_driver::Press(box, IDOK);
                      })
            .OnDialog(L"Playlist Manager", [](HWND dialog) { dialog_driver::Press(dialog, IDCANCEL); });
        EXPECT_TRUE(script.Run(ShowPlaylistManager));
    }
    EXPECT_NE(boxText.find(L"Playlist is empty."), std::wstring::npos);

    // A real save: the file holds the playlist, and "Playlist saved" is said.
    std::wstring target = TestFolder() + L"saved.m3u";
    // Another program holds this one open without sharing: it cannot be
    // replaced.
    std::wstring held = WriteFixture(L"held.m3u", "old");
    // The target is deleted first so this round saves to a new file.
    DeleteFileW(target.c_str());
    Given({tracks_[0], L"http://127.0.0.1:9/live"}, 0);
    for (const std::wstring& path : {target, held}) {
        bool locked = path == held;
        SCOPED_TRACE(locked ? "a file held open elsewhere" : "a new file");
        // A share mode of 0 keeps every other open of the held file from succeeding while the
        // handle is open.
        HANDLE holder = locked ? CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                               : INVALID_HANDLE_VALUE;
        std::vector<std::string> said;
        std::wstring errorText;
        Script script;
        script.OnDialog(L"Playlist Manager", [](HWND dialog) { dialog_driver::Press(dialog, IDC_PLAYLIST_SAVE); })
            .When(
                "the save dialog",
                [] {
                    // The save dialog is taken to be any dialog whose title is not the manager's.
                    HWND dialog = dialog_driver::FindDialog();
                    return dialog && dialog_driver::TextOf(dialog) != L"Playlist Manager" ? dialog : nullptr;
                },
                [&](HWND dialog) {
                    // The file-name box of the system dialog.
                    HWND name = GetDlgItem(dialog, 0x47C);  // cmb13
                    if (!name)
                        name = GetDlgItem(dialog, 0x480);  // edt1
                    ASSERT_NE(name, nullptr);
                    SetWindowTextW(name, path.c_str());
                    dialog_driver::Press(dialog, IDOK);
                });
        // Only the held file already exists, so only its round meets the overwrite question and
        // then the error box.
        if (locked)
            script
                .When(
                    "the overwrite question",
                    [] {
                        HWND box = dialog_driver::FindDialog();
                        return box && GetDlgItem(box, IDYES) ? box : nullptr;
                    },
                    [](HWND box) { dialog_driver::Press(box, IDYES); })
                .OnDialog(L"Error", [&](HWND box) {
                    errorText = dialog_driver::ChildTexts(box);
                    dialog_driver::Press(box, IDOK);
                });
        script.OnDialog(L"Playlist Manager", [&](HWND dialog) {
            // Pending messages are handled and queued speech is flushed, so anything said about
            // the save is counted before the manager closes.
            test_window::PumpMessages();
            SpeakQueued();
            dialog_driver::Press(dialog, IDCANCEL);
        });
        // Speech heard before this round is set aside, so each round counts only its own.
        size_t before = SaidSoFar().size();
        EXPECT_TRUE(script.Run(ShowPlaylistManager));
        std::vector<std::string> all = SaidSoFar();
        said.assign(all.begin() + long(before), all.end());
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        if (locked) {
            EXPECT_NE(errorText.find(L"Failed to save playlist."), std::wstring::npos);
            EXPECT_EQ(std::count(said.begin(), said.end(), "Playlist saved"), 0);
        } else {
            std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            // The saved file starts with the three bytes the test gives and the #EXTM3U line. Each
            // entry follows in UTF-8 on its own CRLF-ended line, in playlist order.
            EXPECT_EQ(bytes.str(), "\xEF\xBB\xBF#EXTM3U\r\n" + Utf8(tracks_[0]) + "\r\nhttp://127.0.0.1:9/live\r\n");
            EXPECT_EQ(std::count(said.begin(), said.end(), "Playlist saved"), 1);
        }
    }
}
