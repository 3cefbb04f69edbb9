// Our screen-reader kit: speaks through the screen reader that is running
// (NVDA through its controller client, else JAWS through its automation
// object). When neither runs nothing is spoken; there is no other voice.
//
// Every call is also appended to the speech transcript when the environment
// variable VELMORA_SPEECH_LOG names a file: one UTF-8 line per call,
// "say<TAB>0|1<TAB>text" or "stop", ended by "\n" and written through at
// once. A line break inside a spoken text is written as the two characters
// "\n" so that one call stays one line. The variable is read at every call.
//
// UI thread only (the JAWS object is an apartment-threaded COM object made
// on that thread); the transcript itself may be written from any thread.
#pragma once

#include <string>
#include <vector>

// Speaks the text; with interrupt set, speech in progress is cut off first.
// True when a screen reader took the text. Null counts as "".
bool ScreenReaderSay(const wchar_t* text, bool interrupt);
// Silences speech in progress.
void ScreenReaderStop();
// Lets go of the screen reader (JAWS object, NVDA client library, COM).
// Called once at shutdown; a later call to Say or Stop sets them up again.
void ScreenReaderRelease();

// Where the NVDA controller client is looked for, in order: the lib folder
// beside the executable, then the executable's own folder. Full paths only.
std::vector<std::wstring> NvdaClientCandidatePaths();
