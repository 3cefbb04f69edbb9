// The radio's requests and the stations' playlists: the query and path
// encoders and the PLS and M3U readers, as tables of exact inputs and
// outputs. (The directories' answers are read in online/feeds, tested in
// tests/feeds.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/radio_scan.h"
#include "online/radio_streams.h"
#include "foundation/text.h"

namespace {

std::string Choices(const std::vector<StreamChoice>& choices)
{
    std::string text;
    for (const StreamChoice& c : choices)
        text += WideToUtf8(c.label) + "=" + WideToUtf8(c.url) + ";";
    return text;
}

}  // namespace

TEST(RadioEncoding, QueryAndPathSegment)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* query;
        const wchar_t* segment;
    };
    const Case cases[] = {
        {L"rock & roll", L"rock+%26+roll", L"rock%20%26%20roll"},
        {L"a-b.c_d~e", L"a-b.c_d~e", L"a-b%2Ec_d%7Ee"},
        {L"\u00e9", L"%C3%A9", L"%C3%A9"},
        {L"", L"", L""},
        {L"\U0001F3B5", L"%F0%9F%8E%B5", L"%F0%9F%8E%B5"},  // one character, a surrogate pair
        {L"x\xD800y", L"x%EF%BF%BDy", L"x%EF%BF%BDy"},      // a lone surrogate
        {L"a/b?c#d=e+f%", L"a%2Fb%3Fc%23d%3De%2Bf%25", L"a%2Fb%3Fc%23d%3De%2Bf%25"},
        // An identifier can never climb out of its path step.
        {L"../../admin", L"..%2F..%2Fadmin", L"%2E%2E%2F%2E%2E%2Fadmin"},
        {L"1234", L"1234", L"1234"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlEncodeQuery(c.text), c.query) << WideToUtf8(c.query);
        EXPECT_EQ(UrlEncodePathSegment(c.text), c.segment) << WideToUtf8(c.segment);
    }
}

TEST(RadioPlaylists, PlaylistUrls)
{
    struct Case {
        const wchar_t* url;
        bool playlist;
    };
    const Case cases[] = {
        {L"http://host/live.PLS?sid=1", true},
        {L"http://host/a.m3u8", true},
        {L"http://host/a.m3u", true},
        {L"http://host/a.m3u8x", false},
        {L"http://host/a.mp3", false},
        {L".m3u", false},
        {L"x.m3u", true},
        {L".m3u8", false},
        {L"a.m3u8", true},
        {L"http://host/a.mp3?file=b.pls", false},
        {L"http://host/a.pls#top", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlaylistUrl(c.url), c.playlist) << WideToUtf8(c.url);
}

TEST(RadioPlaylists, FirstStream)
{
    struct Case {
        std::string body;
        const wchar_t* stream;
    };
    const Case cases[] = {
        {"[playlist]\r\nNumberOfEntries=1\r\nFile1=http://s/one\r\nTitle1=One\r\n", L"http://s/one"},
        {"[Playlist]\nFILE1=  http://s/caps \t\n", L"http://s/caps"},
        // File1 blank: the line form finds something only on an http line.
        {"[playlist]\nFile1=\nFile2=http://s/two\n", L""},
        {"[playlist]\nFile1=   \nhttp://s/line\n", L"http://s/line"},
        {"#EXTM3U\r\n#EXTINF:-1,Name\r\n  http://s/m3u  \r\n", L"http://s/m3u"},
        // The byte-order mark is not taken off: a first line behind it is
        // not seen, an #EXTM3U line behind it does no harm.
        {"\xEF\xBB\xBFhttp://s/bom\n", L""},
        {"\xEF\xBB\xBF#EXTM3U\nhttp://s/bom\n", L"http://s/bom"},
        {"HTTP://s/caps\n", L""},
        {"#http://s/comment\nhttp://s/after\n", L"http://s/after"},
        {"rtsp://s/other\nhtt\nhttp\n", L"http"},
        {"", L""},
        {"http://s/\xC3\xA9t\xC3\xA9", L"http://s/\u00e9t\u00e9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstStreamInPlaylist(c.body), c.stream) << c.body;
}

TEST(RadioPlaylists, EveryEntryWithItsTitle)
{
    std::string twentyFive = "[playlist]\n";
    for (int n = 1; n <= 25; ++n)
        twentyFive += "File" + std::to_string(n) + "=http://s/" + std::to_string(n) + "\n";
    std::string twenty;
    for (int n = 1; n <= 20; ++n)
        twenty += "Stream " + std::to_string(n) + "=http://s/" + std::to_string(n) + ";";

    struct Case {
        std::string body;
        std::string choices;
    };
    const Case cases[] = {
        {twentyFive, twenty},
        {"[playlist]\nFile3=http://s/3\nTitle3=Three\nFile7=http://s/7\nTitle7=Seven\n",
         "Three=http://s/3;Seven=http://s/7;"},
        {"[playlist]\nFile3=http://s/3\nFile7=http://s/7\n", "Stream 3=http://s/3;Stream 7=http://s/7;"},
        {"[playlist]\r\nfile1= http://s/a \r\nTITLE1= Morning \r\n", "Morning=http://s/a;"},
        // A PLS without a usable entry is read as M3U lines.
        {"[playlist]\nFile1=\nhttp://s/line\n", "Stream 1=http://s/line;"},
        {"#EXTM3U\n#EXTINF:-1,Morning Show\nhttp://s/a\nhttp://s/b\n", "Morning Show=http://s/a;Stream 2=http://s/b;"},
        // The title is kept untrimmed after the first comma; an #EXTINF
        // without text after its comma keeps the title pending.
        {"#EXTINF:-1, A, B\r\n#EXTINF:-1,\r\nhttp://s/a\r\n", " A, B=http://s/a;"},
        {"#extinf:-1,lower\nhttp://s/a\n", "Stream 1=http://s/a;"},
        // A line that is not a stream leaves the pending title alone.
        {"#EXTINF:-1,Kept\nrelative/path.mp3\nhttp://s/a\n", "Kept=http://s/a;"},
        {"#EXTM3U\nHTTP://s/caps\nftp://s/x\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Choices(ParsePlaylistEntries(c.body)), c.choices) << c.body;
}
