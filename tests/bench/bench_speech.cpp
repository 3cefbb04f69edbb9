// Our speech stream against Debian's libsonic on ten seconds of stereo
// speech-like sound at 44.1 kHz, written in 2048-frame blocks as the tempo
// processor does; prints ours / libsonic time ratios (target <= 1.0).
#include "speech_stream.h"
#include "../dsp/speech_stretch_signals.h"
#include "../dsp/speech_stretch_sonic_api.h"

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using velmora::dsp::SpeechStretchStream;

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 10 * kRate;
constexpr int kBlock = 2048;

// Built once and shared by both runners, so generating the interleaved stereo speech is never part
// of a timed iteration.
const std::vector<float>& Input()
{
    static const std::vector<float> speech = speech_test::Speech(kFrames, 2, kRate);
    return speech;
}

// range(0): speed in percent; range(1): pitch in percent; range(2): 1 for
// the nonlinear speed-up.
void Ours(benchmark::State& state)
{
    const auto& in = Input();
    // Holds 4096 interleaved stereo frames, the most each read below asks for.
    std::vector<float> block(4096 * 2);
    for (auto _ : state) {
        // A new stream is created each iteration, so every timed pass includes setup and starts
        // with empty buffers.
        SpeechStretchStream s;
        s.Create(kRate, 2);
        if (state.range(2))
            s.EnableNonlinearSpeedup(1.0f);
        s.SetSpeed(state.range(0) / 100.0f);
        s.SetPitch(state.range(1) / 100.0f);
        // pos counts frames, and the offset is 2 * pos because the samples are interleaved stereo;
        // the last block takes the remainder, 441000 - 215 * 2048 = 680 frames.
        for (int pos = 0; pos < kFrames; pos += kBlock) {
            s.WriteFloats(in.data() + 2 * pos, std::min(kBlock, kFrames - pos));
            // Reads until nothing is ready after each write, as the tempo processor would, so
            // output never piles up between blocks.
            while (s.ReadFloats(block.data(), 4096) > 0)
                benchmark::DoNotOptimize(block.data());
        }
        // Flushing and then draining makes the timed work cover the whole output, tail included.
        s.Flush();
        while (s.ReadFloats(block.data(), 4096) > 0)
            benchmark::DoNotOptimize(block.data());
    }
}

// Mirrors Ours call for call, but has no nonlinear option, so range(2) is unused.
void Sonic(benchmark::State& state)
{
    const auto& in = Input();
    std::vector<float> block(4096 * 2);
    for (auto _ : state) {
        sonicStream s = sonicCreateStream(kRate, 2);
        sonicSetSpeed(s, state.range(0) / 100.0f);
        sonicSetPitch(s, state.range(1) / 100.0f);
        for (int pos = 0; pos < kFrames; pos += kBlock) {
            sonicWriteFloatToStream(s, in.data() + 2 * pos, std::min(kBlock, kFrames - pos));
            while (sonicReadFloatFromStream(s, block.data(), 4096) > 0)
                benchmark::DoNotOptimize(block.data());
        }
        sonicFlushStream(s);
        while (sonicReadFloatFromStream(s, block.data(), 4096) > 0)
            benchmark::DoNotOptimize(block.data());
        sonicDestroyStream(s);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    struct Setting {
        int speed, pitch;
    };
    const std::vector<Setting> settings = {{150, 100}, {200, 100}, {300, 100}, {75, 100}, {100, 150}, {200, 80}};
    // For example, speed 150 and pitch 100 give "ours/speed150/pitch100", the full name
    // TimeCollector later looks up.
    auto name = [](const char* who, const Setting& s) {
        return std::string(who) + "/speed" + std::to_string(s.speed) + "/pitch" + std::to_string(s.pitch);
    };
    for (const auto& s : settings) {
        benchmark::RegisterBenchmark(name("ours", s).c_str(), Ours)
            ->Args({s.speed, s.pitch, 0})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(name("ours_nonlinear", s).c_str(), Ours)
            ->Args({s.speed, s.pitch, 1})
            ->Unit(benchmark::kMillisecond);
        // Given the same three arguments as ours so the case names line up; the trailing 0 is
        // ignored.
        benchmark::RegisterBenchmark(name("libsonic", s).c_str(), Sonic)
            ->Args({s.speed, s.pitch, 0})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    bench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / libsonic, 10 s stereo speech at 44.1 kHz (target <= 1.0)\n");
    std::printf("%8s %8s %10s %18s\n", "speed", "pitch", "plain", "nonlinear (info)");
    for (const auto& s : settings) {
        // Ratio gives 0 when either case did not run, so such a row shows 0.000 rather than being
        // skipped.
        std::printf("%8.2f %8.2f %10.3f %18.3f\n", s.speed / 100.0, s.pitch / 100.0,
                    reporter.Ratio(name("ours", s), name("libsonic", s)),
                    reporter.Ratio(name("ours_nonlinear", s), name("libsonic", s)));
    }
    benchmark::Shutdown();
    return 0;
}
