#include "foundation/profile.h"

#include <windows.h>

#include <charconv>
#include <vector>

#include "foundation/text.h"

int ParseProfileInt(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - L'0');
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

double ParseDecimal(const std::wstring& text)
{
    std::string narrow;
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    if (i < text.size() && text[i] == L'+')
        ++i;
    for (; i < text.size() && text[i] < 128; ++i)
        narrow.push_back(static_cast<char>(text[i]));
    double value = 0;
    auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value,
                                  std::chars_format::fixed);
    if (result.ec != std::errc())
        return 0;
    return value;
}

static std::wstring CutAtLineBreak(const std::wstring& value)
{
    size_t pos = value.find_first_of(L"\r\n");
    return pos == std::wstring::npos ? value : value.substr(0, pos);
}

// Makes sure the file is UTF-16LE with a byte-order mark before the profile
// functions write to it: they keep Unicode only in such a file.
static bool EnsureUnicodeFile(const std::wstring& file)
{
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> bytes;
    if (h != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(h, &size) || size.QuadPart > (64 << 20)) {
            CloseHandle(h);
            return false;  // absurd or unreadable: leave it to the profile functions
        }
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!bytes.empty() && (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                               got != bytes.size())) {
            CloseHandle(h);
            return false;
        }
        CloseHandle(h);
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE)
            return true;
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
    }

    // Convert what the file holds from the ANSI code page (or UTF-8 with a
    // byte-order mark, which some editors write) and write it back whole.
    std::wstring text;
    if (!bytes.empty()) {
        UINT codePage = CP_ACP;
        const char* start = bytes.data();
        int length = static_cast<int>(bytes.size());
        if (length >= 3 && static_cast<unsigned char>(start[0]) == 0xEF &&
            static_cast<unsigned char>(start[1]) == 0xBB && static_cast<unsigned char>(start[2]) == 0xBF) {
            codePage = CP_UTF8;
            start += 3;
            length -= 3;
        }
        int needed = MultiByteToWideChar(codePage, 0, start, length, nullptr, 0);
        if (needed > 0) {
            text.resize(static_cast<size_t>(needed));
            MultiByteToWideChar(codePage, 0, start, length, text.data(), needed);
        }
    }
    std::wstring temp = file + L".tmp";
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const unsigned char bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    bool ok = WriteFile(h, bom, 2, &written, nullptr) && written == 2;
    if (ok && !text.empty()) {
        DWORD bytesToWrite = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        ok = WriteFile(h, text.data(), bytesToWrite, &written, nullptr) && written == bytesToWrite;
    }
    ok = CloseHandle(h) && ok;
    // Replace only once the converted copy is complete, so nothing is lost.
    if (!ok || !MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

int ProfileGetInt(const wchar_t* section, const wchar_t* key, int fallback, const std::wstring& file)
{
    wchar_t buffer[64];
    DWORD n = GetPrivateProfileStringW(section, key, L"\x01", buffer, 64, file.c_str());
    if (n == 1 && buffer[0] == L'\x01')
        return fallback;
    return ParseProfileInt(buffer);
}

std::wstring ProfileGetString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                              size_t bufferChars, const std::wstring& file)
{
    std::vector<wchar_t> buffer(bufferChars ? bufferChars : 1, L'\0');
    GetPrivateProfileStringW(section, key, fallback, buffer.data(), static_cast<DWORD>(buffer.size()),
                             file.c_str());
    return buffer.data();
}

bool ProfileWriteString(const wchar_t* section, const wchar_t* key, const std::wstring& value,
                        const std::wstring& file)
{
    EnsureUnicodeFile(file);
    std::wstring clean = CutAtLineBreak(value);
    return WritePrivateProfileStringW(section, key, clean.c_str(), file.c_str()) != FALSE;
}

bool ProfileWriteSection(const wchar_t* section, const std::wstring& lines, const std::wstring& file)
{
    EnsureUnicodeFile(file);
    // The profile format wants "key=value\0key=value\0\0"; every line becomes
    // one entry, so a value cannot carry a line break into the file.
    std::wstring block;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos)
            end = lines.size();
        if (end > start) {
            block.append(lines, start, end - start);
            block.push_back(L'\0');
        }
        start = end + 1;
    }
    block.push_back(L'\0');
    return WritePrivateProfileSectionW(section, block.c_str(), file.c_str()) != FALSE;
}

bool ProfileDeleteSection(const wchar_t* section, const std::wstring& file)
{
    return WritePrivateProfileStringW(section, nullptr, nullptr, file.c_str()) != FALSE;
}
