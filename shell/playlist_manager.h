// The Playlist Manager: the keyboard view of the playlist in a resizable
// modal dialog, where entries are played, removed, moved, pasted and saved.
// UI thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The open dialog and its list; null while it is closed. UI thread.
extern HWND gPlaylistManagerWnd;
extern HWND gPlaylistManagerList;

// The handler of IDM_PLAYLIST: the modal Playlist Manager.
void ShowPlaylistManager();
// Lets an open Playlist Manager follow the current item: posts it
// MSG_PLAYLIST_FOLLOW. Nothing while it is closed.
void NotifyPlaylistManager();

// One list line: "%d. %s" with the 1-based position and the entry's name
// part, at most 511 characters.
std::wstring PlaylistLine(int position, const std::wstring& entry);
// Rebuilds the list from the playlist; when the index lies inside it, that
// item alone is selected and has the caret.
void FillPlaylistList(HWND list, int indexToSelect);
// The selected items, ascending; empty when none.
std::vector<int> GetSelectedPlaylistIndices(HWND list);
// False when the playlist changed since the list was filled (a hand-over,
// a scheduled event): the list is then filled again, on the current item,
// and whatever was about to act on its old lines must not.
bool PlaylistListIsCurrent(HWND list);

// The list keys, on the list of the open dialog (shell/playlist_manager_keys.cpp).
LRESULT PlaylistListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR);
