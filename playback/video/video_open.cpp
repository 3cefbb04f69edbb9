#include "playback/video/video_open.h"

#include <string>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "playback/player_events.h"
#include "playback/player_streams.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/video/video_engine.h"
#include "playback/volume.h"

namespace {

bool OpenVideo(const std::wstring& target, bool isFile)
{
    gOpening = true;
    ReleaseAudioStreams();
    DestroyTempoProcessor();

    if (!IsVideoEngineCreated() && !InitVideoEngine(gVideoWindow)) {
        SpeakWide(Translate("Failed to initialize video engine"), true);
        gOpening = false;
        return false;
    }
    PostMediaLayout(LAYOUT_VIDEO);
    // Shown with its picture, also after a YouTube stream that had it off
    // (such a stream turns it off again once loaded).
    SetVideoAudioOnly(false);
    bool loaded = isFile ? LoadVideoFile(target) : LoadVideoUrl(target);
    if (!loaded) {
        SpeakWide(Translate(isFile ? "Failed to load video" : "Failed to load video URL"), true);
        gOpening = false;
        return false;
    }
    SetVideoVolume(gVolume);
    SetVideoMute(gMuted);
    NoteMediaLoaded(target);
    gMediaKind = MEDIA_VIDEO;
    gVideoShown = true;
    if (isFile)
        gIsLiveStream = false;
    gOpening = false;
    PostPlayerChanged();
    return true;
}

}  // namespace

bool OpenVideoFile(const wchar_t* path) { return path && OpenVideo(path, true); }
bool OpenVideoUrl(const wchar_t* url) { return url && OpenVideo(url, false); }
