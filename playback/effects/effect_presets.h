// Effect presets in the settings file. Filled in later. UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The stored preset names, in the order of the preset popup.
std::vector<std::wstring> LoadPresetNames();
// Applies a stored preset; false when there is none of that name.
bool LoadEffectPreset(const std::wstring& name);
// Deletes a stored preset; false when there was none of that name.
bool DeleteEffectPreset(const std::wstring& name);
// The preset popup at the cursor.
void ShowPresetMenu(HWND owner);
// Asks for a name and saves the current effects under it.
void SaveCurrentAsNewPreset();
