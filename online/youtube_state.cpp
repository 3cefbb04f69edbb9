/*
 * Sets and reads the video-mode flag held in the settings global; the reset has an empty body.
 */
#include "online/youtube_state.h"

#include "foundation/settings.h"

void ResetYouTubeState() {}
void SetYouTubeVideoMode(bool on) { gYouTubeVideoMode = on; }
bool GetYouTubeVideoMode() { return gYouTubeVideoMode; }
