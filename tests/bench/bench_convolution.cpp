// The convolution reverb with a 3 s stereo impulse response at 48 kHz, on
// one core, in 10 ms mixer blocks. The x_realtime counter is how many times
// faster than real time it runs (goal: at least 100).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "partitioned_convolver.h"

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 10.0;
constexpr int kBlock = 480;

void Convolution(benchmark::State& state)
{
    const int irFrames = 3 * kRate;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> left(irFrames), right(irFrames);
    for (int i = 0; i < irFrames; ++i) {
        float decay = std::exp(-6.0f * float(i) / float(irFrames)) * 0.01f;
        left[size_t(i)] = d(rng) * decay;
        right[size_t(i)] = d(rng) * decay;
    }
    velmora::dsp::PartitionedConvolver conv;
    if (!conv.Build(left.data(), right.data(), irFrames)) {
        state.SkipWithError("build failed");
        return;
    }
    conv.SetMix(0.5f, 0.5f);
    const size_t frames = size_t(kSeconds * kRate);
    std::vector<float> program(2 * frames);
    for (auto& x : program)
        x = d(rng) * 0.3f;
    std::vector<float> buf(program.size());
    for (auto _ : state) {
        state.PauseTiming();
        buf = program;
        state.ResumeTiming();
        for (size_t f = 0; f < frames; f += kBlock)
            conv.Process(buf.data() + 2 * f, kBlock);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(Convolution)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

BENCHMARK_MAIN();
