/*
 * Reads the feed outlines of an OPML text and writes a subscription list back out as OPML bytes.
 * ParseOpmlFeeds walks the tags with NextXmlTag and keeps only outlines that carry an address.
 * BuildOpmlDocument turns each entry into UTF-8 and escapes it with Escape before putting it
 * inside a double-quoted attribute.
 */
#include "online/feeds/opml.h"

#include "online/feeds/wide_utf8.h"
#include "online/feeds/xml_scan.h"

namespace feeds {

namespace {

// Each byte is checked on its own; UTF-8 lead and continuation bytes are all 0x80 or above, so
// multi-byte characters pass through unchanged.
std::string Escape(std::string_view utf8, bool apostrophe)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += apostrophe ? "&apos;" : "'"; break;
        default: out += c; break;
        }
    }
    return out;
}

}  // namespace

std::vector<OpmlEntry> ParseOpmlFeeds(std::wstring_view text)
{
    std::vector<OpmlEntry> entries;
    size_t at = 0;
    while (std::optional<XmlTag> tag = NextXmlTag(text, at)) {
        // Resuming at this tag's end moves every pass forward; end tags are skipped.
        at = tag->end;
        if (tag->kind == XmlTag::End || tag->name != L"outline")
            continue;
        std::wstring url = XmlAttributeText(tag->attributes, L"xmlUrl");
        // The camel-case spelling wins when both spellings are present.
        if (url.empty())
            url = XmlAttributeText(tag->attributes, L"xmlurl");
        if (url.empty())
            continue;
        std::wstring title = XmlAttributeText(tag->attributes, L"text");
        // An outline with neither attribute is still kept, with an empty title.
        if (title.empty())
            title = XmlAttributeText(tag->attributes, L"title");
        entries.push_back({std::move(title), std::move(url)});
    }
    return entries;
}

std::string BuildOpmlDocument(const std::vector<OpmlEntry>& entries)
{
    std::string out = "\xEF\xBB\xBF";
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<opml version=\"2.0\">\n";
    out += "  <head>\n";
    out += "    <title>Velmora Podcast Subscriptions</title>\n";
    out += "  </head>\n";
    out += "  <body>\n";
    for (const OpmlEntry& entry : entries) {
        // For example, the title Tom's & Co is written as Tom&apos;s &amp; Co, while an apostrophe
        // in the address stays as it is.
        out += "    <outline type=\"rss\" text=\"" + Escape(WideToUtf8Bytes(entry.title), true) + "\" xmlUrl=\"" +
               Escape(WideToUtf8Bytes(entry.feedUrl), false) + "\"/>\n";
    }
    out += "  </body>\n";
    out += "</opml>\n";
    return out;
}

}  // namespace feeds
