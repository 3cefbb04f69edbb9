// The SoundTouch, Speedy, Signalsmith and MIDI pages of the Options dialog:
// the settings of the three tempo processors and of the MIDI synthesiser,
// taken up by the next file opened.
#include "foundation/settings.h"
#include "resources/options_ids.h"
#include "shell/options_controls.h"
#include "shell/options_pages.h"

namespace {

// Each entry pairs a checkbox id with the setting it shows; the one table drives both FillChecks
// and StoreChecks, so the page fills and stores the same switches.
const OptionsCheck kSoundTouchSwitches[] = {
    {IDC_OPTIONS_ANTI_ALIAS, &gSoundTouchAntiAlias},
    {IDC_OPTIONS_QUICK_ALGORITHM, &gSoundTouchQuickAlgorithm},
    {IDC_OPTIONS_PREVENT_CLICK, &gSoundTouchPreventClick},
};
// The box lists these lengths formatted with %d, so 32 shows as "32"; the setting holds the length
// itself, handed to FillValueList and written back by ReadValue.
const OptionsValueList kAAFilterLengths = {IDC_OPTIONS_AA_LENGTH, L"%d", {8, 16, 32, 64, 128}, 2};
// gSoundTouchAlgorithm holds a position in this list, 0 for Linear up to 2 for Shannon, so
// reordering the texts changes what stored values mean.
const OptionsChoiceList kInterpolations = {IDC_OPTIONS_INTERPOLATION, {L"Linear", L"Cubic", L"Shannon"}};
// Millisecond settings, each with the two bounds its field allows; the overlap, for one, lies
// between 0 and 50.
const OptionsNumber kSoundTouchTimes[] = {
    {IDC_OPTIONS_SEQUENCE, &gSoundTouchSequenceMs, 0, 200},
    {IDC_OPTIONS_SEEK_WINDOW, &gSoundTouchSeekWindowMs, 0, 100},
    {IDC_OPTIONS_OVERLAP, &gSoundTouchOverlapMs, 0, 50},
};

const OptionsCheck kSpeedySwitches[] = {{IDC_OPTIONS_SPEEDY_NONLINEAR, &gSpeedyNonlinear}};

const OptionsChoiceList kSignalsmithPresets = {IDC_OPTIONS_SIGNALSMITH_PRESET,
                                               {L"Default (higher quality)", L"Cheaper (lower CPU)"}};
const OptionsNumber kTonalityLimit[] = {{IDC_OPTIONS_TONALITY, &gSignalsmithTonalityLimit, 0, 20000}};

const OptionsText kSoundFont[] = {{IDC_OPTIONS_SOUNDFONT, &gSoundFontPath, 259}};
const OptionsNumber kMaxVoices[] = {{IDC_OPTIONS_MAX_VOICES, &gMidiMaxVoices, 1, 1000}};
const OptionsCheck kMidiSwitches[] = {{IDC_OPTIONS_SINC_INTERP, &gMidiSincInterp}};

}  // namespace

void FillSoundTouchPage(HWND dialog)
{
    FillChecks(dialog, kSoundTouchSwitches);
    FillValueList(dialog, kAAFilterLengths, gSoundTouchAAFilterLength);
    FillChoiceList(dialog, kInterpolations, gSoundTouchAlgorithm);
    FillNumbers(dialog, kSoundTouchTimes);
}

// Copies the controls back into the settings globals; nothing is written to disk here, since
// SaveSettings runs only at the end of ApplyOptionsControls.
void ApplySoundTouchPage(HWND dialog)
{
    StoreChecks(dialog, kSoundTouchSwitches);
    ReadValue(dialog, kAAFilterLengths, &gSoundTouchAAFilterLength);
    StoreNumbers(dialog, kSoundTouchTimes);
    ReadChoice(dialog, IDC_OPTIONS_INTERPOLATION, &gSoundTouchAlgorithm);
}

void FillSpeedyPage(HWND dialog) { FillChecks(dialog, kSpeedySwitches); }
void ApplySpeedyPage(HWND dialog) { StoreChecks(dialog, kSpeedySwitches); }

void FillSignalsmithPage(HWND dialog)
{
    FillChoiceList(dialog, kSignalsmithPresets, gSignalsmithPreset);
    FillNumbers(dialog, kTonalityLimit);
}

void ApplySignalsmithPage(HWND dialog)
{
    ReadChoice(dialog, IDC_OPTIONS_SIGNALSMITH_PRESET, &gSignalsmithPreset);
    StoreNumbers(dialog, kTonalityLimit);
}

void FillMidiPage(HWND dialog)
{
    FillTexts(dialog, kSoundFont);
    FillNumbers(dialog, kMaxVoices);
    FillChecks(dialog, kMidiSwitches);
}

void ApplyMidiPage(HWND dialog)
{
    StoreTexts(dialog, kSoundFont);
    StoreNumbers(dialog, kMaxVoices);
    StoreChecks(dialog, kMidiSwitches);
}

// Claims only the SoundFont browse button, and returns true for it even when the picker is
// cancelled, so no later page is asked about that id. A chosen path only replaces the edit's text;
// ApplyMidiPage stores it on OK, and until then gSoundFontPath keeps its old value.
bool HandleMidiPageCommand(HWND dialog, int id, int)
{
    if (id != IDC_OPTIONS_SOUNDFONT_BROWSE)
        return false;
    std::wstring path;
    if (PickOptionsFile(dialog, id, IDC_OPTIONS_SOUNDFONT, L"SoundFont Files (*.sf2;*.sf3;*.sfz)", L"*.sf2;*.sf3;*.sfz",
                        "Select SoundFont file", &path))
        SetDlgItemTextW(dialog, IDC_OPTIONS_SOUNDFONT, path.c_str());
    return true;
}
