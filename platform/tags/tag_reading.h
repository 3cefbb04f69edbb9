// Reading the metadata of the current media from its tag blocks: the field
// lookup, the ID3v2 frame rules, the internet-stream headers and title, and
// the ID3v1 record with its genre tables. No state: every function asks the
// TagSource again. Results are UTF-8; an empty string means nothing found.
// Portable (no Win32); any thread, as long as the source is not shared.
#pragma once

#include <string>
#include <string_view>

#include "platform/tags/id3_genre_table.h"
#include "tag_source.h"

namespace tags {

// The value of a field ("TITLE", "ARTIST", "ALBUM", "YEAR", "DATE", "TRACK",
// "TRACKNUMBER", "GENRE", "COMMENT", "DESCRIPTION"): the key=value lists
// (OGG, APE, MP4, WMA, RIFF INFO, MF), then the ID3v2 frame of the field,
// then the ICY and HTTP headers and stream title. A null source (no stream)
// gives an empty string.
std::string GetTag(const TagSource* source, std::string_view name);

// The current title of an internet stream: "Artist - Title" when the
// StreamTitle field splits into both, the title when only it is found,
// otherwise the field as sent.
std::string GetStreamTitle(const TagSource* source);

// The station name header ("icy-name" of the ICY list, then of the HTTP list).
std::string GetIcyName(const TagSource* source);

// The "icy-br" header in kbps, read like atol (leading digits only,
// "128,128" gives 128); 0 when there is none.
int GetIcyBitrate(const TagSource* source);

// Both outputs are cleared first. The attribute forms some broadcasters use
// (ParseStreamTitleAttributes), else "Artist - Title" at the first " - ",
// else all of it as the title.
void SplitStreamTitle(std::string_view streamTitle, std::string& artist, std::string& title);

// Building blocks of the above.
std::string FindTagListValue(std::string_view list, std::string_view name);
std::string FindHeaderValue(std::string_view list, std::string_view name);
// id is the four-letter ID3v2.3/2.4 frame id; in a version 2.2 tag its
// three-letter counterpart is looked for ("TIT2" finds "TT2").
std::string FindId3v2Frame(std::string_view block, std::string_view id);
// data starts with the encoding byte (0 Latin-1, 1 UTF-16 with mark,
// 2 UTF-16BE, 3 UTF-8); the result is UTF-8.
std::string DecodeId3v2Text(std::string_view data);
std::string ExtractMetaField(std::string_view meta, std::string_view name);
void ParseStreamTitleAttributes(std::string_view streamTitle, std::string& artist, std::string& title);

// ID3v1 record (128 bytes; anything shorter counts as no record).
inline constexpr size_t kId3v1TitleOffset = 3, kId3v1TitleWidth = 30;
inline constexpr size_t kId3v1ArtistOffset = 33, kId3v1ArtistWidth = 30;
inline constexpr size_t kId3v1AlbumOffset = 63, kId3v1AlbumWidth = 30;
inline constexpr size_t kId3v1YearOffset = 93, kId3v1YearWidth = 4;
inline constexpr size_t kId3v1CommentOffset = 97, kId3v1CommentWidth = 30;

// One text field: up to its first zero byte, trailing spaces and zeros
// removed, as UTF-8: kept as it is when the bytes are valid UTF-8, read as
// Latin-1 otherwise (old tags are in a Western code page).
std::string ReadId3v1Field(std::string_view record, size_t offset, size_t width);
// The version 1.1 track number (byte 126 when byte 125 is zero), 0 when none.
int ReadId3v1Track(std::string_view record);
// The genre byte 0..255, -1 when there is no record.
int ReadId3v1Genre(std::string_view record);
// The ID3v1 record of the source, or an empty view when it has none.
std::string_view GetId3v1Record(const TagSource* source);

// Genre names by ID3v1 number: all 80, and the first 20 (the tag view).
inline constexpr const char* const (&gGenreNames)[80] = kId3v1GenreNames;
inline constexpr int kGenreNamesShortCount = 20;
inline constexpr const char* const* gGenreNamesShort = kId3v1GenreNames;

// Spoken genre: names for 0 to 79, nothing above.
std::string SpokenId3v1Genre(int genre);
// Shown genre: names for 0 to 19, the decimal number for 20 to 191,
// nothing for 192 to 255.
std::string ShownId3v1Genre(int genre);

}  // namespace tags
