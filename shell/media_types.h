// Which files the player takes: the playable extensions, the open dialog's
// filters and the playlist files. No state; UI thread.
#pragma once

#include <string>

// The playable-extension table: lower case, with the dot. Folder scans, the
// folder of a single file and the clipboard take only these.
constexpr int kAudioExtensionCount = 17;
extern const wchar_t* const gAudioExtensions[kAudioExtensionCount];

// One row of the open dialog's filter list.
struct PlaylistFilter {
    const wchar_t* label;
    const wchar_t* patterns;
};
constexpr int kPlaylistFilterCount = 5;
extern const PlaylistFilter gPlaylistFilters[kPlaylistFilterCount];

// True when the extension, lower-cased, is one of gAudioExtensions.
bool IsPlayableExtension(const std::wstring& extension);
// True when the path's file name ends, ignoring case, in .m3u, .m3u8 or .pls.
bool IsPlaylistFile(const std::wstring& path);
