/*
 * Defines the settings globals and builds the table that ties each of them to its key in the
 * settings file. Small builders, one per SettingKind, fill all twelve SettingKey fields, so each
 * row in the table gives only the section, key, target, default and, where needed, a range and a
 * format. The Relaxed overloads set the `relaxed` flag, so whoever reads a row treats the target
 * as the Relaxed wrapper and not as a plain value. BuildSettingKeyTable lists the fixed keys
 * first, then appends the seek-unit and stream-parameter flags by looping over parallel arrays, so
 * each key array and its target array must keep the same length and index order.
 */
#include "foundation/settings_keys.h"

#include "foundation/settings.h"

// The settings globals with their built-in defaults. Owner: the UI thread,
// which alone writes them (LoadSettings, the Options dialog, the commands);
// the mixing thread reads the two Relaxed ones (gVolume, gLegacyVolume)
// without a lock (foundation/settings.h).
std::wstring gDeviceName;
// Has no row in BuildSettingKeyTable, unlike the name string above it.
int gCurrentDevice = -1;
int gRewindOnPauseMs = 0;
bool gAllowAmplify = false;
bool gRememberState = false;
int gRememberPosMinutes = 0;
bool gBringToFront = true;
bool gMinimizeToTray = true;
bool gLoadFolder = false;
bool gRegisterFileTypes = false;
// The table's default for this key is 2, a whole percent, while this initialiser and the clamp
// bounds (0.01 to 0.25) are fractions. The two defaults must stay in step: 2 percent is 0.02.
float gVolumeStep = 0.02f;
bool gShowTitleInWindow = true;
Relaxed<float> gVolume{1.0f};
float gPitch = 0.0f;
float gTempo = 0.0f;
float gRate = 1.0f;
bool gShuffle = false;
bool gAutoAdvance = true;
int gRepeatMode = 0;
bool gPlaylistFollow = true;
bool gCheckForUpdates = true;
bool gAllowMultipleInstances = false;
int gBufferSizeMs = 500;
int gUpdatePeriodMs = 100;
int gTempoAlgorithm = 0;
Relaxed<bool> gLegacyVolume{false};
bool gDisableBatchDelay = false;
float gEqBassFreq = 50.0f;
float gEqMidFreq = 1000.0f;
float gEqTrebleFreq = 12000.0f;
bool gSoundTouchAntiAlias = true;
int gSoundTouchAAFilterLength = 32;
bool gSoundTouchQuickAlgorithm = false;
int gSoundTouchSequenceMs = 82;
int gSoundTouchSeekWindowMs = 28;
int gSoundTouchOverlapMs = 8;
bool gSoundTouchPreventClick = false;
int gSoundTouchAlgorithm = 1;
bool gSpeedyNonlinear = true;
int gSignalsmithPreset = 0;
int gSignalsmithTonalityLimit = 0;
int gReverbAlgorithm = 0;
bool gStreamParamInCycle[4] = {true, false, false, false};
int gCurrentEffectSetting = 0;
int gRateStepMode = 0;
std::wstring gSoundFontPath;
int gMidiMaxVoices = 128;
bool gMidiSincInterp = false;
std::wstring gYtdlpPath;
std::wstring gYouTubeApiKey;
std::wstring gDownloadsPath;
bool gOrganizeDownloadsByFeed = false;
std::wstring gRecordingPath;
std::wstring gRecordingTemplate = L"%Y-%m-%d_%H-%M-%S";
int gRecordingFormat = 0;
int gRecordingBitrate = 192;
bool gSpeakTrackChange = false;
bool gSpeakVolume = true;
bool gSpeakEffect = true;
bool gSeekUnitEnabled[kSeekUnitCount] = {false, true,  false, false, false, false,
                                         false, false, false, false, false, false};
bool gChapterSeek = true;
int gCurrentSeekUnit = 1;
bool gHardwareDecoding = true;
std::wstring gVideoOutput = L"gpu";
bool gYouTubeVideoMode = false;
// Has no row in BuildSettingKeyTable.
std::string gLanguageSetting = "en";

namespace {

using Kind = SettingKind;
using Range = SettingRange;
using Key = SettingKey;

const wchar_t* const kSeekKeys[kSeekUnitCount] = {L"Seek1s", L"Seek5s", L"Seek10s", L"Seek30s",
                                                  L"Seek1m", L"Seek5m", L"Seek10m", L"Seek30m",
                                                  L"Seek1h", L"Seek1t", L"Seek5t",  L"Seek10t"};
const wchar_t* const kStreamParamKeys[4] = {L"Volume", L"Pitch", L"Tempo", L"Rate"};

// A bool default is stored in the double `fallback` field as 1.0 or 0.0. The text fallback, format
// and buffer size stay empty.
Key B(const wchar_t* s, const wchar_t* k, bool* t, bool d)
{
    return {s, k, Kind::Bool, t, false, d ? 1.0 : 0.0, nullptr, Range::None, 0, 0, nullptr, 0};
}
Key B(const wchar_t* s, const wchar_t* k, Relaxed<bool>* t, bool d)
{
    return {s, k, Kind::Bool, t, true, d ? 1.0 : 0.0, nullptr, Range::None, 0, 0, nullptr, 0};
}
// When the range is None, `lo` and `hi` stay 0 and mean nothing. Rows that pass a range must also
// pass both bounds.
Key I(const wchar_t* s, const wchar_t* k, int* t, int d, Range r = Range::None, double lo = 0, double hi = 0)
{
    return {s, k, Kind::Int, t, false, double(d), nullptr, r, lo, hi, nullptr, 0};
}
// Percent rows always clamp. The default `d` is a whole percent, while `lo` and `hi` are in the
// units of the float target (see gVolumeStep).
Key P(const wchar_t* s, const wchar_t* k, float* t, int d, double lo, double hi)
{
    return {s, k, Kind::Percent, t, false, double(d), nullptr, Range::Clamp, lo, hi, nullptr, 0};
}
Key P(const wchar_t* s, const wchar_t* k, Relaxed<float>* t, int d, double lo, double hi)
{
    return {s, k, Kind::Percent, t, true, double(d), nullptr, Range::Clamp, lo, hi, nullptr, 0};
}
// A decimal's default is given as text (`d`, for example L"1.0") in fallbackText, and the numeric
// `fallback` is left at 0. The printf format `f`, for example "%.2f" for Rate, sets the written
// form.
Key D(const wchar_t* s, const wchar_t* k, float* t, const wchar_t* d, const char* f, Range r = Range::None,
      double lo = 0, double hi = 0)
{
    return {s, k, Kind::Decimal, t, false, 0, d, r, lo, hi, f, 0};
}
// Serves both Text and Secret rows. `n` goes into bufferChars, so a path row with 260 keeps at
// most 259 characters.
Key T(const wchar_t* s, const wchar_t* k, std::wstring* t, const wchar_t* d, size_t n, Kind kind = Kind::Text)
{
    return {s, k, kind, t, false, 0, d, Range::None, 0, 0, nullptr, n};
}

}  // namespace

std::vector<SettingKey> BuildSettingKeyTable()
{
    // Each row's default must match its global's initialiser above, because the two are written
    // separately. The same key name may appear in different sections, for example Volume under
    // Playback, Speech and Effects, and path under Downloads and Recording, since each row carries
    // its own section. ApiKey is the only Secret row in the table. Rows without a range, such as
    // RememberPosMinutes or Bitrate, accept any integer.
    std::vector<Key> keys = {
        T(L"Playback", L"DeviceName", &gDeviceName, L"", 256),
        I(L"Playback", L"RewindOnPauseMs", &gRewindOnPauseMs, 0, Range::NonNegative),
        B(L"Playback", L"AllowAmplify", &gAllowAmplify, false),
        B(L"Playback", L"RememberState", &gRememberState, false),
        I(L"Playback", L"RememberPosMinutes", &gRememberPosMinutes, 0),
        B(L"Playback", L"BringToFront", &gBringToFront, true),
        B(L"Playback", L"MinimizeToTray", &gMinimizeToTray, true),
        B(L"Playback", L"LoadFolder", &gLoadFolder, false),
        B(L"Playback", L"RegisterFileTypes", &gRegisterFileTypes, false),
        P(L"Playback", L"VolumeStep", &gVolumeStep, 2, 0.01, 0.25),
        B(L"Playback", L"ShowTitleInWindow", &gShowTitleInWindow, true),
        P(L"Playback", L"Volume", &gVolume, 100, 0.0, 1.0),  // upper bound set at load time
        D(L"Playback", L"Pitch", &gPitch, L"0", "%.1f", Range::Clamp, -12, 12),
        D(L"Playback", L"Tempo", &gTempo, L"0", "%.1f", Range::Clamp, -75, 200),
        D(L"Playback", L"Rate", &gRate, L"1.0", "%.2f", Range::Clamp, 0.25, 4),
        I(L"Advanced", L"BufferSize", &gBufferSizeMs, 500, Range::Clamp, 100, 5000),
        I(L"Advanced", L"UpdatePeriod", &gUpdatePeriodMs, 100, Range::Clamp, 5, 500),
        I(L"Advanced", L"TempoAlgorithm", &gTempoAlgorithm, 0, Range::ZeroOutside, 0, 2),
        B(L"Advanced", L"LegacyVolume", &gLegacyVolume, false),
        B(L"Advanced", L"DisableBatchDelay", &gDisableBatchDelay, false),
        B(L"SoundTouch", L"AntiAliasFilter", &gSoundTouchAntiAlias, true),
        I(L"SoundTouch", L"AAFilterLength", &gSoundTouchAAFilterLength, 32, Range::Clamp, 8, 128),
        B(L"SoundTouch", L"QuickAlgorithm", &gSoundTouchQuickAlgorithm, false),
        I(L"SoundTouch", L"SequenceMs", &gSoundTouchSequenceMs, 82, Range::Clamp, 0, 200),
        I(L"SoundTouch", L"SeekWindowMs", &gSoundTouchSeekWindowMs, 28, Range::Clamp, 0, 100),
        I(L"SoundTouch", L"OverlapMs", &gSoundTouchOverlapMs, 8, Range::Clamp, 0, 50),
        B(L"SoundTouch", L"PreventClick", &gSoundTouchPreventClick, false),
        I(L"SoundTouch", L"Algorithm", &gSoundTouchAlgorithm, 1, Range::Clamp, 0, 2),
        B(L"Speedy", L"NonlinearSpeedup", &gSpeedyNonlinear, true),
        I(L"Signalsmith", L"Preset", &gSignalsmithPreset, 0, Range::Clamp, 0, 1),
        I(L"Signalsmith", L"TonalityLimit", &gSignalsmithTonalityLimit, 0, Range::Clamp, 0, 20000),
        I(L"Effects", L"ReverbAlgorithm", &gReverbAlgorithm, 0, Range::Clamp, 0, 3),
        T(L"MIDI", L"SoundFont", &gSoundFontPath, L"", 260),
        I(L"MIDI", L"MaxVoices", &gMidiMaxVoices, 128, Range::Clamp, 1, 1000),
        B(L"MIDI", L"SincInterp", &gMidiSincInterp, false),
        D(L"Advanced", L"EQBassFreq", &gEqBassFreq, L"50", "%.1f"),
        D(L"Advanced", L"EQMidFreq", &gEqMidFreq, L"1000", "%.1f"),
        D(L"Advanced", L"EQTrebleFreq", &gEqTrebleFreq, L"12000", "%.1f"),
        T(L"YouTube", L"YtdlpPath", &gYtdlpPath, L"", 512),
        T(L"YouTube", L"ApiKey", &gYouTubeApiKey, L"", 512, Kind::Secret),
        T(L"Downloads", L"Path", &gDownloadsPath, L"", 512),
        B(L"Downloads", L"OrganizeByFeed", &gOrganizeDownloadsByFeed, false),
        T(L"Recording", L"Path", &gRecordingPath, L"", 512),
        T(L"Recording", L"Template", &gRecordingTemplate, L"%Y-%m-%d_%H-%M-%S", 512),
        I(L"Recording", L"Format", &gRecordingFormat, 0, Range::Clamp, 0, 3),
        I(L"Recording", L"Bitrate", &gRecordingBitrate, 192),
        B(L"Speech", L"TrackChange", &gSpeakTrackChange, false),
        B(L"Speech", L"Volume", &gSpeakVolume, true),
        B(L"Speech", L"Effect", &gSpeakEffect, true),
        B(L"Playback", L"Shuffle", &gShuffle, false),
        B(L"Playback", L"AutoAdvance", &gAutoAdvance, true),
        I(L"Playback", L"RepeatMode", &gRepeatMode, 0, Range::ZeroOutside, 0, 2),
        B(L"Playback", L"PlaylistFollow", &gPlaylistFollow, true),
        B(L"Playback", L"CheckForUpdates", &gCheckForUpdates, true),
        B(L"Playback", L"AllowMultipleInstances", &gAllowMultipleInstances, false),
    };
    // Appends the twelve Movement flags in kSeekKeys order, after all the fixed rows. Only the
    // second unit (Seek5s) defaults to on.
    for (int i = 0; i < kSeekUnitCount; ++i)
        keys.push_back(B(L"Movement", kSeekKeys[i], &gSeekUnitEnabled[i], i == 1));
    keys.push_back(B(L"Movement", L"ChapterSeek", &gChapterSeek, true));
    // Has no range, so any integer stored here is taken as it stands.
    keys.push_back(I(L"Movement", L"CurrentSeek", &gCurrentSeekUnit, 1));
    // Appends the four Effects flags Volume, Pitch, Tempo and Rate, and only Volume defaults to
    // on.
    for (int i = 0; i < 4; ++i)
        keys.push_back(B(L"Effects", kStreamParamKeys[i], &gStreamParamInCycle[i], i == 0));
    keys.push_back(I(L"Effects", L"CurrentEffect", &gCurrentEffectSetting, 0));
    keys.push_back(I(L"Effects", L"RateStepMode", &gRateStepMode, 0, Range::ZeroOutside, 0, 1));
    keys.push_back(B(L"Video", L"HardwareDecoding", &gHardwareDecoding, true));
    keys.push_back(T(L"Video", L"VideoOutput", &gVideoOutput, L"gpu", 64));
    keys.push_back(B(L"YouTube", L"VideoMode", &gYouTubeVideoMode, false));
    // Builds a fresh vector on every call. Its target pointers point at the globals above, which
    // live for the whole program.
    return keys;
}
