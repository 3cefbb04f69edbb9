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
    std::wstring title;         // element title, entities decoded
    std::wstring description;   // element description, entities decoded, HTML kept
    std::wstring enclosureUrl;  // the audio file
    std::wstring pubDate;       // as written (an RFC 822 date in normal feeds)
    std::wstring chaptersUrl;   // podcast:chapters url; "" when missing
};

struct ParsedFeed {
    // Set, with channelTitle, only when the channel holds an item: the
    // channel's own title is the one before its first item.
    bool hasChannelTitle = false;
    std::wstring channelTitle;
    // Items with both a title and an enclosure, in feed order.
    std::vector<PodcastEpisode> episodes;
    // Every "<item" start, an unclosed last one included.
    int itemTags = 0;
};

ParsedFeed ParseFeed(std::wstring_view body);

// Title, then " (01 Jan 2024)" taken after the pubDate's comma when it is
// long enough, then " - " and the cleaned description when there is one.
std::wstring FormatEpisodeLine(const PodcastEpisode& episode);

}  // namespace feeds
