/*
 * Runs the modal Playlist Manager: a resizable list of numbered file names, a Save button that
 * writes an M3U file, and a double-click that plays an item and closes the dialog. sShownEntries
 * is the copy of gPlaylist the list was filled from. PlaylistListIsCurrent refills the list on any
 * difference, so actions on list positions check it first and give up when the list was stale.
 * NotifyPlaylistManager posts the message that makes the selection follow the current item.
 */
#include "shell/playlist_manager.h"

#include <commdlg.h>

#include <algorithm>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "resources/dialogs_ids.h"
#include "shell/dialog_layout.h"
#include "shell/playlist_files.h"

// Non-null only while the dialog exists; NotifyPlaylistManager and Follow test them before use.
HWND gPlaylistManagerWnd = nullptr;
HWND gPlaylistManagerList = nullptr;

namespace {

// The playlist as the list shows it, line for line. UI thread.
std::vector<std::wstring> sShownEntries;

// Take px as plain pixels, a 350 by 200 client and a 50-wide button: the hint then starts at x 67
// and is 276 wide. On one line it sits at y 174 and the list ends at 167. A wrapped hint 45 high
// gets top min(169, 153) = 153, and the list ends at 151.
void LayOut(HWND dialog, int w, int h)
{
    const ScaledPixels px(dialog);
    int saveWidth = ButtonWidth(dialog, IDC_PLAYLIST_SAVE, px(50));
    PlaceControl(dialog, IDC_PLAYLIST_SAVE, px(7), h - px(27), saveWidth, px(14));
    // The hint rides on the button's row, so a taller dialog never lays the
    // list over it; a hint longer than the row (French) wraps onto a second
    // line in the gap below the list, and onto more above it, the list
    // giving them room, in a narrow dialog.
    HWND hint = GetDlgItem(dialog, IDC_PLAYLIST_HINT);
    int hintX = px(7) + saveWidth + px(10);
    int hintWidth = w - hintX - px(7);
    int listBottom = h - px(33);
    if (FitsOnOneLine(hint, hintWidth)) {
        PlaceControl(dialog, IDC_PLAYLIST_HINT, hintX, h - px(26), hintWidth, px(14));
    } else {
        int height = std::max(px(29), WrappedTextHeight(hint, hintWidth - kStaticAllowance));
        int top = std::min(h - px(31), h - px(2) - height);
        PlaceControl(dialog, IDC_PLAYLIST_HINT, hintX, top, hintWidth, height);
        listBottom = std::min(listBottom, top - px(2));
    }
    PlaceControl(dialog, IDC_PLAYLIST_LIST, px(7), px(7), w - px(14), listBottom - px(7));
    InvalidateRect(dialog, nullptr, TRUE);
}

// Writes gPlaylist itself, not the list's snapshot; whichever filter is picked, WriteM3uPlaylist
// writes the same UTF-8 bytes.
void SavePlaylist(HWND dialog)
{
    if (gPlaylist.empty()) {
        std::wstring text = Translate("Playlist is empty.");
        MessageBoxW(dialog, text.c_str(), Translate("Save Playlist"), MB_ICONINFORMATION);
        return;
    }
    wchar_t file[260] = L"playlist.m3u";
    OPENFILENAMEW save{};
    save.lStructSize = sizeof save;
    save.hwndOwner = dialog;
    save.lpstrFilter = L"M3U Playlist (*.m3u)\0*.m3u\0M3U8 Playlist (*.m3u8)\0*.m3u8\0All Files (*.*)\0*.*\0";
    save.nFilterIndex = 1;
    save.lpstrFile = file;
    save.nMaxFile = 260;
    save.lpstrDefExt = L"m3u";
    save.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&save))
        return;
    if (WriteM3uPlaylist(file, gPlaylist)) {
        SpeakUtf8String(TranslateToUtf8("Playlist saved"), true);
    } else {
        std::wstring text = Translate("Failed to save playlist.");
        MessageBoxW(dialog, text.c_str(), Translate("Error"), MB_ICONERROR);
    }
}

// A stale list is refilled and the double-click ignored, since the caret pointed into the old
// order. The caret is checked against the size of gPlaylist, and the dialog ends with 1 only after
// an item has started.
void PlayCaretItem(HWND dialog)
{
    if (!PlaylistListIsCurrent(gPlaylistManagerList))
        return;
    int caret = static_cast<int>(SendMessageW(gPlaylistManagerList, LB_GETCARETINDEX, 0, 0));
    if (caret < 0 || caret >= static_cast<int>(gPlaylist.size()))
        return;
    PlayPlaylistItem(caret, true);
    EndDialog(dialog, 1);
}

// When the list is current, LB_SETSEL with FALSE and -1 clears every selection before the current
// item is selected and made the caret. This happens only with gPlaylistFollow on and the index in
// range.
void Follow()
{
    if (!gPlaylistManagerList || !PlaylistListIsCurrent(gPlaylistManagerList))
        return;  // filled again on the current item
    if (!gPlaylistFollow || gCurrentIndex < 0 || gCurrentIndex >= static_cast<int>(gPlaylist.size()))
        return;
    SendMessageW(gPlaylistManagerList, LB_SETSEL, FALSE, -1);
    SendMessageW(gPlaylistManagerList, LB_SETSEL, TRUE, gCurrentIndex);
    SendMessageW(gPlaylistManagerList, LB_SETCARETINDEX, gCurrentIndex, FALSE);
}

INT_PTR CALLBACK PlaylistManagerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HandleResizing(dialog, message, wParam, lParam, LayOut, 350, 200))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        TranslateDialog(dialog);
        gPlaylistManagerWnd = dialog;
        gPlaylistManagerList = GetDlgItem(dialog, IDC_PLAYLIST_LIST);
        SubclassList(gPlaylistManagerList, PlaylistListProc);
        FillPlaylistList(gPlaylistManagerList, gCurrentIndex);
        LayOutAtClientSize(dialog, LayOut);
        SetFocus(gPlaylistManagerList);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PLAYLIST_SAVE) {
            SavePlaylist(dialog);
            // The save dialog runs its own message loop, so the playlist may have changed
            // meanwhile; this refills the list if it did.
            PlaylistListIsCurrent(gPlaylistManagerList);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_PLAYLIST_LIST && HIWORD(wParam) == LBN_DBLCLK) {
            PlayCaretItem(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    case WM_CLOSE: EndDialog(dialog, 2); return TRUE;
    case MSG_PLAYLIST_FOLLOW: Follow(); return TRUE;
    // Cleared so that a later NotifyPlaylistManager posts nothing, and the next open starts from a
    // fresh snapshot.
    case WM_DESTROY:
        UnsubclassList(gPlaylistManagerList, PlaylistListProc);
        gPlaylistManagerWnd = nullptr;
        gPlaylistManagerList = nullptr;
        sShownEntries.clear();
        break;
    }
    return FALSE;
}

}  // namespace

// The position, a period and a space, then ExtractFileName of the entry, cut to 511 characters;
// position 3 gives a line starting "3. ".
std::wstring PlaylistLine(int position, const std::wstring& entry)
{
    std::wstring line = std::to_wstring(position) + L". " + ExtractFileName(entry);
    if (line.size() > 511)
        line.resize(511);
    return line;
}

// Redraw is off while adding, so the list is not repainted once per item. An index out of range,
// such as -1, selects nothing.
void FillPlaylistList(HWND list, int indexToSelect)
{
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    sShownEntries = gPlaylist;
    for (size_t i = 0; i < sShownEntries.size(); ++i)
        SendMessageW(list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(PlaylistLine(static_cast<int>(i) + 1, sShownEntries[i]).c_str()));
    if (indexToSelect >= 0 && indexToSelect < static_cast<int>(sShownEntries.size())) {
        SendMessageW(list, LB_SETSEL, TRUE, indexToSelect);
        SendMessageW(list, LB_SETCARETINDEX, indexToSelect, FALSE);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

std::vector<int> GetSelectedPlaylistIndices(HWND list)
{
    std::vector<int> indices;
    int count = static_cast<int>(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
    // Zero gives an empty result, and so does LB_ERR (-1) from a single-selection list box.
    if (count <= 0)
        return indices;
    indices.resize(static_cast<size_t>(count));
    int got = static_cast<int>(SendMessageW(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(indices.data())));
    // LB_GETSELITEMS may return fewer than asked, or LB_ERR, so the vector is cut to what it
    // filled.
    indices.resize(static_cast<size_t>(got > 0 ? got : 0));
    return indices;  // the list box hands them out in ascending order
}

// False means the list was just refilled, and any index read from it before is no longer valid.
bool PlaylistListIsCurrent(HWND list)
{
    if (sShownEntries == gPlaylist)
        return true;
    FillPlaylistList(list, gCurrentIndex);
    return false;
}

void NotifyPlaylistManager()
{
    // Posted, so the move happens in the dialog's own turn of the message loop; nothing is posted
    // while the dialog is closed.
    if (gPlaylistManagerWnd)
        PostMessageW(gPlaylistManagerWnd, MSG_PLAYLIST_FOLLOW, 0, 0);
}

void ShowPlaylistManager()
{
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PLAYLIST_MANAGER), gMainWindow, PlaylistManagerProc,
                    0);
}
