// What survives a restart beyond the plain settings: effect switches and
// values, recent files, the playlist with its current item and position
// (RememberState), and per-file resume positions (in the database). This
// module only reads and writes them; the shell opens the restored item.
// UI thread only.
#pragma once

#include <string>
#include <vector>

// [DSPEffects], [DSPParams] and [RecentFiles] from the settings document
// into the effect switches and values, the impulse-response path and
// gRecentFiles.
void LoadEffectSettingsAndRecentFiles();
// The same sections back into the settings document (written to the disk
// by the next SaveSettings).
void WriteEffectSettingsAndRecentFiles();

// The saved playlist ([State] and [Playlist]) as RememberState left it.
struct SavedPlaybackState {
    std::vector<std::wstring> playlist;
    int currentIndex = -1;  // -1: nothing to open
    double position = 0.0;  // seconds, 0 for none
};
// Empty when RememberState is off or nothing was saved. A current index
// outside the saved list gives its first entry.
SavedPlaybackState ReadSavedPlaybackState();
// [State] and [Playlist] from gPlaylist, gCurrentIndex and the position into
// the settings document.
void SavePlaybackState();

// The resume position of a long file, 0 for none; SaveResumePosition stores
// the current position of the open file under its path.
double GetResumePosition(const std::wstring& path);
void SaveResumePosition(const std::wstring& path);
