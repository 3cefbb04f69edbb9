// The main window's creation and destruction: the process-wide services come
// up and go down in a fixed order.
#include <windows.h>
#include <commctrl.h>

#include "foundation/database.h"
#include "foundation/localisation.h"
#include "foundation/log.h"
#include "online/download_manager.h"
#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "online/update_check.h"
#include "online/youtube_state.h"
#include "online/ytdlp_update.h"
#include "platform/audio/decoder_warmup.h"
#include "platform/audio/encoder.h"
#include "playback/effects/effect_params.h"
#include "playback/engine_startup.h"
#include "playback/player_streams.h"
#include "playback/playlist.h"
#include "playback/recording.h"
#include "playback/resume_positions.h"
#include "playback/saved_state.h"
#include "playback/transport.h"
#include "playback/video/video_engine.h"
#include "shell/command_ids.h"
#include "shell/hotkeys.h"
#include "shell/common_controls.h"
#include "shell/main_window.h"
#include "shell/folder_scan.h"
#include "shell/status_bar.h"
#include "shell/tray.h"
#include "shell/user_state.h"

DWORD gWindowCreatedTick = 0;

LRESULT OnMainWindowCreate(HWND window)
{
    gMainWindow = window;
    InitCommonControlClasses();
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    CreateStatusBar(window, instance);
    gVideoWindow = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_CLIPSIBLINGS | SS_BLACKRECT, 0, 0, 100, 100, window,
                                   nullptr, instance, nullptr);
    if (!InitAudioEngine(window))
        return -1;
    DbOpen();
    SetDefaultEffectValues();
    LoadEffectSettingsAndRecentFiles();
    InitSpeechQueue();
    RegisterHotkeys();
    if (HMENU menu = GetMenu(window)) {
        CheckMenuItem(menu, IDM_SHUFFLE, MF_BYCOMMAND | (gShuffle ? MF_CHECKED : MF_UNCHECKED));
        TranslateMenu(menu);
        DrawMenuBar(window);
    }
    SetTimer(window, TIMER_STATUS, kStatusPeriodMs, nullptr);
    SetTimer(window, TIMER_SCHEDULER, kSchedulerPeriodMs, nullptr);
    SetTimer(window, TIMER_SAVE_PLACE, kSavePlacePeriodMs, nullptr);
    gWindowCreatedTick = GetTickCount();

    if (!gPlaylist.empty()) {
        int start = 0;
        if (gLoadFolder && gPlaylist.size() == 1) {
            std::vector<std::wstring> folder;
            start = LoadFolderOfFile(gPlaylist[0], folder);
            ReplacePlaylist(std::move(folder));
        }
        PlayPlaylistItem(start, true);
    }
    // After the start-up item, which it would only slow down: the first
    // file the user opens later need not wait for the decoder to start.
    velmora::audio::StartDecoderWarmUp();
    UpdateStatusBar();
    StartAutoUpdateCheck();
    StartYtdlpSelfUpdate();
    return 0;
}

namespace {

// What every way of ending saves, in the shutdown's order: the recording
// finished, the resume position of what plays (under its own path), then
// the playlist and place, the effects, recent files and settings, in one
// write of the settings file.
void SaveForTheEnd(HWND window)
{
    KillTimer(window, TIMER_SAVE_STATE);
    KillTimer(window, TIMER_SAVE_PLACE);
    StopRecording();
    SaveLoadedResumePosition();
    SaveUserState();
}

}  // namespace

void OnMainWindowDestroy(HWND window)
{
    KillTimer(window, TIMER_STATUS);
    KillTimer(window, TIMER_SCHEDULER);
    KillTimer(window, TIMER_SCHEDULE_END);
    RemoveTrayIcon();
    UnregisterHotkeys();
    SaveForTheEnd(window);
    // Running downloads stop (at most 3 s) and leave no partial file.
    GetDownloadManager().CancelAll();
    ResetYouTubeState();
    DbClose();
    ShutdownVideoEngine();
    StopLogger();
    ShutdownAudioEngine();
    ShutdownSpeechQueue();
    PostQuitMessage(0);
}

void OnSessionEnding(HWND window)
{
    SaveForTheEnd(window);
    DbClose();
    // The process is ended once this returns (no exit of its own waits): a
    // recording's file that its drive held up gets its end now, once all
    // else is safe, within the exit's bound.
    velmora::audio::WaitForEncodersToFinish(velmora::audio::kEncoderExitWaitMs);
}
