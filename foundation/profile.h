// How the settings file's texts become numbers, the way the Win32 profile
// reader understood them. No state; any thread.
#pragma once

#include <string>

// Integer as the profile reader sees it: leading blanks skipped, a sign
// honoured, digits up to the first non-digit; no digits -> 0. Beyond the
// 32-bit range the value saturates at INT_MIN or INT_MAX instead of
// wrapping, so a huge value clamps to the top of its range, never to 0.
int ParseProfileInt(const std::wstring& text);
// Parses the leading decimal number of a text with a dot as the separator,
// whatever the locale; text that is not a number gives 0, and so do "nan"
// and "inf", which would otherwise be used and written back. Every decimal
// we keep is a float: a number beyond its range saturates at the largest.
double ParseDecimal(const std::wstring& text);
