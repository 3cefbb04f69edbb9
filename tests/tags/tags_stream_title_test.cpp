// Internet stream titles: the metadata field, the attribute forms and the
// split into artist and title.
#include <gtest/gtest.h>

#include "platform/tags/tag_reading.h"

using namespace tags;

namespace {

// The value starts after Name= and an opening ' or ". It ends at a matching quote that is followed
// by ';' or the end of the text. So 'A';B' gives A, and doubled quotes in 'It''s' stay as they
// are. The name must match exactly, including case, and an unclosed value gives "".
TEST(TagsStreamTitle, ExtractMetaField)
{
    const std::pair<const char*, const char*> cases[] = {
        {"StreamTitle='Band - Song';StreamUrl='http://x';", "Band - Song"},
        {"StreamTitle='A';B';", "A"},
        {"StreamTitle='Song'", "Song"},
        {"StreamTitle='It''s';", "It''s"},
        {"StreamTitle=\"Quoted\";", "Quoted"},
        {"StreamTitle=\"Unclosed", ""},
        {"StreamTitle='", ""},
        {"streamtitle='lower';", ""},
        {"StreamUrl='x';", ""},
        {"", ""},
    };
    for (const auto& [meta, expected] : cases)
        EXPECT_EQ(ExtractMetaField(meta, "StreamTitle"), expected) << meta;
    // The text ends at its NUL.
    EXPECT_EQ(ExtractMetaField(std::string("X='';\0StreamTitle='No';", 23), "StreamTitle"), "");
}

// The text is split at the first " - ": what is before it is the artist, and the rest, further
// dashes included, is the title. After an artist, a text="..." attribute replaces the title.
// title= and artist= attributes work in either order, but artist= alone is not recognized and the
// whole text becomes the title.
TEST(TagsStreamTitle, Split)
{
    struct Case {
        const char* text;
        const char* artist;
        const char* title;
    };
    const Case cases[] = {
        {"Band - Song", "Band", "Song"},
        {"Band - Song - Live", "Band", "Song - Live"},
        {"Jingle", "", "Jingle"},
        {"Band - ", "Band", ""},
        {"Band - text=\"Song\" song_spot=\"M\" length=\"00:03:00\"", "Band", "Song"},
        {"Band - text=\"Unclosed", "Band", ""},
        {"title=\"Song\" artist=\"Band\"", "Band", "Song"},
        {"artist=\"Band\" title=\"Song\"", "Band", "Song"},
        {"artist=\"Band\" only", "", "artist=\"Band\" only"},
    };
    for (const Case& c : cases) {
        // Both outputs start as "stale", so each case also checks that both are always
        // overwritten, even when left empty.
        std::string artist = "stale", title = "stale";
        SplitStreamTitle(c.text, artist, title);
        EXPECT_EQ(artist, c.artist) << c.text;
        EXPECT_EQ(title, c.title) << c.text;
    }
}

// Attribute forms are rebuilt as "artist - title", while plain text passes through unchanged. That
// is why "Band - " keeps its dash even though it splits into an empty title.
TEST(TagsStreamTitle, GetStreamTitle)
{
    const std::pair<const char*, const char*> cases[] = {
        {"StreamTitle='Band - Song';", "Band - Song"},
        {"StreamTitle='Band - text=\"Song\" amgArtworkURL=\"x\"';", "Band - Song"},
        {"StreamTitle='title=\"Song\" artist=\"Band\"';", "Band - Song"},
        {"StreamTitle='Jingle';", "Jingle"},
        {"StreamTitle='Band - ';", "Band - "},
        {"StreamTitle='';", ""},
    };
    for (const auto& [meta, expected] : cases) {
        MemoryTagSource s;
        s.Set(TAG_BLOCK_META, std::string(meta) + '\0');
        EXPECT_EQ(GetStreamTitle(&s), expected) << meta;
    }
    MemoryTagSource none;
    EXPECT_EQ(GetStreamTitle(&none), "");
    EXPECT_EQ(GetStreamTitle(nullptr), "");
}

}  // namespace
