// Transport on the player instance: what play, pause, stop, seek, volume
// and mute do while a video is loaded, and loading the video itself. Each
// sends one command or sets one property; without an instance each does
// nothing (those with a result return false). Nothing is spoken. UI thread.
#pragma once

#include <string>

// Loads a file or a link in place of whatever plays; true when the player
// took the command.
bool LoadVideoFile(const std::wstring& path);
bool LoadVideoUrl(const std::wstring& url);
void PauseVideo();
void ResumeVideo();
void ToggleVideoPause();
// Seconds with one decimal; negative seeks backwards.
void SeekVideoRelative(double deltaSeconds);
void SeekVideoAbsolute(double seconds);
// Stops the player; the time, duration and idle state follow at once.
void StopVideo();
// Volume 0 to 4 (1 is full volume), as the player's percent.
void SetVideoVolume(float volume);
void SetVideoMute(bool muted);
// Picture off (audio only) or back on.
void SetVideoAudioOnly(bool audioOnly);
