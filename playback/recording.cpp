#include "playback/recording.h"

bool gRecording = false;

void ToggleRecording() {}
void StopRecording() {}
void FinishRecordingOfStream(DWORD) {}
