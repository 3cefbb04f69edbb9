// Opening the Options dialog: every control from its setting.
#include <shlobj.h>

#include <cmath>
#include <cstdio>

#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/output_devices.h"
#include "shell/options_controls.h"
#include "shell/options_dialog.h"
#include "shell/options_pages.h"

namespace {

// For the list whose control is 505, a zero value shows as "Off". Every other value goes through
// the list's format. The fallback index stays selected when no value equals the setting.
void FillValueList(HWND dialog, const OptionsValueList& list, int value)
{
    HWND combo = GetDlgItem(dialog, list.control);
    int selected = list.fallback;
    for (size_t i = 0; i < list.values.size(); ++i) {
        wchar_t text[64];
        if (list.control == 505 && list.values[i] == 0)
            swprintf(text, 64, L"Off");
        else
            swprintf(text, 64, list.format, list.values[i]);
        SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(text));
        if (list.values[i] == value)
            selected = int(i);
    }
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

void FillChoiceLists(HWND dialog)
{
    // Every list's items go in first, so the selections below index into filled lists.
    for (const OptionsChoiceList& list : gOptionsChoiceLists)
        for (const wchar_t* item : list.items)
            SendDlgItemMessageW(dialog, list.control, CB_ADDSTRING, 0, LPARAM(item));
    // An index outside its list leaves the list without a selection, which
    // OK then keeps as it is.
    const struct {
        int control;
        int index;
    } chosen[] = {{833, gRecordingFormat},
                  {554, gRateStepMode},
                  {560, gReverbAlgorithm},
                  {572, gTempoAlgorithm},
                  {587, gSoundTouchAlgorithm},
                  {615, gSignalsmithPreset},
                  {1310, gLanguageSetting == "fr" ? 1 : 0}};
    // Each row selects its index in its control's list. The language setting gives 1 for "fr" and
    // 0 for any other value.
    for (const auto& row : chosen)
        SendDlgItemMessageW(dialog, row.control, CB_SETCURSEL, WPARAM(row.index), 0);
}

void FillDevices(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, 502);
    int selected = -1;
    BASS_DEVICEINFO info;
    // Device 0, "No sound", is never offered.
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n) {
        if (!(info.flags & BASS_DEVICE_ENABLED))
            continue;
        std::wstring name = GetDeviceName(int(n));
        LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(name.c_str()));
        // Each item keeps its device number as item data, because skipping disabled devices makes
        // item positions differ from device numbers.
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(item), LPARAM(n));
        // With gCurrentDevice at -1, the device flagged as default counts as current; otherwise
        // the device with that number does. Only the first match is taken.
        bool current = gCurrentDevice == -1 ? (info.flags & BASS_DEVICE_DEFAULT) != 0 : int(n) == gCurrentDevice;
        if (current && selected < 0)
            selected = int(item);
    }
    // No match selects the first item, for instance when the saved device is now disabled or gone.
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected < 0 ? 0 : selected), 0);
}

// The format's second character decides the argument: "%d" passes an int and "%.0f" a double.
void SetNumber(HWND dialog, int id, const wchar_t* format, double value)
{
    wchar_t text[64];
    if (format[1] == L'd')
        swprintf(text, 64, format, int(value));
    else
        swprintf(text, 64, format, value);
    SetDlgItemTextW(dialog, id, text);
}

std::wstring MusicFolder()
{
    wchar_t path[MAX_PATH] = {};
    // This returns empty when the shell cannot give the music folder path.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_MYMUSIC, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

}  // namespace

void FillOptionsControls(HWND dialog)
{
    FillDevices(dialog);
    for (const OptionsCheck& check : gOptionsChecks)
        SetCheck(dialog, check.control, *check.setting);
    for (int i = 0; i < kSeekUnitCount; ++i)
        SetCheck(dialog, kSeekUnitControls[i], gSeekUnitEnabled[i]);
    // The four controls from 550 upward take gStreamParamInCycle in index order.
    for (int i = 0; i < 4; ++i)
        SetCheck(dialog, 550 + i, gStreamParamInCycle[i]);
    // Slot 0 is skipped; kEffectSlotControls holds 0 there.
    for (int slot = 1; slot <= 7; ++slot)
        SetCheck(dialog, kEffectSlotControls[slot], IsEffectEnabled(slot));

    FillValueList(dialog, gRememberMinutesList, gRememberPosMinutes);
    // The step is kept as a fraction and listed in percent. lround turns 0.05, stored as
    // 0.0499999, into 5 where truncation would give 4.
    FillValueList(dialog, gVolumeStepList, int(std::lround(gVolumeStep * 100.0f)));
    FillValueList(dialog, gBufferList, gBufferSizeMs);
    FillValueList(dialog, gUpdatePeriodList, gUpdatePeriodMs);
    FillValueList(dialog, gBitrateList, gRecordingBitrate);
    FillValueList(dialog, gAAFilterList, gSoundTouchAAFilterLength);
    FillChoiceLists(dialog);
    EnableWindow(GetDlgItem(dialog, 834), gRecordingFormat == 1 || gRecordingFormat == 2);

    SetNumber(dialog, 902, L"%d", gRewindOnPauseMs);
    SetNumber(dialog, 622, L"%d", gMidiMaxVoices);
    SetNumber(dialog, 573, L"%.0f", gEqBassFreq);
    SetNumber(dialog, 574, L"%.0f", gEqMidFreq);
    SetNumber(dialog, 575, L"%.0f", gEqTrebleFreq);
    SetNumber(dialog, 583, L"%d", gSoundTouchSequenceMs);
    SetNumber(dialog, 584, L"%d", gSoundTouchSeekWindowMs);
    SetNumber(dialog, 585, L"%d", gSoundTouchOverlapMs);
    SetNumber(dialog, 616, L"%d", gSignalsmithTonalityLimit);

    for (const OptionsText& text : gOptionsTexts) {
        SendDlgItemMessageW(dialog, text.control, EM_LIMITTEXT, WPARAM(text.limit), 0);
        SetDlgItemTextW(dialog, text.control, text.setting->c_str());
    }
    // Only the part after the last backslash or slash is shown; a path with neither shows whole.
    size_t slash = gConvolutionIrPath.find_last_of(L"\\/");
    SetDlgItemTextW(dialog, 921,
                    slash == std::wstring::npos ? gConvolutionIrPath.c_str() : gConvolutionIrPath.c_str() + slash + 1);

    // Kept even when the dialog is cancelled: the next save writes it.
    if (gRecordingPath.empty()) {
        // An empty result leaves the setting empty, so the next opening tries again.
        gRecordingPath = MusicFolder();
        SetDlgItemTextW(dialog, 830, gRecordingPath.c_str());
    }
}
