#include "playback/player_streams.h"

#include "platform/audio/audio_library.h"
#include "playback/effects/effect_chain.h"
#include "playback/recording.h"
#include "playback/resume_positions.h"

MediaKind gMediaKind = MEDIA_NONE;
bool gVideoShown = false;
DWORD gOutputStream = 0;
DWORD gSourceStream = 0;
DWORD gTagStream = 0;
int gSourceBitrate = 0;
float gSourceSampleRate = 44100.0f;
DWORD gEndSync = 0;
DWORD gMetaSync = 0;
DWORD gDownloadSync = 0;
bool gIsLiveStream = false;
bool gOpening = false;

namespace {
std::wstring sLoadedMedia;  // UI thread
}  // namespace

const std::wstring& LoadedMedia() { return sLoadedMedia; }

void NoteMediaLoaded(const std::wstring& source) { sLoadedMedia = source; }

void ReleaseAudioStreams()
{
    LeaveLoadedMedia();
    if (gOutputStream) {
        if (gEndSync)
            BASS_ChannelRemoveSync(gOutputStream, gEndSync);
        DetachEffectChain();
        // A recording attached to this stream must not outlive it.
        FinishRecordingOfStream(gOutputStream);
        BASS_ChannelStop(gOutputStream);
        BASS_StreamFree(gOutputStream);
        gOutputStream = 0;
    }
    gEndSync = 0;
    // The title and download syncs sit on the decoding stream, which the
    // tempo stream may have freed with itself already.
    if (gTagStream) {
        if (gMetaSync)
            BASS_ChannelRemoveSync(gTagStream, gMetaSync);
        if (gDownloadSync)
            BASS_ChannelRemoveSync(gTagStream, gDownloadSync);
    }
    gMetaSync = 0;
    gDownloadSync = 0;
    if (gSourceStream) {
        BASS_StreamFree(gSourceStream);
        gSourceStream = 0;
    }
    gTagStream = 0;
}
