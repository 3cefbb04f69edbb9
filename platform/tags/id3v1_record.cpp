// The ID3v1 record and the genre names.
#include "platform/tags/text_codec.h"
#include "tag_reading.h"

namespace tags {
namespace {

// Every reader below refuses a record shorter than this, giving an empty or default value.
constexpr size_t kId3v1Size = 128;

}  // namespace

std::string ReadId3v1Field(std::string_view record, size_t offset, size_t width)
{
    if (record.size() < kId3v1Size || offset >= record.size())
        return {};
    std::string_view field = record.substr(offset, width);
    field = field.substr(0, field.find('\0'));
    // Trailing padding spaces are removed as well, so "Abba   " becomes "Abba".
    while (!field.empty() && (field.back() == ' ' || field.back() == '\0'))
        field.remove_suffix(1);
    return Utf8OrLatin1ToUtf8(field);
}

int ReadId3v1Track(std::string_view record)
{
    // A zero at byte 125 marks the ID3v1.1 layout, with the track in byte 126; otherwise those
    // bytes are comment text and 0 means no track.
    if (record.size() < kId3v1Size || record[125] != '\0')
        return 0;
    return static_cast<uint8_t>(record[126]);
}

int ReadId3v1Genre(std::string_view record)
{
    if (record.size() < kId3v1Size)
        return -1;
    // The raw byte, 0 to 255, is returned without checking it against any genre table; -1 comes
    // only from a short record.
    return static_cast<uint8_t>(record[127]);
}

std::string_view GetId3v1Record(const TagSource* source)
{
    if (!source)
        return {};
    const auto block = source->Block(TAG_BLOCK_ID3);
    if (!block || block->size() < kId3v1Size)
        return {};
    return block->substr(0, kId3v1Size);
}

std::string SpokenId3v1Genre(int genre)
{
    if (genre < 0 || genre >= kId3v1GenreCount)
        return {};
    return gGenreNames[genre];
}

std::string ShownId3v1Genre(int genre)
{
    // Numbers above 191 give an empty string; numbers below kGenreNamesShortCount give the short
    // name, and the rest give the number as text.
    if (genre < 0 || genre > 191)
        return {};
    if (genre < kGenreNamesShortCount)
        return gGenreNamesShort[genre];
    return std::to_string(genre);
}

}  // namespace tags
