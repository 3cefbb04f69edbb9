// uses: desktop_and_sink, resources
// Every dialog of the shell opened for real, in English and in French: no
// text cut off, no control on another, tab order down the dialog, a name
// for every control a screen reader lands on, the focus on the first
// useful control, the resizable ones laid out again when sized, and
// Escape closes each of them.
#include <gtest/gtest.h>

#include <functional>

#include "dialog_checks.h"
#include "dialog_driver.h"
#include "fresh_database.h"
#include "unmanaged_windows.h"
#include "foundation/database.h"
#include "foundation/paths.h"
#include "player_test_support.h"
#include "resources/dialogs_ids.h"
#include "shell/bookmarks.h"
#include "shell/hotkeys.h"
#include "shell/jump_to_time.h"
#include "shell/playlist_manager.h"
#include "shell/scheduler.h"
#include "shell/song_history.h"
#include "shell/text_view.h"

using namespace player_test;
using dialog_driver::PressKey;
using dialog_driver::Script;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

struct DialogCase {
    const char* name;
    std::function<void()> show;
    int firstFocus;           // the control that has the focus at opening
    int minWidth, minHeight;  // the smallest tracking size; 0 when fixed
};

HotkeyEditRequest gRequest;

const DialogCase kDialogs[] = {
    {"Playlist Manager", ShowPlaylistManager, IDC_PLAYLIST_LIST, 350, 200},
    {"hotkey",
     [] {
         gRequest = {};
         ShowHotkeyDialog(gMainWindow, &gRequest);
     },
     IDC_HOTKEY_ACTION, 0, 0},
    {"Jump to Time", ShowJumpToTime, IDC_JUMP_TIME, 0, 0},
    {"text view", [] { ShowTextDialog(L"Title", L"A title\r\nover two lines"); }, IDC_TEXT_VIEW_EDIT, 0, 0},
    {"Song History", ShowSongHistory, IDC_SONG_LIST, 300, 200},
    {"Bookmarks", ShowBookmarks, IDC_BOOKMARK_LIST, 300, 200},
    {"Scheduler", ShowScheduler, IDC_SCHEDULE_LIST, 300, 200},
    {"event editor",
     [] {
         gEditedScheduledEvent = nullptr;
         ShowScheduledEventEditor(gMainWindow);
     },
     IDC_EVENT_NAME, 0, 0},
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += "\n  " + line;
    return all;
}

void SizeWindow(HWND dialog, int width, int height)
{
    SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

class DialogLayout : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenFreshDatabase());
        // Something in every list, with a long line among them.
        std::wstring file = WriteFixture(L"layout.wav", Wav(8000, 1, 2.0));
        DbInsertBookmark(file, 65.0);
        DbAddSongHistoryTitle(L"An Artist - A Rather Long Title Of A Song Heard On The Radio");
        DbInsertRadioFavorite(L"Loopback Radio", L"http://127.0.0.1:9/stream");
        DbInsertScheduledEvent(L"Morning news", 0, 0, file, 0, time(nullptr) + 86400, 1, true, 30, 0);
        ReplacePlaylist({file, L"http://127.0.0.1:9/live"});
        SetCurrentIndex(0);
    }
    static void TearDownTestSuite()
    {
        UseFrench(false, {});
        DbClose();
        ReplacePlaylist({});
    }
    void SetUp() override { UseFrench(GetParam(), {}); }
};

TEST_P(DialogLayout, EveryDialogFitsItsTextsAndClosesWithEscape)
{
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        Script script;
        script.When(
            "the dialog", [] { return dialog_driver::FindDialog(); },
            [&](HWND dialog) {
                EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.firstFocus);
                EXPECT_EQ(Joined(dialog_checks::Faults(dialog)), "") << "at its opening size";
                if (c.minWidth) {
                    RECT window{};
                    GetWindowRect(dialog, &window);
                    SizeWindow(dialog, (window.right - window.left) * 3 / 2, (window.bottom - window.top) * 3 / 2);
                    EXPECT_EQ(Joined(dialog_checks::OverlapsAndOverflows(dialog)), "") << "made larger";
                    EXPECT_EQ(Joined(dialog_checks::ClippedTexts(dialog)), "") << "made larger";
                    SizeWindow(dialog, 10, 10);
                    GetWindowRect(dialog, &window);
                    EXPECT_EQ(window.right - window.left, c.minWidth);
                    EXPECT_EQ(window.bottom - window.top, c.minHeight);
                }
                PressKey(GetFocus(), VK_ESCAPE);
            });
        EXPECT_TRUE(script.Run(c.show)) << "Escape did not close it";
    }
}

TEST_P(DialogLayout, TheEditorShowsTheControlsOfItsSource)
{
    Script script;
    script.When(
        "the editor", [] { return dialog_driver::FindDialog(); },
        [](HWND dialog) {
            HWND source = GetDlgItem(dialog, IDC_EVENT_SOURCE);
            for (int choice : {1, 0}) {
                SendMessageW(source, CB_SETCURSEL, choice, 0);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_EVENT_SOURCE, CBN_SELCHANGE), LPARAM(source));
                bool file = choice == 0;
                EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, IDC_EVENT_FILE)) != 0, file);
                EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, IDC_EVENT_BROWSE)) != 0, file);
                EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, IDC_EVENT_FILE_LABEL)) != 0, file);
                EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, IDC_EVENT_RADIO)) != 0, !file);
                EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, IDC_EVENT_RADIO_LABEL)) != 0, !file);
                EXPECT_EQ(Joined(dialog_checks::Faults(dialog)), "") << (file ? "file source" : "radio source");
            }
            dialog_driver::Press(dialog, IDCANCEL);
        });
    gEditedScheduledEvent = nullptr;
    EXPECT_TRUE(script.Run([] { ShowScheduledEventEditor(gMainWindow); }));
}

INSTANTIATE_TEST_SUITE_P(EnglishAndFrench, DialogLayout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "French" : "English"; });

}  // namespace
