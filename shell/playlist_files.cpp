#include "shell/playlist_files.h"

#include <windows.h>

#include <cwctype>
#include <string>

#include "foundation/text.h"
#include "foundation/text_files.h"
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

void TakeM3uLine(const std::wstring& playlistPath, std::string& line, std::vector<std::wstring>& output,
                 ScannedFolders& scanned)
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
    std::wstring entry = DecodeUtf8OrAnsi(line);
    if (!entry.empty())
        AppendPlaylistEntry(playlistPath, entry, output, scanned);
}

}  // namespace

void AppendPlaylistEntry(const std::wstring& playlistPath, const std::wstring& raw, std::vector<std::wstring>& output,
                         ScannedFolders& scanned)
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
    // A folder named again was scanned already: not even a look at the disk.
    if (scanned.paths.count(path))
        return;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        ScanFolderOnce(path, output, scanned);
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
    ScannedFolders scanned;
    ReadFileLines(path, kMaxLineBytes, [&](std::string& line) { TakeM3uLine(path, line, output, scanned); });
    return output;
}

std::vector<std::wstring> ReadPlsPlaylist(const std::wstring& path)
{
    std::vector<std::wstring> output;
    ScannedFolders scanned;
    for (int n = 1; n <= kMaxPlsEntries; ++n) {
        wchar_t key[32];
        swprintf(key, 32, L"File%d", n);
        std::wstring value = ReadProfileValue(L"playlist", key, path, kMaxPlsValueChars);
        if (value.empty())
            break;
        AppendPlaylistEntry(path, value, output, scanned);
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

    // Moved over the target only when complete, so a failed save never
    // leaves a cut-off playlist in place of the old one.
    return ReplaceFileWithBytes(path, bytes);
}
