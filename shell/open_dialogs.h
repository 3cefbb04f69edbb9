// The system dialogs that choose what to play: open files, add a folder,
// open a URL. Each hands what was chosen to a function of
// shell/playlist_intake.h that takes paths, so the work after the dialog
// runs (and is tested) without it. UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The URL accepted by the Open URL dialog; emptied when it opens and when it
// is cancelled. UI thread.
extern std::wstring gOpenUrlText;

// The handler of IDM_OPEN: the open dialog, then OpenChosenFiles.
void ShowOpenFilesDialog();
// The selection of a multiple-selection open dialog's buffer (a path, or a
// folder followed by names, each ended by a NUL, the list by a second NUL)
// as full paths. Reads at most capacity characters.
std::vector<std::wstring> SplitOpenDialogSelection(const wchar_t* buffer, size_t capacity);
// The handler of IDM_ADD_FOLDER: the folder browser, then LoadFolderIntoPlaylist.
void AddFolderToPlaylist();
// The handler of IDM_OPEN_URL: the Open URL dialog, then OpenUrlText.
void ShowOpenUrlDialog();
INT_PTR CALLBACK OpenUrlDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The text the Open URL dialog offers from clipboard text: the first line,
// when it begins, ignoring case, with http:// or https:// and holds no
// control character; "" otherwise.
std::wstring UrlFromClipboardText(const std::wstring& text);
