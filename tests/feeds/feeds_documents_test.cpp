// Whole documents through the readers: RSS feeds (enclosures, CDATA,
// entities, Atom, broken items), OPML lists read and written, chapter lists,
// directory answers, and the fetch report's layout for each kind of failure.
#include <gtest/gtest.h>

#include <string>

#include "online/feeds/fetch_report.h"
#include "online/feeds/opml.h"
#include "online/feeds/podcast_json.h"
#include "online/feeds/rss_feed.h"
#include "online/feeds/wide_utf8.h"

using namespace feeds;

// Feeds a full RSS document through ParseFeed, then a table of damaged or foreign documents,
// checking the title flag, the raw item count and the episodes kept.
TEST(FeedDocuments, RssFeedsGiveTitleEpisodesAndCounts)
{
    // The image's nested title must not become the channel title; single-quoted attributes are
    // read; one item lacks audio and another has an empty title.
    const wchar_t* rss =
        L"<?xml version=\"1.0\"?><rss><channel><title>Talk &amp; More</title>"
        L"<image><title>logo</title></image>"
        L"<item><title>One</title><description><![CDATA[<p>First &amp; best</p>]]></description>"
        L"<pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate><guid isPermaLink=\"false\">\n  id-1 &amp; x </guid>"
        L"<enclosure url=\"http://h/1.mp3\" length=\"1\" type=\" audio/mpeg \"/>"
        L"<podcast:chapters url=\"http://h/1.json?a=1&amp;b=2\" type=\"application/json+chapters\"/></item>"
        L"<item><title>No audio</title></item>"
        L"<item><title></title><enclosure url=\"http://h/untitled.mp3\"/></item>"
        L"<item><title>Two</title><enclosure url='http://h/2.m4a'/>"
        L"<podcast:chapters url='http://h/2.json'/></item>"
        L"</channel></rss>";
    ParsedFeed feed = ParseFeed(rss);
    EXPECT_TRUE(feed.hasChannelTitle);
    EXPECT_EQ(feed.channelTitle, L"Talk & More");
    // itemTags counts all four item tags, but only two survive because an episode needs both a
    // non-empty title and an enclosure address.
    EXPECT_EQ(feed.itemTags, 4);
    ASSERT_EQ(feed.episodes.size(), 2u);
    EXPECT_EQ(feed.episodes[0].title, L"One");
    // The CDATA section keeps its markup unescaped, and the test still expects the entity inside
    // it to come out as a plain ampersand.
    EXPECT_EQ(feed.episodes[0].description, L"<p>First & best</p>");
    EXPECT_EQ(feed.episodes[0].pubDate, L"Mon, 01 Jan 2024 10:00:00 GMT");
    EXPECT_EQ(feed.episodes[0].enclosureUrl, L"http://h/1.mp3");
    // Attribute values are entity-decoded too, so the chapters address gets a real ampersand
    // between its query parameters.
    EXPECT_EQ(feed.episodes[0].chaptersUrl, L"http://h/1.json?a=1&b=2");
    // The guid loses its leading newline and blanks and its trailing blank, and the entity in it
    // is decoded.
    EXPECT_EQ(feed.episodes[0].guid, L"id-1 & x");
    // The enclosure type is trimmed of its surrounding blanks.
    EXPECT_EQ(feed.episodes[0].enclosureType, L"audio/mpeg");
    EXPECT_EQ(feed.episodes[1].enclosureUrl, L"http://h/2.m4a");
    // Missing guid and type come back as empty strings rather than failing the episode.
    EXPECT_EQ(feed.episodes[1].guid, L"");
    EXPECT_EQ(feed.episodes[1].enclosureType, L"");
    EXPECT_EQ(feed.episodes[1].chaptersUrl, L"http://h/2.json");

    // hasTitle, items and kept are compared with hasChannelTitle, itemTags and the episode count
    // of each body.
    struct Broken {
        const wchar_t* body;
        bool hasTitle;
        int items;
        size_t kept;
    } const broken[] = {
        // A channel without items leaves the caller's title alone.
        {L"<rss><channel><title>Empty</title></channel></rss>", false, 0, 0},
        // A last item without its end is counted but kept by nobody.
        {L"<channel><title>C</title><item><title>A</title><enclosure url=\"u\"/>", false, 1, 0},
        // The channel's own title counts wherever it stands.
        {L"<channel><item><title>A</title><enclosure url=\"u\"/></item><title>Late</title></channel>", true, 1, 1},
        // Atom: entries are not items.
        {L"<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom</title><entry><title>E</title>"
         L"<link rel=\"enclosure\" href=\"http://h/e.mp3\"/></entry></feed>",
         false, 0, 0},
        {L"", false, 0, 0},
    };
    // Each failure prints the body as UTF-8 so the failing case can be identified.
    for (const Broken& b : broken) {
        ParsedFeed f = ParseFeed(b.body);
        EXPECT_EQ(f.hasChannelTitle, b.hasTitle) << WideToUtf8Bytes(b.body);
        EXPECT_EQ(f.itemTags, b.items) << WideToUtf8Bytes(b.body);
        EXPECT_EQ(f.episodes.size(), b.kept) << WideToUtf8Bytes(b.body);
    }
    // The title after the item still wins, matching the true flag of that case.
    EXPECT_EQ(ParseFeed(broken[2].body).channelTitle, L"Late");
}

// Reads an OPML list, writes one, and reads the written bytes back to the same entries.
TEST(FeedDocuments, OpmlReadAndWrittenBackExactly)
{
    // The grouping outline has no feed address, the second feed uses lower-case xmlurl and a title
    // attribute, and the last has neither text nor title.
    const wchar_t* opml =
        L"<opml version=\"2.0\"><body>"
        L"<outline text=\"Group\">"
        L"  <outline type=\"rss\" text=\"Rock &amp; Roll &#233;\" xmlUrl=\"http://h/f.xml?a=1&amp;b=2\"/>"
        L"  <outline title='By title' xmlurl='http://h/lower.xml'/>"
        L"</outline>"
        L"<outline xmlUrl=\"http://h/untitled.xml\"/>"
        L"</body></opml>";
    // Three entries, not four: the group outline carries no address and is not returned, while its
    // children are.
    std::vector<OpmlEntry> entries = ParseOpmlFeeds(opml);
    ASSERT_EQ(entries.size(), 3u);
    // Both the named entity and the numeric one for é are decoded.
    EXPECT_EQ(entries[0].title, L"Rock & Roll \xE9");
    EXPECT_EQ(entries[0].feedUrl, L"http://h/f.xml?a=1&b=2");
    EXPECT_EQ(entries[1].title, L"By title");
    EXPECT_EQ(entries[1].feedUrl, L"http://h/lower.xml");
    // A feed outline without text or title is kept with an empty title.
    EXPECT_EQ(entries[2].title, L"");

    // Quotes, apostrophes, angle brackets, ampersands and a non-ASCII letter test the writer's
    // escaping.
    std::vector<OpmlEntry> subscriptions = {
        {L"It's \"quoted\" <b>", L"https://h/f?a=1&b='2'"},
        {L"Caf\xE9", L"http://h/c.xml"},
    };
    // The output starts with the UTF-8 byte order mark, and é is written as its two UTF-8 bytes.
    std::string written = BuildOpmlDocument(subscriptions);
    // In the text attribute the apostrophe becomes &apos;, but inside the double-quoted xmlUrl it
    // stays literal and only the ampersand is escaped.
    EXPECT_EQ(written,
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<opml version=\"2.0\">\n"
              "  <head>\n"
              "    <title>Velmora Podcast Subscriptions</title>\n"
              "  </head>\n"
              "  <body>\n"
              "    <outline type=\"rss\" text=\"It&apos;s &quot;quoted&quot; &lt;b&gt;\" "
              "xmlUrl=\"https://h/f?a=1&amp;b='2'\"/>\n"
              "    <outline type=\"rss\" text=\"Caf\xC3\xA9\" xmlUrl=\"http://h/c.xml\"/>\n"
              "  </body>\n"
              "</opml>\n");
    // An empty subscription list still yields a document, just with no outline elements.
    EXPECT_EQ(BuildOpmlDocument({}).find("<outline"), std::string::npos);

    // What was written comes back as it went out.
    std::vector<OpmlEntry> back = ParseOpmlFeeds(Utf8BytesToWide(written.substr(3)));
    // substr(3) drops the three byte order mark bytes before converting back to wide text.
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].title, subscriptions[i].title) << i;
        EXPECT_EQ(back[i].feedUrl, subscriptions[i].feedUrl) << i;
    }
}

// Chapter JSON cases: missing fields default to zero and empty, the order is the document's, and
// anything unreadable gives an empty list.
TEST(FeedDocuments, ChapterLists)
{
    // expected holds start seconds and title pairs, compared in order.
    struct Case {
        const wchar_t* json;
        std::vector<ChapterEntry> expected;
    } const cases[] = {
        {L"{\"version\":\"1.2.0\",\"chapters\":[{\"startTime\":0,\"title\":\"Intro\"},"
         L"{\"startTime\": 90.5, \"title\": \"Middle\", \"img\": \"http://h/i.png\"},"
         L"{\"title\":\"No start\"},{\"startTime\":1e2}]}",
         {{0, L"Intro"}, {90.5, L"Middle"}, {0, L"No start"}, {100, L""}}},
        // Braces, brackets and quotes inside strings belong to the string;
        // escapes are read.
        {L"{\"chapters\":[{\"startTime\":5,\"title\":\"a } b ] \\\"c\\\" caf\\u00e9 \\ud83d\\ude00\"},"
         L"{\"startTime\":6,\"title\":\"{x}\"}]}",
         {{5, std::wstring(L"a } b ] \"c\" caf\xE9 ") +
                  (sizeof(wchar_t) == 2 ? std::wstring(L"\xD83D\xDE00") : std::wstring(1, wchar_t(0x1F600)))},
          {6, L"{x}"}}},
        // Document order, not sorted; a nested list is found.
        {L"{\"data\":{\"chapters\":[{\"startTime\":30},{\"startTime\":10}]}}", {{30, L""}, {10, L""}}},
        // A list cut off keeps what was complete.
        {L"{\"chapters\":[{\"startTime\":1,\"title\":\"A\"},{\"startTime\":2,\"ti", {{1, L"A"}}},
        {L"{\"chapters\":[]}", {}},
        {L"{\"other\":[{\"startTime\":1}]}", {}},
        {L"not json", {}},
        {L"", {}},
        // A document of one bare value.
        {L"\"chapters\"", {}},
        {L"12", {}},
        {L"true", {}},
    };
    // The size is asserted first, so the element loop never indexes past either list.
    for (const Case& c : cases) {
        std::vector<ChapterEntry> got = ParseChapterDocument(c.json);
        ASSERT_EQ(got.size(), c.expected.size()) << WideToUtf8Bytes(c.json);
        for (size_t i = 0; i < got.size(); ++i) {
            // EXPECT_DOUBLE_EQ allows the 90.5 and 1e2 starts to differ in their last bits.
            EXPECT_DOUBLE_EQ(got[i].startSeconds, c.expected[i].startSeconds) << i;
            EXPECT_EQ(got[i].title, c.expected[i].title) << i;
        }
    }
    // Nesting too deep to follow ends the reading without a crash.
    std::wstring deep = L"{\"chapters\":" + std::wstring(100000, L'[') + std::wstring(100000, L']') + L"}";
    // One hundred thousand nested brackets must stop the reader and return an empty list rather
    // than exhaust the stack.
    EXPECT_TRUE(ParseChapterDocument(deep).empty());
}

// Reads directory search answers and checks how search terms are encoded for a query.
TEST(FeedDocuments, DirectoryAnswersAndSearchTerms)
{
    // Each result's feed comes from its own object: the second has none and
    // must not borrow its neighbours'.
    const wchar_t* answer =
        L"{\"resultCount\":4,\"results\":["
        L"{\"wrapperType\":\"track\",\"collectionName\":\"Rock \\u0026 Roll\",\"artistName\":\"Band\","
        L"\"feedUrl\":\"https:\\/\\/h\\/rock.xml\"},"
        L"{\"collectionName\":\"No feed\",\"artistName\":\"Nobody\"},"
        L"{\"collectionName\":\"Quote \\\"this\\\"\",\"feedUrl\":\"https://h/q.xml\"},"
        L"{\"feedUrl\":\"https://h/nameless.xml\"}"
        L"]}";
    // Of four results only two have both a collection name and a feed; the unicode escape and the
    // escaped slashes are decoded.
    std::vector<PodcastSearchResult> results = ParseDirectoryAnswer(answer);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].name, L"Rock & Roll");
    EXPECT_EQ(results[0].feedUrl, L"https://h/rock.xml");
    EXPECT_EQ(results[0].artist, L"Band");
    EXPECT_EQ(results[1].name, L"Quote \"this\"");
    EXPECT_EQ(results[1].feedUrl, L"https://h/q.xml");
    // The second kept result has no artistName, so its artist stays empty instead of taking a
    // neighbour's.
    EXPECT_EQ(results[1].artist, L"");
    EXPECT_TRUE(ParseDirectoryAnswer(L"{\"results\":[]}").empty());
    EXPECT_TRUE(ParseDirectoryAnswer(L"<html>error</html>").empty());
    // A truncated answer yields nothing, even though its one result already had a name and a feed.
    EXPECT_TRUE(ParseDirectoryAnswer(L"{\"results\":[{\"collectionName\":\"Cut\",\"feedUrl\":\"x\"").empty());

    // Spaces become plus signs, non-ASCII letters are percent-encoded as UTF-8 bytes, and hyphen,
    // dot, underscore and tilde pass through.
    struct Term {
        const wchar_t* in;
        const wchar_t* out;
    } const terms[] = {
        {L"rock & roll", L"rock+%26+roll"},
        {L"caf\xE9", L"caf%C3%A9"},
        {L"a-b.c_d~e", L"a-b.c_d~e"},
        {L"100%/?=#+", L"100%25%2F%3F%3D%23%2B"},
        {L"", L""},
    };
    for (const Term& t : terms)
        EXPECT_EQ(UrlEncodeTerm(t.in), t.out) << WideToUtf8Bytes(t.in);
}

// Formats the fetch report for a rejected scheme, a network error with and without system text, an
// HTTP failure, and a page with items but no episodes.
TEST(FeedDocuments, FetchReportLayoutForEachFailure)
{
    // With no HTTP status set the report says the request was not reached, and the counts print as
    // zero.
    FeedFetchReport scheme;
    scheme.errorText = L"Unsupported URL scheme (expected http:// or https://)";
    EXPECT_EQ(FormatFetchReport(L"ftp://h/f.xml", scheme),
              L"Feed URL:\r\nftp://h/f.xml\r\n\r\n"
              L"HTTP status: (not reached)\r\n"
              L"Error: Unsupported URL scheme (expected http:// or https://)\r\n"
              L"Bytes received: 0\r\n"
              L"<item> tags in XML: 0\r\n"
              L"Episodes extracted (had audio URL + title): 0\r\n");

    FeedFetchReport refused;
    // A network error prints its code, then the system text after a dash.
    refused.networkError = 12029;
    refused.errorText = L"system text";
    EXPECT_EQ(FormatFetchReport(L"http://h/", refused),
              L"Feed URL:\r\nhttp://h/\r\n\r\n"
              L"HTTP status: (not reached)\r\n"
              L"Network error: 12029 - system text\r\n"
              L"Bytes received: 0\r\n"
              L"<item> tags in XML: 0\r\n"
              L"Episodes extracted (had audio URL + title): 0\r\n");
    // Without system text the line holds only the code.
    refused.errorText.clear();
    EXPECT_NE(FormatFetchReport(L"u", refused).find(L"\r\nNetwork error: 12029\r\n"), std::wstring::npos);

    FeedFetchReport status;
    status.httpStatus = 404;
    status.bytesReceived = 9;
    // The preview is appended unchanged after a blank line, so its lone newline is not turned into
    // CR LF.
    status.responsePreview = L"Not\nfound";
    EXPECT_EQ(FormatFetchReport(L"http://h/f", status),
              L"Feed URL:\r\nhttp://h/f\r\n\r\n"
              L"HTTP status: 404\r\n"
              L"Bytes received: 9\r\n"
              L"<item> tags in XML: 0\r\n"
              L"Episodes extracted (had audio URL + title): 0\r\n"
              L"\r\nResponse preview (first 400 chars):\r\nNot\nfound");

    // Three item tags with no episodes extracted; the preview appears because a status was
    // received.
    FeedFetchReport noItems;
    noItems.httpStatus = 200;
    noItems.bytesReceived = 5;
    noItems.itemTags = 3;
    noItems.episodesExtracted = 0;
    noItems.responsePreview = L"<rss>";
    EXPECT_EQ(FormatFetchReport(L"http://h/f", noItems),
              L"Feed URL:\r\nhttp://h/f\r\n\r\n"
              L"HTTP status: 200\r\n"
              L"Bytes received: 5\r\n"
              L"<item> tags in XML: 3\r\n"
              L"Episodes extracted (had audio URL + title): 0\r\n"
              L"\r\nResponse preview (first 400 chars):\r\n<rss>");
}
