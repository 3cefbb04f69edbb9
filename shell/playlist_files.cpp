#include "shell/playlist_files.h"

#include <windows.h>

#include <cwctype>
#include <string>

#include "foundation/text.h"
#include "shell/folder_scan.h"

namespace {

// No path or usable URL comes near this; a longer line is garbage and is
// dropped instead of being held in memory.
constexpr size_t kMaxLineBytes = 1 << 20;
// PLS values are read into a buffer that grows to this many characters.
constexpr DWORD kMaxPlsValueChars = 1 << 20;

// Text with a control character cannot be a file path or a URL: it comes
// from a binary or damaged file.
bool HoldsControlCharacter(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Strict UTF-8 first, then the ANSI code page; "" when neither takes it.
std::wstring DecodeLine(const std::string& bytes)
{
    int size = static_cast<int>(bytes.size());
    for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
        if (n <= 0)
            continue;
        std::wstring wide(static_cast<size_t>(n), L'\0');
        if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), n) == n)
            return wide;
    }
    return std::wstring();
}

void TakeM3uLine(const std::wstring& playlistPath, std::string line, std::vector<std::wstring>& output)
{
    size_t nul = line.find('\0');
    if (nul != std::string::npos)
        line.resize(nul);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return;
    size_t last = line.find_last_not_of(" \t\r\n");
    line = line.substr(first, last - first + 1);
    if (line.empty() || line[0] == '#')
        return;
    std::wstring entry = DecodeLine(line);
    if (!entry.empty())
        AppendPlaylistEntry(playlistPath, entry, output);
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

void AppendPlaylistEntry(const std::wstring& playlistPath, const std::wstring& raw,
                         std::vector<std::wstring>& output)
{
    if (raw.empty() || HoldsControlCharacter(raw))
        return;
    std::wstring path;
    if (StartsWithIgnoringCase(raw, L"http://") || StartsWithIgnoringCase(raw, L"https://") ||
        StartsWithIgnoringCase(raw, L"ftp://") || (raw.size() >= 3 && raw[1] == L':')) {
        path = raw;
    } else {
        size_t slash = playlistPath.find_last_of(L"\\/");
        path = (slash == std::wstring::npos ? std::wstring() : playlistPath.substr(0, slash + 1)) + raw;
    }
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        ScanFolderRecursive(path, output, 0);
    else
        output.push_back(path);
}

std::vector<std::wstring> ReadPlaylistFile(const std::wstring& path)
{
    std::wstring extension = ToLowerText(GetFileExtension(path));
    if (extension.empty())
        return {};
    return extension == L".pls" ? ReadPlsPlaylist(path) : ReadM3uPlaylist(path);
}

std::vector<std::wstring> ReadM3uPlaylist(const std::wstring& path)
{
    std::vector<std::wstring> output;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return output;
    std::string line;
    bool overlong = false;
    bool atStart = true;
    static char block[65536];  // UI thread only
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) {
        size_t position = 0;
        if (atStart) {
            atStart = false;
            if (got >= 3 && static_cast<unsigned char>(block[0]) == 0xEF &&
                static_cast<unsigned char>(block[1]) == 0xBB && static_cast<unsigned char>(block[2]) == 0xBF)
                position = 3;
        }
        while (position < got) {
            const char* start = block + position;
            const char* newline = static_cast<const char*>(memchr(start, '\n', got - position));
            size_t length = newline ? static_cast<size_t>(newline - start) : got - position;
            if (!overlong) {
                if (line.size() + length > kMaxLineBytes) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(start, length);
                }
            }
            position += length;
            if (newline) {
                ++position;
                if (!overlong)
                    TakeM3uLine(path, std::move(line), output);
                line.clear();
                overlong = false;
            }
        }
    }
    if (!overlong && !line.empty())
        TakeM3uLine(path, std::move(line), output);
    CloseHandle(file);
    return output;
}

std::vector<std::wstring> ReadPlsPlaylist(const std::wstring& path)
{
    std::vector<std::wstring> output;
    std::wstring value(4096, L'\0');
    for (int n = 1; n <= kMaxPlsEntries; ++n) {
        wchar_t key[32];
        swprintf(key, 32, L"File%d", n);
        DWORD length = 0;
        for (;;) {
            DWORD capacity = static_cast<DWORD>(value.size());
            length = GetPrivateProfileStringW(L"playlist", key, L"", value.data(), capacity, path.c_str());
            // capacity - 1 means the value was cut: read it again, whole.
            if (length + 1 < capacity || capacity >= kMaxPlsValueChars)
                break;
            value.resize(static_cast<size_t>(capacity) * 2);
        }
        if (length == 0)
            break;
        AppendPlaylistEntry(path, std::wstring(value.c_str(), length), output);
    }
    return output;
}

bool WriteM3uPlaylist(const std::wstring& path, const std::vector<std::wstring>& entries)
{
    std::string bytes = "\xEF\xBB\xBF#EXTM3U\r\n";
    for (const std::wstring& entry : entries) {
        int n = WideCharToMultiByte(CP_UTF8, 0, entry.data(), static_cast<int>(entry.size()), nullptr, 0, nullptr,
                                    nullptr);
        std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, entry.data(), static_cast<int>(entry.size()), utf8.data(), n, nullptr,
                                nullptr);
        for (char c : utf8) {
            if (c == '\n')
                bytes += '\r';
            bytes += c;
        }
        bytes += "\r\n";
    }

    // Written beside the target and moved over it only when complete, so a
    // failed save never leaves a cut-off playlist in place of the old one.
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = path + L".tmp" + (attempt ? std::to_wstring(attempt) : std::wstring());
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = WriteAll(file, bytes);
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        DeleteFileW(temporary.c_str());
    return ok;
}
