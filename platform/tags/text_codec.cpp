/*
 * Converts text between UTF-8, UTF-16, Latin-1 and raw UTF-16 byte pairs, and offers ASCII-only
 * case folding. One decoder (DecodeUtf8) and one encoder (AppendUtf8) carry the work. The
 * validator, the sanitiser and the UTF-8-to-UTF-16 converter all walk the input with the decoder
 * and differ only in how they handle a rejected byte. Rejected bytes are skipped one at a time, so
 * decoding resynchronises on the next valid sequence.
 */
#include "text_codec.h"

namespace tags {
namespace {

// The byte count is chosen by range, with no check for surrogates or the upper limit, so callers
// must pass a valid scalar. Example: U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one sequence at pos; returns its length, 0 when malformed.
size_t DecodeUtf8(std::string_view s, size_t pos, uint32_t& cp)
{
    // The caller must ensure pos < s.size().
    const auto b0 = static_cast<unsigned char>(s[pos]);
    size_t len;
    uint32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        // A continuation byte or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the input is rejected.
    if (s.size() - pos < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms; for example C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    uint32_t cp;
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t len = DecodeUtf8(bytes, pos, cp);
        if (len == 0)
            return false;
        pos += len;
    }
    return true;
}

// A bad byte advances only one position. Example: "\xE9" followed by "A" gives U+FFFD then 'A',
// because the three-byte lead lacks room and fails alone.
std::string ValidUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    uint32_t cp;
    for (size_t pos = 0; pos < bytes.size();) {
        const size_t len = DecodeUtf8(bytes, pos, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++pos;
        } else {
            out.append(bytes.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Pure ASCII passes validation, so it is returned unchanged.
std::string Utf8OrLatin1ToUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Latin1ToUtf8(bytes);
}

std::string Utf16ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // A high surrogate followed by a low one is combined. Example: D83D DE00 gives 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        AppendUtf8(out, u);
    }
    return out;
}

// A byte-order mark is neither read nor removed here; it passes through as a U+FEFF unit.
std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian)
{
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        out += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return out;
}

// Code points above U+FFFF become a surrogate pair, and each malformed byte becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    uint32_t cp;
    for (size_t pos = 0; pos < utf8.size();) {
        size_t len = DecodeUtf8(utf8, pos, cp);
        if (len == 0) {
            cp = 0xFFFD;
            len = 1;
        }
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        pos += len;
    }
    return out;
}

namespace {

// Only A–Z are folded; other letters such as É compare by exact value.
template <typename Char>
Char AsciiLowerOf(Char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
bool SameIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLowerOf(a[i]) != AsciiLowerOf(b[i]))
            return false;
    return true;
}

}  // namespace

char AsciiLower(char c) { return AsciiLowerOf(c); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return SameIgnoringAsciiCase(a, b); }

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    // An empty prefix matches any text, and a prefix longer than the text never matches.
    return text.size() >= prefix.size() && SameIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && SameIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace tags
