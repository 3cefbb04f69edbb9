// The output-device popup (key A); the devices and the switch itself are
// playback/output_devices. UI thread.
#pragma once

#include <windows.h>

// The popup of enabled devices at the cursor, the current one checked; its
// items carry IDM_DEVICE_FIRST + device. Carries out the choice. A hidden
// owner (in the tray) is shown for the time of the menu.
void ShowAudioDeviceMenu(HWND owner);

// Test seam: while set, the popup's choice comes from the hook (given the
// menu) instead of TrackPopupMenu.
using DeviceMenuHook = int (*)(HMENU menu);
void SetDeviceMenuHook(DeviceMenuHook hook);
