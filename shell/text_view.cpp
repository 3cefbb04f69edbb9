/*
 * Shows a caller's caption and text in the modal text view dialog. ShowTextDialog stores both in
 * globals, and the dialog procedure reads them in WM_INITDIALOG, since DialogBoxParamW is given no
 * parameter. The dialog closes on OK, Cancel, Enter or Escape.
 */
#include "shell/text_view.h"

#include <windows.h>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "resources/dialogs_ids.h"

std::wstring gTextDialogCaption;
std::wstring gTextDialogText;

namespace {

INT_PTR CALLBACK TextDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Translated first: the caption and the text are the caller's and
        // must never be taken for translation keys.
        TranslateDialog(dialog);
        SetWindowTextW(dialog, gTextDialogCaption.c_str());
        HWND edit = GetDlgItem(dialog, IDC_TEXT_VIEW_EDIT);
        SetWindowTextW(edit, gTextDialogText.c_str());
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SetFocus(edit);
        // FALSE keeps the focus on the edit control set just above.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The dialog ends with the button's own ID, which ShowTextDialog does not use.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

void ShowTextDialog(const std::wstring& caption, const std::wstring& text)
{
    // Both are stored before DialogBoxParamW because WM_INITDIALOG runs inside that call.
    gTextDialogCaption = caption;
    gTextDialogText = text;
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TEXT_VIEW), gMainWindow, TextDialogProc, 0);
}
