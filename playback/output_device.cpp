/*
 * Maps a saved device name to the engine's device number by converting each enabled device's ANSI
 * name and comparing it.
 */
#include "playback/output_device.h"

#include <windows.h>

#include "platform/audio/audio_library.h"

namespace {

std::wstring AnsiToWide(const char* s) {
  if (!s || !*s) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  // n includes the terminator, so 1 or less means there is nothing to convert.
  if (n <= 1) return {};
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  w.resize(size_t(n - 1));  // the converted terminator is not part of the name
  return w;
}

}  // namespace

int FindDeviceByName(const std::wstring& name) {
  if (name.empty()) return -1;
  BASS_DEVICEINFO info;
  for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n) {
    if (!(info.flags & BASS_DEVICE_ENABLED)) continue;
    if (AnsiToWide(info.name) == name) return int(n);
  }
  return -1;
}
