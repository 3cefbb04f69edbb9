// The Effects and Advanced pages of the Options dialog: what the effect
// keys cycle through, which effects play, and the engine's buffers, tempo
// processor, EQ bands and volume path.
#include "foundation/database.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/player_streams.h"
#include "playback/volume.h"
#include "resources/options_ids.h"
#include "shell/options_controls.h"
#include "shell/options_pages.h"

namespace {

// gStreamParamInCycle: volume, pitch, tempo, rate.
const OptionsCheck kCycleSwitches[] = {
    {IDC_OPTIONS_CYCLE_VOLUME, &gStreamParamInCycle[0]},
    {IDC_OPTIONS_CYCLE_PITCH, &gStreamParamInCycle[1]},
    {IDC_OPTIONS_CYCLE_TEMPO, &gStreamParamInCycle[2]},
    {IDC_OPTIONS_CYCLE_RATE, &gStreamParamInCycle[3]},
};
// Index 0 is the 0.01x step and index 1 the semitone; ReadChoice stores the index in gRateStepMode
// unchanged.
const OptionsChoiceList kRateSteps = {IDC_OPTIONS_RATE_STEP, {L"0.01x", L"Semitone"}};
// The selected index goes straight to SetReverbAlgorithm, so the item order is the algorithm
// number, with 0 for Off.
const OptionsChoiceList kReverbs = {IDC_OPTIONS_REVERB,
                                    {L"Off", L"Freeverb (Musical)", L"DX8 (DirectX)", L"I3DL2 (Environmental)"}};
// The effect slots 1..7 (slot 0 is the reverb list).
const int kEffectSlotControls[8] = {0,
                                    IDC_OPTIONS_ECHO,
                                    IDC_OPTIONS_EQ,
                                    IDC_OPTIONS_COMPRESSOR,
                                    IDC_OPTIONS_STEREO_WIDTH,
                                    IDC_OPTIONS_CENTER_CANCEL,
                                    IDC_OPTIONS_CONVOLUTION,
                                    IDC_OPTIONS_SPATIAL};

// Fallback 3 selects 500 ms when the saved size is unlisted, for example 250.
const OptionsValueList kBuffers = {IDC_OPTIONS_BUFFER, L"%d ms", {100, 200, 300, 500, 1000, 2000}, 3};
// Fallback 4 selects 100 ms when the saved period is unlisted.
const OptionsValueList kUpdatePeriods = {IDC_OPTIONS_UPDATE_PERIOD, L"%d ms", {5, 10, 20, 50, 100, 200}, 4};
const OptionsChoiceList kTempoAlgorithms = {
    IDC_OPTIONS_TEMPO_ALGORITHM,
    {L"SoundTouch (BASS_FX) - Fast, good for speech", L"Speedy (Google) - Nonlinear speech speedup",
     L"Signalsmith Stretch - High quality time/pitch"}};
// A typed frequency outside its band, or with trailing text, keeps the saved value. For example,
// 600 in the bass field fails its 20..500 range.
const OptionsDecimal kEqBands[] = {
    {IDC_OPTIONS_EQ_BASS, &gEqBassFreq, 20.0f, 500.0f},
    {IDC_OPTIONS_EQ_MID, &gEqMidFreq, 200.0f, 5000.0f},
    {IDC_OPTIONS_EQ_TREBLE, &gEqTrebleFreq, 2000.0f, 20000.0f},
};

void ChooseImpulseResponse(HWND dialog)
{
    std::wstring path;
    // The focus returns to the file field whether or not a file was chosen; cancel returns here
    // with nothing changed.
    if (!PickOptionsFile(dialog, IDC_OPTIONS_IR_BROWSE, IDC_OPTIONS_IR_FILE, L"IR Files (*.wav;*.flac;*.ogg;*.mp3)",
                         L"*.wav;*.flac;*.ogg;*.mp3", "Select Impulse Response file", &path))
        return;
    // At once, and kept when the dialog is cancelled.
    gConvolutionIrPath = path;
    SetDlgItemTextW(dialog, IDC_OPTIONS_IR_FILE, ExtractFileName(path).c_str());
    // Its result is not shown: a file that fails leaves the engine as it was.
    if (ConvolutionReverb* engine = GetConvolutionReverb())
        LoadImpulseResponse(engine, path.c_str());
}

void ResetStationAndPodcastOrder()
{
    // Both run even when the first fails; only a full success is confirmed.
    bool radio = DbResetRadioFavoriteOrder();
    bool podcasts = DbResetPodcastOrder();
    // One failure is enough for the failure message, even when the other order was reset.
    if (radio && podcasts)
        SpeakUtf8String(TranslateToUtf8("Order reset to alphabetical"), true);
    else
        SpeakUtf8String(TranslateToUtf8("Could not reset the order"), true);
}

void ApplyLegacyVolumeChange(bool wasLegacy)
{
    // Nothing happens when the mode did not change or no output stream is open.
    if (gLegacyVolume == wasLegacy || !gOutputStream)
        return;
    if (!gLegacyVolume) {
        // The software volume takes over; AttachEffectChain adds it only
        // when it is not attached yet.
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_VOL, 1.0f);
        AttachEffectChain();
    } else {
        // Back on the channel's own volume, the attribute gets the squared volume, so 0.5 becomes
        // 0.25, or 0 while muted.
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_VOL, gMuted ? 0.0f : gVolume * gVolume);
    }
}

}  // namespace

void FillEffectsPage(HWND dialog)
{
    FillChecks(dialog, kCycleSwitches);
    FillChoiceList(dialog, kRateSteps, gRateStepMode);
    FillChoiceList(dialog, kReverbs, gReverbAlgorithm);
    for (int slot = 1; slot <= 7; ++slot)
        SetCheck(dialog, kEffectSlotControls[slot], IsEffectEnabled(slot));
    SetDlgItemTextW(dialog, IDC_OPTIONS_IR_FILE, ExtractFileName(gConvolutionIrPath).c_str());
}

void ApplyEffectsPage(HWND dialog)
{
    StoreChecks(dialog, kCycleSwitches);
    // No selection keeps the previous mode.
    ReadChoice(dialog, IDC_OPTIONS_RATE_STEP, &gRateStepMode);
    // Each reaches the playing channel at once.
    int reverb = Selection(dialog, IDC_OPTIONS_REVERB);
    // No selection leaves the reverb as it was.
    if (reverb >= 0)
        SetReverbAlgorithm(reverb);
    // Every slot 1..7 is passed to SetEffectEnabled, whether or not its check changed.
    for (int slot = 1; slot <= 7; ++slot)
        SetEffectEnabled(slot, GetCheck(dialog, kEffectSlotControls[slot]));
}

bool HandleEffectsPageCommand(HWND dialog, int id, int)
{
    if (id != IDC_OPTIONS_IR_BROWSE)
        return false;
    ChooseImpulseResponse(dialog);
    return true;
}

void FillAdvancedPage(HWND dialog)
{
    FillValueList(dialog, kBuffers, gBufferSizeMs);
    FillValueList(dialog, kUpdatePeriods, gUpdatePeriodMs);
    FillChoiceList(dialog, kTempoAlgorithms, gTempoAlgorithm);
    FillDecimals(dialog, kEqBands);
    SetCheck(dialog, IDC_OPTIONS_LEGACY_VOLUME, gLegacyVolume);
    SetCheck(dialog, IDC_OPTIONS_NO_BATCH_DELAY, gDisableBatchDelay);
}

void ApplyAdvancedPage(HWND dialog)
{
    // BASS gets the setting even when the list has no selection, so it receives the saved value
    // again rather than nothing.
    ReadValue(dialog, kBuffers, &gBufferSizeMs);
    BASS_SetConfig(BASS_CONFIG_BUFFER, DWORD(gBufferSizeMs));
    ReadValue(dialog, kUpdatePeriods, &gUpdatePeriodMs);
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, DWORD(gUpdatePeriodMs));
    ReadChoice(dialog, IDC_OPTIONS_TEMPO_ALGORITHM, &gTempoAlgorithm);
    StoreDecimals(dialog, kEqBands);
    // The old mode is captured before the check is read, so ApplyLegacyVolumeChange can tell
    // whether it flipped.
    const bool wasLegacy = gLegacyVolume;
    gLegacyVolume = GetCheck(dialog, IDC_OPTIONS_LEGACY_VOLUME);
    gDisableBatchDelay = GetCheck(dialog, IDC_OPTIONS_NO_BATCH_DELAY);
    ApplyLegacyVolumeChange(wasLegacy);
}

bool HandleAdvancedPageCommand(HWND, int id, int)
{
    if (id != IDC_OPTIONS_RESET_ORDER)
        return false;
    // This runs at once on the button, not on OK, and Cancel does not undo it.
    ResetStationAndPodcastOrder();
    return true;
}
