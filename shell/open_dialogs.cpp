/*
 * Shows the open, add-folder and Open URL dialogs and turns their results into paths or a URL for
 * the intake functions. SplitOpenDialogSelection parses the open dialog's buffer, and
 * UrlFromClipboardText filters the text offered in the URL box. OpenUrlDialogProc stores the
 * accepted text in gOpenUrlText, which ShowOpenUrlDialog reads once the modal dialog has ended.
 */
#include "shell/open_dialogs.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/text.h"
#include "resources/intake_ids.h"
#include "shell/clipboard.h"
#include "shell/media_types.h"
#include "shell/playlist_intake.h"

std::wstring gOpenUrlText;

namespace {
// C0 controls, DEL and the C1 range 0x80 to 0x9F all count, so a tab inside a URL rejects it.
bool IsControlCharacter(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
}  // namespace

std::vector<std::wstring> SplitOpenDialogSelection(const wchar_t* buffer, size_t capacity)
{
    std::vector<std::wstring> paths;
    std::vector<std::wstring> parts;
    size_t position = 0;
    // Each part ends at a NUL, and an empty part (a second NUL) ends the list:
    // "C:\Music\0a.mp3\0b.mp3\0\0" gives three parts.
    while (position < capacity && buffer[position] != L'\0') {
        size_t end = position;
        while (end < capacity && buffer[end] != L'\0')
            ++end;
        parts.emplace_back(buffer + position, end - position);
        position = end + 1;
    }
    // One part is already a full path. With more parts, the first is the folder and is never
    // returned itself, so the example above gives C:\Music\a.mp3 and C:\Music\b.mp3.
    if (parts.size() == 1) {
        paths.push_back(parts[0]);
    } else {
        for (size_t i = 1; i < parts.size(); ++i)
            paths.push_back(JoinPath(parts[0], parts[i]));
    }
    return paths;
}

void ShowOpenFilesDialog()
{
    std::wstring filter;
    for (const PlaylistFilter& row : gPlaylistFilters) {
        filter += row.label;
        filter += L'\0';
        filter += row.patterns;
        filter += L'\0';
    }
    // 0x8000 characters leave room for a selection of many files, and zero-filling makes any
    // unused tail read as the end of the list.
    std::vector<wchar_t> file(0x8000, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = gMainWindow;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameW(&dialog))
        return;
    OpenChosenFiles(SplitOpenDialogSelection(file.data(), file.size()));
}

void AddFolderToPlaylist()
{
    // The new-style browser needs COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOW browse{};
    browse.hwndOwner = gMainWindow;
    browse.lpszTitle = Translate("Select folder to add to playlist");
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    std::wstring folder;
    if (chosen) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(chosen, path))
            folder = path;
        // The browser's item list is freed once its path has been copied out, whether or not the
        // copy worked.
        CoTaskMemFree(chosen);
    }
    // S_FALSE (COM already set up here) also counts as success and is balanced, while a failure
    // such as a different apartment mode is not.
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!folder.empty())
        LoadFolderIntoPlaylist(folder);
}

std::wstring UrlFromClipboardText(const std::wstring& text)
{
    // Only the first line: the rest of a copied page must not ride along.
    std::wstring line = text.substr(0, text.find_first_of(L"\r\n"));
    if (!StartsWithIgnoringCase(line, L"http://") && !StartsWithIgnoringCase(line, L"https://"))
        return std::wstring();
    for (wchar_t c : line)
        if (IsControlCharacter(c))
            return std::wstring();
    return line;
}

INT_PTR CALLBACK OpenUrlDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        TranslateDialog(dialog);
        HWND edit = GetDlgItem(dialog, IDC_OPEN_URL_EDIT);
        // The clipboard is closed right after its text is read, before the edit control is filled.
        if (OpenClipboard(dialog)) {
            std::wstring url = UrlFromClipboardText(ClipboardUnicodeText());
            CloseClipboard();
            if (!url.empty()) {
                SetWindowTextW(edit, url.c_str());
                SendMessageW(edit, EM_SETSEL, 0, -1);
            }
        }
        SetFocus(edit);
        // FALSE because the focus was set here, and TRUE would let the dialog move it to its first
        // control.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Text longer than 2047 characters is cut to fit the buffer.
            wchar_t text[2048] = {};
            GetDlgItemTextW(dialog, IDC_OPEN_URL_EDIT, text, 2048);
            gOpenUrlText = text;
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            gOpenUrlText.clear();
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void ShowOpenUrlDialog()
{
    // Cleared first so a dialog that fails to open leaves no old URL behind; only the 1 from IDOK
    // opens anything.
    gOpenUrlText.clear();
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPEN_URL), gMainWindow,
                                     OpenUrlDialogProc, 0);
    if (result == 1)
        OpenUrlText(gOpenUrlText);
}
