#include "playback/playlist.h"

std::vector<std::wstring> gPlaylist;
int gCurrentIndex = -1;
