// The main window: creation and shutdown sequences and message routing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Paths handed over by a second instance, waiting to be opened. UI thread.
extern std::vector<std::wstring> gPendingFiles;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
