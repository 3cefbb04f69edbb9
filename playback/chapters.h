// Chapters of the current media: read from its tags when it opens, or
// handed in from outside (podcast chapter documents), and the next and
// previous chapter commands. UI thread, except DownloadCompleteSyncProc.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct Chapter {
    double startSeconds = 0.0;
    std::wstring title;
};

// The chapters of the current media in playing order; empty when it has
// none. UI thread only.
extern std::vector<Chapter> gChapters;
// A list handed in by SetExternalChapters waits for the open it was meant
// for. UI thread only.
extern bool gExternalChaptersPending;

// Replaces the chapter list with that of the stream (0 empties it), unless a
// handed-in list is pending: that one is kept and the flag cleared.
void LoadChapters(DWORD stream);
// Makes the list current and keeps it through the next LoadChapters when it
// is not empty.
void SetExternalChapters(const std::vector<Chapter>& chapters);
// The open a handed-in list was meant for failed: forget it, so it never
// attaches to the next, unrelated file.
void DropExternalChapters();
// Seek to the next / previous chapter and announce it. True when a seek was
// made.
bool GoToNextChapter();
bool GoToPreviousChapter();

// Download-finished sync (an audio-library thread): hands the chapter reload
// to the UI thread.
void CALLBACK DownloadCompleteSyncProc(DWORD handle, DWORD channel, DWORD data, void* user);
// The UI thread's half of it: reloads from gTagStream when the list is
// still empty.
void HandleChapterReload();
