// What survives a restart beyond the plain settings: effect switches and
// values, recent files, the playlist with its current item and position
// (RememberState). This module only reads and writes them; the shell opens
// the restored item. Resume positions: playback/resume_positions.h.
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
// [State] and [Playlist] from gPlaylist, gCurrentIndex and the current
// entry's place (PlaceOfEntry) into the settings document.
void SavePlaybackState();
