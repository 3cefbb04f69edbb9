// The settings file's reader and writer, on the Win32 profile functions.
//
// New files are created as UTF-16LE with a byte-order mark, so that paths
// outside the ANSI code page survive; an existing ANSI file is still read
// as it is and is converted to UTF-16LE on the first write. Every module with
// sections of its own goes through these functions. UI thread only.
#pragma once

#include <string>

// Integer as the profile functions read it: missing key -> fallback; a key
// that holds no number -> 0; a sign is honoured, 32-bit wrap-around.
int ProfileGetInt(const wchar_t* section, const wchar_t* key, int fallback,
                  const std::wstring& file);
// Text of at most bufferChars - 1 characters; missing key -> fallback.
std::wstring ProfileGetString(const wchar_t* section, const wchar_t* key,
                              const wchar_t* fallback, size_t bufferChars,
                              const std::wstring& file);
// Writes key=value. A value is cut at its first line break so that it can
// never inject keys or sections. Returns false when the write failed.
bool ProfileWriteString(const wchar_t* section, const wchar_t* key, const std::wstring& value,
                        const std::wstring& file);
// Replaces a whole section with "key=value" lines (values cut as above).
bool ProfileWriteSection(const wchar_t* section, const std::wstring& lines,
                         const std::wstring& file);
// Removes a whole section.
bool ProfileDeleteSection(const wchar_t* section, const std::wstring& file);

// Parses an integer the way the profile reader does (see ProfileGetInt).
int ParseProfileInt(const std::wstring& text);
// Parses the leading decimal number of a text with a dot as the separator,
// whatever the locale; text that is not a number gives 0.
double ParseDecimal(const std::wstring& text);
