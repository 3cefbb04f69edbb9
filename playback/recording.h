// Recording what is played to a file. The encoder itself comes later; the
// hooks the transport and the main window call exist now. UI thread.
#pragma once

#include <windows.h>

// A recording is running. UI thread.
extern bool gRecording;
// The played stream the running recording is attached to, 0 when none.
// UI thread.
extern DWORD gRecordingStream;

void ToggleRecording();
// Stops a running recording; silent when none runs.
void StopRecording();
// Called just before a played stream is freed: when the recording is
// attached to that stream, its file is finalised and gRecording cleared,
// so no stale recording state outlives the stream.
void FinishRecordingOfStream(DWORD stream);
