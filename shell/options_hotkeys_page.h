// The Global Hotkeys page of the Options dialog: check box 544, list 540 and
// buttons 541-543. Each change takes effect and is saved at once, whatever
// button closes the dialog. UI thread.
#pragma once

#include <windows.h>

// Shows gHotkeysEnabled and one line per binding, in their saved order.
void FillHotkeysPage(HWND dialog);
// Handles the page's check box and buttons; false for any other control.
bool HandleHotkeysPageCommand(HWND dialog, int id, int code);
