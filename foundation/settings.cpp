/*
 * Loads and saves every setting listed in the key table through the in-memory settings document.
 * Each key names a section, a key and a typed target through a void pointer. LoadKey reads,
 * converts and bounds the value into its global; FormatKey turns the global back into text.
 * LoadSettings reads the whole file first, then every key, then repairs the values that depend on
 * other keys. SaveSettings puts every key into the document and commits it in one write.
 */
#include "foundation/settings.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

#include "foundation/localisation.h"
#include "foundation/paths.h"
#include "foundation/profile.h"
#include "foundation/secret_store.h"
#include "foundation/settings_file.h"
#include "foundation/settings_keys.h"
#include "foundation/text.h"
#include "foundation/ytdlp_location.h"

std::wstring gSettingsPath;

namespace {

using Kind = SettingKind;
using Range = SettingRange;

// Clamp pins to the range, ZeroOutside turns an out-of-range value into 0, and NonNegative only
// lifts negatives. With low 1 and high 10, a value of 12 gives 10, 0 and 12 respectively.
double Bound(double value, const SettingKey& key)
{
    switch (key.range) {
    case Range::Clamp: return std::clamp(value, key.low, key.high);
    case Range::ZeroOutside: return (value < key.low || value > key.high) ? 0 : value;
    case Range::NonNegative: return value < 0 ? 0 : value;
    case Range::None: break;
    }
    return value;
}

// The key's relaxed flag must match its target's real type: Relaxed<bool> or a plain bool. The
// cast is chosen from that flag alone.
void StoreBool(const SettingKey& key, bool value)
{
    if (key.relaxed)
        *static_cast<Relaxed<bool>*>(key.target) = value;
    else
        *static_cast<bool*>(key.target) = value;
}

bool ReadBool(const SettingKey& key)
{
    return key.relaxed ? static_cast<Relaxed<bool>*>(key.target)->Load() : *static_cast<bool*>(key.target);
}

void StoreFloat(const SettingKey& key, double value)
{
    if (key.relaxed)
        *static_cast<Relaxed<float>*>(key.target) = static_cast<float>(value);
    else
        *static_cast<float*>(key.target) = static_cast<float>(value);
}

float ReadFloat(const SettingKey& key)
{
    return key.relaxed ? static_cast<Relaxed<float>*>(key.target)->Load() : *static_cast<float*>(key.target);
}

void LoadKey(const SettingKey& key)
{
    switch (key.kind) {
    // Any non-zero integer, negative ones included, reads as true.
    case Kind::Bool: StoreBool(key, SettingsGetInt(key.section, key.name, static_cast<int>(key.fallback)) != 0); break;
    case Kind::Int:
        *static_cast<int*>(key.target) = static_cast<int>(
            Bound(SettingsGetInt(key.section, key.name, static_cast<int>(key.fallback)), key));
        break;
    case Kind::Percent: {
        SettingKey bounded = key;
        // The bound is raised to 4.0 (400 %) only when gAllowAmplify already holds the loaded
        // value. The table must therefore list gAllowAmplify before gVolume.
        if (key.target == &gVolume && gAllowAmplify)
            bounded.high = 4.0;
        // Percent keys are stored as whole percents: 75 in the file becomes 0.75 before bounding.
        int raw = SettingsGetInt(key.section, key.name, static_cast<int>(key.fallback));
        StoreFloat(key, Bound(raw / 100.0, bounded));
        break;
    }
    case Kind::Decimal: {
        std::wstring text = SettingsGetString(key.section, key.name, key.fallbackText, 32);
        StoreFloat(key, Bound(ParseDecimal(text), key));
        break;
    }
    case Kind::Text:
        *static_cast<std::wstring*>(key.target) = SettingsGetString(key.section, key.name, key.fallbackText,
                                                                    key.bufferChars);
        break;
    case Kind::Secret:
        *static_cast<std::wstring*>(key.target) = UnprotectSecret(
            SettingsGetString(key.section, key.name, key.fallbackText, 2048));
        break;
    }
}

std::wstring FormatKey(const SettingKey& key)
{
    wchar_t buffer[32];
    switch (key.kind) {
    case Kind::Bool: return ReadBool(key) ? L"1" : L"0";
    case Kind::Int: swprintf(buffer, 32, L"%d", *static_cast<int*>(key.target)); return buffer;
    // Adding 0.5 before truncating rounds to the nearest percent. A stored 0.35f, which is just
    // under 0.35, still writes 35.
    case Kind::Percent: swprintf(buffer, 32, L"%d", static_cast<int>(ReadFloat(key) * 100 + 0.5f)); return buffer;
    case Kind::Decimal: {
        char narrow[32];
        // Formatted as narrow text with the key's own format and widened from UTF-8.
        snprintf(narrow, sizeof narrow, key.format, static_cast<double>(ReadFloat(key)));
        return Utf8ToWide(narrow);
    }
    case Kind::Text: return *static_cast<std::wstring*>(key.target);
    case Kind::Secret: return ProtectSecret(*static_cast<std::wstring*>(key.target));
    }
    return std::wstring();
}

// A unit outside the range, or one switched off, is replaced by the first enabled unit. With none
// enabled it becomes 1.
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

// The same repair for the four stream parameters: the first one in the cycle, or 0 when none is.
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

}  // namespace

std::wstring ResolveSettingsPath()
{
    wchar_t folder[MAX_PATH] = {};
    // An installed copy keeps its file in a folder of its own under the user's roaming application
    // data. The folder is created if missing; an existing one is left as is.
    if (IsInstalledCopy() && SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder))) {
        std::wstring path = std::wstring(folder) + L"\\Velmora";
        CreateDirectoryW(path.c_str(), nullptr);
        gSettingsPath = path + L"\\Velmora.ini";
        return gSettingsPath;
    }
    wchar_t module[MAX_PATH] = {};
    // A portable copy keeps the file beside the executable: everything up to the last separator of
    // the module path is kept.
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    size_t pos = path.find_last_of(L"\\/");
    if (pos != std::wstring::npos)
        path.resize(pos + 1);
    gSettingsPath = path + L"Velmora.ini";
    return gSettingsPath;
}

void LoadSettings()
{
    LoadSettingsFile(ResolveSettingsPath());
    for (const SettingKey& key : BuildSettingKeyTable())
        LoadKey(key);

    // Never taken from the file: each start uses the system default device.
    gCurrentDevice = -1;
    NormaliseSeekUnit();
    NormaliseCurrentEffect();

    // The stored path only tells where yt-dlp was; it is looked for afresh.
    SetYtdlpPath(DetectYtdlpPath());

    // A buffer of 8 allows at most 7 characters. The UTF-8 form is also cut to 7 bytes.
    std::wstring language = SettingsGetString(L"General", L"Language", L"", 8);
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

void WriteSettings()
{
    // When the resolved path has changed since loading, the document is reloaded from the new file
    // before keys are put into it.
    if (LoadedSettingsFilePath() != ResolveSettingsPath())
        LoadSettingsFile(gSettingsPath);  // never write one file's keys into another
    for (const SettingKey& key : BuildSettingKeyTable()) {
        if (key.kind == Kind::Secret) {
            // Protection gives new bytes every time: an unchanged protected
            // secret keeps its stored form, so saving unchanged settings
            // rewrites the file as it was.
            std::wstring stored = SettingsGetString(key.section, key.name, L"", 2048);
            // A clear value from an older file is always protected now.
            if (stored.rfind(L"dpapi:", 0) == 0 && UnprotectSecret(stored) == *static_cast<std::wstring*>(key.target))
                continue;
        }
        std::wstring value = FormatKey(key);
        // A key that cannot be protected is left as the file has it rather
        // than written in the clear or lost.
        if (key.kind == Kind::Secret && value.empty() && !static_cast<std::wstring*>(key.target)->empty())
            continue;
        SettingsSetString(key.section, key.name, value);
    }
    // The language is kept in UTF-8 in memory and written wide, cut to the same seven characters
    // that loading accepts.
    std::wstring language = Utf8ToWide(gLanguageSetting);
    if (language.size() > 7)
        language.resize(7);
    SettingsSetString(L"General", L"Language", language);
}

void SaveSettings()
{
    WriteSettings();
    CommitSettingsFile();
}
