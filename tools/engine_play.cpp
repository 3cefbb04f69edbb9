// Test and bench program of the audio engine.
//   engine_play play <file> [tempo%] [device]   plays the file through a tempo
//       stream to its end; prints the output (below), "length=<s>" then
//       "ended=<s> position=<s> device_underruns=<n> channel_underruns=<n>
//       fill_at_end=<ms>"
//   engine_play bench-stretch <file> [tempo%]   decodes and stretches the whole
//       file as fast as it goes on one thread; prints the speed
//   engine_play bench-open <file> [warm-up file]  opens the file and seeks to its
//       middle; prints the time taken and the memory growth
//   engine_play devices   lists the output devices ("device=<n> flags=<f>
//       name=<name>"), then opens and frees each twice ("init=<n> first=<0|1>
//       again=<0|1>")
//   engine_play serve <file> <device>   plays the file, printing the output
//       and "ready"; then reads commands from standard input: "switch
//       <device>" moves playback there at the position heard ("switched
//       ok=<0|1> position=<s>", then the new output), "quit" ends
// The output is printed as "path=<wine|windows|none> buffer=<ms> fill=<ms>
// fill_most=<ms>": the path the open device output takes (waiting for the
// device's event is the path real Windows takes; platform/audio/wine_path.h),
// its buffer, what it keeps queued now and the most that may grow to.
// Exit code 0 on success, 1 on any failure (with the engine's error code).
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio_library.h"
#include "platform/audio/engine_stats.h"
#include "platform/audio/wine_path.h"
#include "tools/engine_tool_support.h"

namespace {

HANDLE gEnded = nullptr;

void CALLBACK OnEnd(HSYNC, DWORD, DWORD, void*) { SetEvent(gEnded); }

int Failed(const char* what)
{
    std::printf("FAILED %s error=%d\n", what, BASS_ErrorGetCode());
    return 1;
}

void PrintOutput()
{
    const velmora::audio::OutputFacts f = velmora::audio::GetOutputFacts();
    std::printf("path=%s buffer=%d fill=%d fill_most=%d\n",
                !f.device         ? "none"
                : f.waitsForEvent ? "windows"
                                  : "wine",
                f.bufferMs, f.fillMs, f.fillMostMs);
}

int Play(const wchar_t* file, float tempo, int device)
{
    if (!BASS_Init(device, 44100, 0, nullptr, nullptr))
        return Failed("init");
    DWORD src = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
    if (!src)
        return Failed("open");
    DWORD t = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    if (!t)
        return Failed("tempo");
    BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO, tempo);
    PrintOutput();
    double len = BASS_ChannelBytes2Seconds(t, BASS_ChannelGetLength(t, BASS_POS_BYTE));
    std::printf("length=%.3f\n", len);
    std::fflush(stdout);
    gEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BASS_ChannelSetSync(t, BASS_SYNC_END, 0, OnEnd, nullptr);
    auto t0 = Clock::now();
    if (!BASS_ChannelPlay(t, FALSE))
        return Failed("play");
    DWORD limit = DWORD(len * 1000 * 2 + 5000);
    if (WaitForSingleObject(gEnded, limit) != WAIT_OBJECT_0)
        return Failed("end");
    double took = Seconds(t0, Clock::now());
    double pos = BASS_ChannelBytes2Seconds(t, BASS_ChannelGetPosition(t, BASS_POS_BYTE));
    auto stats = velmora::audio::GetEngineStats();
    std::printf("ended=%.3f position=%.3f device_underruns=%llu channel_underruns=%llu fill_at_end=%d\n", took, pos,
                (unsigned long long)stats.deviceUnderruns, (unsigned long long)stats.channelUnderruns,
                velmora::audio::GetOutputFacts().fillMs);
    std::fflush(stdout);
    // Let the sound server play out its own buffer before the process goes.
    Sleep(1000);
    BASS_StreamFree(t);
    BASS_Free();
    return 0;
}

int BenchStretch(const wchar_t* file, float tempo)
{
    auto t0 = Clock::now();
    DWORD src = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
    if (!src)
        return Failed("open");
    DWORD t = BASS_FX_TempoCreate(src, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    if (!t)
        return Failed("tempo");
    BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO, tempo);
    std::printf("path=%s\n", velmora::audio::TakesWinePath() ? "wine" : "windows");
    double len = BASS_ChannelBytes2Seconds(t, BASS_ChannelGetLength(t, BASS_POS_BYTE));
    std::vector<float> buf(8192 * 2);
    double out = 0;
    for (;;) {
        DWORD got = BASS_ChannelGetData(t, buf.data(), DWORD(buf.size() * 4));
        if (got == DWORD(-1) || got == 0)
            break;
        out += got;
    }
    double took = Seconds(t0, Clock::now());
    BASS_CHANNELINFO info;
    BASS_ChannelGetInfo(t, &info);
    double outSeconds = out / (4.0 * info.chans * info.freq);
    std::printf("source=%.2fs output=%.2fs time=%.3fs speed=%.1fx\n", len, outSeconds, took, len / took);
    BASS_StreamFree(t);
    return 0;
}

int BenchOpen(const wchar_t* file, const wchar_t* warmup)
{
    // The decoder's own start-up (its libraries, first allocations) is paid by
    // any first file; open a small one first so the figure is the big file's.
    if (warmup) {
        DWORD w = BASS_StreamCreateFile(FALSE, warmup, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
        if (!w)
            return Failed("warm-up open");
        float tmp[4096];
        BASS_ChannelGetData(w, tmp, sizeof tmp);
        BASS_StreamFree(w);
    }
    size_t mem0 = MemoryInUse();
    auto t0 = Clock::now();
    DWORD h = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
    if (!h)
        return Failed("open");
    auto t1 = Clock::now();
    QWORD len = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    QWORD mid = len / 2 / 8 * 8;
    if (!BASS_ChannelSetPosition(h, mid, BASS_POS_BYTE))
        return Failed("seek");
    float buf[4096];
    DWORD got = BASS_ChannelGetData(h, buf, sizeof buf);
    auto t2 = Clock::now();
    size_t mem1 = MemoryInUse();
    std::printf("length=%.1fs open=%.0fms seek=%.0fms total=%.0fms memory=%.1fMiB read=%lu\n",
                BASS_ChannelBytes2Seconds(h, len), Seconds(t0, t1) * 1000, Seconds(t1, t2) * 1000,
                Seconds(t0, t2) * 1000, double(mem1 > mem0 ? mem1 - mem0 : 0) / 1048576.0, (unsigned long)got);
    BASS_StreamFree(h);
    return got == DWORD(-1) ? 1 : 0;
}

int Devices()
{
    BASS_DEVICEINFO info;
    std::vector<DWORD> numbers;
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n) {
        std::printf("device=%lu flags=%lu name=%s\n", (unsigned long)n, (unsigned long)info.flags, info.name);
        if (info.flags & BASS_DEVICE_ENABLED)
            numbers.push_back(n);
    }
    for (DWORD n : numbers) {
        bool first = BASS_Init(int(n), 44100, 0, nullptr, nullptr) && BASS_Free();
        bool again = BASS_Init(int(n), 44100, 0, nullptr, nullptr) && BASS_Free();
        std::printf("init=%lu first=%d again=%d\n", (unsigned long)n, first ? 1 : 0, again ? 1 : 0);
    }
    std::fflush(stdout);
    return 0;
}

// The played stream of `file` on the open device, at `seconds`, playing.
DWORD StartAt(const wchar_t* file, double seconds)
{
    DWORD src = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
    if (!src)
        return 0;
    DWORD t = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    if (!t)
        return 0;
    if (seconds > 0)
        BASS_ChannelSetPosition(t, BASS_ChannelSeconds2Bytes(t, seconds), BASS_POS_BYTE);
    BASS_ChannelPlay(t, FALSE);
    return t;
}

int Serve(const wchar_t* file, int device)
{
    if (!BASS_Init(device, 44100, 0, nullptr, nullptr))
        return Failed("init");
    DWORD t = StartAt(file, 0);
    if (!t)
        return Failed("open");
    PrintOutput();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        int next = 0;
        if (std::sscanf(line, "switch %d", &next) == 1) {
            // As the player switches: note the position, free everything, open
            // the other device, start the file again there.
            double pos = BASS_ChannelBytes2Seconds(t, BASS_ChannelGetPosition(t, BASS_POS_BYTE));
            BASS_StreamFree(t);
            BASS_Free();
            t = BASS_Init(next, 44100, 0, nullptr, nullptr) ? StartAt(file, pos) : 0;
            std::printf("switched ok=%d position=%.3f\n", t ? 1 : 0, pos);
            PrintOutput();
            std::fflush(stdout);
        } else if (std::strncmp(line, "quit", 4) == 0) {
            break;
        }
    }
    if (t)
        BASS_StreamFree(t);
    BASS_Free();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3 && !(argc == 2 && std::wstring(argv[1]) == L"devices")) {
        std::printf("usage: engine_play play|bench-stretch|bench-open <file> [tempo] [device]\n");
        return 2;
    }
    std::wstring cmd = argv[1];
    if (cmd == L"devices")
        return Devices();
    float tempo = argc > 3 ? float(_wtof(argv[3])) : 0.0f;
    if (cmd == L"play")
        return Play(argv[2], tempo, argc > 4 ? _wtoi(argv[4]) : -1);
    int code = 2;
    if (cmd == L"bench-stretch")
        code = BenchStretch(argv[2], tempo);
    if (cmd == L"serve" && argc > 3)
        code = Serve(argv[2], _wtoi(argv[3]));
    if (cmd == L"bench-open")
        code = BenchOpen(argv[2], argc > 3 ? argv[3] : nullptr);
    return code;
}
