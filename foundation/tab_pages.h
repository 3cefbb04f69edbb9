// The texts and check boxes of a dialog's tab pages drawn on the page's
// own background, as a standard dialog with tabs draws them. The pages'
// controls are the dialog's own children, lying on the tab control beside
// them; a themed tab body is lighter than the dialog, and each such control
// would paint the dialog's grey behind its text. UI thread.
#pragma once

#include <windows.h>

// The dialog procedure asks this first, for the tab control `tabsId`. A
// static text or button lying on the tab control's page gets the page's
// background (an image of the tab control as it draws itself, remade when
// its size, the theme or the scale changes) in answer to
// WM_CTLCOLORSTATIC; WM_DESTROY frees it.
// True when the message is answered, `result` then being the procedure's.
bool HandleTabPageBackground(HWND dialog, int tabsId, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
