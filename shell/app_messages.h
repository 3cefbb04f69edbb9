// The one router of the program's own posted messages to the main window
// (foundation/window_messages.h). The main window procedure calls it first;
// the tests' stand-in main window calls it too, so both run the same
// routing. UI thread.
#pragma once

#include <windows.h>

// True when the message is one of ours; *result then holds its answer.
bool HandleAppMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The main window takes the size of the layout: audio 500 x 150 with the
// video window hidden (only when a video was shown), video 854 x 530 when
// the window is smaller than 640 x 400, with the video window shown.
void ApplyMediaLayout(HWND window, WPARAM layout);
