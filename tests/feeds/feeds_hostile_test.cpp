// Feeds and OPML lists written to trip a reader that scans for markers
// instead of reading XML: each case is a whole document as bytes, through
// the same decoding and reading the program does, with every episode (or
// subscription) a listener should end up with written out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/feeds/opml.h"
#include "online/feeds/podcast_json.h"
#include "online/feeds/rss_feed.h"
#include "online/feeds/station_answers.h"
#include "online/feeds/web_address.h"
#include "online/feeds/wide_utf8.h"
#include "online/feeds/xml_scan.h"

using namespace feeds;

namespace {

constexpr const char* kFeedUrl = "https://casts.example.org/shows/dig/feed.xml";

// Wraps a channel body in an RSS 2.0 root so each case writes only what sits inside the channel;
// it adds no XML declaration, so cases that declare an encoding put one in front themselves.
std::string Channel(const std::string& inside)
{
    // The closing tags come last, so any cut of this string before "</channel>" leaves a channel
    // that was opened and never closed, which the truncation checks at the end of the first test
    // rely on.
    return "<rss version=\"2.0\"><channel>" + inside + "</channel></rss>";
}

// Items carry no attributes and are joined by plain concatenation, so several in a row form one
// channel body in document order.
std::string Item(const std::string& inside) { return "<item>" + inside + "</item>"; }

// "title | audio address" for each episode kept, and " | chapters address"
// when it has one.
std::vector<std::string> Episodes(const ParsedFeed& feed)
{
    // The result is compared as a whole vector, so both the order and the number of kept episodes
    // must match the expectation.
    std::vector<std::string> lines;
    // Every field goes back to UTF-8 bytes so it can be compared with the tables' UTF-8 literals;
    // the chapters part is added only when chaptersUrl is non-empty.
    for (const PodcastEpisode& e : feed.episodes)
        lines.push_back(WideToUtf8Bytes(e.title) + " | " + WideToUtf8Bytes(e.enclosureUrl) +
                        (e.chaptersUrl.empty() ? "" : " | " + WideToUtf8Bytes(e.chaptersUrl)));
    return lines;
}

// The document as UTF-16 bytes in that order, with its byte order mark.
std::string Utf16(const std::string& utf8, bool bigEndian)
{
    // The byte order mark goes first, FE FF for big-endian and FF FE for little-endian, so the
    // decoder can choose the byte order before reading any text.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The UTF-8 text is widened first, so each wchar_t is one unit of the platform's wide string;
    // with a two-byte wchar_t a character beyond U+FFFF already arrives as two surrogates and
    // passes through unchanged.
    for (wchar_t c : Utf8BytesToWide(utf8)) {
        std::u16string units;
        // A split is needed only where wchar_t holds whole code points; for U+1F3A7, 0x1F3A7 -
        // 0x10000 = 0xF3A7, giving 0xD800 + 0x3C = 0xD83C and 0xDC00 + 0x3A7 = 0xDFA7.
        if (sizeof(wchar_t) > 2 && c >= 0x10000)
            units = {char16_t(0xD800 + ((c - 0x10000) >> 10)), char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))};
        else
            units = {char16_t(c)};
        for (char16_t u : units) {
            // Each 16-bit unit splits into a high and a low byte; big-endian writes high first and
            // little-endian low first, so 'é' (0x00E9) becomes 00 E9 or E9 00.
            char high = char(u >> 8), low = char(u & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
    }
    return bytes;
}

// A publisher's own declarations before the feed: a comment with an
// apostrophe, entities whose values hold quotes, brackets and markup, and
// a chain of entities that would grow without end if expanded.
const std::string kDoctype =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n  <!-- the publisher's own entities -->\n"
    "  <!ENTITY show \"Dig's \"Weekly\" ]>\">\n  <!ENTITY lol \"lol\">\n"
    "  <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n  <?pi ]> ?>\n"
    // Markup inside the subset is no part of the document.
    "  <!ENTITY item \"a > b <item><title>Fake</title><enclosure url='https://a.example/f.mp3'/></item>\">\n"
    "  <!ENTITY outline \"a > b <outline text='Fake' xmlUrl='https://a.example/f.xml'/>\">\n]>\n";

}  // namespace

// Each case is a whole document as bytes, paired with the channel title and the exact episode
// lines expected from it.
TEST(HostileFeeds, EachFieldIsTheItemsOwnAndReadAsXml)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* channelTitle;
        std::vector<std::string> episodes;
    };
    // An item is expected to vanish when none of its enclosures yields an address (Trailer, and C
    // in the first-usable case); other elements' url or href attributes are never used in place of
    // a missing one.
    const Case cases[] = {
        {"an enclosure without a url never takes a later element's",
         Channel("<title>Dig</title>" +
                 Item("<title>Trailer</title><enclosure length=\"0\" type=\"audio/mpeg\"/>"
                      "<media:thumbnail url=\"https://img.example/t.jpg\"/>"
                      "<podcast:chapters url=\"https://c.example/t.json\"/>") +
                 Item("<title>Ep 1</title><itunes:image href=\"https://img.example/1.jpg\"/>"
                      "<enclosure type=\"audio/mpeg\" url='https://a.example/1.mp3'/>"
                      "<media:content url=\"https://img.example/1-wide.jpg\"/>")),
         "Dig",
         {"Ep 1 | https://a.example/1.mp3"}},
        {"attributes in every legal form, addresses trimmed",
         Channel("<title>Dig</title>" + Item("<title>A</title><enclosure url = \"https://a.example/a.mp3\" />") +
                 Item("<title>B</title><enclosure\n  length='1'\n  url='\n   https://a.example/b.mp3\t\n'/>") +
                 Item("<title>C</title><enclosure url=\"https://a.example/c.mp3?x=&gt;1&amp;y=2\" type=\"a>b\"/>")),
         "Dig",
         {"A | https://a.example/a.mp3", "B | https://a.example/b.mp3", "C | https://a.example/c.mp3?x=>1&y=2"}},
        {"relative addresses against the feed's own",
         Channel("<title>Dig</title>" + Item("<title>1</title><enclosure url=\"ep1.mp3\"/>") +
                 Item("<title>2</title><enclosure url=\"/media/ep2.mp3\"/>") +
                 Item("<title>3</title><enclosure url=\"../../archive/./ep3.m4a?dl=1\"/>") +
                 Item("<title>4</title><enclosure url=\"//cdn.example.net/ep4.mp3\"/>")),
         "Dig",
         {"1 | https://casts.example.org/shows/dig/ep1.mp3", "2 | https://casts.example.org/media/ep2.mp3",
          "3 | https://casts.example.org/archive/ep3.m4a?dl=1", "4 | https://cdn.example.net/ep4.mp3"}},
        {"paths of this computer are never made into web addresses",
         Channel("<title>Dig</title>" + Item("<title>Drive</title><enclosure url=\"C:\\Users\\me\\x.mp3\"/>") +
                 Item("<title>Share</title><enclosure url=\"\\\\server\\share\\x.mp3\"/>") +
                 Item("<title>File</title><enclosure url=\"file:///C:/x.mp3\"/>")),
         "Dig",
         {"Drive | C:\\Users\\me\\x.mp3", "Share | \\\\server\\share\\x.mp3", "File | file:///C:/x.mp3"}},
        {"the channel's own title, not its image's or an item's, wherever it stands",
         Channel("<image><url>https://img.example/c.jpg</url><title>Cover art</title></image>" +
                 Item("<title>Ep</title><enclosure url=\"https://a.example/e.mp3\"/>") + "<title>The Dig</title>"),
         "The Dig",
         {"Ep | https://a.example/e.mp3"}},
        {"titles with characters beyond U+FFFF and their blanks collapsed",
         Channel("<title>\n   Dig \t Weekly\n</title>" +
                 Item("<title>Launch &#128640; &#x1F3A7;\n      and   more  </title>"
                      "<enclosure url=\"https://a.example/l.mp3\"/>") +
                 Item("<title><![CDATA[  Q&A:\n  <live>  ]]></title><enclosure url=\"https://a.example/q.mp3\"/>")),
         "Dig Weekly",
         {"Launch \xF0\x9F\x9A\x80 \xF0\x9F\x8E\xA7 and more | https://a.example/l.mp3",
          "Q&A: <live> | https://a.example/q.mp3"}},
        {"markup inside comments and CDATA is no markup",
         Channel(
             "<!-- <item><title>Old</title><enclosure url=\"https://a.example/old.mp3\"/></item> --><title>Dig</title>" +
             Item("<title>New</title><description><![CDATA[<enclosure url=\"https://evil.example/x.mp3\"/>"
                  "</item> Don't miss it]]></description><enclosure url=\"https://a.example/new.mp3\"/>")),
         "Dig",
         {"New | https://a.example/new.mp3"}},
        {"an HTML description left unclosed ends with its item",
         Channel("<title>Dig</title>" + Item("<title>Br</title><description>one<br>two<p>three</description>"
                                             "<enclosure url=\"https://a.example/br.mp3\"/>")),
         "Dig",
         {"Br | https://a.example/br.mp3"}},
        {"ISO-8859-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
             Channel("<title>Caf\xE9 Cr\xE8me</title>" +
                     Item("<title>\xC9mission sp\xE9"
                          "ciale \xBE</title><enclosure url=\"https://a.example/e.mp3\"/>")),
         "Caf\xC3\xA9 Cr\xC3\xA8me",
         {"\xC3\x89mission sp\xC3\xA9"
          "ciale \xC2\xBE | https://a.example/e.mp3"}},
        {"Windows-1252 declared, in single quotes and capitals",
         "<?xml version='1.0' encoding='WINDOWS-1252'?>" +
             Channel("<title>Ledger \x96 Money</title>" +
                     Item("<title>\x93Save\x94 \x80"
                          "100 Don\x92t\x85</title><enclosure url=\"https://a.example/s.mp3\"/>")),
         "Ledger \xE2\x80\x93 Money",
         {"\xE2\x80\x9CSave\xE2\x80\x9D \xE2\x82\xAC"
          "100 Don\xE2\x80\x99t\xE2\x80\xA6 | https://a.example/s.mp3"}},
        {"a DOCTYPE's internal subset is skipped whole; its entities stay as written",
         kDoctype + Channel("<title>Dig</title>" + Item("<title>&show; &lol2; &amp; more</title>"
                                                        "<enclosure url=\"https://a.example/d.mp3\"/>")),
         "Dig",
         {"&show; &lol2; & more | https://a.example/d.mp3"}},
        {"UTF-16 little-endian with its byte order mark",
         Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
                   Channel("<title>Caf\xC3\xA9</title>" + Item("<title>\xF0\x9F\x8E\xA7 \xC3\xA9t\xC3\xA9</title>"
                                                               "<enclosure url=\"https://a.example/le.mp3\"/>")),
               false),
         "Caf\xC3\xA9",
         {"\xF0\x9F\x8E\xA7 \xC3\xA9t\xC3\xA9 | https://a.example/le.mp3"}},
        {"UTF-16 big-endian with its byte order mark",
         Utf16(Channel("<title>Dig</title>" + Item("<title>Big \xE2\x80\x93 end</title>"
                                                   "<enclosure url=\"https://a.example/be.mp3\"/>")),
               true),
         "Dig",
         {"Big \xE2\x80\x93 end | https://a.example/be.mp3"}},
        {"a text is every text and CDATA piece in order; comments are no text",
         Channel("<title>Dig<!-- draft --></title>" +
                 Item("<title><![CDATA[Part 1]]> &amp; <![CDATA[Part 2]]></title>"
                      "<enclosure url=\"https://a.example/p.mp3\"/>") +
                 Item("<title>Episode 5: <![CDATA[Q&A]]></title><enclosure url=\"https://a.example/q.mp3\"/>") +
                 Item("<title>Draft<!-- x --> title</title><enclosure url=\"https://a.example/t.mp3\"/>")),
         "Dig",
         {"Part 1 & Part 2 | https://a.example/p.mp3", "Episode 5: Q&A | https://a.example/q.mp3",
          "Draft title | https://a.example/t.mp3"}},
        {"the first enclosure with a usable address counts",
         Channel("<title>Dig</title>" +
                 Item("<title>A</title><enclosure url=\"\"/><enclosure url=\"http://a/x.mp3\"/>"
                      "<enclosure url=\"http://a/y.mp3\"/>") +
                 Item("<title>B</title><enclosure url=\"  \" type=\"audio/mpeg\"/><enclosure/>"
                      "<enclosure url=\"C:\\b.mp3\"/><enclosure url='https://a.example/b.mp3'/>") +
                 Item("<title>C</title><enclosure url=\"\"/>")),
         "Dig",
         {"A | http://a/x.mp3", "B | https://a.example/b.mp3"}},
        {"a chapters address in either quote",
         Channel("<title>Dig</title>" +
                 Item("<title>S</title><enclosure url=\"https://a.example/s.mp3\"/>"
                      "<podcast:chapters url='https://c.example/s.json' type='application/json+chapters'/>") +
                 Item("<title>D</title><enclosure url=\"https://a.example/d.mp3\"/>"
                      "<podcast:chapters url=\"chapters/d.json\"/>")),
         "Dig",
         {"S | https://a.example/s.mp3 | https://c.example/s.json",
          "D | https://a.example/d.mp3 | https://casts.example.org/shows/dig/chapters/d.json"}},
        {"RSS 1.0: the items stand beside the channel",
         "<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns=\"http://purl.org/rss/1.0/\"><channel rdf:about=\"https://casts.example.org/\">"
         "<title>Dig in RDF</title><items><rdf:Seq><rdf:li resource=\"https://casts.example.org/1\"/></rdf:Seq>"
         "</items></channel><item rdf:about=\"https://casts.example.org/1\"><title>One</title>"
         "<enclosure url=\"https://a.example/1.mp3\"/></item></rdf:RDF>",
         "Dig in RDF",
         {"One | https://a.example/1.mp3"}},
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBF" + Channel("<title>Caf\xC3\xA9</title>" + Item("<title>\xC3\xA9t\xC3\xA9</title>"
                                                                      "<enclosure url=\"https://a.example/u.mp3\"/>")),
         "Caf\xC3\xA9",
         {"\xC3\xA9t\xC3\xA9 | https://a.example/u.mp3"}},
    };
    // All cases share one loop, so each failure has to name its case through the trace below.
    for (const Case& c : cases) {
        // Labels every failed expectation in this pass with the case description, since line
        // numbers alone would point at the shared loop.
        SCOPED_TRACE(c.what);
        // Bytes go through DecodeXmlDocument exactly as the program reads a download, so a byte
        // order mark or a declared encoding decides the decoding; the feed address is passed for
        // resolving relative addresses.
        ParsedFeed feed = ParseFeed(DecodeXmlDocument(c.bytes), Utf8BytesToWide(kFeedUrl));
        // Every case in the table has a channel title somewhere, including the one where it stands
        // after the items.
        EXPECT_TRUE(feed.hasChannelTitle);
        EXPECT_EQ(WideToUtf8Bytes(feed.channelTitle), c.channelTitle);
        EXPECT_EQ(Episodes(feed), c.episodes);
        // Each case document is complete, so none may be reported as cut short.
        EXPECT_FALSE(feed.cutShort);
    }

    // A feed cut off anywhere inside its channel says so.
    std::string whole = Channel("<title>Dig</title>" +
                                Item("<title>A</title><enclosure url=\"https://a.example/a.mp3\"/>") +
                                Item("<title>B</title><enclosure url=\"https://a.example/b.mp3\"/>"));
    // Cut points: 30 falls inside the channel's "<title>" tag, the "<item>" found from 40 is the
    // first item at 46 (just after the title), channelEnd leaves both items whole, and channelEnd
    // + 5 stops inside "</cha".
    size_t channelEnd = whole.find("</channel>");
    // Each cut leaves the channel open; streaming the cut into the message shows which one failed.
    for (size_t cut : {size_t(30), whole.find("<item>", 40), channelEnd, channelEnd + 5})
        EXPECT_TRUE(ParseFeed(Utf8BytesToWide(whole.substr(0, cut))).cutShort) << cut;
    // These calls pass wide text directly and give no feed address, since they test only
    // truncation; the whole document closes its channel.
    EXPECT_FALSE(ParseFeed(Utf8BytesToWide(whole)).cutShort);
    // A page with no channel at all is not called cut short either, so cutShort is expected for a
    // channel that started and did not end, not for any document lacking one.
    EXPECT_FALSE(ParseFeed(L"<html><body>Not a feed</body></html>").cutShort);
}

// Each case is an OPML document as bytes and the subscriptions expected from it, in document
// order.
TEST(HostileFeeds, OpmlListsReadAsXml)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> entries;  // "title | feed address"
    };
    // The comments case ends inside an unclosed comment with no closing body or opml tag, yet its
    // earlier outline is still expected, so a list cut short keeps the subscriptions read before
    // the cut.
    const Case cases[] = {
        {"a '>' inside a quoted value keeps its outline",
         "<opml><body><outline text=\"Tom > Jerry\" xmlUrl=\"https://a.example/tj.xml?x=>\"/></body></opml>",
         {"Tom > Jerry | https://a.example/tj.xml?x=>"}},
        {"blanks around '=' and single quotes",
         "<opml><body><outline text = 'Spaced' type = \"rss\" xmlUrl = 'https://a.example/s.xml' />"
         "<outline\n\ttitle='By title'\n\txmlurl='https://a.example/t.xml'/></body></opml>",
         {"Spaced | https://a.example/s.xml", "By title | https://a.example/t.xml"}},
        {"outlines in comments are not imported",
         "<opml><body><!-- old: <outline text=\"Gone\" xmlUrl=\"https://a.example/gone.xml\"/>"
         "<outline text=\"Gone too\" xmlUrl=\"https://a.example/gone2.xml\"/> -->"
         "<outline text=\"Kept\" xmlUrl=\"https://a.example/kept.xml\"/><!-- cut",
         {"Kept | https://a.example/kept.xml"}},
        {"a line break inside a value reads as a blank",
         "<opml><body><outline text=\"Two\r\nLines\" xmlUrl=\"https://a.example/two.xml\"/></body></opml>",
         {"Two Lines | https://a.example/two.xml"}},
        {"groups carry no feed; a text that only looks like an attribute is none",
         "<opml><body><outline text=\"Group xmlUrl='https://evil.example/'\">"
         "<outline text=\"Inner\" xmlUrl=\"https://a.example/in.xml\"/></outline></body></opml>",
         {"Inner | https://a.example/in.xml"}},
        {"ISO-8859-1 declared",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><opml><body>"
         "<outline text=\"Caf\xE9\" xmlUrl=\"https://a.example/c.xml\"/></body></opml>",
         {"Caf\xC3\xA9 | https://a.example/c.xml"}},
        {"a DOCTYPE's internal subset is skipped whole",
         kDoctype + "<opml><body><outline text=\"&show;\" xmlUrl=\"https://a.example/d.xml\"/></body></opml>",
         {"&show; | https://a.example/d.xml"}},
        {"UTF-16 little-endian with its byte order mark",
         Utf16("<opml><body><outline text=\"Caf\xC3\xA9\" xmlUrl=\"https://a.example/le.xml\"/></body></opml>", false),
         {"Caf\xC3\xA9 | https://a.example/le.xml"}},
        {"UTF-16 big-endian with its byte order mark",
         Utf16("<opml><body><outline text=\"Big\" xmlUrl=\"https://a.example/be.xml\"/></body></opml>", true),
         {"Big | https://a.example/be.xml"}},
    };
    // As with feeds, the bytes are decoded first, so the UTF-16 and ISO-8859-1 cases take the same
    // path as downloaded files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        // An outline with no feed address of its own, such as a group, is expected to add nothing,
        // even when its text looks like an attribute.
        for (const OpmlEntry& e : ParseOpmlFeeds(DecodeXmlDocument(c.bytes)))
            got.push_back(WideToUtf8Bytes(e.title) + " | " + WideToUtf8Bytes(e.feedUrl));
        EXPECT_EQ(got, c.entries);
    }
}

// Each service's answer goes to its own reader, and each record must keep only fields written in
// that record, not in a neighbour or a nested object.
TEST(HostileFeeds, ServiceAnswersGiveEachRecordItsOwnFields)
{
    // "name | address or id | place | bitrate" for each station kept.
    auto stations = [](const std::vector<StationSearchResult>& results) {
        // A station is shown by its url and stationId joined, as the expectations have one or the
        // other: a numeric or string id from iHeartRadio, a stream address from the rest.
        std::vector<std::string> lines;
        // An absent place gives an empty middle field, hence the two spaces in "|  |"; an absent
        // or unread bitrate prints as 0.
        for (const StationSearchResult& r : results)
            lines.push_back(WideToUtf8Bytes(r.name) + " | " + WideToUtf8Bytes(r.url + r.stationId) + " | " +
                            WideToUtf8Bytes(r.location) + " | " + std::to_string(r.bitrate));
        return lines;
    };
    // Podcast results keep only name and feed address; the reader is called on the answer text
    // directly.
    auto podcasts = [](const std::wstring& answer) {
        std::vector<std::string> lines;
        for (const PodcastSearchResult& r : ParseDirectoryAnswer(answer))
            lines.push_back(WideToUtf8Bytes(r.name) + " | " + WideToUtf8Bytes(r.feedUrl));
        return lines;
    };
    // The readers run while this table is built, so the trace set in the loop labels only
    // mismatched lines, not a failure inside a reader.
    struct Case {
        const char* what;
        std::vector<std::string> got;
        std::vector<std::string> expected;
    };
    // The expectations show the rules per service: an iHeartRadio id only as a number or string;
    // directory outlines only of type "audio" and with a text; "128k" read as 128 but the string
    // "96" as 0; url_resolved used when url is absent; an object cut off at the end dropped; a
    // podcast's first collectionName kept and a numeric one dropped.
    const Case cases[] = {
        {"iHeartRadio: an id that is null, true or an object names no station",
         stations(ReadIHeartAnswer(L"{\"hits\":[{\"id\":null,\"name\":\"Null\"},{\"id\":true,\"name\":\"True\"},"
                                   L"{\"id\":{\"v\":1},\"name\":\"Object\"},{\"id\" : 7 ,\"name\":\"Seven\"},"
                                   L"{\"id\":\"s8\",\"name\":\"Eight\"}]}")),
         {"Seven | 7 |  | 0", "Eight | s8 |  | 0"}},
        {"OPML directory: a station inside a group is named by its own text",
         stations(ReadTuneInAnswer(
             L"<opml><body><outline text=\"Jazz stations\" type=\"link\" URL=\"http://t/browse\">"
             L"<outline type=\"audio\" text=\"Child\" URL=\"http://t/child\" bitrate=\"64\"/>"
             L"<outline type=\"audio\" text=\"Second Child\" URL=\"http://t/second\"></outline></outline>"
             L"<outline type=\"audio\" URL=\"http://t/nameless\" subtext=\"text=&quot;x&quot;\"/>"
             L"</body></opml>")),
         {"Child | http://t/child |  | 64", "Second Child | http://t/second |  | 0"}},
        {"OPML directory: attributes as XML writes them, a place before the name",
         stations(ReadTuneInAnswer(L"<?xml version='1.0'?><!DOCTYPE opml [<!-- it's ours -->]><opml><body>"
                                   L"<!-- <outline type=\"audio\" text=\"Gone\" URL=\"http://t/gone\"/> -->"
                                   L"<outline subtext='Paris &amp; more' text = 'Jazz &amp;amp; Blues &#233;' "
                                   L"type='audio' URL='http://t/Tune.ashx?id=s1&amp;formats=mp3' bitrate='128k'/>"
                                   L"<outline type=\"audio-book\" text=\"Not radio\" URL=\"http://t/book\"/>"
                                   L"</body></opml>")),
         {"Jazz & Blues \xC3\xA9 | http://t/Tune.ashx?id=s1&formats=mp3 | Paris & more | 128"}},
        {"community directory: each object's own name and stream",
         stations(ReadRadioBrowserAnswer(L"[{\"name\":\"A}\",\"url\":\"http://s/a\",\"country\":\"FR\","
                                         L"\"bitrate\":\"96\"},{\"url\":\"http://s/nameless\"},"
                                         L"{\"name\":\"B\",\"url_resolved\":\"http://s/b\",\"bitrate\":128},"
                                         L"{\"name\":\"Cut\",\"url\":\"http://s/c")),
         {"A} | http://s/a | FR | 0", "B | http://s/b |  | 128"}},
        {"podcast directory: a result's feed is its own, never a neighbour's",
         podcasts(L"{\"results\":[{\"collectionName\":\"No feed\",\"more\":{\"feedUrl\":\"https://h/inner\"}},"
                  L"{\"collectionName\":\"Own\",\"feedUrl\":\"https://h/own\",\"collectionName\":\"Second\"},"
                  L"{\"collectionName\":7,\"feedUrl\":\"https://h/number\"}]}"),
         {"Own | https://h/own"}},
    };
    // The answers were parsed when the table was built; this loop only compares lines per case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(ReadCountryNames(L"[{\"name\":\"France\"},{\"name\":\"\"},{\"x\":{\"name\":\"Inner\"}},"
                               L"{\"name\":\"C\\u00f4te d'Ivoire\"}]"),
              (std::vector<std::wstring>{L"France", L"Inner", L"C\u00f4te d'Ivoire"}));
}

// The address tests cover two functions: which texts count as web addresses, and how a reference
// is resolved against a feed address.
TEST(HostileFeeds, WebAddressesAndRelativeOnes)
{
    // Only http and https in any letter case, followed by "//", are expected to count; file, ftp,
    // scheme-relative, rooted paths, a single slash, a leading blank and the empty text all fail.
    struct Address {
        const wchar_t* text;
        bool web;
    } const addresses[] = {
        {L"http://a.example/x", true},
        {L"HTTPS://a.example/x", true},
        {L"hTtP://a", true},
        {L"C:\\x.mp3", false},
        {L"\\\\server\\share\\x.mp3", false},
        {L"file:///C:/x.mp3", false},
        {L"FILE://server/x", false},
        {L"ftp://a.example/x", false},
        {L"//a.example/x", false},
        {L"/etc/passwd", false},
        {L"http:/a.example", false},
        {L" http://a.example", false},
        {L"", false},
    };
    // The address goes into the message as UTF-8 so a failure shows which text broke.
    for (const Address& a : addresses)
        EXPECT_EQ(IsWebAddress(a.text), a.web) << WideToUtf8Bytes(a.text);

    // The base has a query and a fragment so the cases can show which parts a reference keeps:
    // "?page=3" swaps only the query, "#t" keeps the query and swaps only the fragment.
    const std::wstring base = L"http://h.example/a/b/feed.xml?page=2#top";
    // Expected resolutions: dot segments removed, "../" beyond the root stopping at "/", and
    // "//cdn.example" taking the base's http; local paths, backslash paths, file addresses and the
    // empty text come back unchanged.
    struct Resolved {
        const wchar_t* reference;
        const wchar_t* expected;
    } const resolved[] = {
        {L"ep.mp3", L"http://h.example/a/b/ep.mp3"},
        {L"./ep.mp3", L"http://h.example/a/b/ep.mp3"},
        {L"../ep.mp3", L"http://h.example/a/ep.mp3"},
        {L"../../../../ep.mp3", L"http://h.example/ep.mp3"},
        {L"/ep.mp3?x=1#t", L"http://h.example/ep.mp3?x=1#t"},
        {L"//cdn.example/ep.mp3", L"http://cdn.example/ep.mp3"},
        {L"?page=3", L"http://h.example/a/b/feed.xml?page=3"},
        {L"#t", L"http://h.example/a/b/feed.xml?page=2#t"},
        {L"sub/./x/../ep.mp3", L"http://h.example/a/b/sub/ep.mp3"},
        {L"https://other.example/ep.mp3", L"https://other.example/ep.mp3"},
        // Never made into a web address.
        {L"C:\\x.mp3", L"C:\\x.mp3"},
        {L"\\\\server\\share\\x.mp3", L"\\\\server\\share\\x.mp3"},
        {L"sub\\x.mp3", L"sub\\x.mp3"},
        {L"file:///x.mp3", L"file:///x.mp3"},
        {L"", L""},
    };
    // The reference goes into the message so a failing row is named.
    for (const Resolved& r : resolved)
        EXPECT_EQ(ResolveAddress(base, r.reference), r.expected) << WideToUtf8Bytes(r.reference);
    // A base with no path is expected to gain a "/" before the reference rather than gluing it to
    // the host.
    EXPECT_EQ(ResolveAddress(L"https://h.example", L"ep.mp3"), L"https://h.example/ep.mp3");
    // With no base address the reference is expected back as written.
    EXPECT_EQ(ResolveAddress(L"", L"ep.mp3"), L"ep.mp3");
    // A base that is not a web address is expected not to be used, so the reference stays
    // relative.
    EXPECT_EQ(ResolveAddress(L"file:///C:/feeds/f.xml", L"ep.mp3"), L"ep.mp3");
}
