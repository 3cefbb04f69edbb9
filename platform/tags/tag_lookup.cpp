// Field lookup over the key=value lists, the ID3v2 frames and the headers
// of internet streams.
#include <climits>

#include "platform/tags/text_codec.h"
#include "tag_reading.h"

namespace tags {
namespace {

// Calls f(entry) for each entry of a NUL-separated list until the empty
// entry or the end of the view; f returns true to stop.
template <typename F>
void ForEachListEntry(std::string_view list, F f)
{
    size_t pos = 0;
    while (pos < list.size()) {
        size_t nul = list.find('\0', pos);
        if (nul == std::string_view::npos)
            nul = list.size();
        // An empty entry ends the walk, so entries after a doubled NUL are never seen.
        if (nul == pos)
            return;  // the empty entry ends the list
        if (f(list.substr(pos, nul - pos)))
            return;
        pos = nul + 1;
    }
}

// Stream headers declare no encoding: old servers send their code page,
// newer ones UTF-8, and the callers are promised UTF-8 either way.
std::string HeaderValue(const TagSource* source, TagBlockType type, std::string_view name)
{
    const auto block = source->Block(type);
    // The conversion is applied to the found value only; a missing block gives an empty string.
    return block ? Utf8OrLatin1ToUtf8(FindHeaderValue(*block, name)) : std::string();
}

// The lists hold UTF-8 by their formats (or converted to it, as MP4's), so a
// bad byte is replaced rather than the whole text read again as Latin-1;
// RIFF INFO declares no encoding, as ID3v1 does not.
std::string ListText(TagBlockType type, const std::string& value)
{
    return type == TAG_BLOCK_RIFF_INFO ? Utf8OrLatin1ToUtf8(value) : ValidUtf8(value);
}

const char* Id3v2FrameFor(std::string_view name)
{
    // TRACK and TRACKNUMBER map to the same frame; DESCRIPTION has no entry, so it never reaches
    // ID3v2.
    static const struct {
        const char* name;
        const char* frame;
    } kFrames[] = {{"TITLE", "TIT2"}, {"ARTIST", "TPE1"},      {"ALBUM", "TALB"}, {"YEAR", "TYER"},   {"DATE", "TDRC"},
                   {"TRACK", "TRCK"}, {"TRACKNUMBER", "TRCK"}, {"GENRE", "TCON"}, {"COMMENT", "COMM"}};
    for (const auto& f : kFrames)
        if (EqualsIgnoreCase(name, f.name))
            return f.frame;
    return nullptr;
}

}  // namespace

std::string FindTagListValue(std::string_view list, std::string_view name)
{
    std::string value;
    ForEachListEntry(list, [&](std::string_view entry) {
        // The '=' must come right after the name, so TITLE does not match "TITLESORT=x". The first
        // matching entry wins.
        if (entry.size() > name.size() && entry[name.size()] == '=' && StartsWithIgnoreCase(entry, name)) {
            value = entry.substr(name.size() + 1);
            return true;
        }
        return false;
    });
    return value;
}

std::string FindHeaderValue(std::string_view list, std::string_view name)
{
    std::string value;
    bool found = false;
    ForEachListEntry(list, [&](std::string_view entry) {
        size_t pos = 0;
        // found ends this line loop, and the return ends the entry walk, so the first matching
        // line in any entry wins.
        while (!found && pos < entry.size()) {
            size_t lf = entry.find('\n', pos);
            if (lf == std::string_view::npos)
                lf = entry.size();
            const std::string_view line = entry.substr(pos, lf - pos);
            if (line.size() > name.size() && line[name.size()] == ':' && StartsWithIgnoreCase(line, name)) {
                size_t at = name.size() + 1;
                // Only spaces after the colon are skipped, and the value stops at '\r': "icy-br:
                // 128\r" gives "128".
                while (at < line.size() && line[at] == ' ')
                    ++at;
                size_t stop = line.find('\r', at);
                if (stop == std::string_view::npos)
                    stop = line.size();
                value = line.substr(at, stop - at);
                found = true;
            }
            pos = lf + 1;
        }
        return found;
    });
    return value;
}

std::string GetTag(const TagSource* source, std::string_view name)
{
    if (!source)
        return {};

    static const TagBlockType kLists[] = {TAG_BLOCK_OGG, TAG_BLOCK_APE,       TAG_BLOCK_MP4,
                                          TAG_BLOCK_WMA, TAG_BLOCK_RIFF_INFO, TAG_BLOCK_MF};
    // Lists are tried in this order. An empty value counts as not found, so "TITLE=" falls through
    // to the next source.
    for (TagBlockType type : kLists) {
        if (const auto list = source->Block(type)) {
            std::string value = FindTagListValue(*list, name);
            if (!value.empty())
                return ListText(type, value);
        }
    }

    if (const char* frame = Id3v2FrameFor(name)) {
        if (const auto block = source->Block(TAG_BLOCK_ID3V2)) {
            std::string value = FindId3v2Frame(*block, frame);
            // The ID3v2 result is returned as FindId3v2Frame gives it, without ListText.
            if (!value.empty())
                return value;
        }
    }

    const bool title = EqualsIgnoreCase(name, "TITLE");
    const bool artist = EqualsIgnoreCase(name, "ARTIST");
    const bool genre = EqualsIgnoreCase(name, "GENRE");
    // ICY handling applies only when the stream has an ICY block at all.
    if (source->Block(TAG_BLOCK_ICY)) {
        if (title || artist) {
            std::string streamTitle;
            if (const auto meta = source->Block(TAG_BLOCK_META))
                streamTitle = Utf8OrLatin1ToUtf8(ExtractMetaField(*meta, "StreamTitle"));
            if (!streamTitle.empty()) {
                std::string artistPart, titlePart;
                // A StreamTitle of "Band - Song" gives "Song" for TITLE and "Band" for ARTIST. If
                // the wanted part is empty, TITLE falls back to icy-name, while ARTIST gets
                // nothing from ICY.
                SplitStreamTitle(streamTitle, artistPart, titlePart);
                if (title && !titlePart.empty())
                    return titlePart;
                if (artist && !artistPart.empty())
                    return artistPart;
            }
            if (title) {
                std::string value = HeaderValue(source, TAG_BLOCK_ICY, "icy-name");
                if (!value.empty())
                    return value;
            }
        } else if (genre) {
            std::string value = HeaderValue(source, TAG_BLOCK_ICY, "icy-genre");
            if (!value.empty())
                return value;
        }
    }

    // Reached when nothing earlier matched. For TITLE and GENRE the HTTP header value is returned
    // even when it is empty.
    if (source->Block(TAG_BLOCK_HTTP)) {
        if (title)
            return HeaderValue(source, TAG_BLOCK_HTTP, "icy-name");
        if (genre)
            return HeaderValue(source, TAG_BLOCK_HTTP, "icy-genre");
    }
    return {};
}

std::string GetIcyName(const TagSource* source)
{
    if (!source)
        return {};
    // The ICY header wins over the HTTP one.
    std::string name = HeaderValue(source, TAG_BLOCK_ICY, "icy-name");
    if (name.empty())
        name = HeaderValue(source, TAG_BLOCK_HTTP, "icy-name");
    return name;
}

int GetIcyBitrate(const TagSource* source)
{
    if (!source)
        return 0;
    std::string value = HeaderValue(source, TAG_BLOCK_ICY, "icy-br");
    if (value.empty())
        value = HeaderValue(source, TAG_BLOCK_HTTP, "icy-br");
    // As atol reads it, but saturating where atol would overflow.
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    long long n = 0;
    // Clamping on each digit keeps n from overflowing: "99999999999" gives INT_MAX, and "-5" gives
    // -5.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        if (n > INT_MAX)
            n = INT_MAX;
    }
    return static_cast<int>(negative ? -n : n);
}

}  // namespace tags
