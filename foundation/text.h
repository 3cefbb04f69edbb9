// Text, time and path helpers used everywhere. No state; any thread.
#pragma once

#include <string>

// UTF-8 -> UTF-16. Stops at the first NUL byte; invalid sequences become the
// replacement character; an empty or failed conversion gives "".
std::wstring Utf8ToWide(const std::string& text);
// UTF-16 -> UTF-8, the mirror image.
std::string WideToUtf8(const std::wstring& text);

// Seconds as "%d:%02d:%02d" from one hour on, else "%d:%02d"; negative
// values count as 0, fractions are truncated.
std::wstring FormatPlaybackTime(double seconds);

// The part after the last '\' or '/'; the whole text when it has neither.
std::wstring ExtractFileName(const std::wstring& path);

// True when the text begins, ignoring case, with http://, https:// or ftp://.
bool IsUrl(const std::wstring& text);
