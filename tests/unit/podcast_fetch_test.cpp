// Podcast feeds, chapters, the directory and OPML files against loopback
// servers and real files: what a user is told when a feed will not load,
// credentials for one fetch, and files that come back as they went out.
#include "http_test_server.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/text.h"
#include "online/endpoints.h"
#include "online/podcast_directory.h"
#include "online/podcast_feed.h"
#include "online/feeds/fetch_report.h"
#include "test_files.h"

namespace {

using test_files::ReadBytes;

using http_test::Route;
using http_test::Server;

Route Raw(http_test::RawAnswer answer)
{
    Route route;
    route.raw = std::move(answer);
    return route;
}

Route Text(const std::string& body, const std::string& type = "application/rss+xml")
{
    Route route;
    route.body = body;
    route.contentType = type;
    return route;
}

std::string Feed(const std::wstring& base)
{
    std::string b = WideToUtf8(base);
    return "<?xml version=\"1.0\"?><rss><channel><title>Loopback Cast</title>"
           "<item><title>First &amp; best</title><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>"
           "<enclosure url=\"" +
           b +
           "/ep1.mp3?a=1&amp;b=2\" type=\"audio/mpeg\"/>"
           "<podcast:chapters url=\"" +
           b +
           "/ep1.json\" type=\"application/json+chapters\"/>"
           "<description><![CDATA[<p>Hello</p>]]></description></item>"
           "<item><title>No audio</title></item>"
           "</channel></rss>";
}

std::wstring Base(const Server& server)
{
    std::wstring url = server.Url("/");
    return url.substr(0, url.size() - 1);
}

// The report's lines without the preview that follows them.
std::wstring ReportFor(const std::wstring& url, const std::wstring& user = L"", const std::wstring& password = L"")
{
    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    feeds::FeedFetchReport report;
    EXPECT_FALSE(FetchPodcastFeed(url, title, episodes, user, password, &report));
    std::wstring text = feeds::FormatFetchReport(url, report);
    size_t preview = text.find(L"\r\nResponse preview");
    return preview == std::wstring::npos ? text : text.substr(0, preview);
}

}  // namespace

TEST(PodcastFetch, FeedOnItsOwnPortWithSchemeInCapitals)
{
    Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/feed", Text(Feed(Base(server))));
    server.Add("/ep1.json", Text("{\"version\":\"1.2.0\",\"chapters\":[{\"startTime\":0,\"title\":\"Intro\"},"
                                 "{\"startTime\":61.5,\"title\":\"News &amp; more\"}]}",
                                 "application/json"));
    std::wstring url = server.Url("/feed");
    url.replace(0, 4, L"HTTP");  // the scheme is taken ignoring case; the port is not 80

    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    feeds::FeedFetchReport report;
    ASSERT_TRUE(FetchPodcastFeed(url, title, episodes, L"", L"", &report));
    EXPECT_EQ(title, L"Loopback Cast");
    ASSERT_EQ(episodes.size(), 1u);
    EXPECT_EQ(episodes[0].title, L"First & best");
    EXPECT_EQ(episodes[0].enclosureUrl, Base(server) + L"/ep1.mp3?a=1&b=2");
    EXPECT_EQ(report.httpStatus, 200u);
    EXPECT_EQ(report.itemTags, 2);
    EXPECT_EQ(report.episodesExtracted, 1);

    std::vector<Chapter> chapters;
    ASSERT_TRUE(FetchPodcastChapters(episodes[0].chaptersUrl, chapters));
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_DOUBLE_EQ(chapters[1].startSeconds, 61.5);
    EXPECT_EQ(chapters[1].title, L"News &amp; more");  // JSON text, not XML: nothing to decode
    EXPECT_FALSE(FetchPodcastChapters(L"", chapters));
}

TEST(PodcastFetch, ReportLayoutForEachFailure)
{
    Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/page", Text("<html><body>Not a feed</body></html>", "text/html"));
    server.Add("/gone", Raw([](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>&) {
                   ws.SendAll(client, "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops");
               }));

    EXPECT_EQ(ReportFor(L"ftp://127.0.0.1/feed"),
              L"Feed URL:\r\nftp://127.0.0.1/feed\r\n\r\nHTTP status: (not reached)\r\n"
              L"Error: Unsupported URL scheme (expected http:// or https://)\r\nBytes received: 0\r\n"
              L"<item> tags in XML: 0\r\nEpisodes extracted (had audio URL + title): 0\r\n");

    // Wine words system errors its own way: the layout and the code are ours.
    std::wstring refused = ReportFor(server.ClosedPortUrl("/feed"));
    std::wstring head = L"Feed URL:\r\n" + server.ClosedPortUrl("/feed") +
                        L"\r\n\r\nHTTP status: (not reached)\r\n"
                        L"Network error: ";
    EXPECT_EQ(refused.rfind(head, 0), 0u) << WideToUtf8(refused);
    EXPECT_NE(refused.find(L"\r\nBytes received: 0\r\n<item> tags in XML: 0\r\n"), std::wstring::npos);

    EXPECT_EQ(ReportFor(server.Url("/gone")),
              L"Feed URL:\r\n" + server.Url("/gone") +
                  L"\r\n\r\nHTTP status: 500\r\nBytes received: 4\r\n"
                  L"<item> tags in XML: 0\r\nEpisodes extracted (had audio URL + title): 0\r\n");

    std::wstring url = server.Url("/page");
    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    feeds::FeedFetchReport report;
    EXPECT_FALSE(FetchPodcastFeed(url, title, episodes, L"", L"", &report));
    EXPECT_EQ(feeds::FormatFetchReport(url, report),
              L"Feed URL:\r\n" + url +
                  L"\r\n\r\nHTTP status: 200\r\nBytes received: 36\r\n<item> tags in XML: 0\r\n"
                  L"Episodes extracted (had audio URL + title): 0\r\n\r\n"
                  L"Response preview (first 400 chars):\r\n<html><body>Not a feed</body></html>");
}

TEST(PodcastFetch, CredentialsServeOneFetchAndNeverCrossANetworkInClear)
{
    Server server;
    ASSERT_TRUE(server.Ready());
    std::string feed = Feed(Base(server));
    Route guarded = Raw(
        [feed](http_test::Sockets& ws, SOCKET client, const std::string& request, const std::atomic<bool>&) {
            // "listener:secret"
            if (request.find("Authorization: Basic bGlzdGVuZXI6c2VjcmV0\r\n") == std::string::npos)
                ws.SendAll(client,
                           "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cast\"\r\n"
                           "Content-Length: 0\r\nConnection: close\r\n\r\n");
            else
                ws.SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(feed.size()) +
                                       "\r\nConnection: close\r\n\r\n" + feed);
        });
    server.Add("/private", guarded);
    std::wstring url = server.Url("/private");

    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    ASSERT_TRUE(FetchPodcastFeed(url, title, episodes, L"listener", L"secret", nullptr));
    EXPECT_EQ(title, L"Loopback Cast");
    // Without them the server's refusal is what the report shows (a new
    // path: WinINet keeps answered challenges for the process).
    // Without them the server's refusal is what the report shows (another
    // server: WinINet keeps an answered challenge for the process).
    Server other;
    ASSERT_TRUE(other.Ready());
    other.Add("/private", guarded);
    feeds::FeedFetchReport report;
    EXPECT_FALSE(FetchPodcastFeed(other.Url("/private"), title, episodes, L"", L"", &report));
    EXPECT_EQ(report.httpStatus, 401u);
    struct Case {
        const wchar_t* url;
        bool allowed;
    } cases[] = {
        {L"https://feeds.example.com/x", true}, {L"HTTPS://feeds.example.com/x", true},
        {L"http://127.0.0.1:8080/x", true},     {L"http://localhost/x", true},
        {L"http://feeds.example.com/x", false}, {L"http://127.0.0.1.example.com/x", false},
        {L"ftp://127.0.0.1/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CredentialsAllowedFor(c.url), c.allowed) << WideToUtf8(c.url);

    size_t before = server.RequestCount();
    std::wstring refused = ReportFor(L"http://feeds.example.invalid/x", L"listener", L"secret");
    EXPECT_NE(refused.find(L"\r\nError: A user name and password are sent only over https://\r\n"), std::wstring::npos);
    EXPECT_EQ(server.RequestCount(), before);
}

TEST(PodcastDirectory, SearchSendsTheTermAndTakesEachResultsOwnFeed)
{
    Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/search",
               Text("{\"resultCount\":3,\"results\":["
                    "{\"collectionName\":\"Rock Talk\",\"artistName\":\"Ann\",\"feedUrl\":\"https://a.example/rss\"},"
                    "{\"collectionName\":\"No Feed Here\",\"artistName\":\"Bob\"},"
                    "{\"feedUrl\":\"https://c.example/rss\",\"collectionName\":\"Caf\\u00e9 Hour\"}]}",
                    "application/json"));
    SetEndpointBase(ENDPOINT_PODCAST_SEARCH, Base(server));

    std::vector<PodcastSearchResult> results;
    ASSERT_TRUE(SearchITunesPodcasts(L"rock & roll \u00e9", results));
    std::vector<std::string> heads = server.Requests("/search");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("GET /search?term=rock+%26+roll+%C3%A9&media=podcast&limit=25 HTTP/1.1\r\n", 0), 0u)
        << heads[0];
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].name, L"Rock Talk");
    EXPECT_EQ(results[0].artist, L"Ann");
    EXPECT_EQ(results[1].feedUrl, L"https://c.example/rss");
    EXPECT_TRUE(results[1].artist.empty());

    server.Add("/search", Text("{\"resultCount\":0,\"results\":[]}", "application/json"));
    EXPECT_FALSE(SearchITunesPodcasts(L"nothing", results));
    EXPECT_TRUE(results.empty());
}

TEST(PodcastOpml, ExportIsExactAndImportBringsItBack)
{
    std::wstring folder = scratch::FreshFolder(L"opml.files");
    std::wstring path = folder + L"\\podcasts.opml";
    std::vector<PodcastSubscription> subscriptions(2);
    subscriptions[0].name = L"Tom's \"Best\" <Cast> & Co";
    subscriptions[0].feed_url = L"https://a.example/rss?x=1&y='2'";
    subscriptions[1].name = L"Caf\u00e9";
    subscriptions[1].feed_url = L"http://b.example/feed";
    ASSERT_TRUE(ExportOpmlFile(path, subscriptions));
    EXPECT_EQ(ReadBytes(path),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
              "    <title>Velmora Podcast Subscriptions</title>\n  </head>\n  <body>\n"
              "    <outline type=\"rss\" text=\"Tom&apos;s &quot;Best&quot; &lt;Cast&gt; &amp; Co\" "
              "xmlUrl=\"https://a.example/rss?x=1&amp;y='2'\"/>\n"
              "    <outline type=\"rss\" text=\"Caf\xC3\xA9\" xmlUrl=\"http://b.example/feed\"/>\n"
              "  </body>\n</opml>\n");
    EXPECT_EQ(GetFileAttributesW((path + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);

    std::vector<feeds::OpmlEntry> back = ReadOpmlFeeds(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].title, subscriptions[0].name);
    EXPECT_EQ(back[0].feedUrl, subscriptions[0].feed_url);
    EXPECT_EQ(back[1].title, L"Caf\u00e9");

    // A folder that is not there: nothing written, the old file untouched.
    EXPECT_FALSE(ExportOpmlFile(folder + L"\\missing\\x.opml", subscriptions));
    EXPECT_TRUE(ReadOpmlFeeds(folder + L"\\none.opml").empty());

    // A big list is read whole up to 10 MiB; one byte more is refused.
    std::string big = "<opml><body><outline text=\"Big\" xmlUrl=\"https://big.example/rss\"/><!--";
    std::string tail = "--></body></opml>";
    big.append(kMaxOpmlBytes - big.size() - tail.size(), 'x');
    big += tail;
    for (size_t extra : {size_t(0), size_t(1)}) {
        std::wstring bigPath = folder + L"\\big" + std::to_wstring(extra) + L".opml";
        std::ofstream out(std::string(bigPath.begin(), bigPath.end()), std::ios::binary);
        out << big << std::string(extra, ' ');
        out.close();
        EXPECT_EQ(ReadOpmlFeeds(bigPath).size(), extra == 0 ? 1u : 0u) << extra;
    }
    scratch::RemoveTree(folder);
}
