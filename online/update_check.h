// The program's update check, started at window creation. Filled in later.
#pragma once

#include <windows.h>

void StartAutoUpdateCheck();
// Checks for an update in the background and posts the result to target;
// silent keeps "no update" and failures unshown.
void StartUpdateCheck(HWND target, bool silent);
