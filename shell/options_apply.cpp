// The Options dialog's OK: the controls read back in a fixed order, what
// the running player uses applied at once, then the settings file saved.
// A list without a selection or a number outside its accepted range keeps
// the setting as it was.
#include <climits>
#include <cwchar>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/output_devices.h"
#include "playback/player_streams.h"
#include "playback/seek_units.h"
#include "playback/transport.h"
#include "playback/volume.h"
#include "shell/file_types.h"
#include "shell/options_controls.h"
#include "shell/options_dialog.h"
#include "shell/options_pages.h"
#include "shell/window_title.h"

namespace {

std::wstring ControlText(HWND dialog, int id, int limit)
{
    std::wstring text(size_t(limit) + 1, L'\0');
    int length = GetDlgItemTextW(dialog, id, text.data(), limit + 1);
    text.resize(size_t(length));
    return text;
}

// The whole text as a decimal integer within [low, high].
bool ReadInt(HWND dialog, int id, long low, long high, int* out)
{
    std::wstring text = ControlText(dialog, id, 32);
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    long value = wcstol(text.c_str(), &end, 10);
    if (*end != L'\0' || value < low || value > high)
        return false;
    *out = int(value);
    return true;
}

bool ReadFloat(HWND dialog, int id, float low, float high, float* out)
{
    std::wstring text = ControlText(dialog, id, 32);
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    double value = wcstod(text.c_str(), &end);
    if (*end != L'\0' || !(value >= low && value <= high))
        return false;
    *out = float(value);
    return true;
}

int Selection(HWND dialog, int id) { return int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

// The selected index, when there is one.
void ReadChoice(HWND dialog, int id, int* out)
{
    int selected = Selection(dialog, id);
    if (selected >= 0)
        *out = selected;
}

void ReadValue(HWND dialog, const OptionsValueList& list, int* out)
{
    int selected = Selection(dialog, list.control);
    if (selected >= 0 && size_t(selected) < list.values.size())
        *out = list.values[size_t(selected)];
}

void ApplyLegacyVolumeChange(bool wasLegacy)
{
    if (gLegacyVolume == wasLegacy || !gOutputStream)
        return;
    if (!gLegacyVolume) {
        // The software volume takes over; AttachEffectChain adds it only
        // when it is not attached yet.
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_VOL, 1.0f);
        AttachEffectChain();
    } else {
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_VOL, gMuted ? 0.0f : gVolume * gVolume);
    }
}

void ApplyLanguage(HWND dialog)
{
    int selected = Selection(dialog, 1310);
    if (selected < 0)
        return;
    std::string code = selected == 1 ? "fr" : "en";
    if (code == gLanguageSetting)
        return;
    gLanguageSetting = code;
    SetUiLanguage(code);
    if (gMainWindow) {
        TranslateMenu(GetMenu(gMainWindow));
        DrawMenuBar(gMainWindow);
    }
    ShowOptionsMessageBox(dialog, Translate("Language change will fully apply after restart."), L"Velmora",
                          MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void ApplyOptionsControls(HWND dialog)
{
    // 1. The device and the amplification switch, used further down.
    int device = gCurrentDevice;
    int deviceItem = Selection(dialog, 502);
    if (deviceItem >= 0)
        device = int(SendDlgItemMessageW(dialog, 502, CB_GETITEMDATA, WPARAM(deviceItem), 0));
    const bool amplify = GetCheck(dialog, 503);

    // 2. The check boxes that only store their setting.
    for (size_t i = 0; i < kPlainOptionsChecks; ++i)
        *gOptionsChecks[i].setting = GetCheck(dialog, gOptionsChecks[i].control);
    UpdateWindowTitle();

    // 3. Read as unsigned: what does not fit a positive int is 0.
    {
        std::wstring text = ControlText(dialog, 902, 32);
        unsigned long long value = wcstoull(text.c_str(), nullptr, 10);
        gRewindOnPauseMs = value > unsigned(INT_MAX) ? 0 : int(value);
    }
    // 4.
    gDownloadsPath = ControlText(dialog, 980, 259);

    // 5.
    int percent = 0;
    if (Selection(dialog, 506) >= 0) {
        ReadValue(dialog, gVolumeStepList, &percent);
        gVolumeStep = float(percent) / 100.0f;
    }
    ReadValue(dialog, gRememberMinutesList, &gRememberPosMinutes);

    // 6. After a start on the system default (-1), the first OK moves to the
    // device the list showed as default.
    if (deviceItem >= 0 && device != gCurrentDevice)
        ReinitAudioOnDevice(device);

    // 7.
    gAllowAmplify = amplify;
    if (!amplify && gVolume > 1.0f)
        SetVolume(1.0f);

    // 8.
    for (int i = 0; i < kSeekUnitCount; ++i)
        gSeekUnitEnabled[i] = GetCheck(dialog, kSeekUnitControls[i]);
    gChapterSeek = GetCheck(dialog, 900);
    ReplaceDisabledSeekUnit();

    // 9.
    const bool registerTypes = GetCheck(dialog, 548);
    if (registerTypes && !gRegisterFileTypes)
        RegisterFileAssociations();
    else if (!registerTypes && gRegisterFileTypes)
        UnregisterFileAssociations();
    gRegisterFileTypes = registerTypes;

    // 10.
    for (int i = 0; i < 4; ++i)
        gStreamParamInCycle[i] = GetCheck(dialog, 550 + i);
    ReadChoice(dialog, 554, &gRateStepMode);

    // 11. Each reaches the playing channel at once.
    int reverb = Selection(dialog, 560);
    if (reverb >= 0)
        SetReverbAlgorithm(reverb);
    for (int slot = 1; slot <= 7; ++slot)
        SetEffectEnabled(slot, GetCheck(dialog, kEffectSlotControls[slot]));

    // 12.
    ReadValue(dialog, gBufferList, &gBufferSizeMs);
    BASS_SetConfig(BASS_CONFIG_BUFFER, DWORD(gBufferSizeMs));
    ReadValue(dialog, gUpdatePeriodList, &gUpdatePeriodMs);
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, DWORD(gUpdatePeriodMs));
    ReadChoice(dialog, 572, &gTempoAlgorithm);

    // 13.
    ReadFloat(dialog, 573, 20.0f, 500.0f, &gEqBassFreq);
    ReadFloat(dialog, 574, 200.0f, 5000.0f, &gEqMidFreq);
    ReadFloat(dialog, 575, 2000.0f, 20000.0f, &gEqTrebleFreq);

    // 14.
    const bool wasLegacy = gLegacyVolume;
    gLegacyVolume = GetCheck(dialog, 576);
    gDisableBatchDelay = GetCheck(dialog, 577);
    ApplyLegacyVolumeChange(wasLegacy);

    // 15. The key is kept protected by the settings file and never logged.
    gYouTubeApiKey = ControlText(dialog, 762, 511);
    gRecordingPath = ControlText(dialog, 830, 511);
    gRecordingTemplate = ControlText(dialog, 832, 511);
    ReadChoice(dialog, 833, &gRecordingFormat);
    ReadValue(dialog, gBitrateList, &gRecordingBitrate);

    // 16 to 19 (the check boxes were stored with step 2).
    ReadValue(dialog, gAAFilterList, &gSoundTouchAAFilterLength);
    ReadInt(dialog, 583, 0, 200, &gSoundTouchSequenceMs);
    ReadInt(dialog, 584, 0, 100, &gSoundTouchSeekWindowMs);
    ReadInt(dialog, 585, 0, 50, &gSoundTouchOverlapMs);
    ReadChoice(dialog, 587, &gSoundTouchAlgorithm);
    ReadChoice(dialog, 615, &gSignalsmithPreset);
    ReadInt(dialog, 616, 0, 20000, &gSignalsmithTonalityLimit);
    gSoundFontPath = ControlText(dialog, 620, 259);
    ReadInt(dialog, 622, 1, 1000, &gMidiMaxVoices);

    // 20.
    ApplyLanguage(dialog);
    // 21.
    SaveSettings();
}
