// JSON scanned as text the way the web services' answers are read: keys
// told from values, strings passed over as strings, any white space
// between tokens, every escape decoded, and the video search's HTML
// entities, as tables of exact inputs and outputs.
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
