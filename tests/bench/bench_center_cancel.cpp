// Centre cancel at full strength on 48 kHz stereo, on one core, in 10 ms
// mixer blocks. The x_realtime counter is how many times faster than real
// time it runs (goal: at least 100).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "center_canceller.h"

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 10.0;
constexpr int kBlock = 480;

void CenterCancel(benchmark::State& state)
{
    velmora::dsp::CenterCanceller cc;
    if (!cc.Init()) {
        state.SkipWithError("init failed");
        return;
    }
    cc.SetStrength(float(state.range(0)) / 100.0f);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    const size_t frames = size_t(kSeconds * kRate);
    std::vector<float> program(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        float voice = 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / kRate);
        program[2 * i] = voice + 0.1f * d(rng);
        program[2 * i + 1] = voice + 0.1f * d(rng);
    }
    std::vector<float> out(program.size());
    for (auto _ : state) {
        for (size_t f = 0; f < frames; f += kBlock)
            cc.Process(program.data() + 2 * f, out.data() + 2 * f, kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

// Argument: the strength in percent (positive: spectral, negative: mid/side).
BENCHMARK(CenterCancel)->ArgName("strength")->Arg(100)->Arg(-50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
