/*
 * Holds the table of the Options dialog's pages and runs three passes over it: filling every page,
 * offering a command to the pages in table order until one claims it, and, on OK, applying the
 * pages and saving once. Each entry gives a tab's translation key, the ids of the controls on that
 * tab, its fill function and an optional command handler for buttons and lists that act before OK.
 * Apply parts are not in the table, so ApplyOptionsControls names each one and fixes their order.
 * Fill reads the settings globals, and the apply parts write them.
 */
#include "shell/options_pages.h"

#include "foundation/settings.h"
#include "resources/options_ids.h"
#include "shell/options_dialog.h"

// Thirteen entries, matching kOptionsPageCount. Every entry has a fill, while command is nullptr
// for the seven pages with nothing that acts before OK. Global Hotkeys has a fill and a handler
// but no part in ApplyOptionsControls.
const OptionsPage gOptionsPages[kOptionsPageCount] = {
    {"Playback",
     {IDC_OPTIONS_DEVICE_LABEL,
      IDC_OPTIONS_DEVICE,
      IDC_OPTIONS_ALLOW_AMPLIFY,
      IDC_OPTIONS_REMEMBER_STATE,
      IDC_OPTIONS_REMEMBER_POS_LABEL,
      IDC_OPTIONS_REMEMBER_POS,
      IDC_OPTIONS_BRING_TO_FRONT,
      IDC_OPTIONS_LOAD_FOLDER,
      IDC_OPTIONS_MINIMIZE_TO_TRAY,
      IDC_OPTIONS_VOLUME_STEP_LABEL,
      IDC_OPTIONS_VOLUME_STEP,
      IDC_OPTIONS_TITLE_IN_WINDOW,
      IDC_OPTIONS_AUTO_ADVANCE,
      IDC_OPTIONS_PLAYLIST_FOLLOW,
      IDC_OPTIONS_REWIND_LABEL,
      IDC_OPTIONS_REWIND,
      IDC_OPTIONS_CHECK_UPDATES,
      IDC_OPTIONS_MULTIPLE_INSTANCES,
      IDC_OPTIONS_FILE_TYPES,
      IDC_OPTIONS_LANGUAGE_LABEL,
      IDC_OPTIONS_LANGUAGE},
     FillPlaybackPage,
     nullptr},
    {"Recording",
     {IDC_OPTIONS_RECORDING_INTRO, IDC_OPTIONS_RECORDING_FOLDER_LABEL, IDC_OPTIONS_RECORDING_FOLDER,
      IDC_OPTIONS_RECORDING_BROWSE, IDC_OPTIONS_RECORDING_TEMPLATE_LABEL, IDC_OPTIONS_RECORDING_TEMPLATE,
      IDC_OPTIONS_RECORDING_TEMPLATE_HINT, IDC_OPTIONS_RECORDING_FORMAT_LABEL, IDC_OPTIONS_RECORDING_FORMAT,
      IDC_OPTIONS_RECORDING_BITRATE_LABEL, IDC_OPTIONS_RECORDING_BITRATE, IDC_OPTIONS_RECORDING_BITRATE_HINT},
     FillRecordingPage,
     HandleRecordingPageCommand},
    {"Downloads",
     {IDC_OPTIONS_DOWNLOADS_INTRO, IDC_OPTIONS_DOWNLOADS_FOLDER_LABEL, IDC_OPTIONS_DOWNLOADS_FOLDER,
      IDC_OPTIONS_DOWNLOADS_BROWSE, IDC_OPTIONS_DOWNLOADS_BY_FEED},
     FillDownloadsPage,
     HandleDownloadsPageCommand},
    {"Speech",
     {IDC_OPTIONS_SPEECH_INTRO, IDC_OPTIONS_SPEAK_TRACK_CHANGE, IDC_OPTIONS_SPEAK_VOLUME, IDC_OPTIONS_SPEAK_EFFECT},
     FillSpeechPage,
     nullptr},
    {"Movement",
     {IDC_OPTIONS_SEEK_INTRO, IDC_OPTIONS_SEEK_1S, IDC_OPTIONS_SEEK_5S, IDC_OPTIONS_SEEK_10S, IDC_OPTIONS_SEEK_30S,
      IDC_OPTIONS_SEEK_1M, IDC_OPTIONS_SEEK_5M, IDC_OPTIONS_SEEK_10M, IDC_OPTIONS_SEEK_30M, IDC_OPTIONS_SEEK_1H,
      IDC_OPTIONS_SEEK_1T, IDC_OPTIONS_SEEK_5T, IDC_OPTIONS_SEEK_10T, IDC_OPTIONS_SEEK_CHAPTER},
     FillMovementPage,
     nullptr},
    {"Global Hotkeys",
     {IDC_OPTIONS_HOTKEYS_ENABLED, IDC_OPTIONS_HOTKEYS_LABEL, IDC_OPTIONS_HOTKEYS_LIST, IDC_OPTIONS_HOTKEYS_ADD,
      IDC_OPTIONS_HOTKEYS_EDIT, IDC_OPTIONS_HOTKEYS_REMOVE},
     FillHotkeysPage,
     HandleHotkeysPageCommand},
    {"Effects",
     {IDC_OPTIONS_STREAM_INTRO, IDC_OPTIONS_CYCLE_VOLUME,    IDC_OPTIONS_CYCLE_PITCH,   IDC_OPTIONS_CYCLE_TEMPO,
      IDC_OPTIONS_CYCLE_RATE,   IDC_OPTIONS_RATE_STEP_LABEL, IDC_OPTIONS_RATE_STEP,     IDC_OPTIONS_DSP_INTRO,
      IDC_OPTIONS_REVERB_LABEL, IDC_OPTIONS_REVERB,          IDC_OPTIONS_ECHO,          IDC_OPTIONS_EQ,
      IDC_OPTIONS_COMPRESSOR,   IDC_OPTIONS_STEREO_WIDTH,    IDC_OPTIONS_CENTER_CANCEL, IDC_OPTIONS_CONVOLUTION,
      IDC_OPTIONS_SPATIAL,      IDC_OPTIONS_IR_FILE_LABEL,   IDC_OPTIONS_IR_FILE,       IDC_OPTIONS_IR_BROWSE},
     FillEffectsPage,
     HandleEffectsPageCommand},
    {"Advanced",
     {IDC_OPTIONS_BUFFER_INTRO, IDC_OPTIONS_BUFFER_LABEL, IDC_OPTIONS_BUFFER, IDC_OPTIONS_UPDATE_PERIOD_LABEL,
      IDC_OPTIONS_UPDATE_PERIOD, IDC_OPTIONS_BUFFER_HINT, IDC_OPTIONS_TEMPO_ALGORITHM_LABEL,
      IDC_OPTIONS_TEMPO_ALGORITHM, IDC_OPTIONS_EQ_INTRO, IDC_OPTIONS_EQ_BASS_LABEL, IDC_OPTIONS_EQ_BASS,
      IDC_OPTIONS_EQ_MID_LABEL, IDC_OPTIONS_EQ_MID, IDC_OPTIONS_EQ_TREBLE_LABEL, IDC_OPTIONS_EQ_TREBLE,
      IDC_OPTIONS_LEGACY_VOLUME, IDC_OPTIONS_NO_BATCH_DELAY, IDC_OPTIONS_RESET_ORDER},
     FillAdvancedPage,
     HandleAdvancedPageCommand},
    {"YouTube",
     {IDC_OPTIONS_API_KEY_LABEL, IDC_OPTIONS_API_KEY, IDC_OPTIONS_API_KEY_SOURCE, IDC_OPTIONS_API_KEY_HINT},
     FillYouTubePage,
     nullptr},
    {"SoundTouch",
     {IDC_OPTIONS_SOUNDTOUCH_INTRO, IDC_OPTIONS_ANTI_ALIAS, IDC_OPTIONS_AA_LENGTH_LABEL, IDC_OPTIONS_AA_LENGTH,
      IDC_OPTIONS_QUICK_ALGORITHM, IDC_OPTIONS_PREVENT_CLICK, IDC_OPTIONS_INTERPOLATION_LABEL,
      IDC_OPTIONS_INTERPOLATION, IDC_OPTIONS_SEQUENCE_LABEL, IDC_OPTIONS_SEQUENCE, IDC_OPTIONS_SEEK_WINDOW_LABEL,
      IDC_OPTIONS_SEEK_WINDOW, IDC_OPTIONS_OVERLAP_LABEL, IDC_OPTIONS_OVERLAP, IDC_OPTIONS_SOUNDTOUCH_HINT},
     FillSoundTouchPage,
     nullptr},
    {"Speedy",
     {IDC_OPTIONS_SPEEDY_INTRO, IDC_OPTIONS_SPEEDY_ABOUT, IDC_OPTIONS_SPEEDY_VOWELS, IDC_OPTIONS_SPEEDY_NONLINEAR},
     FillSpeedyPage,
     nullptr},
    {"Signalsmith",
     {IDC_OPTIONS_SIGNALSMITH_INTRO, IDC_OPTIONS_SIGNALSMITH_PRESET_LABEL, IDC_OPTIONS_SIGNALSMITH_PRESET,
      IDC_OPTIONS_TONALITY_LABEL, IDC_OPTIONS_TONALITY, IDC_OPTIONS_TONALITY_HINT, IDC_OPTIONS_TONALITY_VALUES},
     FillSignalsmithPage,
     nullptr},
    {"MIDI",
     {IDC_OPTIONS_MIDI_INTRO, IDC_OPTIONS_SOUNDFONT_LABEL, IDC_OPTIONS_SOUNDFONT, IDC_OPTIONS_SOUNDFONT_BROWSE,
      IDC_OPTIONS_MAX_VOICES_LABEL, IDC_OPTIONS_MAX_VOICES, IDC_OPTIONS_MAX_VOICES_HINT, IDC_OPTIONS_SINC_INTERP},
     FillMidiPage,
     HandleMidiPageCommand},
};

// All thirteen pages are filled on each call, whichever tab is showing.
void FillOptionsControls(HWND dialog)
{
    // fill is called without a check, so every entry must set it.
    for (const OptionsPage& page : gOptionsPages)
        page.fill(dialog);
}

// Pages without a handler are skipped. The first handler that returns true ends the search, so if
// two pages claimed one id, the earlier entry would win. False means no page wanted the command.
bool HandleOptionsPageCommand(HWND dialog, int id, int code)
{
    for (const OptionsPage& page : gOptionsPages)
        if (page.command && page.command(dialog, id, code))
            return true;
    return false;
}

// Runs the apply part of every page except Global Hotkeys, then writes the settings once.
void ApplyOptionsControls(HWND dialog)
{
    // Each part reads its controls just before it applies them. The output
    // is re-initialised early: it reopens what plays, and the later parts
    // (the volume, the effects, the legacy volume) act on that stream. The
    // legacy volume follows the effects, since turning it off attaches the
    // software volume to the chain they have just set. The language comes
    // last, as its message box runs a loop of its own, and the save writes
    // all of it.
    ApplyPlaybackSwitches(dialog);
    ApplyDownloadsPage(dialog);
    ApplyPlaybackSteps(dialog);
    ApplyOutputDevice(dialog);
    ApplyAmplification(dialog);
    ApplyMovementPage(dialog);
    ApplyFileTypes(dialog);
    ApplyEffectsPage(dialog);
    ApplyAdvancedPage(dialog);
    ApplyYouTubePage(dialog);
    // This also stores a recording folder that FillRecordingPage set to the Music folder, if the
    // edit still shows it.
    ApplyRecordingPage(dialog);
    ApplySpeechPage(dialog);
    ApplySoundTouchPage(dialog);
    ApplySpeedyPage(dialog);
    ApplySignalsmithPage(dialog);
    ApplyMidiPage(dialog);
    ApplyLanguage(dialog);
    SaveSettings();
}
