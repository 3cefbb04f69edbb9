/*
 * Builds the bare display text for each tag-view field. Each getter first returns a translated
 * "Nothing playing" for a null handle. It then takes the first non-empty candidate in a fixed
 * order (named tags, then the ID3v1 record, sometimes stream or station data), else a translated
 * fallback. Bitrate and duration texts come from facts gathered by the caller rather than from the
 * tag source. Every UTF-8 result is converted to UTF-16 by Utf8ToUtf16.
 */
#include "tag_view_texts.h"

#include <cmath>
#include <cstdio>

#include "platform/tags/text_codec.h"
#include "tag_reading.h"

namespace tags {
namespace {

// The English key is looked up through the caller's function, and its UTF-8 result is converted;
// the key itself is never shown.
std::u16string Fixed(const TagTextTranslate& translate, const char* english) { return Utf8ToUtf16(translate(english)); }

// Only the fallback key is translated; a found value is shown exactly as read.
std::u16string ValueOr(const TagTextTranslate& translate, const std::string& value, const char* fallback)
{
    return value.empty() ? Fixed(translate, fallback) : Utf8ToUtf16(value);
}

// The list order is the priority. Every candidate is computed before the call, so all tag reads
// happen even when the first one wins. All-empty input gives an empty string.
std::string FirstNonEmpty(std::initializer_list<std::string> values)
{
    for (const std::string& v : values)
        if (!v.empty())
            return v;
    return {};
}

// The limit counts UTF-16 code units, not characters.
std::u16string CutTo127(std::u16string s)
{
    if (s.size() > 127)
        s.resize(127);
    return s;
}

}  // namespace

bool SameConversions(std::string_view translated, std::string_view english)
{
    // The conversions in order: "%.0f %d %s" gives "fds".
    auto conversions = [](std::string_view format) {
        std::string out;
        // Flags, width, precision and the h/l length letters are skipped, and the next character
        // counts as the conversion. "%%" adds '%' to both sides, so it must match too, and a
        // trailing lone '%' adds nothing. Example: "%s, %d Hz, %.0f kbps" gives "sdf", which
        // differs from "fds".
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%')
                continue;
            ++i;
            while (i < format.size() && std::string_view("-+ #0123456789.lh").find(format[i]) != std::string_view::npos)
                ++i;
            if (i < format.size())
                out += format[i];
        }
        return out;
    };
    return conversions(translated) == conversions(english);
}

std::u16string GetTitleText(const TagSource* tagHandle, const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    // A stream title wins outright, before any tag is read.
    const std::string streamTitle = GetStreamTitle(tagHandle);
    if (!streamTitle.empty())
        return Utf8ToUtf16(streamTitle);
    std::string title = GetTag(tagHandle, "TITLE");
    std::string artist = GetTag(tagHandle, "ARTIST");
    const std::string_view record = GetId3v1Record(tagHandle);
    // The ID3v1 record only fills gaps, and only when it exists. Example: ARTIST "A", no TITLE and
    // a record title "B" give "A - B".
    if ((title.empty() || artist.empty()) && !record.empty()) {
        if (title.empty())
            title = ReadId3v1Field(record, kId3v1TitleOffset, kId3v1TitleWidth);
        if (artist.empty())
            artist = ReadId3v1Field(record, kId3v1ArtistOffset, kId3v1ArtistWidth);
    }
    if (!artist.empty() && !title.empty())
        return Utf8ToUtf16(artist + " - " + title);
    if (!title.empty())
        return Utf8ToUtf16(title);
    if (!artist.empty())
        return Utf8ToUtf16(artist);
    return Fixed(translate, "No title");
}

std::u16string GetArtistText(const TagSource* tagHandle, const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    const std::string_view record = GetId3v1Record(tagHandle);
    // The ARTIST tag is preferred over the ID3v1 artist field.
    return ValueOr(
        translate,
        FirstNonEmpty({GetTag(tagHandle, "ARTIST"), ReadId3v1Field(record, kId3v1ArtistOffset, kId3v1ArtistWidth)}),
        "No artist");
}

std::u16string GetAlbumText(const TagSource* tagHandle, const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    const std::string_view record = GetId3v1Record(tagHandle);
    // The ID3v1 album comes before the station name.
    return ValueOr(translate,
                   FirstNonEmpty({GetTag(tagHandle, "ALBUM"),
                                  ReadId3v1Field(record, kId3v1AlbumOffset, kId3v1AlbumWidth), GetIcyName(tagHandle)}),
                   "No album");
}

std::u16string GetYearText(const TagSource* tagHandle, const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    const std::string_view record = GetId3v1Record(tagHandle);
    // DATE is tried before YEAR, then the ID3v1 year.
    return ValueOr(translate,
                   FirstNonEmpty({GetTag(tagHandle, "DATE"), GetTag(tagHandle, "YEAR"),
                                  ReadId3v1Field(record, kId3v1YearOffset, kId3v1YearWidth)}),
                   "No year");
}

std::u16string GetTrackText(const TagSource* tagHandle, const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    // A track number of 0 or below becomes an empty candidate, so with no track tag the result is
    // "No track".
    const int track = ReadId3v1Track(GetId3v1Record(tagHandle));
    return ValueOr(translate,
                   FirstNonEmpty({GetTag(tagHandle, "TRACKNUMBER"), GetTag(tagHandle, "TRACK"),
                                  track > 0 ? std::to_string(track) : std::string()}),
                   "No track");
}

std::u16string GetGenreText(const TagSource* tagHandle, const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    return ValueOr(
        translate,
        FirstNonEmpty({GetTag(tagHandle, "GENRE"), ShownId3v1Genre(ReadId3v1Genre(GetId3v1Record(tagHandle)))}),
        "No genre");
}

std::u16string GetCommentText(const TagSource* tagHandle, const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    const std::string_view record = GetId3v1Record(tagHandle);
    // COMMENT, then DESCRIPTION, then the ID3v1 comment field.
    return ValueOr(translate,
                   FirstNonEmpty({GetTag(tagHandle, "COMMENT"), GetTag(tagHandle, "DESCRIPTION"),
                                  ReadId3v1Field(record, kId3v1CommentOffset, kId3v1CommentWidth)}),
                   "No comment");
}

std::u16string GetBitrateText(const TagSource* tagHandle, const StreamFormatFacts& facts,
                              const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    // !(x > 0) also rejects NaN, and isfinite rejects infinity. A bitrate of 0 therefore gives
    // "Unknown bitrate".
    if (!facts.infoOk || !(facts.bitrateKbps > 0) || !std::isfinite(facts.bitrateKbps))
        return Fixed(translate, "Unknown bitrate");
    // Any channel count other than 1 or 2 (including 0) is called "Multi-channel".
    const char* channels = facts.channels == 1 ? "Mono" : facts.channels == 2 ? "Stereo" : "Multi-channel";
    static const char kFormat[] = "%.0f kbps, %d Hz, %s";
    std::string format = translate(kFormat);
    // A translation whose conversions differ from the key would hand snprintf the wrong argument
    // types, so the English format is used instead.
    if (!SameConversions(format, kFormat))
        format = kFormat;
    const std::string channelWord = translate(channels);
    char buf[512];
    // The float is widened for %.0f, which rounds. Example: 127.6, 44100 and Stereo give "128
    // kbps, 44100 Hz, Stereo". snprintf truncates anything past 511 bytes.
    std::snprintf(buf, sizeof buf, format.c_str(), static_cast<double>(facts.bitrateKbps), facts.sampleRate,
                  channelWord.c_str());
    return CutTo127(Utf8ToUtf16(buf));
}

std::string FormatTagViewTime(double seconds)
{
    // Negative values and NaN become 0.
    if (!(seconds > 0))
        seconds = 0;
    // The clamp keeps the int cast below in range.
    if (seconds > 2147483647.0)
        seconds = 2147483647.0;
    // Fractions are dropped. Example: 3725.9 gives 3725, which prints as "1:02:05", while 59.9
    // prints as "0:59".
    const int s = static_cast<int>(seconds);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
    return buf;
}

std::u16string GetDurationText(const TagSource* tagHandle, const DurationFacts& facts,
                               const TagTextTranslate& translate)
{
    if (!tagHandle)
        return Fixed(translate, "Nothing playing");
    // The processor length is used as given, with no known-ness check.
    if (facts.processorActive)
        return Utf8ToUtf16(FormatTagViewTime(facts.processorLengthSeconds));
    if (facts.engineLengthKnown)
        return Utf8ToUtf16(FormatTagViewTime(facts.engineLengthSeconds));
    return Fixed(translate, "Unknown duration");
}

std::u16string GetFileNameText(const std::u16string* entry)
{
    if (!entry)
        return u"Nothing playing";
    if (StartsWithIgnoreCase(*entry, u"http://") || StartsWithIgnoreCase(*entry, u"https://") ||
        StartsWithIgnoreCase(*entry, u"ftp://"))
        return *entry;
    return EntryName(*entry);
}

std::u16string EntryName(std::u16string_view entry)
{
    // The last backslash is searched first, and the slash only when there is none. Example:
    // "C:/a\\b/c.mp3" gives "b/c.mp3". A trailing separator gives an empty name.
    size_t cut = entry.rfind(u'\\');
    if (cut == std::u16string_view::npos)
        cut = entry.rfind(u'/');
    return std::u16string(cut == std::u16string_view::npos ? entry : entry.substr(cut + 1));
}

}  // namespace tags
