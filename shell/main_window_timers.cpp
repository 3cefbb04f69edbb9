// The main window's timers and the batching of files handed over by later
// starts.
#include "foundation/app_window.h"
#include "foundation/settings.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "playback/video/video_engine.h"
#include "shell/folder_scan.h"
#include "shell/fullscreen.h"
#include "shell/main_window.h"
#include "shell/media_types.h"
#include "shell/playlist_files.h"
#include "shell/scheduler.h"
#include "shell/status_bar.h"
#include "shell/tray.h"
#include "shell/user_state.h"

std::vector<std::wstring> gPendingFiles;

namespace {

// A playlist file travels as its own path and is expanded here.
std::vector<std::wstring> Expanded(const std::wstring& path)
{
    if (IsPlaylistFile(path))
        return ReadPlaylistFile(path);
    return {path};
}

void PlayPendingFiles(HWND window)
{
    KillTimer(window, TIMER_BATCH_OPEN);
    if (gPendingFiles.empty())
        return;
    // An item is being started (an error box of it may be open): try again
    // once it is done instead of replacing the list under it.
    if (gPlayItemBusy) {
        SetTimer(window, TIMER_BATCH_OPEN, kBatchDelayMs, nullptr);
        return;
    }
    int start = 0;
    std::vector<std::wstring> list;
    if (gLoadFolder && gPendingFiles.size() == 1)
        start = LoadFolderOfFile(gPendingFiles[0], list);
    else
        list = std::move(gPendingFiles);
    gPendingFiles.clear();
    ReplacePlaylist(std::move(list));
    PlayPlaylistItem(start, true);
    if (gBringToFront) {
        if (!IsWindowVisible(window)) {
            RestoreFromTray(window);
        } else {
            SetForegroundWindow(window);
            if (IsIconic(window))
                ShowWindow(window, SW_RESTORE);
        }
    }
}

void HideCursorInFullscreen(HWND window)
{
    KillTimer(window, TIMER_HIDE_CURSOR);
    if (!gFullscreen)
        return;
    POINT cursor{};
    RECT rect{};
    if (GetCursorPos(&cursor) && GetWindowRect(window, &rect) && PtInRect(&rect, cursor)) {
        while (ShowCursor(FALSE) >= 0) {
        }
    }
}

// Whether the close waiting for a modal dialog has cancelled one. UI thread.
bool sModalCancelled = false;

// Our modal dialogs are owned by the main window; one that is visible and
// enabled (not itself under a question box) is asked to cancel.
BOOL CALLBACK CancelOwnedDialog(HWND candidate, LPARAM owner)
{
    if (GetWindow(candidate, GW_OWNER) == reinterpret_cast<HWND>(owner) && IsWindowVisible(candidate) &&
        IsWindowEnabled(candidate)) {
        PostMessageW(candidate, WM_COMMAND, IDCANCEL, 0);
        sModalCancelled = true;
    }
    return TRUE;
}

// Cancels the dialog in front of the main window, once: a dialog that asks
// before it goes keeps its question. The last active popup is not enough:
// a dialog only just shown may not have been activated yet.
void CancelModalDialog(HWND window)
{
    if (sModalCancelled)
        return;
    EnumThreadWindows(GetCurrentThreadId(), CancelOwnedDialog, reinterpret_cast<LPARAM>(window));
}

}  // namespace

void OpenStartUpPlaylistToHandOvers() { gWindowCreatedTick = GetTickCount(); }

void ReceiveHandedOverFile(HWND window, const std::wstring& path)
{
    bool batch = gDisableBatchDelay || GetTickCount() - gWindowCreatedTick >= kBatchDelayMs || gPlaylist.empty();
    if (!batch) {
        // Several starts at once (files opened together from the file
        // manager): the later ones join the first start's playlist. They
        // come one after another as fast as their processes start, so each
        // one keeps the door open for the next.
        AppendToPlaylist(Expanded(path));
        gWindowCreatedTick = GetTickCount();
        return;
    }
    std::vector<std::wstring> entries = Expanded(path);
    gPendingFiles.insert(gPendingFiles.end(), entries.begin(), entries.end());
    SetTimer(window, TIMER_BATCH_OPEN, gDisableBatchDelay ? 0 : kBatchDelayMs, nullptr);
}

void OnMainWindowTimer(HWND window, UINT_PTR id)
{
    switch (id) {
    case TIMER_STATUS: UpdateStatusBar(); break;
    case TIMER_BATCH_OPEN: PlayPendingFiles(window); break;
    case TIMER_SCHEDULER: CheckScheduledEvents(); break;
    case TIMER_SCHEDULE_END:
        KillTimer(window, TIMER_SCHEDULE_END);
        EndScheduledEvent();
        break;
    case TIMER_HIDE_CURSOR: HideCursorInFullscreen(window); break;
    case TIMER_SAVE_STATE:
        KillTimer(window, TIMER_SAVE_STATE);
        SaveUserState();
        break;
    case TIMER_SAVE_PLACE: SavePlaceOfWhatPlays(); break;
    case TIMER_CLOSE_AFTER_MODAL:
        if (IsWindowEnabled(window)) {
            KillTimer(window, TIMER_CLOSE_AFTER_MODAL);
            sModalCancelled = false;
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else {
            // The dialog may not have been found at the close.
            CancelModalDialog(window);
        }
        break;
    }
}

void CloseWhenModalEnds(HWND window)
{
    CancelModalDialog(window);
    SetTimer(window, TIMER_CLOSE_AFTER_MODAL, 100, nullptr);
}
