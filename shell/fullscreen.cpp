/*
 * Switches the main window between its framed form and a borderless popup that covers its monitor,
 * hiding the status bar and the menu meanwhile. Enter saves the rectangle and style into globals
 * that Leave restores, so the two must alternate. gFullscreen is flipped first, and its new value
 * decides which of them runs.
 */
#include "shell/fullscreen.h"

#include <commctrl.h>

#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "resources/resource.h"
#include "shell/command_ids.h"

bool gFullscreen = false;
RECT gSavedWindowRect = {};
LONG gSavedWindowStyle = 0;

namespace {

HWND StatusBarOf(HWND mainWindow) { return FindWindowExW(mainWindow, nullptr, STATUSCLASSNAMEW, nullptr); }

void Enter(HWND mainWindow)
{
    GetWindowRect(mainWindow, &gSavedWindowRect);
    gSavedWindowStyle = GetWindowLongW(mainWindow, GWL_STYLE);
    // WS_POPUP drops the caption and borders, so the window can fill the monitor's whole
    // rectangle, taskbar area included.
    SetWindowLongW(mainWindow, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(mainWindow, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_FRAMECHANGED);
    if (HWND bar = StatusBarOf(mainWindow))
        ShowWindow(bar, SW_HIDE);
    HMENU menu = GetMenu(mainWindow);
    SetMenu(mainWindow, nullptr);
    // Leaving loads a fresh one from the resources.
    if (menu)
        DestroyMenu(menu);
}

void Leave(HWND mainWindow)
{
    SetWindowLongW(mainWindow, GWL_STYLE, gSavedWindowStyle);
    const RECT& r = gSavedWindowRect;
    SetWindowPos(mainWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOZORDER);
    if (HWND bar = StatusBarOf(mainWindow))
        ShowWindow(bar, SW_SHOW);
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(mainWindow, GWLP_HINSTANCE));
    if (HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAIN_MENU))) {
        // The reloaded menu carries the resource's check marks, so the shuffle mark is set again
        // from gShuffle.
        CheckMenuItem(menu, IDM_SHUFFLE, MF_BYCOMMAND | (gShuffle ? MF_CHECKED : MF_UNCHECKED));
        TranslateMenu(menu);
        SetMenu(mainWindow, menu);
        DrawMenuBar(mainWindow);
    }
    // A pointer hidden by the full-screen timer would stay hidden.
    while (ShowCursor(TRUE) < 0) {
    }
}

void Toggle(HWND mainWindow, bool speak)
{
    gFullscreen = !gFullscreen;
    if (gFullscreen)
        Enter(mainWindow);
    else
        Leave(mainWindow);
    if (speak)
        SpeakUtf8String(TranslateToUtf8(gFullscreen ? "Fullscreen" : "Windowed"), true);
    // This WM_SIZE is posted with zero sizes after the style and menu changes, so the window's own
    // WM_SIZE handling runs once they are done.
    PostMessageW(mainWindow, WM_SIZE, 0, 0);
}

}  // namespace

void ToggleFullscreen(HWND mainWindow)
{
    if (mainWindow)
        Toggle(mainWindow, true);
}

void LeaveFullscreen(HWND mainWindow)
{
    // Acts only while in full screen, and without speaking, unlike ToggleFullscreen.
    if (mainWindow && gFullscreen)
        Toggle(mainWindow, false);
}
