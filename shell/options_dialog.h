// The Options dialog: every setting on 13 pages, filled from the settings
// globals on opening and applied and saved on OK. UI thread.
#pragma once

#include <windows.h>

#include <string>

// The handler of IDM_OPTIONS: the modal Options dialog over the main window.
void ShowOptionsDialog();
// The dialog procedure (also used hidden and modeless by the layout audit).
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows every control of page 0..12 and hides those of the other pages.
void ShowOptionsPage(HWND dialog, int page);

// Opening, the pages' own buttons and OK (shell/options_pages.cpp): every
// page filled from its settings; a command handled by the page it belongs
// to (false for none); OK's parts in their fixed order, what the running
// player uses applied at once, then the settings file saved.
void FillOptionsControls(HWND dialog);
bool HandleOptionsPageCommand(HWND dialog, int id, int code);
void ApplyOptionsControls(HWND dialog);

// Test seams. While set, message boxes of the dialog go to the hook, and
// the file and folder pickers return the hook's choice (false: cancelled);
// `button` is the id of the button that asked.
using OptionsMessageBoxHook = int (*)(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);
void SetOptionsMessageBoxHook(OptionsMessageBoxHook hook);
using OptionsPickerHook = bool (*)(int button, std::wstring* path);
void SetOptionsPickerHook(OptionsPickerHook hook);
// Also the layout audit's boxes.
int ShowOptionsMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags);
