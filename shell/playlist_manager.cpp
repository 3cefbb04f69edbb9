#include "shell/playlist_manager.h"

void NotifyPlaylistManager() {}
void ShowPlaylistManager() {}
