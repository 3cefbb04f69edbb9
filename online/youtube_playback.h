// YouTube playback and its audio cache. Filled in later. UI thread.
#pragma once

#include <cstdint>

// Summed size in bytes of the cached files; 0 while there is no cache.
int64_t GetYouTubeCacheSize();
// Deletes the cached files; the number deleted.
int ClearYouTubeCache();
