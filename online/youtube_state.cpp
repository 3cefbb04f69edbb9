#include "online/youtube_state.h"

#include "foundation/settings.h"
#include "online/youtube_cache.h"
#include "online/youtube_results.h"

void ResetYouTubeState()
{
    DeleteYouTubeTempFiles();
    gYouTubeResults.clear();
    gYouTubeNextPageToken.clear();
    gYouTubeLastQuery.clear();
    gYouTubePlaylistId.clear();
    ++gYouTubeResultsGeneration;
}

void SetYouTubeVideoMode(bool on) { gYouTubeVideoMode = on; }
bool GetYouTubeVideoMode() { return gYouTubeVideoMode; }
