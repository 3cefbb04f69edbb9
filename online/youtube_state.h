// YouTube playback state kept across the session.
#pragma once

void ResetYouTubeState();
void SetYouTubeVideoMode(bool on);
bool GetYouTubeVideoMode();
