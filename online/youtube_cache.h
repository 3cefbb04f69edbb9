// The YouTube audio cache: %LOCALAPPDATA%\Velmora\YouTubeCache, where every
// file of a video is named "yt-" and its id (a checked id):
//   yt-<id><ext>           the entry, ext the first of .m4a .mp4 .aac .mp3
//                          .webm .opus that exists
//   yt-<id>.v2             the marker: the entry carries its chapters
//   yt-<id>.refresh<ext>   a newer fetch waiting to replace the entry
//                          (.m4a .mp4 .aac .mp3)
// and the program's temporary folder, which is only cleaned. The fetches
// that fill the cache are in youtube_fetch.h. Any thread may call these
// unless a function says otherwise; they touch only the folders.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "online/responsive_call.h"

// The extensions of the audio files the downloader writes for the formats
// the program asks of it, in the order they are looked for: entries,
// fetches and downloads alike; a refresh only under the first four.
inline constexpr const wchar_t* kYouTubeAudioExtensions[] = {L".m4a", L".mp4", L".aac", L".mp3", L".webm", L".opus"};
inline constexpr size_t kYouTubeRefreshExtensionCount = 4;

// The folder (created with its parent when missing), no trailing backslash.
std::wstring GetYouTubeCacheFolder();
// The entry's full path, "" when there is none.
std::wstring FindCachedYouTubeAudio(const std::wstring& id);
// The first refresh file's full path, "" when there is none.
std::wstring FindYouTubeRefreshFile(const std::wstring& id);
std::wstring GetYouTubeCacheMarkerPath(const std::wstring& id);
// Creates the marker empty, or truncates it.
void WriteYouTubeCacheMarker(const std::wstring& id);
// An entry that cannot be played goes, with its marker.
void RemoveYouTubeCacheEntry(const std::wstring& id);

// A refresh file is there and its fetch has ended.
bool IsYouTubeCacheRefreshWaiting(const std::wstring& id);
// How long ApplyYouTubeCacheRefresh waits for the old entry to be let go.
constexpr DWORD kCacheLetGoWaitMs = 3000;
// At the next play of a video: a waiting refresh file takes the entry's
// place (the old entry goes only once the new one is there) and the marker
// is written. Nothing while that refresh is still being fetched. The caller
// lets go of the old entry first (it may be the one playing); it is waited
// for a moment, and when something still holds it nothing changes. UI
// thread.
void ApplyYouTubeCacheRefresh(const std::wstring& id);

// Summed size in bytes of every file "yt-*.*" in the cache folder.
int64_t GetYouTubeCacheSize();
struct YouTubeCacheClearing {
    int removed = 0;
    int kept = 0;  // in use: open (playing) or part of a fetch under way
};
// Deletes every such file that nothing uses; what it removed and kept.
YouTubeCacheClearing ClearYouTubeCache();
// Deletes every file "yt-*.*" in %TEMP%\Velmora, then that folder when the
// search found anything (it stays when something else is left in it).
void DeleteYouTubeTempFiles();

// After a fetch that was cut short: the downloader's unfinished files of
// that output name ("<stem>.<...>.part", "<stem>.temp.<...>", "<stem>.part")
// in that folder go. A stem "yt-<id>" leaves "yt-<id>.refresh..." alone.
void DeleteUnfinishedOutput(const std::wstring& folder, const std::wstring& stem);

// Fetches in flight, by output stem ("yt-<id>", "yt-<id>.refresh", a
// download's title): two fetches never write the same output at once. Any
// thread. Claim is false when another fetch holds the stem.
bool ClaimYouTubeOutput(const std::wstring& stem);
void ReleaseYouTubeOutput(const std::wstring& stem);
bool IsYouTubeOutputClaimed(const std::wstring& stem);
// Blocks until no fetch holds the stem; false when the time ran out or
// cancel was set first. Never on the UI thread.
bool WaitForYouTubeOutput(const std::wstring& stem, DWORD timeoutMs, const CancelSignal* cancel);
