/*
 * Holds the ordered playlist and the index of its current entry in file-local storage, which the
 * rest of the program sees only through the const references gPlaylist and gCurrentIndex. Every
 * function that changes them then calls MarkUserStateChanged. Removals and moves shift the index
 * so it keeps naming the same entry, and anything else leaves it either -1 or inside the list.
 */
#include "playback/playlist.h"

#include <utility>

#include "foundation/settings_file.h"

namespace {
// UI thread only; written here alone.
std::vector<std::wstring> sPlaylist;
int sCurrentIndex = -1;

// True for 0..size-1 only; every function that takes an index checks it here first.
bool Inside(int index) { return index >= 0 && index < static_cast<int>(sPlaylist.size()); }
}  // namespace

const std::vector<std::wstring>& gPlaylist = sPlaylist;
const int& gCurrentIndex = sCurrentIndex;

void ReplacePlaylist(std::vector<std::wstring> entries)
{
    sCurrentIndex = -1;
    sPlaylist = std::move(entries);
    MarkUserStateChanged();
}

void AppendToPlaylist(const std::vector<std::wstring>& entries)
{
    sPlaylist.insert(sPlaylist.end(), entries.begin(), entries.end());
    MarkUserStateChanged();
}

void AppendToPlaylist(const std::wstring& entry)
{
    sPlaylist.push_back(entry);
    MarkUserStateChanged();
}

bool RemoveFromPlaylist(int index)
{
    if (!Inside(index))
        return false;
    sPlaylist.erase(sPlaylist.begin() + index);
    // A removal before the current item shifts it down: current 5, remove 2, and current becomes
    // 4, the same entry.
    if (sCurrentIndex == index)
        sCurrentIndex = -1;
    else if (sCurrentIndex > index)
        --sCurrentIndex;
    MarkUserStateChanged();
    return true;
}

bool MoveInPlaylist(int from, int to)
{
    if (!Inside(from) || !Inside(to))
        return false;
    std::wstring entry = std::move(sPlaylist[static_cast<size_t>(from)]);
    sPlaylist.erase(sPlaylist.begin() + from);
    sPlaylist.insert(sPlaylist.begin() + to, std::move(entry));
    // Erase then insert shifts the entries in between. With current 2, moving 0 to 3 pulls the
    // current item down to 1. Moving 4 to 1 pushes it up to 3.
    if (sCurrentIndex == from)
        sCurrentIndex = to;
    else if (from < sCurrentIndex && to >= sCurrentIndex)
        --sCurrentIndex;
    else if (from > sCurrentIndex && to <= sCurrentIndex && sCurrentIndex >= 0)
        ++sCurrentIndex;
    MarkUserStateChanged();
    return true;
}

void SetCurrentIndex(int index)
{
    // A value that does not change the index returns early, without marking the state changed.
    int next = Inside(index) ? index : -1;
    if (next == sCurrentIndex)
        return;
    sCurrentIndex = next;
    MarkUserStateChanged();
}
