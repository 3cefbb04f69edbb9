// The Playback, Movement and Speech pages of the Options dialog: how the
// player plays, moves through what it plays, and speaks.
#include <climits>
#include <cmath>
#include <cwchar>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/output_devices.h"
#include "playback/seek_units.h"
#include "playback/transport.h"
#include "playback/volume.h"
#include "resources/options_ids.h"
#include "shell/file_types.h"
#include "shell/options_controls.h"
#include "shell/options_dialog.h"
#include "shell/options_pages.h"
#include "shell/window_title.h"

namespace {

// ApplyPlaybackSwitches stores these as a group. Amplify and file types are kept out because
// changing them runs code of its own.
const OptionsCheck kPlaybackSwitches[] = {
    {IDC_OPTIONS_REMEMBER_STATE, &gRememberState},
    {IDC_OPTIONS_BRING_TO_FRONT, &gBringToFront},
    {IDC_OPTIONS_LOAD_FOLDER, &gLoadFolder},
    {IDC_OPTIONS_MINIMIZE_TO_TRAY, &gMinimizeToTray},
    {IDC_OPTIONS_TITLE_IN_WINDOW, &gShowTitleInWindow},
    {IDC_OPTIONS_AUTO_ADVANCE, &gAutoAdvance},
    {IDC_OPTIONS_PLAYLIST_FOLLOW, &gPlaylistFollow},
    {IDC_OPTIONS_CHECK_UPDATES, &gCheckForUpdates},
    {IDC_OPTIONS_MULTIPLE_INSTANCES, &gAllowMultipleInstances},
};
// Zero shows as Off. Fallback 0 selects Off when the saved minutes are unlisted, for example 15.
const OptionsValueList kRememberMinutes = {
    IDC_OPTIONS_REMEMBER_POS, L"%d minutes", {0, 5, 10, 20, 30, 45, 60}, 0, L"Off"};
// The values are percentages. "%%" prints one percent sign, so 5 shows as "5%". Fallback 1 selects
// 2%.
const OptionsValueList kVolumeStep = {IDC_OPTIONS_VOLUME_STEP, L"%d%%", {1, 2, 5, 10, 15, 20, 25}, 1};
// Index 1 is "fr" and index 0 "en", the mapping FillPlaybackPage and ApplyLanguage both use.
const OptionsChoiceList kLanguages = {IDC_OPTIONS_LANGUAGE, {L"English", L"Fran\u00e7ais"}};

// gSeekUnitEnabled 0..11, in the order of its entries.
const int kSeekUnitControls[kSeekUnitCount] = {
    IDC_OPTIONS_SEEK_1S, IDC_OPTIONS_SEEK_5S, IDC_OPTIONS_SEEK_10S, IDC_OPTIONS_SEEK_30S,
    IDC_OPTIONS_SEEK_1M, IDC_OPTIONS_SEEK_5M, IDC_OPTIONS_SEEK_10M, IDC_OPTIONS_SEEK_30M,
    IDC_OPTIONS_SEEK_1H, IDC_OPTIONS_SEEK_1T, IDC_OPTIONS_SEEK_5T,  IDC_OPTIONS_SEEK_10T,
};

const OptionsCheck kSpeechSwitches[] = {
    {IDC_OPTIONS_SPEAK_TRACK_CHANGE, &gSpeakTrackChange},
    {IDC_OPTIONS_SPEAK_VOLUME, &gSpeakVolume},
    {IDC_OPTIONS_SPEAK_EFFECT, &gSpeakEffect},
};

void FillDevices(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, IDC_OPTIONS_DEVICE);
    int selected = -1;
    BASS_DEVICEINFO info;
    // Device 0, "No sound", is never offered.
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n) {
        if (!(info.flags & BASS_DEVICE_ENABLED))
            continue;
        std::wstring name = GetDeviceName(int(n));
        LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(name.c_str()));
        // The device number is kept as item data, because skipping disabled devices makes item
        // positions differ from device numbers.
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), LPARAM(n));
        // With gCurrentDevice at -1, the device flagged as default counts as current, and only the
        // first match is taken.
        bool current = gCurrentDevice == -1 ? (info.flags & BASS_DEVICE_DEFAULT) != 0 : int(n) == gCurrentDevice;
        if (current && selected < 0)
            selected = int(item);
    }
    // No match selects the first item.
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected < 0 ? 0 : selected), 0);
}

}  // namespace

void FillPlaybackPage(HWND dialog)
{
    FillDevices(dialog);
    SetCheck(dialog, IDC_OPTIONS_ALLOW_AMPLIFY, gAllowAmplify);
    FillChecks(dialog, kPlaybackSwitches);
    SetCheck(dialog, IDC_OPTIONS_FILE_TYPES, gRegisterFileTypes);
    FillValueList(dialog, kRememberMinutes, gRememberPosMinutes);
    FillValueList(dialog, kVolumeStep, int(std::lround(gVolumeStep * 100.0f)));
    SetDlgItemInt(dialog, IDC_OPTIONS_REWIND, UINT(gRewindOnPauseMs), TRUE);
    FillChoiceList(dialog, kLanguages, gLanguageSetting == "fr" ? 1 : 0);
}

void ApplyPlaybackSwitches(HWND dialog)
{
    StoreChecks(dialog, kPlaybackSwitches);
    // This runs after StoreChecks, so any setting it reads is already the new one.
    UpdateWindowTitle();
    // Read as unsigned: what does not fit a positive int is 0.
    std::wstring text = ControlText(dialog, IDC_OPTIONS_REWIND, 32);
    unsigned long long value = wcstoull(text.c_str(), nullptr, 10);
    // An empty field gives 0, and "250ms" gives 250 because trailing text is ignored. "-5" wraps
    // to a huge unsigned value above INT_MAX, so it gives 0, as does any number too large.
    gRewindOnPauseMs = value > unsigned(INT_MAX) ? 0 : int(value);
}

void ApplyPlaybackSteps(HWND dialog)
{
    int percent = 0;
    // Without a selection the step keeps its value; with one, the item 5% gives 0.05.
    if (Selection(dialog, IDC_OPTIONS_VOLUME_STEP) >= 0) {
        ReadValue(dialog, kVolumeStep, &percent);
        gVolumeStep = float(percent) / 100.0f;
    }
    ReadValue(dialog, kRememberMinutes, &gRememberPosMinutes);
}

void ApplyOutputDevice(HWND dialog)
{
    // After a start on the system default (-1), the first OK moves to the
    // device the list showed as default.
    int item = Selection(dialog, IDC_OPTIONS_DEVICE);
    if (item < 0)
        return;
    // The item data is the device number FillDevices stored, not the item's position.
    int device = int(SendDlgItemMessageW(dialog, IDC_OPTIONS_DEVICE, CB_GETITEMDATA, WPARAM(item), 0));
    if (device != gCurrentDevice)
        ReinitAudioOnDevice(device);
}

void ApplyAmplification(HWND dialog)
{
    gAllowAmplify = GetCheck(dialog, IDC_OPTIONS_ALLOW_AMPLIFY);
    // Turning amplification off pulls a volume above 1.0 back at once, so 1.5 becomes 1.0.
    if (!gAllowAmplify && gVolume > 1.0f)
        SetVolume(1.0f);
}

void ApplyFileTypes(HWND dialog)
{
    const bool registerTypes = GetCheck(dialog, IDC_OPTIONS_FILE_TYPES);
    // Registration or removal runs only on a change; the setting then follows the check either
    // way.
    if (registerTypes && !gRegisterFileTypes)
        RegisterFileAssociations();
    else if (!registerTypes && gRegisterFileTypes)
        UnregisterFileAssociations();
    gRegisterFileTypes = registerTypes;
}

void ApplyLanguage(HWND dialog)
{
    int selected = Selection(dialog, IDC_OPTIONS_LANGUAGE);
    if (selected < 0)
        return;
    // Any selection other than 1 counts as English.
    std::string code = selected == 1 ? "fr" : "en";
    // An unchanged language shows no message.
    if (code == gLanguageSetting)
        return;
    gLanguageSetting = code;
    SetUiLanguage(code);
    // Only the main menu is retranslated here, and only when the main window exists.
    if (gMainWindow) {
        TranslateMenu(GetMenu(gMainWindow));
        DrawMenuBar(gMainWindow);
    }
    ShowOptionsMessageBox(dialog, Translate("Language change will fully apply after restart."), L"Velmora",
                          MB_OK | MB_ICONINFORMATION);
}

void FillMovementPage(HWND dialog)
{
    for (int i = 0; i < kSeekUnitCount; ++i)
        SetCheck(dialog, kSeekUnitControls[i], gSeekUnitEnabled[i]);
    SetCheck(dialog, IDC_OPTIONS_SEEK_CHAPTER, gChapterSeek);
}

void ApplyMovementPage(HWND dialog)
{
    for (int i = 0; i < kSeekUnitCount; ++i)
        gSeekUnitEnabled[i] = GetCheck(dialog, kSeekUnitControls[i]);
    gChapterSeek = GetCheck(dialog, IDC_OPTIONS_SEEK_CHAPTER);
    // The current unit may just have been unticked.
    ReplaceDisabledSeekUnit();
}

void FillSpeechPage(HWND dialog) { FillChecks(dialog, kSpeechSwitches); }
void ApplySpeechPage(HWND dialog) { StoreChecks(dialog, kSpeechSwitches); }
