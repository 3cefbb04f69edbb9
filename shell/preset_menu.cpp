/*
 * Builds and shows the preset popup and runs the Save Preset dialog. Each shown name gets a
 * command id counted from IDM_PRESET_LOAD_FIRST or IDM_PRESET_DELETE_FIRST, so the owner's command
 * handler can turn an id back into a position in the order of LoadPresetNames. ShowPresetMenu only
 * displays the menu. SaveCurrentAsNewPreset passes its string to the dialog procedure through the
 * dialog's user data.
 */
#include "shell/preset_menu.h"

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "playback/effects/effect_presets.h"
#include "resources/preset_ids.h"
#include "shell/command_ids.h"

HMENU BuildPresetMenu()
{
    std::vector<std::wstring> names = LoadPresetNames();
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    if (names.empty()) {
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, Translate("(No presets saved)"));
    } else {
        HMENU remove = CreatePopupMenu();
        // Example: with 130 saved presets the items run from FIRST+0 to FIRST+99, and the last 30
        // names get no item.
        size_t shown = names.size() < size_t(kPresetMenuLimit) ? names.size() : size_t(kPresetMenuLimit);
        for (size_t i = 0; i < shown; ++i) {
            AppendMenuW(menu, MF_STRING, IDM_PRESET_LOAD_FIRST + UINT_PTR(i), names[i].c_str());
            // When the submenu could not be created, the load items still appear and only the
            // delete submenu is left out.
            if (remove)
                AppendMenuW(remove, MF_STRING, IDM_PRESET_DELETE_FIRST + UINT_PTR(i), names[i].c_str());
        }
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        if (remove)
            AppendMenuW(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(remove), Translate("&Delete preset"));
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_PRESET_SAVE, Translate("&Save current as new preset..."));
    return menu;
}

void ShowPresetMenu(HWND owner)
{
    HMENU menu = BuildPresetMenu();
    if (!menu)
        return;
    POINT at{};
    RECT frame{};
    GetCursorPos(&at);
    GetWindowRect(owner, &frame);
    // When the cursor is outside the owner, as when the menu is opened from the keyboard, the menu
    // goes 20 pixels right of and 40 below the owner's top-left corner.
    if (!PtInRect(&frame, at)) {
        at.x = frame.left + 20;
        at.y = frame.top + 40;
    }
    // Without the owner in the foreground, the popup does not close when the user clicks or
    // switches away.
    SetForegroundWindow(owner);
    // Without TPM_RETURNCMD the choice arrives as WM_COMMAND to the owner. DestroyMenu then frees
    // the delete submenu along with the popup.
    TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, owner, nullptr);
    DestroyMenu(menu);
}

namespace {

INT_PTR CALLBACK SavePresetDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // lParam is the std::wstring* from SaveCurrentAsNewPreset; it is kept here for the OK
        // branch.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        TranslateDialog(dialog);
        HWND edit = GetDlgItem(dialog, IDC_PRESET_NAME);
        SendMessageW(edit, EM_LIMITTEXT, kMaxPresetNameChars, 0);
        SetFocus(edit);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // One more than the edit limit, for the terminating null, so a name of full length is
            // read whole.
            wchar_t typed[kMaxPresetNameChars + 1] = {};
            GetDlgItemTextW(dialog, IDC_PRESET_NAME, typed, kMaxPresetNameChars + 1);
            if (auto* name = reinterpret_cast<std::wstring*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)))
                *name = CleanPresetName(typed);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

}  // namespace

void SaveCurrentAsNewPreset()
{
    std::wstring name;
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAVE_PRESET), gMainWindow,
                                     SavePresetDialogProc, reinterpret_cast<LPARAM>(&name));
    // Cancel, a name that cleans to empty and a failed save all end without speech.
    if (result != IDOK || name.empty() || !SaveEffectPreset(name))
        return;
    SpeakWideString(std::wstring(Translate("Saved preset")) + L" " + name, true);
}
