// The playlist: file paths and URLs in order, and which of them is current.
// This module is their only writer; the rest of the program reads gPlaylist
// and gCurrentIndex and changes them through the functions below, so that
// the current index always points into the list (or is -1). UI thread only.
#pragma once

#include <string>
#include <vector>

extern const std::vector<std::wstring>& gPlaylist;
// Index of the current item in gPlaylist, -1 when none.
extern const int& gCurrentIndex;

// Replaces the whole list. The current index becomes -1 first, so that the
// resume position of the item being left is never stored under an entry of
// the new list; the caller then starts an item with PlayPlaylistItem.
void ReplacePlaylist(std::vector<std::wstring> entries);
// Appends entries at the end; the current item stays current.
void AppendToPlaylist(const std::vector<std::wstring>& entries);
void AppendToPlaylist(const std::wstring& entry);
// Removes one entry. The current index follows its item; it becomes -1 when
// the current item itself was removed. False for an index outside the list.
bool RemoveFromPlaylist(int index);
// Moves the entry at `from` to `to` (both inside the list); the current
// index follows the item it pointed at. False when either is outside.
bool MoveInPlaylist(int from, int to);
// Makes an index current; anything outside the list becomes -1.
void SetCurrentIndex(int index);
