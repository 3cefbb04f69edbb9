// The Options controls that map one to one onto a setting, shared by the
// dialog's opening and its OK. UI thread.
#pragma once

#include <windows.h>

#include <string>

#include "foundation/settings.h"

// Check boxes that only store their setting (no side effect).
struct OptionsCheck {
    int control;
    bool* setting;
};
inline const OptionsCheck gOptionsChecks[] = {
    {504, &gRememberState},
    {531, &gBringToFront},
    {532, &gLoadFolder},
    {539, &gMinimizeToTray},
    {507, &gShowTitleInWindow},
    {901, &gAutoAdvance},
    {904, &gPlaylistFollow},
    {998, &gCheckForUpdates},
    {999, &gAllowMultipleInstances},
    {982, &gOrganizeDownloadsByFeed},
    {840, &gSpeakTrackChange},
    {841, &gSpeakVolume},
    {842, &gSpeakEffect},
    {580, &gSoundTouchAntiAlias},
    {582, &gSoundTouchQuickAlgorithm},
    {586, &gSoundTouchPreventClick},
    {610, &gSpeedyNonlinear},
    {623, &gMidiSincInterp},
    {503, &gAllowAmplify},
    {548, &gRegisterFileTypes},
    {900, &gChapterSeek},
    {577, &gDisableBatchDelay},
};
// The first rows store on OK without anything else happening; the rest
// (from 503 on) are read by their own OK step.
constexpr size_t kPlainOptionsChecks = 18;

// Text edits and the most characters each keeps.
struct OptionsText {
    int control;
    std::wstring* setting;
    int limit;
};
inline const OptionsText gOptionsTexts[] = {
    {980, &gDownloadsPath, 259},     {762, &gYouTubeApiKey, 511}, {830, &gRecordingPath, 511},
    {832, &gRecordingTemplate, 511}, {620, &gSoundFontPath, 259},
};

// gSeekUnitEnabled 0..11 and the effect slots 1..7 (index 0 unused).
inline const int kSeekUnitControls[kSeekUnitCount] = {510, 511, 512, 513, 514, 515, 516, 545, 546, 517, 518, 519};
inline const int kEffectSlotControls[8] = {0, 561, 562, 563, 564, 565, 920, 566};

inline void SetCheck(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
inline bool GetCheck(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
