// The YouTube features' text helpers as tables: shell characters, safe file
// titles, output templates, id checks, the JSON string reader, percent-
// encoding, link parsing, the downloader's listing lines, and command-line
// quoting read back by the system's own parser.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "foundation/text.h"
#include "online/child_process.h"
#include "online/endpoints.h"
#include "online/youtube_links.h"
#include "online/youtube_search.h"
#include "online/youtube_text.h"

namespace {

// Case is the input and expected-output pair shared by the tables that map one string to one
// string.
struct Case {
    const wchar_t* in;
    const wchar_t* out;
};

// Only the shell characters " % & < > ^ | are removed; the blanks around them stay, so "roll &
// blues" becomes "roll  blues" with two blanks. Letters outside ASCII are kept, and a string made
// only of these characters becomes empty.
TEST(YouTubeText, ShellCharactersGoAndEverythingElseStays)
{
    const Case cases[] = {
        {L"plain words", L"plain words"},
        {L"rock \"n\" roll & blues", L"rock n roll  blues"},  // the blanks around them stay
        {L"100% <live> ^up^ | down", L"100 live up  down"},
        {L"é ü 日本", L"é ü 日本"},
        {L"\"%&<>^|", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripShellChars(c.in), c.out) << WideToUtf8(c.in);
}

// Path characters become blanks, so "AC/DC: Live" gives "AC DC  Live", with the colon and the
// blank after it making two blanks. Control characters are dropped without a blank, and the ends
// are trimmed. A title left empty becomes "video". Reserved device names get a leading underscore
// in any case and with an extension ("nul.tar" gives "_nul.tar"), and "Com3 " is trimmed first.
// CONSOLE and COM0 are not reserved and stay as they are.
TEST(YouTubeText, SafeFileTitles)
{
    std::wstring letters200(200, L'a');
    const Case cases[] = {
        {L"AC/DC: Live", L"AC DC  Live"},
        {L"  \"*/:<>?\\|  ", L"video"},
        {L"", L"video"},
        {L"tab\there\r\nand\x01"
         L"control",
         L"tabhereandcontrol"},
        {L"\t trimmed \v\f", L"trimmed"},
        {L"50% off", L"50% off"},
        // Reserved device names, with or without an extension, of any case.
        {L"CON", L"_CON"},
        {L"nul.tar", L"_nul.tar"},
        {L"Com3 ", L"_Com3"},
        {L"lpt9", L"_lpt9"},
        {L"CONSOLE", L"CONSOLE"},
        {L"COM0", L"COM0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSafeFileTitle(c.in), c.out) << WideToUtf8(c.in);
    // A long title is cut to 150 UTF-16 units, so 200 letters give 150.
    EXPECT_EQ(MakeSafeFileTitle(letters200), std::wstring(150, L'a'));
    // A pair of surrogates is never cut in half.
    std::wstring emoji = std::wstring(149, L'a') + L"\xD83C\xDFB5" + L"tail";
    EXPECT_EQ(MakeSafeFileTitle(emoji), std::wstring(149, L'a'));
}

// Every percent is doubled, so a literal "%(title)s" in a folder name reaches the downloader's
// template as "%%(title)s" and is not filled in.
TEST(YouTubeText, OutputTemplateTextHasItsPercentsDoubled)
{
    EXPECT_EQ(EscapeOutputTemplateText(L"C:\\100% Music\\%(title)s"), L"C:\\100%% Music\\%%(title)s");
    EXPECT_EQ(EscapeOutputTemplateText(L"no percent"), L"no percent");
}

TEST(YouTubeText, OnlyWellFormedIdsAreAccepted)
{
    struct IdCase {
        const wchar_t* id;
        bool video;
        bool list;
    };
    const IdCase cases[] = {
        {L"dQw4w9WgXcQ", true, true},
        {L"a-b_c-d_e-f", true, true},
        {L"PLrAXtmErZgOeiKm4sgNOknGvNjby9efdf", false, true},
        {L"dQw4w9WgXc", false, true},     // 10
        {L"dQw4w9WgXcQQ", false, true},   // 12
        {L"dQw4w9WgX Q", false, false},   // a blank
        {L"dQw4w9WgX\"Q", false, false},  // a quote
        {L"..\\..\\boot", false, false},
        {L"dQw4w9WgX&Q", false, false},
        {L"é234567890a", false, false},
        {L"", false, false},
    };
    for (const IdCase& c : cases) {
        EXPECT_EQ(IsValidYouTubeVideoId(c.id), c.video) << WideToUtf8(c.id);
        EXPECT_EQ(IsValidYouTubeListId(c.id), c.list) << WideToUtf8(c.id);
    }
    EXPECT_FALSE(IsValidYouTubeListId(std::wstring(65, L'a')));
}

TEST(YouTubeText, JsonStringReader)
{
    struct JsonCase {
        const wchar_t* json;
        const wchar_t* key;
        const wchar_t* value;
    };
    const JsonCase cases[] = {
        {LR"({"id":"abc","title":"T"})", L"id", L"abc"},
        // The first quoted key anywhere, inside a nested object too.
        {LR"({"snippet":{"id":"inner"},"id":"outer"})", L"id", L"inner"},
        // "duration" is not "duration_string".
        {LR"({"duration_string":"3:05","duration":185})", L"duration_string", L"3:05"},
        {LR"({"duration_string":"3:05"})", L"duration", L""},
        {LR"({"title" : "spaced"})", L"title", L"spaced"},
        // Every escape decoded, a \u pair as one character; line breaks and
        // tabs as blanks.
        {LR"({"title":"say \"hi\"\nnow"})", L"title", L"say \"hi\" now"},
        {LR"({"path":"C:\\Music\/x\t\u00e9"})", L"path", L"C:\\Music/x \u00e9"},
        {LR"({"title":"Caf\u00e9 \ud83c\udfb5 \u200d"})", L"title", L"Caf\u00e9 \U0001F3B5 \u200d"},
        // A value that ends in an escaped backslash ends at its own quote.
        {LR"({"title":"back\\","channel":"c"})", L"title", L"back\\"},
        {LR"({"title":"unterminated)", L"title", L""},
        // Not a string: nothing (never the next quoted text).
        {LR"({"duration":185.0,"channel_id":"UCx"})", L"duration", L""},
        {LR"({"title":})", L"title", L""},
        {LR"({"other":"x"})", L"title", L""},
    };
    for (const JsonCase& c : cases)
        EXPECT_EQ(ExtractJsonStringUnescaped(c.json, c.key), c.value) << WideToUtf8(c.json);
    // ExtractFirstJsonString tries the keys in order and passes over an empty value, so an empty
    // "title" yields "fulltitle". When no key is present the result is empty.
    EXPECT_EQ(ExtractFirstJsonString(LR"({"title":"","fulltitle":"Full"})", {L"title", L"fulltitle"}), L"Full");
    EXPECT_EQ(ExtractFirstJsonString(LR"({"a":"1"})", {L"b", L"c"}), L"");
}

// Letters, digits and "-._~" pass through unchanged. Every other character becomes one %XX group
// per UTF-8 byte in upper-case hex, and a blank becomes %20. A surrogate pair is encoded as the
// four UTF-8 bytes of its single code point.
TEST(YouTubeText, PercentEncodingIsByteWiseUpperCaseUtf8)
{
    const Case cases[] = {
        {L"a b", L"a%20b"},    {L"Az09-._~", L"Az09-._~"},         {L"é", L"%C3%A9"},
        {L"日", L"%E6%97%A5"}, {L"&=?/+%", L"%26%3D%3F%2F%2B%25"}, {L"\xD83C\xDFB5", L"%F0%9F%8E%B5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentEncodeUtf8(c.in), c.out) << WideToUtf8(c.in);
}

// The outputs start as "stale", true and true, so every case shows all three are written even when
// no link is found. A watch link that also has a list= gives the playlist id. The query and
// fragment are cut off short links, and channel paths and @handles set channel. "list=" alone
// fails but still reports a playlist.
TEST(YouTubeLinks, LinksTakenApart)
{
    struct LinkCase {
        const wchar_t* text;
        bool found;
        const wchar_t* id;
        bool playlist;
        bool channel;
    };
    const LinkCase cases[] = {
        {L"https://www.youtube.com/watch?v=dQw4w9WgXcQ", true, L"dQw4w9WgXcQ", false, false},
        {L"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s", true, L"dQw4w9WgXcQ", false, false},
        {L"https://youtube.com/watch?feature=share&v=dQw4w9WgXcQ#top", true, L"dQw4w9WgXcQ", false, false},
        // A watch link that also carries a list lists the playlist.
        {L"https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL123abc&index=2", true, L"PL123abc", true, false},
        {L"https://www.youtube.com/playlist?list=PLxyz", true, L"PLxyz", true, false},
        {L"https://youtu.be/dQw4w9WgXcQ?si=share", true, L"dQw4w9WgXcQ", false, false},
        {L"https://youtu.be/dQw4w9WgXcQ#x", true, L"dQw4w9WgXcQ", false, false},
        {L"https://www.youtube.com/channel/UC38IQsAvIsxxjztdMZQtwHA/videos", true, L"UC38IQsAvIsxxjztdMZQtwHA", false,
         true},
        {L"https://www.youtube.com/@SomeHandle?x=1", true, L"SomeHandle", false, true},
        {L"https://www.youtube.com/", false, L"", false, false},
        {L"list=", false, L"", true, false},
        {L"cats playing piano", false, L"", false, false},
    };
    for (const LinkCase& c : cases) {
        std::wstring id = L"stale";
        bool playlist = true, channel = true;
        EXPECT_EQ(ParseYouTubeLink(c.text, &id, &playlist, &channel), c.found) << WideToUtf8(c.text);
        EXPECT_EQ(id, c.id) << WideToUtf8(c.text);
        EXPECT_EQ(playlist, c.playlist) << WideToUtf8(c.text);
        EXPECT_EQ(channel, c.channel) << WideToUtf8(c.text);
    }
    // The domain check ignores case and needs no scheme.
    EXPECT_TRUE(ContainsVideoSiteDomain(L"HTTPS://WWW.YOUTUBE.COM/watch?v=x"));
    EXPECT_TRUE(ContainsVideoSiteDomain(L"youtu.be/x"));
    EXPECT_FALSE(ContainsVideoSiteDomain(L"vimeo.com/123"));
}

// Both links are built from the ENDPOINT_YOUTUBE_SITE base. The test puts the public base back at
// the end so later tests build the usual links.
TEST(YouTubeLinks, WatchAndPlaylistLinksUseTheSiteOfTheEndpointTable)
{
    EXPECT_EQ(MakeYouTubeWatchUrl(L"dQw4w9WgXcQ"), L"https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(MakeYouTubePlaylistUrl(L"PLx"), L"https://www.youtube.com/playlist?list=PLx");
    SetEndpointBase(ENDPOINT_YOUTUBE_SITE, L"http://127.0.0.1:9");
    EXPECT_EQ(MakeYouTubeWatchUrl(L"dQw4w9WgXcQ"), L"http://127.0.0.1:9/watch?v=dQw4w9WgXcQ");
    SetEndpointBase(ENDPOINT_YOUTUBE_SITE, L"https://www.youtube.com");
}

// Only lines that begin with '{' and have both a valid id and a title become results. The id may
// come from "id", "video_id" or "display_id", and the title from "title" or "fulltitle". The
// channel falls back to "uploader", then "channel_id". Lines may end in CRLF or LF, and the last
// line is read without a line break. Of the lines shown, only the first, second and last pass.
TEST(YouTubeListing, LinesWithAValidIdAndATitleBecomeResults)
{
    std::wstring output =
        L"WARNING: something\r\n"
        L"{\"id\":\"aaaaaaaaaaa\",\"title\":\"First\",\"channel\":\"Chan\",\"duration_string\":\"4:01\"}\r\n"
        L"\r\n"
        L"{\"video_id\":\"bbbbbbbbbbb\",\"fulltitle\":\"Second\",\"uploader\":\"Up\",\"duration\":\"61\"}\n"
        L"{\"id\":\"ccccccccccc\"}\n"                           // no title
        L"{\"title\":\"no id\"}\n"                              // no id
        L"{\"id\":\"bad id here\",\"title\":\"refused\"}\n"     // not an id
        L"  {\"id\":\"ddddddddddd\",\"title\":\"indented\"}\n"  // does not begin with {
        L"{\"display_id\":\"eeeeeeeeeee\",\"title\":\"Last\",\"channel_id\":\"UCx\"}";
    std::vector<YouTubeResult> results;
    ParseYtdlpListing(output, &results);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].videoId, L"aaaaaaaaaaa");
    EXPECT_EQ(results[0].title, L"First");
    EXPECT_EQ(results[0].channel, L"Chan");
    EXPECT_EQ(results[0].duration, L"4:01");
    EXPECT_EQ(results[1].videoId, L"bbbbbbbbbbb");
    EXPECT_EQ(results[1].title, L"Second");
    EXPECT_EQ(results[1].channel, L"Up");
    EXPECT_EQ(results[1].duration, L"61");
    EXPECT_EQ(results[2].channel, L"UCx");
}

// What the system's own parser makes of the command line.
std::vector<std::wstring> ReadBack(const std::wstring& commandLine)
{
    // CommandLineToArgvW returns one block holding all the items, which must be freed with
    // LocalFree. The strings are copied out before it is freed.
    int count = 0;
    LPWSTR* parts = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> out(parts, parts + count);
    LocalFree(parts);
    return out;
}

// Each argument must come back unchanged. The empty one must stay its own item, trailing
// backslashes must not swallow a closing quote, and the program path with its blank must return as
// the first item.
TEST(CommandLines, EveryArgumentComesBackExactly)
{
    const std::vector<std::wstring> hostile = {
        L"plain",
        L"two words",
        L"",
        L"ends in a backslash\\",
        L"C:\\folder\\",
        L"a \"quoted\" word",
        L"back\\\"slash quote",
        L"\\\\server\\share",
        L"tab\there",
        L"ytsearch50:rock \\ roll\\",
    };
    std::vector<CommandArgument> arguments;
    for (const std::wstring& text : hostile)
        arguments.push_back({text, false});
    std::vector<std::wstring> back = ReadBack(BuildCommandLine(L"C:\\Program Files\\yt-dlp.exe", arguments));
    ASSERT_EQ(back.size(), hostile.size() + 1);
    EXPECT_EQ(back[0], L"C:\\Program Files\\yt-dlp.exe");
    for (size_t i = 0; i < hostile.size(); ++i)
        EXPECT_EQ(back[i + 1], hostile[i]) << i;
}

// Passing true forces quotes; with false, quotes are added only for a blank, an empty string or a
// quote. Inside quotes a final backslash is doubled ("x\" gives "x\\" in quotes), an inner one is
// kept single, and each quote is escaped with a backslash. BuildCommandLine always quotes the
// program path, even one without a blank.
TEST(CommandLines, QuotedItemsStandInQuotesAndOthersOnlyWhenNeeded)
{
    EXPECT_EQ(QuoteCommandArgument(L"--dump-json", false), L"--dump-json");
    EXPECT_EQ(QuoteCommandArgument(L"--dump-json", true), L"\"--dump-json\"");
    EXPECT_EQ(QuoteCommandArgument(L"a b", false), L"\"a b\"");
    EXPECT_EQ(QuoteCommandArgument(L"", false), L"\"\"");
    EXPECT_EQ(QuoteCommandArgument(L"x\\", true), L"\"x\\\\\"");
    EXPECT_EQ(QuoteCommandArgument(L"a\\b", true), L"\"a\\b\"");
    EXPECT_EQ(QuoteCommandArgument(L"say \"hi\"", false), L"\"say \\\"hi\\\"\"");
    EXPECT_EQ(BuildCommandLine(L"C:\\y.exe", {{L"--version"}}), L"\"C:\\y.exe\" --version");
}

}  // namespace
