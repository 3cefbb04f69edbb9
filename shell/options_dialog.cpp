#include "shell/options_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "foundation/app_window.h"
#include "foundation/database.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_chain.h"
#include "resources/options_ids.h"
#include "shell/options_hotkeys_page.h"
#include "shell/options_pages.h"

namespace {

// Test seams, set by tests on the UI thread.
OptionsMessageBoxHook gMessageBoxHook = nullptr;
OptionsPickerHook gPickerHook = nullptr;

bool PickFolder(HWND dialog, int button, const char* title, std::wstring* path)
{
    if (gPickerHook)
        return gPickerHook(button, path);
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
        ok = SHGetPathFromIDListW(chosen, buffer) != FALSE;
        if (ok)
            *path = buffer;
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return ok;
}

// `filter` holds label and pattern separated by '|'.
bool PickFile(HWND dialog, int button, const wchar_t* label, const wchar_t* patterns, const char* title,
              std::wstring* path)
{
    if (gPickerHook)
        return gPickerHook(button, path);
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
    if (!GetOpenFileNameW(&open))
        return false;
    *path = buffer;
    return true;
}

void ChooseImpulseResponse(HWND dialog)
{
    std::wstring path;
    if (!PickFile(dialog, 922, L"IR Files (*.wav;*.flac;*.ogg;*.mp3)", L"*.wav;*.flac;*.ogg;*.mp3",
                  "Select Impulse Response file", &path))
        return;
    // At once, and kept when the dialog is cancelled.
    gConvolutionIrPath = path;
    size_t slash = path.find_last_of(L"\\/");
    SetDlgItemTextW(dialog, 921, slash == std::wstring::npos ? path.c_str() : path.c_str() + slash + 1);
    // Its result is not shown: a file that fails leaves the engine as it was.
    if (ConvolutionReverb* engine = GetConvolutionReverb())
        LoadImpulseResponse(engine, path.c_str());
}

void ResetStationAndPodcastOrder()
{
    // Both run even when the first fails; only a full success is confirmed.
    bool radio = DbResetRadioFavoriteOrder();
    bool podcasts = DbResetPodcastOrder();
    if (radio && podcasts)
        SpeakUtf8String(TranslateToUtf8("Order reset to alphabetical"), true);
    else
        SpeakUtf8String(TranslateToUtf8("Could not reset the order"), true);
}

bool IsBitrateFormat(HWND dialog)
{
    LRESULT format = SendDlgItemMessageW(dialog, 833, CB_GETCURSEL, 0, 0);
    return format == 1 || format == 2;
}

void InitOptionsDialog(HWND dialog)
{
    HWND tab = GetDlgItem(dialog, IDC_OPTIONS_TAB);
    for (int page = 0; page < kOptionsPageCount; ++page) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(Translate(gOptionsPages[page].tab));
        SendMessageW(tab, TCM_INSERTITEMW, WPARAM(page), LPARAM(&item));
    }
    // Translated before the user's values go in, so that a folder or a key
    // that happens to equal a translation key is never replaced.
    TranslateDialog(dialog);
    FillOptionsControls(dialog);
    FillHotkeysPage(dialog);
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
    if (page >= 0 && page < kOptionsPageCount)
        for (int id : gOptionsPages[page].controls)
            ShowWindow(GetDlgItem(dialog, id), SW_SHOW);
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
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
        const int id = LOWORD(wParam);
        std::wstring path;
        switch (id) {
        case IDOK:
            ApplyOptionsControls(dialog);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 2); return TRUE;
        case 833:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                EnableWindow(GetDlgItem(dialog, 834), IsBitrateFormat(dialog));
            return TRUE;
        case 831:
            if (PickFolder(dialog, id, "Select recording output folder", &path))
                SetDlgItemTextW(dialog, 830, path.c_str());
            return TRUE;
        case 981:
            if (PickFolder(dialog, id, "Select downloads folder", &path))
                SetDlgItemTextW(dialog, 980, path.c_str());
            return TRUE;
        case 621:
            if (PickFile(dialog, id, L"SoundFont Files (*.sf2;*.sf3;*.sfz)", L"*.sf2;*.sf3;*.sfz",
                         "Select SoundFont file", &path))
                SetDlgItemTextW(dialog, 620, path.c_str());
            return TRUE;
        case 922: ChooseImpulseResponse(dialog); return TRUE;
        case 578: ResetStationAndPodcastOrder(); return TRUE;
        default: return HandleHotkeysPageCommand(dialog, id, HIWORD(wParam)) ? TRUE : FALSE;
        }
    }
    default: return FALSE;
    }
}

void ShowOptionsDialog()
{
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS), gMainWindow, OptionsDialogProc, 0);
}
