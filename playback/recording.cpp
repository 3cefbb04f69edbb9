#include "playback/recording.h"

bool gRecording = false;
DWORD gRecordingStream = 0;

void ToggleRecording() {}
void StopRecording() {}

void FinishRecordingOfStream(DWORD stream)
{
    if (!stream || stream != gRecordingStream)
        return;
    gRecording = false;
    gRecordingStream = 0;
}
