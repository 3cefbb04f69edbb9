// Bench program of the audio engine under Wine (run by bench.sh, never by
// the test run).
//   engine_bench throughput <file> [tempo%]
//       Media Foundation's bare decode of the file (its source reader alone)
//       against our decode plus stretch through each tempo processor, in one
//       process; prints the speeds in times real time and our share of the
//       bare speed, and each processor's speed alone, stretching the
//       decoded frames from memory.
//   engine_bench load <seconds>
//       keeps Wine's server and one core busy for that long (one thread
//       signalling an event as fast as it goes, one computing), so that tests
//       can play under the load of a busy machine.
//   engine_bench soak <file> <seconds> [tempo%] [algorithm] [device] [renew_seconds]
//       plays the file as the player does (tempo processor, the whole effect
//       chain on), printing the engine's underrun counters and the memory
//       in use every ten seconds and at the end ("soak-end ..."; the growth
//       counts from ten seconds in). renew_seconds as for growth.
//   engine_bench growth <file> <path> [renew_seconds]
//       decodes the whole file as fast as it goes through one reader (0 the
//       bare source reader, 1 our decoding stream, 2 our tempo stream) and
//       prints the memory every minute of source ("growth ...") and after
//       letting go ("growth-released ..."). With renew_seconds the reader is
//       replaced by a fresh one that often (0 never; ours by default keep
//       their own period).
// Exit code 0 on success, 1 on any failure.
#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/engine_stats.h"
#include "platform/audio/stream_source.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/media_open.h"
#include "playback/player_streams.h"
#include "playback/tempo/queued_stretch_processor.h"
#include "playback/tempo/tempo_processor.h"
#include "tools/engine_tool_support.h"

namespace {

constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE;

// Media Foundation's source reader of the file set to float frames, with
// nothing of ours in the way; null on failure.
IMFSourceReader* BareReader(const wchar_t* file, UINT32* rate, UINT32* chans)
{
    IMFSourceReader* reader = nullptr;
    if (FAILED(MFCreateSourceReaderFromURL(file, nullptr, &reader)))
        return nullptr;
    const DWORD audio = DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
    IMFMediaType* want = nullptr;
    MFCreateMediaType(&want);
    want->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    want->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
    HRESULT hr = reader->SetCurrentMediaType(audio, nullptr, want);
    want->Release();
    IMFMediaType* cur = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(reader->GetCurrentMediaType(audio, &cur))) {
        cur->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
        cur->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, chans);
        cur->Release();
    }
    return reader;
}

// Seconds of audio Media Foundation's source reader decodes to float frames,
// with nothing of ours in the way; 0 on failure.
double BareDecode(const wchar_t* file)
{
    UINT32 rate = 0, chans = 0;
    IMFSourceReader* reader = BareReader(file, &rate, &chans);
    if (!reader)
        return 0;
    const DWORD audio = DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
    double bytes = 0;
    for (;;) {
        DWORD stream = 0, flags = 0;
        LONGLONG ts = 0;
        IMFSample* sample = nullptr;
        if (FAILED(reader->ReadSample(audio, 0, &stream, &flags, &ts, &sample)))
            break;
        if (sample) {
            DWORD len = 0;
            sample->GetTotalLength(&len);
            bytes += len;
            sample->Release();
        }
        if (flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_ERROR))
            break;
    }
    velmora::audio::ReleaseSourceReader(reader);
    return rate && chans ? bytes / (4.0 * rate * chans) : 0;
}

// Float frames held in memory, served by a stream procedure: the stretch's
// own cost, with no decoder under it.
struct MemorySource {
    std::vector<float> frames;
    DWORD rate = 0, chans = 0;
    size_t at = 0;  // next float to serve
};

DWORD CALLBACK ServeMemory(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* m = static_cast<MemorySource*>(user);
    size_t n = std::min<size_t>(length / 4, m->frames.size() - m->at);
    std::copy_n(m->frames.data() + m->at, n, static_cast<float*>(buffer));
    m->at += n;
    return DWORD(n * 4) | (m->at == m->frames.size() ? BASS_STREAMPROC_END : 0);
}

// Seconds of source our path took in: decode (or the frames in memory when
// memory is given), then the processor's stretch.
double OursDecodeAndStretch(const wchar_t* file, int algorithm, float tempo, MemorySource* memory = nullptr)
{
    DWORD src = 0;
    if (memory) {
        memory->at = 0;
        src = BASS_StreamCreate(memory->rate, memory->chans, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, ServeMemory,
                                memory);
    } else {
        src = BASS_StreamCreateFile(FALSE, file, 0, 0, kDecodeFloat);
    }
    if (!src)
        return 0;
    double len = memory ? double(memory->frames.size()) / (memory->chans * memory->rate)
                        : BASS_ChannelBytes2Seconds(src, BASS_ChannelGetLength(src, BASS_POS_BYTE));
    std::vector<float> buf(8192 * 2);
    if (algorithm == TEMPO_SOUNDTOUCH) {
        // The SoundTouch processor plays the engine's tempo stream over the
        // decoding stream: the same stream, pulled as fast as it goes.
        DWORD t = BASS_FX_TempoCreate(src, kDecodeFloat | BASS_FX_FREESOURCE);
        if (!t)
            return 0;
        BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO, tempo);
        for (;;) {
            DWORD got = BASS_ChannelGetData(t, buf.data(), DWORD(buf.size() * 4));
            if (got == DWORD(-1) || got == 0)
                break;
        }
        BASS_StreamFree(t);
        return len;
    }
    TempoProcessor* p = CreateTempoProcessor(algorithm);
    BASS_CHANNELINFO info{};
    BASS_ChannelGetInfo(src, &info);
    p->SetTempo(tempo);
    DWORD played = p->CreateStream(src, float(info.freq));
    if (!played) {
        delete p;
        BASS_StreamFree(src);
        return 0;
    }
    // The played stream's own procedure, called as the mixing thread would.
    for (;;) {
        DWORD r = QueuedStretchProcessor::StreamProc(played, buf.data(), DWORD(buf.size() * 4), p);
        if (r & BASS_STREAMPROC_END)
            break;
    }
    p->FreeStream();
    delete p;
    BASS_StreamFree(src);
    return len;
}

// Seconds of source our decoding stream alone took in: the stage under the
// stretch, so that the two costs can be told apart. keep, when given,
// receives the decoded frames.
double OursDecodeAlone(const wchar_t* file, MemorySource* keep = nullptr)
{
    DWORD src = BASS_StreamCreateFile(FALSE, file, 0, 0, kDecodeFloat);
    if (!src)
        return 0;
    double len = BASS_ChannelBytes2Seconds(src, BASS_ChannelGetLength(src, BASS_POS_BYTE));
    if (keep) {
        BASS_CHANNELINFO info{};
        BASS_ChannelGetInfo(src, &info);
        keep->rate = info.freq;
        keep->chans = info.chans;
    }
    std::vector<float> buf(8192 * 2);
    for (;;) {
        DWORD got = BASS_ChannelGetData(src, buf.data(), DWORD(buf.size() * 4));
        if (got == DWORD(-1) || got == 0)
            break;
        if (keep)
            keep->frames.insert(keep->frames.end(), buf.begin(), buf.begin() + got / 4);
    }
    BASS_StreamFree(src);
    return len;
}

int Throughput(const wchar_t* file, float tempo)
{
    if (!velmora::audio::StartMediaFoundation())
        return 1;
    // Device 0: the processors' played streams need an open output; nothing
    // plays them.
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr))
        return 1;
    BareDecode(file);  // the decoder's start-up is paid once, by neither figure
    MemorySource memory;
    if (OursDecodeAlone(file, &memory) <= 0 || memory.frames.empty() || !memory.rate || !memory.chans)
        return 1;
    const char* names[] = {"soundtouch", "speedy", "signalsmith"};
    double bare = 0, decode = 0, ours[3] = {0, 0, 0}, alone[3] = {0, 0, 0};
    // Best of seven rounds, each measuring every figure, so that a busy moment
    // of the machine weighs on them all alike.
    for (int round = 0; round < 7; ++round) {
        auto t0 = Clock::now();
        double s = BareDecode(file);
        if (s <= 0)
            return 1;
        bare = std::max(bare, s / Seconds(t0, Clock::now()));
        t0 = Clock::now();
        s = OursDecodeAlone(file);
        if (s <= 0)
            return 1;
        decode = std::max(decode, s / Seconds(t0, Clock::now()));
        for (int a = 0; a < 3; ++a) {
            t0 = Clock::now();
            s = OursDecodeAndStretch(file, a, tempo);
            if (s <= 0)
                return 1;
            ours[a] = std::max(ours[a], s / Seconds(t0, Clock::now()));
            t0 = Clock::now();
            s = OursDecodeAndStretch(file, a, tempo, &memory);
            if (s <= 0)
                return 1;
            alone[a] = std::max(alone[a], s / Seconds(t0, Clock::now()));
        }
    }
    std::printf("bare=%.1f decode=%.1f decode_share=%.0f", bare, decode, 100.0 * decode / bare);
    for (int a = 0; a < 3; ++a) {
        std::printf(" %s=%.1f %s_share=%.0f %s_alone=%.1f", names[a], ours[a], names[a], 100.0 * ours[a] / bare,
                    names[a], alone[a]);
    }
    std::printf("\n");
    BASS_Free();
    return 0;
}

// Where memory goes while a long file is decoded as fast as it goes: 0 the
// bare source reader, 1 our decoding stream, 2 our tempo stream over it.
// renewSeconds: the bare reader is replaced by a fresh one after that many
// seconds of source, and ours renew theirs so (0 never; below 0 ours keep
// their own period). Prints the memory every minute of source, and once
// more after everything is let go ("growth-released").
int Growth(const wchar_t* file, int path, double renewSeconds)
{
    if (!velmora::audio::StartMediaFoundation())
        return 1;
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr))
        return 1;
    if (renewSeconds >= 0)
        velmora::audio::SetReaderRenewalSeconds(renewSeconds);
    double seconds = 0, nextReport = 60;
    size_t mem0 = 0;
    auto report = [&] {
        size_t mem = MemoryInUse();
        if (!mem0)
            mem0 = mem;
        std::printf("growth source_s=%.0f memory=%.1f growth_kib_per_source_s=%.2f\n", seconds, double(mem) / 1048576.0,
                    seconds > 60 ? (double(mem) - double(mem0)) / 1024.0 / (seconds - 60) : 0.0);
        std::fflush(stdout);
    };
    int renewals = 0;
    double renewMs = 0;  // longest replacement of the bare reader
    if (path == 0) {
        UINT32 rate = 0, chans = 0;
        IMFSourceReader* reader = BareReader(file, &rate, &chans);
        if (!reader || !rate || !chans)
            return 1;
        const DWORD audio = DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
        double nextRenewal = renewSeconds > 0 ? renewSeconds : -1;
        for (;;) {
            DWORD stream = 0, flags = 0;
            LONGLONG ts = 0;
            IMFSample* sample = nullptr;
            if (FAILED(reader->ReadSample(audio, 0, &stream, &flags, &ts, &sample)))
                break;
            if (sample) {
                DWORD len = 0;
                sample->GetTotalLength(&len);
                seconds += len / (4.0 * chans * rate);
                sample->Release();
            }
            if (seconds >= nextReport) {
                report();
                nextReport += 60;
            }
            if (flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_ERROR))
                break;
            if (nextRenewal > 0 && seconds >= nextRenewal) {
                auto t0 = Clock::now();
                velmora::audio::ReleaseSourceReader(reader);
                reader = BareReader(file, &rate, &chans);
                if (!reader)
                    return 1;
                PROPVARIANT var;
                PropVariantInit(&var);
                var.vt = VT_I8;
                var.hVal.QuadPart = LONGLONG(seconds * 1e7);
                reader->SetCurrentPosition(GUID_NULL, var);
                renewMs = std::max(renewMs, Seconds(t0, Clock::now()) * 1000.0);
                ++renewals;
                nextRenewal += renewSeconds;
            }
        }
        velmora::audio::ReleaseSourceReader(reader);
    } else {
        DWORD h = BASS_StreamCreateFile(FALSE, file, 0, 0, kDecodeFloat);
        if (!h)
            return 1;
        if (path == 2) {
            h = BASS_FX_TempoCreate(h, kDecodeFloat | BASS_FX_FREESOURCE);
            if (!h)
                return 1;
            BASS_ChannelSetAttribute(h, BASS_ATTRIB_TEMPO, 50.0f);
        }
        std::vector<float> buf(8192 * 2);
        for (;;) {
            DWORD got = BASS_ChannelGetData(h, buf.data(), DWORD(buf.size() * 4));
            if (got == DWORD(-1) || got == 0)
                break;
            seconds = BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
            if (seconds >= nextReport) {
                report();
                nextReport += 60;
            }
        }
        report();
        BASS_StreamFree(h);
        renewals = int(velmora::audio::ReaderRenewalCount());
    }
    if (path == 0)
        report();
    BASS_Free();
    // What letting go of everything gave back, once the decoders' own threads
    // have wound down.
    velmora::audio::WaitForDecodersToWindDown();
    std::printf("growth-released memory=%.1f first_minute=%.1f renewals=%d longest_bare_renewal_ms=%.0f\n",
                double(MemoryInUse()) / 1048576.0, double(mem0) / 1048576.0, renewals, renewMs);
    std::fflush(stdout);
    return 0;
}

HANDLE gEnded = nullptr;
void CALLBACK OnEnd(HSYNC, DWORD, DWORD, void*) { SetEvent(gEnded); }

int Soak(const wchar_t* file, double seconds, float tempo, int algorithm, int device, double renewSeconds)
{
    if (renewSeconds >= 0)
        velmora::audio::SetReaderRenewalSeconds(renewSeconds);
    if (!BASS_Init(device, 44100, 0, nullptr, nullptr)) {
        std::printf("FAILED init error=%d\n", BASS_ErrorGetCode());
        return 1;
    }
    // The player's state as Options would leave it: the tempo, and every
    // effect of the chain switched on.
    SetDefaultEffectValues();
    gTempo = tempo;
    gEffectValues[PARAM_TEMPO] = tempo;
    gTempoAlgorithm = algorithm;
    gReverbAlgorithm = REVERB_FREEVERB;
    // All but the 3D stage: it needs Steam Audio, which a test machine lacks,
    // and its failure box would wait for a click that never comes.
    for (int slot = 0; slot < kEffectSlotCount; ++slot)
        gEffectEnabled[slot] = slot != FX_SPATIAL_AUDIO;
    size_t mem0 = MemoryInUse();
    if (!OpenMediaFile(file) || !gOutputStream) {
        std::printf("FAILED open error=%d\n", BASS_ErrorGetCode());
        return 1;
    }
    gEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BASS_ChannelSetSync(gOutputStream, BASS_SYNC_END, 0, OnEnd, nullptr);
    auto start = Clock::now();
    std::printf("soak-start memory=%.1f\n", double(mem0) / 1048576.0);
    std::fflush(stdout);
    bool ended = false;
    // The start's figure once the file has played ten seconds: opening (the
    // decoder's libraries and threads) is not what the soak looks for.
    size_t memStart = 0;
    while (!ended && Seconds(start, Clock::now()) < seconds) {
        ended = WaitForSingleObject(gEnded, 10000) == WAIT_OBJECT_0;
        if (!memStart)
            memStart = MemoryInUse();
        auto s = velmora::audio::GetEngineStats();
        std::printf("soak t=%.0f device_underruns=%llu channel_underruns=%llu memory=%.1f\n",
                    Seconds(start, Clock::now()), (unsigned long long)s.deviceUnderruns,
                    (unsigned long long)s.channelUnderruns, double(MemoryInUse()) / 1048576.0);
        std::fflush(stdout);
    }
    auto s = velmora::audio::GetEngineStats();
    size_t mem1 = MemoryInUse();
    std::printf(
        "soak-end seconds=%.0f ended_early=%d device_underruns=%llu channel_underruns=%llu cycles=%llu "
        "memory_before_open=%.1f memory_start=%.1f memory_end=%.1f growth=%.1f renewals=%llu\n",
        Seconds(start, Clock::now()), ended ? 1 : 0, (unsigned long long)s.deviceUnderruns,
        (unsigned long long)s.channelUnderruns, (unsigned long long)s.cycles, double(mem0) / 1048576.0,
        double(memStart) / 1048576.0, double(mem1) / 1048576.0, (double(mem1) - double(memStart)) / 1048576.0,
        (unsigned long long)velmora::audio::ReaderRenewalCount());
    std::fflush(stdout);
    DetachEffectChain();
    DestroyTempoProcessor();
    BASS_Free();
    return 0;
}

int Load(double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::thread server([&] {
        HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        while (Clock::now() < end) {
            for (int i = 0; i < 1000; ++i) {
                SetEvent(e);
                WaitForSingleObject(e, 0);
                ResetEvent(e);
            }
        }
        CloseHandle(e);
    });
    volatile double x = 1.0;
    while (Clock::now() < end) {
        for (int i = 0; i < 100000; ++i)
            x = x * 1.0000001 + 1e-9;
    }
    server.join();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::printf("usage: engine_bench throughput|soak <file> ...\n");
        return 2;
    }
    std::wstring cmd = argv[1];
    if (cmd == L"load")
        return Load(_wtof(argv[2]));
    if (cmd == L"throughput")
        return Throughput(argv[2], argc > 3 ? float(_wtof(argv[3])) : 0.0f);
    if (cmd == L"growth" && argc > 3)
        return Growth(argv[2], _wtoi(argv[3]), argc > 4 ? _wtof(argv[4]) : -1.0);
    if (cmd == L"soak" && argc > 3) {
        return Soak(argv[2], _wtof(argv[3]), argc > 4 ? float(_wtof(argv[4])) : 50.0f, argc > 5 ? _wtoi(argv[5]) : 0,
                    argc > 6 ? _wtoi(argv[6]) : -1, argc > 7 ? _wtof(argv[7]) : -1.0);
    }
    return 2;
}
