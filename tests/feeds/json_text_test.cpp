// JSON scanned as text the way the web services' answers are read: keys
// told from values, strings passed over as strings, any white space
// between tokens, every escape decoded, integers read as the station
// directories give them, objects walked one after another, and the video
// search's HTML entities, as tables of exact inputs and outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/feeds/json_text.h"
#include "online/feeds/wide_utf8.h"

using namespace feeds;

namespace {

std::wstring Emoji(char32_t c)
{
    std::wstring out;
    AppendCodePoint(out, c);
    return out;
}

}  // namespace

TEST(JsonText, MembersAreFoundAsKeysWithTheirStringsDecoded)
{
    struct Case {
        const wchar_t* json;
        const wchar_t* key;
        std::wstring value;
    } const cases[] = {
        {LR"({"name":"Jazz"})", L"name", L"Jazz"},
        // Any white space between the tokens.
        {L"{\n  \"name\" :\t\"Jazz\"\r\n}", L"name", L"Jazz"},
        // A value that reads like the key is no key; nor is the key's text
        // inside another string.
        {LR"({"tags":"name","note":"the \"name\": x","name":"Real"})", L"name", L"Real"},
        // The first key at any depth, a nested object's included.
        {LR"({"a":{"name":"inner"},"name":"outer"})", L"name", L"inner"},
        {LR"({"url_resolved":"r","url":"u"})", L"url", L"u"},
        // Escapes, a pair of \u escapes as one character.
        {LR"({"t":"Say \"hi\" \\ \/ \u00e9\u200d\n"})", L"t", L"Say \"hi\" \\ / \u00e9\u200d\n"},
        {LR"({"t":"\ud83c\udfa7 on"})", L"t", Emoji(0x1F3A7) + L" on"},
        {LR"({"t":"lone \ud83c here"})", L"t", L"lone \xFFFD here"},
        {LR"({"t":"ends in a backslash \\","u":"x"})", L"t", L"ends in a backslash \\"},
        // Not a string, missing, or cut off: nothing.
        {LR"({"t":12})", L"t", L""},
        {LR"({"t":null})", L"t", L""},
        {LR"({"other":"x"})", L"t", L""},
        {LR"({"t":"cut)", L"t", L""},
        {LR"({"t":"bad \u12")", L"t", L""},
        {LR"({"t":)", L"t", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonMemberString(c.json, c.key), c.value) << WideToUtf8Bytes(c.json);
}

TEST(JsonText, MembersAsTheStationDirectoriesReadThem)
{
    struct Case {
        const wchar_t* json;
        const wchar_t* key;
        int integer;
        const wchar_t* string;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"{\"bitrate\":128}", L"bitrate", 128, L"", L"128"},
        {L"{\"bitrate\": -5}", L"bitrate", -5, L"", L"-5"},
        {L"{\"bitrate\":\"128\"}", L"bitrate", 0, L"128", L"128"},
        {L"{\"n\":null,\"t\":true}", L"n", 0, L"", L"null"},
        {L"{\"id\":1234,\"x\":1}", L"id", 1234, L"", L"1234"},
        {L"{\"id\":\"s12\"}", L"id", 0, L"s12", L"s12"},
        {L"{\"ok\":true}", L"ok", 0, L"", L"true"},
        {L"{\"v\":7 , \"w\":1}", L"v", 7, L"", L"7"},  // a raw value ends at a blank
        {L"[\"v\":9]", L"v", 9, L"", L"9"},
        // Escapes are decoded; an escaped quote does not end the value.
        {L"{\"name\":\"Say \\\"hi\\\"\"}", L"name", 0, L"Say \"hi\"", L"Say \"hi\""},
        {L"{\"name\":\"Caf\\u00e9 \\/ \\ud83c\\udfb5\"}", L"name", 0, L"Caf\u00e9 / \U0001F3B5",
         L"Caf\u00e9 / \U0001F3B5"},
        {L"{\"name\":\"\"}", L"name", 0, L"", L""},
        // A value that ends with an escaped backslash ends at its own quote.
        {L"{\"name\":\"a\\\\\",\"b\":\"c\"}", L"name", 0, L"a\\", L"a\\"},
        // White space may stand around the colon, in pretty-printed answers.
        {L"{\"name\": \"Jazz\"}", L"name", 0, L"Jazz", L"Jazz"},
        {L"{\n  \"name\" :\n    \"Jazz\",\n  \"bitrate\" : 64\n}", L"bitrate", 64, L"", L"64"},
        // A string value that reads like the key is not the key.
        {L"{\"tags\":\"name\",\"name\":\"Real\"}", L"name", 0, L"Real", L"Real"},
        // The first occurrence anywhere counts, a nested object's included.
        {L"{\"tags\":{\"name\":\"inner\"},\"name\":\"outer\"}", L"name", 0, L"inner", L"inner"},
        // Keys are matched whole, with their quotes.
        {L"{\"url_resolved\":\"r\",\"url\":\"u\"}", L"url", 0, L"u", L"u"},
        {L"{\"other\":1}", L"name", 0, L"", L""},
        // Cut off inside or right after the key.
        {L"{\"name\":\"unterminated", L"name", 0, L"", L""},
        {L"{\"v\":", L"v", 0, L"", L""},
        {L"{\"v\":  ", L"v", 0, L"", L""},
        {L"{\"v\":12", L"v", 12, L"", L"12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonMemberInt(c.json, c.key), c.integer) << WideToUtf8Bytes(c.json);
        EXPECT_EQ(JsonMemberString(c.json, c.key), c.string) << WideToUtf8Bytes(c.json);
        // The value as a station's identifier is read: a string decoded,
        // anything else as written.
        std::wstring_view json = c.json;
        size_t at = FindJsonMember(json, c.key);
        std::wstring value = at == kJsonNone    ? std::wstring()
                             : json[at] == L'"' ? JsonStringAt(json, at)
                                                : std::wstring(JsonValueText(json, at));
        EXPECT_EQ(value, c.value) << WideToUtf8Bytes(c.json);
    }
}

TEST(JsonText, ObjectsAreCountedOutsideStrings)
{
    struct Case {
        const wchar_t* json;
        std::vector<std::wstring> objects;
    };
    const Case cases[] = {
        // A brace inside a string, then a nested object: exactly two objects.
        {L"[{\"name\":\"a}b\"},{\"x\":{\"y\":1},\"z\":2}]", {L"{\"name\":\"a}b\"}", L"{\"x\":{\"y\":1},\"z\":2}"}},
        // Cut off inside the second object: the first, then nothing more.
        {L"[{\"a\":1},{\"b\":{\"c\":2}", {L"{\"a\":1}"}},
        // An escaped quote does not end the string its brace stands in.
        {L"[{\"s\":\"q\\\"}\"},{\"t\":1}]", {L"{\"s\":\"q\\\"}\"}", L"{\"t\":1}"}},
        {L"[]", {}},
        {L"", {}},
        {L"{\"open\":\"never closed}", {}},
    };
    auto objects = [](std::wstring_view json, size_t from = 0) {
        std::vector<std::wstring> found;
        ForEachJsonObject(
            json, [&](std::wstring_view object) { found.emplace_back(object); }, from);
        return found;
    };
    for (const Case& c : cases)
        EXPECT_EQ(objects(c.json), c.objects) << WideToUtf8Bytes(c.json);
    // The walk starts where it is told.
    EXPECT_EQ(objects(L"{\"a\":1} {\"b\":2}", 1), (std::vector<std::wstring>{L"{\"b\":2}"}));
}

TEST(JsonText, ValuesAndArraysEndWhereJsonEndsThem)
{
    struct Case {
        const wchar_t* json;
        const wchar_t* key;
        const wchar_t* value;  // the whole value's text
    } const cases[] = {
        {LR"({"n": 1234 , "m":1})", L"n", L"1234"},
        {LR"({"o": {"a":"}","b":[1,{"c":"]"}]}, "x":1})", L"o", LR"({"a":"}","b":[1,{"c":"]"}]})"},
        {LR"({"s":"a\"}b"})", L"s", LR"("a\"}b")"},
        {LR"({"l":[1,2)", L"l", L""},
        {LR"({"b":true})", L"b", L"true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonValueText(c.json, FindJsonMember(c.json, c.key)), c.value) << WideToUtf8Bytes(c.json);

    std::wstring list = L"{\"items\": [ {\"id\":1} ,\n {\"id\":\"2\"}, [3], \"four\" , {\"cut\":";
    std::vector<std::wstring> elements;
    ForEachJsonElement(list, FindJsonMember(list, L"items"), [&](std::wstring_view e) { elements.emplace_back(e); });
    EXPECT_EQ(elements, (std::vector<std::wstring>{L"{\"id\":1}", L"{\"id\":\"2\"}", L"[3]", L"\"four\""}));
}

TEST(JsonText, TextForTheUser)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* html;
        const wchar_t* plain;
    } const cases[] = {
        {L"Rock &amp; Roll", L"Rock & Roll", L"Rock &amp; Roll"},
        {L"Don&#39;t &quot;stop&quot; &lt;3 &gt;", L"Don't \"stop\" <3 >", L"Don&#39;t &quot;stop&quot; &lt;3 &gt;"},
        {L"&amp;amp;", L"&amp;", L"&amp;amp;"},  // once
        {L"two\nlines\tand\r", L"two lines and ", L"two lines and "},
        {L"&unknown; & alone", L"&unknown; & alone", L"&unknown; & alone"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HtmlEscapedDisplayText(c.in), c.html) << WideToUtf8Bytes(c.in);
        EXPECT_EQ(ControlsAsBlanks(c.in), c.plain) << WideToUtf8Bytes(c.in);
    }
}
