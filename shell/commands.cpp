/*
 * Maps every command id to the code that carries it out. gCommands is one table sorted by id, and
 * each row gives the id and its name, a handler taking the window and lParam, whether a held key
 * may repeat it, a key with modifier flags, and an optional label. HandleCommand finds an id by
 * binary search in FindCommand and otherwise decodes the run-time popup ranges for devices, recent
 * files and presets. IsUnwantedKeyRepeat uses the same table to decide which held accelerator keys
 * should not fire again. The helpers above the table carry out the commands not handled elsewhere.
 */
#include "shell/commands.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/database.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "online/podcast_dialog.h"
#include "online/radio_dialog.h"
#include "online/station_editor.h"
#include "online/update_check.h"
#include "online/youtube_dialog.h"
#include "online/youtube_playback.h"
#include "online/ytdlp_runner.h"
#include "playback/engine_startup.h"
#include "playback/effects/effect_params.h"
#include "playback/effects/effect_presets.h"
#include "playback/media_open.h"
#include "playback/output_devices.h"
#include "playback/playlist.h"
#include "playback/recent_files.h"
#include "playback/recording.h"
#include "playback/seek_units.h"
#include "playback/tags/tag_texts.h"
#include "playback/track_info.h"
#include "playback/transport.h"
#include "playback/video/video_controls.h"
#include "shell/fullscreen.h"
#include "shell/bookmarks.h"
#include "shell/command_ids.h"
#include "shell/device_menu.h"
#include "shell/jump_to_time.h"
#include "shell/layout_audit.h"
#include "shell/options_dialog.h"
#include "shell/open_dialogs.h"
#include "shell/playlist_manager.h"
#include "shell/preset_menu.h"
#include "shell/scheduler.h"
#include "shell/song_history.h"
#include "shell/text_view.h"
#include "shell/tray.h"

namespace {

// --- commands carried out here ----------------------------------------------

void ShowLoadedPlugins(HWND window)
{
    // Shows the plugin report in an information box owned by the main window.
    std::wstring report = FormatPluginReport();
    MessageBoxW(window, report.c_str(), Translate("Loaded Plugins"), MB_ICONINFORMATION);
}

void OpenReadme(HWND window)
{
    wchar_t module[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // GetModuleFileNameW returns MAX_PATH when it truncates, so a truncated name is dropped and
    // the readme path falls back to a relative "docs\readme.txt".
    std::wstring path(module, n < MAX_PATH ? n : 0);
    size_t slash = path.find_last_of(L'\\');
    // Keeps the folder up to and including the last backslash: "C:\App\x.exe" becomes
    // "C:\App\docs\readme.txt".
    path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"docs\\readme.txt";
    HINSTANCE result = ShellExecuteW(window, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports failure with a value of 32 or less.
    if (reinterpret_cast<INT_PTR>(result) <= 32) {
        // Copies: an untranslated key comes back in one shared buffer.
        std::wstring text = Translate(
            "Could not open readme.txt. Make sure the docs folder is present alongside Velmora.exe.");
        std::wstring caption = Translate("Readme");
        MessageBoxW(window, text.c_str(), caption.c_str(), MB_ICONWARNING);
    }
}

void ClearYouTubeCacheAfterAsking(HWND window)
{
    // Bytes to megabytes. Example: 5242880 bytes shows as "5.0 MB".
    double megabytes = static_cast<double>(GetYouTubeCacheSize()) / 1048576.0;
    wchar_t question[256];
    // swprintf consumes the translated question before the caption is translated, so no copy is
    // needed here.
    swprintf(question, 256, L"%ls\n\n%.1f MB", Translate("Clear all cached YouTube audio?"), megabytes);
    std::wstring caption = Translate("Clear YouTube cache");
    if (MessageBoxW(window, question, caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    YouTubeCacheClearing cleared = ClearYouTubeCache();
    wchar_t line[128];
    swprintf(line, 128, Translate("Removed %d cached files."), cleared.removed);
    std::wstring done = line;
    // The line about files kept appears only when some cached files could not be removed.
    if (cleared.kept > 0) {
        swprintf(line, 128, Translate("Files kept because they are in use: %d"), cleared.kept);
        done += L"\n\n" + std::wstring(line);
    }
    MessageBoxW(window, done.c_str(), caption.c_str(), MB_ICONINFORMATION);
}

void ToggleShuffle(HWND window)
{
    // Flips the flag, announces it, keeps the menu check mark in step, and saves so the choice
    // outlasts the session.
    gShuffle = !gShuffle;
    SpeakUtf8String(TranslateToUtf8(gShuffle ? "Shuffle on" : "Shuffle off"), true);
    if (HMENU menu = GetMenu(window))
        CheckMenuItem(menu, IDM_SHUFFLE, MF_BYCOMMAND | (gShuffle ? MF_CHECKED : MF_UNCHECKED));
    SaveSettings();
}

// True only when gCurrentIndex is a valid index into gPlaylist, so gPlaylist[gCurrentIndex] can be
// read.
bool HasCurrentItem() { return gCurrentIndex >= 0 && gCurrentIndex < static_cast<int>(gPlaylist.size()); }

void AddBookmark()
{
    if (!RequireOpenMedia() || !HasCurrentItem())
        return;
    // A database that refuses (a file that is none, a full disk) is said.
    bool stored = DbInsertBookmark(gPlaylist[gCurrentIndex], GetPlaybackPosition()) >= 0;
    SpeakUtf8String(TranslateToUtf8(stored ? "Bookmark added" : "Failed to add bookmark"), true);
}

void LoadSubtitleFromDialog(HWND window)
{
    // nMaxFile must match this buffer's 260 characters. The filter is pairs of description and
    // pattern, ending in a double terminator.
    wchar_t file[260] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = L"Subtitle Files\0*.srt;*.ass;*.ssa;*.sub;*.vtt\0All Files\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = 260;
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // A cancelled dialog returns false, and nothing is loaded.
    if (GetOpenFileNameW(&dialog))
        LoadSubtitleFile(file);
}

// Takes the getter itself, so the tag text is read only when the command runs.
void ShowTagText(const char* caption, std::wstring (*text)()) { ShowTextDialog(Translate(caption), text()); }

// The video commands: true when their video is there, else they say so.
bool RequireVideoIf(bool present)
{
    if (!present)
        SpeakUtf8String(TranslateToUtf8("No video playing"), true);
    return present;
}
// Subtitle, track, aspect and screenshot commands need video media. Fullscreen needs the video
// window shown.
bool RequireVideo() { return RequireVideoIf(gMediaKind == MEDIA_VIDEO); }
bool RequireVideoShown() { return RequireVideoIf(gVideoShown); }

void PlayRecentFile(int n)
{
    // n comes from the recent-files popup range. An index past the current list does nothing.
    if (n < 0 || n >= static_cast<int>(gRecentFiles.size()))
        return;
    // Copy first: playing the file reorders gRecentFiles.
    std::wstring path = gRecentFiles[n];
    // The recent file replaces the whole playlist and becomes item 0.
    ReplacePlaylist({path});
    PlayPlaylistItem(0, true);
}

void RunPreset(int n, bool load)
{
    // n indexes the preset names as they are read now. An index past their count does nothing, and
    // a spoken message follows only a successful load or delete.
    std::vector<std::wstring> names = LoadPresetNames();
    if (n < 0 || n >= static_cast<int>(names.size()))
        return;
    const std::wstring& name = names[n];
    if (load ? LoadEffectPreset(name) : DeleteEffectPreset(name))
        SpeakWideString((load ? L"Loaded preset " : L"Deleted preset ") + name, true);
}

// Adds delta to the current volume. Up and Down pass plus or minus gVolumeStep.
void VolumeBy(float delta) { SetVolume(gVolume + delta); }

}  // namespace

// --- the routing table ---------------------------------------------------------

#define COMMAND(id) id, #id
// Each row's handler is a captureless lambda taking the window and lParam. The void casts silence
// unused-parameter warnings for bodies that ignore them.
#define DO(body)                     \
    [](HWND window, LPARAM lParam) { \
        (void)window;                \
        (void)lParam;                \
        body;                        \
    }
// Short names for the accelerator modifier flags used in the table's key columns.
constexpr BYTE kCtrl = FCONTROL;
constexpr BYTE kShift = FSHIFT;
constexpr BYTE kCtrlShift = FCONTROL | FSHIFT;

// Rows must stay in ascending id order, because FindCommand relies on it. The fifth and sixth
// fields are a key and its modifier flags, with 0, 0 for none, and the fourth says whether a held
// key may repeat the command.
const Command gCommands[] = {
    {COMMAND(IDM_OPEN), DO(ShowOpenFilesDialog()), false, 'O', kCtrl, nullptr},
    {COMMAND(IDM_EXIT), DO(DestroyWindow(window)), false, 0, 0, nullptr},
    {COMMAND(IDM_OPTIONS), DO(ShowOptionsDialog()), false, VK_OEM_COMMA, kCtrl, nullptr},
    {COMMAND(IDM_OPEN_URL), DO(ShowOpenUrlDialog()), false, 'U', kCtrl, nullptr},
    {COMMAND(IDM_YOUTUBE), DO(ShowYouTubeDialog(window)), false, 'Y', kCtrl, L"YouTube Search"},
    {COMMAND(IDM_HIDE_TO_TRAY), DO(HideToTray(window)), false, 'H', kCtrl, nullptr},
    {COMMAND(IDM_RADIO), DO(ShowRadioDialog()), false, 'R', kCtrl, nullptr},
    {COMMAND(IDM_SCHEDULE), DO(ShowScheduler()), false, 'S', kCtrl, nullptr},
    {COMMAND(IDM_LOADED_PLUGINS), DO(ShowLoadedPlugins(window)), false, 0, 0, nullptr},
    {COMMAND(IDM_ADD_FOLDER), DO(AddFolderToPlaylist()), false, 'O', kCtrlShift, nullptr},
    {COMMAND(IDM_PLAYLIST), DO(ShowPlaylistManager()), false, 'P', kCtrl, nullptr},
    {COMMAND(IDM_CHECK_UPDATES), DO(StartUpdateCheck(window, false)), false, 0, 0, nullptr},
    {COMMAND(IDM_ADD_TO_FAVORITES), DO(AddCurrentStreamToFavorites()), false, 'D', kCtrl, nullptr},
    {COMMAND(IDM_README), DO(OpenReadme(window)), false, 0, 0, nullptr},
    {COMMAND(IDM_TEST_YOUTUBE), DO(TestYouTubePlayback()), false, 0, 0, nullptr},
    {COMMAND(IDM_CLEAR_YOUTUBE_CACHE), DO(ClearYouTubeCacheAfterAsking(window)), false, 0, 0, nullptr},
    {COMMAND(IDM_AUDIT_LAYOUT), DO(RunLayoutAudit()), false, 0, 0, nullptr},

    {COMMAND(IDM_PLAY_PAUSE), DO(TogglePlayPause()), false, VK_SPACE, 0, L"Play/Pause"},
    {COMMAND(IDM_STOP), DO(if (RequireOpenMedia()) StopPlayback()), false, 'V', 0, L"Stop"},
    {COMMAND(IDM_PREVIOUS), DO(PlayPreviousItem()), false, 'Z', 0, L"Previous Track"},
    {COMMAND(IDM_NEXT), DO(PlayNextItem(lParam == 0)), false, 'B', 0, L"Next Track"},
    {COMMAND(IDM_SEEK_BACKWARD), DO(SeekByCurrentUnit(-1)), true, VK_LEFT, 0, L"Seek Backward"},
    {COMMAND(IDM_SEEK_FORWARD), DO(SeekByCurrentUnit(+1)), true, VK_RIGHT, 0, L"Seek Forward"},
    {COMMAND(IDM_VOLUME_UP), DO(VolumeBy(gVolumeStep)), true, VK_UP, kCtrl, L"Volume Up"},
    {COMMAND(IDM_VOLUME_DOWN), DO(VolumeBy(-gVolumeStep)), true, VK_DOWN, kCtrl, L"Volume Down"},
    {COMMAND(IDM_SPEAK_ELAPSED), DO(SpeakElapsedTime()), false, 'E', kCtrlShift, L"Speak Elapsed"},
    {COMMAND(IDM_SPEAK_REMAINING), DO(SpeakRemainingTime()), false, 'R', kCtrlShift, L"Speak Remaining"},
    {COMMAND(IDM_SPEAK_TOTAL), DO(SpeakTotalTime()), false, 'T', kCtrlShift, L"Speak Total"},
    {COMMAND(IDM_PLAY), DO(StartPlayback()), false, 'X', 0, L"Play"},
    {COMMAND(IDM_PAUSE), DO(PausePlayback()), false, 'C', 0, L"Pause"},
    {COMMAND(IDM_SPEAK_NOW_PLAYING), DO(SpeakTitle()), false, 0, 0, L"Speak Now Playing"},
    {COMMAND(IDM_SHUFFLE), DO(ToggleShuffle(window)), false, 'H', 0, L"Toggle Shuffle"},
    {COMMAND(IDM_BEGINNING), DO(if (RequireSeekableMedia()) SeekTo(0)), false, VK_HOME, 0, nullptr},
    {COMMAND(IDM_JUMP_TO_TIME), DO(ShowJumpToTime()), false, 'J', 0, nullptr},
    {COMMAND(IDM_MUTE), DO(ToggleMute()), false, 'U', 0, L"Toggle Mute"},
    {COMMAND(IDM_REPEAT), DO(CycleRepeatMode()), false, 'E', 0, nullptr},
    {COMMAND(IDM_PREV_SEEK_UNIT), DO(StepSeekUnit(-1)), true, VK_OEM_COMMA, 0, L"Previous Seek Unit"},
    {COMMAND(IDM_NEXT_SEEK_UNIT), DO(StepSeekUnit(+1)), true, VK_OEM_PERIOD, 0, L"Next Seek Unit"},

    {COMMAND(IDM_PREV_EFFECT), DO(CycleEffectParameter(-1)), true, VK_OEM_4, 0, L"Previous Effect"},
    {COMMAND(IDM_NEXT_EFFECT), DO(CycleEffectParameter(+1)), true, VK_OEM_6, 0, L"Next Effect"},
    {COMMAND(IDM_EFFECT_UP), DO(AdjustEffectParameter(+1)), true, VK_UP, 0, L"Increase Effect"},
    {COMMAND(IDM_EFFECT_DOWN), DO(AdjustEffectParameter(-1)), true, VK_DOWN, 0, L"Decrease Effect"},
    {COMMAND(IDM_EFFECT_RESET), DO(ResetEffectParameter()), false, VK_BACK, 0, nullptr},
    {COMMAND(IDM_EFFECT_MIN), DO(SetEffectParameterToMinimum()), false, VK_HOME, kCtrl, nullptr},
    {COMMAND(IDM_EFFECT_MAX), DO(SetEffectParameterToMaximum()), false, VK_END, kCtrl, nullptr},
    {COMMAND(IDM_DEVICE_MENU), DO(ShowAudioDeviceMenu(window)), false, 'A', 0, L"Audio Device Menu"},
    {COMMAND(IDM_PRESET_MENU), DO(ShowPresetMenu(window)), false, 'P', 0, nullptr},
    {COMMAND(IDM_TOGGLE_VOLUME), DO(ToggleStreamParameter(PARAM_VOLUME)), false, '1', kCtrl, L"Toggle Volume"},
    {COMMAND(IDM_TOGGLE_PITCH), DO(ToggleStreamParameter(PARAM_PITCH)), false, '2', kCtrl, L"Toggle Pitch"},
    {COMMAND(IDM_TOGGLE_TEMPO), DO(ToggleStreamParameter(PARAM_TEMPO)), false, '3', kCtrl, L"Toggle Tempo"},
    {COMMAND(IDM_TOGGLE_RATE), DO(ToggleStreamParameter(PARAM_RATE)), false, '4', kCtrl, L"Toggle Rate"},
    {COMMAND(IDM_TOGGLE_REVERB), DO(ToggleEffect(FX_REVERB)), false, '5', kCtrl, L"Toggle Reverb"},
    {COMMAND(IDM_TOGGLE_ECHO), DO(ToggleEffect(FX_ECHO)), false, '6', kCtrl, L"Toggle Echo"},
    {COMMAND(IDM_TOGGLE_EQ), DO(ToggleEffect(FX_EQ)), false, '7', kCtrl, L"Toggle EQ"},
    {COMMAND(IDM_TOGGLE_COMPRESSOR), DO(ToggleEffect(FX_COMPRESSOR)), false, '8', kCtrl, L"Toggle Compressor"},
    {COMMAND(IDM_TOGGLE_STEREO_WIDTH), DO(ToggleEffect(FX_STEREO_WIDTH)), false, '9', kCtrl, L"Toggle Stereo Width"},
    {COMMAND(IDM_TOGGLE_CENTER_CANCEL), DO(ToggleEffect(FX_CENTER_CANCEL)), false, '0', kCtrl, L"Toggle Center Cancel"},
    {COMMAND(IDM_SPEAK_SEEK_UNIT), DO(SpeakSeekUnit()), false, 0, 0, L"Speak Seek Unit"},
    {COMMAND(IDM_TOGGLE_3D_AUDIO), DO(ToggleEffect(FX_SPATIAL_AUDIO)), false, VK_OEM_PLUS, kCtrl, L"Toggle 3D Audio"},
    {COMMAND(IDM_TOGGLE_CONVOLUTION), DO(ToggleEffect(FX_CONVOLUTION)), false, VK_OEM_MINUS, kCtrl,
     L"Toggle Convolution Reverb"},

    {COMMAND(IDM_SPEAK_FILENAME), DO(SpeakFileName()), false, '0', 0, nullptr},
    {COMMAND(IDM_SPEAK_TITLE), DO(SpeakTitle()), false, '1', 0, nullptr},
    {COMMAND(IDM_SPEAK_ARTIST), DO(SpeakArtist()), false, '2', 0, nullptr},
    {COMMAND(IDM_SPEAK_ALBUM), DO(SpeakAlbum()), false, '3', 0, nullptr},
    {COMMAND(IDM_SPEAK_YEAR), DO(SpeakYear()), false, '4', 0, nullptr},
    {COMMAND(IDM_SPEAK_TRACK), DO(SpeakTrack()), false, '5', 0, nullptr},
    {COMMAND(IDM_SPEAK_GENRE), DO(SpeakGenre()), false, '6', 0, nullptr},
    {COMMAND(IDM_SPEAK_COMMENT), DO(SpeakComment()), false, '7', 0, nullptr},
    {COMMAND(IDM_SPEAK_TECH_INFO), DO(SpeakBitrate()), false, '8', 0, nullptr},
    {COMMAND(IDM_SPEAK_DURATION), DO(SpeakDuration()), false, '9', 0, nullptr},
    {COMMAND(IDM_SHOW_TITLE), DO(ShowTagText("Title", GetTitleText)), false, '1', kShift, nullptr},
    {COMMAND(IDM_SHOW_ARTIST), DO(ShowTagText("Artist", GetArtistText)), false, '2', kShift, nullptr},
    {COMMAND(IDM_SHOW_ALBUM), DO(ShowTagText("Album", GetAlbumText)), false, '3', kShift, nullptr},
    {COMMAND(IDM_SHOW_YEAR), DO(ShowTagText("Year", GetYearText)), false, '4', kShift, nullptr},
    {COMMAND(IDM_SHOW_TRACK), DO(ShowTagText("Track", GetTrackText)), false, '5', kShift, nullptr},
    {COMMAND(IDM_SHOW_GENRE), DO(ShowTagText("Genre", GetGenreText)), false, '6', kShift, nullptr},
    {COMMAND(IDM_SHOW_COMMENT), DO(ShowTagText("Comment", GetCommentText)), false, '7', kShift, nullptr},
    {COMMAND(IDM_SHOW_BITRATE), DO(ShowTagText("Bitrate", GetBitrateText)), false, '8', kShift, nullptr},
    {COMMAND(IDM_SHOW_DURATION), DO(ShowTagText("Duration", GetDurationText)), false, '9', kShift, nullptr},
    {COMMAND(IDM_SHOW_FILENAME), DO(ShowTagText("Filename", GetFileNameText)), false, '0', kShift, nullptr},

    {COMMAND(IDM_TRAY_RESTORE), DO(RestoreFromTray(window)), false, 0, 0, nullptr},
    {COMMAND(IDM_TRAY_EXIT), DO(DestroyWindow(window)), false, 0, 0, nullptr},
    {COMMAND(IDM_TOGGLE_WINDOW), DO(ToggleWindowVisibility(window)), false, 0, 0, L"Toggle Window"},
    {COMMAND(IDM_ADD_BOOKMARK), DO(AddBookmark()), false, 'M', 0, nullptr},
    {COMMAND(IDM_BOOKMARKS), DO(ShowBookmarks()), false, 'M', kCtrl, nullptr},
    {COMMAND(IDM_TOGGLE_RECORDING), DO(ToggleRecording()), false, 'R', 0, L"Toggle Recording"},
    {COMMAND(IDM_PODCASTS), DO(ShowPodcastsDialog(ShowTextDialog)), false, 'P', kCtrlShift, nullptr},
    {COMMAND(IDM_SONG_HISTORY), DO(ShowSongHistory()), false, 'H', kCtrlShift, nullptr},

    {COMMAND(IDM_FULLSCREEN), DO(if (RequireVideoShown()) ToggleFullscreen(window)), false, VK_F11, 0, nullptr},
    {COMMAND(IDM_CYCLE_SUBTITLES), DO(if (RequireVideo()) CycleSubtitles()), false, 0, 0, nullptr},
    {COMMAND(IDM_LOAD_SUBTITLE), DO(if (RequireVideo()) LoadSubtitleFromDialog(window)), false, 0, 0, nullptr},
    {COMMAND(IDM_SUBTITLES_OFF), DO(if (RequireVideo()) SelectSubtitleTrack(0)), false, 0, 0, nullptr},
    {COMMAND(IDM_CYCLE_AUDIO_TRACK), DO(if (RequireVideo()) CycleAudioTrack()), false, 'A', kCtrlShift, nullptr},
    {COMMAND(IDM_CYCLE_ASPECT_RATIO), DO(if (RequireVideo()) CycleAspectRatio()), false, 0, 0, nullptr},
    {COMMAND(IDM_SCREENSHOT), DO(if (RequireVideo()) TakeScreenshot()), false, 'S', kCtrlShift, nullptr},

    {COMMAND(IDM_PRESET_SAVE), DO(SaveCurrentAsNewPreset()), false, 0, 0, nullptr},
};
// Row count, used as the upper bound of FindCommand's search.
const size_t gCommandCount = sizeof gCommands / sizeof gCommands[0];

#undef DO
#undef COMMAND

// Returns null for ids without a row, including every id in the run-time popup ranges.
const Command* FindCommand(int id)
{
    // The table is in ascending id order.
    size_t low = 0, high = gCommandCount;
    while (low < high) {
        // Lower-bound search: low ends at the first row whose id is not below the target, and the
        // match is checked after the loop.
        size_t middle = (low + high) / 2;
        if (gCommands[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low < gCommandCount && gCommands[low].id == id ? &gCommands[low] : nullptr;
}

LRESULT HandleCommand(HWND window, int id, LPARAM lParam)
{
    // A table row takes precedence over the popup ranges checked below.
    if (const Command* command = FindCommand(id)) {
        command->function(window, lParam);
        return 0;
    }
    // Ids outside the table are decoded by range. Example: 5002 switches to device 2, and 7103
    // deletes the preset at index 3. IDM_PRESET_SAVE (7200) sits just past the delete range and
    // has its own row.
    if (id >= IDM_DEVICE_FIRST && id < IDM_DEVICE_FIRST + IDM_DEVICE_COUNT)
        SwitchAudioDevice(id - IDM_DEVICE_FIRST);
    else if (id >= IDM_RECENT_FIRST && id < IDM_RECENT_FIRST + IDM_RECENT_COUNT)
        PlayRecentFile(id - IDM_RECENT_FIRST);
    else if (id >= IDM_PRESET_LOAD_FIRST && id < IDM_PRESET_LOAD_FIRST + IDM_PRESET_COUNT)
        RunPreset(id - IDM_PRESET_LOAD_FIRST, true);
    else if (id >= IDM_PRESET_DELETE_FIRST && id < IDM_PRESET_DELETE_FIRST + IDM_PRESET_COUNT)
        RunPreset(id - IDM_PRESET_DELETE_FIRST, false);
    // Unknown ids are ignored, and the message counts as handled either way.
    return 0;
}

// True only for an auto-repeated key press that matches an accelerator whose command is not marked
// as repeating. Holding Space (play/pause) is caught, while holding Left (seek) is not.
bool IsUnwantedKeyRepeat(HACCEL accelerators, const MSG& message)
{
    if (!accelerators || (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN))
        return false;
    // Bit 30: the key was already down, so this is the keyboard's repeat.
    if ((message.lParam & (1L << 30)) == 0)
        return false;
    // GetKeyState is negative while the key is down. The modifiers must match an entry exactly, so
    // Ctrl+Up (volume) and plain Up (effect) are told apart.
    BYTE held = 0;
    if (GetKeyState(VK_CONTROL) < 0)
        held |= FCONTROL;
    if (GetKeyState(VK_SHIFT) < 0)
        held |= FSHIFT;
    if (GetKeyState(VK_MENU) < 0)
        held |= FALT;
    ACCEL entries[256];
    // Holds at most 256 entries, and count is how many were copied.
    int count = CopyAcceleratorTableW(accelerators, entries, 256);
    for (int i = 0; i < count; ++i) {
        const ACCEL& entry = entries[i];
        if (!(entry.fVirt & FVIRTKEY) || entry.key != message.wParam ||
            (entry.fVirt & (FCONTROL | FSHIFT | FALT)) != held)
            continue;
        // The first entry that matches decides. An accelerator id with no table row is not treated
        // as unwanted.
        const Command* command = FindCommand(entry.cmd);
        return command && !command->repeats;
    }
    return false;
}
