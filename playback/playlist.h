// The playlist: file paths and URLs, in order. UI thread only.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::wstring> gPlaylist;
extern int gCurrentIndex;  // -1 when no item is current
