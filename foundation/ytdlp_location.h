// Where the external YouTube downloader is, and the path in use.
#pragma once

#include <string>

// The yt-dlp program: our own kept copy, then the lib folder, then beside
// the executable, then the absolute folders of PATH (never the current
// directory). Its full path, or "" when none exists.
std::wstring DetectYtdlpPath();

// The downloader in use ("" when none): a copy of gYtdlpPath taken under the
// path's lock. Any thread; every run of the downloader reads its path here,
// so the self-update can point it at a new copy while searches run.
std::wstring GetYtdlpPath();
// Points the program at another downloader, under the same lock. UI thread:
// the only writer of gYtdlpPath, which the UI thread may therefore also read
// directly (the settings writer does).
void SetYtdlpPath(const std::wstring& path);
