// The tag view's texts: sources, fallbacks, translation, and the bitrate,
// duration and file-name forms.
#include <gtest/gtest.h>

#include <map>

#include "platform/tags/tag_view_texts.h"
#include "tags_fixtures.h"

using namespace tags;
using tagfix::Frame;
using tagfix::Id3v2;
using tagfix::List;

namespace {

// The translator returns French only for the five listed strings and gives back any other input
// unchanged. Untranslated texts such as "No genre" or "Mono" therefore appear in English in the
// French cases.
std::string French(const char* english)
{
    static const std::map<std::string, std::string> kTexts = {
        {"Nothing playing", "Rien en lecture"},
        {"No title", "Pas de titre"},
        {"No track", "Pas de piste"},
        {"Stereo", "St\xC3\xA9r\xC3\xA9o"},
        {"%.0f kbps, %d Hz, %s", "%.0f kbit/s, %d Hz, %s"},
    };
    const auto it = kTexts.find(english);
    return it == kTexts.end() ? english : it->second;
}

std::string English(const char* english) { return english; }

TEST(TagsViewTexts, NothingPlaying)
{
    // A null source makes every text getter return the translated "Nothing playing".
    // GetFileNameText takes no translator, so its text stays English.
    EXPECT_EQ(GetTitleText(nullptr, French), u"Rien en lecture");
    EXPECT_EQ(GetGenreText(nullptr, French), u"Rien en lecture");
    EXPECT_EQ(GetBitrateText(nullptr, {true, 44100, 2, 128}, French), u"Rien en lecture");
    EXPECT_EQ(GetDurationText(nullptr, {true, 10, false, 0}, French), u"Rien en lecture");
    EXPECT_EQ(GetFileNameText(nullptr), u"Nothing playing");
}

// The stream title wins over tag fields. Otherwise the title is the tag title prefixed by "artist
// - ", with the artist taken from any block; here the ID3v1 artist joins the Ogg title, whose
// title beats ID3v1's "Old". An artist alone is shown by itself.
TEST(TagsViewTexts, TitleSources)
{
    struct Case {
        const char* what;
        std::vector<std::pair<TagBlockType, std::string>> blocks;
        std::u16string expected;
    };
    const Case cases[] = {
        {"stream title first",
         {{TAG_BLOCK_META, std::string("StreamTitle='Band - Song';\0", 27)}, {TAG_BLOCK_OGG, List({"TITLE=Tag"})}},
         u"Band - Song"},
        {"tag title, ID3v1 artist",
         {{TAG_BLOCK_OGG, List({"TITLE=Song"})}, {TAG_BLOCK_ID3, tagfix::Id3v1("Old", "Band")}},
         u"Band - Song"},
        {"ID3v1 only, Latin-1", {{TAG_BLOCK_ID3, tagfix::Id3v1("Caf\xE9")}}, u"Caf\u00E9"},
        {"artist only", {{TAG_BLOCK_OGG, List({"ARTIST=Band"})}}, u"Band"},
        {"nothing", {{TAG_BLOCK_OGG, List({"ALBUM=x"})}}, u"Pas de titre"},
    };
    for (const Case& c : cases) {
        MemoryTagSource s;
        for (const auto& [type, bytes] : c.blocks)
            s.Set(type, bytes);
        EXPECT_EQ(GetTitleText(&s, French), c.expected) << c.what;
    }
}

// The Ogg list has no ALBUM, so the ID3v1 album is used. DATE is preferred over YEAR, and
// DESCRIPTION serves as the comment.
TEST(TagsViewTexts, FieldSourcesAndFallbacks)
{
    MemoryTagSource tagged;
    tagged.Set(TAG_BLOCK_OGG,
               List({"ARTIST=A", "DATE=2001-02", "YEAR=1999", "TRACKNUMBER=3/12", "GENRE=Jazz", "DESCRIPTION=Desc"}));
    tagged.Set(TAG_BLOCK_ID3, tagfix::Id3v1("", "V1 artist", "V1 album", "1980", "V1", 7, 5));
    EXPECT_EQ(GetArtistText(&tagged, English), u"A");
    EXPECT_EQ(GetAlbumText(&tagged, English), u"V1 album");
    EXPECT_EQ(GetYearText(&tagged, English), u"2001-02");
    EXPECT_EQ(GetTrackText(&tagged, English), u"3/12");
    EXPECT_EQ(GetGenreText(&tagged, English), u"Jazz");
    EXPECT_EQ(GetCommentText(&tagged, English), u"Desc");

    struct Case {
        std::string record;  // empty: no ID3v1 record
        std::u16string track, genre;
    };
    // Tracks and genres come from the ID3v1 bytes. Genre 52 shows as its number and 5 as its
    // short-table name. A track byte that gives no track, genre 255 or a missing record fall back
    // to the "No track" and "No genre" texts.
    const Case v1cases[] = {
        {tagfix::Id3v1("T", "", "", "", "", 7, 52), u"7", u"52"},
        {tagfix::Id3v1("T", "", "", "", "", 7, 5), u"7", u"Funk"},
        {tagfix::Id3v1("T", "", "", "", "", -1, 255), u"Pas de piste", u"No genre"},
        {"", u"Pas de piste", u"No genre"},
    };
    for (const Case& c : v1cases) {
        MemoryTagSource s;
        if (!c.record.empty())
            s.Set(TAG_BLOCK_ID3, c.record);
        EXPECT_EQ(GetTrackText(&s, French), c.track);
        EXPECT_EQ(GetGenreText(&s, French), c.genre);
    }

    // For a stream, the album text is the ICY station name.
    MemoryTagSource radio;
    radio.Set(TAG_BLOCK_ICY, List({"ICY 200 OK", "icy-name:Radio One"}));
    EXPECT_EQ(GetAlbumText(&radio, English), u"Radio One");
    MemoryTagSource empty;
    const std::pair<std::u16string (*)(const TagSource*, const TagTextTranslate&), const char16_t*> fallbacks[] = {
        {GetArtistText, u"No artist"},
        {GetAlbumText, u"No album"},
        {GetYearText, u"No year"},
        {GetCommentText, u"No comment"}};
    for (const auto& [get, text] : fallbacks)
        EXPECT_EQ(get(&empty, English), text);
}

// The bitrate is printed with %.0f, so 191.6 rounds to 192. One channel reads Mono, two Stereo and
// six Multi-channel. A zero bitrate or facts not marked known give "Unknown bitrate".
TEST(TagsViewTexts, Bitrate)
{
    MemoryTagSource s;
    struct Case {
        StreamFormatFacts facts;
        std::u16string expected;
    };
    const Case cases[] = {
        {{true, 44100, 2, 191.6f}, u"192 kbit/s, 44100 Hz, St\u00E9r\u00E9o"},
        {{true, 22050, 1, 64.f}, u"64 kbit/s, 22050 Hz, Mono"},
        {{true, 48000, 6, 640.f}, u"640 kbit/s, 48000 Hz, Multi-channel"},
        {{true, 44100, 2, 0.f}, u"Unknown bitrate"},
        {{false, 0, 0, 128.f}, u"Unknown bitrate"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBitrateText(&s, c.facts, French), c.expected);

    // A translated format asking for other arguments is not used.
    auto broken = [](const char* english) {
        return std::string(english) == "%.0f kbps, %d Hz, %s" ? "%s %s %s" : english;
    };
    EXPECT_EQ(GetBitrateText(&s, {true, 44100, 2, 128}, broken), u"128 kbps, 44100 Hz, Stereo");
}

// The first pair is used when its flag is set, even at 0 seconds. Otherwise the second pair is
// used, and 59.6 shows as 0:59, so seconds are truncated. 3725.9 gives 3725 s, which is 1 h 2 min
// 5 s. Negative times print as 0:00, and 600 s prints as 10:00 with no hour part.
TEST(TagsViewTexts, DurationAndTime)
{
    MemoryTagSource s;
    EXPECT_EQ(GetDurationText(&s, {true, 0, true, 50}, English), u"0:00");
    EXPECT_EQ(GetDurationText(&s, {true, 3725.9, false, 0}, English), u"1:02:05");
    EXPECT_EQ(GetDurationText(&s, {false, 0, true, 59.6}, English), u"0:59");
    EXPECT_EQ(GetDurationText(&s, {false, 0, false, 0}, English), u"Unknown duration");
    EXPECT_EQ(FormatTagViewTime(-3), "0:00");
    EXPECT_EQ(FormatTagViewTime(600), "10:00");
}

// The name is cut after the last backslash when there is one, otherwise after the last slash. That
// is why the mixed path keeps "mixed/c.flac". Entries with a scheme, in any case, are kept whole.
TEST(TagsViewTexts, FileName)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"D:\\Music\\a.mp3", u"a.mp3"},
        {u"/home/u/b.ogg", u"b.ogg"},
        {u"D:\\dir/with\\mixed/c.flac", u"mixed/c.flac"},
        {u"plain.wav", u"plain.wav"},
        {u"HTTPS://radio.example/live", u"HTTPS://radio.example/live"},
        {u"ftp://host/x.mp3", u"ftp://host/x.mp3"},
    };
    for (const auto& [entry, expected] : cases)
        EXPECT_EQ(GetFileNameText(&entry), expected);
}

}  // namespace
