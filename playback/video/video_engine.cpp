#include "playback/video/video_engine.h"

std::wstring gVideoEngineError;
bool gFullscreen = false;

bool IsVideoEngineAvailable() { return false; }
bool IsVideoFile(const std::wstring&) { return false; }
bool InitVideoEngine(HWND) { return false; }
bool IsVideoEngineCreated() { return false; }
void ShutdownVideoEngine() {}
bool LoadVideoFile(const std::wstring&) { return false; }
bool LoadVideoUrl(const std::wstring&) { return false; }
void StopVideo() {}
void PauseVideo() {}
void ResumeVideo() {}
void ToggleVideoPause() {}
void SeekVideoRelative(double) {}
void SeekVideoAbsolute(double) {}
void SetVideoVolume(float) {}
void SetVideoMute(bool) {}
double GetVideoPosition() { return 0.0; }
double GetVideoDuration() { return 0.0; }
