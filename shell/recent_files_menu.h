// The Recent Files submenu of the File menu, rebuilt from gRecentFiles
// (playback/recent_files.h) whenever a menu opens. UI thread.
#pragma once

#include <windows.h>

#include <string>

void FillRecentFilesMenu(HMENU menuBar);
// The label of recent-file item n: "&<(n+1) mod 10> <name>", with every "&"
// of the name doubled so it shows as written.
std::wstring RecentFileMenuLabel(size_t n, const std::wstring& path);
