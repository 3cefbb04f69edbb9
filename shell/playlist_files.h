// Playlist files: M3U and M3U8 read and written, PLS read.
#pragma once

#include <string>
#include <vector>

// The entries of a playlist file, relative ones made absolute against the
// file's folder. Empty when the file cannot be read.
std::vector<std::wstring> ReadPlaylistFile(const std::wstring& path);
