#include "online/feeds/rss_feed.h"

#include "online/feeds/feed_text.h"

namespace feeds {

namespace {

constexpr size_t npos = std::wstring_view::npos;

std::wstring ChaptersUrl(std::wstring_view item)
{
    if (item.size() < 17)
        return std::wstring();
    size_t tag = item.find(L"<podcast:chapters");
    if (tag == npos)
        return std::wstring();
    size_t url = item.find(L"url=\"", tag);
    if (url == npos)
        return std::wstring();
    size_t close = item.find(L'"', url + 5);
    if (close == npos)
        return std::wstring();
    return DecodeXmlReferences(item.substr(url + 5, close - url - 5));
}

}  // namespace

ParsedFeed ParseFeed(std::wstring_view body)
{
    ParsedFeed feed;
    size_t channel = body.find(L"<channel");
    size_t channelEnd = channel == npos ? npos : body.find(L"</channel>", channel);
    if (channelEnd != npos) {
        std::wstring_view channelText = body.substr(channel, channelEnd - channel);
        size_t firstItem = channelText.find(L"<item");
        if (firstItem != npos) {
            feed.hasChannelTitle = true;
            feed.channelTitle = ExtractElementText(channelText.substr(0, firstItem), L"title");
        }
    }

    size_t at = 0;
    for (;;) {
        size_t start = body.find(L"<item", at);
        if (start == npos)
            break;
        ++feed.itemTags;
        size_t end = body.find(L"</item>", start);
        if (end == npos)
            break;
        std::wstring_view item = body.substr(start, end + 7 - start);
        at = end;
        PodcastEpisode episode;
        episode.title = ExtractElementText(item, L"title");
        episode.description = ExtractElementText(item, L"description");
        episode.pubDate = ExtractElementText(item, L"pubDate");
        episode.enclosureUrl = ExtractEnclosureUrl(item);
        episode.chaptersUrl = ChaptersUrl(item);
        if (!episode.title.empty() && !episode.enclosureUrl.empty())
            feed.episodes.push_back(std::move(episode));
    }
    return feed;
}

std::wstring FormatEpisodeLine(const PodcastEpisode& episode)
{
    std::wstring line = episode.title;
    size_t comma = episode.pubDate.find(L',');
    if (comma != npos && comma + 12 < episode.pubDate.size())
        line += L" (" + episode.pubDate.substr(comma + 2, 11) + L")";
    std::wstring description = CleanDescriptionForLine(episode.description);
    if (!description.empty())
        line += L" - " + description;
    return line;
}

}  // namespace feeds
