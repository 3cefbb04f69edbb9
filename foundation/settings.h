// Settings globals and the settings file (Velmora.ini).
//
// Every global below mirrors one key; LoadSettings fills them once at start,
// SaveSettings writes them all back. Owned by the UI thread; the audio
// threads read the single-word values without a lock (they see the old or
// the new value).
#pragma once

#include <string>

// [Playback]
extern std::wstring gDeviceName;
extern int gCurrentDevice;  // device in use, -1 = system default
extern int gRewindOnPauseMs;
extern bool gAllowAmplify;
extern bool gRememberState;
extern int gRememberPosMinutes;
extern bool gBringToFront;
extern bool gMinimizeToTray;
extern bool gLoadFolder;
extern bool gRegisterFileTypes;
extern float gVolumeStep;
extern bool gShowTitleInWindow;
extern float gVolume;
extern float gPitch;
extern float gTempo;
extern float gRate;
extern bool gShuffle;
extern bool gAutoAdvance;
extern int gRepeatMode;
extern bool gPlaylistFollow;
extern bool gCheckForUpdates;
extern bool gAllowMultipleInstances;
// [Advanced]
extern int gBufferSizeMs;
extern int gUpdatePeriodMs;
extern int gTempoAlgorithm;
extern bool gLegacyVolume;
extern bool gDisableBatchDelay;
extern float gEqBassFreq;
extern float gEqMidFreq;
extern float gEqTrebleFreq;
// [SoundTouch]
extern bool gSoundTouchAntiAlias;
extern int gSoundTouchAAFilterLength;
extern bool gSoundTouchQuickAlgorithm;
extern int gSoundTouchSequenceMs;
extern int gSoundTouchSeekWindowMs;
extern int gSoundTouchOverlapMs;
extern bool gSoundTouchPreventClick;
extern int gSoundTouchAlgorithm;
// [Speedy], [Signalsmith]
extern bool gSpeedyNonlinear;
extern int gSignalsmithPreset;
extern int gSignalsmithTonalityLimit;
// [Effects]
extern int gReverbAlgorithm;
extern bool gStreamParamInCycle[4];  // Volume, Pitch, Tempo, Rate
extern int gCurrentEffectSetting;
extern int gRateStepMode;
// [MIDI]
extern std::wstring gSoundFontPath;
extern int gMidiMaxVoices;
extern bool gMidiSincInterp;
// [YouTube]
extern std::wstring gYtdlpPath;
extern std::wstring gYouTubeApiKey;
// [Downloads]
extern std::wstring gDownloadsPath;
extern bool gOrganizeDownloadsByFeed;
// [Recording]
extern std::wstring gRecordingPath;
extern std::wstring gRecordingTemplate;
extern int gRecordingFormat;
extern int gRecordingBitrate;
// [Speech]
extern bool gSpeakTrackChange;
extern bool gSpeakVolume;
extern bool gSpeakEffect;
// [Movement]
constexpr int kSeekUnitCount = 12;
extern bool gSeekUnitEnabled[kSeekUnitCount];
extern bool gChapterSeek;
extern int gCurrentSeekUnit;
// [Video]
extern bool gHardwareDecoding;
extern std::wstring gVideoOutput;
// [General]
extern std::string gLanguageSetting;  // UTF-8

// Full path of the settings file, set by ResolveSettingsPath.
extern std::wstring gSettingsPath;

// Installed copy: %APPDATA%\Velmora\Velmora.ini; otherwise beside the
// executable. Computed afresh on every call.
std::wstring ResolveSettingsPath();
void LoadSettings();
void SaveSettings();

// The yt-dlp program as the settings loader finds it: our own kept copy,
// then the lib folder, then beside the executable, then the absolute
// folders of PATH. Empty when none exists.
std::wstring DetectYtdlpPath();

// The YouTube key is kept protected for the current user; these turn the
// stored form into the key and back. A plain value from an older file is
// accepted as it is.
std::wstring ProtectSecret(const std::wstring& plain);
std::wstring UnprotectSecret(const std::wstring& stored);
