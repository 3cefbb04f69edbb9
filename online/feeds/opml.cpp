#include "online/feeds/opml.h"

#include "online/feeds/feed_text.h"
#include "online/feeds/wide_utf8.h"

namespace feeds {

namespace {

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
    for (;;) {
        size_t start = text.find(L"<outline", at);
        if (start == std::wstring_view::npos)
            break;
        size_t end = text.find(L'>', start);
        if (end == std::wstring_view::npos)
            break;
        std::wstring_view tag = text.substr(start, end + 1 - start);
        at = end;
        std::wstring url = ExtractQuotedAttribute(tag, L"xmlUrl");
        if (url.empty())
            url = ExtractQuotedAttribute(tag, L"xmlurl");
        if (url.empty())
            continue;
        std::wstring title = ExtractQuotedAttribute(tag, L"text");
        if (title.empty())
            title = ExtractQuotedAttribute(tag, L"title");
        entries.push_back({DecodeXmlReferences(title), DecodeXmlReferences(url)});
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
        out += "    <outline type=\"rss\" text=\"" + Escape(WideToUtf8Bytes(entry.title), true) + "\" xmlUrl=\"" +
               Escape(WideToUtf8Bytes(entry.feedUrl), false) + "\"/>\n";
    }
    out += "  </body>\n";
    out += "</opml>\n";
    return out;
}

}  // namespace feeds
