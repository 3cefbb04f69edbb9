/*
 * Defines the current media's stream handles and bitrate, all starting at zero.
 */
#include "playback/stream_globals.h"

DWORD gOutputStream = 0;
DWORD gSourceStream = 0;
DWORD gTagStream = 0;
int gSourceBitrate = 0;
