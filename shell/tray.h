// Tray icon. Filled in later. UI thread.
#pragma once

#include <windows.h>

void HideToTray(HWND mainWindow);
void RestoreFromTray(HWND mainWindow);
void ShowTrayMenu(HWND mainWindow);
void RemoveTrayIcon();
// Hides the window to the tray when it is visible, else restores it.
void ToggleWindowVisibility(HWND mainWindow);
