// The YouTube module's state across the session: the reset at start and at
// the main window's end, and the video mode ([YouTube] VideoMode, kept in
// gYouTubeVideoMode). UI thread.
#pragma once

// Deletes the temporary files and empties the dialog's results, their
// token, the last query and the playlist id.
void ResetYouTubeState();
void SetYouTubeVideoMode(bool on);
bool GetYouTubeVideoMode();
