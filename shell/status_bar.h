// Status bar, window title and recent files: the pieces of the main window
// that show what plays. UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The status bar control; null until CreateStatusBar. UI thread.
extern HWND gStatusBar;
// Recently played local files, newest first, at most 10, no two equal when
// case is ignored. UI thread.
extern std::vector<std::wstring> gRecentFiles;

constexpr size_t kMaxRecentFiles = 10;

// Three parts: time (to 200 px), volume (to 300 px), state (to the edge).
void CreateStatusBar(HWND mainWindow, HINSTANCE instance);
// Refreshes the three parts; skipped while an open or a playlist start runs.
void UpdateStatusBar();
// "Velmora", with " - " and what plays when ShowTitleInWindow is on.
void UpdateWindowTitle();
// Puts a local path at the front of gRecentFiles; URLs are not remembered.
void AddRecentFile(const std::wstring& path);
// Rebuilds the Recent Files submenu of the File menu from gRecentFiles.
void FillRecentFilesMenu(HMENU menuBar);
// Puts the text on the clipboard and says "Song copied".
void CopyTextToClipboard(HWND owner, const std::wstring& text);

// The texts the status bar shows and the title, as built from the current
// state (also what UpdateStatusBar and UpdateWindowTitle set).
std::wstring BuildStatusTimeText();
std::wstring BuildStatusVolumeText();
std::wstring BuildStatusStateText();
std::wstring BuildWindowTitle();
// The label of recent-file item n: "&<(n+1) mod 10> <name>", with every "&"
// of the name doubled so it shows as written.
std::wstring RecentFileMenuLabel(size_t n, const std::wstring& path);
