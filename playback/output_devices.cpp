#include "playback/output_devices.h"

#include "foundation/localisation.h"
#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "playback/effects/effect_chain.h"
#include "playback/media_open.h"
#include "playback/playlist.h"
#include "playback/recording.h"
#include "playback/player_streams.h"
#include "playback/tempo/tempo_processor.h"

namespace {

constexpr int kNoSound = 0;
OutputInitHook gInitHook = nullptr;  // tests only; UI thread
bool gReinitializing = false;        // UI thread

std::wstring AnsiToWide(const char* s)
{
    if (!s || !*s)
        return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
    w.resize(size_t(n - 1));  // the converted terminator is not part of the name
    return w;
}

// The device the user chose, else the system default; then "No sound",
// which always opens. Returns the device that opened.
bool Init(int device)
{
    if (gInitHook && !gInitHook(device))
        return false;
    return BASS_Init(device, 44100, 0, gMainWindow, nullptr) != FALSE;
}

int InitWithFallback(int device)
{
    if (Init(device))
        return device;
    if (device != -1 && Init(-1))
        return -1;
    BASS_Init(kNoSound, 44100, 0, gMainWindow, nullptr);
    return kNoSound;
}

}  // namespace

void SetOutputInitHook(OutputInitHook hook) { gInitHook = hook; }

int FindDeviceByName(const std::wstring& name)
{
    if (name.empty())
        return -1;
    BASS_DEVICEINFO info;
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n) {
        if (!(info.flags & BASS_DEVICE_ENABLED))
            continue;
        if (AnsiToWide(info.name) == name)
            return int(n);
    }
    return -1;
}

std::wstring GetDeviceName(int device)
{
    BASS_DEVICEINFO info;
    if (device <= 0 || !BASS_GetDeviceInfo(DWORD(device), &info))
        return {};
    return AnsiToWide(info.name);
}

std::vector<OutputDevice> ListOutputDevices()
{
    std::vector<OutputDevice> devices;
    BASS_DEVICEINFO info;
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n) {
        if (!(info.flags & BASS_DEVICE_ENABLED))
            continue;
        bool current = int(n) == gCurrentDevice || (gCurrentDevice == -1 && (info.flags & BASS_DEVICE_DEFAULT));
        devices.push_back({int(n), AnsiToWide(info.name), current});
    }
    return devices;
}

void SwitchAudioDevice(int device)
{
    if (device <= 0)
        return;
    std::wstring name = GetDeviceName(device);
    if (ReinitAudioOnDevice(device)) {
        gCurrentDevice = device;
        gDeviceName = name;
        SaveSettings();
        SpeakWideString(Translate("Switched to ") + name, true);
    } else {
        SpeakWide(Translate("Failed to switch audio device"), true);
    }
}

bool ReinitAudioOnDevice(int device)
{
    // A stream waiting for the network (stalled) plays as soon as it can.
    const DWORD state = gOutputStream ? BASS_ChannelIsActive(gOutputStream) : BASS_ACTIVE_STOPPED;
    const bool wasPlaying = state == BASS_ACTIVE_PLAYING || state == BASS_ACTIVE_STALLED;
    double position = 0.0;
    // What is loaded, whether or not it is the playlist's current entry
    // (YouTube audio is not in the playlist at all).
    std::wstring path;
    if (gOutputStream) {
        TempoProcessor* processor = gTempoProcessor;
        if (processor && processor->IsActive())
            position = processor->GetPosition();
        path = LoadedMedia();
        // A download goes on into the reopened stream: the place comes back
        // from what has arrived instead of a new download from the start.
        if (IsUrl(path) && !gIsLiveStream)
            velmora::audio::KeepUrlDownloadForReopen(gTagStream);
        // The recording ends with this stream, now rather than later.
        FinishRecordingOfStream(gOutputStream);
        ReleaseAudioStreams();
    }
    DestroyTempoProcessor();
    BASS_Free();

    const int opened = InitWithFallback(device);
    if (opened == device) {
        gCurrentDevice = device;
        gDeviceName = GetDeviceName(device);
    } else if (opened == -1) {
        // Part of the failure: the device that failed is forgotten.
        gCurrentDevice = -1;
        gDeviceName.clear();
        velmora::audio::DropKeptUrlDownload();
        return false;
    } else {
        gCurrentDevice = kNoSound;
        SpeakWide(Translate("No audio output is available; playing without sound"), true);
    }
    if (!path.empty()) {
        // At its place before it sounds: neither its start nor, when it was
        // paused, anything at all is heard on the new device.
        gReinitializing = true;
        ReopenMediaAt(path.c_str(), position, wasPlaying);
        gReinitializing = false;
    }
    velmora::audio::DropKeptUrlDownload();
    return opened == device;
}

void RetryRealOutputDevice()
{
    if (gCurrentDevice != kNoSound || gReinitializing || gOutputStream)
        return;
    BASS_Free();
    int wanted = FindDeviceByName(gDeviceName);
    int opened = InitWithFallback(wanted);
    gCurrentDevice = opened;
    if (opened == -1 && wanted != -1)
        gDeviceName.clear();
}
