/*
 * Converts between wide text and UTF-8 or UTF-16 bytes. The converters never fail: each code point
 * that cannot be represented, whether a lone surrogate, a value above U+10FFFF, a malformed or
 * overlong UTF-8 sequence, or a cut-off sequence, becomes U+FFFD. Decoded code points all pass
 * through AppendCodePoint, so a surrogate pair is written only where wchar_t is 16 bits wide.
 */
#include "online/feeds/wide_utf8.h"

namespace feeds {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The caller passes a code point already checked to be at most U+10FFFF and not a surrogate.
// Example: U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void AppendCodePoint(std::wstring& out, char32_t c)
{
    // Example where wchar_t is 16 bits: U+1F600 minus 0x10000 is 0xF600, which is written as D83D
    // DE00.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += wchar_t(0xD800 + (c >> 10));
            out += wchar_t(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    out += wchar_t(c);
}

std::string WideToUtf8Bytes(std::wstring_view text)
{
    std::string out;
    // The input length is a lower bound, since each unit yields at least one byte.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = char32_t(text[i]);
        // Only a high surrogate directly followed by a low one is joined. Any other surrogate
        // unit, and any 32-bit unit above U+10FFFF, becomes U+FFFD.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(char32_t(text[i + 1]))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || c > 0x10FFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::wstring Utf8BytesToWide(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // This is the number of continuation bytes the lead byte announces. A continuation byte or
        // a byte from F8 up is not a lead and gives -1.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        // When the sequence would run past the last byte, only the lead byte is consumed as
        // U+FFFD, and the bytes after it are read again as new leads.
        if (extra < 0 || i + size_t(extra) >= bytes.size()) {
            AppendCodePoint(out, kReplacement);
            ++i;
            continue;
        }
        // The payload bits of the lead byte are kept, and six bits are shifted in per continuation
        // byte.
        char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // A value below the smallest that its length can carry is overlong. Example: C0 80 decodes
        // to 0, which is under 0x80, and is rejected.
        static const char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            AppendCodePoint(out, kReplacement);
            ++i;
            continue;
        }
        AppendCodePoint(out, c);
        i += size_t(extra) + 1;
    }
    return out;
}

std::wstring Utf16BytesToWide(std::string_view bytes, bool bigEndian)
{
    std::wstring out;
    out.reserve(bytes.size() / 2);
    // The bytes at i and i+1 form one 16-bit unit in the given byte order.
    auto unit = [&](size_t i) {
        char32_t a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // Unpaired surrogates are passed on as they are, and AppendCodePoint turns them into
        // U+FFFD.
        if (IsHighSurrogate(c) && i + 3 < bytes.size() && IsLowSurrogate(unit(i + 2))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        AppendCodePoint(out, c);
    }
    return out;
}

}  // namespace feeds
