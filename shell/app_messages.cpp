/*
 * Routes the program's posted messages to their handlers and switches the main window between the
 * audio and video layouts. HandleAppMessage checks the TaskbarCreated broadcast first, then
 * switches over the MSG_ values. A message carrying a heap object in lParam has that object
 * wrapped in unique_ptr, so it is freed here whether or not it is used. Any other message returns
 * false and is left to the caller's window procedure.
 */
#include "shell/app_messages.h"

#include <memory>

#include "foundation/app_window.h"
#include "foundation/settings_file.h"
#include "foundation/speech_queue.h"
#include "foundation/window_messages.h"
#include "online/download_manager.h"
#include "online/update_install.h"
#include "online/update_prompt.h"
#include "online/youtube_playback.h"
#include "online/ytdlp_update.h"
#include "playback/chapters.h"
#include "playback/effects/effect_stages.h"
#include "playback/player_events.h"
#include "playback/recording.h"
#include "playback/track_info.h"
#include "playback/transport.h"
#include "shell/fullscreen.h"
#include "shell/main_window.h"
#include "shell/playlist_manager.h"
#include "shell/status_bar.h"
#include "shell/tray.h"
#include "shell/window_title.h"

// Video shows the picture window and grows the main window only when it is below the minimum size,
// so a larger size the user chose is kept. Audio leaves fullscreen first and shrinks the window
// only when the picture window was visible, so going from audio to audio never resizes it.
void ApplyMediaLayout(HWND window, WPARAM layout)
{
    if (layout == LAYOUT_VIDEO) {
        if (gVideoWindow)
            ShowWindow(gVideoWindow, SW_SHOW);
        RECT rect{};
        GetWindowRect(window, &rect);
        // Either dimension below its minimum is enough to resize; position and z-order stay as
        // they are.
        if (rect.right - rect.left < kMinVideoWindowWidth || rect.bottom - rect.top < kMinVideoWindowHeight)
            SetWindowPos(window, nullptr, 0, 0, kVideoWindowWidth, kVideoWindowHeight, SWP_NOMOVE | SWP_NOZORDER);
        return;
    }
    // Never borderless without a menu once the picture is gone.
    LeaveFullscreen(window);
    if (!gVideoWindow || !IsWindowVisible(gVideoWindow))
        return;
    ShowWindow(gVideoWindow, SW_HIDE);
    SetWindowPos(window, nullptr, 0, 0, kAudioWindowWidth, kAudioWindowHeight, SWP_NOMOVE | SWP_NOZORDER);
}

bool HandleAppMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    // Broadcast by the shell when the taskbar is created again (explorer
    // restarted): it knows no icons, so ours comes back.
    if (message == TaskbarCreatedMessage()) {
        ReAddTrayIcon();
        return true;
    }
    switch (message) {
    case MSG_SPEECH_PENDING: SpeakQueued(); return true;
    case MSG_STREAM_TITLE_CHANGED:
        AcknowledgeStreamTitleChanged();
        HandleStreamTitleChange();
        UpdateWindowTitle();
        return true;
    case MSG_PLAYLIST_FOLLOW: NotifyPlaylistManager(); return true;
    case MSG_CHAPTERS_RELOAD: HandleChapterReload(); return true;
    case MSG_RECORDING_ENDED: HandleRecordingEnded(static_cast<DWORD>(wParam), static_cast<int>(lParam)); return true;
    case MSG_RECORDING_LOSING_AUDIO: HandleRecordingLosingAudio(static_cast<DWORD>(wParam)); return true;
    case MSG_SPATIAL_FAULT: HandleSpatialFault(wParam, lParam); return true;
    case MSG_PLAYER_CHANGED:
        AcknowledgePlayerChanged();
        UpdateWindowTitle();
        UpdateStatusBar();
        return true;
    case MSG_MEDIA_LAYOUT: ApplyMediaLayout(window, wParam); return true;
    case MSG_PODCAST_DOWNLOAD_DONE: HandleDownloadDone(wParam, lParam); return true;
    // wParam tells a stream's end from a file's, and lParam carries the count of the load that the
    // end belongs to, narrowed to DWORD.
    case MSG_TRACK_ENDED: PlayNextAfterEnd(wParam == kTrackEndedStream, static_cast<DWORD>(lParam)); return true;
    case MSG_USER_STATE_CHANGED:
        AcknowledgeUserStateChanged();
        // A burst of changes (a held key) becomes one save once it settles.
        SetTimer(window, TIMER_SAVE_STATE, kSaveStateDelayMs, nullptr);
        return true;
    case MSG_YOUTUBE_AUDIO_CACHED: {
        // The poster gives up the string; the wrapper frees it on every way out of this case,
        // including a null lParam.
        std::unique_ptr<std::wstring> videoId(reinterpret_cast<std::wstring*>(lParam));
        if (videoId)
            SwitchToCachedYouTubeAudio(*videoId);
        return true;
    }
    case MSG_UPDATE_INFO: {
        // Freed when this case returns, so ShowUpdateCheckResult must not keep the pointer.
        std::unique_ptr<UpdateInfo> info(reinterpret_cast<UpdateInfo*>(lParam));
        if (info)
            ShowUpdateCheckResult(window, info.get(), info->silent);
        return true;
    }
    case MSG_UPDATE_READY: InstallDownloadedUpdate(); return true;
    // Passed on raw: nothing in this case frees the notice.
    case MSG_YTDLP_UPDATED: HandleYtdlpUpdated(reinterpret_cast<YtdlpUpdateNotice*>(lParam)); return true;
    case MSG_TRAY_NOTIFY:
        // lParam holds the mouse message. A double left click restores the window and a right
        // button release opens the menu; other mouse messages are consumed with no effect.
        if (lParam == WM_LBUTTONDBLCLK)
            RestoreFromTray(window);
        else if (lParam == WM_RBUTTONUP)
            ShowTrayMenu(window);
        return true;
    }
    // Not one of the program's messages, so the caller handles it and *result stays 0.
    return false;
}
