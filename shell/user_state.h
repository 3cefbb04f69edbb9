// The user's state as a whole: saved together (at exit, and a moment after
// any change, so that a crash loses nothing), and the saved playlist opened
// again at start. UI thread.
#pragma once

// Each layer puts its own keys into the settings document (the playlist and
// position, the effects and recent files, the settings), then the file is
// written once.
void SaveUserState();
// While something plays: its resume position, and with RememberState the
// whole state (for [State] LastPosition), so that a crash or a kill loses
// no more of the place than the time since the last call. Nothing is
// written while the place stands still.
void SavePlaceOfWhatPlays();
// Opens the saved current item and seeks to its position, without a track
// announcement and without touching the recent files; nothing when
// RememberState is off or nothing was saved.
void RestorePlaybackState();
