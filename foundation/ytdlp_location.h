// Where the external YouTube downloader is. No state; any thread.
#pragma once

#include <string>

// The yt-dlp program: our own kept copy, then the lib folder, then beside
// the executable, then the absolute folders of PATH (never the current
// directory). Its full path, or "" when none exists.
std::wstring DetectYtdlpPath();
