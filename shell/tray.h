// The tray icon: the main window hides into the notification area and comes
// back from it; the icon's menu offers the transport commands and Exit. The
// icon appears with the first hiding and stays until the main window is
// destroyed; when the taskbar is created again (explorer restarted) it is
// added again. UI thread only.
#pragma once

#include <windows.h>

// True from the first hiding until RemoveTrayIcon. UI thread.
extern bool gTrayIconShown;

// Adds the icon when it is not there yet, then hides the window.
void HideToTray(HWND mainWindow);
// Shows the window, brings it to the front and restores it when minimised;
// the icon stays.
void RestoreFromTray(HWND mainWindow);
// Hides the window to the tray when it is visible, else restores it.
void ToggleWindowVisibility(HWND mainWindow);
// The tray menu at the mouse position: "&Restore", "&Play/Pause", "&Stop",
// "P&revious", "&Next", "E&xit" (translated); the choice arrives as
// WM_COMMAND to the main window.
void ShowTrayMenu(HWND mainWindow);
// Deletes the icon when it is shown (main-window destruction).
void RemoveTrayIcon();
// The shell's "TaskbarCreated" message, registered on first use.
UINT TaskbarCreatedMessage();
// On TaskbarCreated: a new taskbar knows no icons, so ours is added again
// when it was shown.
void ReAddTrayIcon();
