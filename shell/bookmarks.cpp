/*
 * Runs the modal Bookmarks dialog. It loads every bookmark from the database into gAllBookmarks
 * and shows either the playing file's bookmarks or all of them through gShownBookmarks.
 * gShownBookmarks and the list box stay in step line for line, so a selected line indexes the
 * vector directly. FillBookmarkList rebuilds both after each filter change. A jump closes the
 * dialog first, then plays the bookmark's file and seeks to the stored position.
 */
#include "shell/bookmarks.h"

#include <algorithm>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/log.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "resources/dialogs_ids.h"
#include "shell/dialog_layout.h"

std::vector<Bookmark> gAllBookmarks;
std::vector<Bookmark> gShownBookmarks;
// Path of the item that was playing when the dialog opened, or empty when there was none; the
// Current file filter compares against this path, not the live current item.
std::wstring gBookmarkCurrentFile;
// Non-null only while the dialog exists.
HWND gBookmarksDialog = nullptr;

namespace {

// Positions of the filter list.
constexpr int kFilterCurrentFile = 0;
constexpr int kFilterAll = 1;

// Returns -1 both for no selection and for a line beyond gShownBookmarks, so a caller may index
// the vector after any non-negative result.
int SelectedLine(HWND list)
{
    int line = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    return line >= 0 && line < static_cast<int>(gShownBookmarks.size()) ? line : -1;
}

void JumpToSelected(HWND dialog)
{
    int line = SelectedLine(GetDlgItem(dialog, IDC_BOOKMARK_LIST));
    if (line < 0)
        return;
    // Copied before the dialog ends, so the jump does not read gShownBookmarks afterwards.
    Bookmark bookmark = gShownBookmarks[static_cast<size_t>(line)];
    EndDialog(dialog, 1);
    JumpToBookmark(bookmark);
}

// Deletes from the database first. Only on success are the line, the shown entry and every entry
// with the same id in gAllBookmarks removed, so a later filter change does not bring it back. The
// selection moves to the line that took its place or to the new last line: removing index 4 of 5
// selects index 3.
void RemoveSelected(HWND list)
{
    int line = SelectedLine(list);
    if (line < 0)
        return;
    int id = gShownBookmarks[static_cast<size_t>(line)].id;
    if (!DbDeleteBookmark(id)) {
        // The line stays: the bookmark is still there and comes back at the
        // next opening, so saying it was removed would be untrue.
        LogFormat("Bookmarks", "delete of bookmark %d failed", id);
        SpeakUtf8String(TranslateToUtf8("Could not remove bookmark"), true);
        return;
    }
    gShownBookmarks.erase(gShownBookmarks.begin() + line);
    gAllBookmarks.erase(
        std::remove_if(gAllBookmarks.begin(), gAllBookmarks.end(), [id](const Bookmark& b) { return b.id == id; }),
        gAllBookmarks.end());
    SendMessageW(list, LB_DELETESTRING, line, 0);
    int count = static_cast<int>(gShownBookmarks.size());
    if (count > 0)
        SendMessageW(list, LB_SETCURSEL, std::min(line, count - 1), 0);
    SpeakUtf8String(TranslateToUtf8("Bookmark removed"), true);
}

// Enter jumps, Delete removes, and Escape closes with the same result 2 as Cancel; all other keys
// and messages go to the list's own procedure.
LRESULT BookmarkListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR)
{
    if (message == WM_KEYDOWN) {
        switch (wParam) {
        case VK_RETURN: JumpToSelected(GetParent(list)); return 0;
        case VK_DELETE: RemoveSelected(list); return 0;
        case VK_ESCAPE: EndDialog(GetParent(list), 2); return 0;
        }
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

// Lays out the controls for a client area of w by h. The hint sits beside the filter when it fits
// on one line and wraps below it otherwise, and the list fills the space down to the close button
// row.
void LayOut(HWND dialog, int w, int h)
{
    const ScaledPixels px(dialog);
    // The label stays where it is; the filter starts after its text.
    HWND label = GetDlgItem(dialog, IDC_BOOKMARK_FILTER_LABEL);
    int filterX = px(35);
    if (label) {
        RECT rect = ControlRectInDialog(dialog, label);
        // The filter starts at px(35) or 6 scaled pixels after the label's text, whichever is
        // further right; the label is then cut to end 2 scaled pixels before the filter.
        filterX = std::max(filterX, static_cast<int>(rect.left) + ControlTextWidth(label) + px(6));
        MoveWindow(label, rect.left, rect.top, filterX - px(2) - rect.left, rect.bottom - rect.top, FALSE);
    }
    PlaceControl(dialog, IDC_BOOKMARK_FILTER, filterX, px(8), px(120), px(60));
    // A closed drop-down list is as tall as its font makes it: what follows
    // starts below it.
    RECT filter = ControlRectInDialog(dialog, GetDlgItem(dialog, IDC_BOOKMARK_FILTER));
    int rowBottom = filter.bottom;
    // The key hint stays beside the filter, where the template has it,
    // while it fits there on one line; a narrower dialog has it on lines of
    // its own below the filter.
    HWND hint = GetDlgItem(dialog, IDC_BOOKMARK_HINT);
    // These are dialog units from the template; MapDialogRect turns them into pixels for this
    // dialog's font.
    RECT beside = {132, 7, 132 + 214, 7 + 8};  // the template's place
    MapDialogRect(dialog, &beside);
    // The hint starts at its template place or at least 6 scaled pixels right of the filter's
    // edge, whichever is further right, so the two never overlap.
    int hintX = std::max(static_cast<int>(beside.left), static_cast<int>(filter.right) + px(6));
    if (FitsOnOneLine(hint, w - px(7) - hintX)) {
        PlaceControl(dialog, IDC_BOOKMARK_HINT, hintX, beside.top, w - px(7) - hintX, beside.bottom - beside.top);
    } else {
        int height = WrappedTextHeight(hint, w - px(14) - kStaticAllowance);
        PlaceControl(dialog, IDC_BOOKMARK_HINT, px(7), rowBottom + px(3), w - px(14), height);
        rowBottom += px(3) + height;
    }
    // The list never starts above px(26), even when the filter row is shorter, and its bottom
    // leaves px(26) for the close button row.
    int listTop = std::max(px(26), rowBottom + px(3));
    PlaceControl(dialog, IDC_BOOKMARK_LIST, px(7), listTop, w - px(14), h - px(26) - listTop);
    PlaceCloseButton(dialog, w, h - px(20), px(7));
    InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR CALLBACK BookmarksDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // When HandleResizing reports the message handled, the dialog procedure returns at once and
    // the switch is skipped.
    if (HandleResizing(dialog, message, wParam, lParam, LayOut, 300, 200))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        // Translated before the user's paths fill the list.
        TranslateDialog(dialog);
        gBookmarksDialog = dialog;
        // An index outside the playlist gives an empty path, which selects the All filter below.
        gBookmarkCurrentFile = gCurrentIndex >= 0 && gCurrentIndex < static_cast<int>(gPlaylist.size())
                                   ? gPlaylist[static_cast<size_t>(gCurrentIndex)]
                                   : std::wstring();
        gAllBookmarks = DbListBookmarks();
        HWND filter = GetDlgItem(dialog, IDC_BOOKMARK_FILTER);
        SendMessageW(filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate("Current file")));
        SendMessageW(filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Translate("All bookmarks")));
        // With no current file, the Current file view would always be empty, so All is chosen
        // instead.
        SendMessageW(filter, CB_SETCURSEL, gBookmarkCurrentFile.empty() ? kFilterAll : kFilterCurrentFile, 0);
        HWND list = GetDlgItem(dialog, IDC_BOOKMARK_LIST);
        SubclassList(list, BookmarkListProc);
        FillBookmarkList(dialog);
        LayOutAtClientSize(dialog, LayOut);
        SetFocus(list);
        // FALSE because focus was already put on the list by hand; TRUE would let the dialog move
        // focus to its first control.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_BOOKMARK_FILTER && HIWORD(wParam) == CBN_SELCHANGE) {
            FillBookmarkList(dialog);
            SetFocus(GetDlgItem(dialog, IDC_BOOKMARK_LIST));
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_BOOKMARK_LIST && HIWORD(wParam) == LBN_DBLCLK) {
            JumpToSelected(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The subclass is removed and the global cleared while the list still exists, so nothing
        // refers to the dialog once it is gone.
        UnsubclassList(GetDlgItem(dialog, IDC_BOOKMARK_LIST), BookmarkListProc);
        gBookmarksDialog = nullptr;
        break;
    }
    return FALSE;
}

}  // namespace

// An entry matches the current file when its path is equal ignoring case; with no current file,
// only the All view shows anything. The first line is selected when there is one.
void FillBookmarkList(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_BOOKMARK_LIST);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    gShownBookmarks.clear();
    // Any selection other than All, including none, counts as Current file.
    bool all = SendDlgItemMessageW(dialog, IDC_BOOKMARK_FILTER, CB_GETCURSEL, 0, 0) == kFilterAll;
    for (const Bookmark& bookmark : gAllBookmarks) {
        if (all || (!gBookmarkCurrentFile.empty() && EqualsIgnoringCase(bookmark.path, gBookmarkCurrentFile)))
            gShownBookmarks.push_back(bookmark);
    }
    for (const Bookmark& bookmark : gShownBookmarks)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(bookmark.display.c_str()));
    if (!gShownBookmarks.empty())
        SendMessageW(list, LB_SETCURSEL, 0, 0);
}

// Uses the first playlist entry whose path matches, ignoring case, and a file not in the playlist
// replaces the whole playlist. When the bookmark's file is already the current item, it is not
// restarted, only moved to the position.
void JumpToBookmark(const Bookmark& bookmark)
{
    int found = -1;
    for (size_t i = 0; i < gPlaylist.size(); ++i) {
        if (EqualsIgnoringCase(gPlaylist[i], bookmark.path)) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) {
        ReplacePlaylist({bookmark.path});
        PlayPlaylistItem(0, true);
    } else if (found != gCurrentIndex) {
        PlayPlaylistItem(found, true);
    }
    SeekTo(bookmark.position);
}

void ShowBookmarks()
{
    // Modal: returns once the dialog ends, with 1 after a jump or 2 on close.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_BOOKMARKS), gMainWindow, BookmarksDialogProc, 0);
}
