#include "online/feeds/rss_feed.h"

#include <optional>

#include "online/feeds/feed_text.h"
#include "online/feeds/web_address.h"
#include "online/feeds/xml_scan.h"

namespace feeds {

namespace {

constexpr size_t npos = std::wstring_view::npos;

// One element open at the current point of the walk.
struct OpenElement {
    std::wstring_view name;
    size_t contentStart;
};

// What the walk over the tags has found so far; the depths are those of
// the open channel and item, -1 for none.
struct Walk {
    std::wstring_view feedUrl;
    ParsedFeed feed;
    int channelDepth = -1;
    bool channelDone = false;
    bool channelHasItem = false;
    std::optional<std::wstring> channelTitle;
    int itemDepth = -1;
    PodcastEpisode item;
    bool itemHasTitle = false, itemHasDescription = false, itemHasDate = false, itemHasGuid = false;
    bool itemHasEnclosure = false, itemHasChapters = false;

    std::wstring Address(const std::wstring& raw) const { return ResolveAddress(feedUrl, TrimXmlBlanks(raw)); }

    void OpenTag(const XmlTag& tag, int depth)
    {
        if (tag.name == L"channel" && channelDepth < 0 && !channelDone && tag.kind == XmlTag::Start) {
            channelDepth = depth;
            return;
        }
        if (tag.name == L"item") {
            ++feed.itemTags;
            if (channelDepth >= 0 && depth > channelDepth)
                channelHasItem = true;
            if (itemDepth < 0 && tag.kind == XmlTag::Start) {
                itemDepth = depth;
                item = PodcastEpisode();
                itemHasTitle = itemHasDescription = itemHasDate = itemHasGuid = false;
                itemHasEnclosure = itemHasChapters = false;
            }
            return;
        }
        if (itemDepth < 0 || depth != itemDepth + 1)
            return;
        if (tag.name == L"enclosure" && !itemHasEnclosure) {
            itemHasEnclosure = true;
            item.enclosureUrl = Address(XmlAttributeText(tag.attributes, L"url"));
            item.enclosureType = TrimXmlBlanks(XmlAttributeText(tag.attributes, L"type"));
        } else if (tag.name == L"podcast:chapters" && !itemHasChapters) {
            itemHasChapters = true;
            std::optional<XmlAttributeValue> url = FindXmlAttribute(tag.attributes, L"url");
            if (url && url->quote == L'"')
                item.chaptersUrl = Address(url->value);
        }
    }

    // The element opened at `depth` ends with its content.
    void CloseElement(std::wstring_view name, int depth, std::wstring_view content)
    {
        if (depth == itemDepth && name == L"item") {
            if (!item.title.empty() && !item.enclosureUrl.empty())
                feed.episodes.push_back(std::move(item));
            itemDepth = -1;
            return;
        }
        if (depth == channelDepth && name == L"channel") {
            channelDepth = -1;
            channelDone = true;
            feed.hasChannelTitle = channelHasItem;
            if (channelHasItem)
                feed.channelTitle = channelTitle.value_or(std::wstring());
            return;
        }
        if (channelDepth >= 0 && depth == channelDepth + 1 && name == L"title" && !channelTitle) {
            channelTitle = CollapseBlanks(DecodeElementContent(content));
            return;
        }
        if (itemDepth < 0 || depth != itemDepth + 1)
            return;
        if (name == L"title" && !itemHasTitle) {
            itemHasTitle = true;
            item.title = CollapseBlanks(DecodeElementContent(content));
        } else if (name == L"description" && !itemHasDescription) {
            itemHasDescription = true;
            item.description = DecodeElementContent(content);
        } else if (name == L"pubDate" && !itemHasDate) {
            itemHasDate = true;
            item.pubDate = DecodeElementContent(content);
        } else if (name == L"guid" && !itemHasGuid) {
            itemHasGuid = true;
            item.guid = TrimXmlBlanks(DecodeElementContent(content));
        }
    }
};

}  // namespace

ParsedFeed ParseFeed(std::wstring_view body, std::wstring_view feedUrl)
{
    Walk walk;
    walk.feedUrl = feedUrl;
    std::vector<OpenElement> open;
    size_t at = 0;
    while (std::optional<XmlTag> tag = NextXmlTag(body, at)) {
        at = tag->end;
        int depth = static_cast<int>(open.size());
        if (tag->kind != XmlTag::End) {
            walk.OpenTag(*tag, depth);
            if (tag->kind == XmlTag::Start)
                open.push_back({tag->name, tag->end});
            continue;
        }
        // An end tag closes the innermost element of its name; whatever was
        // left open inside it (an HTML <br> in a description) ends with it,
        // unread: an item or channel never closed keeps nothing.
        size_t match = open.size();
        while (match > 0 && open[match - 1].name != tag->name)
            --match;
        if (match == 0)
            continue;
        open.resize(match);
        walk.CloseElement(open.back().name, static_cast<int>(match - 1),
                          body.substr(open.back().contentStart, tag->begin - open.back().contentStart));
        open.pop_back();
        int left = static_cast<int>(open.size());
        if (walk.itemDepth >= left)
            walk.itemDepth = -1;
        if (walk.channelDepth >= left) {
            walk.channelDepth = -1;
            walk.channelDone = true;
        }
    }
    walk.feed.cutShort = walk.channelDepth >= 0;
    return std::move(walk.feed);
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
