// uses: desktop_and_sink, resources
// The modeless YouTube dialog on a real window, its keys going through the
// program's message loop, with the stand-in downloader: Enter by focus, the
// list filled with no line selected, Load More enabled and disabled, the
// background page when the selection reaches the last line, pasted links,
// the download button, the minimum size, and every spoken text. And the
// Help menu's downloader test with its three boxes.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "online/youtube_cache.h"
#include "online/youtube_dialog.h"
#include "online/youtube_download.h"
#include "online/youtube_results.h"
#include "player_test_support.h"
#include "resources/youtube_ids.h"
#include "shell/command_ids.h"
#include "shell/message_loop.h"
#include "ytdlp_test_support.h"

using namespace player_test;
using ytdlp_test::Downloader;
using Texts = std::vector<std::string>;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// A key pressed in the focused control, taken from the queue by the
// program's own loop (as a user's key would be).
void PressKey(WPARAM key)
{
    HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr);
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchLoopMessage(gMainWindow, nullptr, message);
}

class YouTubeDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        downloader_ = std::make_unique<Downloader>(L"dialog.runs");
        downloader_->Script("results\t120\n");
        gYouTubeApiKey.clear();
        ShowYouTubeDialog(gMainWindow);
        dialog_ = GetYouTubeDialog();
        ASSERT_NE(dialog_, nullptr);
        test_window::PumpMessages();
    }
    void TearDown() override
    {
        if (GetYouTubeDialog())
            DestroyWindow(GetYouTubeDialog());
        EXPECT_TRUE(WaitFor([] { return !gYouTubeLoadingMore.load(); }, 20000));
        CloseMedia();
        // The player lets go of the closed file a moment later.
        EXPECT_TRUE(WaitFor([] { return ClearYouTubeCache().kept == 0; }));
        downloader_.reset();
    }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    int Lines() const { return int(SendMessageW(Item(IDC_YOUTUBE_RESULTS), LB_GETCOUNT, 0, 0)); }
    int Selected() const { return int(SendMessageW(Item(IDC_YOUTUBE_RESULTS), LB_GETCURSEL, 0, 0)); }
    std::wstring Line(int n) const
    {
        wchar_t text[512] = {};
        SendMessageW(Item(IDC_YOUTUBE_RESULTS), LB_GETTEXT, WPARAM(n), LPARAM(text));
        return text;
    }
    // Types the text into the query field and presses Enter there.
    Texts Submit(const std::wstring& text)
    {
        SetFocus(Item(IDC_YOUTUBE_QUERY));
        SetDlgItemTextW(dialog_, IDC_YOUTUBE_QUERY, text.c_str());
        return Heard([] { PressKey(VK_RETURN); });
    }
    // The user moves onto that line of the list.
    void Select(int n)
    {
        SendMessageW(Item(IDC_YOUTUBE_RESULTS), LB_SETCURSEL, WPARAM(n), 0);
        SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDC_YOUTUBE_RESULTS, LBN_SELCHANGE),
                     LPARAM(Item(IDC_YOUTUBE_RESULTS)));
    }
    Texts Click(int id)
    {
        return Heard([&] { SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Item(id))); });
    }
    std::unique_ptr<Downloader> downloader_;
    HWND dialog_ = nullptr;
};

TEST_F(YouTubeDialog, OpensEmptyWithTheFocusInTheQueryAndASecondCommandKeepsIt)
{
    EXPECT_EQ(GetFocus(), Item(IDC_YOUTUBE_QUERY));
    EXPECT_EQ(GetWindowTextLengthW(Item(IDC_YOUTUBE_QUERY)), 0);
    EXPECT_EQ(Lines(), 0);
    // Enter in an empty field does nothing.
    EXPECT_EQ(Submit(L""), Texts{});
    EXPECT_EQ(downloader_->RunCount(), 0u);

    ASSERT_EQ(InTurn(Submit(L"jazz")), "Searching, 50 results");
    ShowYouTubeDialog(gMainWindow);
    EXPECT_EQ(GetYouTubeDialog(), dialog_);
    EXPECT_EQ(Lines(), 50);

    // Reopened: empty again.
    SendMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(GetYouTubeDialog(), nullptr);
    ShowYouTubeDialog(gMainWindow);
    dialog_ = GetYouTubeDialog();
    ASSERT_NE(dialog_, nullptr);
    EXPECT_EQ(Lines(), 0);
    EXPECT_TRUE(gYouTubeResults.empty());
}

TEST_F(YouTubeDialog, SearchFillsTheListAndLoadMoreFollowsTheToken)
{
    EXPECT_EQ(InTurn(Submit(L"jazz")), "Searching, 50 results");
    EXPECT_EQ(Lines(), 50);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Line(0), L"Result 1 - Channel 1 [1:01]");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_YOUTUBE_LOAD_MORE)));

    EXPECT_EQ(InTurn(Click(IDC_YOUTUBE_LOAD_MORE)), "Loading more, 50 more loaded");
    EXPECT_EQ(Lines(), 100);
    EXPECT_EQ(Line(50), L"Result 51 - Channel 51 [1:51]");
    EXPECT_EQ(InTurn(Click(IDC_YOUTUBE_LOAD_MORE)), "Loading more, 20 more loaded");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_YOUTUBE_LOAD_MORE)));
    // Nothing new: the button is disabled.
    EXPECT_EQ(InTurn(Click(IDC_YOUTUBE_LOAD_MORE)), "Loading more, 0 more loaded");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_YOUTUBE_LOAD_MORE)));
    EXPECT_EQ(Lines(), 120);

    downloader_->Script("");
    EXPECT_EQ(InTurn(Submit(L"nothing")), "Searching, No results or search failed");
    EXPECT_EQ(Lines(), 0);
}

TEST_F(YouTubeDialog, TheLastLineLoadsOneBackgroundPageAndKeepsTheSelection)
{
    ASSERT_EQ(InTurn(Submit(L"jazz")), "Searching, 50 results");
    Texts said = Heard([&] {
        Select(49);
        // Still loading: moving onto the last line again starts nothing.
        Select(48);
        Select(49);
    });
    bool arrived = false;
    Texts later = Heard([&] { arrived = WaitFor([] { return !gYouTubeLoadingMore.load(); }, 30000); });
    said.insert(said.end(), later.begin(), later.end());
    EXPECT_EQ(InTurn(said), "Loading more, 50 more loaded");
    ASSERT_TRUE(arrived);
    EXPECT_EQ(Lines(), 100);
    EXPECT_EQ(Selected(), 49);
    EXPECT_EQ(downloader_->RunCount(), 2u);

    // A page asked for before a new search never lands in its list.
    EXPECT_EQ(Heard([&] { Select(99); }), Texts{"Loading more"});
    ASSERT_EQ(InTurn(Submit(L"blues")), "Searching, 50 results");
    ASSERT_TRUE(WaitFor([] { return !gYouTubeLoadingMore.load(); }, 30000));
    EXPECT_EQ(Lines(), 50);
    EXPECT_EQ(Line(0), L"Result 1 - Channel 1 [1:01]");
}

TEST_F(YouTubeDialog, PastedLinks)
{
    downloader_->Script(
        "playlist\tPLlist01\t{\"id\":\"aaaaaaaaaaa\",\"title\":\"First\"}\n"
        "playlist\tPLlist01\t{\"id\":\"bbbbbbbbbbb\",\"title\":\"Second\"}\n"
        "results\t3\n");
    EXPECT_EQ(Submit(L"https://www.youtube.com/watch?v=aaaaaaaaaaa&list=PLlist01"), Texts{"Playlist loaded"});
    EXPECT_EQ(Lines(), 2);
    EXPECT_EQ(Line(1), L"Second");
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_YOUTUBE_LOAD_MORE)));

    // A channel link is searched as text.
    EXPECT_EQ(InTurn(Submit(L"https://www.youtube.com/@someone")), "Searching, 3 results");
    EXPECT_EQ(downloader_->Argvs().back().back(), "ytsearch50:https://www.youtube.com/@someone");

    // A video link plays at once.
    EXPECT_EQ(InTurn(Submit(L"https://youtu.be/ccccccccccc?t=10")), "Downloading audio, Playing");
    EXPECT_EQ(downloader_->Argvs().back().back(), "https://www.youtube.com/watch?v=ccccccccccc");
    EXPECT_NE(gOutputStream, 0u);
}

TEST_F(YouTubeDialog, EnterInTheListPlaysAndDownloadSaysTheFileName)
{
    ASSERT_EQ(InTurn(Submit(L"jazz")), "Searching, 50 results");
    std::wstring file = GetYouTubeDownloadFolder() + L"\\Result 2.mp3";
    DeleteFileW(file.c_str());
    Select(1);
    EXPECT_EQ(InTurn(Click(IDC_YOUTUBE_DOWNLOAD)), "Downloading, Downloaded: Result 2.mp3");
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    // Once there, it is not fetched again.
    size_t fetched = downloader_->RunCount();
    EXPECT_EQ(InTurn(Click(IDC_YOUTUBE_DOWNLOAD)), "Downloading, Already downloaded: Result 2.mp3");
    EXPECT_EQ(downloader_->RunCount(), fetched);
    DeleteFileW(file.c_str());

    SetFocus(Item(IDC_YOUTUBE_RESULTS));
    Select(2);
    EXPECT_EQ(InTurn(Heard([] { PressKey(VK_RETURN); })), "Downloading audio, Playing");
    EXPECT_EQ(downloader_->Argvs().back().back(), "https://www.youtube.com/watch?v=r0000000003");

    // Nothing selected: neither button nor Enter does anything.
    SendMessageW(Item(IDC_YOUTUBE_RESULTS), LB_SETCURSEL, WPARAM(-1), 0);
    size_t runs = downloader_->RunCount();
    EXPECT_EQ(Click(IDC_YOUTUBE_DOWNLOAD), Texts{});
    EXPECT_EQ(Heard([] { PressKey(VK_RETURN); }), Texts{});
    EXPECT_EQ(downloader_->RunCount(), runs);

    // Escape closes it.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(GetYouTubeDialog(), nullptr);
}

TEST_F(YouTubeDialog, ShrinkingStopsAtItsMinimumWithTheButtonsOnTheBottomRow)
{
    SetWindowPos(dialog_, nullptr, 0, 0, 700, 600, SWP_NOZORDER | SWP_NOMOVE);
    SetWindowPos(dialog_, nullptr, 0, 0, 100, 100, SWP_NOZORDER | SWP_NOMOVE);
    RECT window;
    GetWindowRect(dialog_, &window);
    EXPECT_GE(window.right - window.left, 400);
    EXPECT_GE(window.bottom - window.top, 300);

    RECT client;
    GetClientRect(dialog_, &client);
    auto place = [&](int id) {
        RECT r;
        GetWindowRect(Item(id), &r);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    RECT loadMore = place(IDC_YOUTUBE_LOAD_MORE), download = place(IDC_YOUTUBE_DOWNLOAD), close = place(IDCANCEL);
    RECT list = place(IDC_YOUTUBE_RESULTS), query = place(IDC_YOUTUBE_QUERY);
    EXPECT_EQ(loadMore.top, download.top);
    EXPECT_EQ(download.top, close.top);
    EXPECT_LE(close.bottom, client.bottom);
    EXPECT_LT(loadMore.right, download.left);
    EXPECT_LT(download.right, close.left);
    EXPECT_LE(close.right, client.right);
    EXPECT_LT(list.bottom, loadMore.top);
    EXPECT_LT(query.bottom, list.top);
    EXPECT_EQ(list.right - list.left, query.right - query.left);
}

// Help > Test YouTube playback through the main window's router: the three
// boxes, for no downloader, one that answers its version, and one that
// prints nothing.
TEST(TestYouTubePlayback, SaysWhetherTheDownloaderRuns)
{
    struct Case {
        const char* script;  // nullptr: no downloader at all
        LPCWSTR icon;
        std::wstring (*text)(const std::wstring& path);
    } cases[] = {
        {nullptr, IDI_WARNING,
         [](const std::wstring&) {
             return std::wstring(
                 L"yt-dlp not found.\n\nVelmora looks for it in:\n"
                 L"  - %LOCALAPPDATA%\\Velmora\\yt-dlp.exe\n  - <install>\\lib\\yt-dlp.exe\n"
                 L"  - system PATH");
         }},
        {"version\t2024.12.01 \r\n", IDI_INFORMATION,
         [](const std::wstring& path) {
             return L"yt-dlp is working.\n\nPath: " + path +
                    L"\nVersion: 2024.12.01\n\nlibmpv (for video / fallback): not available\n\n"
                    L"If a YouTube video still fails, check the log file at:\n" +
                    GetLocalDataFolder() + L"\\velmora.log";
         }},
        {"version\n", IDI_ERROR,
         [](const std::wstring& path) { return L"yt-dlp is present but failed to run.\n\nPath: " + path; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script ? c.script : "no downloader");
        std::unique_ptr<Downloader> downloader;
        if (c.script) {
            downloader = std::make_unique<Downloader>(L"test.runs");
            downloader->Script(c.script);
        }
        std::wstring text;
        HICON icon = nullptr;
        dialog_driver::Script script;
        script.OnDialog(L"Test YouTube playback", [&](HWND box) {
            text = dialog_driver::TextOf(GetDlgItem(box, 0xFFFF));
            icon = reinterpret_cast<HICON>(SendDlgItemMessageW(box, 0x440, STM_GETICON, 0, 0));
            dialog_driver::Press(box, IDOK);
        });
        EXPECT_TRUE(script.Run([] { SendMessageW(gMainWindow, WM_COMMAND, IDM_TEST_YOUTUBE, 0); }));
        EXPECT_EQ(text, c.text(downloader ? downloader->Path() : L""));
        EXPECT_EQ(icon, LoadIconW(nullptr, c.icon));
        EXPECT_EQ(downloader ? downloader->RunCount() : 0u, c.script ? 1u : 0u);
        if (downloader)
            EXPECT_EQ(downloader->Argvs(), (std::vector<std::vector<std::string>>{{"--ignore-config", "--version"}}));
    }
}

}  // namespace
