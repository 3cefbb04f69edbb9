#include "playback/media_open.h"

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/app_window.h"
#include "foundation/localisation.h"
#include "foundation/responsive_wait.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/window_messages.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "playback/chapters.h"
#include "playback/effects/effect_chain.h"
#include "playback/engine_startup.h"
#include "playback/open_errors.h"
#include "playback/player_events.h"
#include "playback/output_devices.h"
#include "playback/resume_positions.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/track_info.h"
#include "playback/transport.h"
#include "playback/video/video_engine.h"
#include "playback/video/video_open.h"

namespace {

// The video site's links that go to the video engine instead of the audio
// engine.
constexpr wchar_t kVideoSiteWatch[] = L"youtube.com/watch";
constexpr wchar_t kVideoSiteShortLink[] = L"youtu.be/";
constexpr wchar_t kVideoSitePlaylist[] = L"youtube.com/playlist";

constexpr DWORD kFileFlags = BASS_UNICODE | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT;
constexpr DWORD kMidiSincFlags = kFileFlags | BASS_MIDI_SINCINTER;
constexpr DWORD kUrlFlags = BASS_STREAM_DECODE | BASS_STREAM_STATUS | BASS_SAMPLE_FLOAT;
constexpr DWORD kUrlBlockFlags = kUrlFlags | BASS_STREAM_BLOCK;

bool IsMidiExtension(const std::wstring& ext)
{
    for (const wchar_t* known : {L".mid", L".midi", L".kar", L".rmi"})
        if (EqualsIgnoringCase(ext, known))
            return true;
    return false;
}

bool IsVideoSiteLink(const std::wstring& url)
{
    for (const wchar_t* pattern : {kVideoSiteWatch, kVideoSiteShortLink, kVideoSitePlaylist})
        if (url.find(pattern) != std::wstring::npos)
            return true;
    return false;
}

int SourceBitrate(DWORD stream)
{
    float value = 0.0f;
    if (!BASS_ChannelGetAttribute(stream, BASS_ATTRIB_BITRATE, &value) || value <= 0.0f)
        return 0;
    return static_cast<int>(value);
}

float SourceFrequency(DWORD stream)
{
    BASS_CHANNELINFO info{};
    if (BASS_ChannelGetInfo(stream, &info) && info.freq > 0)
        return static_cast<float>(info.freq);
    float value = 0.0f;
    if (BASS_ChannelGetAttribute(stream, BASS_ATTRIB_FREQ, &value) && value > 0.0f)
        return value;
    return 44100.0f;
}

// Back to the audio layout, also when no video plays: a video the player
// refused leaves its window shown (the shell hides only a shown one).
void LeaveVideoLayout()
{
    gMediaKind = MEDIA_AUDIO;
    gVideoShown = false;
    PostMediaLayout(LAYOUT_AUDIO);
}

// The stream a tempo processor made, or 0 (also when no processor exists).
DWORD CreateTempoStream(TempoProcessor* processor, bool applyTempo)
{
    if (!processor)
        return 0;
    if (applyTempo)
        processor->SetTempo(gTempo);
    processor->SetPitch(gPitch);
    return processor->CreateStream(gSourceStream, gSourceSampleRate);
}

// What every open does once its decoding stream exists.
void TakeSource()
{
    gSourceSampleRate = SourceFrequency(gSourceStream);
    gTagStream = gSourceStream;
    gSourceBitrate = SourceBitrate(gSourceStream);
}

// Why the last open failed, when no box said so; until the next open. UI thread.
std::wstring gUnshownFailure;

// An open failed after its streams were made: nothing of it stays, and the
// title and status bar no longer name what played before.
bool FailOpen(bool showBox, const std::wstring& text)
{
    ReleaseAudioStreams();
    gOpening = false;
    PostPlayerChanged();
    if (showBox)
        ShowPlayerMessageBox(text, MB_ICONERROR);
    else
        gUnshownFailure = text;
    return false;
}

// The four tries of a URL open (AAC and MP3, then both again blocking), run
// away from the UI thread so that a slow or hostile server never freezes the
// window. Shared by the UI thread and the worker; a stream that arrives
// after the UI thread gave up is freed by the worker.
struct UrlOpenJob {
    std::string url;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex lock;  // guards the three below
    DWORD stream = 0;
    int error = BASS_OK;
    bool abandoned = false;
    ~UrlOpenJob()
    {
        if (done)
            CloseHandle(done);
    }
};

void RunUrlAttempts(const std::shared_ptr<UrlOpenJob>& job)
{
    const char* url = job->url.c_str();
    DWORD stream = BASS_AAC_StreamCreateURL(url, 0, kUrlFlags, nullptr, nullptr);
    if (!stream)
        stream = BASS_StreamCreateURL(url, 0, kUrlFlags, nullptr, nullptr);
    if (!stream)
        stream = BASS_AAC_StreamCreateURL(url, 0, kUrlBlockFlags, nullptr, nullptr);
    if (!stream)
        stream = BASS_StreamCreateURL(url, 0, kUrlBlockFlags, nullptr, nullptr);
    int error = stream ? BASS_OK : BASS_ErrorGetCode();
    std::lock_guard<std::mutex> hold(job->lock);
    if (job->abandoned) {
        if (stream)
            BASS_StreamFree(stream);
    } else {
        job->stream = stream;
        job->error = error;
    }
    SetEvent(job->done);
}

// The decoding stream of a URL, or 0 with *error set; *silentFailure when
// the user closed the window meanwhile (the open then says nothing). The
// whole open is bounded by the network time-out; the window keeps answering.
DWORD CreateUrlSource(const std::string& url, int* error, bool* silentFailure)
{
    auto job = std::make_shared<UrlOpenJob>();
    job->url = url;
    *silentFailure = false;
    if (!job->done) {
        *error = BASS_ERROR_MEM;
        return 0;
    }
    std::thread([job] { RunUrlAttempts(job); }).detach();
    DWORD timeout = BASS_GetConfig(BASS_CONFIG_NET_TIMEOUT);
    WaitResult waited = WaitWhileResponsive(job->done, timeout == DWORD(-1) ? 30000 : timeout);
    std::lock_guard<std::mutex> hold(job->lock);
    if (waited == WaitResult::Done) {
        *error = job->error;
        return job->stream;
    }
    job->abandoned = true;
    velmora::audio::AbortUrlOpens();
    *silentFailure = waited == WaitResult::Cancelled;
    *error = BASS_ERROR_TIMEOUT;
    return 0;
}

// The open is done: what plays is announced to the shell.
bool FinishOpen(const std::wstring& source)
{
    NoteMediaLoaded(source);
    LeaveVideoLayout();
    gOpening = false;
    PostPlayerChanged();
    return true;
}

// Where a reopened item goes on (ReopenMediaAt); null for every other open.
struct StartPlace {
    double seconds;
    bool play;
};

// The new played stream sounds from its place on: the file's resume
// position (seconds 0 for none) or where a device switch left it, playing
// or paused as it was there.
void StartPlayedStream(const StartPlace* place, double resumeSeconds)
{
    const double at = place ? place->seconds : resumeSeconds;
    TempoProcessor* processor = GetTempoProcessor();
    if (at > 0.0 && !gIsLiveStream && processor && processor->IsActive())
        processor->SetPosition(at);
    BASS_ChannelPlay(gOutputStream, FALSE);
    // Paused at once; a block the mixing thread might take in between is
    // from the place already.
    if (place && !place->play)
        BASS_ChannelPause(gOutputStream);
}

bool OpenUrl(const wchar_t* urlText, bool silent, const StartPlace* place);

bool OpenFile(const wchar_t* pathText, const StartPlace* place)
{
    gUnshownFailure.clear();
    if (!pathText)
        return false;
    std::wstring path = pathText;
    if (IsUrl(path))
        return OpenUrl(pathText, false, place);
    if (IsVideoFile(path))
        return OpenVideoFile(pathText);
    if (HasPlayerVideoExtension(path)) {
        ShowPlayerMessageBox(BuildVideoMissingText(path), MB_ICONWARNING);
        return false;
    }

    // Before the video stops: a video's place is the video engine's.
    LeaveLoadedMedia();
    gOpening = true;
    gIsLiveStream = false;
    if (gMediaKind == MEDIA_VIDEO)
        StopVideo();
    ReleaseAudioStreams();
    RetryRealOutputDevice();

    const bool midi = IsMidiExtension(GetFileExtension(path));
    if (midi)
        FollowSoundFontSetting();
    if (midi && gMidiSincInterp) {
        gSourceStream = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, kMidiSincFlags, 0);
        if (gSourceStream && gSoundFont) {
            BASS_MIDI_FONT font{gSoundFont, -1, 0};
            BASS_MIDI_StreamSetFonts(gSourceStream, &font, 1);
        }
    } else {
        gSourceStream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kFileFlags);
    }
    // A box only for a single item: a playlist skips unplayable entries.
    bool showBox = gPlaylist.size() < 2;
    if (!gSourceStream)
        return FailOpen(showBox, BuildFileOpenErrorText(path, BASS_ErrorGetCode()));
    TakeSource();

    SetTempoAlgorithm(gTempoAlgorithm);
    DestroyTempoProcessor();
    TempoProcessor* processor = GetTempoProcessor();
    gOutputStream = CreateTempoStream(processor, true);
    int chosen = processor ? processor->GetAlgorithm() : gTempoAlgorithm;
    if (!gOutputStream && chosen != TEMPO_SOUNDTOUCH) {
        // The chosen processor cannot take this stream: SoundTouch can.
        DestroyTempoProcessor();
        SetTempoAlgorithm(TEMPO_SOUNDTOUCH);
        processor = GetTempoProcessor();
        gOutputStream = CreateTempoStream(processor, true);
    }
    if (!gOutputStream)
        return FailOpen(showBox, Translate("Failed to create tempo stream."));
    if (processor->GetAlgorithm() == TEMPO_SOUNDTOUCH)
        gSourceStream = 0;  // the tempo stream owns the source now

    if (gRate != 1.0f)
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_FREQ, gRate * gSourceSampleRate);
    AttachEffectChain();
    gEndSync = BASS_ChannelSetSync(gOutputStream, BASS_SYNC_END, 0, EndSyncProc, nullptr);

    StartPlayedStream(place, GetResumePosition(path));
    // Reopened, the item keeps the chapters it had (a podcast's come from
    // its chapter document, not from the file).
    if (!place)
        LoadChapters(gTagStream);
    return FinishOpen(path);
}

bool OpenUrl(const wchar_t* urlText, bool silent, const StartPlace* place)
{
    gUnshownFailure.clear();
    if (!urlText)
        return false;
    std::wstring url = urlText;
    if (!StartsWithIgnoringCase(url, L"http://") && !StartsWithIgnoringCase(url, L"https://")) {
        ShowPlayerMessageBox(Translate("Only http:// and https:// URLs are supported."), MB_ICONWARNING);
        return false;
    }
    if (IsVideoEngineAvailable() && IsVideoSiteLink(url))
        return OpenVideoUrl(urlText);

    LeaveLoadedMedia();
    gOpening = true;
    if (gMediaKind == MEDIA_VIDEO)
        StopVideo();
    ReleaseAudioStreams();
    RetryRealOutputDevice();

    velmora::audio::RegisterUrlStreams();
    int error = BASS_OK;
    bool closing = false;
    gSourceStream = CreateUrlSource(WideToUtf8(url), &error, &closing);
    if (!gSourceStream)
        return FailOpen(!silent && !closing, BuildUrlOpenErrorText(url, error));
    TakeSource();
    gMetaSync = BASS_ChannelSetSync(gSourceStream, BASS_SYNC_META, 0, MetaSyncProc, nullptr);

    SetTempoAlgorithm(TEMPO_SOUNDTOUCH);  // URLs always use SoundTouch
    QWORD length = BASS_ChannelGetLength(gSourceStream, BASS_POS_BYTE);
    gIsLiveStream = length == 0 || length == static_cast<QWORD>(-1);

    DestroyTempoProcessor();
    TempoProcessor* processor = GetTempoProcessor();
    if (!processor)
        return FailOpen(!silent, Translate("Failed to create tempo processor."));
    // Tempo and rate would make a live stream fall behind the broadcast.
    gOutputStream = CreateTempoStream(processor, !gIsLiveStream);
    if (!gOutputStream)
        return FailOpen(!silent, Translate("Failed to create tempo stream for URL."));
    if (processor->GetAlgorithm() == TEMPO_SOUNDTOUCH)
        gSourceStream = 0;

    if (gRate != 1.0f && !gIsLiveStream)
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_FREQ, gRate * gSourceSampleRate);
    BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_BUFFER, 1.0f);
    AttachEffectChain();
    gEndSync = BASS_ChannelSetSync(gOutputStream, BASS_SYNC_END, 0, EndSyncProc, nullptr);

    if (!gIsLiveStream && gTagStream) {
        if (!place)
            LoadChapters(gTagStream);
        gDownloadSync = BASS_ChannelSetSync(gTagStream, BASS_SYNC_DOWNLOAD | BASS_SYNC_ONETIME, 0,
                                            DownloadCompleteSyncProc, nullptr);
    } else if (!place) {
        LoadChapters(0);
    }
    StartPlayedStream(place, 0.0);
    // A title that came before the title sync was set is never announced
    // by it: the history takes the one current now.
    StoreStreamTitle();
    return FinishOpen(url);
}

}  // namespace

bool HasPlayerVideoExtension(const std::wstring& path) { return HasVideoExtension(path); }

bool OpenMediaFile(const wchar_t* path) { return OpenFile(path, nullptr); }

std::wstring TakeUnshownOpenFailure() { return std::exchange(gUnshownFailure, std::wstring()); }

bool OpenMediaUrl(const wchar_t* url, bool silent) { return OpenUrl(url, silent, nullptr); }

bool ReopenMediaAt(const wchar_t* path, double seconds, bool play)
{
    const StartPlace place{seconds, play};
    return OpenFile(path, &place);
}

void CALLBACK EndSyncProc(DWORD, DWORD channel, DWORD, void*)
{
    // The settings belong to the UI thread, which decides what comes next.
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_TRACK_ENDED, kTrackEndedStream, channel);
}

void CALLBACK MetaSyncProc(DWORD, DWORD, DWORD, void*) { PostStreamTitleChanged(); }
