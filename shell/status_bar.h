// The status bar of the main window: time, volume and what plays. UI thread.
#pragma once

#include <windows.h>

#include <string>

// The status bar control; null until CreateStatusBar. UI thread.
extern HWND gStatusBar;

// Three parts: time (to 200 px), volume (to 300 px), state (to the edge).
void CreateStatusBar(HWND mainWindow, HINSTANCE instance);
// Refreshes the three parts; skipped while an open or a playlist start runs.
void UpdateStatusBar();

// The texts the status bar shows, as built from the current state (also
// what UpdateStatusBar sets).
std::wstring BuildStatusTimeText();
std::wstring BuildStatusVolumeText();
std::wstring BuildStatusStateText();
