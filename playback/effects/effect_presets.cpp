#include "playback/effects/effect_presets.h"

std::vector<std::wstring> LoadPresetNames() { return {}; }
bool LoadEffectPreset(const std::wstring&) { return false; }
bool DeleteEffectPreset(const std::wstring&) { return false; }
void ShowPresetMenu(HWND) {}
void SaveCurrentAsNewPreset() {}
