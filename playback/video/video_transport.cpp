/*
 * Turns transport requests into single player commands or property writes through the video call
 * helpers. It also resets the shared end-of-file state, which the event thread reads, whenever a
 * file is loaded or stopped.
 */
#include "playback/video/video_transport.h"

#include <cmath>
#include <cstdio>

#include "foundation/text.h"
#include "playback/video/video_calls.h"
#include "playback/video/video_engine.h"
#include "playback/video/video_events.h"

namespace {

// Order matters here. The end flag is disarmed and the load count raised before the command is
// sent, so an end the event thread reports for the previous file cannot carry the new load's
// count. The pending count is raised first and lowered again only when the command fails.
bool Load(const std::wstring& target)
{
    if (!gMpvHandle)
        return false;
    // The status bar and the end-of-file detection start afresh; an end that
    // the player still reports for the file being left is not this one's.
    gVideoEofReached.store(false);
    gVideoIdle.store(false);
    gVideoEndArmed.store(false);
    gVideoLoadCount.fetch_add(1);
    gVideoStopped.store(false);
    gVideoLoadsPending.fetch_add(1);
    std::string utf8 = WideToUtf8(target);
    if (SendVideoCommand({"loadfile", utf8.c_str()}) == 0)
        return true;
    gVideoLoadsPending.fetch_sub(1);
    return false;
}

void Seek(double seconds, const char* mode)
{
    char text[64];
    // One decimal place: 12.345 becomes "12.3", and a negative value keeps its sign for a backward
    // relative seek.
    snprintf(text, sizeof text, "%.1f", seconds);
    SendVideoCommand({"seek", text, mode});
}

}  // namespace

bool LoadVideoFile(const std::wstring& path) { return Load(path); }
bool LoadVideoUrl(const std::wstring& url) { return Load(url); }

void PauseVideo() { SetVideoFlag("pause", true); }
void ResumeVideo() { SetVideoFlag("pause", false); }
void ToggleVideoPause() { SetVideoFlag("pause", !gVideoPaused.load()); }

void SeekVideoRelative(double deltaSeconds) { Seek(deltaSeconds, "relative"); }
void SeekVideoAbsolute(double seconds) { Seek(seconds, "absolute"); }

// The stop is marked before the command goes out, so a start that the event thread reports
// afterwards cannot re-arm the end. Time, duration and idle are set here directly rather than left
// to later events.
void StopVideo()
{
    if (!gMpvHandle)
        return;
    gVideoStopped.store(true);
    gVideoEndArmed.store(false);
    SendVideoCommand({"stop"});
    gVideoTimePos.store(0.0);
    gVideoDuration.store(0.0);
    gVideoIdle.store(true);
}

void SetVideoVolume(float volume)
{
    // Rounded to a thousandth: a float volume of 0.75 is 75, not 75.0000003.
    SetVideoDouble("volume", std::round(static_cast<double>(volume) * 100000.0) / 1000.0);
}

void SetVideoMute(bool muted) { SetVideoFlag("mute", muted); }

// "auto" lets the player pick a picture track again; "no" turns the picture off while the sound
// goes on.
void SetVideoAudioOnly(bool audioOnly) { SetVideoText("vid", audioOnly ? "no" : "auto"); }
