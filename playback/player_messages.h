// The message boxes the player shows when an open fails. UI thread.
#pragma once

#include <windows.h>

#include <string>

// Shows text in a box captioned gAppTitle over GetMessageBoxOwner(). The box
// runs a message loop: callers must re-check anything a handed-over file or
// a posted command may change meanwhile (gPlaylist, gCurrentIndex).
int ShowPlayerMessageBox(const std::wstring& text, UINT flags);

// Test seam: while set, the text and flags go to the hook instead of a box.
using PlayerMessageBoxHook = int (*)(const std::wstring& text, UINT flags);
void SetPlayerMessageBoxHook(PlayerMessageBoxHook hook);
