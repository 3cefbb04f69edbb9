// Fetching a video's audio through the downloader: into the cache, as a
// refresh of an older cache entry, or as a download into a folder. Ids are
// checked (IsValidYouTubeVideoId) before anything runs; a fetch that is cut
// short leaves no unfinished files behind.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "online/child_process.h"
#include "online/responsive_call.h"

enum class FetchKind { Cache, Refresh, Download };

// The downloader's arguments for fetching the video's audio to the output
// stem (a full path without extension; its "%" are doubled here).
std::vector<CommandArgument> BuildFetchArguments(FetchKind kind, const std::wstring& outputStem,
                                                 const std::wstring& videoId);

// Makes sure the cache holds the video's audio, fetching it when needed (or
// waiting for a fetch of it already running); on success the entry's path
// and, after a fetch, its marker. Blocks; any thread but the UI thread
// (which goes through EnsureYouTubeAudioCachedResponsively).
bool EnsureYouTubeAudioCached(const std::wstring& videoId, std::wstring* path, const CancelSignal* cancel);
// The same on a worker while the window keeps answering; *abandoned tells
// that the user ended the wait. UI thread.
bool EnsureYouTubeAudioCachedResponsively(const std::wstring& videoId, std::wstring* path, bool* abandoned);

// The background fetch behind a stream: on success MSG_YOUTUBE_AUDIO_CACHED
// goes to the main window with a heap copy of the id. Starts a detached
// thread; false when it could not start. UI thread.
bool StartYouTubeAudioCacheFetch(const std::wstring& videoId);
// An entry without its marker that played without chapters: one background
// refresh, unless the marker or a refresh file exists or one runs. UI thread.
void ScheduleYouTubeCacheRefresh(const std::wstring& videoId);

// Runs one fetch to outputStem and returns the file it made: the first of
// outputStem with the extensions listed that exists afterwards, "" when
// none (also when cut short or abandoned). Blocks; any thread.
std::wstring RunYouTubeFetch(FetchKind kind, const std::wstring& outputStem, const std::wstring& videoId,
                             const CancelSignal* cancel);
