// Spoken track information: each fact about the current media is one key
// away and answered by speech through the announcement queue. UI thread.
#pragma once

#include <windows.h>

#include <string>

// What is said when a playlist entry starts (UTF-8): the stream title,
// else "artist - title" from the stream's tags (ID3v1 when the others have
// no title), else the entry's name.
std::string TrackAnnouncement(DWORD stream, const std::wstring& entry);

// Stores the current stream title in the song history and returns it (UTF-8,
// "" when the stream has none).
std::string StoreStreamTitle();
// Speaks and stores a new stream title (MSG_STREAM_TITLE_CHANGED).
void HandleStreamTitleChange();

// The spoken information commands (number keys and the Speak items). The
// three times are a video's too, and "Nothing playing" when nothing is open;
// a live stream's remaining and total times are none ("Not available for
// live streams", "Live stream").
void SpeakElapsedTime();
void SpeakRemainingTime();
void SpeakTotalTime();
void SpeakTitle();
void SpeakFileName();
void SpeakArtist();
void SpeakAlbum();
void SpeakYear();
void SpeakTrack();
void SpeakGenre();
void SpeakComment();
void SpeakBitrate();
void SpeakDuration();
