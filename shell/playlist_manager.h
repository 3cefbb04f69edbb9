// The Playlist Manager dialog. Filled in later. UI thread.
#pragma once

// Lets an open Playlist Manager follow the current item.
void NotifyPlaylistManager();
// The handler of IDM_PLAYLIST: the modal Playlist Manager.
void ShowPlaylistManager();
