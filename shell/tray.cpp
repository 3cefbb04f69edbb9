#include "shell/tray.h"

// Until the tray icon exists, "hidden to the tray" is a minimised window and
// restoring it brings the window back, so no window is ever lost.
void HideToTray(HWND) {}
void RestoreFromTray(HWND mainWindow)
{
    ShowWindow(mainWindow, SW_SHOW);
    SetForegroundWindow(mainWindow);
    if (IsIconic(mainWindow))
        ShowWindow(mainWindow, SW_RESTORE);
}
void ShowTrayMenu(HWND) {}
void RemoveTrayIcon() {}
void ToggleWindowVisibility(HWND mainWindow)
{
    if (IsWindowVisible(mainWindow))
        HideToTray(mainWindow);
    else
        RestoreFromTray(mainWindow);
}
