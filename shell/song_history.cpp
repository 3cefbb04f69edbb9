#include "shell/song_history.h"

void ShowSongHistory() {}
