#include "shell/playlist_intake.h"

#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <tuple>

#include "foundation/localisation.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "resources/intake_ids.h"
#include "shell/playlist_files.h"

const wchar_t* const gAudioExtensions[kAudioExtensionCount] = {
    L".mp3", L".wav", L".ogg", L".oga", L".flac", L".m4a", L".m4b", L".wma", L".aac",
    L".opus", L".aiff", L".ape", L".wv", L".mid", L".midi", L".dff", L".dsf",
};

const PlaylistFilter gPlaylistFilters[kPlaylistFilterCount] = {
    {L"All Supported",
     L"*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.wmv;*.aac;*.opus;*.aiff;"
     L"*.aif;*.ape;*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx;"
     L"*.mkv;*.avi;*.mov;*.webm;*.flv;*.ts;*.m2ts;*.vob;*.ogv;*.3gp;*.mpg;*.mpeg;*.m4v;*.divx;*.rmvb;"
     L"*.m3u;*.m3u8;*.pls"},
    {L"Audio Files",
     L"*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.aac;*.opus;*.aiff;*.aif;"
     L"*.ape;*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx"},
    {L"Video Files",
     L"*.mp4;*.mkv;*.avi;*.mov;*.webm;*.wmv;*.flv;*.ts;*.m2ts;*.vob;*.ogv;*.3gp;*.mpg;*.mpeg;*.m4v;*.divx;"
     L"*.rmvb"},
    {L"Playlists", L"*.m3u;*.m3u8;*.pls"},
    {L"All Files (*.*)", L"*.*"},
};

std::wstring gOpenUrlText;

namespace {

std::wstring ToLower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// folder + "\" + name, without doubling a separator the folder already ends
// with (a drive root such as "C:\").
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && IsSeparator(folder.back()))
        return folder + name;
    return folder + L"\\" + name;
}

std::wstring FileNameOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t n = wcslen(prefix);
    return text.size() >= n && EqualsIgnoringCase(text.substr(0, n), prefix);
}

bool IsControlCharacter(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A path taken from outside (clipboard line, dropped file): a folder is
// scanned, a playable file appended, anything unreadable dropped.
void AppendExistingItem(const std::wstring& path, std::vector<std::wstring>& output)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        ScanFolderRecursive(path, output, 0);
    else if (IsPlayableExtension(GetPathExtension(path)))
        output.push_back(path);
}

// The clipboard's Unicode text, at most what its block holds.
std::wstring ClipboardUnicodeText()
{
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data)
        return std::wstring();
    const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (!text)
        return std::wstring();
    // Another program filled the block: never read past its size, even
    // when it forgot the terminator.
    size_t units = GlobalSize(data) / sizeof(wchar_t);
    size_t length = 0;
    while (length < units && text[length] != L'\0')
        ++length;
    std::wstring result(text, length);
    GlobalUnlock(data);
    return result;
}

}  // namespace

std::wstring GetPathExtension(const std::wstring& path)
{
    size_t dot = path.find_last_of(L'.');
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot);
}

bool IsPlayableExtension(const std::wstring& extension)
{
    std::wstring lower = ToLower(extension);
    for (const wchar_t* known : gAudioExtensions)
        if (lower == known)
            return true;
    return false;
}

bool IsPlaylistFile(const std::wstring& path)
{
    std::wstring extension = ToLower(GetPathExtension(path));
    return extension == L".m3u" || extension == L".m3u8" || extension == L".pls";
}

namespace {

// A folder's identity on its volume, so that a scan that meets the same
// folder again (through a link the system does not mark as one) stops.
struct FolderIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    bool operator<(const FolderIdentity& other) const
    {
        return std::tie(volume, indexHigh, indexLow) < std::tie(other.volume, other.indexHigh, other.indexLow);
    }
};

bool ReadFolderIdentity(const std::wstring& folder, FolderIdentity& identity)
{
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(handle, &info) != FALSE;
    CloseHandle(handle);
    if (ok)
        identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
}

void ScanFolder(const std::wstring& folder, std::vector<std::wstring>& output, int depth,
                std::set<FolderIdentity>& visited)
{
    // An empty folder would list the root of the current drive.
    if (depth > kMaxScanDepth || folder.empty())
        return;
    FolderIdentity identity;
    if (ReadFolderIdentity(folder, identity) && !visited.insert(identity).second)
        return;
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileExW(JoinPath(folder, L"*").c_str(), FindExInfoBasic, &entry,
                                      FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // Links and junctions are never followed: they can loop back up the
        // tree or lead anywhere on the disk.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        std::wstring path = JoinPath(folder, name);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ScanFolder(path, output, depth + 1, visited);
        else if (IsPlayableExtension(GetPathExtension(path)))
            output.push_back(path);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}

}  // namespace

void ScanFolderRecursive(const std::wstring& folder, std::vector<std::wstring>& output, int depth)
{
    std::set<FolderIdentity> visited;
    ScanFolder(folder, output, depth, visited);
}

int LoadFolderOfFile(const std::wstring& path, std::vector<std::wstring>& output)
{
    output.clear();
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        output.push_back(path);
        return 0;
    }
    std::wstring folder = path.substr(0, slash + 1);
    std::wstring name = path.substr(slash + 1);
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                      nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) {
        output.push_back(path);
        return 0;
    }
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring file = folder + entry.cFileName;
        if (IsPlayableExtension(GetPathExtension(file)))
            output.push_back(file);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    for (size_t i = 0; i < output.size(); ++i)
        if (EqualsIgnoringCase(FileNameOf(output[i]), name))
            return static_cast<int>(i);
    return 0;
}

// --- clipboard -----------------------------------------------------------------

std::vector<std::wstring> ItemsFromFileList(const std::vector<std::wstring>& files)
{
    std::vector<std::wstring> items;
    for (const std::wstring& file : files)
        if (!file.empty() && file.size() < 32768)
            AppendExistingItem(file, items);
    return items;
}

std::vector<std::wstring> ItemsFromClipboardText(const std::wstring& text)
{
    std::vector<std::wstring> items;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find_first_of(L"\r\n", position);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(position, end - position);
        position = text.find_first_not_of(L"\r\n", end);
        if (position == std::wstring::npos)
            position = text.size();

        size_t first = line.find_first_not_of(L" \t");
        if (first == std::wstring::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(L" \t") - first + 1);
        if (StartsWith(line, L"http://") || StartsWith(line, L"https://") || StartsWith(line, L"mms://") ||
            StartsWith(line, L"rtsp://"))
            items.push_back(line);
        else
            AppendExistingItem(line, items);
    }
    return items;
}

std::vector<std::wstring> ReadClipboardItems()
{
    std::vector<std::wstring> items;
    if (!OpenClipboard(nullptr))
        return items;
    if (HANDLE data = GetClipboardData(CF_HDROP)) {
        HDROP drop = static_cast<HDROP>(data);
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        std::vector<std::wstring> files;
        for (UINT i = 0; i < count; ++i) {
            UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0 || length >= 32768)
                continue;
            std::wstring file(length + 1, L'\0');
            UINT copied = DragQueryFileW(drop, i, file.data(), length + 1);
            file.resize(copied);
            files.push_back(file);
        }
        items = ItemsFromFileList(files);
    }
    if (items.empty())
        items = ItemsFromClipboardText(ClipboardUnicodeText());
    CloseClipboard();
    return items;
}

// --- open files ------------------------------------------------------------------

std::vector<std::wstring> SplitOpenDialogSelection(const wchar_t* buffer, size_t capacity)
{
    std::vector<std::wstring> paths;
    std::vector<std::wstring> parts;
    size_t position = 0;
    while (position < capacity && buffer[position] != L'\0') {
        size_t end = position;
        while (end < capacity && buffer[end] != L'\0')
            ++end;
        parts.emplace_back(buffer + position, end - position);
        position = end + 1;
    }
    if (parts.size() == 1) {
        paths.push_back(parts[0]);
    } else {
        for (size_t i = 1; i < parts.size(); ++i)
            paths.push_back(JoinPath(parts[0], parts[i]));
    }
    return paths;
}

void OpenChosenFiles(const std::vector<std::wstring>& paths)
{
    if (paths.empty())
        return;
    gPlaylist.clear();
    gCurrentIndex = -1;
    int start = 0;
    if (paths.size() > 1) {
        for (const std::wstring& path : paths) {
            if (IsPlaylistFile(path)) {
                std::vector<std::wstring> entries = ReadPlaylistFile(path);
                gPlaylist.insert(gPlaylist.end(), entries.begin(), entries.end());
            } else {
                gPlaylist.push_back(path);
            }
        }
    } else if (IsPlaylistFile(paths[0])) {
        gPlaylist = ReadPlaylistFile(paths[0]);
    } else if (gLoadFolder) {
        start = LoadFolderOfFile(paths[0], gPlaylist);
    } else {
        gPlaylist.push_back(paths[0]);
    }
    if (!gPlaylist.empty())
        PlayPlaylistItem(start, true);
}

void ShowOpenFilesDialog()
{
    std::wstring filter;
    for (const PlaylistFilter& row : gPlaylistFilters) {
        filter += row.label;
        filter += L'\0';
        filter += row.patterns;
        filter += L'\0';
    }
    std::vector<wchar_t> file(0x8000, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = gMainWindow;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameW(&dialog))
        return;
    OpenChosenFiles(SplitOpenDialogSelection(file.data(), file.size()));
}

// --- add folder -----------------------------------------------------------------

void LoadFolderIntoPlaylist(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    ScanFolderRecursive(folder, files, 0);
    // Code-unit order, case-sensitive: the same order on every system.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        SpeakUtf8String(TranslateToUtf8("No audio files found"), true);
        return;
    }
    size_t count = files.size();
    gCurrentIndex = -1;
    gPlaylist = std::move(files);
    PlayPlaylistItem(0, true);
    SpeakUtf8String(std::to_string(count) + " " + TranslateToUtf8("files loaded"), true);
}

void AddFolderToPlaylist()
{
    // The new-style browser needs COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOW browse{};
    browse.hwndOwner = gMainWindow;
    browse.lpszTitle = Translate("Select folder to add to playlist");
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    std::wstring folder;
    if (chosen) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(chosen, path))
            folder = path;
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!folder.empty())
        LoadFolderIntoPlaylist(folder);
}

// --- open URL -------------------------------------------------------------------

std::wstring UrlFromClipboardText(const std::wstring& text)
{
    // Only the first line: the rest of a copied page must not ride along.
    std::wstring line = text.substr(0, text.find_first_of(L"\r\n"));
    if (!StartsWithIgnoringCase(line, L"http://") && !StartsWithIgnoringCase(line, L"https://"))
        return std::wstring();
    for (wchar_t c : line)
        if (IsControlCharacter(c))
            return std::wstring();
    return line;
}

void OpenUrlText(const std::wstring& url)
{
    if (url.empty())
        return;
    gCurrentIndex = -1;
    gPlaylist.assign(1, url);
    PlayPlaylistItem(0, true);
}

INT_PTR CALLBACK OpenUrlDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        TranslateDialog(dialog);
        HWND edit = GetDlgItem(dialog, IDC_OPEN_URL_EDIT);
        if (OpenClipboard(dialog)) {
            std::wstring url = UrlFromClipboardText(ClipboardUnicodeText());
            CloseClipboard();
            if (!url.empty()) {
                SetWindowTextW(edit, url.c_str());
                SendMessageW(edit, EM_SETSEL, 0, -1);
            }
        }
        SetFocus(edit);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            wchar_t text[2048] = {};
            GetDlgItemTextW(dialog, IDC_OPEN_URL_EDIT, text, 2048);
            gOpenUrlText = text;
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            gOpenUrlText.clear();
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void ShowOpenUrlDialog()
{
    gOpenUrlText.clear();
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPEN_URL), gMainWindow,
                                     OpenUrlDialogProc, 0);
    if (result == 1)
        OpenUrlText(gOpenUrlText);
}
