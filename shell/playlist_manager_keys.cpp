// The Playlist Manager's list keys: play, remove, select all, paste and move,
// with the current item kept in step with its entry.
#include <string>
#include <vector>

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "shell/clipboard.h"
#include "shell/dialog_layout.h"
#include "shell/playlist_manager.h"

namespace {

int PlaylistSize() { return static_cast<int>(gPlaylist.size()); }

int CaretIndex(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0)); }

bool PlayCaretItem(HWND list)
{
    int caret = CaretIndex(list);
    if (caret < 0 || caret >= PlaylistSize())
        return false;
    PlayPlaylistItem(caret, true);
    EndDialog(GetParent(list), 1);
    return true;
}

bool RemoveSelected(HWND list)
{
    std::vector<int> selected = GetSelectedPlaylistIndices(list);
    if (selected.empty())
        return false;
    // Highest first, so the lower indices still name their entries; the
    // playlist moves the current index with its entry (or clears it when
    // that entry goes, while its stream plays on).
    int removed = 0;
    for (auto i = selected.rbegin(); i != selected.rend(); ++i)
        removed += RemoveFromPlaylist(*i) ? 1 : 0;
    int select = selected.front();
    if (select >= PlaylistSize())
        select = PlaylistSize() - 1;
    FillPlaylistList(list, select);
    SpeakUtf8String(std::to_string(removed) + " " + TranslateToUtf8("removed"), true);
    return true;
}

void Paste(HWND list)
{
    std::vector<std::wstring> items = ReadClipboardItems();
    if (items.empty())
        return;
    int caret = CaretIndex(list);
    int at = caret >= 0 && caret < PlaylistSize() ? caret + 1 : PlaylistSize();
    if (!InsertIntoPlaylist(at, items))
        return;
    FillPlaylistList(list, at);
    SpeakUtf8String(std::to_string(items.size()) + " " + TranslateToUtf8("files pasted"), true);
}

// Alt+Up (-1) and Alt+Down (+1): every selected entry one place along,
// still selected. False when the selection touches the end it moves to.
bool MoveSelected(HWND list, int step)
{
    std::vector<int> selected = GetSelectedPlaylistIndices(list);
    if (selected.empty())
        return false;
    if (step < 0 ? selected.front() <= 0 : selected.back() >= PlaylistSize() - 1)
        return false;
    if (step < 0) {
        for (int i : selected)
            MoveInPlaylist(i, i - 1);
    } else {
        for (auto i = selected.rbegin(); i != selected.rend(); ++i)
            MoveInPlaylist(*i, *i + 1);
    }
    FillPlaylistList(list, selected.front() + step);
    for (int i : selected)
        SendMessageW(list, LB_SETSEL, TRUE, i + step);
    return true;
}

}  // namespace

LRESULT PlaylistListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR)
{
    if (message == WM_KEYDOWN) {
        switch (wParam) {
        case VK_ESCAPE: EndDialog(GetParent(list), 2); return 0;
        case VK_RETURN:
            // A list that no longer shows the playlist is filled again
            // first; the key then waits for the user to look again.
            if (!PlaylistListIsCurrent(list) || PlayCaretItem(list))
                return 0;
            break;
        case VK_DELETE:
            if (!PlaylistListIsCurrent(list) || RemoveSelected(list))
                return 0;
            break;
        case 'A':
            if (IsCtrlDown()) {
                SendMessageW(list, LB_SETSEL, TRUE, -1);
                return 0;
            }
            break;
        case 'V':
            if (IsCtrlDown()) {
                if (PlaylistListIsCurrent(list))
                    Paste(list);
                return 0;
            }
            break;
        }
    } else if (message == WM_SYSKEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
        if (!PlaylistListIsCurrent(list) || MoveSelected(list, wParam == VK_UP ? -1 : +1))
            return 0;
    } else if (message == WM_CHAR && (wParam == 0x01 || wParam == 0x16)) {
        return 0;  // the characters of Ctrl+A and Ctrl+V, handled as keys
    }
    return DefSubclassProc(list, message, wParam, lParam);
}
