#include "playback/output_devices.h"

void ShowAudioDeviceMenu(HWND) {}
void SwitchAudioDevice(int) {}
