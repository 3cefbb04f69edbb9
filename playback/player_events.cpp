/*
 * Posts player notifications to the main window; change and title messages are coalesced by a flag
 * set on posting and cleared on acknowledgement, while layout and follow messages post each time.
 */
#include "playback/player_events.h"

#include <atomic>

#include "foundation/app_window.h"

namespace {
// A MSG_PLAYER_CHANGED / MSG_STREAM_TITLE_CHANGED is queued and not yet
// handled. Any thread.
std::atomic<bool> gPlayerChangePosted{false};
std::atomic<bool> gStreamTitlePosted{false};

void PostOnce(std::atomic<bool>& posted, UINT message)
{
    // exchange lets only one caller per burst through.
    if (!gMainWindow || posted.exchange(true))
        return;
    // A failed post clears the flag, otherwise no later change could ever post.
    if (!PostMessageW(gMainWindow, message, 0, 0))
        posted.store(false);
}
}  // namespace

void PostPlayerChanged() { PostOnce(gPlayerChangePosted, MSG_PLAYER_CHANGED); }

void AcknowledgePlayerChanged() { gPlayerChangePosted.store(false); }

void PostStreamTitleChanged() { PostOnce(gStreamTitlePosted, MSG_STREAM_TITLE_CHANGED); }

void AcknowledgeStreamTitleChanged() { gStreamTitlePosted.store(false); }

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
