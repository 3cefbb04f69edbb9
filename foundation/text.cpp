#include "foundation/text.h"

#include <windows.h>

#include <cwchar>

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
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
    int needed = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string result(static_cast<size_t>(needed - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), needed, nullptr, nullptr);
    return result;
}

std::wstring FormatPlaybackTime(double seconds)
{
    if (!(seconds > 0))  // also catches NaN
        seconds = 0;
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

bool IsUrl(const std::wstring& text)
{
    for (const wchar_t* scheme : {L"http://", L"https://", L"ftp://"}) {
        size_t n = wcslen(scheme);
        if (text.size() >= n && _wcsnicmp(text.c_str(), scheme, n) == 0)
            return true;
    }
    return false;
}
