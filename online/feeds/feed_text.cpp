/*
 * Turns the text of feed elements into plain text: element content with CDATA, comments and tags
 * sorted out, XML and HTML character references decoded, HTML descriptions laid out as lines, and
 * short one-line summaries. DecodeElementContent splits content into runs around the markup
 * XmlMarkupAt finds and sends each run through DecodeEntities, which applies entity names first
 * and numeric references last. DecodeXmlReferences decodes only XML's own references in one pass,
 * while ConvertHtmlToText and CleanDescriptionForLine strip tags and a short list of entities.
 * ReplaceRescanning, the one helper outside the anonymous namespace, does most of the replacing.
 */
#include "online/feeds/feed_text.h"

#include <algorithm>

#include "online/feeds/wide_utf8.h"
#include "online/feeds/xml_scan.h"

namespace feeds {

namespace {

constexpr size_t npos = std::wstring_view::npos;

// Non-overlapping and left to right, and replaced text is not searched again, so "</p></p>" gives
// two pairs of line feeds. The pattern must not be empty, since the search moves on by its length.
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
    // "a<b>c<d" gives "ac<d": the last '<' has no '>' after it and is kept with the rest.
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
    // "x41" gives 0x41 and "12ab" gives 12; "x" alone or "ab" gives 0.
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
            // Looked for only as far as it may stand, so that a text of
            // "&#" without one costs no more than its length.
            size_t semicolon = text.substr(0, i + 12).find(L';', i + 2);
            if (semicolon != npos) {
                // Trailing non-digits are ignored, so "&#65abc;" still becomes 'A'.
                unsigned long value = ReferenceValue(text.substr(i + 2, semicolon - i - 2));
                // Zero ("&#;", "&#x;") and surrogate values are copied as written.
                if (value >= 1 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                    AppendCodePoint(out, char32_t(value));
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        // A '&' that does not start a reference is copied alone and the scan goes on, so "&#&#65;"
        // still decodes its second reference.
        out += text[i++];
    }
    return out;
}

// HTML's named character references, which feeds written from web pages
// carry in their titles (inside CDATA, or where XML has no such name).
// U+00A0 to U+00FF in order, then the rest.
const char* const kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// Every character here is in the Basic Multilingual Plane, so one char16_t holds each; lookups are
// linear over the table.
const struct {
    const char* name;
    char16_t character;
} kOtherNames[] = {
    {"OElig", 0x152},   {"oelig", 0x153},    {"Scaron", 0x160},   {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},     {"tilde", 0x2DC},    {"Alpha", 0x391},   {"Beta", 0x392},
    {"Gamma", 0x393},   {"Delta", 0x394},    {"Epsilon", 0x395},  {"Zeta", 0x396},    {"Eta", 0x397},
    {"Theta", 0x398},   {"Iota", 0x399},     {"Kappa", 0x39A},    {"Lambda", 0x39B},  {"Mu", 0x39C},
    {"Nu", 0x39D},      {"Xi", 0x39E},       {"Omicron", 0x39F},  {"Pi", 0x3A0},      {"Rho", 0x3A1},
    {"Sigma", 0x3A3},   {"Tau", 0x3A4},      {"Upsilon", 0x3A5},  {"Phi", 0x3A6},     {"Chi", 0x3A7},
    {"Psi", 0x3A8},     {"Omega", 0x3A9},    {"alpha", 0x3B1},    {"beta", 0x3B2},    {"gamma", 0x3B3},
    {"delta", 0x3B4},   {"epsilon", 0x3B5},  {"zeta", 0x3B6},     {"eta", 0x3B7},     {"theta", 0x3B8},
    {"iota", 0x3B9},    {"kappa", 0x3BA},    {"lambda", 0x3BB},   {"mu", 0x3BC},      {"nu", 0x3BD},
    {"xi", 0x3BE},      {"omicron", 0x3BF},  {"pi", 0x3C0},       {"rho", 0x3C1},     {"sigmaf", 0x3C2},
    {"sigma", 0x3C3},   {"tau", 0x3C4},      {"upsilon", 0x3C5},  {"phi", 0x3C6},     {"chi", 0x3C7},
    {"psi", 0x3C8},     {"omega", 0x3C9},    {"thetasym", 0x3D1}, {"upsih", 0x3D2},   {"piv", 0x3D6},
    {"ensp", 0x2002},   {"emsp", 0x2003},    {"thinsp", 0x2009},  {"zwnj", 0x200C},   {"zwj", 0x200D},
    {"lrm", 0x200E},    {"rlm", 0x200F},     {"ndash", 0x2013},   {"mdash", 0x2014},  {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"sbquo", 0x201A},   {"ldquo", 0x201C},   {"rdquo", 0x201D},  {"bdquo", 0x201E},
    {"dagger", 0x2020}, {"Dagger", 0x2021},  {"bull", 0x2022},    {"hellip", 0x2026}, {"permil", 0x2030},
    {"prime", 0x2032},  {"Prime", 0x2033},   {"lsaquo", 0x2039},  {"rsaquo", 0x203A}, {"oline", 0x203E},
    {"frasl", 0x2044},  {"euro", 0x20AC},    {"image", 0x2111},   {"weierp", 0x2118}, {"real", 0x211C},
    {"trade", 0x2122},  {"alefsym", 0x2135}, {"larr", 0x2190},    {"uarr", 0x2191},   {"rarr", 0x2192},
    {"darr", 0x2193},   {"harr", 0x2194},    {"crarr", 0x21B5},   {"lArr", 0x21D0},   {"uArr", 0x21D1},
    {"rArr", 0x21D2},   {"dArr", 0x21D3},    {"hArr", 0x21D4},    {"forall", 0x2200}, {"part", 0x2202},
    {"exist", 0x2203},  {"empty", 0x2205},   {"nabla", 0x2207},   {"isin", 0x2208},   {"notin", 0x2209},
    {"ni", 0x220B},     {"prod", 0x220F},    {"sum", 0x2211},     {"minus", 0x2212},  {"lowast", 0x2217},
    {"radic", 0x221A},  {"prop", 0x221D},    {"infin", 0x221E},   {"ang", 0x2220},    {"and", 0x2227},
    {"or", 0x2228},     {"cap", 0x2229},     {"cup", 0x222A},     {"int", 0x222B},    {"there4", 0x2234},
    {"sim", 0x223C},    {"cong", 0x2245},    {"asymp", 0x2248},   {"ne", 0x2260},     {"equiv", 0x2261},
    {"le", 0x2264},     {"ge", 0x2265},      {"sub", 0x2282},     {"sup", 0x2283},    {"nsub", 0x2284},
    {"sube", 0x2286},   {"supe", 0x2287},    {"oplus", 0x2295},   {"otimes", 0x2297}, {"perp", 0x22A5},
    {"sdot", 0x22C5},   {"lceil", 0x2308},   {"rceil", 0x2309},   {"lfloor", 0x230A}, {"rfloor", 0x230B},
    {"lang", 0x2329},   {"rang", 0x232A},    {"loz", 0x25CA},     {"spades", 0x2660}, {"clubs", 0x2663},
    {"hearts", 0x2665}, {"diams", 0x2666},
};

// Exact, case-sensitive comparison of a wide name with an ASCII one: "Auml" and "auml" differ, and
// "amp" does not match "ampx".
bool NameIs(std::wstring_view name, const char* known)
{
    size_t i = 0;
    for (; i < name.size() && known[i]; ++i)
        if (name[i] != wchar_t(known[i]))
            return false;
    return i == name.size() && !known[i];
}

// The character an HTML name stands for (matched exactly, case counts); 0
// for a name HTML does not have.
char16_t HtmlNamedCharacter(std::wstring_view name)
{
    // Entry i stands for 0xA0 + i: "copy", at index 9, gives U+00A9.
    for (int i = 0; i < 96; ++i)
        if (NameIs(name, kLatin1Names[i]))
            return char16_t(0xA0 + i);
    for (const auto& known : kOtherNames)
        if (NameIs(name, known.name))
            return known.character;
    // No named character is 0, so 0 means not found.
    return 0;
}

// "&name;" of HTML's named characters becomes that character; any other
// name stays as written.
std::wstring DecodeHtmlNamedReferences(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L'&') {
            size_t end = i + 1;
            // At most 8 letters or digits, the length of the longest table name, "thetasym"; a
            // ninth leaves end on a character that is not ';', so the text stays.
            while (end < text.size() && end - i <= 8 &&
                   ((text[end] >= L'a' && text[end] <= L'z') || (text[end] >= L'A' && text[end] <= L'Z') ||
                    (text[end] >= L'0' && text[end] <= L'9')))
                ++end;
            // A ';' must close the name, and "&;" with an empty name stays.
            if (end < text.size() && text[end] == L';' && end > i + 1) {
                if (char16_t c = HtmlNamedCharacter(text.substr(i + 1, end - i - 1))) {
                    out += wchar_t(c);
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// The named entities decoded kind by kind (a doubly escaped "&amp;amp;"
// ends as "&"), then HTML's named characters, then numeric references.
std::wstring DecodeEntities(std::wstring_view piece)
{
    std::wstring text(piece);
    static const struct {
        const wchar_t* entity;
        wchar_t character;
    } kEntities[] = {{L"&amp;", L'&'},  {L"&lt;", L'<'},    {L"&gt;", L'>'},
                     {L"&quot;", L'"'}, {L"&apos;", L'\''}, {L"&nbsp;", L' '}};
    // Each entity is applied in turn with rescanning, so "&amp;lt;" becomes "&lt;" and then "<".
    // "&nbsp;" becomes a plain blank here, before the HTML table could make it U+00A0.
    for (const auto& e : kEntities)
        text = ReplaceRescanning(text, e.entity, e.character);
    // Numeric references go last and their results are not decoded again: "&#38;amp;" ends as
    // "&amp;".
    return DecodeNumericReferences(DecodeHtmlNamedReferences(text));
}

}  // namespace

// Matches are found as their last character arrives, which finds exactly
// what repeated searches from the start would.
std::wstring ReplaceRescanning(std::wstring_view text, std::wstring_view pattern, wchar_t replacement)
{
    // The pattern must not be empty, since its last character is read.
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out += c;
        // After a replacement the tail is checked again only when the replacement is itself the
        // pattern's last character, since only then can a new match end there. With "&amp;amp;"
        // and "&amp;", the first five characters become "&", and the following "amp;" completes
        // "&amp;" again, leaving "&".
        while (c == pattern.back() && out.size() >= pattern.size() &&
               std::wstring_view(out).substr(out.size() - pattern.size()) == pattern) {
            out.resize(out.size() - pattern.size());
            out += replacement;
            c = replacement;
        }
    }
    return out;
}

std::wstring DecodeElementContent(std::wstring_view content, bool keepMarkup)
{
    std::wstring out;
    std::wstring run;  // text and, when kept, markup, decoded together
    // Comments and dropped tags do not end a run, so "&am<!--x-->p;" is decoded as "&amp;", giving
    // "&".
    auto endRun = [&] {
        out += DecodeEntities(run);
        run.clear();
    };
    size_t at = 0;
    while (at < content.size()) {
        size_t open = content.find(L'<', at);
        if (open == npos)
            open = content.size();
        run.append(content.substr(at, open - at));
        if (open == content.size())
            break;
        XmlMarkup markup = XmlMarkupAt(content, open);
        switch (markup.kind) {
        case XmlMarkup::Cdata:
            endRun();
            // Skips the 9 characters of "<![CDATA[" and the 3 of "]]>"; the CDATA text is still
            // entity-decoded, but on its own and not joined to the text around it.
            out += DecodeEntities(content.substr(open + 9, markup.end - 3 - (open + 9)));
            break;
        case XmlMarkup::Tag:
            // A kept tag is decoded along with the text, so its escaped attribute values are
            // unescaped too.
            if (keepMarkup)
                run.append(content.substr(open, markup.end - open));
            break;
        case XmlMarkup::Stray:
        // Markup that is not well formed stays as text.
        case XmlMarkup::CutOff: run.append(content.substr(open, markup.end - open)); break;
        case XmlMarkup::Comment:
        case XmlMarkup::Instruction:
        case XmlMarkup::Declaration: break;
        }
        at = markup.end;
    }
    // Decodes whatever text follows the last markup.
    endRun();
    return out;
}

// Leading and trailing blanks are dropped and inner runs become one space: "  a \n b  " gives "a
// b".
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

// One pass with no rescanning, so "&amp;lt;" gives "&lt;", unlike DecodeEntities.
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
        size_t semicolon = rest.substr(0, 12).find(L';');
        // The ';' must be 3 to 11 characters after the '&', so the body has 1 to 9 characters.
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
        // "a<br />b" gives "a\nb".
        size_t br = html.find(L"<br", at);
        size_t close = br == npos ? npos : html.find(L'>', br + 3);
        if (close == npos)
            break;
        text.append(html.substr(at, br - at));
        text += L'\n';
        at = close + 1;
    }
    text.append(html.substr(at));

    // Done before RemoveTags, which would drop these closing tags with the rest.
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
    // The extra eighth leaves room for the added CRs.
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (wchar_t c : text) {
        if (c == L'\n') {
            // "a\n\n\n\nb" gives "a\r\n\r\nb": the third and later line feeds of a run are
            // dropped.
            if (++run > 2)
                continue;
            // A line feed already preceded by a CR gets no second one.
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
    // Tags are removed before entities are decoded, so an escaped "&lt;b&gt;" ends as the text
    // "<b>".
    std::wstring text = RemoveTags(description);
    static const struct {
        const wchar_t* entity;
        wchar_t character;
    } kEntities[] = {{L"&nbsp;", L' '},  {L"&amp;", L'&'}, {L"&quot;", L'"'},
                     {L"&apos;", L'\''}, {L"&lt;", L'<'},  {L"&gt;", L'>'}};
    for (const auto& e : kEntities)
        text = ReplaceRescanning(text, e.entity, e.character);
    size_t first = text.find_first_not_of(L" \n\r\t");
    // Only leading blanks go; text that is all blanks becomes empty.
    text.erase(0, first == npos ? text.size() : first);
    // A text of 200 units keeps 147 and adds "...", 150 in all.
    if (text.size() > 150) {
        size_t keep = 147;
        // Never keep half of a surrogate pair.
        if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
            --keep;
        text = text.substr(0, keep) + L"...";
    }
    return text;
}

}  // namespace feeds
