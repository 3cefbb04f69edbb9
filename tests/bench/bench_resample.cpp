// Resamples the same 60 s stereo 44.1 kHz signal with our band-limited
// resampler (the engine's FREQ attribute path) at typical ratios, and with
// libsoundtouch's rate changer (cubic interpolation plus its anti-alias FIR)
// for reference, and prints the time ratio ours / SoundTouch. SoundTouch's
// filter is much shorter (about -50 dB); ours meets -90 dB at 64 taps.
#include <SoundTouch.h>
#include <benchmark/benchmark.h>

#include "bench_report.h"
#include "bench_stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "resample_kernels.h"
#include "resampler.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr size_t kFrames = size_t(kRate) * 60;
constexpr size_t kBlock = 4096;

struct Case {
    const char* name;
    double ratio;  // input frames per output frame
    int taps;
};

const Case kCases[] = {
    {"44.1k->48k", 44100.0 / 48000.0, 64}, {"48k->44.1k", 48000.0 / 44100.0, 64},
    {"freq x1.0001", 1.0001, 64},          {"freq x2 (down)", 2.0, 64},
    {"freq x0.5 (up)", 0.5, 64},           {"44.1k->48k/128taps", 44100.0 / 48000.0, 128},
};

const std::vector<float>& Signal()
{
    static const std::vector<float> v = [] {
        std::vector<float> s(kFrames * kChannels);
        for (size_t i = 0; i < kFrames; ++i) {
            const double t = double(i) / kRate;
            s[2 * i] = float(0.4 * std::sin(2 * M_PI * 440.0 * t) + 0.1 * std::sin(2 * M_PI * 5000.0 * t));
            s[2 * i + 1] = float(0.4 * std::sin(2 * M_PI * 660.0 * t) + 0.1 * std::sin(2 * M_PI * 9000.0 * t));
        }
        return s;
    }();
    return v;
}

void RunOurs(benchmark::State& state, const Case& c)
{
    const auto& in = Signal();
    std::vector<float> out(kBlock * 4 * kChannels);
    size_t total = 0;
    for (auto _ : state) {
        velmora::dsp::Resampler r;
        r.configure(kChannels, c.taps);
        r.setRatio(c.ratio);
        total = bench::StreamInBlocks(
            in, kChannels, kBlock, [&](const float* data, size_t frames) { r.put(data, frames); },
            [&] { return r.receive(out.data(), kBlock * 4); }, [&] { r.flush(); });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out_frames"] = double(total);
}

void RunSoundTouch(benchmark::State& state, const Case& c)
{
    const auto& in = Signal();
    std::vector<float> out(kBlock * 4 * kChannels);
    size_t total = 0;
    for (auto _ : state) {
        soundtouch::SoundTouch st;
        st.setSampleRate(kRate);
        st.setChannels(kChannels);
        st.setSetting(SETTING_USE_AA_FILTER, 1);
        st.setSetting(SETTING_AA_FILTER_LENGTH, c.taps);
        st.setRate(c.ratio);
        total = bench::StreamInBlocks(
            in, kChannels, kBlock, [&](const float* data, size_t frames) { st.putSamples(data, unsigned(frames)); },
            [&] { return st.receiveSamples(out.data(), kBlock * 4); }, [&] { st.flush(); });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out_frames"] = double(total);
}

}  // namespace

int main(int argc, char** argv)
{
    // VELMORA_DSP_KERNEL=avx2 measures the path a CPU without AVX-512 takes,
    // sse2 (or scalar) one without AVX2.
    if (const char* k = std::getenv("VELMORA_DSP_KERNEL")) {
        velmora::dsp::resample_kernels::ForceKernel(k);
    }
    Signal();
    bench::RegisterOursAndReference(kCases, "SoundTouch", RunOurs, RunSoundTouch, 0.3);
    benchmark::Initialize(&argc, argv);
    bench::TimeCollector rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\nresampler kernels: %s\n", velmora::dsp::resample_kernels::KernelName());
    std::printf("%-22s %10s %12s %8s %14s\n", "case (60 s stereo)", "ours ms", "soundtouch", "ratio",
                "ours x realtime");
    for (const Case& c : kCases) {
        // Milliseconds per 60 s of stereo.
        const double ours = rep.Time(std::string("Ours/") + c.name);
        const double reference = rep.Time(std::string("SoundTouch/") + c.name);
        if (ours <= 0 || reference <= 0)
            continue;
        std::printf("%-22s %10.1f %12.1f %8.2f %14.0f\n", c.name, ours, reference, ours / reference, 60000.0 / ours);
    }
    return 0;
}
