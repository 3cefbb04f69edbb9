/*
 * Shows the recorded stream titles in a modal, resizable list dialog. FillSongHistory reloads
 * gSongHistory from the database and adds one tab-separated line per entry, so a list line's index
 * is also its entry's index, which CopySelected relies on. Ctrl+C and the Copy button copy the
 * selected title alone, without its time. Clear asks first, then empties the database history and
 * reloads the list. The list is subclassed for Escape and Ctrl+C from WM_INITDIALOG until
 * WM_DESTROY.
 */
#include "shell/song_history.h"

#include <algorithm>
#include <ctime>
#include <cwchar>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "resources/dialogs_ids.h"
#include "shell/clipboard.h"
#include "shell/dialog_layout.h"

// Replaced as a whole on each FillSongHistory; entry i is list line i.
std::vector<SongHistoryEntry> gSongHistory;

namespace {

// The time column, in dialog template units.
constexpr int kTimeTabStop = 260;

// Does nothing when no line is selected (LB_GETCURSEL gives -1) or when the line has no entry, as
// after a clear.
void CopySelected(HWND dialog)
{
    int line = static_cast<int>(SendDlgItemMessageW(dialog, IDC_SONG_LIST, LB_GETCURSEL, 0, 0));
    if (line < 0 || line >= static_cast<int>(gSongHistory.size()))
        return;
    CopyTextToClipboard(dialog, gSongHistory[static_cast<size_t>(line)].title);
}

// Only Yes clears. Focus goes back to the list afterwards because the message box took it.
void ClearAfterAsking(HWND dialog)
{
    std::wstring question = Translate("Clear all song history?");
    if (MessageBoxW(dialog, question.c_str(), Translate("Song History"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    DbClearSongHistory();
    FillSongHistory(dialog);
    SetFocus(GetDlgItem(dialog, IDC_SONG_LIST));
}

// Escape ends the dialog with 2, the same code as Close. Ctrl+C copies the selected title.
LRESULT SongHistoryListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR)
{
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        EndDialog(GetParent(list), 2);
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == 'C' && IsCtrlDown()) {
        CopySelected(GetParent(list));
        return 0;
    }
    // The key press was already handled as a copy, so its character is kept from the list too.
    if (message == WM_CHAR && wParam == 0x03)
        return 0;  // the character of Ctrl+C
    return DefSubclassProc(list, message, wParam, lParam);
}

// The list ends 28 px above the bottom, and the buttons sit 22 px above it, in the gap below the
// list.
void LayOut(HWND dialog, int w, int h)
{
    const ScaledPixels px(dialog);
    // A dialog too narrow for the label has it on two lines, the list below.
    int top = std::max(px(22), PlaceLabel(dialog, IDC_SONG_LABEL, w - px(7)) + px(2));
    PlaceControl(dialog, IDC_SONG_LIST, px(7), top, w - px(14), h - px(28) - top);
    PlaceButtonPair(dialog, IDC_SONG_COPY, IDC_SONG_CLEAR, h - px(22), px(62), px(5));
    PlaceCloseButton(dialog, w, h - px(22), px(7));
    InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR CALLBACK SongHistoryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HandleResizing(dialog, message, wParam, lParam, LayOut, 300, 200))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        TranslateDialog(dialog);
        HWND list = GetDlgItem(dialog, IDC_SONG_LIST);
        // LB_SETTABSTOPS takes a pointer to an int array. With a count of 1, tab stops repeat at
        // this distance, so the time column starts at the first stop after the title.
        int stop = kTimeTabStop;
        SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
        SubclassList(list, SongHistoryListProc);
        FillSongHistory(dialog);
        LayOutAtClientSize(dialog, LayOut);
        SetFocus(list);
        // FALSE keeps the focus on the list set just above instead of letting the dialog manager
        // pick a control.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SONG_COPY: CopySelected(dialog); return TRUE;
        case IDC_SONG_CLEAR: ClearAfterAsking(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 2); return TRUE;
        }
        break;
    case WM_DESTROY: UnsubclassList(GetDlgItem(dialog, IDC_SONG_LIST), SongHistoryListProc); break;
    }
    return FALSE;
}

}  // namespace

// The timestamp is taken as seconds for time_t. When localtime_s fails, `when` stays empty and the
// line is the title and a tab. The 19 formatted characters fit well within 64.
std::wstring SongHistoryLine(const SongHistoryEntry& entry)
{
    wchar_t when[64] = {};
    time_t t = static_cast<time_t>(entry.timestamp);
    struct tm local {};
    if (localtime_s(&local, &t) == 0)
        wcsftime(when, 64, L"%Y-%m-%d %H:%M:%S", &local);
    return entry.title + L"\t" + when;
}

// The list is cleared before the reload so that lines never pile up. When there is no history,
// nothing is selected.
void FillSongHistory(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_SONG_LIST);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    gSongHistory = DbListSongHistory();
    for (const SongHistoryEntry& entry : gSongHistory)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(SongHistoryLine(entry).c_str()));
    if (!gSongHistory.empty())
        SendMessageW(list, LB_SETCURSEL, 0, 0);
}

void ShowSongHistory()
{
    // The dialog is modal and owned by the main window. Its result is not used.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SONG_HISTORY), gMainWindow, SongHistoryDialogProc,
                    0);
}
