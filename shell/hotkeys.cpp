#include "shell/hotkeys.h"

#include <windows.h>

#include "foundation/app_window.h"
#include "foundation/paths.h"

void LoadHotkeys() {}

namespace {
struct MediaKey {
    int id;
    UINT vk;
};
constexpr MediaKey kMediaKeys[] = {{HOTKEY_MEDIA_PLAY_PAUSE, VK_MEDIA_PLAY_PAUSE},
                                   {HOTKEY_MEDIA_STOP, VK_MEDIA_STOP},
                                   {HOTKEY_MEDIA_PREV, VK_MEDIA_PREV_TRACK},
                                   {HOTKEY_MEDIA_NEXT, VK_MEDIA_NEXT_TRACK}};
}  // namespace

// The user's bindings come with the hotkey settings; until then only the
// media keys are registered. A key taken by another program is ignored.
void RegisterHotkeys()
{
    if (!gMainWindow)
        return;
    for (const MediaKey& key : kMediaKeys)
        RegisterHotKey(gMainWindow, key.id, 0, key.vk);
}

void UnregisterHotkeys()
{
    if (!gMainWindow)
        return;
    for (const MediaKey& key : kMediaKeys)
        UnregisterHotKey(gMainWindow, key.id);
}
int HotkeyCommandId(int) { return 0; }
