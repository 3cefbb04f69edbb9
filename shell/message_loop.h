// The program's one message loop: the modeless YouTube dialog gets each
// message first and, while it is in front or holds the focus, the main
// window's accelerators are not applied. UI thread.
#pragma once

#include <windows.h>

// What the loop does with one message taken from the queue.
void DispatchLoopMessage(HWND window, HACCEL accelerators, MSG& message);
// Runs until WM_QUIT; its wParam.
int RunMessageLoop(HWND window, HACCEL accelerators);
