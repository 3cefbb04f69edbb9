// What the user is told when an open fails: the reason texts for the audio
// library's error codes, the whole texts of the boxes, and the box itself.
// UI thread.
#pragma once

#include <windows.h>

#include <string>

// The reason texts (English keys, translate before showing) for an audio
// library error code from a file open and from a URL open.
const char* FileOpenErrorReason(int code);
const char* UrlOpenErrorReason(int code);
// The whole text of the boxes shown for a failed file or URL open, and for
// a video file while the video engine is missing.
std::wstring BuildFileOpenErrorText(const std::wstring& path, int code);
std::wstring BuildUrlOpenErrorText(const std::wstring& url, int code);
std::wstring BuildVideoMissingText(const std::wstring& path);

// Shows text in a box captioned "Velmora" over GetMessageBoxOwner(). The box
// runs a message loop: callers must re-check anything a handed-over file or
// a posted command may change meanwhile (gPlaylist, gCurrentIndex).
int ShowPlayerMessageBox(const std::wstring& text, UINT flags);

// Test seam: while set, the text and flags go to the hook instead of a box.
using PlayerMessageBoxHook = int (*)(const std::wstring& text, UINT flags);
void SetPlayerMessageBoxHook(PlayerMessageBoxHook hook);
