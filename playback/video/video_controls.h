// Video controls and full screen. Filled in later. UI thread.
#pragma once

#include <windows.h>

#include <string>

void ToggleFullscreen(HWND mainWindow);
void CycleSubtitles();
// Loads a subtitle file into the playing video; false when refused.
bool LoadSubtitleFile(const std::wstring& path);
// n <= 0 turns subtitles off; n > 0 selects the n-th subtitle track.
void SelectSubtitleTrack(int n);
void CycleAudioTrack();
void CycleAspectRatio();
void TakeScreenshot();
