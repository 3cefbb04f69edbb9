// Output devices: the saved device found by name at start-up, the list the
// device popup (key A) shows, and moving playback to another device at the same
// position, playing or paused. UI thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The number of the first enabled engine device (counting from 1 while the
// engine describes one) whose name, converted from the ANSI code page,
// equals `name` exactly (case matters); -1 for an empty name or no match.
int FindDeviceByName(const std::wstring& name);
// The converted name of a device; empty for 0 or below or an unknown number.
std::wstring GetDeviceName(int device);
struct OutputDevice {
    int number;         // the engine's device number, from 1
    std::wstring name;  // converted from the ANSI code page
    bool current;       // the one playing now (the default while none is chosen)
};
// The enabled devices, in the engine's order.
std::vector<OutputDevice> ListOutputDevices();
// Moves playback to the device, saves it and says so.
void SwitchAudioDevice(int device);
// Frees the engine, starts it on the device and reopens the current item
// where it was. False when the device failed: the system default is tried
// then, and when it fails too the program goes on without sound ("No
// sound", gCurrentDevice 0) until an open or a switch finds a device again.
bool ReinitAudioOnDevice(int device);
// Before an open: while no real output could be had, tries the saved device
// (else the default) again. Nothing otherwise.
void RetryRealOutputDevice();

// Test seam: while set, a device is opened only when the hook allows it
// (as if the others failed).
using OutputInitHook = bool (*)(int device);
void SetOutputInitHook(OutputInitHook hook);
