// Text conversions shared by the tag readers and the tag interpretation.
// Portable: no Win32. Every function accepts any bytes and never fails; what
// cannot be represented becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tags {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The bytes as valid UTF-8: well-formed sequences kept, every other byte
// replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// Each byte becomes the character of the same code point.
std::string Latin1ToUtf8(std::string_view bytes);

// UTF-8 when the bytes already are, Latin-1 otherwise, so that old tags
// written in a Western code page ("Caf\xE9") keep their accents.
std::string Utf8OrLatin1ToUtf8(std::string_view bytes);

// Code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-16 from bytes in the given order; an odd last byte is ignored.
std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian);

// UTF-8 to UTF-16; invalid sequences become U+FFFD, one per bad byte.
std::u16string Utf8ToUtf16(std::string_view utf8);

// ASCII-only case-insensitive comparisons (tag keys, header names, the
// scheme of an address).
char AsciiLower(char c);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix);

}  // namespace tags
