/*
 * Works on JSON in place, by positions in the text: small scanners skip blanks, strings and whole
 * values, and the lookups build on them. FindJsonMember walks from string to string and treats one
 * as a key only when a colon follows. The member readers then decode the string it finds with
 * ReadJsonString or read the digits where they stand. The scanners return kJsonNone rather than
 * read past the end.
 */
#include "online/feeds/json_text.h"

#include <algorithm>

#include "online/feeds/feed_text.h"
#include "online/feeds/wide_utf8.h"

namespace feeds {

namespace {

bool IsJsonBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

int Hex4(std::wstring_view text, size_t from)
{
    if (from + 4 > text.size())
        return -1;
    int value = 0;
    for (size_t i = from; i < from + 4; ++i) {
        wchar_t c = text[i];
        int digit = (c >= L'0' && c <= L'9')   ? c - L'0'
                    : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                    : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                               : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// One past the string at `at` without decoding it; kJsonNone when cut off.
size_t SkipJsonString(std::wstring_view text, size_t at)
{
    for (size_t i = at + 1; i < text.size(); ++i) {
        // A backslash skips the character after it, so an escaped quote never ends the string; a
        // backslash as the last character runs the loop out to kJsonNone.
        if (text[i] == L'\\')
            ++i;
        else if (text[i] == L'"')
            return i + 1;
    }
    return kJsonNone;
}

}  // namespace

size_t ReadJsonString(std::wstring_view text, size_t at, std::wstring* out)
{
    if (at >= text.size() || text[at] != L'"')
        return kJsonNone;
    // Decoded into a local and moved out only at the closing quote, so *out is left untouched when
    // the string is cut off.
    std::wstring value;
    size_t i = at + 1;
    while (i < text.size()) {
        wchar_t c = text[i++];
        if (c == L'"') {
            if (out)
                *out = std::move(value);
            return i;
        }
        if (c != L'\\') {
            value += c;
            continue;
        }
        if (i >= text.size())
            return kJsonNone;
        wchar_t e = text[i++];
        switch (e) {
        case L'n': value += L'\n'; break;
        case L't': value += L'\t'; break;
        case L'r': value += L'\r'; break;
        case L'b': value += L'\b'; break;
        case L'f': value += L'\f'; break;
        case L'u': {
            int unit = Hex4(text, i);
            if (unit < 0)
                return kJsonNone;
            i += 4;
            char32_t code = char32_t(unit);
            // A pair written as two escapes is one character.
            if (unit >= 0xD800 && unit <= 0xDBFF && text.substr(i, 2) == L"\\u") {
                int low = Hex4(text, i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                    i += 6;
                }
            }
            AppendCodePoint(value, code);
            break;
        }
        default: value += e; break;  // \" \\ \/ and anything else as itself
        }
    }
    return kJsonNone;
}

size_t SkipJsonBlanks(std::wstring_view text, size_t at)
{
    while (at < text.size() && IsJsonBlank(text[at]))
        ++at;
    return at;
}

size_t JsonValueEnd(std::wstring_view text, size_t at)
{
    at = SkipJsonBlanks(text, at);
    if (at >= text.size())
        return kJsonNone;
    if (text[at] == L'"')
        return SkipJsonString(text, at);
    if (text[at] != L'{' && text[at] != L'[') {
        size_t end = at;
        while (end < text.size() && !IsJsonBlank(text[end]) && text[end] != L',' && text[end] != L'}' &&
               text[end] != L']')
            ++end;
        return end == at ? kJsonNone : end;
    }
    size_t depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'"') {
            i = SkipJsonString(text, i);
            if (i == kJsonNone)
                return kJsonNone;
            // SkipJsonString returns one past the closing quote, and stepping back one lets the
            // loop's ++i land there.
            --i;
        } else if (c == L'{' || c == L'[') {
            ++depth;
        } else if ((c == L'}' || c == L']') && --depth == 0) {
            return i + 1;
        }
    }
    return kJsonNone;
}

size_t FindJsonMember(std::wstring_view text, std::wstring_view key, size_t from)
{
    for (size_t i = text.find(L'"', from); i != kJsonNone; i = text.find(L'"', i)) {
        size_t end = SkipJsonString(text, i);
        if (end == kJsonNone)
            return kJsonNone;
        size_t colon = SkipJsonBlanks(text, end);
        if (colon < text.size() && text[colon] == L':') {
            std::wstring_view raw = text.substr(i + 1, end - i - 2);
            bool same = raw == key;
            if (!same && raw.find(L'\\') != std::wstring_view::npos) {
                std::wstring decoded;
                ReadJsonString(text, i, &decoded);
                same = decoded == key;
            }
            if (same) {
                size_t value = SkipJsonBlanks(text, colon + 1);
                return value < text.size() ? value : kJsonNone;
            }
        }
        // A string that is not a key is passed over whole, so text inside a value that looks like
        // "key": is never taken for one.
        i = end;
    }
    return kJsonNone;
}

std::wstring_view JsonValueText(std::wstring_view text, size_t at)
{
    if (at == kJsonNone)
        return std::wstring_view();
    size_t end = JsonValueEnd(text, at);
    return end == kJsonNone ? std::wstring_view() : text.substr(at, end - at);
}

std::wstring JsonStringAt(std::wstring_view text, size_t at)
{
    std::wstring value;
    if (at != kJsonNone)
        ReadJsonString(text, at, &value);
    return value;
}

std::wstring JsonMemberString(std::wstring_view text, std::wstring_view key)
{
    return JsonStringAt(text, FindJsonMember(text, key));
}

int JsonMemberInt(std::wstring_view text, std::wstring_view key)
{
    size_t at = FindJsonMember(text, key);
    if (at == kJsonNone)
        return 0;
    // FindJsonMember has already skipped JSON blanks; this also skips vertical tab and form feed,
    // as _wtoi would.
    while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r')))
        ++at;
    bool negative = at < text.size() && text[at] == L'-';
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
        ++at;
    long long value = 0;
    constexpr long long kLimit = 2147483648LL;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        value = std::min(kLimit, value * 10 + (text[at] - L'0'));
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min(value, kLimit - 1));
}

std::wstring ControlsAsBlanks(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c < 0x20 || c == 0x7F)
            c = L' ';
    return out;
}

// References are decoded before controls are blanked, so a "&#10;" in the text also ends as a
// blank.
std::wstring HtmlEscapedDisplayText(std::wstring_view text) { return ControlsAsBlanks(DecodeXmlReferences(text)); }

}  // namespace feeds
