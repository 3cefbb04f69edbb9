// The main window's message routing.
#include "shell/main_window.h"

#include <algorithm>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/responsive_wait.h"
#include "foundation/settings.h"
#include "playback/player_streams.h"
#include "playback/video/video_engine.h"
#include "shell/app.h"
#include "shell/fullscreen.h"
#include "shell/app_messages.h"
#include "shell/command_ids.h"
#include "shell/commands.h"
#include "shell/hotkeys.h"
#include "shell/recent_files_menu.h"
#include "shell/status_bar.h"
#include "shell/tray.h"

namespace {

// Posting rather than calling lets the current message finish first. The lParam of 0 makes it look
// like a menu command.
void PostCommand(HWND window, int id) { PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(id), 0); }

// TrackPopupMenu without TPM_RETURNCMD sends the chosen item as WM_COMMAND to the window. It
// returns only after the menu closes, so the menu is destroyed right after.
void ShowVideoMenu(HWND window)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    AppendMenuW(menu, MF_STRING, IDM_FULLSCREEN, Translate("Fullscreen\tF11"));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_CYCLE_SUBTITLES, Translate("Cycle Subtitles"));
    AppendMenuW(menu, MF_STRING, IDM_LOAD_SUBTITLE, Translate("Load Subtitle File..."));
    AppendMenuW(menu, MF_STRING, IDM_CYCLE_AUDIO_TRACK, Translate("Cycle Audio Track"));
    AppendMenuW(menu, MF_STRING, IDM_CYCLE_ASPECT_RATIO, Translate("Cycle Aspect Ratio"));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_SCREENSHOT, Translate("Take Screenshot"));
    POINT cursor{};
    GetCursorPos(&cursor);
    TrackPopupMenu(menu, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
    DestroyMenu(menu);
}

// The video fills the client area above a visible status bar. std::max keeps the height from going
// negative when the client is shorter than the bar.
void LayOutVideoWindow(HWND window)
{
    if (!gVideoWindow)
        return;
    RECT client{};
    GetClientRect(window, &client);
    int barHeight = 0;
    if (gStatusBar && IsWindowVisible(gStatusBar)) {
        RECT bar{};
        GetWindowRect(gStatusBar, &bar);
        barHeight = bar.bottom - bar.top;
    }
    MoveWindow(gVideoWindow, 0, 0, client.right, std::max(0L, client.bottom - barHeight), TRUE);
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // Anything HandleAppMessage claims skips the switch and DefWindowProcW.
    if (HandleAppMessage(window, message, wParam, lParam, &result))
        return result;
    switch (message) {
    case WM_CREATE: return OnMainWindowCreate(window);
    case WM_CLOSE:
        // A URL still connecting must not hold the window: the wait ends at
        // once and the window closes right after it.
        if (DeferCloseForWait(window))
            return 0;
        // Destroying the window under a modal dialog's loop would pull the
        // dialog and its data away from code still running in it.
        if (!IsWindowEnabled(window)) {
            CloseWhenModalEnds(window);
            return 0;
        }
        // Falling through to DefWindowProcW destroys the window.
        break;
    case WM_DESTROY: OnMainWindowDestroy(window); return 0;
    // Nothing of ours stops Windows from ending the session; when it does,
    // the process ends without WM_DESTROY.
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
        // A wParam of FALSE means the session end was cancelled, so nothing is done.
        if (wParam)
            OnSessionEnding(window);
        return 0;
    // The low word is the command id. lParam is the sending control, or 0 for menus and
    // PostCommand.
    case WM_COMMAND: return HandleCommand(window, LOWORD(wParam), lParam);
    case WM_TIMER: OnMainWindowTimer(window, wParam); return 0;
    case WM_COPYDATA: {
        // TRUE whatever became of the path: the sender has nothing to retry.
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Other dwData values are ignored but still answered with TRUE.
        if (!data || (data->dwData != COPYDATA_FIRST_FILE && data->dwData != COPYDATA_NEXT_FILE))
            return TRUE;
        std::wstring path = ReadHandOverPath(data);
        if (!path.empty() && IsExistingPath(path))
            ReceiveHandedOverFile(window, path);
        return TRUE;
    }
    case WM_HOTKEY:
        // Posted, so a hotkey's command runs exactly as the menu's would.
        if (int command = HotkeyCommandId(static_cast<int>(wParam)))
            PostCommand(window, command);
        return 0;
    case WM_SIZE:
        // The status bar positions itself on a bare WM_SIZE.
        if (gStatusBar)
            SendMessageW(gStatusBar, WM_SIZE, 0, 0);
        // When minimised the client area is empty, so the video is not laid out. It is laid out
        // again on restore.
        if (wParam == SIZE_MINIMIZED) {
            if (gMinimizeToTray)
                HideToTray(window);
        } else {
            LayOutVideoWindow(window);
        }
        return 0;
    case WM_KEYDOWN:
        // F11 toggles only while video is shown. Escape only leaves full screen, through the same
        // toggle command.
        if ((wParam == VK_F11 && gVideoShown) || (wParam == VK_ESCAPE && gFullscreen)) {
            PostCommand(window, IDM_FULLSCREEN);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (gFullscreen) {
            // ShowCursor keeps a display count, and the loop raises it until the cursor shows
            // however many hides came before. Re-arming the same timer id each move pushes the
            // hide back.
            while (ShowCursor(TRUE) < 0) {
            }
            SetTimer(window, TIMER_HIDE_CURSOR, kHideCursorDelayMs, nullptr);
        }
        break;
    case WM_LBUTTONDBLCLK:
        if (gVideoShown) {
            PostCommand(window, IDM_FULLSCREEN);
            return 0;
        }
        break;
    case WM_RBUTTONUP:
        if (gVideoShown) {
            ShowVideoMenu(window);
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        // A non-zero high word marks the window menu. For menu-bar popups the recent-files items
        // are refilled on each opening.
        if (HIWORD(lParam) == 0) {
            if (HMENU menu = GetMenu(window))
                FillRecentFilesMenu(menu);
        }
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
