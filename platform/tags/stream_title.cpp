// Stream titles of internet radio: the metadata text and its two-part
// reading into artist and title.
#include "platform/tags/text_codec.h"
#include "tag_reading.h"

namespace tags {
namespace {

// The text after marker up to the next double quote; empty when either is
// missing. found tells whether the marker was there.
std::string QuotedAfter(std::string_view text, std::string_view marker, bool& found)
{
    const size_t at = text.find(marker);
    found = at != std::string_view::npos;
    if (!found)
        return {};
    const size_t start = at + marker.size();
    const size_t end = text.find('"', start);
    return end == std::string_view::npos ? std::string() : std::string(text.substr(start, end - start));
}

}  // namespace

std::string ExtractMetaField(std::string_view meta, std::string_view name)
{
    // Metadata blocks are padded with NULs, so only the text before the first NUL is searched.
    meta = meta.substr(0, meta.find('\0'));
    const std::string single = std::string(name) + "='";
    size_t at = meta.find(single);
    if (at != std::string_view::npos) {
        const size_t start = at + single.size();
        // The single-quoted form ends at "';", so StreamTitle='A - B';StreamUrl=''; gives "A - B".
        const size_t end = meta.find("';", start);
        if (end != std::string_view::npos)
            return std::string(meta.substr(start, end - start));
        // With no "';" the value may end the text, and then a closing quote as the last character
        // ends the value there.
        if (meta.size() > start && meta.back() == '\'')
            return std::string(meta.substr(start, meta.size() - 1 - start));
    }
    // When the single-quoted form is missing or has no end, a double-quoted name="..." is tried
    // instead.
    const std::string doubled = std::string(name) + "=\"";
    at = meta.find(doubled);
    if (at == std::string_view::npos)
        return {};
    const size_t start = at + doubled.size();
    const size_t end = meta.find('"', start);
    return end == std::string_view::npos ? std::string() : std::string(meta.substr(start, end - start));
}

void ParseStreamTitleAttributes(std::string_view streamTitle, std::string& artist, std::string& title)
{
    const std::string_view textMarker = " - text=\"";
    const size_t at = streamTitle.find(textMarker);
    // This is the form Artist - text="Title" ...: the part before the marker is the artist and the
    // quoted text is the title.
    if (at != std::string_view::npos) {
        artist = streamTitle.substr(0, at);
        bool found;
        title = QuotedAfter(streamTitle.substr(at), textMarker, found);
        return;
    }
    bool found;
    std::string t = QuotedAfter(streamTitle, "title=\"", found);
    // Without a title attribute nothing is set, even when an artist attribute exists.
    if (!found)
        return;
    title = std::move(t);
    std::string a = QuotedAfter(streamTitle, "artist=\"", found);
    if (found)
        artist = std::move(a);
}

void SplitStreamTitle(std::string_view streamTitle, std::string& artist, std::string& title)
{
    artist.clear();
    title.clear();
    ParseStreamTitleAttributes(streamTitle, artist, title);
    if (!artist.empty() || !title.empty())
        return;
    // Only the first " - " splits the text, so "A - B - C" gives artist "A" and title "B - C".
    const size_t dash = streamTitle.find(" - ");
    if (dash == std::string_view::npos) {
        title = streamTitle;
    } else {
        artist = streamTitle.substr(0, dash);
        title = streamTitle.substr(dash + 3);
    }
}

std::string GetStreamTitle(const TagSource* source)
{
    if (!source)
        return {};
    const auto meta = source->Block(TAG_BLOCK_META);
    if (!meta)
        return {};
    // The metadata text declares no encoding, as the stream headers.
    const std::string value = Utf8OrLatin1ToUtf8(ExtractMetaField(*meta, "StreamTitle"));
    if (value.empty())
        return {};
    std::string artist, title;
    // The rejoined result uses a single " - " separator, so attribute-style titles come back as
    // plain text.
    SplitStreamTitle(value, artist, title);
    // An artist found without a title falls through to the whole decoded value.
    if (!artist.empty() && !title.empty())
        return artist + " - " + title;
    if (!title.empty())
        return title;
    return value;
}

}  // namespace tags
