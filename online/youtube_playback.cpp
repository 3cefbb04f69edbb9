#include "online/youtube_playback.h"

int64_t GetYouTubeCacheSize() { return 0; }
int ClearYouTubeCache() { return 0; }
