// The ID3v1 record: field trimming, the Latin-1 fallback, the version 1.1
// track number and the two genre tables.
#include <gtest/gtest.h>

#include "platform/tags/tag_reading.h"
#include "tags_fixtures.h"

using namespace tags;

namespace {

// Each case puts one title into a full record built by tagfix::Id3v1 and reads it back, so it
// tests the title field alone. Trailing spaces and zeros are trimmed, the field ends at its first
// zero byte, and a full 30-byte title with no zero is kept whole.
TEST(TagsId3v1, Fields)
{
    struct Case {
        const char* what;
        std::string title;
        const char* expected;
    };
    const Case cases[] = {
        {"spaces then zeros", std::string("Song   ") + std::string(3, '\0'), "Song"},
        {"thirty characters, no zero", "abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrstuvwxyz1234"},
        {"thirty with trailing spaces", "abcdefghijklmnopqrstuvwxyz    ", "abcdefghijklmnopqrstuvwxyz"},
        {"ends at the first zero", std::string("A\0B", 3), "A"},
        {"Latin-1 byte is read as Latin-1", "Caf\xE9", "Caf\xC3\xA9"},
        {"valid UTF-8 kept", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"lone continuation byte", "\xA9 2001", "\xC2\xA9 2001"},
    };
    // The last three cases set the text rule: valid UTF-8 passes unchanged, and any byte that does
    // not form valid UTF-8 is read as Latin-1 and widened to its two-byte UTF-8 form.
    for (const Case& c : cases) {
        const std::string record = tagfix::Id3v1(c.title);
        EXPECT_EQ(ReadId3v1Field(record, kId3v1TitleOffset, kId3v1TitleWidth), c.expected) << c.what;
    }
    const std::string record = tagfix::Id3v1("T", "Artist", "Album", "1987", "Nice one");
    EXPECT_EQ(ReadId3v1Field(record, kId3v1ArtistOffset, kId3v1ArtistWidth), "Artist");
    EXPECT_EQ(ReadId3v1Field(record, kId3v1AlbumOffset, kId3v1AlbumWidth), "Album");
    EXPECT_EQ(ReadId3v1Field(record, kId3v1YearOffset, kId3v1YearWidth), "1987");
    EXPECT_EQ(ReadId3v1Field(record, kId3v1CommentOffset, kId3v1CommentWidth), "Nice one");
    // The record is one byte short of 128. The title bytes are all present, yet the result is
    // empty, so the field reader needs the whole record before it reads any field.
    EXPECT_EQ(ReadId3v1Field(record.substr(0, 127), kId3v1TitleOffset, kId3v1TitleWidth), "");
}

// In the 1.1 layout, a 28-character comment leaves two bytes: a zero, then the track byte. Track 7
// and genre 52 are read from there, and the comment still comes back whole.
TEST(TagsId3v1, TrackAndGenreBytes)
{
    const std::string v11 = tagfix::Id3v1("T", "", "", "", "A comment of 28 characters!!", 7, 52);
    EXPECT_EQ(ReadId3v1Track(v11), 7);
    EXPECT_EQ(ReadId3v1Field(v11, kId3v1CommentOffset, kId3v1CommentWidth), "A comment of 28 characters!!");
    EXPECT_EQ(ReadId3v1Genre(v11), 52);
    // Version 1.0: byte 125 is part of a 30-character comment.
    const std::string v10 = tagfix::Id3v1("T", "", "", "", "abcdefghijklmnopqrstuvwxyz1234");
    // A 30-character comment fills the track slot with text, so there is no zero before it. The
    // record counts as version 1.0 and the track reads as 0.
    EXPECT_EQ(ReadId3v1Track(v10), 0);
    // A track byte of 0 also gives 0, so 0 means "no track" in both layouts.
    EXPECT_EQ(ReadId3v1Track(tagfix::Id3v1("T", "", "", "", "", 0)), 0);
    // An empty string has no genre byte, and the answer is -1. The table cases below map -1 to
    // empty texts.
    EXPECT_EQ(ReadId3v1Genre(""), -1);
}

// Two lookups are checked. The spoken name exists for 0 to 79 and is empty from 80. The shown text
// is a name only for 0 to 19, the plain number from 20 to 191, and empty from 192 and for -1.
TEST(TagsId3v1, GenreTables)
{
    struct Case {
        int genre;
        const char* spoken;
        const char* shown;
    };
    const Case cases[] = {
        {0, "Blues", "Blues"},
        {5, "Funk", "Funk"},
        {17, "Rock", "Rock"},
        {19, "Industrial", "Industrial"},
        {20, "Alternative", "20"},
        {52, "Electronic", "52"},
        {67, "Psychadelic", "67"},
        {79, "Hard Rock", "79"},
        {80, "", "80"},
        {191, "", "191"},
        {192, "", ""},
        {255, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpokenId3v1Genre(c.genre), c.spoken) << c.genre;
        EXPECT_EQ(ShownId3v1Genre(c.genre), c.shown) << c.genre;
    }
    // The 80 entries agree with the cases: 79 is the last spoken name and 80 gives "".
    EXPECT_EQ(sizeof(gGenreNames) / sizeof(gGenreNames[0]), 80u);
    // The short table ends at index 19. That is why genre 20 is already shown as its number.
    EXPECT_STREQ(gGenreNamesShort[kGenreNamesShortCount - 1], "Industrial");
}

}  // namespace
