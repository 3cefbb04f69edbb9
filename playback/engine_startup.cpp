#include "playback/engine_startup.h"

#include "foundation/localisation.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/engine_stats.h"
#include "platform/audio/file_tags.h"
#include "playback/output_devices.h"
#include "playback/recording.h"
#include "playback/player_streams.h"
#include "foundation/app_window.h"

std::vector<std::wstring> gLoadedPlugins;
std::vector<std::wstring> gFailedPlugins;
DWORD gSoundFont = 0;

namespace {

const wchar_t* const kPluginFiles[] = {
    L"bassflac.dll", L"bassopus.dll", L"basswma.dll", L"basswv.dll",  L"bassape.dll", L"bassalac.dll",
    L"bassmidi.dll", L"basscd.dll",   L"bassdsd.dll", L"basshls.dll", L"bassmix.dll", L"bass_aac.dll",
};

const char kFailedText[] = "Failed to initialize BASS audio library.";
const char kNetAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

std::wstring JoinOrNone(const std::vector<std::wstring>& names)
{
    if (names.empty())
        return L"(none)";
    std::wstring out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += L", ";
        out += names[i];
    }
    return out;
}

// The [MIDI] SoundFont that gSoundFont was loaded from (or failed to be).
std::wstring sSoundFontPathTried;

// The font of the setting becomes gSoundFont and the default of MIDI streams
// opened from now on; a file that is no SoundFont leaves none, silently.
// Streams already open keep the font they have.
void LoadSoundFontSetting()
{
    if (gSoundFont) {
        BASS_MIDI_FontFree(gSoundFont);
        gSoundFont = 0;
    }
    sSoundFontPathTried = gSoundFontPath;
    if (gSoundFontPath.empty())
        return;
    gSoundFont = BASS_MIDI_FontInit(gSoundFontPath.c_str(), BASS_UNICODE);
    if (gSoundFont) {
        BASS_MIDI_FONT font{gSoundFont, -1, 0};
        BASS_MIDI_StreamSetFonts(0, &font, 1);
    }
}

// How the output plays on this machine, for a report from a user whose
// sound breaks up: the path it takes and how much it keeps queued.
void LogAudioOutput()
{
    const velmora::audio::OutputFacts f = velmora::audio::GetOutputFacts();
    LogFormat("Audio", "output on device %d %s, %d ms buffer, %d ms queued, up to %d ms after a stall", gCurrentDevice,
              f.waitsForEvent ? "waits for the device's event" : "looked at on a sleep", f.bufferMs, f.fillMs,
              f.fillMostMs);
}

}  // namespace

void FollowSoundFontSetting()
{
    if (gSoundFontPath != sSoundFontPathTried)
        LoadSoundFontSetting();
}

bool InitAudioEngine(HWND mainWindow)
{
    BASS_SetConfig(BASS_CONFIG_BUFFER, DWORD(gBufferSizeMs));
    BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, DWORD(gUpdatePeriodMs));
    BASS_SetConfig(BASS_CONFIG_CURVE_VOL, 1);
    velmora::audio::RegisterFileTags();

    gCurrentDevice = FindDeviceByName(gDeviceName);
    if (!BASS_Init(gCurrentDevice, 44100, 0, mainWindow, nullptr)) {
        if (gCurrentDevice == -1) {
            // The default was the device asked for: its box keeps the text
            // as written; only the failed fallback's below is translated.
            MessageBoxW(mainWindow, Utf8ToWide(kFailedText).c_str(), gAppTitle, MB_ICONERROR);
            return false;
        }
        if (!BASS_Init(-1, 44100, 0, mainWindow, nullptr)) {
            MessageBoxW(mainWindow, Translate(kFailedText), gAppTitle, MB_ICONERROR);
            return false;
        }
        // The saved device failed: play on the default and forget it at the next save.
        gCurrentDevice = -1;
        gDeviceName.clear();
    } else if (gCurrentDevice == -1) {
        // A saved device that is no longer present is forgotten the same way.
        gDeviceName.clear();
    }
    LogAudioOutput();

    LoadAudioPlugins();

    BASS_SetConfig(BASS_CONFIG_MIDI_VOICES, DWORD(gMidiMaxVoices));
    LoadSoundFontSetting();

    BASS_SetConfigPtr(BASS_CONFIG_NET_AGENT, kNetAgent);
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 30000);
    BASS_SetConfig(BASS_CONFIG_NET_BUFFER, 10000);
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 50);
    return true;
}

void LoadAudioPlugins()
{
    // Filled once per start; a second call must not list everything twice.
    gLoadedPlugins.clear();
    gFailedPlugins.clear();
    wchar_t exe[260] = {};
    DWORD n = GetModuleFileNameW(nullptr, exe, 260);
    std::wstring folder(exe, n < 260 ? n : 259);
    size_t slash = folder.find_last_of(L'\\');
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    for (const wchar_t* name : kPluginFiles) {
        std::wstring inLib = folder + L"lib\\" + name;
        std::wstring beside = folder + name;
        DWORD h = BASS_PluginLoad(inLib.c_str(), BASS_UNICODE);
        if (!h)
            h = BASS_PluginLoad(beside.c_str(), BASS_UNICODE);
        (h ? gLoadedPlugins : gFailedPlugins).push_back(name);
    }
}

std::wstring FormatPluginReport()
{
    return L"Loaded: " + JoinOrNone(gLoadedPlugins) + L"\nFailed: " + JoinOrNone(gFailedPlugins);
}

void ShutdownAudioEngine()
{
    if (gOutputStream) {
        FinishRecordingOfStream(gOutputStream);
        BASS_StreamFree(gOutputStream);
        gOutputStream = 0;
    }
    if (gSourceStream) {
        BASS_StreamFree(gSourceStream);
        gSourceStream = 0;
    }
    gTagStream = 0;
    gSourceBitrate = 0;
    BASS_Free();
}
