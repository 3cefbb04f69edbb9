// Recording what is played to a file: MP3, Ogg Vorbis, FLAC or WAV, named
// from the user's template. The encoder taps the played stream after its
// effects; it ends with the stream, and the recording state ends with it.
// UI thread, except the encoder's end notice, which only posts.
#pragma once

#include <windows.h>

#include <string>

#include "foundation/window_messages.h"

// A recording is running. UI thread; read by the status bar and the scheduler.
extern bool gRecording;
// The running encoder, 0 when none. UI thread.
extern DWORD gRecordingEncoder;
// The played stream the running recording is attached to, 0 when none.
// UI thread.
extern DWORD gRecordingStream;

// Stops a running recording or starts a new one on the played stream.
void ToggleRecording();
// Stops a running recording; silent when none runs.
void StopRecording();
// The file name (no folder) for the current local time from the template,
// with the extension of gRecordingFormat, or ".wav" for the WAV fallback.
std::wstring BuildRecordingFileName(bool wavFallback = false);
// The template with every date and time token (English and French) turned
// into its conversion.
std::wstring ExpandRecordingTemplate(const std::wstring& text);
// `path` itself when no file of that name exists, else the first free name
// with " (2)", " (3)"... before the extension.
std::wstring FreeRecordingPath(const std::wstring& path);
// Called just before a played stream is freed: when the recording is
// attached to that stream, its file is completed and the recording state
// cleared at once ("Recording stopped", the status bar's mark goes).
void FinishRecordingOfStream(DWORD stream);
// The UI thread's half of the end notice: a recording whose encoder ended
// by itself (its file could no longer be written) is cleared and the user
// told why.
void HandleRecordingEnded(DWORD encoder, int reason);
// The UI thread's half of the loss notice: the running recording goes on,
// without what the disk could not take in time, and the user is told.
void HandleRecordingLosingAudio(DWORD encoder);
