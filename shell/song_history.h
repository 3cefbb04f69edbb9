// The Song History dialog. Filled in later. UI thread.
#pragma once

// The handler of IDM_SONG_HISTORY.
void ShowSongHistory();
