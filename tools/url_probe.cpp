// Opens one URL through the audio engine's URL streams and reports what the
// tests check, one "key<TAB>value" line each. Plays into "No sound", decoding
// the stream as fast as it arrives.
//
//   url_probe.exe URL [--aac] [--timeout MS] [--seconds S] [--seek S]
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"

namespace {

void Print(const char* key, const std::string& value)
{
    printf("%s\t%s\n", key, value.c_str());
    fflush(stdout);
}

std::string TagList(const char* list)
{
    std::string out;
    while (list && *list) {
        if (!out.empty())
            out += '|';
        out += list;
        list += strlen(list) + 1;
    }
    return out;
}

std::string gLastMeta;

void CALLBACK OnMeta(HSYNC, DWORD channel, DWORD, void*)
{
    const char* meta = BASS_ChannelGetTags(channel, BASS_TAG_META);
    Print("meta", meta ? meta : "(none)");
}

void CALLBACK OnDownload(HSYNC, DWORD, DWORD, void*) { Print("download", "complete"); }

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    char url[2048];
    WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, url, sizeof url, nullptr, nullptr);
    bool aac = false;
    DWORD timeout = 30000;
    double seconds = 2.0, seek = -1.0;
    for (int i = 2; i < argc; ++i) {
        if (!wcscmp(argv[i], L"--aac"))
            aac = true;
        else if (!wcscmp(argv[i], L"--timeout") && i + 1 < argc)
            timeout = static_cast<DWORD>(_wtoi(argv[++i]));
        else if (!wcscmp(argv[i], L"--seconds") && i + 1 < argc)
            seconds = _wtof(argv[++i]);
        else if (!wcscmp(argv[i], L"--seek") && i + 1 < argc)
            seek = _wtof(argv[++i]);
    }
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
        Print("init", std::to_string(BASS_ErrorGetCode()));
        return 1;
    }
    velmora::audio::RegisterUrlStreams();
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, timeout);
    BASS_SetConfig(BASS_CONFIG_NET_BUFFER, 10000);
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 50);

    DWORD flags = BASS_STREAM_DECODE | BASS_STREAM_STATUS | BASS_SAMPLE_FLOAT;
    DWORD started = GetTickCount();
    HSTREAM stream = aac ? BASS_AAC_StreamCreateURL(url, 0, flags, nullptr, nullptr)
                         : BASS_StreamCreateURL(url, 0, flags, nullptr, nullptr);
    int error = BASS_ErrorGetCode();
    Print("elapsed_ms", std::to_string(GetTickCount() - started));
    if (!stream) {
        Print("error", std::to_string(error));
        BASS_Free();
        return 0;
    }
    Print("error", "0");
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(stream, &info);
    Print("freq", std::to_string(info.freq));
    Print("chans", std::to_string(info.chans));
    QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    Print("length_seconds",
          length == static_cast<QWORD>(-1) ? "-1" : std::to_string(BASS_ChannelBytes2Seconds(stream, length)));
    Print("http", TagList(BASS_ChannelGetTags(stream, BASS_TAG_HTTP)));
    Print("icy", TagList(BASS_ChannelGetTags(stream, BASS_TAG_ICY)));
    float bitrate = 0;
    BASS_ChannelGetAttribute(stream, BASS_ATTRIB_BITRATE, &bitrate);
    Print("bitrate", std::to_string(static_cast<int>(bitrate)));
    BASS_ChannelSetSync(stream, BASS_SYNC_META, 0, OnMeta, nullptr);
    BASS_ChannelSetSync(stream, BASS_SYNC_DOWNLOAD | BASS_SYNC_ONETIME, 0, OnDownload, nullptr);

    if (seek >= 0) {
        BOOL ok = BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, seek), BASS_POS_BYTE);
        Print("seek", ok ? "ok" : std::to_string(BASS_ErrorGetCode()));
    }
    // Decode for the asked audio time (or until the end), at most 30 s of wall time.
    static float block[4096 * 2];
    double frames = 0, energy = 0;
    bool ended = false;
    DWORD deadline = GetTickCount() + 30000;
    while (frames < seconds * info.freq && GetTickCount() < deadline) {
        DWORD got = BASS_ChannelGetData(stream, block, sizeof block | BASS_DATA_FLOAT);
        if (got == static_cast<DWORD>(-1)) {
            ended = true;
            break;
        }
        if (got == 0) {
            Sleep(20);
            continue;
        }
        size_t n = got / sizeof(float);
        for (size_t i = 0; i < n; ++i)
            energy += block[i] * block[i];
        frames += static_cast<double>(n) / (info.chans ? info.chans : 2);
    }
    Print("decoded_seconds", std::to_string(frames / (info.freq ? info.freq : 44100)));
    Print("rms", std::to_string(frames > 0 ? std::sqrt(energy / (frames * (info.chans ? info.chans : 2))) : 0.0));
    Print("ended", ended ? "1" : "0");
    Sleep(200);
    BASS_StreamFree(stream);
    BASS_Free();
    Print("done", "1");
    return 0;
}
