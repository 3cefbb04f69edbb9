// Playlist files: M3U and M3U8 read and written, PLS read. Each reader
// returns full paths or URLs in file order; an unreadable or empty file
// gives an empty list. Nothing is shown or spoken here. UI thread.
#pragma once

#include <string>
#include <vector>

#include "shell/folder_scan.h"

// PLS values beyond this number are not read.
constexpr int kMaxPlsEntries = 1000;

// ".pls" (ignoring case) goes to ReadPlsPlaylist, any other extension to
// ReadM3uPlaylist; a file name without a '.' gives nothing (a dot in a
// folder name does not count).
std::vector<std::wstring> ReadPlaylistFile(const std::wstring& path);
std::vector<std::wstring> ReadM3uPlaylist(const std::wstring& path);
std::vector<std::wstring> ReadPlsPlaylist(const std::wstring& path);

// The rule shared by both readers for one raw entry: URLs and drive-letter
// paths stay, anything else is put behind the playlist's folder; a result
// naming an existing folder is replaced by its playable files, unless an
// earlier entry of the same reading (`scanned`) took them already: a file
// that names one folder on every line gives its files once.
void AppendPlaylistEntry(const std::wstring& playlistPath, const std::wstring& raw, std::vector<std::wstring>& output,
                         ScannedFolders& scanned);

// Writes EF BB BF, "#EXTM3U" and one line per entry, UTF-8, every line ended
// by CR LF. The file is replaced only once everything was written: false
// when it could not be created or any write failed, and then an existing
// file is left as it was.
bool WriteM3uPlaylist(const std::wstring& path, const std::vector<std::wstring>& entries);
