#include "foundation/profile.h"

#include <charconv>
#include <climits>
#include <cstdint>

#include "foundation/ini_document.h"
#include "foundation/settings_file.h"

int ParseProfileInt(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value >= limit) {
            value = limit;  // the remaining digits cannot bring it back
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

double ParseDecimal(const std::wstring& text)
{
    std::string narrow;
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    if (i < text.size() && text[i] == L'+')
        ++i;
    for (; i < text.size() && text[i] < 128 && narrow.size() < 64; ++i)
        narrow.push_back(static_cast<char>(text[i]));
    double value = 0;
    auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value,
                                  std::chars_format::fixed);
    if (result.ec != std::errc())
        return 0;
    return value;
}

int ProfileGetInt(const wchar_t* section, const wchar_t* key, int fallback, const std::wstring& file)
{
    IniDocument document = ReadIniFile(file);
    const std::wstring* value = FindIniValue(document, section, key);
    return value ? ParseProfileInt(UnquoteIniValue(*value)) : fallback;
}

std::wstring ProfileGetString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                              size_t bufferChars, const std::wstring& file)
{
    IniDocument document = ReadIniFile(file);
    const std::wstring* value = FindIniValue(document, section, key);
    std::wstring text = value ? UnquoteIniValue(*value) : std::wstring(fallback ? fallback : L"");
    size_t limit = bufferChars > 0 ? bufferChars - 1 : 0;
    if (text.size() > limit)
        text.resize(limit);
    return text;
}
