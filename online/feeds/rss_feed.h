// An RSS feed's text turned into the channel title and its episodes, and
// the line an episode shows in the episodes list. Portable: no Win32. Any
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace feeds {

// One episode of a feed; kept in memory only.
struct PodcastEpisode {
    std::wstring title;          // element title, entities decoded
    std::wstring description;    // element description, entities decoded, HTML kept
    std::wstring enclosureUrl;   // the audio file
    std::wstring pubDate;        // as written (an RFC 822 date in normal feeds)
    std::wstring chaptersUrl;    // podcast:chapters url; "" when missing
    std::wstring guid;           // element guid, trimmed: the episode's lasting name; "" when missing
    std::wstring enclosureType;  // that enclosure's type attribute ("audio/mpeg"); "" when missing
};

struct ParsedFeed {
    // Set, with channelTitle, only when the channel is closed and the feed
    // has an item, inside the channel (RSS 2.0) or beside it (RSS 1.0); the
    // title is the channel's own title element, wherever it stands among
    // the channel's children ("" when it has none).
    bool hasChannelTitle = false;
    std::wstring channelTitle;
    // Items with both a title and an enclosure address, in feed order.
    std::vector<PodcastEpisode> episodes;
    // Every item start tag, an unclosed last one included.
    int itemTags = 0;
    // A channel was opened and never closed: the text ends before the feed.
    bool cutShort = false;
};

// The feed's channel and items, read as XML: comments and CDATA are no
// markup, each field is the item's own child element (title, description,
// pubDate, guid, the url and type attributes of its first enclosure with a
// web address, the podcast:chapters url). A field's text is all its text
// and CDATA pieces; titles have their blanks collapsed; addresses are
// trimmed and, when relative, resolved against feedUrl (the address the
// feed came from, after redirects). Time and memory grow with the text's
// length alone, whatever its shape.
ParsedFeed ParseFeed(std::wstring_view body, std::wstring_view feedUrl = std::wstring_view());

// Title, then " (01 Jan 2024)" taken after the pubDate's comma when it is
// long enough, then " - " and the cleaned description when there is one.
std::wstring FormatEpisodeLine(const PodcastEpisode& episode);

}  // namespace feeds
