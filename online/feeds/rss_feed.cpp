#include "online/feeds/rss_feed.h"

#include <optional>
#include <unordered_map>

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
    std::optional<std::wstring> channelTitle;
    int itemDepth = -1;
    PodcastEpisode item;
    bool itemHasTitle = false, itemHasDescription = false, itemHasDate = false, itemHasGuid = false;
    bool itemHasChapters = false;
    int itemEnclosureRank = 0;

    std::wstring Address(const std::wstring& raw) const { return ResolveAddress(feedUrl, TrimXmlBlanks(raw)); }

    void OpenTag(const XmlTag& tag, int depth)
    {
        if (tag.name == L"channel" && channelDepth < 0 && !channelDone && tag.kind == XmlTag::Start) {
            channelDepth = depth;
            return;
        }
        if (tag.name == L"item") {
            ++feed.itemTags;
            if (itemDepth < 0 && tag.kind == XmlTag::Start) {
                itemDepth = depth;
                item = PodcastEpisode();
                itemHasTitle = itemHasDescription = itemHasDate = itemHasGuid = itemHasChapters = false;
                itemEnclosureRank = 0;
            }
            return;
        }
        if (itemDepth < 0 || depth != itemDepth + 1)
            return;
        if (tag.name == L"enclosure") {
            // The first enclosure with a web address, else the first with
            // any address (refused when played, with the reason said).
            std::wstring url = Address(XmlAttributeText(tag.attributes, L"url"));
            int rank = url.empty() ? 0 : IsWebAddress(url) ? 2 : 1;
            if (rank > itemEnclosureRank) {
                itemEnclosureRank = rank;
                item.enclosureUrl = std::move(url);
                item.enclosureType = TrimXmlBlanks(XmlAttributeText(tag.attributes, L"type"));
            }
        } else if (tag.name == L"podcast:chapters" && !itemHasChapters) {
            item.chaptersUrl = Address(XmlAttributeText(tag.attributes, L"url"));
            itemHasChapters = !item.chaptersUrl.empty();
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
            return;
        }
        if (channelDepth >= 0 && depth == channelDepth + 1 && name == L"title" && !channelTitle) {
            channelTitle = CollapseBlanks(DecodeElementContent(content, false));
            return;
        }
        if (itemDepth < 0 || depth != itemDepth + 1)
            return;
        if (name == L"title" && !itemHasTitle) {
            itemHasTitle = true;
            item.title = CollapseBlanks(DecodeElementContent(content, false));
        } else if (name == L"description" && !itemHasDescription) {
            itemHasDescription = true;
            item.description = DecodeElementContent(content, true);
        } else if (name == L"pubDate" && !itemHasDate) {
            itemHasDate = true;
            item.pubDate = DecodeElementContent(content, false);
        } else if (name == L"guid" && !itemHasGuid) {
            itemHasGuid = true;
            item.guid = TrimXmlBlanks(DecodeElementContent(content, false));
        }
    }
};

}  // namespace

ParsedFeed ParseFeed(std::wstring_view body, std::wstring_view feedUrl)
{
    Walk walk;
    walk.feedUrl = feedUrl;
    std::vector<OpenElement> open;
    // How many elements of each name are open, so that an end tag that
    // matches none is passed over at once instead of searching the stack.
    std::unordered_map<std::wstring_view, int> openByName;
    size_t at = 0;
    while (std::optional<XmlTag> tag = NextXmlTag(body, at)) {
        at = tag->end;
        int depth = static_cast<int>(open.size());
        if (tag->kind != XmlTag::End) {
            walk.OpenTag(*tag, depth);
            if (tag->kind == XmlTag::Start) {
                open.push_back({tag->name, tag->end});
                ++openByName[tag->name];
            }
            continue;
        }
        auto named = openByName.find(tag->name);
        if (named == openByName.end() || named->second == 0)
            continue;
        // An end tag closes the innermost element of its name; whatever was
        // left open inside it (an HTML <br> in a description) ends with it,
        // unread: an item or channel never closed keeps nothing. Each
        // element is closed once, so this costs no more than the opening.
        while (open.back().name != tag->name) {
            --openByName[open.back().name];
            open.pop_back();
        }
        --named->second;
        int match = static_cast<int>(open.size());
        walk.CloseElement(open.back().name, match - 1,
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
    // The channel's title, once the channel is closed, for a feed with
    // items: inside the channel (RSS 2.0) or beside it (RSS 1.0).
    walk.feed.hasChannelTitle = walk.channelDone && walk.feed.itemTags > 0;
    if (walk.feed.hasChannelTitle)
        walk.feed.channelTitle = walk.channelTitle.value_or(std::wstring());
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
