// The ten most recently played local files ([RecentFiles] File0..File9).
// The shell shows them in its File menu. UI thread only.
#pragma once

#include <string>
#include <vector>

// Newest first, at most kMaxRecentFiles, no two equal when case is ignored.
// Written only by this module.
extern std::vector<std::wstring> gRecentFiles;

constexpr size_t kMaxRecentFiles = 10;

// Puts a local path at the front; URLs are not remembered.
void AddRecentFile(const std::wstring& path);
// gRecentFiles from the settings document (gaps close up) and back.
void LoadRecentFiles();
void WriteRecentFiles();
