// YouTube playback state kept across the session. The video mode is the
// settings row [YouTube] VideoMode (gYouTubeVideoMode). UI thread.
#pragma once

void ResetYouTubeState();
void SetYouTubeVideoMode(bool on);
bool GetYouTubeVideoMode();
