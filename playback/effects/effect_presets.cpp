/*
 * Saves, loads and deletes named effect presets in the settings file. Each preset is one section
 * holding the stream-cycle flags, pitch, tempo, rate, reverb algorithm, every slot switch and
 * effect values 1..37, while [Presets] keeps the list as Count plus Name0... Saving writes the
 * section and then lists the name only when no entry matches it; deleting removes the section and
 * then rewrites the list. Loading sets the reverb first, then the switches, then the values, so
 * every attached effect receives its values.
 */
#include "playback/effects/effect_presets.h"

#include <cstdio>

#include "foundation/localisation.h"
#include "foundation/app_window.h"
#include "foundation/ini_document.h"
#include "foundation/profile.h"
#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "foundation/speech_queue.h"
#include "playback/effects/effect_params.h"
#include "foundation/text.h"
#include "playback/player_streams.h"

namespace {

// A preset is stored under a section named after it, so two names are one
// preset exactly when the settings file takes them for one section.
bool SameName(const std::wstring& a, const std::wstring& b) { return SameIniName(a, b); }

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// Builds a numbered key from the format, e.g. "Name%d" with 3 gives "Name3".
std::wstring Key(const wchar_t* format, int n)
{
    wchar_t key[32];
    swprintf(key, 32, format, n);
    return key;
}

// Fixed decimals keep the text readable, e.g. 1.5 with "%.4f" gives "1.5000".
std::wstring Number(const wchar_t* format, double value)
{
    wchar_t text[64];
    swprintf(text, 64, format, value);
    return text;
}

std::wstring Flag(bool on) { return on ? L"1" : L"0"; }

}  // namespace

std::vector<std::wstring> LoadPresetNames()
{
    // Only the keys there are: a count edited by hand cannot hold the menu up.
    int count = SettingsGetInt(L"Presets", L"Count", 0);
    std::vector<std::wstring> names;
    // Empty names are dropped, so a blank key never becomes an empty menu entry.
    for (std::wstring& name : SettingsGetNumbered(L"Presets", L"Name", count, 128))
        if (!name.empty())
            names.push_back(std::move(name));
    return names;
}

void SavePresetNames(const std::vector<std::wstring>& names)
{
    // The whole section at once: the old Name keys go with it.
    Entries entries{{L"Count", std::to_wstring(names.size())}};
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back({Key(L"Name%d", int(i)), names[i]});
    SettingsReplaceSection(L"Presets", entries);
    CommitSettingsFile();
}

std::wstring MakePresetSectionName(const std::wstring& name) { return L"Preset_" + name; }

bool SaveEffectPreset(const std::wstring& name)
{
    if (name.empty())
        return false;
    Entries lines;
    auto line = [&](const std::wstring& key, const std::wstring& value) { lines.push_back({key, value}); };
    // Four flags, indexed like the stream parameter ids 0..3.
    for (int i = 0; i < 4; ++i)
        line(Key(L"StreamEnabled%d", i), Flag(gStreamParamInCycle[i]));
    line(L"Pitch", Number(L"%.4f", gPitch));
    line(L"Tempo", Number(L"%.4f", gTempo));
    line(L"Rate", Number(L"%.4f", gRate));
    line(L"ReverbAlgorithm", std::to_wstring(gReverbAlgorithm));
    for (int slot = 0; slot < kEffectSlotCount; ++slot)
        line(Key(L"DSPEnabled%d", slot), Flag(gEffectEnabled[slot] != 0));
    // Starts at 1, so the volume (id 0) is never stored; ids 1..3 repeat pitch, tempo and rate
    // through GetEffectValue.
    for (int id = 1; id < kEffectParamCount; ++id)
        line(Key(L"Param%d", id), Number(L"%.6f", GetEffectValue(id)));
    SettingsReplaceSection(MakePresetSectionName(name).c_str(), lines);

    std::vector<std::wstring> names = LoadPresetNames();
    // A name already listed keeps its first spelling, and only the new section is committed;
    // SavePresetNames commits in the other case.
    for (const std::wstring& existing : names)
        if (SameName(existing, name)) {
            CommitSettingsFile();
            return true;
        }
    names.push_back(name);
    SavePresetNames(names);
    return true;
}

bool LoadEffectPreset(const std::wstring& name)
{
    if (name.empty())
        return false;
    std::wstring section = MakePresetSectionName(name);
    const wchar_t* s = section.c_str();
    // The sentinel tells a missing section from any stored value, so an absent preset returns
    // before any global changes.
    if (SettingsGetString(s, L"Pitch", L"__MISSING__", 64) == L"__MISSING__")
        return false;
    gPitch = float(ParseDecimal(SettingsGetString(s, L"Pitch", L"0", 64)));
    gTempo = float(ParseDecimal(SettingsGetString(s, L"Tempo", L"0", 64)));
    gRate = float(ParseDecimal(SettingsGetString(s, L"Rate", L"1", 64)));
    for (int i = 0; i < 4; ++i)
        gStreamParamInCycle[i] = SettingsGetInt(s, Key(L"StreamEnabled%d", i).c_str(), gStreamParamInCycle[i]) != 0;
    int algorithm = SettingsGetInt(s, L"ReverbAlgorithm", gReverbAlgorithm);
    // A hand-edited value is clamped, e.g. 7 becomes REVERB_I3DL2 and -2 becomes REVERB_OFF.
    algorithm = algorithm < REVERB_OFF ? REVERB_OFF : algorithm > REVERB_I3DL2 ? REVERB_I3DL2 : algorithm;
    // Replaces an attached reverb and attaches the new one while playing.
    SetReverbAlgorithm(algorithm);
    // Slot 0 is skipped because the reverb runs by its algorithm; a missing key keeps the current
    // switch.
    for (int slot = 1; slot < kEffectSlotCount; ++slot)
        SetEffectEnabled(slot, SettingsGetInt(s, Key(L"DSPEnabled%d", slot).c_str(), gEffectEnabled[slot]) != 0);
    // After the switches, so that every attached effect gets its values.
    for (int id = 1; id < kEffectParamCount; ++id) {
        std::wstring text = SettingsGetString(s, Key(L"Param%d", id).c_str(), L"", 64);
        // A missing key re-applies the current value, and SetEffectValue clamps a parsed value
        // into the parameter's range.
        SetEffectValue(id, text.empty() ? GetEffectValue(id) : float(ParseDecimal(text)));
    }
    return true;
}

bool DeleteEffectPreset(const std::wstring& name)
{
    if (name.empty())
        return false;
    SettingsRemoveSection(MakePresetSectionName(name).c_str());
    std::vector<std::wstring> names = LoadPresetNames(), kept;
    for (const std::wstring& existing : names)
        if (!SameName(existing, name))
            kept.push_back(existing);
    // No entry matched, so the list stays as it is; the removed section is still committed, but
    // the result is false.
    if (kept.size() == names.size()) {
        CommitSettingsFile();
        return false;
    }
    SavePresetNames(kept);
    return true;
}

std::wstring CleanPresetName(const std::wstring& typed)
{
    // Truncating comes before trimming, e.g. "  a b  " gives "a b".
    std::wstring name = typed.substr(0, kMaxPresetNameChars);
    size_t first = name.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    size_t last = name.find_last_not_of(L" \t");
    name = name.substr(first, last - first + 1);
    // These characters would break a section header or a key=value line.
    for (wchar_t& c : name)
        if (c == L'=' || c == L'[' || c == L']' || c == L'\r' || c == L'\n')
            c = L'_';
    return name;
}
