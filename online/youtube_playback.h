// Playing a YouTube video: as video through the video engine in the video
// mode; otherwise its audio through the audio engine (tempo, effects and
// chapters apply), from the cache when it is there, else streamed through
// the video engine with the picture off while the audio is fetched in the
// background and then switched to at the same position, else fetched
// first. Playing does not touch the playlist. UI thread.
#pragma once

#include <atomic>
#include <string>

#include "online/youtube_cache.h"

// The video streamed while its audio is fetched. UI thread.
extern std::wstring gYouTubeStreamingVideoId;
// A switch from that stream to the cached file is still to come. Set and
// cleared by exchange.
extern std::atomic<bool> gYouTubeSwitchPending;

// True when something plays. Every outcome is spoken.
bool PlayYouTubeVideo(const std::wstring& videoId);
// MSG_YOUTUBE_AUDIO_CACHED: when that video is still the one streamed, its
// cached audio takes over at the same position and "Effects activated" is
// spoken. A cached file that cannot be played is removed and the stream
// goes on.
void SwitchToCachedYouTubeAudio(const std::wstring& videoId);
