// GetTag's lookup order, the key=value and header list rules, the station
// name and bitrate headers.
#include <gtest/gtest.h>

#include "platform/tags/tag_reading.h"
#include "tags_fixtures.h"

using namespace tags;
using tagfix::Frame;
using tagfix::Id3v2;
using tagfix::List;

namespace {

// A null source is accepted and simply yields "".
TEST(TagsGetTag, NullSourceGivesNothing) { EXPECT_EQ(GetTag(nullptr, "TITLE"), ""); }

// An empty value in a key=value list counts as absent, so GetTag moves on to the ID3v2 block for
// TITLE. ARTIST in the same list is nonempty and is taken from the list.
TEST(TagsGetTag, EmptyListValuePassesOnToId3v2)
{
    MemoryTagSource s;
    s.Set(TAG_BLOCK_OGG, List({"TITLE=", "ARTIST=Band"}));
    s.Set(TAG_BLOCK_ID3V2, Id3v2(3, Frame(3, "TIT2", std::string("\0Song", 5))));
    EXPECT_EQ(GetTag(&s, "TITLE"), "Song");
    EXPECT_EQ(GetTag(&s, "ARTIST"), "Band");
}

// Each case stores its blocks opposite to the order GetTag checks them, so a pass proves the
// checking order. Ogg and APE come before MP4, WMA before RIFF INFO, RIFF INFO before MF, and any
// list before ID3v2. Keys match without regard to case.
TEST(TagsGetTag, ListsAreSearchedInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<TagBlockType, std::string>> blocks;
        const char* expected;
    };
    const Case cases[] = {
        {"ogg before mp4", {{TAG_BLOCK_MP4, List({"Title=M"})}, {TAG_BLOCK_OGG, List({"TITLE=O"})}}, "O"},
        {"ape before mp4", {{TAG_BLOCK_MP4, List({"Title=M"})}, {TAG_BLOCK_APE, List({"Title=A"})}}, "A"},
        {"wma before riff", {{TAG_BLOCK_RIFF_INFO, List({"TITLE=R"})}, {TAG_BLOCK_WMA, List({"Title=W"})}}, "W"},
        {"riff before mf", {{TAG_BLOCK_MF, List({"Title=F"})}, {TAG_BLOCK_RIFF_INFO, List({"title=R"})}}, "R"},
        {"mf alone", {{TAG_BLOCK_MF, List({"Title=F"})}}, "F"},
        {"list before id3v2",
         {{TAG_BLOCK_ID3V2, Id3v2(3, Frame(3, "TIT2", std::string("\0I", 2)))}, {TAG_BLOCK_MF, List({"TITLE=F"})}},
         "F"},
    };
    for (const Case& c : cases) {
        MemoryTagSource s;
        // The blocks are set in a fresh source for every case, so no block from an earlier case
        // leaks into the next.
        for (const auto& [type, bytes] : c.blocks)
            s.Set(type, bytes);
        EXPECT_EQ(GetTag(&s, "TITLE"), c.expected) << c.name;
    }
}

// RIFF INFO keys are kept as their four-letter chunk ids. A caller must ask for INAM, because
// TITLE finds nothing in this list.
TEST(TagsGetTag, RiffInfoKeysAreNotTranslated)
{
    MemoryTagSource s;
    s.Set(TAG_BLOCK_RIFF_INFO, List({"INAM=Song", "IART=Band"}));
    EXPECT_EQ(GetTag(&s, "TITLE"), "");
    EXPECT_EQ(GetTag(&s, "INAM"), "Song");
}

// The frames are UTF-8 (encoding byte 3) in a 2.4 tag. The field names are matched without regard
// to case. TRACK and TRACKNUMBER both give the raw TRCK text "3/12", not a parsed number.
// DESCRIPTION and a raw frame id like TXXX give "" even though a TXXX frame is present.
TEST(TagsGetTag, FieldNamesMapToTheirId3v2Frames)
{
    const std::string body = Frame(4, "TIT2", std::string("\x03T", 2)) + Frame(4, "TPE1", std::string("\x03P", 2)) +
                             Frame(4, "TALB",
                                   std::string("\x03"
                                               "A",
                                               2)) +
                             Frame(4, "TYER", std::string("\x03Y", 2)) +
                             Frame(4, "TDRC",
                                   std::string("\x03"
                                               "D",
                                               2)) +
                             Frame(4, "TRCK",
                                   std::string("\x03"
                                               "3/12",
                                               5)) +
                             Frame(4, "TCON", std::string("\x03G", 2)) +
                             Frame(4, "COMM",
                                   std::string("\x03"
                                               "eng\0C",
                                               6)) +
                             Frame(4, "TXXX", std::string("\x03X", 2));
    MemoryTagSource s;
    s.Set(TAG_BLOCK_ID3V2, Id3v2(4, body, 20));
    const std::pair<const char*, const char*> cases[] = {
        {"TITLE", "T"}, {"title", "T"},   {"ARTIST", "P"},     {"ALBUM", "A"},
        {"YEAR", "Y"},  {"DATE", "D"},    {"TRACK", "3/12"},   {"TRACKNUMBER", "3/12"},
        {"GENRE", "G"}, {"COMMENT", "C"}, {"DESCRIPTION", ""}, {"TXXX", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(GetTag(&s, name), expected) << name;
}

TEST(TagsGetTag, Id3v23YearAndId3v24Date)
{
    MemoryTagSource v3;
    v3.Set(TAG_BLOCK_ID3V2, Id3v2(3, Frame(3, "TYER",
                                           std::string("\0"
                                                       "1999",
                                                       5))));
    EXPECT_EQ(GetTag(&v3, "DATE"), "");
    EXPECT_EQ(GetTag(&v3, "YEAR"), "1999");
    MemoryTagSource v4;
    v4.Set(TAG_BLOCK_ID3V2, Id3v2(4, Frame(4, "TDRC",
                                           std::string("\0"
                                                       "2004-05",
                                                       8))));
    EXPECT_EQ(GetTag(&v4, "DATE"), "2004-05");
}

// These cases combine a stream title, an ICY list and an HTTP list. The stream title is split at "
// - " and is used only when an ICY list exists. An empty or missing title falls back to the ICY
// icy-name, then the HTTP one. ARTIST never falls back to the station name.
TEST(TagsGetTag, InternetStreamFields)
{
    struct Case {
        const char* what;
        const char* name;
        const char* meta;  // null: no metadata text
        std::string icy;   // empty: no ICY list
        std::string http;  // empty: no HTTP list
        const char* expected;
    };
    const std::string icy = List({"ICY 200 OK", "icy-name:Radio One", "icy-genre:Jazz"});
    const std::string http = List({"HTTP/1.1 200 OK", "icy-name:Web Name", "icy-genre:Pop"});
    const Case cases[] = {
        {"title part", "TITLE", "StreamTitle='Band - Song';", icy, "", "Song"},
        {"artist part", "ARTIST", "StreamTitle='Band - Song';", icy, "", "Band"},
        {"no artist part: station name is not an artist", "ARTIST", "StreamTitle='Jingle';", icy, "", ""},
        {"empty stream title: station name", "TITLE", "StreamTitle='';", icy, "", "Radio One"},
        {"no metadata text: station name", "TITLE", nullptr, icy, "", "Radio One"},
        {"icy genre", "GENRE", nullptr, icy, http, "Jazz"},
        {"stream title needs an ICY list", "TITLE", "StreamTitle='Band - Song';", "", http, "Web Name"},
        {"http genre", "GENRE", nullptr, "", http, "Pop"},
        {"empty icy-name passes to http", "TITLE", nullptr, List({"ICY 200 OK", "icy-name:"}), http, "Web Name"},
        {"nothing", "ALBUM", "StreamTitle='Band - Song';", icy, http, ""},
    };
    for (const Case& c : cases) {
        MemoryTagSource s;
        // The metadata text is stored with a trailing NUL, because the reader treats the text as
        // ending at its NUL.
        if (c.meta)
            s.Set(TAG_BLOCK_META, std::string(c.meta) + '\0');
        if (!c.icy.empty())
            s.Set(TAG_BLOCK_ICY, c.icy);
        if (!c.http.empty())
            s.Set(TAG_BLOCK_HTTP, c.http);
        // For ALBUM, "nothing" shows that the station name and the stream title fill only TITLE,
        // ARTIST and GENRE here.
        EXPECT_EQ(GetTag(&s, c.name), c.expected) << c.what;
    }
}

TEST(TagsGetTag, TextsComeOutAsUtf8)
{
    // Tags promise UTF-8 to their callers. Vorbis comments are UTF-8 by
    // their format: a bad byte is replaced, the rest kept. Stream headers,
    // stream titles and RIFF INFO declare nothing: valid UTF-8 is kept,
    // anything else is an old server's or file's Latin-1.
    struct Case {
        const char* what;
        TagBlockType type;
        std::string block;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"vorbis, valid", TAG_BLOCK_OGG, List({"TITLE=Caf\xC3\xA9"}), "TITLE", "Caf\xC3\xA9"},
        {"vorbis, one bad byte", TAG_BLOCK_OGG, List({"TITLE=\xC3\xA9t\xE9"}), "TITLE", "\xC3\xA9t\xEF\xBF\xBD"},
        {"riff, latin-1", TAG_BLOCK_RIFF_INFO, List({"INAM=Caf\xE9"}), "INAM", "Caf\xC3\xA9"},
        {"riff, utf-8", TAG_BLOCK_RIFF_INFO, List({"INAM=Caf\xC3\xA9"}), "INAM", "Caf\xC3\xA9"},
        {"icy name, latin-1", TAG_BLOCK_ICY, List({"ICY 200 OK", "icy-name:Caf\xE9"}), "TITLE", "Caf\xC3\xA9"},
        {"icy genre, utf-8", TAG_BLOCK_ICY, List({"ICY 200 OK", "icy-genre:\xC3\x89t\xC3\xA9"}), "GENRE",
         "\xC3\x89t\xC3\xA9"},
        {"http name, latin-1", TAG_BLOCK_HTTP, List({"HTTP/1.1 200 OK", "icy-name:Caf\xE9"}), "TITLE", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        MemoryTagSource s;
        s.Set(c.type, c.block);
        EXPECT_EQ(GetTag(&s, c.name), c.expected) << c.what;
    }

    // This source has both a Latin-1 station name and a Latin-1 stream title. TITLE and ARTIST
    // come from the two halves of the stream title, each widened to UTF-8, and GetStreamTitle
    // widens the unsplit text the same way.
    MemoryTagSource station;
    station.Set(TAG_BLOCK_ICY, List({"ICY 200 OK", "icy-name:Caf\xE9"}));
    station.Set(TAG_BLOCK_META, std::string("StreamTitle='Ren\xE9 - Chanson \xE0 boire';") + '\0');
    EXPECT_EQ(GetTag(&station, "TITLE"), "Chanson \xC3\xA0 boire");
    EXPECT_EQ(GetTag(&station, "ARTIST"), "Ren\xC3\xA9");
    EXPECT_EQ(GetStreamTitle(&station), "Ren\xC3\xA9 - Chanson \xC3\xA0 boire");
    EXPECT_EQ(GetIcyName(&station), "Caf\xC3\xA9");
}

// A key matches only in full and without regard to case, and the value is everything after the
// first '='. The first matching entry decides even when it is empty. An entry with no '=' gives
// nothing. A bare string without the list's ending empty entry is still read to its end.
TEST(TagsLists, FindTagListValue)
{
    const std::pair<std::string, const char*> cases[] = {
        {List({"title=Song"}), "Song"},
        {List({"TITLEX=Other", "TITLE=Song"}), "Song"},
        {List({"TITLE=", "TITLE=Later"}), ""},  // the first match decides
        {List({"TITLE=a=b"}), "a=b"},
        {List({"TITLE"}), ""},
        {List({"ARTIST=x", "", "TITLE=after end"}), ""},  // the empty entry ends the list
        {std::string("TITLE=Unended"), "Unended"},        // a view without its ending entry
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(FindTagListValue(list, "TITLE"), expected) << list;
}

// Header lines are "name:value". Names match in full and without regard to case, and leading
// spaces and a trailing CR LF are dropped from the value. One entry may hold several CR
// LF-separated lines, and the first match decides even when it is empty.
TEST(TagsLists, FindHeaderValue)
{
    const std::pair<std::string, const char*> cases[] = {
        {List({"ICY 200 OK", "icy-genre:Jazz", "icy-name:  Radio One\r\n"}), "Radio One"},
        {List({"ICY 200 OK", "icy-name2:Wrong"}), ""},
        {List({"ICY-NAME:Upper"}), "Upper"},
        {List({"HTTP/1.0 200 OK\r\nicy-br:128\r\nicy-name:Lines\r\n"}), "Lines"},
        {List({"icy-name:", "icy-name:Second"}), ""},
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(FindHeaderValue(list, "icy-name"), expected) << list;
}

// icy-br is read as the leading number after optional spaces. Reading stops at a comma or letters,
// text with no number gives 0, and an overflowing value is clamped to 2147483647. An empty ICY
// value passes on to the HTTP list, for both the name and the bitrate.
TEST(TagsIcy, NameAndBitrate)
{
    struct Case {
        std::string icy, http;
        const char* name;
        int bitrate;
    };
    const Case cases[] = {
        {List({"ICY 200 OK", "icy-br:128,128", "icy-name:One"}), "", "One", 128},
        {List({"ICY 200 OK", "icy-br:"}), List({"HTTP/1.1 200 OK", "icy-br:64", "icy-name:Web"}), "Web", 64},
        {List({"icy-br:abc"}), "", "", 0},
        {List({"icy-br: 96kbps"}), "", "", 96},
        {List({"icy-br:99999999999999999999"}), "", "", 2147483647},
        {"", "", "", 0},
    };
    for (const Case& c : cases) {
        MemoryTagSource s;
        if (!c.icy.empty())
            s.Set(TAG_BLOCK_ICY, c.icy);
        if (!c.http.empty())
            s.Set(TAG_BLOCK_HTTP, c.http);
        EXPECT_EQ(GetIcyName(&s), c.name) << c.icy;
        EXPECT_EQ(GetIcyBitrate(&s), c.bitrate) << c.icy;
    }
    // A null source gives bitrate 0, just as an empty source does.
    EXPECT_EQ(GetIcyBitrate(nullptr), 0);
}

}  // namespace
