#include "shell/playlist_files.h"

std::vector<std::wstring> ReadPlaylistFile(const std::wstring&) { return {}; }
