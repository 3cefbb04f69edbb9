// uses: desktop_and_sink, resources
// The Podcasts dialog while it waits on the network, on a real window with
// a loopback server: a feed added by URL whose server stops halfway is
// reported and stored nowhere, and Escape or the Close button end a load
// that has stalled at once.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "dialog_driver.h"
#include "online/podcast_dialog.h"
#include "radio_test_support.h"
#include "resources/podcasts_ids.h"
#include "unmanaged_windows.h"

using Texts = std::vector<std::string>;
using namespace radio_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new RadioEnvironment);

// The text view's last caption and text (UI thread).
std::wstring gReportCaption, gReportText;

void RecordReport(const std::wstring& caption, const std::wstring& text)
{
    gReportCaption = caption;
    gReportText = text;
}

std::string Feed()
{
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Whole Cast</title>";
    for (int n = 1; n <= 30; ++n)
        feed += "<item><title>Episode " + std::to_string(n) + "</title><description>Notes of episode " +
                std::to_string(n) + ", long enough to matter.</description><enclosure url=\"https://media.example/" +
                std::to_string(n) + ".mp3\" type=\"audio/mpeg\"/></item>";
    return feed + "</channel></rss>";
}

std::vector<std::string> Subscriptions()
{
    std::vector<std::string> names;
    for (const PodcastSubscription& s : DbListPodcastSubscriptions())
        names.push_back(Utf8(s.name) + "=" + Utf8(s.feed_url));
    return names;
}

void AddByUrl(dialog_driver::Script& script, const std::wstring& url)
{
    script.OnDialog(L"Podcasts", [](HWND d) { dialog_driver::Press(d, IDC_PODCAST_ADD_URL); });
    script.OnDialog(L"Add Podcast", [url](HWND d) {
        SetDlgItemTextW(d, IDC_ADD_PODCAST_URL, url.c_str());
        dialog_driver::Press(d, IDOK);
    });
}

}  // namespace

TEST(PodcastWaits, AFeedCutHalfwayIsReportedAndStoredNowhere)
{
    const std::string feed = Feed();
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    http_test::Route half;
    half.raw = [&](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
        ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n" + feed.substr(0, 1500));
    };
    server.Add("/half", half);
    http_test::Route whole;
    whole.body = feed;
    whole.contentType = "application/rss+xml";
    server.Add("/whole", whole);
    NewSpeech();

    dialog_driver::Script script;
    AddByUrl(script, server.Url("/half"));
    script.When(
        "the report of the cut feed",
        [] { return gReportCaption.empty() ? nullptr : dialog_driver::FindDialog(L"Podcasts"); },
        [&](HWND) {
            EXPECT_EQ(InTurn(NewSpeech()), "Fetching feed, Failed to fetch feed");
            EXPECT_EQ(gReportCaption, L"Podcast Fetch Failed");
            EXPECT_NE(
                gReportText.find(L"\r\nHTTP status: 200\r\nError: The feed was cut off: its channel never ends\r\n"
                                 L"Bytes received: 1500\r\n"),
                std::wstring::npos)
                << Utf8(gReportText);
            EXPECT_EQ(Subscriptions(), Texts{});
        });
    // The whole feed is subscribed under its own title.
    AddByUrl(script, server.Url("/whole"));
    script.When(
        "the whole feed subscribed",
        [] { return DbListPodcastSubscriptions().empty() ? nullptr : dialog_driver::FindDialog(L"Podcasts"); },
        [](HWND d) { dialog_driver::Press(d, IDCANCEL); });
    EXPECT_TRUE(script.Run([] { ShowPodcastsDialog(RecordReport); }, 30000));
    EXPECT_EQ(Subscriptions(), Texts{"Whole Cast=" + Utf8(server.Url("/whole"))});
    EXPECT_EQ(InTurn(NewSpeech()), "Fetching feed, Podcast added");
    EXPECT_EQ(server.Requests("/half").size(), 1u);
}

TEST(PodcastWaits, EscapeOrCloseEndsAStalledLoadAtOnce)
{
    // Headers and the start of a feed, then nothing for a minute.
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    http_test::Route stalled;
    stalled.raw = [](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
        ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n<rss><channel><title>S");
        for (int tick = 0; tick < 600 && !stop; ++tick)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    server.Add("/stalled", stalled);
    for (const PodcastSubscription& s : DbListPodcastSubscriptions())
        DbDeletePodcastSubscription(s.id);
    ASSERT_GE(DbInsertPodcastSubscription(L"Stalled Cast", server.Url("/stalled"), L""), 1);

    struct Case {
        const char* how;
        void (*end)(HWND dialog);
    } const cases[] = {
        {"Escape",
         [](HWND d) { PostMessageW(GetDlgItem(d, IDC_PODCAST_EPISODES), WM_KEYDOWN, VK_ESCAPE, 0x00010001); }},
        {"the Close button",
         [](HWND d) { PostMessageW(GetDlgItem(d, IDCANCEL), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        size_t asked = server.Requests("/stalled").size();
        std::atomic<HWND> dialog{nullptr};
        dialog_driver::Script script;
        script.OnDialog(L"Podcasts", [&](HWND d) {
            dialog = d;
            HWND subscriptions = GetDlgItem(d, IDC_PODCAST_SUBSCRIPTIONS);
            SendMessageW(subscriptions, LB_SETCURSEL, 0, 0);
            dialog_driver::PressKey(subscriptions, VK_RETURN);
        });
        // The user gives up once the load has begun and stalled.
        std::chrono::steady_clock::time_point pressed;
        std::thread user([&] {
            for (int tick = 0; tick < 200 && server.Requests("/stalled").size() == asked; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            pressed = std::chrono::steady_clock::now();
            c.end(dialog);
        });
        EXPECT_TRUE(script.Run([] { ShowPodcastsDialog(RecordReport); }, 20000));
        auto closed = std::chrono::steady_clock::now();
        user.join();
        EXPECT_EQ(server.Requests("/stalled").size(), asked + 1);
        // At once: long before the stall would have ended it (30 s).
        EXPECT_LT(closed - pressed, std::chrono::seconds(10));
        NewSpeech();
    }
}
