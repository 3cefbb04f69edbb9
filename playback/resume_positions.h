// Per-file resume positions (the database's file_positions), kept for media
// at least [Playback] RememberPosMinutes long (0 turns them off). UI thread.
#pragma once

#include <string>

// The saved position of the file just opened, when it is still before its
// end; 0 for none.
double GetResumePosition(const std::wstring& path);
// Stores the current position of the open file under its path.
void SaveResumePosition(const std::wstring& path);

// The resume position of what is loaded, stored under what it was opened
// from (never under a playlist entry it does not belong to).
void SaveLoadedResumePosition();
// What is loaded is let go of: its resume position is stored and, when it
// is the playlist's current entry, where it stood is kept for the saved
// state; nothing is loaded afterwards. Every open does this before it frees
// or stops what plays.
void LeaveLoadedMedia();
// Where an entry stands for the saved state: the position of what is
// loaded when the entry is what plays, else where it stood when other media
// was opened over it, else 0.
double PlaceOfEntry(const std::wstring& entry);
