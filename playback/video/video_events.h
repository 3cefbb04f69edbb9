// The event thread of the video engine and what it does with each event.
// It only waits for events, writes the engine's atomic state and posts
// MSG_TRACK_ENDED to the main window at the end of a file, with the count of
// the file's load (the main window then plays the next item, as for the
// user's Next, unless another file was loaded since); it never touches a
// window otherwise.
#pragma once

#include <windows.h>

#include <atomic>

#include "playback/video/mpv_client.h"

// Loads sent but not yet started by the player: an end of file seen while
// one is pending belongs to the file being left. UI thread increments,
// event thread decrements.
extern std::atomic<int> gVideoLoadsPending;
// Set when a file has started and its end has not been told yet; cleared by
// the one end-of-file post, by a new load and by stop. Any thread.
extern std::atomic<bool> gVideoEndArmed;
// Set by a stop, cleared by the next load: a start the player reports after
// the user stopped does not make the stopped file's end count. Any thread.
extern std::atomic<bool> gVideoStopped;
// Counts the loads sent to the player (UI thread); the end of a file is
// posted with the count of the load it belongs to, so an end still queued
// when the user loads the next file is told apart from that file's own.
extern std::atomic<unsigned> gVideoLoadCount;
// Bumped whenever an event thread is let go; a thread whose generation is
// no longer current ends without touching the state.
extern std::atomic<unsigned> gVideoEventGeneration;

// What one event thread works on; owned by that thread, which frees it.
struct VideoEventThreadContext {
    mpv_handle* handle;
    unsigned generation;
};

// The thread procedure; the parameter is a heap VideoEventThreadContext.
DWORD WINAPI VideoEventThread(void* parameter);
// Applies one event to the engine's state; false for the shutdown event.
// Event thread.
bool HandleVideoEvent(const mpv_event& event);
