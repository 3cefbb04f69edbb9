// The main window as the lower layers know it: the target of every posted
// message and the owner of error boxes.
#pragma once

#include <windows.h>

// The program's name: the main window's title and the caption of its boxes.
extern const wchar_t gAppTitle[];

// The main window; null until the shell creates it, never cleared after.
// Written once by the UI thread; any thread may read it to post to it.
extern HWND gMainWindow;

// The black child window the video engine draws into; created by the main
// window at WM_CREATE, hidden while audio plays. UI thread.
extern HWND gVideoWindow;

// Owner for error boxes: the calling thread's active window, else the main
// window. UI thread.
HWND GetMessageBoxOwner();
