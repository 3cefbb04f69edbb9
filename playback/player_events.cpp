#include "playback/player_events.h"

#include <atomic>

#include "foundation/app_window.h"

namespace {
// A MSG_PLAYER_CHANGED is queued and not yet handled. Any thread.
std::atomic<bool> gPlayerChangePosted{false};
}  // namespace

void PostPlayerChanged()
{
    if (!gMainWindow || gPlayerChangePosted.exchange(true))
        return;
    if (!PostMessageW(gMainWindow, MSG_PLAYER_CHANGED, 0, 0))
        gPlayerChangePosted.store(false);
}

void AcknowledgePlayerChanged() { gPlayerChangePosted.store(false); }

void PostMediaLayout(MediaLayout layout)
{
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_MEDIA_LAYOUT, layout, 0);
}

void PostPlaylistFollow()
{
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_PLAYLIST_FOLLOW, 0, 0);
}
