// Waiting on the UI thread for work done elsewhere (a URL being opened)
// without freezing the window: the window keeps painting and answering the
// system and other programs, what the user would start meanwhile is held
// back until the wait ends, and closing the window ends the wait at once.
// UI thread only.
#pragma once

#include <windows.h>

enum class WaitResult {
    Done,       // the event was set
    TimedOut,   // the time-out passed first
    Cancelled,  // the user closed the window; the close happens after the wait
};

// Waits for `done` at most timeoutMs. Meanwhile painting, timers of no
// consequence and messages sent by other threads or programs are handled;
// keyboard and mouse input is dropped except Alt+F4, which closes; posted
// messages (commands, results of workers) are held and posted again, in
// their order, once the wait is over. With escapeCloses, Escape pressed in
// that window (or one of its controls), or a click on its Cancel button
// (IDCANCEL), ends the wait like Alt+F4 on it.
WaitResult WaitWhileResponsive(HANDLE done, DWORD timeoutMs, HWND escapeCloses = nullptr);

// The main window's WM_CLOSE: true while a wait runs, and then the running
// wait ends with Cancelled and the window gets WM_CLOSE again after it;
// false otherwise (the window closes now).
bool DeferCloseForWait(HWND window);
// True while a close asked for during a wait has not been carried out yet:
// new waits end at once with Cancelled.
bool IsCloseDeferred();
