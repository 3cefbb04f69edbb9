/*
 * Percent-encodes text for request URLs. Each UTF-16 unit is kept, turned into "+" in a query
 * value, or read as a whole code point and written as its UTF-8 bytes, each byte as "%XX". The two
 * encoders share that path and differ only in the characters they keep.
 */
#include "online/radio_scan.h"

namespace {

bool IsAsciiLetterOrDigit(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// The code point at text[*i], moving *i past it; a lone surrogate is U+FFFD.
char32_t NextCodePoint(const std::wstring& text, size_t* i)
{
    char32_t c = text[(*i)++];
    // A high surrogate followed by a low one forms one code point: D83D then DE00 gives 0x1F600,
    // and both units are consumed.
    if (c >= 0xD800 && c <= 0xDBFF && *i < text.size() && text[*i] >= 0xDC00 && text[*i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (text[(*i)++] - 0xDC00);
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

void AppendPercentUtf8(std::wstring& out, char32_t c)
{
    unsigned char bytes[4];
    int n = 0;
    if (c < 0x80) {
        bytes[n++] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        bytes[n++] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[n++] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = static_cast<unsigned char>(0xF0 | (c >> 18));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    for (int k = 0; k < n; ++k) {
        out += L'%';
        out += kHex[bytes[k] >> 4];
        out += kHex[bytes[k] & 0x0F];
    }
}

}  // namespace

std::wstring UrlEncodeQuery(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        wchar_t c = text[i];
        if (IsAsciiLetterOrDigit(c) || c == L'-' || c == L'.' || c == L'_' || c == L'~') {
            out += c;
            ++i;
        } else if (c == L' ') {
            // A blank becomes "+", so a literal "+" has to go through the percent branch as "%2B".
            out += L'+';
            ++i;
        } else {
            AppendPercentUtf8(out, NextCodePoint(text, &i));
        }
    }
    return out;
}

std::wstring UrlEncodePathSegment(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        wchar_t c = text[i];
        // "." and "~" are encoded here as well, so "." becomes "%2E" and ".." cannot act as a path
        // step.
        if (IsAsciiLetterOrDigit(c) || c == L'-' || c == L'_') {
            out += c;
            ++i;
        } else {
            AppendPercentUtf8(out, NextCodePoint(text, &i));
        }
    }
    return out;
}
