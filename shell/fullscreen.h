// Full screen for video: the main window without frame, menu bar or status
// bar over its whole monitor, and back. UI thread.
#pragma once

#include <windows.h>

// The main window is in full screen. UI thread.
extern bool gFullscreen;
// The main window's rectangle and style before full screen. UI thread.
extern RECT gSavedWindowRect;
extern LONG gSavedWindowStyle;

// Enters or leaves full screen and says "Fullscreen" or "Windowed".
void ToggleFullscreen(HWND mainWindow);
// Back to the window as it was, silently; nothing when not in full screen.
// For the paths that hide the video window.
void LeaveFullscreen(HWND mainWindow);
