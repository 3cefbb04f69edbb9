// The Assign Global Hotkey dialog. Its own texts are shown as written, in
// both languages.
#include <windows.h>
#include <commctrl.h>

#include "foundation/localisation.h"
#include "resources/dialogs_ids.h"
#include "shell/hotkeys.h"

namespace {

// The request of the open dialog. UI thread.
HotkeyEditRequest* sRequest = nullptr;

bool Accept(HWND dialog)
{
    LRESULT combination = SendDlgItemMessageW(dialog, IDC_HOTKEY_KEY, HKM_GETHOTKEY, 0, 0);
    int vk = LOBYTE(LOWORD(combination));
    UINT modifiers = HotkeyFlagsToModifiers(HIBYTE(LOWORD(combination)));
    int action = static_cast<int>(SendDlgItemMessageW(dialog, IDC_HOTKEY_ACTION, CB_GETCURSEL, 0, 0));
    sRequest->actionIndex = action >= 0 ? action : 0;
    sRequest->vk = vk;
    sRequest->modifiers = static_cast<int>(modifiers);
    if (vk == 0) {
        MessageBoxW(dialog, L"Please enter a hotkey.", L"Error", MB_ICONWARNING);
        return false;
    }
    if ((modifiers & (MOD_SHIFT | MOD_CONTROL | MOD_ALT)) == 0) {
        MessageBoxW(dialog, L"Global hotkeys require at least one modifier key (Ctrl, Alt, or Shift).", L"Error",
                    MB_ICONWARNING);
        return false;
    }
    return true;
}

INT_PTR CALLBACK HotkeyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        TranslateDialog(dialog);
        sRequest = reinterpret_cast<HotkeyEditRequest*>(lParam);
        HWND actions = GetDlgItem(dialog, IDC_HOTKEY_ACTION);
        for (int i = 0; i < kHotkeyActionCount; ++i)
            SendMessageW(actions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetHotkeyAction(i).name));
        int action = sRequest->actionIndex >= 0 && sRequest->actionIndex < kHotkeyActionCount ? sRequest->actionIndex
                                                                                              : 0;
        SendMessageW(actions, CB_SETCURSEL, action, 0);
        if (sRequest->vk != 0) {
            BYTE flags = ModifiersToHotkeyFlags(static_cast<UINT>(sRequest->modifiers));
            SendDlgItemMessageW(dialog, IDC_HOTKEY_KEY, HKM_SETHOTKEY, MAKEWORD(sRequest->vk, flags), 0);
        }
        SetWindowTextW(dialog, sRequest->isEdit ? L"Edit Global Hotkey" : L"Add Global Hotkey");
        SetFocus(actions);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (Accept(dialog))
                EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

BYTE ModifiersToHotkeyFlags(UINT modifiers)
{
    BYTE flags = 0;
    if (modifiers & MOD_SHIFT)
        flags |= HOTKEYF_SHIFT;
    if (modifiers & MOD_CONTROL)
        flags |= HOTKEYF_CONTROL;
    if (modifiers & MOD_ALT)
        flags |= HOTKEYF_ALT;
    return flags;
}

UINT HotkeyFlagsToModifiers(BYTE flags)
{
    UINT modifiers = 0;
    if (flags & HOTKEYF_SHIFT)
        modifiers |= MOD_SHIFT;
    if (flags & HOTKEYF_CONTROL)
        modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT)
        modifiers |= MOD_ALT;
    return modifiers;
}

INT_PTR ShowHotkeyDialog(HWND owner, HotkeyEditRequest* request)
{
    if (!request)
        return 2;
    HotkeyEditRequest* outer = sRequest;  // a dialog over a dialog keeps its own
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_HOTKEY), owner, HotkeyDialogProc,
                                     reinterpret_cast<LPARAM>(request));
    sRequest = outer;
    return result;
}
