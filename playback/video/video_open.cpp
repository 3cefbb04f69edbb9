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

    // A failure leaves nothing of the audio before it: the shell refreshes.
    auto fail = [](const char* why) {
        SpeakWide(Translate(why), true);
        gOpening = false;
        PostPlayerChanged();
        return false;
    };
    if (!IsVideoEngineCreated() && !InitVideoEngine(gVideoWindow))
        return fail("Failed to initialize video engine");
    PostMediaLayout(LAYOUT_VIDEO);
    // Shown with its picture, also after a YouTube stream that had it off
    // (such a stream turns it off again once loaded).
    SetVideoAudioOnly(false);
    bool loaded = isFile ? LoadVideoFile(target) : LoadVideoUrl(target);
    if (!loaded)
        return fail(isFile ? "Failed to load video" : "Failed to load video URL");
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
