// Text, time and path helpers used everywhere. No state; any thread.
#pragma once

#include <string>

// UTF-8 -> UTF-16. Stops at the first NUL byte; invalid sequences become the
// replacement character; an empty or failed conversion gives "".
std::wstring Utf8ToWide(const std::string& text);
// UTF-16 -> UTF-8, the mirror image.
std::string WideToUtf8(const std::wstring& text);

// At most maxBytes of a UTF-8 text, never ending inside a character.
std::string CutUtf8(std::string text, size_t maxBytes);

// Seconds as "%d:%02d:%02d" from one hour on, else "%d:%02d"; negative
// values count as 0, fractions are truncated.
std::wstring FormatPlaybackTime(double seconds);

// The part after the last '\' or '/'; the whole text when it has neither.
std::wstring ExtractFileName(const std::wstring& path);

// folder + "\" + name, without doubling a separator the folder already ends
// with (a drive root such as "C:\").
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// The extension of the file-name part (after the last '\' or '/'), from its
// last '.' to the end, dot included; "" when the name has no dot. A dot in a
// folder name (C:\Music.Old\list) never counts.
std::wstring GetFileExtension(const std::wstring& path);

// Ordinal comparisons ignoring case, as the file system compares names.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b);
bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix);
// The text in the one case the file system compares names in, letter by
// letter over all of Unicode: two names are one file exactly when their
// keys are equal (as EqualsIgnoringCase says). For sets and maps of names.
std::wstring FileNameKey(const std::wstring& name);
// Lower case, one character at a time.
std::wstring ToLowerText(std::wstring text);
// A..Z to a..z, every other byte as it is (protocol and feed texts).
std::string ToLowerAscii(std::string text);

// True when the text begins, ignoring case, with http://, https:// or ftp://.
bool IsUrl(const std::wstring& text);
