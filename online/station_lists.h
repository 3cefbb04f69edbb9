// Station lists moved in and out of the favourites: PLS and M3U files read
// (every http or https stream, with its title when the file gives one) and
// the favourites written as an M3U file with their names. UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/database.h"

struct StationListEntry {
    std::wstring name;  // the file's title, else the URL
    std::wstring url;
};

// The streams of a station list: PLS when the path ends in ".pls" (ignoring
// case), else M3U. Local paths and other lines are passed over. An
// unreadable file gives nothing.
std::vector<StationListEntry> ReadStationList(const std::wstring& path);

// The bytes of the exported file: a UTF-8 byte-order mark, "#EXTM3U", and
// for each favourite an "#EXTINF:-1,<name>" line and its URL, every line
// ended by CR LF. A line break or other control character inside a name or
// URL becomes a blank, so that each stays on its line.
std::string StationListBytes(const std::vector<RadioFavorite>& favorites);

// Adds the file's streams to the favourites (twice when imported twice),
// reloads the dialog's list and says how many were added, or that none was
// found.
void ImportStationListFile(HWND dialog, const std::wstring& path);
// Writes the favourites shown in the dialog to the file, replacing it only
// once all was written, and says how many, or "Failed to write file".
void ExportStationListFile(const std::wstring& path);
