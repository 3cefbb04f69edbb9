#include "online/feeds/xml_scan.h"

#include "online/feeds/feed_text.h"
#include "online/feeds/wide_utf8.h"

namespace feeds {

namespace {

constexpr size_t npos = std::wstring_view::npos;

bool IsXmlBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool IsNameStart(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' || c >= 0x80;
}

bool IsNameCharacter(wchar_t c) { return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.'; }

// One past the end of the marker that closes what starts at `from`; npos
// when the text ends first.
size_t PastMarker(std::wstring_view text, size_t from, std::wstring_view marker)
{
    size_t at = text.find(marker, from);
    return at == npos ? npos : at + marker.size();
}

// The '>' that ends a tag whose attributes start at `from`, quoted values
// passed over; npos when the text ends first.
size_t TagClose(std::wstring_view text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'"' || c == L'\'') {
            i = text.find(c, i + 1);
            if (i == npos)
                return npos;
        } else if (c == L'>') {
            return i;
        }
    }
    return npos;
}

// One past the '>' that ends a declaration whose inside starts at `from`
// (<!DOCTYPE rss SYSTEM "x" [ ... ]>). Its internal subset in brackets is
// skipped whole: the comments and processing instructions in it are passed
// over as such, and quotes count only inside its own declarations, so an
// apostrophe in a comment or a bracket in an entity's value ends nothing.
// npos when the text ends first. Every search goes forward from where the
// last one stopped, so even an unclosed subset costs one pass.
size_t DeclarationEnd(std::wstring_view text, size_t from)
{
    bool subset = false;       // inside [ ... ]
    bool declaration = false;  // inside a <!...> of the subset
    for (size_t i = from; i < text.size(); ++i) {
        wchar_t c = text[i];
        if ((c == L'"' || c == L'\'') && (!subset || declaration)) {
            i = text.find(c, i + 1);
        } else if (subset && !declaration && text.substr(i, 4) == L"<!--") {
            i = text.find(L"-->", i + 4);
            if (i != npos)
                i += 2;
        } else if (subset && !declaration && text.substr(i, 2) == L"<?") {
            i = text.find(L"?>", i + 2);
            if (i != npos)
                i += 1;
        } else if (subset && !declaration && text.substr(i, 2) == L"<!") {
            declaration = true;
            ++i;
        } else if (subset && declaration && c == L'>') {
            declaration = false;
        } else if (subset && !declaration && c == L']') {
            subset = false;
        } else if (!subset && c == L'[') {
            subset = true;
        } else if (!subset && c == L'>') {
            return i + 1;
        }
        if (i == npos)
            return npos;
    }
    return npos;
}

// Literal tabs and line breaks in an attribute read as one blank each (a
// CR LF pair as one), then the references are decoded.
std::wstring NormalizeAttributeValue(std::wstring_view raw)
{
    std::wstring blanks;
    blanks.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        wchar_t c = raw[i];
        if (c == L'\r' && i + 1 < raw.size() && raw[i + 1] == L'\n')
            continue;
        blanks += (c == L'\t' || c == L'\r' || c == L'\n') ? L' ' : c;
    }
    return DecodeXmlReferences(blanks);
}

// What Windows-1252 puts at 0x80 to 0x9F (the five it leaves open keep
// their own values, as browsers do).
const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool NamesWindows1252(std::wstring label)
{
    for (wchar_t& c : label)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    for (const wchar_t* known : {L"iso-8859-1", L"iso8859-1", L"iso88591", L"iso_8859-1", L"iso_8859-1:1987", L"latin1",
                                 L"l1", L"cp819", L"ibm819", L"csisolatin1", L"iso-ir-100", L"windows-1252", L"cp1252",
                                 L"x-cp1252", L"us-ascii", L"ascii", L"ansi_x3.4-1968"})
        if (label == known)
            return true;
    return false;
}

// The encoding named by the declaration the bytes begin with, "" without.
std::wstring DeclaredEncoding(std::string_view bytes)
{
    size_t start = 0;
    while (start < bytes.size() &&
           (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\r' || bytes[start] == '\n'))
        ++start;
    if (bytes.substr(start, 5) != "<?xml")
        return std::wstring();
    size_t end = bytes.find("?>", start);
    if (end == std::string_view::npos || end - start > 1024)
        return std::wstring();
    std::string_view declaration = bytes.substr(start + 5, end - start - 5);
    std::wstring ascii(declaration.begin(), declaration.end());
    return XmlAttributeText(ascii, L"encoding");
}

}  // namespace

XmlMarkup XmlMarkupAt(std::wstring_view text, size_t at)
{
    std::wstring_view rest = text.substr(at);
    XmlMarkup markup;
    size_t past = npos;
    if (rest.substr(0, 4) == L"<!--") {
        markup.kind = XmlMarkup::Comment;
        past = PastMarker(text, at + 4, L"-->");
    } else if (rest.substr(0, 9) == L"<![CDATA[") {
        markup.kind = XmlMarkup::Cdata;
        past = PastMarker(text, at + 9, L"]]>");
    } else if (rest.substr(0, 2) == L"<?") {
        markup.kind = XmlMarkup::Instruction;
        past = PastMarker(text, at + 2, L"?>");
    } else if (rest.substr(0, 2) == L"<!") {
        markup.kind = XmlMarkup::Declaration;
        past = DeclarationEnd(text, at + 2);
    } else {
        size_t nameStart = at + 1;
        if (rest.size() > 1 && rest[1] == L'/')
            ++nameStart;
        if (nameStart >= text.size() || !IsNameStart(text[nameStart])) {
            markup.kind = XmlMarkup::Stray;  // a '<' in text
            markup.end = at + 1;
            return markup;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < text.size() && IsNameCharacter(text[nameEnd]))
            ++nameEnd;
        size_t close = TagClose(text, nameEnd);
        markup.kind = XmlMarkup::Tag;
        past = close == npos ? npos : close + 1;
    }
    if (past == npos) {
        markup.kind = XmlMarkup::CutOff;
        past = text.size();
    }
    markup.end = past;
    return markup;
}

std::optional<XmlTag> NextXmlTag(std::wstring_view text, size_t from)
{
    for (size_t at = text.find(L'<', from); at != npos; at = text.find(L'<', at)) {
        XmlMarkup markup = XmlMarkupAt(text, at);
        if (markup.kind == XmlMarkup::CutOff)
            return std::nullopt;  // the rest is inside it
        if (markup.kind != XmlMarkup::Tag) {
            at = markup.end;
            continue;
        }
        XmlTag tag;
        tag.begin = at;
        size_t nameStart = at + 1;
        if (text[nameStart] == L'/') {
            tag.kind = XmlTag::End;
            ++nameStart;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < text.size() && IsNameCharacter(text[nameEnd]))
            ++nameEnd;
        size_t close = markup.end - 1;
        tag.name = text.substr(nameStart, nameEnd - nameStart);
        size_t attributesEnd = close;
        if (tag.kind != XmlTag::End && close > nameEnd && text[close - 1] == L'/') {
            tag.kind = XmlTag::Empty;
            --attributesEnd;
        }
        tag.attributes = text.substr(nameEnd, attributesEnd - nameEnd);
        tag.end = markup.end;
        return tag;
    }
    return std::nullopt;
}

std::optional<XmlAttributeValue> FindXmlAttribute(std::wstring_view attributes, std::wstring_view name)
{
    size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && !IsNameStart(attributes[i]))
            ++i;
        size_t nameStart = i;
        while (i < attributes.size() && IsNameCharacter(attributes[i]))
            ++i;
        std::wstring_view found = attributes.substr(nameStart, i - nameStart);
        while (i < attributes.size() && IsXmlBlank(attributes[i]))
            ++i;
        if (i >= attributes.size() || attributes[i] != L'=')
            continue;  // a name without a value: not an attribute of ours
        ++i;
        while (i < attributes.size() && IsXmlBlank(attributes[i]))
            ++i;
        if (i >= attributes.size())
            return std::nullopt;
        wchar_t quote = attributes[i];
        if (quote != L'"' && quote != L'\'')
            continue;
        size_t close = attributes.find(quote, i + 1);
        if (close == npos)
            return std::nullopt;
        if (found == name) {
            std::wstring_view raw = attributes.substr(i + 1, close - i - 1);
            return XmlAttributeValue{NormalizeAttributeValue(raw), raw, quote};
        }
        i = close + 1;
    }
    return std::nullopt;
}

std::wstring XmlAttributeText(std::wstring_view attributes, std::wstring_view name)
{
    std::optional<XmlAttributeValue> found = FindXmlAttribute(attributes, name);
    return found ? found->value : std::wstring();
}

std::wstring TrimXmlBlanks(std::wstring_view text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsXmlBlank(text[first]))
        ++first;
    while (last > first && IsXmlBlank(text[last - 1]))
        --last;
    return std::wstring(text.substr(first, last - first));
}

std::wstring DecodeXmlDocument(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Utf8BytesToWide(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return Utf16BytesToWide(bytes.substr(2), bytes[0] == '\xFE');
    if (!NamesWindows1252(DeclaredEncoding(bytes)))
        return Utf8BytesToWide(bytes);
    std::wstring text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        unsigned char b = static_cast<unsigned char>(byte);
        text += (b >= 0x80 && b <= 0x9F) ? wchar_t(kWindows1252High[b - 0x80]) : wchar_t(b);
    }
    return text;
}

}  // namespace feeds
