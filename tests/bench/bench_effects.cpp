// The full effect chain (reverb, echo, preamp, three EQ bands, compressor, all
// on) over 60 s of stereo 44.1 kHz audio on one core, in 10 ms mixer blocks.
// The x_realtime counter is how many times faster than real time it runs
// (audio seconds per CPU second of the one thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "compressor.h"
#include "dx8_reverb.h"
#include "echo_effect.h"
#include "freeverb.h"
#include "i3dl2_reverb.h"
#include "peak_eq.h"
#include "volume_effect.h"

using namespace velmora::effects;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr double kSeconds = 60.0;
constexpr int kBlock = 441;

// Something like music: a few tones with a beat and some noise.
const std::vector<float>& Program()
{
    static const std::vector<float> audio = [] {
        const size_t frames = static_cast<size_t>(kSeconds * kRate);
        std::vector<float> v(frames * kChannels);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double beat = 0.5 + 0.5 * std::sin(2.0 * M_PI * 2.0 * t);
            const double tone = 0.2 * std::sin(2.0 * M_PI * 110.0 * t) + 0.1 * std::sin(2.0 * M_PI * 440.0 * t) +
                                0.05 * std::sin(2.0 * M_PI * 2637.0 * t);
            for (int c = 0; c < kChannels; ++c)
                v[i * kChannels + c] = static_cast<float>(beat * tone + 0.05 * noise(rng));
        }
        return v;
    }();
    return audio;
}

std::vector<std::unique_ptr<Effect>> Chain(int reverb)
{
    std::vector<std::unique_ptr<Effect>> chain;
    if (reverb == 0) {
        auto r = std::make_unique<FreeverbEffect>();
        r->SetParameters({0.7f, 0.9f, 0.5f, 0.5f, 1.0f, 0, -1});
        chain.push_back(std::move(r));
    } else if (reverb == 1) {
        auto r = std::make_unique<Dx8ReverbEffect>();
        r->SetParameters({0.0f, -10.0f, 1000.0f, 0.5f});
        chain.push_back(std::move(r));
    } else {
        auto r = std::make_unique<I3dl2ReverbEffect>();
        r->SetParameters({-1000, 0, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f});
        chain.push_back(std::move(r));
    }
    auto echo = std::make_unique<EchoEffect>();
    echo->SetParameters({0.7f, 0.3f, 0.4f, 0.3f, 1, -1});
    chain.push_back(std::move(echo));
    auto pre = std::make_unique<VolumeEffect>();
    pre->SetParameters({-1, 0.7079f});  // -3 dB
    chain.push_back(std::move(pre));
    const float freq[3] = {50.0f, 1000.0f, 12000.0f}, gain[3] = {4.0f, -3.0f, 5.0f};
    for (int b = 0; b < 3; ++b) {
        auto eq = std::make_unique<PeakEqEffect>();
        eq->SetParameters({0, 2.5f, 0.0f, freq[b], gain[b], -1});
        chain.push_back(std::move(eq));
    }
    auto comp = std::make_unique<CompressorEffect>();
    comp->SetParameters({0.0f, -20.0f, 4.0f, 20.0f, 200.0f, -1});
    chain.push_back(std::move(comp));
    for (auto& fx : chain)
        fx->Prepare(kRate, kChannels);
    return chain;
}

// The chain over the program scaled by `scale`: at 1e-36 every tail decays
// through the subnormal range, which must cost no more than normal sound.
void RunChain(benchmark::State& state, float scale)
{
    std::vector<float> program = Program();
    if (scale != 1.0f)
        for (float& s : program)
            s *= scale;
    auto chain = Chain(static_cast<int>(state.range(0)));
    std::vector<float> buf(program.size());
    const int frames = static_cast<int>(program.size() / kChannels);
    for (auto _ : state) {
        state.PauseTiming();
        buf = program;
        state.ResumeTiming();
        for (int f = 0; f < frames; f += kBlock) {
            const int n = std::min(kBlock, frames - f);
            float* block = buf.data() + static_cast<size_t>(f) * kChannels;
            for (auto& fx : chain)
                fx->Process(block, n, kChannels, kRate);
        }
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void FullChain(benchmark::State& state) { RunChain(state, 1.0f); }
void FullChainSubnormalTails(benchmark::State& state) { RunChain(state, 1e-36f); }

// One effect of the chain alone, to see where the time goes. Argument: its
// index in the chain built with the Freeverb (0) or, from 7 on, the DX8 (7)
// and I3DL2 (8) reverb.
void OneEffect(benchmark::State& state)
{
    const std::vector<float>& program = Program();
    const int index = static_cast<int>(state.range(0));
    auto chain = Chain(index == 7 ? 1 : index == 8 ? 2 : 0);
    Effect& fx = *chain[index >= 7 ? 0 : index];
    std::vector<float> buf(program.size());
    const int frames = static_cast<int>(program.size() / kChannels);
    for (auto _ : state) {
        state.PauseTiming();
        buf = program;
        state.ResumeTiming();
        for (int f = 0; f < frames; f += kBlock)
            fx.Process(buf.data() + static_cast<size_t>(f) * kChannels, std::min(kBlock, frames - f), kChannels, kRate);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(OneEffect)->ArgName("effect")->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

double Best(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Argument: the reverb algorithm (0 Freeverb, 1 DX8, 2 I3DL2). Timed in CPU
// time of the one thread, repeated as a shared machine is noisy: the "best"
// row takes the highest x_realtime.
BENCHMARK(FullChain)
    ->ArgName("reverb")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("best", Best);

// Beside FullChain: the same work on sound so quiet its tails are subnormal.
BENCHMARK(FullChainSubnormalTails)
    ->ArgName("reverb")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("best", Best);

BENCHMARK_MAIN();
