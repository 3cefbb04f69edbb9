// The preset popup (key P) and the Save Preset dialog; the presets
// themselves are playback/effects/effect_presets. UI thread.
#pragma once

#include <windows.h>

constexpr int kPresetMenuLimit = 100;

// The popup: one item per name (the first 100), a "Delete preset" submenu,
// or the grayed "(No presets saved)"; then the save item. The caller
// destroys it.
HMENU BuildPresetMenu();
// Shows the popup at the cursor (or near the owner's corner); the choice
// arrives as a command message to the owner.
void ShowPresetMenu(HWND owner);
// Asks for a name (dialog IDD_SAVE_PRESET) and saves; speaks the result.
void SaveCurrentAsNewPreset();
