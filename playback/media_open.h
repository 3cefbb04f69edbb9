// Opening media: a path or URL becomes something playing through the audio
// engine (video goes to playback/video/video_open.h). UI thread, except the
// two sync callbacks, which only post to the main window.
#pragma once

#include <windows.h>

#include <string>

#include "playback/player_streams.h"

// Plays a path or URL (URLs go to OpenMediaUrl, not silent). True when
// something now plays; on false nothing plays, except when the request was
// refused before anything was touched.
bool OpenMediaFile(const wchar_t* path);
// Plays an http:// or https:// URL. silent suppresses the error boxes of a
// failed open, not the refusal of another scheme.
bool OpenMediaUrl(const wchar_t* url, bool silent);
// Opens the item again where it was, as a device switch does: at `seconds`
// instead of its resume position, playing only when `play`, with the
// chapters it had; nothing of it sounds before it stands there. Returns as
// OpenMediaFile does.
bool ReopenMediaAt(const wchar_t* path, double seconds, bool play);
// Why the last open failed when it showed no box (in a playlist of two or
// more, which goes on to the next entry), then forgotten; empty otherwise.
std::wstring TakeUnshownOpenFailure();

// True when the file name's extension is one of the video engine's
// (gVideoExtensions); loads nothing.
bool HasPlayerVideoExtension(const std::wstring& path);

// Sync callbacks; audio-library threads. They read nothing of the player's
// or the settings' and only post to gMainWindow: MSG_TRACK_ENDED and
// MSG_STREAM_TITLE_CHANGED.
void CALLBACK EndSyncProc(DWORD handle, DWORD channel, DWORD data, void* user);
void CALLBACK MetaSyncProc(DWORD handle, DWORD channel, DWORD data, void* user);
