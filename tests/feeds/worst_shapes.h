// The worst shapes of what the online services send, one or more for each
// reader: a document of about the asked size in the shape that would cost a
// reader time or memory growing faster than the document (a search from
// each tag to the end, a tree of every value), with what the reader must
// make of it. The readers' test reads each at a few MB, where such a
// reader would run into the test's time limit; readers_bench prints their
// time at 1, 2 and 4 MB.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "online/feeds/opml.h"
#include "online/feeds/podcast_json.h"
#include "online/feeds/rss_feed.h"
#include "online/feeds/station_answers.h"
#include "online/feeds/wide_utf8.h"
#include "online/feeds/xml_scan.h"
#include "tests/reader_shape.h"

namespace shapes {

// "N episodes, first: title | address" of a feed.
inline std::string FeedSummary(const feeds::ParsedFeed& feed)
{
    // The summary always starts with Count's text for the episode count; with no episodes that
    // text is all there is, which the DOCTYPE shape expects as "0 episodes".
    std::string s = Count("episodes", feed.episodes.size());
    // The first episode's title and enclosure address are added only when there is one, since
    // reading episodes[0] needs that check.
    if (!feed.episodes.empty())
        s += ", first: " + feeds::WideToUtf8Bytes(feed.episodes[0].title) + " | " +
             feeds::WideToUtf8Bytes(feed.episodes[0].enclosureUrl);
    return s;
}

// Reads a feed as raw document bytes, the way a download arrives: DecodeXmlDocument turns them
// into text, ParseFeed reads it along with the feed's own address, and FeedSummary reduces the
// result to a line that can be compared with the shape's expected text.
inline std::string ReadFeedBytes(const std::string& document)
{
    return FeedSummary(feeds::ParseFeed(feeds::DecodeXmlDocument(document), L"https://a.example/feed.xml"));
}

// A reader of text as the program hands it over, by how many of `what`
// it gave.
template <auto Read>
std::function<std::string(const std::string&)> CountOf(const char* what)
{
    // Read takes wide text, so the UTF-8 document is converted first. Only the size of what Read
    // returns is counted, so any reader whose result has size() fits. The lambda keeps only the
    // `what` pointer, so it must outlive the function; string literals do.
    return [what](const std::string& text) { return Count(what, Read(feeds::Utf8BytesToWide(text)).size()); };
}

// Wraps the given items in an RSS 2.0 channel with a fixed title, so each feed shape only builds
// what goes between the channel tags.
inline std::string Feed(const std::string& items)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Shapes</title>" + items + "</channel></rss>";
}

// One item body, with a title and an enclosure address. kOneEpisode is the summary FeedSummary
// gives when exactly one such item is read: count 1, title T, and that address.
inline const std::string kEpisode = "<title>T</title><enclosure url=\"https://a.example/e.mp3\"/>";
inline const std::string kOneEpisode = "1 episodes, first: T | https://a.example/e.mp3";

// Each Shape is a name, a maker that builds a document of about the asked size and fills in
// `expected`, and a reader. The optional trailing true marks the two JSON shapes whose held memory
// the test also bounds.
inline std::vector<Shape> FeedShapes()
{
    return {
        {"feed: opening tags, then as many end tags that match none",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // Half the budget goes to opening tags. The end tags below ask for four bytes per
             // counted opening tag, the length of "</b>", so there are as many end tags as opening
             // tags and none of them matches.
             std::string opening = Repeat("<a>", bytes / 2, n);
             std::string ends = Repeat("</b>", n * 4, n);
             expected = kOneEpisode;
             return Feed("<item>" + kEpisode + opening + ends + "</item>");
         },
         ReadFeedBytes},
        {"feed: elements nested as deep as the document is long",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string opening = Repeat("<p>", bytes / 2, n);
             std::string closing = Repeat("</p>", n * 4, n);
             expected = kOneEpisode;
             // Every <p> sits inside the description, nested one level deeper than the last, and
             // the item must still yield the single kEpisode episode.
             return Feed("<item>" + kEpisode + "<description>" + opening + closing + "</description></item>");
         },
         ReadFeedBytes},
        {"feed: a title of character references without their ';'",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // The expected title is the repeated text unchanged: an "&#" with no ';' stays as
             // written and is not dropped.
             std::string title = Repeat("&#", bytes, n);
             expected = "1 episodes, first: " + title + " | https://a.example/e.mp3";
             return Feed("<item><title>" + title + "</title><enclosure url=\"https://a.example/e.mp3\"/></item>");
         },
         ReadFeedBytes},
        {"feed: a title of CDATA pieces and comments",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string title = Repeat("<![CDATA[x]]><!-- - -->", bytes, n);
             // The expected title is one 'x' per repeat. CDATA content is kept as text, and the
             // comments add nothing to it.
             expected = "1 episodes, first: " + std::string(n, 'x') + " | https://a.example/e.mp3";
             return Feed("<item><title>" + title + "</title><enclosure url=\"https://a.example/e.mp3\"/></item>");
         },
         ReadFeedBytes},
        {"feed: items",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string items = Repeat("<item>" + kEpisode + "</item>", bytes, n);
             // Every repeat is a whole item, so the expected count is n and the first item still
             // gives T and its address.
             expected = Count("episodes", n) + ", first: T | https://a.example/e.mp3";
             return Feed(items);
         },
         ReadFeedBytes},
        {"feed: enclosures without an address before the one with it",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // The many enclosures with an empty url come before kEpisode's. The expected summary
             // has kEpisode's address, so the empty ones do not stand as the episode's enclosure.
             std::string empty = Repeat("<enclosure url=\"\" type=\"audio/mpeg\"/>", bytes, n);
             expected = kOneEpisode;
             return Feed("<item>" + empty + kEpisode + "</item>");
         },
         ReadFeedBytes},
        {"feed: a DOCTYPE whose subset never ends",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // Zero episodes are expected. The "]>" inside the quoted entity value and the
             // apostrophe inside the comment do not end the DOCTYPE subset, so the feed that
             // follows stays inside it and is never read as a feed.
             expected = "0 episodes";
             return "<!DOCTYPE rss [" + Repeat("<!-- it's --><!ENTITY a \"]>\">", bytes, n) +
                    Feed("<item>" + kEpisode + "</item>");
         },
         ReadFeedBytes},
        {"OPML: outlines",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string outlines = Repeat("<outline type=\"rss\" text=\"F\" xmlUrl=\"https://a.example/f.xml\"/>",
                                           bytes, n);
             expected = Count("feeds", n);
             return "<opml><body>" + outlines + "</body></opml>";
         },
         [](const std::string& document) {
             return Count("feeds", feeds::ParseOpmlFeeds(feeds::DecodeXmlDocument(document)).size());
         }},
        {"OPML: a title of '&' without a ';'",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string title = Repeat("&", bytes, n);
             // The expected title is the same run of bare '&' characters, kept as written.
             expected = "1 feeds, first: " + title;
             return "<opml><body><outline text=\"" + title + "\" xmlUrl=\"https://a.example/f.xml\"/></body></opml>";
         },
         [](const std::string& document) {
             std::vector<feeds::OpmlEntry> entries = feeds::ParseOpmlFeeds(feeds::DecodeXmlDocument(document));
             return Count("feeds", entries.size()) +
                    (entries.empty() ? "" : ", first: " + feeds::WideToUtf8Bytes(entries[0].title));
         }},
        {"chapters: a long list",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string list = Repeat("{\"startTime\":1.5,\"title\":\"C\"},", bytes, n);
             // The list holds n repeats plus a closing chapter that has only a startTime. That
             // chapter also counts, which gives n + 1.
             expected = Count("chapters", n + 1);
             return "{\"version\":\"1.2.0\",\"chapters\":[" + list + "{\"startTime\":2}]}";
         },
         CountOf<feeds::ParseChapterDocument>("chapters")},
        {"chapters: small values that a tree would keep",
         [](size_t bytes, std::string& expected) {
             size_t n;
             expected = "1 chapters";
             // Arrays holding a number and an empty object stand among the chapters. Only the
             // final chapter counts, and the trailing true makes the test bound the memory the
             // reader holds on this document.
             return "{\"chapters\":[" + Repeat("[0,{}],", bytes, n) + "{\"startTime\":2}]}";
         },
         CountOf<feeds::ParseChapterDocument>("chapters"), true},
        {"podcast directory: results",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string results = Repeat("{\"collectionName\":\"P\",\"feedUrl\":\"https://h/f.xml\"},", bytes, n);
             expected = Count("podcasts", n);
             // The trailing empty object has no name or feed address and is not counted, so the
             // result is exactly n podcasts.
             return "{\"resultCount\":1,\"results\":[" + results + "{}]}";
         },
         CountOf<feeds::ParseDirectoryAnswer>("podcasts")},
        {"podcast directory: small values that a tree would keep",
         [](size_t bytes, std::string& expected) {
             size_t n;
             expected = "1 podcasts";
             // The numbers and empty arrays before the one real result are not podcasts. With the
             // trailing true, the memory bound applies here too.
             return "{\"results\":[" + Repeat("0,[],", bytes, n) +
                    "{\"collectionName\":\"P\",\"feedUrl\":\"https://h/f.xml\"}]}";
         },
         CountOf<feeds::ParseDirectoryAnswer>("podcasts"), true},
        {"OPML directory: outlines closed by an end tag",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string outlines = Repeat(
                 "<outline type=\"audio\" text=\"S\" URL=\"http://t/a/b/c/d/e/f/g/h/i/j/k\"></outline>", bytes, n);
             expected = Count("stations", n);
             return "<opml><body>" + outlines + "</body></opml>";
         },
         CountOf<feeds::ReadTuneInAnswer>("stations")},
        {"OPML directory: one group of stations",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string outlines = Repeat("<outline type=\"audio\" text=\"S\" URL=\"http://t/s\"/>", bytes, n);
             expected = Count("stations", n);
             return "<opml><body><outline text=\"Group\">" + outlines + "</outline></body></opml>";
         },
         CountOf<feeds::ReadTuneInAnswer>("stations")},
        {"OPML directory: groups nested as deep as the answer is long",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string opening = Repeat("<outline text=\"G\">", bytes * 2 / 3, n);
             // "</outline>" is ten characters, so n * 10 bytes closes each of the n groups opened
             // above, a third less budget having gone to the openings.
             std::string closing = Repeat("</outline>", n * 10, n);
             // However deep the nesting goes, the single audio outline at its bottom is the only
             // station.
             expected = Count("stations", 1);
             return "<opml><body>" + opening + "<outline type=\"audio\" text=\"S\" URL=\"http://t/s\"/>" + closing +
                    "</body></opml>";
         },
         CountOf<feeds::ReadTuneInAnswer>("stations")},
        {"community directory: stations",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string stations = Repeat(
                 "{\"changeuuid\":\"x\",\"name\":\"S\",\"url\":\"http://s\",\"bitrate\":128},", bytes, n);
             expected = Count("stations", n);
             // The trailing empty object has no name or url and is not counted as a station.
             return "[" + stations + "{}]";
         },
         CountOf<feeds::ReadRadioBrowserAnswer>("stations")},
        {"iHeartRadio: stations",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string stations = Repeat("{\"id\":1,\"name\":\"S\",\"city\":\"C\"},", bytes, n);
             expected = Count("stations", n);
             // The trailing empty hit has no id or name and is not counted, so n stations are
             // expected.
             return "{\"hits\":[" + stations + "{}]}";
         },
         CountOf<feeds::ReadIHeartAnswer>("stations")},
        {"community directory: countries",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string countries = Repeat("{\"name\":\"C\",\"stationcount\":1},", bytes, n);
             expected = Count("countries", n);
             // Each repeat is one country object; the trailing empty object is not counted.
             return "[" + countries + "{}]";
         },
         CountOf<feeds::ReadCountryNames>("countries")},
    };
}

}  // namespace shapes
