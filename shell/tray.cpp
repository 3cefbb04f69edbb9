/*
 * Hides the main window into the notification area and brings it back. The icon record sIcon is
 * filled and the icon added on the first HideToTray. RestoreFromTray leaves the icon in place, so
 * later hides only hide the window, and RemoveTrayIcon and ReAddTrayIcon reuse the same record.
 * Clicks on the icon reach the main window as MSG_TRAY_NOTIFY, and menu choices as WM_COMMAND.
 */
#include "shell/tray.h"

#include <shellapi.h>

#include <cwchar>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/window_messages.h"
#include "shell/command_ids.h"

bool gTrayIconShown = false;

namespace {

// The icon's record, filled by the first hiding. UI thread.
NOTIFYICONDATAW sIcon{};

// Together with hWnd, this ID tells the shell which icon an add or a delete means.
constexpr UINT kTrayIconId = 1;

void FillIconRecord(HWND mainWindow)
{
    sIcon = NOTIFYICONDATAW{};
    sIcon.cbSize = sizeof sIcon;
    sIcon.hWnd = mainWindow;
    sIcon.uID = kTrayIconId;
    sIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    sIcon.uCallbackMessage = MSG_TRAY_NOTIFY;
    sIcon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // Copying at most 127 characters leaves the last of szTip's 128 zero from the reset above, so
    // the tip stays terminated and a longer title is cut short.
    wcsncpy(sIcon.szTip, gAppTitle, 127);
}

}  // namespace

void HideToTray(HWND mainWindow)
{
    if (!gTrayIconShown) {
        FillIconRecord(mainWindow);
        Shell_NotifyIconW(NIM_ADD, &sIcon);
        gTrayIconShown = true;
    }
    ShowWindow(mainWindow, SW_HIDE);
}

void RestoreFromTray(HWND mainWindow)
{
    ShowWindow(mainWindow, SW_SHOW);
    SetForegroundWindow(mainWindow);
    // After SW_SHOW, a minimised window is still iconic, so it also needs SW_RESTORE to come back
    // to its size.
    if (IsIconic(mainWindow))
        ShowWindow(mainWindow, SW_RESTORE);
}

void ToggleWindowVisibility(HWND mainWindow)
{
    if (IsWindowVisible(mainWindow))
        HideToTray(mainWindow);
    else
        RestoreFromTray(mainWindow);
}

void ShowTrayMenu(HWND mainWindow)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    struct Item {
        const char* text;
        UINT id;
    };
    // Entries with a null text become separators.
    static const Item kItems[] = {{"&Restore", IDM_TRAY_RESTORE},
                                  {nullptr, 0},
                                  {"&Play/Pause", IDM_PLAY_PAUSE},
                                  {"&Stop", IDM_STOP},
                                  {"P&revious", IDM_PREVIOUS},
                                  {"&Next", IDM_NEXT},
                                  {nullptr, 0},
                                  {"E&xit", IDM_TRAY_EXIT}};
    for (const Item& item : kItems) {
        if (item.text)
            AppendMenuW(menu, MF_STRING, item.id, Translate(item.text));
        else
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    // The menu closes when the user clicks elsewhere only while our window
    // is in front.
    SetForegroundWindow(mainWindow);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, mainWindow, nullptr);
    // Posting a message makes the window process its queue after the menu, so the next tray menu
    // opens and closes as it should.
    PostMessageW(mainWindow, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void RemoveTrayIcon()
{
    if (gTrayIconShown)
        Shell_NotifyIconW(NIM_DELETE, &sIcon);
    // Cleared in every case, so a later HideToTray fills and adds the icon afresh.
    gTrayIconShown = false;
}

UINT TaskbarCreatedMessage()
{
    // The static registers the message once; every call returns the same value.
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

void ReAddTrayIcon()
{
    if (gTrayIconShown)
        Shell_NotifyIconW(NIM_ADD, &sIcon);
}
