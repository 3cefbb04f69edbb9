/*
 * Runs the modal Options dialog. WM_INITDIALOG adds one tab per entry of gOptionsPages, translates
 * the dialog, fills every control and shows page 0. A tab change shows only that page's controls.
 * OK applies every page and ends the dialog with 1, Cancel ends it with 2, and other commands go
 * to the page handlers. The pickers and the message box go through test hooks when set, and each
 * picker posts the focus to the field it fills.
 */
#include "shell/options_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/tab_page_keys.h"
#include "foundation/tab_pages.h"
#include "resources/options_ids.h"
#include "shell/options_pages.h"

namespace {

// Test seams, set by tests on the UI thread.
OptionsMessageBoxHook gMessageBoxHook = nullptr;
OptionsPickerHook gPickerHook = nullptr;

// COM is released only when this call's own initialisation succeeded. S_FALSE (already
// initialised) counts as success and is balanced, while a failure such as a different apartment
// mode is left alone.
bool ChooseFolder(HWND dialog, const char* title, std::wstring* path)
{
    // The new-style browser needs COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOW browse{};
    browse.hwndOwner = dialog;
    browse.lpszTitle = Translate(title);
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    bool ok = false;
    if (chosen) {
        wchar_t buffer[MAX_PATH] = {};
        // A picked item without a file-system path returns false, and the ID list is freed either
        // way.
        ok = SHGetPathFromIDListW(chosen, buffer) != FALSE;
        if (ok)
            *path = buffer;
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return ok;
}

bool ChooseFile(HWND dialog, const wchar_t* label, const wchar_t* patterns, const char* title, std::wstring* path)
{
    // The filter is label, NUL, patterns, NUL, and c_str supplies the final NUL, giving the double
    // terminator the dialog expects.
    std::wstring filter = std::wstring(label) + L'\0' + patterns + L'\0';
    wchar_t buffer[260] = {};
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = dialog;
    open.lpstrFilter = filter.c_str();
    open.lpstrFile = buffer;
    open.nMaxFile = 260;
    open.lpstrTitle = Translate(title);
    open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    // Cancel and error both return false; path is written only on success.
    if (!GetOpenFileNameW(&open))
        return false;
    *path = buffer;
    return true;
}

// Back from a picker the focus would return to its button, which Enter
// then presses again: it goes to the field instead, so that Enter is OK.
bool FocusField(HWND dialog, int field, bool chosen)
{
    FocusOptionsControl(dialog, field);
    return chosen;
}

}  // namespace

// Posted, so that it comes after the focus a closing box gives back.
void FocusOptionsControl(HWND dialog, int control)
{
    // TRUE in lParam makes wParam a window handle rather than a next or previous direction.
    PostMessageW(dialog, WM_NEXTDLGCTL, WPARAM(GetDlgItem(dialog, control)), TRUE);
}

bool PickOptionsFolder(HWND dialog, int button, int field, const char* title, std::wstring* path)
{
    // The hook replaces only the picker, so the focus moves to the field whichever one made the
    // choice.
    return FocusField(dialog, field, gPickerHook ? gPickerHook(button, path) : ChooseFolder(dialog, title, path));
}

bool PickOptionsFile(HWND dialog, int button, int field, const wchar_t* label, const wchar_t* patterns,
                     const char* title, std::wstring* path)
{
    return FocusField(dialog, field,
                      gPickerHook ? gPickerHook(button, path) : ChooseFile(dialog, label, patterns, title, path));
}

namespace {

void InitOptionsDialog(HWND dialog)
{
    HWND tab = GetDlgItem(dialog, IDC_OPTIONS_TAB);
    for (int page = 0; page < kOptionsPageCount; ++page) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // Tabs are inserted in gOptionsPages order, so the tab index that TCN_SELCHANGE reports is
        // the page index ShowOptionsPage takes.
        item.pszText = const_cast<wchar_t*>(Translate(gOptionsPages[page].tab));
        SendMessageW(tab, TCM_INSERTITEMW, WPARAM(page), LPARAM(&item));
    }
    TurnPagesWithCtrlTab(dialog, IDC_OPTIONS_TAB);
    // Translated before the user's values go in, so that a folder or a key
    // that happens to equal a translation key is never replaced.
    TranslateDialog(dialog);
    FillOptionsControls(dialog);
    ShowOptionsPage(dialog, 0);
}

}  // namespace

void SetOptionsMessageBoxHook(OptionsMessageBoxHook hook) { gMessageBoxHook = hook; }
void SetOptionsPickerHook(OptionsPickerHook hook) { gPickerHook = hook; }

int ShowOptionsMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags)
{
    if (gMessageBoxHook)
        return gMessageBoxHook(owner, text, caption, flags);
    return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

void ShowOptionsPage(HWND dialog, int page)
{
    // Hide first, so that no two pages ever overlap on screen.
    for (int other = 0; other < kOptionsPageCount; ++other)
        if (other != page)
            for (int id : gOptionsPages[other].controls)
                ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    // A page outside 0..kOptionsPageCount-1 hides every page and shows none.
    if (page >= 0 && page < kOptionsPageCount)
        for (int id : gOptionsPages[page].controls)
            ShowWindow(GetDlgItem(dialog, id), SW_SHOW);
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // This check runs before the switch, so a message it handles never reaches the cases below.
    if (INT_PTR result = 0; HandleTabPageBackground(dialog, IDC_OPTIONS_TAB, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_INITDIALOG: InitOptionsDialog(dialog); return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_OPTIONS_TAB && header->code == TCN_SELCHANGE) {
            ShowOptionsPage(dialog, int(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND: {
        switch (LOWORD(wParam)) {
        case IDOK:
            // This runs before EndDialog, while the controls still exist to be read.
            ApplyOptionsControls(dialog);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 2); return TRUE;
        default: return HandleOptionsPageCommand(dialog, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
        }
    }
    default: return FALSE;
    }
}

void ShowOptionsDialog()
{
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), gMainWindow, OptionsDialogProc, 0);
}
