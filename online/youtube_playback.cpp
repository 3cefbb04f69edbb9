#include "online/youtube_playback.h"

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "online/youtube_fetch.h"
#include "online/youtube_links.h"
#include "online/youtube_state.h"
#include "online/youtube_speech.h"
#include "online/youtube_text.h"
#include "platform/audio/audio_library.h"
#include "playback/chapters.h"
#include "playback/media_open.h"
#include "playback/player_events.h"
#include "playback/player_streams.h"
#include "playback/resume_positions.h"
#include "playback/transport.h"
#include "playback/video/video_engine.h"
#include "playback/video/video_open.h"

std::wstring gYouTubeStreamingVideoId;
std::atomic<bool> gYouTubeSwitchPending{false};

namespace {

// Whether the audio engine can decode the file, asked without touching what
// plays. Files of the video engine's extensions are left to the opener.
bool IsPlayableCacheFile(const std::wstring& path)
{
    if (HasPlayerVideoExtension(path))
        return true;
    HSTREAM probe = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_UNICODE | BASS_STREAM_DECODE);
    if (!probe)
        return false;
    BASS_StreamFree(probe);
    return true;
}

// The stream plays with its picture off: the window keeps the audio layout
// (the video engine's own request to show the picture is dropped).
void KeepAudioLayout()
{
    MSG queued;
    while (gMainWindow && PeekMessageW(&queued, gMainWindow, MSG_MEDIA_LAYOUT, MSG_MEDIA_LAYOUT, PM_REMOVE)) {
    }
    gVideoShown = false;
    PostMediaLayout(LAYOUT_AUDIO);
}

// The opener shows every video with its picture: it goes off once the
// stream is loaded, into a window that stays hidden.
bool StreamWithoutPicture(const std::wstring& watchUrl)
{
    InitVideoEngine(gVideoWindow);
    if (!OpenVideoUrl(watchUrl.c_str()))
        return false;
    SetVideoAudioOnly(true);
    KeepAudioLayout();
    return true;
}

// The stream of that video is what still plays: nothing else was opened
// and the user has not stopped it.
bool IsStreamStillPlaying() { return gMediaKind == MEDIA_VIDEO && !gVideoShown && !gVideoIdle.load(); }

}  // namespace

bool PlayYouTubeVideo(const std::wstring& videoId)
{
    DeleteYouTubeTempFiles();
    gYouTubeSwitchPending.exchange(false);
    std::wstring id = StripShellChars(videoId);
    if (!IsValidYouTubeVideoId(id)) {
        SayYouTube("Failed to play this video");
        return false;
    }
    std::wstring watchUrl = MakeYouTubeWatchUrl(id);

    if (GetYouTubeVideoMode()) {
        bool playing = IsVideoEngineAvailable() && OpenVideoUrl(watchUrl.c_str());
        SayYouTube(playing ? "Playing video" : "Failed to load video");
        return playing;
    }

    std::wstring cached = FindCachedYouTubeAudio(id);
    if (!cached.empty()) {
        if (IsYouTubeCacheRefreshWaiting(id)) {
            // The old entry may be what plays now: the refresh can take its
            // place only once the player has let go of it.
            LeaveLoadedMedia();
            if (gMediaKind == MEDIA_VIDEO)
                StopVideo();
            ReleaseAudioStreams();
            ApplyYouTubeCacheRefresh(id);
        }
        cached = FindCachedYouTubeAudio(id);
        if (!IsPlayableCacheFile(cached)) {
            RemoveYouTubeCacheEntry(id);
        } else if (OpenMediaFile(cached.c_str())) {
            SayYouTube("Playing from cache");
            if (gChapters.empty())
                ScheduleYouTubeCacheRefresh(id);
            else
                WriteYouTubeCacheMarker(id);
            return true;
        }
    }

    if (IsVideoEngineAvailable() && StreamWithoutPicture(watchUrl)) {
        SayYouTube("Streaming, effects will activate shortly");
        gYouTubeStreamingVideoId = id;
        gYouTubeSwitchPending.exchange(true);
        StartYouTubeAudioCacheFetch(id);
        return true;
    }

    SayYouTube("Downloading audio");
    std::wstring path;
    bool abandoned = false;
    if (EnsureYouTubeAudioCachedResponsively(id, &path, &abandoned) && IsPlayableCacheFile(path) &&
        OpenMediaFile(path.c_str())) {
        SayYouTube("Playing");
        return true;
    }
    if (!abandoned)
        SayYouTube("Failed to play this video");
    return false;
}

void SwitchToCachedYouTubeAudio(const std::wstring& videoId)
{
    if (!gYouTubeSwitchPending.load() || videoId != gYouTubeStreamingVideoId)
        return;
    gYouTubeSwitchPending.exchange(false);
    // Other media opened meanwhile keeps playing.
    if (!IsStreamStillPlaying())
        return;
    std::wstring path;
    bool abandoned = false;
    if (!EnsureYouTubeAudioCachedResponsively(videoId, &path, &abandoned) || !IsStreamStillPlaying())
        return;
    if (!IsPlayableCacheFile(path)) {
        RemoveYouTubeCacheEntry(videoId);
        return;
    }
    double position = GetPlaybackPosition();
    StopVideo();
    SetVideoAudioOnly(false);
    gVideoShown = false;
    if (OpenMediaFile(path.c_str())) {
        if (position > 1.0)
            SeekTo(position);
        SayYouTube("Effects activated");
        return;
    }
    // The stream goes on where it was.
    if (StreamWithoutPicture(MakeYouTubeWatchUrl(videoId)) && position > 1.0)
        SeekTo(position);
}
