#include "playback/video/video_controls.h"

void ToggleFullscreen(HWND) {}
void CycleSubtitles() {}
bool LoadSubtitleFile(const std::wstring&) { return false; }
void SelectSubtitleTrack(int) {}
void CycleAudioTrack() {}
void CycleAspectRatio() {}
void TakeScreenshot() {}
