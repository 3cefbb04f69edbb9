#include "playback/media_open.h"

#include <cwctype>

#include "foundation/localisation.h"
#include "foundation/playback_state.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "playback/audio_engine.h"
#include "playback/chapters.h"
#include "playback/effects/effect_chain.h"
#include "playback/output_devices.h"
#include "playback/player_messages.h"
#include "playback/recording.h"
#include "playback/stream_globals.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/transport.h"
#include "playback/video/video_engine.h"
#include "shell/command_ids.h"
#include "foundation/paths.h"
#include "shell/status_bar.h"

MediaKind gMediaKind = MEDIA_NONE;
bool gVideoShown = false;
DWORD gEndSync = 0;
DWORD gMetaSync = 0;
DWORD gDownloadSync = 0;
bool gIsLiveStream = false;
bool gOpening = false;
float gSourceSampleRate = 44100.0f;
HWND gVideoWindow = nullptr;

const wchar_t* const gPlayerVideoExtensions[kPlayerVideoExtensionCount] = {
    L".mkv", L".avi", L".mov", L".webm", L".flv", L".ts", L".m2ts", L".vob",
    L".ogv", L".3gp", L".mpg", L".mpeg", L".m4v", L".divx", L".rmvb"};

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

constexpr int kAudioWindowWidth = 500;
constexpr int kAudioWindowHeight = 150;
constexpr size_t kShownUrlChars = 100;

std::wstring ExtensionOf(const std::wstring& path)
{
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return {};
    return path.substr(dot);
}

bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    size_t n = wcslen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t n = wcslen(prefix);
    return text.size() >= n && EqualsIgnoringCase(text.substr(0, n), prefix);
}

bool IsMidiExtension(const std::wstring& ext)
{
    return EqualsIgnoringCase(ext, L".mid") || EqualsIgnoringCase(ext, L".midi") || EqualsIgnoringCase(ext, L".kar") ||
           EqualsIgnoringCase(ext, L".rmi");
}

bool IsVideoSiteLink(const std::wstring& url)
{
    for (const wchar_t* pattern : {kVideoSiteWatch, kVideoSiteShortLink, kVideoSitePlaylist}) {
        size_t n = wcslen(pattern);
        if (url.size() >= n && url.find(pattern) != std::wstring::npos)
            return true;
    }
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

// Back to the audio layout when a video was shown.
void HideVideoWindow()
{
    gMediaKind = MEDIA_AUDIO;
    gVideoShown = false;
    if (gVideoWindow && IsWindowVisible(gVideoWindow)) {
        ShowWindow(gVideoWindow, SW_HIDE);
        if (gMainWindow)
            SetWindowPos(gMainWindow, nullptr, 0, 0, kAudioWindowWidth, kAudioWindowHeight,
                         SWP_NOMOVE | SWP_NOZORDER);
    }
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

void FreeSource()
{
    if (gSourceStream)
        BASS_StreamFree(gSourceStream);
    gSourceStream = 0;
    gTagStream = 0;
}

}  // namespace

bool HasPlayerVideoExtension(const std::wstring& path)
{
    std::wstring ext = ExtensionOf(path);
    for (const wchar_t* known : gPlayerVideoExtensions)
        if (EqualsIgnoringCase(ext, known))
            return true;
    return false;
}

const char* FileOpenErrorReason(int code)
{
    switch (code) {
    case BASS_ERROR_MEM: return "Out of memory.";
    case BASS_ERROR_FILEOPEN: return "Could not open the file.";
    case BASS_ERROR_FORMAT: return "Unsupported sample format.";
    case BASS_ERROR_NO3D: return "3D sound is not available.";
    case BASS_ERROR_FILEFORM: return "Unsupported file format.";
    case BASS_ERROR_CODEC: return "Required codec is not available.";
    default: return "Unknown error.";
    }
}

const char* UrlOpenErrorReason(int code)
{
    switch (code) {
    case BASS_ERROR_FILEOPEN: return "Could not connect to URL.";
    case BASS_ERROR_FORMAT: return "Unsupported sample format.";
    case BASS_ERROR_SSL: return "SSL/HTTPS not supported.";
    case BASS_ERROR_NONET: return "No internet connection.";
    case BASS_ERROR_TIMEOUT: return "Connection timed out.";
    case BASS_ERROR_FILEFORM: return "Unsupported stream format. Check bass_aac.dll is in lib folder.";
    case BASS_ERROR_CODEC: return "Required codec is not available.";
    default: return "Could not open stream.";
    }
}

// Translate may hand back one per-thread buffer for keys without a
// translation: each text is copied before the next lookup.
std::wstring BuildFileOpenErrorText(const std::wstring& path, int code)
{
    std::wstring text = Translate("Cannot play file:");
    text += L"\n" + ExtractFileName(path) + L"\n\n";
    text += Translate(FileOpenErrorReason(code));
    return text;
}

std::wstring BuildUrlOpenErrorText(const std::wstring& url, int code)
{
    std::wstring shown = url.size() > kShownUrlChars ? url.substr(0, kShownUrlChars) + L"..." : url;
    std::wstring text = Translate("Cannot play URL:");
    text += L"\n" + shown + L"\n\n";
    text += Translate("Error: ");
    text += Translate(UrlOpenErrorReason(code));
    text += L" (";
    text += Translate("code ");
    text += std::to_wstring(code) + L")";
    return text;
}

std::wstring BuildVideoMissingText(const std::wstring& path)
{
    std::wstring text = Translate("Cannot play video file:");
    text += L"\n" + ExtractFileName(path) + L"\n\n";
    text += Translate("The video playback engine could not be loaded. Please reinstall Velmora.");
    if (!gVideoEngineError.empty())
        text += L"\n\n(Technical detail: " + gVideoEngineError + L")";
    return text;
}

void ReleaseAudioStreams()
{
    if (gOutputStream) {
        if (gEndSync)
            BASS_ChannelRemoveSync(gOutputStream, gEndSync);
        gEndSync = 0;
        DetachEffectChain();
        // A recording attached to this stream must not outlive it.
        FinishRecordingOfStream(gOutputStream);
        BASS_ChannelStop(gOutputStream);
        BASS_StreamFree(gOutputStream);
        gOutputStream = 0;
    }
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

bool OpenMediaFile(const wchar_t* pathText)
{
    if (!pathText)
        return false;
    std::wstring path = pathText;
    if (IsUrl(path))
        return OpenMediaUrl(pathText, false);
    if (IsVideoFile(path))
        return OpenVideoFile(pathText);
    if (HasPlayerVideoExtension(path)) {
        ShowPlayerMessageBox(BuildVideoMissingText(path), MB_ICONWARNING);
        return false;
    }

    gOpening = true;
    gIsLiveStream = false;
    if (gMediaKind == MEDIA_VIDEO)
        StopVideo();
    ReleaseAudioStreams();
    RetryRealOutputDevice();

    std::wstring ext = ExtensionOf(path);
    if (IsMidiExtension(ext) && gMidiSincInterp) {
        gSourceStream = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, kMidiSincFlags, 0);
        if (gSourceStream && gSoundFont) {
            BASS_MIDI_FONT font{gSoundFont, -1, 0};
            BASS_MIDI_StreamSetFonts(gSourceStream, &font, 1);
        }
    } else {
        gSourceStream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kFileFlags);
    }
    if (!gSourceStream) {
        int code = BASS_ErrorGetCode();
        gOpening = false;
        if (gPlaylist.size() < 2)
            ShowPlayerMessageBox(BuildFileOpenErrorText(path, code), MB_ICONERROR);
        return false;
    }

    gSourceSampleRate = SourceFrequency(gSourceStream);
    gTagStream = gSourceStream;
    gSourceBitrate = SourceBitrate(gSourceStream);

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
    if (!gOutputStream) {
        FreeSource();
        gOpening = false;
        if (gPlaylist.size() < 2)
            ShowPlayerMessageBox(Translate("Failed to create tempo stream."), MB_ICONERROR);
        return false;
    }
    if (processor->GetAlgorithm() == TEMPO_SOUNDTOUCH)
        gSourceStream = 0;  // the tempo stream owns the source now

    if (gRate != 1.0f)
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_FREQ, gRate * gSourceSampleRate);
    AttachEffectChain();
    gEndSync = BASS_ChannelSetSync(gOutputStream, BASS_SYNC_END, 0, EndSyncProc, nullptr);

    double resume = GetResumePosition(path);
    if (resume > 0.0)
        processor->SetPosition(resume);
    BASS_ChannelPlay(gOutputStream, FALSE);
    LoadChapters(gTagStream);
    HideVideoWindow();

    gOpening = false;
    UpdateWindowTitle();
    UpdateStatusBar();
    return true;
}

bool OpenMediaUrl(const wchar_t* urlText, bool silent)
{
    if (!urlText)
        return false;
    std::wstring url = urlText;
    if (!StartsWithIgnoringCase(url, L"http://") && !StartsWithIgnoringCase(url, L"https://")) {
        ShowPlayerMessageBox(Translate("Only http:// and https:// URLs are supported."), MB_ICONWARNING);
        return false;
    }
    if (IsVideoEngineAvailable() && IsVideoSiteLink(url))
        return OpenVideoUrl(urlText);

    gOpening = true;
    if (gMediaKind == MEDIA_VIDEO)
        StopVideo();
    ReleaseAudioStreams();
    RetryRealOutputDevice();

    velmora::audio::RegisterUrlStreams();
    std::string utf8 = WideToUtf8(url);
    gSourceStream = BASS_AAC_StreamCreateURL(utf8.c_str(), 0, kUrlFlags, nullptr, nullptr);
    if (!gSourceStream)
        gSourceStream = BASS_StreamCreateURL(utf8.c_str(), 0, kUrlFlags, nullptr, nullptr);
    if (!gSourceStream)
        gSourceStream = BASS_AAC_StreamCreateURL(utf8.c_str(), 0, kUrlBlockFlags, nullptr, nullptr);
    if (!gSourceStream)
        gSourceStream = BASS_StreamCreateURL(utf8.c_str(), 0, kUrlBlockFlags, nullptr, nullptr);
    if (!gSourceStream) {
        int code = BASS_ErrorGetCode();
        gOpening = false;
        if (!silent)
            ShowPlayerMessageBox(BuildUrlOpenErrorText(url, code), MB_ICONERROR);
        return false;
    }

    gSourceSampleRate = SourceFrequency(gSourceStream);
    gTagStream = gSourceStream;
    gSourceBitrate = SourceBitrate(gSourceStream);
    gMetaSync = BASS_ChannelSetSync(gSourceStream, BASS_SYNC_META, 0, MetaSyncProc, nullptr);

    SetTempoAlgorithm(TEMPO_SOUNDTOUCH);  // URLs always use SoundTouch
    QWORD length = BASS_ChannelGetLength(gSourceStream, BASS_POS_BYTE);
    gIsLiveStream = length == 0 || length == static_cast<QWORD>(-1);

    DestroyTempoProcessor();
    TempoProcessor* processor = GetTempoProcessor();
    if (!processor) {
        FreeSource();
        gMetaSync = 0;
        gOpening = false;
        if (!silent)
            ShowPlayerMessageBox(Translate("Failed to create tempo processor."), MB_ICONERROR);
        return false;
    }
    // Tempo and rate would make a live stream fall behind the broadcast.
    gOutputStream = CreateTempoStream(processor, !gIsLiveStream);
    if (!gOutputStream) {
        FreeSource();
        gMetaSync = 0;
        gOpening = false;
        if (!silent)
            ShowPlayerMessageBox(Translate("Failed to create tempo stream for URL."), MB_ICONERROR);
        return false;
    }
    if (processor->GetAlgorithm() == TEMPO_SOUNDTOUCH)
        gSourceStream = 0;

    if (gRate != 1.0f && !gIsLiveStream)
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_FREQ, gRate * gSourceSampleRate);
    BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_BUFFER, 1.0f);
    AttachEffectChain();
    gEndSync = BASS_ChannelSetSync(gOutputStream, BASS_SYNC_END, 0, EndSyncProc, nullptr);

    if (!gIsLiveStream && gTagStream) {
        LoadChapters(gTagStream);
        gDownloadSync = BASS_ChannelSetSync(gTagStream, BASS_SYNC_DOWNLOAD | BASS_SYNC_ONETIME, 0,
                                            DownloadCompleteSyncProc, nullptr);
    } else {
        LoadChapters(0);
    }
    BASS_ChannelPlay(gOutputStream, FALSE);
    HideVideoWindow();

    gOpening = false;
    UpdateWindowTitle();
    UpdateStatusBar();
    return true;
}

namespace {

bool OpenVideo(const std::wstring& target, bool isFile)
{
    gOpening = true;
    if (gMediaKind == MEDIA_AUDIO && gOutputStream) {
        if (gEndSync)
            BASS_ChannelRemoveSync(gOutputStream, gEndSync);
        gEndSync = 0;
        DetachEffectChain();
        FinishRecordingOfStream(gOutputStream);
        BASS_ChannelStop(gOutputStream);
        BASS_StreamFree(gOutputStream);
        gOutputStream = 0;
    }
    if (gSourceStream) {
        BASS_StreamFree(gSourceStream);
        gSourceStream = 0;
    }
    gTagStream = 0;
    gMetaSync = 0;
    gDownloadSync = 0;
    DestroyTempoProcessor();

    if (!IsVideoEngineCreated() && !InitVideoEngine(gVideoWindow)) {
        SpeakWide(Translate("Failed to initialize video engine"), true);
        gOpening = false;
        return false;
    }
    if (gVideoWindow)
        ShowWindow(gVideoWindow, SW_SHOW);
    if (gMainWindow) {
        RECT rect{};
        GetWindowRect(gMainWindow, &rect);
        if (rect.right - rect.left < 640 || rect.bottom - rect.top < 400)
            SetWindowPos(gMainWindow, nullptr, 0, 0, 854, 530, SWP_NOMOVE | SWP_NOZORDER);
    }
    bool loaded = isFile ? LoadVideoFile(target) : LoadVideoUrl(target);
    if (!loaded) {
        SpeakWide(Translate(isFile ? "Failed to load video" : "Failed to load video URL"), true);
        gOpening = false;
        return false;
    }
    SetVideoVolume(gVolume);
    SetVideoMute(gMuted);
    gMediaKind = MEDIA_VIDEO;
    gVideoShown = true;
    if (isFile)
        gIsLiveStream = false;
    gOpening = false;
    UpdateWindowTitle();
    UpdateStatusBar();
    return true;
}

}  // namespace

bool OpenVideoFile(const wchar_t* path) { return path && OpenVideo(path, true); }
bool OpenVideoUrl(const wchar_t* url) { return url && OpenVideo(url, false); }

void CALLBACK EndSyncProc(DWORD, DWORD, DWORD, void*)
{
    // Open the next item but leave it paused when the user wants no auto-advance.
    LPARAM leavePaused = (!gAutoAdvance && gRepeatMode == REPEAT_OFF) ? 1 : 0;
    if (gMainWindow)
        PostMessageW(gMainWindow, WM_COMMAND, IDM_NEXT, leavePaused);
}

void CALLBACK MetaSyncProc(DWORD, DWORD, DWORD, void*)
{
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_STREAM_TITLE_CHANGED, 0, 0);
}
