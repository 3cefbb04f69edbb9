// Encoding speed of each recording format, in times real time: 30 s of 48
// kHz stereo (tones with a slow tremolo and a little noise) read through a
// decoding stream into each encoder, on one core, until its file is
// complete. Run by bench.sh under Wine; prints one line per format.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "platform/audio/audio_library.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 30;
constexpr double kPi = 3.14159265358979323846;

struct Source {
    int64_t done = 0;
    std::mt19937 random{5};
};

DWORD CALLBACK Music(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* s = static_cast<Source*>(user);
    auto* out = static_cast<float*>(buffer);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    const int64_t total = int64_t(kRate) * kSeconds;
    int64_t n = std::min<int64_t>(length / 8, total - s->done);
    for (int64_t i = 0; i < n; ++i) {
        double t = double(s->done + i) / kRate;
        double v = 0.2 * std::sin(2 * kPi * 220 * t) + 0.1 * std::sin(2 * kPi * 331 * t) +
                   0.05 * std::sin(2 * kPi * 1250 * t) * (0.5 + 0.5 * std::sin(2 * kPi * 0.7 * t));
        out[2 * i] = float(v) + noise(s->random);
        out[2 * i + 1] = float(0.8 * v) + noise(s->random);
    }
    s->done += n;
    return DWORD(n * 8) | (s->done >= total ? BASS_STREAMPROC_END : 0);
}

}  // namespace

int wmain()
{
    SetProcessAffinityMask(GetCurrentProcess(), 1);  // one core for reader and writer alike
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    struct Format {
        const char* name;
        const wchar_t* file;
        int kind;
    } formats[] = {{"WAV 16-bit", L"bench.wav", 0},
                   {"FLAC 16-bit", L"bench.flac", 3},
                   {"MP3 CBR 192", L"bench.mp3", 1},
                   {"Ogg Vorbis 192", L"bench.ogg", 2}};
    std::printf("recording formats, %d s of 48 kHz stereo, one core (times real time)\n", kSeconds);
    for (const auto& f : formats) {
        std::wstring path = std::wstring(temp) + f.file;
        Source src;
        HSTREAM h = BASS_StreamCreate(kRate, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, Music, &src);
        const DWORD flags = BASS_UNICODE | BASS_ENCODE_AUTOFREE;
        LARGE_INTEGER freq, start, end;
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&start);
        HENCODE e = 0;
        switch (f.kind) {
        case 0: e = BASS_Encode_StartPCMFile(h, flags | BASS_ENCODE_FP_16BIT, path.c_str()); break;
        case 1: e = BASS_Encode_MP3_StartFile(h, "--preset cbr 192", flags, path.c_str()); break;
        case 2: e = BASS_Encode_OGG_StartFile(h, "--bitrate 192", flags, path.c_str()); break;
        default: e = BASS_Encode_FLAC_StartFile(h, nullptr, flags | BASS_ENCODE_FP_16BIT, path.c_str()); break;
        }
        if (!e) {
            std::printf("%-16s cannot start (error %d)\n", f.name, BASS_ErrorGetCode());
            BASS_StreamFree(h);
            continue;
        }
        static float buf[16384];
        while (BASS_ChannelGetData(h, buf, sizeof buf | BASS_DATA_FLOAT) != DWORD(-1)) {
        }
        BASS_StreamFree(h);  // returns once the file is complete
        QueryPerformanceCounter(&end);
        double seconds = double(end.QuadPart - start.QuadPart) / double(freq.QuadPart);
        std::printf("%-16s %8.1f x real time\n", f.name, kSeconds / seconds);
        DeleteFileW(path.c_str());
    }
    return 0;
}
