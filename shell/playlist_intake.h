// Taking files, folders and URLs into the playlist once they are chosen:
// each replaces the playlist and starts an item. UI thread only.
#pragma once

#include <string>
#include <vector>

// Replaces the playlist with the chosen files (playlist files expanded, the
// folder of a single file with LoadFolder on) and starts the chosen one.
// An empty result changes nothing.
void OpenChosenFiles(const std::vector<std::wstring>& paths);
// Replaces the playlist with the folder's playable files, sorted by path,
// starts the first and speaks the count; "No audio files found" otherwise.
void LoadFolderIntoPlaylist(const std::wstring& folder);
// Replaces the playlist with the one URL and opens it; an empty text does
// nothing.
void OpenUrlText(const std::wstring& url);
