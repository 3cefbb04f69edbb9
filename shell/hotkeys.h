// System-wide hotkeys.
#pragma once

void LoadHotkeys();

// The media keys, registered without modifiers whatever [Hotkeys] Enabled says.
constexpr int HOTKEY_MEDIA_PLAY_PAUSE = 0x7F00;
constexpr int HOTKEY_MEDIA_STOP = 0x7F01;
constexpr int HOTKEY_MEDIA_PREV = 0x7F02;
constexpr int HOTKEY_MEDIA_NEXT = 0x7F03;

// Registration with the system; nothing without a main window. UI thread.
void RegisterHotkeys();
void UnregisterHotkeys();
// The command id the first binding with this hotkey id posts; 0 for an id
// of no binding. UI thread.
int HotkeyCommandId(int hotkeyId);
