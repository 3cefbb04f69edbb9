// Settings globals and the settings file (Velmora.ini).
//
// Every global below mirrors one key (foundation/settings_keys.cpp holds the
// table); LoadSettings fills them once at start, SaveSettings writes them all
// back. Owned by the UI thread, which alone writes them. Of the audio
// engine's threads only the mixing thread reads any: gVolume and
// gLegacyVolume (the software volume), which may change while it runs, so
// those two are Relaxed; the end-of-stream callback leaves auto-advance and
// the repeat mode to the UI thread. Other modules keep their own sections in
// the same file and write them through foundation/settings_file.h.
#pragma once

#include <string>

#include "foundation/relaxed.h"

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
extern Relaxed<float> gVolume;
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
extern Relaxed<bool> gLegacyVolume;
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
// Written only through SetYtdlpPath; threads other than the UI thread read
// it through GetYtdlpPath (foundation/ytdlp_location.h).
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
// [YouTube] VideoMode: YouTube plays with its picture (online/ reads it).
extern bool gYouTubeVideoMode;
// [General]
extern std::string gLanguageSetting;  // UTF-8

// Full path of the settings file, set by ResolveSettingsPath.
extern std::wstring gSettingsPath;

// Installed copy: %APPDATA%\Velmora\Velmora.ini; otherwise beside the
// executable. Computed afresh on every call.
std::wstring ResolveSettingsPath();
// Reads the settings file once into memory and every key into its global.
void LoadSettings();
// Puts every key of the table into the settings document (no disk write).
void WriteSettings();
// WriteSettings, then the whole settings file, with every other module's
// sections as they stand in memory, is written in one step.
void SaveSettings();
