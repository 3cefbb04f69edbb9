// Output devices. Filled in later. UI thread.
#pragma once

#include <windows.h>

// The device popup at the cursor; its items carry IDM_DEVICE_FIRST + device.
void ShowAudioDeviceMenu(HWND owner);
// Moves playback to the device.
void SwitchAudioDevice(int device);
