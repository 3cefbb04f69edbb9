// Test and bench program of the audio engine.
//   engine_play play <file> [tempo%] [device]   plays the file through a tempo
//       stream to its end; prints "length=<s>" then "ended=<s> position=<s>"
//   engine_play bench-stretch <file> [tempo%]   decodes and stretches the whole
//       file as fast as it goes on one thread; prints the speed
//   engine_play bench-open <file> [warm-up file]  opens the file and seeks to its
//       middle; prints the time taken and the memory growth
// Exit code 0 on success, 1 on any failure (with the engine's error code).
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/audio_library.h"
#include "platform/audio/engine_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

HANDLE gEnded = nullptr;

void CALLBACK OnEnd(HSYNC, DWORD, DWORD, void*) { SetEvent(gEnded); }

// Memory the process has committed. Wine leaves PrivateUsage at zero but
// keeps the page-file figure, which counts the same private pages.
size_t MemoryInUse() {
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
  return std::max<size_t>(pmc.PrivateUsage, pmc.PagefileUsage);
}

int Failed(const char* what) {
  std::printf("FAILED %s error=%d\n", what, BASS_ErrorGetCode());
  return 1;
}

int Play(const wchar_t* file, float tempo, int device) {
  if (!BASS_Init(device, 44100, 0, nullptr, nullptr)) return Failed("init");
  DWORD src = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  if (!src) return Failed("open");
  DWORD t = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
  if (!t) return Failed("tempo");
  BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO, tempo);
  double len = BASS_ChannelBytes2Seconds(t, BASS_ChannelGetLength(t, BASS_POS_BYTE));
  std::printf("length=%.3f\n", len);
  std::fflush(stdout);
  gEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BASS_ChannelSetSync(t, BASS_SYNC_END, 0, OnEnd, nullptr);
  auto t0 = Clock::now();
  if (!BASS_ChannelPlay(t, FALSE)) return Failed("play");
  DWORD limit = DWORD(len * 1000 * 2 + 5000);
  if (WaitForSingleObject(gEnded, limit) != WAIT_OBJECT_0) return Failed("end");
  double took = Seconds(t0, Clock::now());
  double pos = BASS_ChannelBytes2Seconds(t, BASS_ChannelGetPosition(t, BASS_POS_BYTE));
  auto stats = velmora::audio::GetEngineStats();
  std::printf("ended=%.3f position=%.3f device_underruns=%llu channel_underruns=%llu\n", took, pos,
              (unsigned long long)stats.deviceUnderruns, (unsigned long long)stats.channelUnderruns);
  std::fflush(stdout);
  // Let the sound server play out its own buffer before the process goes.
  Sleep(1000);
  BASS_StreamFree(t);
  BASS_Free();
  return 0;
}

int BenchStretch(const wchar_t* file, float tempo) {
  auto t0 = Clock::now();
  DWORD src = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  if (!src) return Failed("open");
  DWORD t = BASS_FX_TempoCreate(src, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
  if (!t) return Failed("tempo");
  BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO, tempo);
  double len = BASS_ChannelBytes2Seconds(t, BASS_ChannelGetLength(t, BASS_POS_BYTE));
  std::vector<float> buf(8192 * 2);
  double out = 0;
  for (;;) {
    DWORD got = BASS_ChannelGetData(t, buf.data(), DWORD(buf.size() * 4));
    if (got == DWORD(-1) || got == 0) break;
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

int BenchOpen(const wchar_t* file, const wchar_t* warmup) {
  // The decoder's own start-up (its libraries, first allocations) is paid by
  // any first file; open a small one first so the figure is the big file's.
  if (warmup) {
    DWORD w = BASS_StreamCreateFile(FALSE, warmup, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
    if (!w) return Failed("warm-up open");
    float tmp[4096];
    BASS_ChannelGetData(w, tmp, sizeof tmp);
    BASS_StreamFree(w);
  }
  size_t mem0 = MemoryInUse();
  auto t0 = Clock::now();
  DWORD h = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  if (!h) return Failed("open");
  auto t1 = Clock::now();
  QWORD len = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  QWORD mid = len / 2 / 8 * 8;
  if (!BASS_ChannelSetPosition(h, mid, BASS_POS_BYTE)) return Failed("seek");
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::printf("usage: engine_play play|bench-stretch|bench-open <file> [tempo] [device]\n");
    return 2;
  }
  std::wstring cmd = argv[1];
  float tempo = argc > 3 ? float(_wtof(argv[3])) : 0.0f;
  if (cmd == L"play") return Play(argv[2], tempo, argc > 4 ? _wtoi(argv[4]) : -1);
  int code = 2;
  if (cmd == L"bench-stretch") code = BenchStretch(argv[2], tempo);
  if (cmd == L"bench-open") code = BenchOpen(argv[2], argc > 3 ? argv[3] : nullptr);
  return code;
}
