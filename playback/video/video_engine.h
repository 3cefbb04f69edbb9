// The video engine. Until the video player library is wired in, it reports
// itself unavailable, so video files take the "engine could not be loaded"
// path and every control below does nothing. UI thread.
#pragma once

#include <windows.h>

#include <string>

// Text of the last load failure, "" when none. UI thread.
extern std::wstring gVideoEngineError;
// The main window is in full screen. UI thread.
extern bool gFullscreen;

bool IsVideoEngineAvailable();
bool IsVideoFile(const std::wstring& path);
bool InitVideoEngine(HWND videoWindow);
bool IsVideoEngineCreated();
void ShutdownVideoEngine();

bool LoadVideoFile(const std::wstring& path);
bool LoadVideoUrl(const std::wstring& url);
void StopVideo();
void PauseVideo();
void ResumeVideo();
void ToggleVideoPause();
void SeekVideoRelative(double deltaSeconds);
void SeekVideoAbsolute(double seconds);
void SetVideoVolume(float volume);
void SetVideoMute(bool muted);
double GetVideoPosition();
double GetVideoDuration();
