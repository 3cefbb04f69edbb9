// The video engine: the one player instance of the video player library,
// drawing into the black video window, and the event thread that mirrors
// its time, duration and state and tells the main window when a file has
// played to its end. Loading the library is in video_library.h, the
// transport operations in video_transport.h; this header brings both to its
// callers.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "playback/video/mpv_client.h"
#include "playback/video/video_library.h"
#include "playback/video/video_transport.h"

// The player instance, null when none. Written on the UI thread only; the
// event thread gets its own copy when it starts.
extern mpv_handle* gMpvHandle;
// The event thread while the instance exists, else null. UI thread.
extern HANDLE gVideoEventThread;

// Written by the event thread and by the UI thread's commands, read by any
// thread; each access is one atomic load or store.
extern std::atomic<bool> gVideoEventsRunning;  // the event thread keeps running while set
extern std::atomic<double> gVideoTimePos;      // seconds
extern std::atomic<double> gVideoDuration;     // seconds
extern std::atomic<bool> gVideoPaused;
extern std::atomic<bool> gVideoIdle;
extern std::atomic<bool> gVideoEofReached;

// Creates, configures and starts the instance on the window and starts its
// event thread; true at once when the instance exists. False leaves no
// instance behind. UI thread.
bool InitVideoEngine(HWND videoWindow);
bool IsVideoEngineCreated();
// Ends the event thread (waiting at most 3 s) and destroys the instance.
// A thread that does not end in time keeps its instance: the library is
// never destroyed under a waiting thread. The library stays loaded. UI
// thread.
void ShutdownVideoEngine();

// Last observed time-pos and duration in seconds, 0 when none. Any thread.
double GetVideoPosition();
double GetVideoDuration();
// An instance exists, the pause flag is set and the player is not idle.
bool IsVideoPaused();
// An instance exists and neither the pause flag nor the idle flag is set.
bool IsVideoPlaying();
// The player's media-title, "" without an instance or a title. UI thread.
std::wstring GetVideoMediaTitle();

// Starts the event thread for the instance; CreateThread in the program.
// Tests replace it to show what a failed start does. UI thread.
using VideoThreadStarter = HANDLE (*)(LPTHREAD_START_ROUTINE routine, void* parameter);
void SetVideoThreadStarter(VideoThreadStarter starter);
