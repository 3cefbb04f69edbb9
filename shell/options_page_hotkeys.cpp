// The Global Hotkeys page of the Options dialog.
#include "resources/options_ids.h"
#include "shell/hotkeys.h"
#include "shell/options_pages.h"

namespace {

LRESULT ListMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendDlgItemMessageW(dialog, IDC_OPTIONS_HOTKEYS_LIST, message, wParam, lParam);
}

// The selected line when it names a binding, else -1: the list may have
// been left behind by a binding that could not be stored.
int SelectedBinding(HWND dialog)
{
    LRESULT selected = ListMessage(dialog, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR || selected < 0 || size_t(selected) >= gHotkeys.size())
        return -1;
    return int(selected);
}

void AddBinding(HWND dialog)
{
    HotkeyEditRequest request;
    if (ShowHotkeyDialog(dialog, &request) != 1)
        return;
    const size_t before = gHotkeys.size();
    AddHotkeyBinding(request);
    if (gHotkeys.size() <= before)
        return;
    LRESULT line = ListMessage(dialog, LB_ADDSTRING, 0, LPARAM(HotkeyBindingLine(gHotkeys.back()).c_str()));
    // Selected, so that the list, which has the focus next, reads it.
    ListMessage(dialog, LB_SETCURSEL, WPARAM(line), 0);
}

void EditBinding(HWND dialog)
{
    const int index = SelectedBinding(dialog);
    if (index < 0)
        return;
    HotkeyEditRequest request = EditRequestFor(gHotkeys[size_t(index)]);
    if (ShowHotkeyDialog(dialog, &request) != 1)
        return;
    EditHotkeyBinding(size_t(index), request);
    ListMessage(dialog, LB_DELETESTRING, WPARAM(index), 0);
    ListMessage(dialog, LB_INSERTSTRING, WPARAM(index), LPARAM(HotkeyBindingLine(gHotkeys[size_t(index)]).c_str()));
    ListMessage(dialog, LB_SETCURSEL, WPARAM(index), 0);
}

void RemoveBinding(HWND dialog)
{
    const int index = SelectedBinding(dialog);
    if (index < 0 || !RemoveHotkeyBinding(size_t(index)))
        return;
    ListMessage(dialog, LB_DELETESTRING, WPARAM(index), 0);
    const LRESULT count = ListMessage(dialog, LB_GETCOUNT, 0, 0);
    if (count > 0)
        ListMessage(dialog, LB_SETCURSEL, WPARAM(index < count ? index : count - 1), 0);
}

}  // namespace

void FillHotkeysPage(HWND dialog)
{
    CheckDlgButton(dialog, IDC_OPTIONS_HOTKEYS_ENABLED, gHotkeysEnabled ? BST_CHECKED : BST_UNCHECKED);
    ListMessage(dialog, LB_RESETCONTENT, 0, 0);
    for (const HotkeyBinding& binding : gHotkeys)
        ListMessage(dialog, LB_ADDSTRING, 0, LPARAM(HotkeyBindingLine(binding).c_str()));
}

bool HandleHotkeysPageCommand(HWND dialog, int id, int code)
{
    switch (id) {
    case IDC_OPTIONS_HOTKEYS_ENABLED:
        if (code == BN_CLICKED) {
            const bool enabled = IsDlgButtonChecked(dialog, IDC_OPTIONS_HOTKEYS_ENABLED) == BST_CHECKED;
            if (enabled != gHotkeysEnabled)
                SetHotkeysEnabled(enabled);
        }
        return true;
    case IDC_OPTIONS_HOTKEYS_ADD: AddBinding(dialog); break;
    case IDC_OPTIONS_HOTKEYS_EDIT: EditBinding(dialog); break;
    case IDC_OPTIONS_HOTKEYS_REMOVE: RemoveBinding(dialog); break;
    default: return false;
    }
    // Back on the list, where the user chose the binding: Enter is OK, never
    // the same button again (a second Remove would take the next binding).
    FocusOptionsControl(dialog, IDC_OPTIONS_HOTKEYS_LIST);
    return true;
}
