/*
 * Converts between UTF-8 and UTF-16 through the Windows code-page functions, cuts UTF-8 at
 * character boundaries, formats playback times, splits and joins paths, and compares or keys names
 * ignoring case. The functions are independent, keep no state, and return new strings. Case
 * handling comes in three strengths: ordinal file-system comparisons and keys
 * (CompareStringOrdinal, and LCMapStringEx in the invariant locale), per-character towlower, and
 * A..Z only over bytes.
 */
#include "foundation/text.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // With length -1 the API counts the terminating NUL, so `needed` includes it. The string gets
    // one unit less, and the second call writes that NUL into the string's own terminator slot.
    // For example, "héllo" (6 bytes) gives needed 6 and a 5-unit result.
    int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring result(static_cast<size_t>(needed - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), needed);
    return result;
}

std::string WideToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // Same counting as in Utf8ToWide: `needed` includes the NUL, and the result is one byte
    // shorter.
    int needed = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string result(static_cast<size_t>(needed - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), needed, nullptr, nullptr);
    return result;
}

std::string CutUtf8(std::string text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[maxBytes] exists because size > maxBytes. For "aé" (61 C3 A9) with maxBytes 2, text[2]
    // is a continuation byte, so end backs up to 1 and gives "a". A lead or ASCII byte there cuts
    // at maxBytes unchanged.
    size_t end = maxBytes;
    // Back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::wstring FormatPlaybackTime(double seconds)
{
    if (!(seconds > 0))  // also catches NaN
        seconds = 0;
    // Truncates toward zero: 3725.9 gives s 3725, then h 1, m 2, sec 5, printed as "1:02:05".
    // Under an hour, 65 prints as "1:05".
    long long s = static_cast<long long>(seconds);
    long long h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    wchar_t buffer[32];
    if (h > 0)
        swprintf(buffer, 32, L"%lld:%02lld:%02lld", h, m, sec);
    else
        swprintf(buffer, 32, L"%lld:%02lld", m, sec);
    return buffer;
}

std::wstring ExtractFileName(const std::wstring& path)
{
    size_t pos = path.find_last_of(L"\\/");
    if (pos == std::wstring::npos)
        return path;
    return path.substr(pos + 1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder + name;
    return folder + L"\\" + name;
}

std::wstring GetFileExtension(const std::wstring& path)
{
    size_t nameStart = path.find_last_of(L"\\/");
    nameStart = nameStart == std::wstring::npos ? 0 : nameStart + 1;
    // For "C:\Music.Old\list", nameStart is 13 and the dot at 8 lies before it, so the result is
    // "". "a.tar.gz" gives ".gz", and ".hidden" gives ".hidden".
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot < nameStart)
        return std::wstring();
    return path.substr(dot);
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    // Ordinal case folding maps one unit to one, so texts of unequal length can never match and
    // are rejected before the call.
    return a.size() == b.size() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix)
{
    // Only the first prefix.size() units of text are compared.
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

std::wstring FileNameKey(const std::wstring& name)
{
    // An empty name returns at once, so a zero length is never passed to LCMapStringEx.
    if (name.empty())
        return name;
    // Without linguistic casing the mapping is the file system's, one
    // UTF-16 unit for one.
    std::wstring key(name.size(), L'\0');
    int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()),
                          key.data(), static_cast<int>(key.size()), nullptr, nullptr, 0);
    // A result of any other length falls back to uppercasing a..z alone. The key stays usable, but
    // other letters then keep their case.
    if (n != static_cast<int>(name.size())) {
        key = name;
        for (wchar_t& c : key)
            if (c >= L'a' && c <= L'z')
                c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return key;
}

std::wstring ToLowerText(std::wstring text)
{
    // towlower maps each wchar_t by itself under the current C locale, so characters outside the
    // basic plane are left as they are.
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::string ToLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsUrl(const std::wstring& text)
{
    for (const wchar_t* scheme : {L"http://", L"https://", L"ftp://"})
        if (StartsWithIgnoringCase(text, scheme))
            return true;
    return false;
}
