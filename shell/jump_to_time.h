// The Jump to Time dialog: seeks to a typed position. UI thread only.
#pragma once

#include <string>

// Seconds chosen in the dialog, -1 when none. UI thread.
extern double gJumpTarget;

// The handler of IDM_JUMP_TO_TIME; says why instead when nothing seekable
// plays. A text that is not a time keeps the dialog open and says so.
void ShowJumpToTime();
// The typed text as seconds: "h:m:s", else "m:s", else one decimal number;
// -1 for anything else. The parts are not range-checked (5:99 is 399).
double ParseJumpTime(const std::wstring& text);
