// Taking files, folders, URLs and the clipboard into the playlist. Each
// command that shows a system dialog hands what was chosen to a function
// that takes paths, so that the work after the dialog can run without it.
// UI thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The playable-extension table: lower case, with the dot. Folder scans, the
// folder of a single file and the clipboard take only these.
constexpr int kAudioExtensionCount = 17;
extern const wchar_t* const gAudioExtensions[kAudioExtensionCount];

// One row of the open dialog's filter list.
struct PlaylistFilter {
    const wchar_t* label;
    const wchar_t* patterns;
};
constexpr int kPlaylistFilterCount = 5;
extern const PlaylistFilter gPlaylistFilters[kPlaylistFilterCount];

// Deepest folder level below the starting folder that a scan enters.
constexpr int kMaxScanDepth = 32;

// The URL accepted by the Open URL dialog; emptied when it opens and when it
// is cancelled. UI thread.
extern std::wstring gOpenUrlText;

// The text from the last '.' to the end, dot included; "" without a '.'.
std::wstring GetPathExtension(const std::wstring& path);
// True when the extension, lower-cased, is one of gAudioExtensions.
bool IsPlayableExtension(const std::wstring& extension);
// True when the path's extension, lower-cased, is .m3u, .m3u8 or .pls.
bool IsPlaylistFile(const std::wstring& path);

// Appends every playable file under the folder, in listing order, entering
// folders down to kMaxScanDepth levels below it and skipping every reparse
// point (links and junctions). Callers pass depth 0. A folder that cannot be
// listed adds nothing.
void ScanFolderRecursive(const std::wstring& folder, std::vector<std::wstring>& output, int depth);
// Replaces the output with the playable files of the folder holding the path
// (listing order, no recursion) and returns the index of the file whose name
// equals the path's, ignoring case; 0 when none does. Without a separator
// or a readable folder the output is the path alone.
int LoadFolderOfFile(const std::wstring& path, std::vector<std::wstring>& output);

// The playable items of the clipboard: its dropped-file list, else its text
// lines. Empty when the clipboard cannot be opened.
std::vector<std::wstring> ReadClipboardItems();
// The same rules over data already taken from the clipboard.
std::vector<std::wstring> ItemsFromFileList(const std::vector<std::wstring>& files);
std::vector<std::wstring> ItemsFromClipboardText(const std::wstring& text);

// The handler of IDM_OPEN: the open dialog, then OpenChosenFiles.
void ShowOpenFilesDialog();
// The selection of a multiple-selection open dialog's buffer (a path, or a
// folder followed by names, each ended by a NUL, the list by a second NUL)
// as full paths. Reads at most capacity characters.
std::vector<std::wstring> SplitOpenDialogSelection(const wchar_t* buffer, size_t capacity);
// Replaces the playlist with the chosen files (playlist files expanded, the
// folder of a single file with LoadFolder on) and starts the chosen one.
// An empty result changes nothing.
void OpenChosenFiles(const std::vector<std::wstring>& paths);

// The handler of IDM_ADD_FOLDER: the folder browser, then LoadFolderIntoPlaylist.
void AddFolderToPlaylist();
// Replaces the playlist with the folder's playable files, sorted by path,
// starts the first and speaks the count; "No audio files found" otherwise.
void LoadFolderIntoPlaylist(const std::wstring& folder);

// The handler of IDM_OPEN_URL: the Open URL dialog, then OpenUrlText.
void ShowOpenUrlDialog();
INT_PTR CALLBACK OpenUrlDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The text the Open URL dialog offers from clipboard text: the first line,
// when it begins, ignoring case, with http:// or https:// and holds no
// control character; "" otherwise.
std::wstring UrlFromClipboardText(const std::wstring& text);
// Replaces the playlist with the one URL and opens it; an empty text does
// nothing.
void OpenUrlText(const std::wstring& url);
