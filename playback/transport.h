// Playlist playback and transport: starting items, next and previous,
// play, pause, stop, seeks, volume and mute. Every change is announced to
// the shell by a posted message (playback/player_events.h). UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "playback/playlist.h"

// Values of gRepeatMode (foundation/settings.h, [Playback] RepeatMode).
enum RepeatMode { REPEAT_OFF = 0, REPEAT_TRACK = 1, REPEAT_ALL = 2 };

// PlayPlaylistItem is running; next, previous, skips and relative seeks do
// nothing meanwhile (re-entry comes from message loops of its boxes). UI thread.
extern bool gPlayItemBusy;

// The one way to start an item of gPlaylist; tries up to 10 entries, the
// next ones after a failure, or the ones before it when `direction` is
// negative (going back). True when one opened; when none did, the opener
// has told the user why.
bool PlayPlaylistItem(int index, bool autoplay, int direction = 1);
// The keys' next, previous and skips: an empty playlist says so, and so
// does a step past either end ("End of playlist", "Start of playlist").
void PlayNextItem(bool autoplay);
// The end of what played (MSG_TRACK_ENDED; `ended` the played stream, or
// the video's load count): the next item, unless that stream or video no
// longer plays (the end is then dropped). After a played stream it is left
// paused when [Playback] AutoAdvance and the repeat mode are both off; after
// a video it plays. A live stream, or a file played from its address whose
// download stopped short of its size, lost its connection: the user is told
// first; such a file stays the current item without its stream, its place
// kept as its resume position (Play connects again).
void PlayNextAfterEnd(bool playedStream, DWORD ended);
void PlayPreviousItem();
void SkipTracks(int delta);

// For the keys that act on what plays: true when a stream or a video is
// open, else says "Nothing playing".
bool RequireOpenMedia();
// The same for the keys that move within it, which a live stream cannot.
bool RequireSeekableMedia();

void StartPlayback();
void PausePlayback();
void TogglePlayPause();
void StopPlayback();

void SeekRelative(double deltaSeconds);
void SeekTo(double seconds);

void SetVolume(float volume);
void ToggleMute();
// Puts the mute state on the sound exactly as the mute key does (the
// software volume, the legacy volume attribute, the video's own mute);
// says "Muted" or "Unmuted" only when `announce`.
void SetMuted(bool muted, bool announce);
void CycleRepeatMode();

// Seconds into the current media; 0 when nothing is open.
double GetPlaybackPosition();
// Bitrate for the status bar: the tag stream's, else the one taken at open,
// else the icy-br header; 0 when unknown.
int GetCurrentBitrateKbps();
// Queues a UTF-8 text with interrupt.
void SpeakUtf8Interrupt(const std::string& text);
