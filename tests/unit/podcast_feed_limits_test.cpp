// Feeds as real servers serve them, against a loopback server: a 20 MiB
// feed loads whole; a feed whose server stops halfway (with or without
// announcing its length) is a failed fetch whose report says so, never a
// shorter list; one cut by the size limit, the stall time-out or the
// deadline fails with a report naming that limit; a feed that has moved is
// read against the address it came from, in the encoding it declares, and
// so is an OPML file on disk.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "foundation/text.h"
#include "online/podcast_feed.h"
#include "online/podcast_fetch.h"
#include "scratch_folder.h"

namespace {

using http_test::Route;

// An item as a long-running show writes it, its show notes in HTML.
std::string Item(int n)
{
    std::string notes = "<p>Episode " + std::to_string(n) + " of the show. ";
    while (notes.size() < 3800)
        notes += "We talk about the week's news, answer listeners' letters &amp; play a song. ";
    return "<item><title>Episode " + std::to_string(n) +
           "</title><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>"
           "<guid isPermaLink=\"false\">show-" +
           std::to_string(n) +
           "</guid>"
           "<description><![CDATA[" +
           notes +
           "</p>]]></description>"
           "<enclosure url=\"https://media.example/show/" +
           std::to_string(n) +
           ".mp3\" length=\"41000000\" type=\"audio/mpeg\"/><itunes:duration>3600</itunes:duration></item>\n";
}

std::string Feed(int items)
{
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Long Runner</title>\n";
    for (int n = items; n >= 1; --n)
        feed += Item(n);
    return feed + "</channel></rss>\n";
}

// The report's lines without the preview that follows them.
std::wstring ReportLines(const std::wstring& url, const feeds::FeedFetchReport& report)
{
    std::wstring text = feeds::FormatFetchReport(url, report);
    return text.substr(0, text.find(L"\r\nResponse preview"));
}

}  // namespace

TEST(PodcastFeedLimits, ATwentyMebibyteFeedLoadsWhole)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    Route route;
    route.body = Feed(5200);
    route.contentType = "application/rss+xml";
    ASSERT_GT(route.body.size(), 20u << 20);
    server.Add("/feed", route);

    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    feeds::FeedFetchReport report;
    ASSERT_TRUE(FetchPodcastFeed(server.Url("/feed"), title, episodes, L"", L"", &report));
    EXPECT_EQ(title, L"Long Runner");
    ASSERT_EQ(episodes.size(), 5200u);
    EXPECT_EQ(episodes.front().title, L"Episode 5200");
    EXPECT_EQ(episodes.back().title, L"Episode 1");
    EXPECT_EQ(episodes.back().enclosureUrl, L"https://media.example/show/1.mp3");
    EXPECT_EQ(report.bytesReceived, route.body.size());
    EXPECT_EQ(report.itemTags, 5200);
}

TEST(PodcastFeedLimits, AServerThatStopsHalfwayIsAFailureNotAShorterList)
{
    const std::string feed = Feed(40);
    const std::string half = feed.substr(0, feed.size() / 2);
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    // It announces the whole length, sends half and closes.
    Route announced;
    announced.raw = [&](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
        ws.SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
                               std::to_string(feed.size()) + "\r\nConnection: close\r\n\r\n" + half);
    };
    server.Add("/announced", announced);
    // It sends no length, so that its close seems to end the body.
    Route unannounced;
    unannounced.raw = [&](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
        ws.SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n" + half);
    };
    server.Add("/unannounced", unannounced);

    std::wstring title = L"kept";
    std::vector<PodcastEpisode> episodes;
    feeds::FeedFetchReport report;
    EXPECT_FALSE(FetchPodcastFeed(server.Url("/announced"), title, episodes, L"", L"", &report));
    EXPECT_TRUE(episodes.empty());
    EXPECT_EQ(title, L"kept");
    std::wstring lines = ReportLines(server.Url("/announced"), report);
    EXPECT_EQ(
        lines.rfind(L"Feed URL:\r\n" + server.Url("/announced") + L"\r\n\r\nHTTP status: 200\r\nNetwork error: ", 0),
        0u)
        << WideToUtf8(lines);
    EXPECT_NE(lines.find(L" - The connection ended before the whole answer arrived\r\nBytes received: " +
                         std::to_wstring(half.size()) +
                         L"\r\n<item> tags in XML: 0\r\nEpisodes extracted (had audio URL + title): 0\r\n"),
              std::wstring::npos)
        << WideToUtf8(lines);

    // The reader still counts what the half holds, for the report.
    auto count = [&](const std::string& mark) {
        int n = 0;
        for (size_t at = half.find(mark); at != std::string::npos; at = half.find(mark, at + 1))
            ++n;
        return n;
    };
    episodes.assign(3, PodcastEpisode());
    report = feeds::FeedFetchReport();
    EXPECT_FALSE(FetchPodcastFeed(server.Url("/unannounced"), title, episodes, L"", L"", &report));
    EXPECT_TRUE(episodes.empty());
    EXPECT_EQ(title, L"kept");
    EXPECT_EQ(ReportLines(server.Url("/unannounced"), report),
              L"Feed URL:\r\n" + server.Url("/unannounced") +
                  L"\r\n\r\nHTTP status: 200\r\nError: The feed was cut off: its channel never ends\r\n"
                  L"Bytes received: " +
                  std::to_wstring(half.size()) + L"\r\n<item> tags in XML: " + std::to_wstring(count("<item>")) +
                  L"\r\nEpisodes extracted (had audio URL + title): " + std::to_wstring(count("</item>")) + L"\r\n");
}

TEST(PodcastFeedLimits, AFeedCutByALimitFailsAndItsReportNamesTheLimit)
{
    // A feed may take what long-running shows need on a slow line.
    PodcastFetchLimits feedLimits = FeedFetchLimits(nullptr);
    EXPECT_GE(feedLimits.maxBodyBytes, uint64_t(64) << 20);
    EXPECT_EQ(feedLimits.stallTimeoutMs, 30000u);
    EXPECT_GE(feedLimits.totalTimeoutMs, 5u * 60 * 1000);

    const std::string feed = Feed(600);
    ASSERT_GT(feed.size(), 2u << 20);
    auto head = [&] {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
               std::to_string(feed.size()) + "\r\nConnection: close\r\n\r\n";
    };
    auto wait = [](const std::atomic<bool>& stop, int ms) {
        for (int waited = 0; waited < ms && !stop; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    Route large;
    large.body = feed;
    large.contentType = "application/rss+xml";
    server.Add("/large", large);
    // Half the feed, then nothing for ten seconds, then the rest.
    Route stalled;
    stalled.raw = [&](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
        if (!ws.SendAll(client, head() + feed.substr(0, feed.size() / 2)))
            return;
        wait(stop, 10000);
        ws.SendAll(client, feed.substr(feed.size() / 2));
    };
    server.Add("/stalled", stalled);
    // Moving all the time, a few kilobytes every fifth of a second.
    Route dripping;
    dripping.raw = [&](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
        if (!ws.SendAll(client, head()))
            return;
        for (size_t at = 0; at < feed.size() && !stop; at += 4096) {
            if (!ws.SendAll(client, feed.substr(at, 4096)))
                return;
            wait(stop, 200);
        }
    };
    server.Add("/dripping", dripping);

    struct Case {
        const char* path;
        void (*limit)(PodcastFetchLimits&);
        const wchar_t* reason;
    } const cases[] = {
        {"/large", [](PodcastFetchLimits& l) { l.maxBodyBytes = 1u << 20; },
         L"The answer is larger than 1 MiB, the most that is read"},
        {"/stalled", [](PodcastFetchLimits& l) { l.stallTimeoutMs = 2000; }, L"Nothing arrived for 2 seconds"},
        {"/dripping", [](PodcastFetchLimits& l) { l.totalTimeoutMs = 3000; },
         L"The whole answer did not arrive within 3 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PodcastFetchLimits limits;
        c.limit(limits);
        std::wstring url = server.Url(c.path);
        feeds::FeedFetchReport report;
        auto started = std::chrono::steady_clock::now();
        PodcastFetchResult fetched = FetchUrlWithCredentials(url, L"", L"", &report, limits);
        // Ended by its limit, long before the server would have finished.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
        EXPECT_FALSE(fetched.ok);
        EXPECT_TRUE(fetched.body.empty());
        std::wstring lines = ReportLines(url, report);
        EXPECT_EQ(lines.rfind(L"Feed URL:\r\n" + url + L"\r\n\r\nHTTP status: 200\r\n", 0), 0u) << WideToUtf8(lines);
        EXPECT_NE(lines.find(std::wstring(c.reason) + L"\r\nBytes received: "), std::wstring::npos)
            << WideToUtf8(lines);
    }
    // Whole, the same feed is read in full.
    PodcastFetchResult whole = FetchUrlWithCredentials(server.Url("/large"), L"", L"", nullptr, PodcastFetchLimits());
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.body.size(), feed.size());
}

TEST(PodcastFeedLimits, AMovedLatin1FeedIsReadAgainstItsNewAddressAsItDeclares)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    Route moved;
    moved.raw = [](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
        ws.SendAll(client,
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: /shows/caf%C3%A9/feed.xml\r\n"
                   "Content-Length: 0\r\nConnection: close\r\n\r\n");
    };
    server.Add("/old/rss", moved);
    Route feed;
    feed.contentType = "application/rss+xml";
    feed.body =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss version=\"2.0\"><channel>"
        "<title>Caf\xE9 Cr\xE8me</title>"
        "<item><title>\xC9mission \xE0 c\xF4t\xE9</title><enclosure url=\"sons/1.mp3\"/>"
        "<podcast:chapters url=\"../chapitres/1.json\"/></item>"
        "<item><title>Deux</title><enclosure url=\"/sons/2.mp3\"/></item></channel></rss>";
    server.Add("/shows/caf%C3%A9/feed.xml", feed);

    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    ASSERT_TRUE(FetchPodcastFeed(server.Url("/old/rss"), title, episodes, L"", L"", nullptr));
    EXPECT_EQ(title, L"Caf\u00e9 Cr\u00e8me");
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[0].title, L"\u00c9mission \u00e0 c\u00f4t\u00e9");
    EXPECT_EQ(episodes[0].enclosureUrl, server.Url("/shows/caf%C3%A9/sons/1.mp3"));
    EXPECT_EQ(episodes[0].chaptersUrl, server.Url("/shows/chapitres/1.json"));
    EXPECT_EQ(episodes[1].enclosureUrl, server.Url("/sons/2.mp3"));

    std::wstring folder = scratch::FreshFolder(L"opml.latin1");
    std::wstring path = folder + L"\\list.opml";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string opml =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<opml version=\"1.0\"><body>"
        "<outline text=\"Caf\xE9 Cr\xE8me\" type=\"rss\" xmlUrl=\"https://cafecreme.example/podcast.xml\"/>"
        "</body></opml>\n";
    DWORD written = 0;
    WriteFile(file, opml.data(), DWORD(opml.size()), &written, nullptr);
    CloseHandle(file);
    std::vector<feeds::OpmlEntry> entries = ReadOpmlFeeds(path);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, L"Caf\u00e9 Cr\u00e8me");
    EXPECT_EQ(entries[0].feedUrl, L"https://cafecreme.example/podcast.xml");
    scratch::RemoveTree(folder);
}
