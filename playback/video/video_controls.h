// The Video menu's commands on the playing video, each confirmed by speech
// (labels translated, the player's values as they are). Without a player
// instance each is silent and harmless. UI thread.
#pragma once

#include <string>

// The place in the aspect cycle Auto, 4:3, 16:9, 16:10, 2.35:1; 0 at start.
// UI thread.
extern int gVideoAspectIndex;

void CycleAspectRatio();
void CycleAudioTrack();
void CycleSubtitles();
// Adds a subtitle file to the playing video; false when refused.
bool LoadSubtitleFile(const std::wstring& path);
// n <= 0 turns subtitles off; n > 0 selects the n-th subtitle track.
void SelectSubtitleTrack(int n);
void TakeScreenshot();
