#include "online/youtube_state.h"

// UI thread.
static bool gYouTubeVideoMode = false;

void ResetYouTubeState() {}
void SetYouTubeVideoMode(bool on) { gYouTubeVideoMode = on; }
bool GetYouTubeVideoMode() { return gYouTubeVideoMode; }
