// The feed text readers as tables of exact inputs and outputs: element texts
// with their entity passes and enclosures as the feed reader gives them,
// attributes, the description's HTML turned into text, the episode line and
// file extensions.
#include <gtest/gtest.h>

#include <string>

#include "online/feeds/feed_text.h"
#include "online/feeds/rss_feed.h"
#include "online/feeds/xml_scan.h"

using namespace feeds;

namespace {

std::string Narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s += (c >= 32 && c < 127) ? char(c) : '?';
    return s;
}

// The episode of a feed holding one item with these children; an empty
// one when the item is not kept.
PodcastEpisode ItemOf(const std::wstring& children)
{
    ParsedFeed feed = ParseFeed(L"<rss><channel><title>C</title><item>" + children + L"</item></channel></rss>");
    return feed.episodes.empty() ? PodcastEpisode() : feed.episodes[0];
}

// An item's description element holding that content, as the feed reader
// gives it (not trimmed, markup kept).
std::wstring DescriptionOf(const std::wstring& content)
{
    return ItemOf(L"<title>T</title><description>" + content + L"</description><enclosure url=\"http://h/e.mp3\"/>")
        .description;
}

}  // namespace

TEST(FeedText, ElementTextCdataAndEntityPasses)
{
    // The item's own title element, its first, by its whole name.
    struct Title {
        const wchar_t* children;
        const wchar_t* expected;
    } const titles[] = {
        {L"<title>Plain</title>", L"Plain"},
        {L"<titles>A</titles><title>B</title>", L"B"},
        {L"<title>one</title><title>two</title>", L"one"},
        {L"<image><title>Logo</title></image><title>Own</title>", L"Own"},
        // A title is its text: a child element's markup and a comment drop out.
        {L"<title>Episode <b>5</b>: <i>Q</i>&amp;A<!-- draft --></title>", L"Episode 5: Q&A"},
        // A title never closed gives none, and the item is not kept.
        {L"<title>open", L""},
        {L"<title", L""},
    };
    for (const Title& t : titles)
        EXPECT_EQ(ItemOf(std::wstring(t.children) + L"<enclosure url=\"http://h/e.mp3\"/>").title, t.expected)
            << Narrow(t.children);

    struct Content {
        const wchar_t* content;
        const wchar_t* expected;
    } const cases[] = {
        {L"  Blanks kept  ", L"  Blanks kept  "},
        // Entity passes, kind by kind, each looking again at what it put in.
        {L"Q&amp;amp;A", L"Q&A"},
        {L"&amp;lt;b&amp;gt;", L"<b>"},
        {L"&quot;x&quot; &apos;y&apos;&nbsp;z", L"\"x\" 'y' z"},
        {L"&lt;i&gt;", L"<i>"},
        {L"&unknown; &amp", L"&unknown; &amp"},
        // HTML's names, as feeds written from web pages carry them; case
        // counts, and a name HTML lacks or one without its ';' stays.
        {L"Caf&eacute; &Eacute;t&eacute; &rsquo;&hellip;&euro;&ndash;&frac12;&yuml;&diams;",
         L"Caf\u00e9 \u00c9t\u00e9 \u2019\u2026\u20ac\u2013\u00bd\u00ff\u2666"},
        {L"<![CDATA[&ldquo;Hi&rdquo;]]> &amp;eacute;", L"\u201cHi\u201d \u00e9"},
        {L"&amp;eacute; &EACUTE; &eacute &aacutee; &nbsp2;", L"\u00e9 &EACUTE; &eacute &aacutee; &nbsp2;"},
        // Numeric references to any character, ';' at most 11 after the '&'.
        {L"&#x41;&#66;", L"AB"},
        {L"&#X263A;", L"\x263A"},
        {L"&#0; &#; &#x; &#xD800; &#x110000; &#99999999999;", L"&#0; &#; &#x; &#xD800; &#x110000; &#99999999999;"},
        {L"&#65abc;", L"A"},  // leading digits count, the rest is ignored
        {L"&#65", L"&#65"},
        // Every text and CDATA piece in order: markup inside a section is
        // kept and its entities are still decoded, each piece on its own.
        {L"<![CDATA[<p>Hi &amp; bye</p>]]>", L"<p>Hi & bye</p>"},
        {L"before <![CDATA[inside]]> after", L"before inside after"},
        {L"<![CDATA[a]]>b]]>", L"ab]]>"},  // the first "]]>" ends it
        {L"<![CDATA[Part 1]]> &amp; <![CDATA[Part 2]]>", L"Part 1 & Part 2"},
        {L"&am<![CDATA[p;]]>", L"&amp;"},
        // Comments and instructions are no text; an HTML description's
        // markup stays for the description pane.
        {L"Draft<!-- x --> title<?pi x?>", L"Draft title"},
        {L"one<br/>two <a href=\"x?a=1&amp;b=2\">link</a>", L"one<br/>two <a href=\"x?a=1&b=2\">link</a>"},
        // A section never closed runs to the end of the feed: no item.
        {L"<![CDATA[unclosed", L""},
        {L"<![CDATA[]]>", L""},
    };
    for (const Content& c : cases)
        EXPECT_EQ(DescriptionOf(c.content), c.expected) << Narrow(c.content);
}

TEST(FeedText, AttributesAndEnclosures)
{
    // Attributes in every form XML allows, names matched whole.
    struct Attribute {
        const wchar_t* tag;
        const wchar_t* name;
        const wchar_t* expected;
    } const attributes[] = {
        {L" text=\"News\" xmlUrl=\"http://a/f.xml\"", L"xmlUrl", L"http://a/f.xml"},
        {L" xmlUrl='http://a/f.xml'", L"xmlUrl", L"http://a/f.xml"},
        {L" xmlUrl=\"a\" xmlUrl='b'", L"xmlUrl", L"a"},
        {L" xmlurl=\"x\"", L"xmlUrl", L""},  // names are exact
        {L" subtext=\"Paris\" text=\"Jazz\"", L"text", L"Jazz"},
        {L" title=\"url='x'\" url=\"y\"", L"url", L"y"},  // a value is no attribute
        {L" xmlUrl = \"x\"", L"xmlUrl", L"x"},
        {L" xmlUrl=\"unclosed", L"xmlUrl", L""},
        {L" text=\"A &amp; B &#233;\"", L"text", L"A & B \xE9"},  // decoded once
        {L" text=\"a\tb\r\nc\nd\"", L"text", L"a b c d"},
    };
    for (const Attribute& a : attributes)
        EXPECT_EQ(XmlAttributeText(a.tag, a.name), a.expected) << Narrow(a.tag);

    // The item's enclosure element itself gives the audio address, never
    // another element's url; without one the item is not kept.
    struct Enclosure {
        const wchar_t* children;
        const wchar_t* expected;
    } const enclosures[] = {
        {L"<enclosure url=\"http://h/e.mp3\" type=\"audio/mpeg\"/>", L"http://h/e.mp3"},
        {L"<enclosure type='audio/mpeg' url='http://h/e.mp3'/>", L"http://h/e.mp3"},
        // The address as an XML attribute means it: its references decoded.
        {L"<enclosure url=\"http://h/e.mp3?a=1&amp;b=2\"/>", L"http://h/e.mp3?a=1&b=2"},
        {L"<link url=\"http://h/other\"/>", L""},
        {L"<enclosure url=\"http://h/cut", L""},
        {L"<enclosure", L""},
    };
    for (const Enclosure& e : enclosures)
        EXPECT_EQ(ItemOf(L"<title>T</title>" + std::wstring(e.children)).enclosureUrl, e.expected)
            << Narrow(e.children);

    struct Decoding {
        const wchar_t* in;
        const wchar_t* out;
    } const decodings[] = {
        {L"a&amp;b&lt;c&gt;d&quot;e&apos;f", L"a&b<c>d\"e'f"},
        {L"&amp;lt;", L"&lt;"},  // one decoding, not two
        {L"&#38;&#x26;&#X26;", L"&&&"},
        {L"&#233;", L"\xE9"},
        {L"&#0; &#xD800; &#x110000; &#12a; &#; &nbsp; &", L"&#0; &#xD800; &#x110000; &#12a; &#; &nbsp; &"},
    };
    for (const Decoding& d : decodings)
        EXPECT_EQ(DecodeXmlReferences(d.in), d.out) << Narrow(d.in);
    EXPECT_EQ(DecodeXmlReferences(L"&#x1F600;").size(), sizeof(wchar_t) == 2 ? 2u : 1u);
}

TEST(FeedText, HtmlDescriptionsBecomeText)
{
    struct Html {
        const wchar_t* in;
        const wchar_t* out;
    } const cases[] = {
        {L"a<br/>b", L"a\r\nb"},
        {L"a<br>b<br class=\"x\">c", L"a\r\nb\r\nc"},
        {L"<p>x</p><p>y</p>", L"x\r\n\r\ny\r\n\r\n"},
        {L"<div>one</div><div>two</div>", L"one\r\ntwo\r\n"},
        {L"a<br><br><br><br>b", L"a\r\n\r\nb"},  // runs of line feeds cut to two
        {L"<b>bold</b> &amp; <i>it</i>", L"bold & it"},
        {L"&nbsp;&quot;q&quot; &apos;a&apos; &#39;b&#39; &lt;tag&gt;", L" \"q\" 'a' 'b' <tag>"},
        {L"&amp;amp;", L"&"},
        {L"already\r\nCRLF\nLF", L"already\r\nCRLF\r\nLF"},
        // Upper case tags are removed as tags without line breaks.
        {L"A<BR>B<P>C</P>", L"ABC"},
        // A '<' without a later '>' stays, with what follows.
        {L"x < y", L"x < y"},
        {L"a<br", L"a<br"},
        {L"", L""},
    };
    for (const Html& c : cases)
        EXPECT_EQ(ConvertHtmlToText(c.in), c.out) << Narrow(c.in);
}

TEST(FeedText, EpisodeLines)
{
    auto line = [](const wchar_t* title, const wchar_t* date, const std::wstring& description) {
        PodcastEpisode e;
        e.title = title;
        e.pubDate = date;
        e.description = description;
        return FormatEpisodeLine(e);
    };
    EXPECT_EQ(line(L"Ep", L"Mon, 01 Jan 2024 10:00:00 GMT", L"<p>Hello &amp; welcome</p>"),
              L"Ep (01 Jan 2024) - Hello & welcome");
    EXPECT_EQ(line(L"Ep", L"2024-01-01", L""), L"Ep");       // no comma
    EXPECT_EQ(line(L"Ep", L"Mon, 01 Jan 202", L""), L"Ep");  // fewer than 12 after the comma
    EXPECT_EQ(line(L"Ep", L"Mon, 01 Jan 2024", L""), L"Ep (01 Jan 2024)");
    EXPECT_EQ(line(L"Ep", L"", L"<img src=\"x\"/><br/>"), L"Ep");  // only markup: no " - "
    EXPECT_EQ(line(L"Ep", L"", L" \r\n\tText  \n more "), L"Ep - Text  \n more ");
    EXPECT_EQ(line(L"Ep", L"", std::wstring(150, L'x')), L"Ep - " + std::wstring(150, L'x'));
    EXPECT_EQ(line(L"Ep", L"", std::wstring(151, L'x')), L"Ep - " + std::wstring(147, L'x') + L"...");
}
