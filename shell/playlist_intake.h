// Taking files, folders, URLs and playlist files into the playlist.
#pragma once

#include <string>

// True for paths ending, ignoring case, in .m3u, .m3u8 or .pls.
bool IsPlaylistFile(const std::wstring& path);
