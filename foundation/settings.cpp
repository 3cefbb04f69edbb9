#include "foundation/settings.h"

#include <windows.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/localisation.h"
#include "foundation/paths.h"
#include "foundation/playback_state.h"
#include "foundation/profile.h"
#include "foundation/text.h"
#include "online/youtube_state.h"

std::wstring gDeviceName;
int gCurrentDevice = -1;
int gRewindOnPauseMs = 0;
bool gAllowAmplify = false;
bool gRememberState = false;
int gRememberPosMinutes = 0;
bool gBringToFront = true;
bool gMinimizeToTray = true;
bool gLoadFolder = false;
bool gRegisterFileTypes = false;
float gVolumeStep = 0.02f;
bool gShowTitleInWindow = true;
float gVolume = 1.0f;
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
bool gLegacyVolume = false;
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
bool gSeekUnitEnabled[kSeekUnitCount] = {false, true, false, false, false, false,
                                         false, false, false, false, false, false};
bool gChapterSeek = true;
int gCurrentSeekUnit = 1;
bool gHardwareDecoding = true;
std::wstring gVideoOutput = L"gpu";
std::string gLanguageSetting = "en";
std::wstring gSettingsPath;

namespace {

enum class Kind { Bool, Int, Percent, Decimal, Text, Secret };
// How an out-of-range number is brought back.
enum class Range { None, Clamp, ZeroOutside, NonNegative };

struct Key {
    const wchar_t* section;
    const wchar_t* name;
    Kind kind;
    void* target;
    double fallback;  // numbers
    const wchar_t* fallbackText;  // decimals and texts
    Range range;
    double low, high;
    const char* format;  // decimals
    size_t bufferChars;  // texts
};

const wchar_t* const kSeekKeys[kSeekUnitCount] = {L"Seek1s", L"Seek5s", L"Seek10s", L"Seek30s",
                                                  L"Seek1m", L"Seek5m", L"Seek10m", L"Seek30m",
                                                  L"Seek1h", L"Seek1t", L"Seek5t", L"Seek10t"};
const wchar_t* const kStreamParamKeys[4] = {L"Volume", L"Pitch", L"Tempo", L"Rate"};

Key B(const wchar_t* s, const wchar_t* k, bool* t, bool d)
{
    return {s, k, Kind::Bool, t, d ? 1.0 : 0.0, nullptr, Range::None, 0, 0, nullptr, 0};
}
Key I(const wchar_t* s, const wchar_t* k, int* t, int d, Range r = Range::None, double lo = 0, double hi = 0)
{
    return {s, k, Kind::Int, t, double(d), nullptr, r, lo, hi, nullptr, 0};
}
Key P(const wchar_t* s, const wchar_t* k, float* t, int d, double lo, double hi)
{
    return {s, k, Kind::Percent, t, double(d), nullptr, Range::Clamp, lo, hi, nullptr, 0};
}
Key D(const wchar_t* s, const wchar_t* k, float* t, const wchar_t* d, const char* f, Range r = Range::None,
      double lo = 0, double hi = 0)
{
    return {s, k, Kind::Decimal, t, 0, d, r, lo, hi, f, 0};
}
Key T(const wchar_t* s, const wchar_t* k, std::wstring* t, const wchar_t* d, size_t n,
      Kind kind = Kind::Text)
{
    return {s, k, kind, t, 0, d, Range::None, 0, 0, nullptr, n};
}

// All keys in the order they are read and written. Keys whose load or save
// needs more than a clamp are handled around the table walk.
std::vector<Key> BuildKeyTable()
{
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
    for (int i = 0; i < kSeekUnitCount; ++i)
        keys.push_back(B(L"Movement", kSeekKeys[i], &gSeekUnitEnabled[i], i == 1));
    keys.push_back(B(L"Movement", L"ChapterSeek", &gChapterSeek, true));
    keys.push_back(I(L"Movement", L"CurrentSeek", &gCurrentSeekUnit, 1));
    for (int i = 0; i < 4; ++i)
        keys.push_back(B(L"Effects", kStreamParamKeys[i], &gStreamParamInCycle[i], i == 0));
    keys.push_back(I(L"Effects", L"CurrentEffect", &gCurrentEffectSetting, 0));
    keys.push_back(I(L"Effects", L"RateStepMode", &gRateStepMode, 0, Range::ZeroOutside, 0, 1));
    // The effect, recent-file and playback sections are written here.
    keys.push_back(B(L"Video", L"HardwareDecoding", &gHardwareDecoding, true));
    keys.push_back(T(L"Video", L"VideoOutput", &gVideoOutput, L"gpu", 64));
    return keys;
}

double Bound(double value, const Key& key)
{
    switch (key.range) {
    case Range::Clamp:
        return std::clamp(value, key.low, key.high);
    case Range::ZeroOutside:
        return (value < key.low || value > key.high) ? 0 : value;
    case Range::NonNegative:
        return value < 0 ? 0 : value;
    case Range::None:
        break;
    }
    return value;
}

void LoadKey(const Key& key, const std::wstring& file)
{
    switch (key.kind) {
    case Kind::Bool:
        *static_cast<bool*>(key.target) =
            ProfileGetInt(key.section, key.name, static_cast<int>(key.fallback), file) != 0;
        break;
    case Kind::Int:
        *static_cast<int*>(key.target) = static_cast<int>(
            Bound(ProfileGetInt(key.section, key.name, static_cast<int>(key.fallback), file), key));
        break;
    case Kind::Percent: {
        Key bounded = key;
        if (key.target == &gVolume && gAllowAmplify)
            bounded.high = 4.0;
        int raw = ProfileGetInt(key.section, key.name, static_cast<int>(key.fallback), file);
        *static_cast<float*>(key.target) = static_cast<float>(Bound(raw / 100.0, bounded));
        break;
    }
    case Kind::Decimal: {
        std::wstring text = ProfileGetString(key.section, key.name, key.fallbackText, 32, file);
        *static_cast<float*>(key.target) = static_cast<float>(Bound(ParseDecimal(text), key));
        break;
    }
    case Kind::Text:
        *static_cast<std::wstring*>(key.target) =
            ProfileGetString(key.section, key.name, key.fallbackText, key.bufferChars, file);
        break;
    case Kind::Secret:
        *static_cast<std::wstring*>(key.target) =
            UnprotectSecret(ProfileGetString(key.section, key.name, key.fallbackText, 2048, file));
        break;
    }
}

std::wstring FormatKey(const Key& key)
{
    wchar_t buffer[32];
    switch (key.kind) {
    case Kind::Bool:
        return *static_cast<bool*>(key.target) ? L"1" : L"0";
    case Kind::Int:
        swprintf(buffer, 32, L"%d", *static_cast<int*>(key.target));
        return buffer;
    case Kind::Percent:
        swprintf(buffer, 32, L"%d", static_cast<int>(*static_cast<float*>(key.target) * 100 + 0.5f));
        return buffer;
    case Kind::Decimal: {
        char narrow[32];
        snprintf(narrow, sizeof narrow, key.format, static_cast<double>(*static_cast<float*>(key.target)));
        return Utf8ToWide(narrow);
    }
    case Kind::Text:
        return *static_cast<std::wstring*>(key.target);
    case Kind::Secret:
        return ProtectSecret(*static_cast<std::wstring*>(key.target));
    }
    return std::wstring();
}

void NormaliseSeekUnit()
{
    if (gCurrentSeekUnit >= 0 && gCurrentSeekUnit < kSeekUnitCount && gSeekUnitEnabled[gCurrentSeekUnit])
        return;
    gCurrentSeekUnit = 1;
    for (int i = 0; i < kSeekUnitCount; ++i) {
        if (gSeekUnitEnabled[i]) {
            gCurrentSeekUnit = i;
            break;
        }
    }
}

void NormaliseCurrentEffect()
{
    if (gCurrentEffectSetting >= 0 && gCurrentEffectSetting < 4 && gStreamParamInCycle[gCurrentEffectSetting])
        return;
    gCurrentEffectSetting = 0;
    for (int i = 0; i < 4; ++i) {
        if (gStreamParamInCycle[i]) {
            gCurrentEffectSetting = i;
            break;
        }
    }
}

const wchar_t kSecretMarker[] = L"dpapi:";

}  // namespace

std::wstring ProtectSecret(const std::wstring& plain)
{
    if (plain.empty())
        return plain;
    DATA_BLOB in{static_cast<DWORD>(plain.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Velmora", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::wstring();  // never fall back to writing the key in the clear
    DWORD chars = 0;
    std::wstring result;
    if (CryptBinaryToStringW(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr,
                             &chars)) {
        std::wstring encoded(chars, L'\0');
        if (CryptBinaryToStringW(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF,
                                 encoded.data(), &chars)) {
            encoded.resize(chars);
            result = kSecretMarker + encoded;
        }
    }
    LocalFree(out.pbData);
    return result;
}

std::wstring UnprotectSecret(const std::wstring& stored)
{
    size_t markerLength = wcslen(kSecretMarker);
    if (stored.compare(0, markerLength, kSecretMarker) != 0)
        return stored;  // a plain key from an older file
    std::wstring encoded = stored.substr(markerLength);
    DWORD bytes = 0;
    if (!CryptStringToBinaryW(encoded.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &bytes, nullptr, nullptr))
        return std::wstring();
    std::vector<BYTE> blob(bytes);
    if (!CryptStringToBinaryW(encoded.c_str(), 0, CRYPT_STRING_BASE64, blob.data(), &bytes, nullptr, nullptr))
        return std::wstring();
    DATA_BLOB in{bytes, blob.data()};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::wstring();
    std::wstring plain(reinterpret_cast<wchar_t*>(out.pbData), out.cbData / sizeof(wchar_t));
    LocalFree(out.pbData);
    return plain;
}

std::wstring ResolveSettingsPath()
{
    wchar_t folder[MAX_PATH] = {};
    if (IsInstalledCopy() && SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder))) {
        std::wstring path = std::wstring(folder) + L"\\Velmora";
        CreateDirectoryW(path.c_str(), nullptr);
        gSettingsPath = path + L"\\Velmora.ini";
        return gSettingsPath;
    }
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    size_t pos = path.find_last_of(L"\\/");
    if (pos != std::wstring::npos)
        path.resize(pos + 1);
    gSettingsPath = path + L"Velmora.ini";
    return gSettingsPath;
}

static bool IsExistingFile(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring DetectYtdlpPath()
{
    std::vector<std::wstring> candidates;
    wchar_t local[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local)))
        candidates.push_back(std::wstring(local) + L"\\Velmora\\yt-dlp.exe");
    std::wstring exeFolder = GetExecutableFolder();
    if (!exeFolder.empty()) {
        candidates.push_back(exeFolder + L"\\lib\\yt-dlp.exe");
        candidates.push_back(exeFolder + L"\\yt-dlp.exe");
    }
    for (const auto& candidate : candidates)
        if (IsExistingFile(candidate))
            return candidate;

    // The search path, but only its absolute folders: a program must never be
    // picked up from whatever the current directory happens to be.
    DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (needed == 0)
        return std::wstring();
    std::wstring pathVar(needed, L'\0');
    pathVar.resize(GetEnvironmentVariableW(L"PATH", pathVar.data(), needed));
    size_t start = 0;
    while (start <= pathVar.size()) {
        size_t end = pathVar.find(L';', start);
        if (end == std::wstring::npos)
            end = pathVar.size();
        std::wstring entry = pathVar.substr(start, end - start);
        start = end + 1;
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"')
            entry = entry.substr(1, entry.size() - 2);
        bool absolute = (entry.size() >= 3 && entry[1] == L':' && (entry[2] == L'\\' || entry[2] == L'/')) ||
                        (entry.size() >= 2 && entry[0] == L'\\' && entry[1] == L'\\');
        if (!absolute)
            continue;
        if (entry.back() != L'\\' && entry.back() != L'/')
            entry += L'\\';
        std::wstring candidate = entry + L"yt-dlp.exe";
        if (IsExistingFile(candidate)) {
            wchar_t full[MAX_PATH];
            DWORD n = GetFullPathNameW(candidate.c_str(), MAX_PATH, full, nullptr);
            return (n > 0 && n < MAX_PATH) ? std::wstring(full) : candidate;
        }
    }
    return std::wstring();
}

void LoadSettings()
{
    std::wstring file = ResolveSettingsPath();
    for (const Key& key : BuildKeyTable())
        LoadKey(key, file);

    gCurrentDevice = -1;
    NormaliseSeekUnit();
    NormaliseCurrentEffect();

    // The stored path only tells where yt-dlp was; it is looked for afresh.
    gYtdlpPath = DetectYtdlpPath();

    SetYouTubeVideoMode(ProfileGetInt(L"YouTube", L"VideoMode", 0, file) != 0);

    std::wstring language = ProfileGetString(L"General", L"Language", L"", 8, file);
    if (!language.empty()) {
        std::string utf8 = WideToUtf8(language);
        if (utf8.size() > 7)
            utf8.resize(7);
        gLanguageSetting = utf8;
    } else {
        gLanguageSetting = DetectUiLanguage();
    }
    SetUiLanguage(gLanguageSetting);
}

void SaveSettings()
{
    std::wstring file = ResolveSettingsPath();
    for (const Key& key : BuildKeyTable()) {
        if (key.section == std::wstring(L"Video") && key.name == std::wstring(L"HardwareDecoding"))
            WriteEffectSettingsAndRecentFiles(file);
        std::wstring value = FormatKey(key);
        // A key that cannot be protected is left as the file has it rather
        // than written in the clear or lost.
        if (key.kind == Kind::Secret && value.empty() && !static_cast<std::wstring*>(key.target)->empty())
            continue;
        ProfileWriteString(key.section, key.name, value, file);
    }
    ProfileWriteString(L"YouTube", L"VideoMode", GetYouTubeVideoMode() ? L"1" : L"0", file);
    std::wstring language = Utf8ToWide(gLanguageSetting);
    if (language.size() > 7)
        language.resize(7);
    ProfileWriteString(L"General", L"Language", language, file);
}
