// Ctrl+Tab and Ctrl+Shift+Tab turn the pages of a dialog's tab control, as
// in every Windows dialog with tabs. UI thread.
#pragma once

#include <windows.h>

// From now until the dialog is destroyed, Ctrl+Tab selects the next page
// of its tab control `tabId` and Ctrl+Shift+Tab the one before (both
// wrapping), the dialog is told as by a click (TCN_SELCHANGE), and the
// focus goes to the tab control, which names the page. Called at
// WM_INITDIALOG, once the tabs are in.
void TurnPagesWithCtrlTab(HWND dialog, int tabId);
