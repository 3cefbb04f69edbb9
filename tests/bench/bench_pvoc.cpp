// Our phase-vocoder stretcher against Rubber Band's real-time mode on ten
// seconds of stereo music-like sound, fed in 1024-frame blocks as the tempo
// processor does; prints ours / Rubber Band time ratios (target <= 1.0).
#include "phase_vocoder.h"
#include "../dsp/phase_vocoder_rubberband_api.h"

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using velmora::dsp::PhaseVocoderStretch;

namespace {

constexpr int kRate = 44100;
// 441000 frames per channel, fed in 430 full blocks of 1024 and a last one of 680.
constexpr int kFrames = 10 * kRate;
constexpr int kBlock = 1024;

// A chord with vibrato over a little noise.
const std::vector<std::vector<float>>& Music()
{
    // Built once and shared by both stretchers; the right channel is 0.8 of the chord with its own
    // noise.
    static std::vector<std::vector<float>> m = [] {
        std::vector<std::vector<float>> v(2, std::vector<float>(kFrames));
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> d(-0.02f, 0.02f);
        for (int i = 0; i < kFrames; ++i) {
            // The vibrato term is divided by 10 and added to the 220 Hz phase, shifting it by up
            // to 0.3 of a cycle.
            double t = double(i) / kRate, vib = 3.0 * std::sin(2 * std::numbers::pi * 5 * t);
            double chord = 0.3 * std::sin(2 * std::numbers::pi * (220 * t + vib / 10)) +
                           0.2 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                           0.15 * std::sin(2 * std::numbers::pi * 329.6 * t) +
                           0.1 * std::sin(2 * std::numbers::pi * 1318.5 * t);
            v[0][i] = static_cast<float>(chord) + d(rng);
            v[1][i] = static_cast<float>(0.8 * chord) + d(rng);
        }
        return v;
    }();
    return m;
}

// state.range(0): speed in percent; range(1): transposition in semitones;
// range(2): 0 default, 1 cheaper preset with split computation.
void Ours(benchmark::State& state)
{
    const double speed = state.range(0) / 100.0;
    const auto& in = Music();
    // 16384 frames per channel is ample: the largest request is 1365 frames per block, at speed
    // 0.75.
    std::vector<std::vector<float>> out(2, std::vector<float>(16384));
    for (auto _ : state) {
        // A new stretcher is built for each iteration, so no state carries over between runs;
        // building and configuring it are timed.
        PhaseVocoderStretch pv;
        if (state.range(2))
            pv.Configure(2, kRate / 10, kRate * 4 / 100, true);
        else
            pv.Configure(2, kRate * 12 / 100, kRate * 3 / 100, false);
        pv.SetTransposeSemitones(static_cast<float>(state.range(1)), 0);
        for (int pos = 0; pos < kFrames; pos += kBlock) {
            const int n = std::min(kBlock, kFrames - pos);
            // The output frames asked for each block are n divided by speed, rounded, and at least
            // 1: 1024 frames at speed 1.5 give 683.
            const int m = std::max(1, static_cast<int>(n / speed + 0.5));
            const float* ip[2] = {in[0].data() + pos, in[1].data() + pos};
            // Every block writes to the start of out, since only the time is measured, not the
            // result.
            float* op[2] = {out[0].data(), out[1].data()};
            pv.Process(ip, n, op, m);
            benchmark::DoNotOptimize(out[0].data());
        }
    }
}

void RubberBand(benchmark::State& state)
{
    const double speed = state.range(0) / 100.0;
    const auto& in = Music();
    std::vector<std::vector<float>> out(2, std::vector<float>(65536));
    for (auto _ : state) {
        // The time ratio is the reciprocal of speed and the pitch scale is 2^(semitones/12), e.g.
        // about 1.189 for +3 semitones.
        RubberBandState rb = rubberband_new(kRate, 2, kRubberBandRealTime, 1.0 / speed,
                                            std::exp2(state.range(1) / 12.0));
        rubberband_set_max_process_size(rb, kBlock);
        for (int pos = 0; pos < kFrames; pos += kBlock) {
            const int n = std::min(kBlock, kFrames - pos);
            const float* ip[2] = {in[0].data() + pos, in[1].data() + pos};
            // The final flag is set on the last block so Rubber Band flushes what it still holds.
            rubberband_process(rb, ip, n, pos + n >= kFrames);
            int avail;
            // All output available after each block is drained, at most 65536 frames per call,
            // into the same buffer start.
            while ((avail = rubberband_available(rb)) > 0) {
                float* op[2] = {out[0].data(), out[1].data()};
                rubberband_retrieve(rb, op, std::min(avail, 65536));
            }
            benchmark::DoNotOptimize(out[0].data());
        }
        rubberband_delete(rb);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    struct Setting {
        int speed, semitones;
    };
    const std::vector<Setting> settings = {{100, 0}, {150, 0}, {200, 0}, {75, 0}, {100, 3}, {150, -2}};
    // Rubber Band is registered only with preset 0, so both of our columns are divided by the same
    // Rubber Band time.
    auto name = [](const char* who, const Setting& s, int preset) {
        return std::string(who) + "/speed" + std::to_string(s.speed) + "/semitones" + std::to_string(s.semitones) +
               (preset ? "/cheaper" : "/default");
    };
    for (const auto& s : settings) {
        for (int preset = 0; preset <= 1; ++preset)
            benchmark::RegisterBenchmark(name("ours", s, preset).c_str(), Ours)
                ->Args({s.speed, s.semitones, preset})
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(name("rubberband", s, 0).c_str(), RubberBand)
            ->Args({s.speed, s.semitones, 0})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    bench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / Rubber Band real-time, 10 s stereo 44.1 kHz (target <= 1.0)\n");
    std::printf("%8s %10s %10s %10s\n", "speed", "semitones", "default", "cheaper");
    for (const auto& s : settings) {
        std::printf("%8.2f %10d %10.3f %10.3f\n", s.speed / 100.0, s.semitones,
                    reporter.Ratio(name("ours", s, 0), name("rubberband", s, 0)),
                    reporter.Ratio(name("ours", s, 1), name("rubberband", s, 0)));
    }
    benchmark::Shutdown();
    return 0;
}
