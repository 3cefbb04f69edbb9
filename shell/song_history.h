// The Song History dialog: the stream titles the program has recorded,
// newest first, to copy or clear. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/database.h"

// The entries the open dialog lists, in list order. UI thread.
extern std::vector<SongHistoryEntry> gSongHistory;

// The handler of IDM_SONG_HISTORY.
void ShowSongHistory();
// One list line: the title, a tab and the local time "%Y-%m-%d %H:%M:%S".
std::wstring SongHistoryLine(const SongHistoryEntry& entry);
// Reloads gSongHistory and the list; the first line is selected.
void FillSongHistory(HWND dialog);
