/*
 * Shows the player's message boxes, or hands the text and flags to a test hook when one is set,
 * returning its result instead.
 */
#include "playback/player_messages.h"

#include "foundation/paths.h"
#include "shell/app.h"

namespace {
PlayerMessageBoxHook gHook = nullptr;  // set by tests only; UI thread
}

int ShowPlayerMessageBox(const std::wstring& text, UINT flags)
{
    if (gHook)
        return gHook(text, flags);
    return MessageBoxW(GetMessageBoxOwner(), text.c_str(), gAppTitle, flags);
}

void SetPlayerMessageBoxHook(PlayerMessageBoxHook hook) { gHook = hook; }
