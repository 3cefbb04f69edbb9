// Effect presets: named snapshots of the whole effect state (the walk's
// stream parameters, pitch, tempo and rate, the reverb, the switches and
// every effect value; never the volume) in the settings file, one section
// "Preset_<name>" each, their names listed in [Presets]. UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

constexpr int kMaxPresetNameChars = 127;

// The stored names ([Presets] Count and Name0..), empty entries left out.
std::vector<std::wstring> LoadPresetNames();
// Rewrites the list: the old Name keys go, Count and the names are written.
void SavePresetNames(const std::vector<std::wstring>& names);
// "Preset_" + name.
std::wstring MakePresetSectionName(const std::wstring& name);
// Writes the current state under the name (overwriting) and lists the name
// when no entry matches it ignoring letter case (section names ignore it
// too). false for an empty name.
bool SaveEffectPreset(const std::wstring& name);
// Applies a stored preset; false, with nothing changed, for an empty name or
// a section without "Pitch".
bool LoadEffectPreset(const std::wstring& name);
// Deletes the section and every list entry matching the name ignoring
// letter case; true when an entry was removed.
bool DeleteEffectPreset(const std::wstring& name);

// The name the save dialog keeps from what was typed: at most 127
// characters, blanks and tabs trimmed at both ends, "=", "[", "]", CR and
// LF each turned into "_".
std::wstring CleanPresetName(const std::wstring& typed);
