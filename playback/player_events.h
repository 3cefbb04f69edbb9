// How the player tells the shell that something changed: by posted
// messages to the main window only (foundation/window_messages.h), never by
// calling into the shell. Any thread; nothing happens before the main
// window exists.
#pragma once

#include "foundation/window_messages.h"

// What plays, its play state, position, volume or bitrate changed: the
// title and the status bar will be refreshed. A burst of changes posts one
// MSG_PLAYER_CHANGED.
void PostPlayerChanged();
// The router took MSG_PLAYER_CHANGED: the next change posts again.
void AcknowledgePlayerChanged();
// A stream's title changed (the audio library's thread): one
// MSG_STREAM_TITLE_CHANGED until the router takes it, which reads the
// latest title, so a station changing it every few bytes costs the UI
// thread one message at a time.
void PostStreamTitleChanged();
void AcknowledgeStreamTitleChanged();
// Audio or video is now what the main window shows (MSG_MEDIA_LAYOUT).
void PostMediaLayout(MediaLayout layout);
// The current item changed: the Playlist Manager follows (MSG_PLAYLIST_FOLLOW).
void PostPlaylistFollow();
