// The Options dialog's 13 pages: which controls each shows, how it fills
// them, the buttons and lists of its own that act before OK, and the parts
// of OK each applies (the order of those parts is in ApplyOptionsControls,
// options_pages.cpp). UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

constexpr int kOptionsPageCount = 13;

struct OptionsPage {
    const char* tab;            // translation key of the tab text
    std::vector<int> controls;  // in the template's order, labels first
    void (*fill)(HWND dialog);
    // The page's own buttons and lists; false for a control of another page.
    bool (*command)(HWND dialog, int id, int code);
};
extern const OptionsPage gOptionsPages[kOptionsPageCount];

// Playback, Movement and Speech (shell/options_page_playback.cpp).
void FillPlaybackPage(HWND dialog);
void ApplyPlaybackSwitches(HWND dialog);
void ApplyPlaybackSteps(HWND dialog);
void ApplyOutputDevice(HWND dialog);
void ApplyAmplification(HWND dialog);
void ApplyFileTypes(HWND dialog);
void ApplyLanguage(HWND dialog);
void FillMovementPage(HWND dialog);
void ApplyMovementPage(HWND dialog);
void FillSpeechPage(HWND dialog);
void ApplySpeechPage(HWND dialog);

// Recording, Downloads and YouTube (shell/options_page_recording.cpp).
void FillRecordingPage(HWND dialog);
void ApplyRecordingPage(HWND dialog);
bool HandleRecordingPageCommand(HWND dialog, int id, int code);
void FillDownloadsPage(HWND dialog);
void ApplyDownloadsPage(HWND dialog);
bool HandleDownloadsPageCommand(HWND dialog, int id, int code);
void FillYouTubePage(HWND dialog);
void ApplyYouTubePage(HWND dialog);

// Global Hotkeys (shell/options_page_hotkeys.cpp): every change takes
// effect and is saved at once, whatever button closes the dialog.
void FillHotkeysPage(HWND dialog);
bool HandleHotkeysPageCommand(HWND dialog, int id, int code);

// Effects and Advanced (shell/options_page_effects.cpp).
void FillEffectsPage(HWND dialog);
void ApplyEffectsPage(HWND dialog);
bool HandleEffectsPageCommand(HWND dialog, int id, int code);
void FillAdvancedPage(HWND dialog);
void ApplyAdvancedPage(HWND dialog);
bool HandleAdvancedPageCommand(HWND dialog, int id, int code);

// SoundTouch, Speedy, Signalsmith and MIDI (shell/options_page_processors.cpp).
void FillSoundTouchPage(HWND dialog);
void ApplySoundTouchPage(HWND dialog);
void FillSpeedyPage(HWND dialog);
void ApplySpeedyPage(HWND dialog);
void FillSignalsmithPage(HWND dialog);
void ApplySignalsmithPage(HWND dialog);
void FillMidiPage(HWND dialog);
void ApplyMidiPage(HWND dialog);
bool HandleMidiPageCommand(HWND dialog, int id, int code);

// A button that has acted gives the focus to the control that shows what
// it did, so that the default button, OK, is Enter again.
void FocusOptionsControl(HWND dialog, int control);

// The dialog's pickers (shell/options_dialog.cpp), which tests replace:
// false when cancelled. `button` is the id of the button that asked;
// `field`, the control that shows the choice, has the focus afterwards.
bool PickOptionsFolder(HWND dialog, int button, int field, const char* title, std::wstring* path);
// `label` and `patterns` make the one filter.
bool PickOptionsFile(HWND dialog, int button, int field, const wchar_t* label, const wchar_t* patterns,
                     const char* title, std::wstring* path);
