// uses: desktop_and_sink, resources
// The Podcasts dialog on a real window, driven from a second thread as a
// user would: a subscription opened loads its loopback feed into the
// episodes list and the description pane, a feed that will not load is
// explained in the text view, and the subscriptions list follows the
// database.
#include "http_test_server.h"
#include "scratch_folder.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/app_window.h"
#include "foundation/database.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "online/podcast_state.h"
#include "online/podcast_dialog.h"
#include "resources/podcasts_ids.h"
#include "shell/common_controls.h"

namespace {

std::wstring gReportCaption;  // test thread's viewer: written on the dialog's thread, read after it closed
std::wstring gReportText;

void RecordReport(const std::wstring& caption, const std::wstring& text)
{
    gReportCaption = caption;
    gReportText = text;
}

HWND gFoundDialog = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM)
{
    if (GetDlgItem(window, IDC_PODCAST_EPISODES)) {
        gFoundDialog = window;
        return FALSE;
    }
    return TRUE;
}

// Waits for a condition with a deadline.
template <class Condition>
bool WaitFor(Condition condition, DWORD ms = 15000)
{
    DWORD deadline = GetTickCount() + ms;
    while (!condition()) {
        if (GetTickCount() > deadline)
            return false;
        Sleep(10);
    }
    return true;
}

std::wstring ItemText(HWND list, int line)
{
    int length = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, line, 0));
    if (length < 0)
        return L"";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

}  // namespace

TEST(PodcastsDialog, OpensFeedsShowsDescriptionsAndExplainsFailures)
{
    ASSERT_TRUE(InitCommonControlClasses());
    std::wstring folder = scratch::FreshFolder(L"podcasts.dialog");
    DbClose();
    gDatabasePath = folder + L"\\velmora.db";
    ASSERT_TRUE(DbOpen());
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    std::wstring base = server.Url("/");
    std::string b = WideToUtf8(base);
    http_test::Route feed;
    feed.contentType = "application/rss+xml";
    feed.body =
        "<rss><channel><title>Cast</title>"
        "<item><title>One</title><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>"
        "<description>&lt;p&gt;First &amp;amp; finest&lt;/p&gt;&lt;p&gt;Second line&lt;/p&gt;</description>"
        "<enclosure url=\"" +
        b +
        "one.mp3\"/></item>"
        "<item><title>Two</title><enclosure url=\"" +
        b +
        "two.mp3\"/></item>"
        "</channel></rss>";
    server.Add("/feed", feed);
    ASSERT_GE(DbInsertPodcastSubscription(L"Loopback Cast", server.Url("/feed"), L""), 1);
    ASSERT_GE(DbInsertPodcastSubscription(L"Broken Cast", server.Url("/missing"), L""), 1);

    std::wstring transcript = folder + L"\\speech.txt";
    SetEnvironmentVariableW(L"VELMORA_SPEECH_LOG", transcript.c_str());
    HWND owner = test_window::CreateRoutingWindow(L"PodcastsDialogOwner", nullptr, true);
    ASSERT_NE(owner, nullptr);
    gMainWindow = owner;
    InitSpeechQueue();

    struct Seen {
        int subscriptions = -1;
        std::wstring firstSubscription;
        std::vector<std::wstring> episodes;
        std::wstring description;
        bool extended = false;
    } seen;
    DWORD uiThread = GetCurrentThreadId();
    std::thread user([&] {
        if (!WaitFor([&] {
                gFoundDialog = nullptr;
                EnumThreadWindows(uiThread, FindDialog, 0);
                return gFoundDialog && IsWindowVisible(gFoundDialog);
            }))
            return;
        HWND dialog = gFoundDialog;
        HWND subscriptions = GetDlgItem(dialog, IDC_PODCAST_SUBSCRIPTIONS);
        HWND episodes = GetDlgItem(dialog, IDC_PODCAST_EPISODES);
        seen.subscriptions = static_cast<int>(SendMessageW(subscriptions, LB_GETCOUNT, 0, 0));
        seen.firstSubscription = ItemText(subscriptions, 0);
        int loopback = ItemText(subscriptions, 0) == L"Loopback Cast" ? 0 : 1;
        seen.extended = (GetWindowLongW(episodes, GWL_STYLE) & LBS_EXTENDEDSEL) != 0;

        SendMessageW(subscriptions, LB_SETCURSEL, loopback, 0);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PODCAST_SUBSCRIPTIONS, LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(subscriptions));
        if (WaitFor([&] { return SendMessageW(episodes, LB_GETCOUNT, 0, 0) == 2; })) {
            for (int i = 0; i < 2; ++i)
                seen.episodes.push_back(ItemText(episodes, i));
            PostMessageW(dialog, MSG_PODCAST_EPISODE_SELECTED, 0, 0);
            HWND pane = GetDlgItem(dialog, IDC_PODCAST_DESCRIPTION);
            WaitFor([&] { return !WindowText(pane).empty(); });
            seen.description = WindowText(pane);
        }

        SendMessageW(subscriptions, LB_SETCURSEL, 1 - loopback, 0);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PODCAST_SUBSCRIPTIONS, LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(subscriptions));
        WaitFor([&] { return server.Requests("/missing").size() == 1; });
        // The report is shown before the dialog takes its next message.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    ShowPodcastsDialog(RecordReport);
    user.join();

    EXPECT_EQ(seen.subscriptions, 2);
    EXPECT_EQ(seen.firstSubscription, L"Broken Cast");  // in the database's order
    EXPECT_TRUE(seen.extended);
    EXPECT_EQ(seen.episodes, (std::vector<std::wstring>{L"One (01 Jan 2024) - First & finestSecond line", L"Two"}));
    EXPECT_EQ(seen.description, L"First & finest\r\n\r\nSecond line\r\n\r\n");
    EXPECT_EQ(gReportCaption, L"Podcast Load Failed");
    EXPECT_EQ(gReportText.rfind(L"Feed URL:\r\n" + server.Url("/missing") + L"\r\n\r\nHTTP status: 404\r\n", 0), 0u)
        << WideToUtf8(gReportText);

    ShutdownSpeechQueue();
    DestroyWindow(owner);
    gMainWindow = nullptr;
    DbClose();
    scratch::RemoveTree(folder);
}
