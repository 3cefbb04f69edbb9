#include "online/feeds/feed_text.h"

#include <algorithm>

#include "online/feeds/wide_utf8.h"
#include "online/feeds/xml_scan.h"

namespace feeds {

namespace {

constexpr size_t npos = std::wstring_view::npos;

// Replaces every occurrence of the pattern by one character, looking again
// at the character just put in, so that "&amp;amp;" becomes "&" in one
// call. Matches are found as their last character arrives, which finds
// exactly what repeated searches from the start would, in linear time.
std::wstring ReplaceRescanning(std::wstring_view text, std::wstring_view pattern, wchar_t replacement)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out += c;
        while (c == pattern.back() && out.size() >= pattern.size() &&
               std::wstring_view(out).substr(out.size() - pattern.size()) == pattern) {
            out.resize(out.size() - pattern.size());
            out += replacement;
            c = replacement;
        }
    }
    return out;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view pattern, std::wstring_view replacement)
{
    std::wstring out;
    out.reserve(text.size());
    size_t at = 0;
    for (;;) {
        size_t found = text.find(pattern, at);
        if (found == npos)
            break;
        out.append(text.substr(at, found - at));
        out.append(replacement);
        at = found + pattern.size();
    }
    out.append(text.substr(at));
    return out;
}

// Every '<' ... '>' span removed; a '<' with no '>' after it stays, with
// the rest of the text.
std::wstring RemoveTags(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t at = 0;
    for (;;) {
        size_t open = text.find(L'<', at);
        size_t close = open == npos ? npos : text.find(L'>', open + 1);
        if (close == npos)
            break;
        out.append(text.substr(at, open - at));
        at = close + 1;
    }
    out.append(text.substr(at));
    return out;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int HexValue(wchar_t c)
{
    if (IsDigit(c))
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The value of the leading digits of a reference's body ("x41", "66"), the
// rest ignored; 0 when there are none.
unsigned long ReferenceValue(std::wstring_view body)
{
    unsigned long value = 0;
    // Held above the largest character, so that no run of digits wraps round.
    constexpr unsigned long kCap = 0x110000;
    if (!body.empty() && (body[0] == L'x' || body[0] == L'X')) {
        for (size_t i = 1; i < body.size() && HexValue(body[i]) >= 0; ++i)
            value = std::min(kCap, value * 16 + unsigned(HexValue(body[i])));
    } else {
        for (size_t i = 0; i < body.size() && IsDigit(body[i]); ++i)
            value = std::min(kCap, value * 10 + unsigned(body[i] - L'0'));
    }
    return value;
}

// "&#...;" with its ';' at most 11 characters after the '&' and a value
// that is a character (1 to U+10FFFF, no surrogate) becomes that character;
// anything else stays.
std::wstring DecodeNumericReferences(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'#') {
            size_t semicolon = text.find(L';', i + 2);
            if (semicolon != npos && semicolon - i <= 11) {
                unsigned long value = ReferenceValue(text.substr(i + 2, semicolon - i - 2));
                if (value >= 1 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                    AppendCodePoint(out, char32_t(value));
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace

std::wstring ExtractElementText(std::wstring_view xml, std::wstring_view tag)
{
    std::wstring open = L"<" + std::wstring(tag);
    size_t start = xml.find(open);
    if (start == npos)
        return std::wstring();
    size_t gt = xml.find(L'>', start + open.size());
    if (gt == npos)
        return std::wstring();
    size_t contentStart = gt + 1;
    size_t end = xml.find(L"</" + std::wstring(tag) + L">", contentStart);
    if (end == npos)
        return std::wstring();
    return DecodeElementContent(xml.substr(contentStart, end - contentStart));
}

std::wstring DecodeElementContent(std::wstring_view content)
{
    constexpr std::wstring_view kCdataOpen = L"<![CDATA[";
    if (content.size() >= kCdataOpen.size()) {
        size_t cdata = content.find(kCdataOpen);
        size_t cdataEnd = content.rfind(L"]]>");
        if (cdata != npos && cdataEnd != npos && cdataEnd >= cdata + kCdataOpen.size())
            content = content.substr(cdata + kCdataOpen.size(), cdataEnd - cdata - kCdataOpen.size());
    }

    std::wstring text(content);
    static const struct {
        const wchar_t* entity;
        wchar_t character;
    } kEntities[] = {{L"&amp;", L'&'},  {L"&lt;", L'<'},    {L"&gt;", L'>'},
                     {L"&quot;", L'"'}, {L"&apos;", L'\''}, {L"&nbsp;", L' '}};
    for (const auto& e : kEntities)
        text = ReplaceRescanning(text, e.entity, e.character);
    return DecodeNumericReferences(text);
}

std::wstring CollapseBlanks(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    bool blank = false;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += L' ';
        blank = false;
        out += c;
    }
    return out;
}

std::wstring ExtractEnclosureUrl(std::wstring_view itemXml)
{
    size_t at = 0;
    while (std::optional<XmlTag> tag = NextXmlTag(itemXml, at)) {
        if (tag->kind != XmlTag::End && tag->name == L"enclosure")
            return TrimXmlBlanks(XmlAttributeText(tag->attributes, L"url"));
        at = tag->end;
    }
    return std::wstring();
}

std::wstring DecodeXmlReferences(std::wstring_view text)
{
    static const struct {
        std::wstring_view entity;
        wchar_t character;
    } kPredefined[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'&') {
            out += text[i++];
            continue;
        }
        std::wstring_view rest = text.substr(i);
        bool done = false;
        for (const auto& p : kPredefined) {
            if (rest.substr(0, p.entity.size()) == p.entity) {
                out += p.character;
                i += p.entity.size();
                done = true;
                break;
            }
        }
        if (done)
            continue;
        // &#N; or &#xH; of any code point (at most 8 digits).
        size_t semicolon = rest.find(L';');
        if (rest.size() > 2 && rest[1] == L'#' && semicolon != npos && semicolon >= 3 && semicolon <= 11) {
            std::wstring_view body = rest.substr(2, semicolon - 2);
            bool hex = body[0] == L'x' || body[0] == L'X';
            std::wstring_view digits = hex ? body.substr(1) : body;
            bool valid = !digits.empty();
            for (wchar_t c : digits)
                valid = valid && (hex ? HexValue(c) >= 0 : IsDigit(c));
            unsigned long value = valid ? ReferenceValue(body) : 0;
            if (valid && value >= 1 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                AppendCodePoint(out, char32_t(value));
                i += semicolon + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::wstring ConvertHtmlToText(std::wstring_view html)
{
    // <br ...> of any form, up to its '>'; one without a '>' ends this step.
    std::wstring text;
    text.reserve(html.size());
    size_t at = 0;
    for (;;) {
        size_t br = html.find(L"<br", at);
        size_t close = br == npos ? npos : html.find(L'>', br + 3);
        if (close == npos)
            break;
        text.append(html.substr(at, br - at));
        text += L'\n';
        at = close + 1;
    }
    text.append(html.substr(at));

    text = ReplaceAll(text, L"</p>", L"\n\n");
    text = ReplaceAll(text, L"</div>", L"\n");
    text = RemoveTags(text);
    static const struct {
        const wchar_t* entity;
        wchar_t character;
    } kEntities[] = {{L"&nbsp;", L' '}, {L"&amp;", L'&'}, {L"&quot;", L'"'}, {L"&apos;", L'\''},
                     {L"&lt;", L'<'},   {L"&gt;", L'>'},  {L"&#39;", L'\''}};
    for (const auto& e : kEntities)
        text = ReplaceRescanning(text, e.entity, e.character);

    // Runs of line feeds shrink to two, and every line ends with CR LF.
    std::wstring out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (wchar_t c : text) {
        if (c == L'\n') {
            if (++run > 2)
                continue;
            if (out.empty() || out.back() != L'\r')
                out += L'\r';
        } else {
            run = 0;
        }
        out += c;
    }
    return out;
}

std::wstring CleanDescriptionForLine(std::wstring_view description)
{
    std::wstring text = RemoveTags(description);
    static const struct {
        const wchar_t* entity;
        wchar_t character;
    } kEntities[] = {{L"&nbsp;", L' '},  {L"&amp;", L'&'}, {L"&quot;", L'"'},
                     {L"&apos;", L'\''}, {L"&lt;", L'<'},  {L"&gt;", L'>'}};
    for (const auto& e : kEntities)
        text = ReplaceRescanning(text, e.entity, e.character);
    size_t first = text.find_first_not_of(L" \n\r\t");
    text.erase(0, first == npos ? text.size() : first);
    if (text.size() > 150) {
        size_t keep = 147;
        // Never keep half of a surrogate pair.
        if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
            --keep;
        text = text.substr(0, keep) + L"...";
    }
    return text;
}

std::wstring GetEpisodeFileExtension(std::wstring_view url)
{
    url = url.substr(0, url.find(L'?'));
    size_t dot = url.rfind(L'.');
    size_t slash = url.rfind(L'/');
    if (dot == npos || (slash != npos && dot < slash))
        return L".mp3";
    std::wstring_view extension = url.substr(dot);
    if (extension.size() < 2 || extension.size() > 11)
        return L".mp3";
    for (wchar_t c : extension.substr(1)) {
        bool ascii = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || IsDigit(c);
        if (!ascii)
            return L".mp3";
    }
    return std::wstring(extension);
}

}  // namespace feeds
