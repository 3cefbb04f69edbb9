// Per-file resume positions (the database's file_positions), kept for media
// at least [Playback] RememberPosMinutes long (0 turns them off). UI thread.
#pragma once

#include <string>

// The saved position of the file just opened, when it is still before its
// end; 0 for none.
double GetResumePosition(const std::wstring& path);
// Stores the current position of the open file under its path.
void SaveResumePosition(const std::wstring& path);
