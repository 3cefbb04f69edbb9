// Wide text to UTF-8 and back for the feed readers, the same on Windows
// (16-bit wchar_t, UTF-16) and in the native build (32-bit wchar_t, UTF-32).
// Portable: no Win32. Never fails; what cannot be represented becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace feeds {

std::string WideToUtf8Bytes(std::wstring_view text);
std::wstring Utf8BytesToWide(std::string_view bytes);
// UTF-16 bytes in either order; an odd last byte is dropped.
std::wstring Utf16BytesToWide(std::string_view bytes, bool bigEndian);

// One code point as wide text: a single unit, or a surrogate pair where
// wchar_t is 16 bits wide.
void AppendCodePoint(std::wstring& out, char32_t codePoint);

}  // namespace feeds
