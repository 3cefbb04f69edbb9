// uses: desktop_and_sink, resources
// Every dialog of the program opened for real, in English and in French,
// each page of a tabbed one in turn: no text cut off, no control on
// another, tab order down the dialog, a name for every control a screen
// reader lands on, the focus on the first useful control, the resizable
// ones laid out again when sized, down to their smallest size, and Escape
// closes each of them. The test command also runs this program on
// displays scaled to 150 % and 200 % (tools/at-dpi.sh), where every pixel
// number of a layout grows with the scale.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "dialog_checks.h"
#include "dialog_driver.h"
#include "fresh_database.h"
#include "unmanaged_windows.h"
#include "foundation/database.h"
#include "foundation/paths.h"
#include "foundation/window_messages.h"
#include "online/endpoints.h"
#include "online/podcast_dialog.h"
#include "online/podcast_dialog_parts.h"
#include "online/radio_dialog.h"
#include "online/station_editor.h"
#include "online/update_download.h"
#include "online/youtube_dialog.h"
#include "player_test_support.h"
#include "resources/dialogs_ids.h"
#include "resources/intake_ids.h"
#include "resources/options_ids.h"
#include "resources/podcasts_ids.h"
#include "resources/preset_ids.h"
#include "resources/radio_ids.h"
#include "resources/update_ids.h"
#include "resources/youtube_ids.h"
#include "shell/bookmarks.h"
#include "shell/hotkeys.h"
#include "shell/jump_to_time.h"
#include "shell/open_dialogs.h"
#include "shell/options_dialog.h"
#include "shell/playlist_manager.h"
#include "shell/preset_menu.h"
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
    int templateId;
    std::function<void()> show;  // returns once the dialog has closed
    int firstFocus;              // the control that has the focus at opening
    int minWidth, minHeight;     // the smallest tracking size at 96 DPI; 0 when fixed
    // The layout needs more room than that at its smallest, in dialog
    // units: the smallest size is at least the one above.
    bool layoutNeedsMore = false;
    // How a user closes it; Escape when not given.
    std::function<void(HWND)> close = nullptr;
};

HotkeyEditRequest gRequest;

// A modeless dialog's own loop, as the program's loop would run it, until
// the dialog is gone.
void RunModeless(HWND dialog)
{
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    MSG message;
    while (IsWindow(dialog) && GetMessageW(&message, nullptr, 0, 0) > 0)
        if (!IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
}

// The progress dialog of an update download, with the longest label it
// shows. Escape only asks the download to stop; the dialog goes when the
// download thread reports, which the test does in its place.
UpdateDownloadState gDownload;
void ShowUpdateProgress()
{
    gDownload.cancelled = false;
    gDownload.total = 123456789;
    gDownload.received = 98765432;
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_UPDATE_PROGRESS), gMainWindow,
                                     UpdateProgressDialogProc, LPARAM(&gDownload));
    SendMessageW(dialog, MSG_UPDATE_PROGRESS, 0, 0);
    SetFocus(GetDlgItem(dialog, IDCANCEL));
    RunModeless(dialog);
}
void CancelUpdateProgress(HWND dialog)
{
    PressKey(GetFocus(), VK_ESCAPE);
    EXPECT_TRUE(gDownload.cancelled);
    PostMessageW(dialog, MSG_UPDATE_DOWNLOAD_FAILED, 0, 0);
}

void NoReport(const std::wstring&, const std::wstring&) {}

// One row for every dialog template of the program. The update question is
// not among them: it is the common controls' task dialog, which lays itself
// out from its texts.
const DialogCase kDialogs[] = {
    {"Playlist Manager", IDD_PLAYLIST_MANAGER, ShowPlaylistManager, IDC_PLAYLIST_LIST, 350, 200},
    {"hotkey", IDD_HOTKEY,
     [] {
         gRequest = {};
         ShowHotkeyDialog(gMainWindow, &gRequest);
     },
     IDC_HOTKEY_ACTION, 0, 0},
    {"Jump to Time", IDD_JUMP_TO_TIME,
     [] {
         // It opens only over something to move in.
         PlayPlaylistItem(0, false);
         ShowJumpToTime();
         ReleaseAudioStreams();
     },
     IDC_JUMP_TIME, 0, 0},
    {"text view", IDD_TEXT_VIEW, [] { ShowTextDialog(L"Title", L"A title\r\nover two lines"); }, IDC_TEXT_VIEW_EDIT, 0,
     0},
    {"Song History", IDD_SONG_HISTORY, ShowSongHistory, IDC_SONG_LIST, 300, 200},
    {"Bookmarks", IDD_BOOKMARKS, ShowBookmarks, IDC_BOOKMARK_LIST, 300, 200},
    {"Scheduler", IDD_SCHEDULER, ShowScheduler, IDC_SCHEDULE_LIST, 300, 200},
    {"event editor", IDD_SCHEDULED_EVENT,
     [] {
         gEditedScheduledEvent = nullptr;
         ShowScheduledEventEditor(gMainWindow);
     },
     IDC_EVENT_NAME, 0, 0},
    {"Options", IDD_OPTIONS, ShowOptionsDialog, IDC_OPTIONS_TAB, 0, 0},
    {"Open URL", IDD_OPEN_URL, ShowOpenUrlDialog, IDC_OPEN_URL_EDIT, 0, 0},
    {"Save Effect Preset", IDD_SAVE_PRESET, SaveCurrentAsNewPreset, IDC_PRESET_NAME, 0, 0},
    {"Internet Radio", IDD_RADIO, ShowRadioDialog, IDC_RADIO_FAVORITES, 300, 200, true},
    {"Add Radio Station", IDD_STATION,
     [] {
         SetCurrentIndex(1);  // a stream not among the favourites
         AddCurrentStreamToFavorites();
         SetCurrentIndex(0);
     },
     IDC_STATION_NAME, 0, 0},
    {"Podcasts", IDD_PODCASTS, [] { ShowPodcastsDialog(NoReport); }, IDC_PODCAST_SUBSCRIPTIONS, 400, 250, true},
    {"Add Podcast", IDD_ADD_PODCAST, [] { AddFeedByUrl(gMainWindow); }, IDC_ADD_PODCAST_URL, 0, 0},
    {"YouTube", IDD_YOUTUBE,
     [] {
         RunModeless(CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_YOUTUBE), gMainWindow,
                                        YouTubeDialogProc, 0));
     },
     IDC_YOUTUBE_QUERY, 400, 300},
    {"update progress", IDD_UPDATE_PROGRESS, ShowUpdateProgress, IDCANCEL, 0, 0, false, CancelUpdateProgress},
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

// The display's scale this run was started at: 96 DPI unless the harness
// says otherwise.
int ExpectedDpi()
{
    const char* given = std::getenv("VELMORA_DISPLAY_DPI");
    return given ? std::atoi(given) : USER_DEFAULT_SCREEN_DPI;
}

// Pixels at 96 DPI on this run's display.
int Scaled(int pixels) { return MulDiv(pixels, ExpectedDpi(), USER_DEFAULT_SCREEN_DPI); }

HWND TabControlOf(HWND dialog)
{
    for (HWND child : dialog_checks::Children(dialog, false))
        if (dialog_driver::ClassOf(child) == WC_TABCONTROLW)
            return child;
    return nullptr;
}

// Runs `check` on each page of the dialog's tab control as a user brings
// it up (the tab selected, the dialog told), or once when it has none; the
// first page is shown again afterwards.
void OnEveryPage(HWND dialog, const std::function<void(const std::string&)>& check)
{
    HWND tabs = TabControlOf(dialog);
    if (!tabs) {
        check("");
        return;
    }
    auto select = [&](int page) {
        SendMessageW(tabs, TCM_SETCURSEL, WPARAM(page), 0);
        NMHDR header{tabs, UINT_PTR(GetDlgCtrlID(tabs)), UINT(TCN_SELCHANGE)};
        SendMessageW(dialog, WM_NOTIFY, WPARAM(header.idFrom), LPARAM(&header));
    };
    int pages = int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    EXPECT_GT(pages, 1);
    for (int page = 0; page < pages; ++page) {
        select(page);
        check("page " + std::to_string(page));
    }
    select(0);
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
        DbInsertPodcastSubscription(L"A Loopback Podcast", L"http://127.0.0.1:9/feed.xml", L"");
        ReplacePlaylist({file, L"http://127.0.0.1:9/live"});
        SetCurrentIndex(0);
        // The radio dialog asks for its country list at once: a closed port
        // answers at once.
        SetEndpointBase(ENDPOINT_RADIO_DIRECTORY, L"http://127.0.0.1:9");
    }
    static void TearDownTestSuite()
    {
        UseFrench(false);
        DbClose();
        ReplacePlaylist({});
    }
    void SetUp() override { UseFrench(GetParam()); }
};

// Opens the dialog `show` shows, acts on it, and closes it as a user does
// (`close`, Escape when none is given); false when it did not close.
bool WhileOpen(const std::function<void()>& show, const std::function<void(HWND)>& act,
               const std::function<void(HWND)>& close = nullptr)
{
    Script script;
    script.When(
        "the dialog", [] { return dialog_driver::FindDialog(); },
        [&](HWND dialog) {
            act(dialog);
            if (close)
                close(dialog);
            else
                PressKey(GetFocus(), VK_ESCAPE);
        });
    return script.Run(show);
}

TEST_P(DialogLayout, EveryDialogFitsItsTextsOnEveryPageAndCloses)
{
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        auto check = [&](HWND dialog) {
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.firstFocus);
            OnEveryPage(dialog, [&](const std::string& page) {
                EXPECT_EQ(Joined(dialog_checks::Faults(dialog)), "") << "at its opening size " << page;
            });
            if (c.minWidth) {
                RECT window{};
                GetWindowRect(dialog, &window);
                SizeWindow(dialog, (window.right - window.left) * 3 / 2, (window.bottom - window.top) * 3 / 2);
                OnEveryPage(dialog, [&](const std::string& page) {
                    EXPECT_EQ(Joined(dialog_checks::Faults(dialog)), "") << "made larger " << page;
                });
                SizeWindow(dialog, 10, 10);
                GetWindowRect(dialog, &window);
                if (c.layoutNeedsMore) {
                    EXPECT_GE(window.right - window.left, Scaled(c.minWidth));
                    EXPECT_GE(window.bottom - window.top, Scaled(c.minHeight));
                } else {
                    EXPECT_EQ(window.right - window.left, Scaled(c.minWidth));
                    EXPECT_EQ(window.bottom - window.top, Scaled(c.minHeight));
                }
                OnEveryPage(dialog, [&](const std::string& page) {
                    EXPECT_EQ(Joined(dialog_checks::Faults(dialog)), "") << "at its smallest size " << page;
                });
            }
        };
        EXPECT_TRUE(WhileOpen(c.show, check, c.close)) << "it did not close";
    }
}

TEST(DisplayScale, IsTheOneTheRunWasStartedAt)
{
    EXPECT_EQ(int(GetDpiForSystem()), ExpectedDpi());
    EXPECT_EQ(int(GetDpiForWindow(gMainWindow)), ExpectedDpi());
}

// Where the list dialogs' pixel layouts put their controls, in pixels at
// 96 DPI: an edge below 0 counts from the client area's right or bottom
// edge, and kFree leaves it to the control (a button as wide as its text,
// a drop-down list as tall as its font).
constexpr int kFree = INT_MIN;
struct Edges {
    int id;
    int left, top, right, bottom;
};
struct PixelLayout {
    const char* name;
    std::function<void()> show;
    std::vector<Edges> controls;
};
const PixelLayout kPixelLayouts[] = {
    {"Playlist Manager",
     ShowPlaylistManager,
     {{IDC_PLAYLIST_LIST, 7, 7, -7, -33}, {IDC_PLAYLIST_SAVE, 7, -27, kFree, -13}}},
    {"Song History",
     ShowSongHistory,
     {{IDC_SONG_LIST, 7, 22, -7, -28},
      {IDC_SONG_COPY, 7, -22, kFree, -8},
      {IDC_SONG_CLEAR, kFree, -22, kFree, -8},
      {IDCANCEL, kFree, -22, -7, -8}}},
    {"Bookmarks",
     ShowBookmarks,
     {{IDC_BOOKMARK_FILTER, kFree, 8, kFree, kFree},
      {IDC_BOOKMARK_LIST, 7, kFree, -7, -26},
      {IDCANCEL, kFree, -20, -7, -6}}},
    {"Scheduler",
     ShowScheduler,
     {{IDC_SCHEDULE_LIST, 7, 20, -7, -40},
      {IDC_SCHEDULE_ADD, 7, -32, kFree, -18},
      {IDC_SCHEDULE_EDIT, kFree, -32, kFree, -18},
      {IDCANCEL, kFree, -22, -14, -8}}},
};

// Scaled, a place and a size may each round a pixel apart; at 96 DPI every
// number stands as written.
const int kRounding = ExpectedDpi() == USER_DEFAULT_SCREEN_DPI ? 0 : 1;

// An edge written for 96 DPI on a client area `size` pixels across.
int EdgeAt(int edge, LONG size) { return edge < 0 ? int(size) - Scaled(-edge) : Scaled(edge); }

TEST_P(DialogLayout, ListDialogsPlaceTheirControlsByPixelsThatGrowWithTheScale)
{
    for (const PixelLayout& layout : kPixelLayouts) {
        SCOPED_TRACE(layout.name);
        auto check = [&](HWND dialog) {
            // Wide enough for every label on one line.
            SizeWindow(dialog, Scaled(600), Scaled(400));
            RECT client{};
            GetClientRect(dialog, &client);
            for (const Edges& edges : layout.controls) {
                RECT place = dialog_checks::RectIn(dialog, GetDlgItem(dialog, edges.id));
                const int written[] = {edges.left, edges.top, edges.right, edges.bottom};
                const LONG shown[] = {place.left, place.top, place.right, place.bottom};
                const LONG across[] = {client.right, client.bottom, client.right, client.bottom};
                for (int side = 0; side < 4; ++side) {
                    if (written[side] != kFree) {
                        EXPECT_NEAR(shown[side], EdgeAt(written[side], across[side]), kRounding)
                            << "control " << edges.id << ", side " << side << " (left, top, right, bottom)";
                    }
                }
            }
        };
        EXPECT_TRUE(WhileOpen(layout.show, check)) << "it did not close";
    }
}

// The dialog's client area as the screen shows it, one 0xRRGGBB per pixel.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
};

Pixels Capture(HWND dialog)
{
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT client{};
    GetClientRect(dialog, &client);
    Pixels shot;
    shot.width = client.right;
    shot.height = client.bottom;
    shot.rgb.resize(size_t(shot.width) * size_t(shot.height));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB};
    HDC screen = GetDC(dialog), memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP image = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ before = SelectObject(memory, image);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < shot.rgb.size(); ++i)
        shot.rgb[i] = pixels[i] & 0xFFFFFF;
    SelectObject(memory, before);
    DeleteObject(image);
    DeleteDC(memory);
    ReleaseDC(dialog, screen);
    return shot;
}

// The colour most pixels of the area have, leaving out those of `others`.
uint32_t MostCommonColour(const Pixels& shot, const RECT& area, const std::vector<RECT>& others = {})
{
    std::map<uint32_t, int> counts;
    for (int y = std::max(0L, area.top); y < std::min(LONG(shot.height), area.bottom); ++y)
        for (int x = std::max(0L, area.left); x < std::min(LONG(shot.width), area.right); ++x) {
            POINT point{x, y};
            bool covered = false;
            for (const RECT& other : others)
                covered = covered || PtInRect(&other, point);
            if (!covered)
                ++counts[shot.rgb[size_t(y) * size_t(shot.width) + size_t(x)]];
        }
    uint32_t colour = 0;
    int most = 0;
    for (auto [rgb, count] : counts)
        if (count > most) {
            colour = rgb;
            most = count;
        }
    return colour;
}

std::string Hex(uint32_t rgb)
{
    char text[8];
    snprintf(text, sizeof text, "#%06X", unsigned(rgb));
    return text;
}

bool IsPushButton(HWND control)
{
    LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    return _wcsicmp(dialog_driver::ClassOf(control).c_str(), L"Button") == 0 &&
           (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

TEST_P(DialogLayout, TextsAndCheckBoxesOfTabPagesShowThePageBehindThem)
{
    int tabbed = 0;
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        auto check = [&](HWND dialog) {
            HWND tabs = TabControlOf(dialog);
            if (tabs) {
                ++tabbed;
                OnEveryPage(dialog, [&](const std::string& page) {
                    const Pixels shot = Capture(dialog);
                    const RECT body = dialog_checks::InsideOf(dialog, tabs);
                    std::vector<RECT> onPage;
                    for (HWND control : dialog_checks::Children(dialog))
                        if (control != tabs)
                            onPage.push_back(dialog_checks::RectIn(dialog, control));
                    const uint32_t pageColour = MostCommonColour(shot, body, onPage);
                    for (HWND control : dialog_checks::Children(dialog)) {
                        std::wstring kind = dialog_driver::ClassOf(control);
                        RECT place = dialog_checks::RectIn(dialog, control);
                        if ((_wcsicmp(kind.c_str(), L"Static") != 0 && _wcsicmp(kind.c_str(), L"Button") != 0) ||
                            IsPushButton(control) || !dialog_checks::Contains(body, place))
                            continue;
                        EXPECT_EQ(Hex(MostCommonColour(shot, place)), Hex(pageColour))
                            << dialog_checks::Describe(control) << " " << page;
                    }
                });
            }
        };
        EXPECT_TRUE(WhileOpen(c.show, check, c.close)) << "it did not close";
    }
    EXPECT_EQ(tabbed, 3);  // Options, Internet Radio, Podcasts
}

TEST(DialogTable, HoldsEveryTemplateOfTheProgram)
{
    std::set<int> templates, rows;
    EnumResourceNamesW(
        GetModuleHandleW(nullptr), RT_DIALOG,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
            if (IS_INTRESOURCE(name))
                reinterpret_cast<std::set<int>*>(found)->insert(int(reinterpret_cast<ULONG_PTR>(name)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&templates));
    for (const DialogCase& c : kDialogs)
        rows.insert(c.templateId);
    EXPECT_FALSE(templates.empty());
    EXPECT_EQ(rows, templates);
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
