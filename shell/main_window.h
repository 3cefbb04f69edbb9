// The main window: creation and shutdown sequences, message routing, timers
// and the hand-over of files from later starts. UI thread only; the
// program's own posted messages go through HandleAppMessage
// (shell/app_messages.h).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Timers of the main window.
constexpr UINT_PTR TIMER_STATUS = 400;             // 250 ms, repeating: status bar
constexpr UINT_PTR TIMER_BATCH_OPEN = 401;         // 300 ms one-shot: handed-over files
constexpr UINT_PTR TIMER_SCHEDULER = 402;          // 60 s, repeating: scheduled events
constexpr UINT_PTR TIMER_SCHEDULE_END = 403;       // one-shot: end of a scheduled event
constexpr UINT_PTR TIMER_SAVE_STATE = 404;         // one-shot: the user's state is saved
constexpr UINT_PTR TIMER_CLOSE_AFTER_MODAL = 405;  // 100 ms, repeating: a close waits for a dialog
constexpr UINT_PTR TIMER_SAVE_PLACE = 406;         // 30 s, repeating: the place of what plays is saved
constexpr UINT_PTR TIMER_HIDE_CURSOR = 410;        // 3 s one-shot in full screen

constexpr UINT kStatusPeriodMs = 250;
constexpr UINT kBatchDelayMs = 300;
constexpr UINT kSchedulerPeriodMs = 60000;
constexpr UINT kHideCursorDelayMs = 3000;
constexpr UINT kSaveStateDelayMs = 1000;
// A crash or a kill loses at most this much of the listening place.
constexpr UINT kSavePlacePeriodMs = 30000;

// The main window's size with audio (also its size at creation) and with a
// video, which it takes when it is smaller than the minimum.
constexpr int kAudioWindowWidth = 500;
constexpr int kAudioWindowHeight = 150;
constexpr int kVideoWindowWidth = 854;
constexpr int kVideoWindowHeight = 530;
constexpr int kMinVideoWindowWidth = 640;
constexpr int kMinVideoWindowHeight = 400;

// Files handed over by later starts, waiting for TIMER_BATCH_OPEN. UI thread.
extern std::vector<std::wstring> gPendingFiles;
// GetTickCount at the end of WM_CREATE (the 300 ms rule of the hand-over),
// moved on when the window first takes messages and by each file that
// joined the start-up playlist.
extern DWORD gWindowCreatedTick;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The pieces of MainWindowProc, one file each.
LRESULT OnMainWindowCreate(HWND window);
void OnMainWindowDestroy(HWND window);
// Windows ends the session (WM_ENDSESSION with wParam TRUE) and will end the
// process without destroying the window: the shutdown's saves run now, with
// no dialog, and the database is closed.
void OnSessionEnding(HWND window);
void OnMainWindowTimer(HWND window, UINT_PTR id);
// A close asked for while one of our modal dialogs or boxes is open: the
// dialog is cancelled and the window closes once it has gone, never under
// the dialog's own loop. UI thread.
void CloseWhenModalEnds(HWND window);
// A handed-over path: queued for the batch, or joined to the starting
// playlist within 300 ms of gWindowCreatedTick.
void ReceiveHandedOverFile(HWND window, const std::wstring& path);
// The window takes messages from now on: hand-overs join the start-up
// playlist for 300 ms more.
void OpenStartUpPlaylistToHandOvers();
