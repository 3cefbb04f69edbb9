// The stream handles of the current media. Written by the opening code and
// the engine shutdown on the UI thread; the status bar and the tag readers
// read them there too. The audio engine's threads never touch them.
#pragma once

#include <windows.h>

// The played stream made by the tempo processor; 0 when nothing is open.
extern DWORD gOutputStream;
// The decoding stream while the program still owns it; 0 once a SoundTouch
// tempo stream has taken it over.
extern DWORD gSourceStream;
// The decoding stream kept for tags, chapters and the bitrate even after the
// tempo stream owns it.
extern DWORD gTagStream;
// The source's bitrate in kbps, taken at open; 0 when it has none.
extern int gSourceBitrate;
