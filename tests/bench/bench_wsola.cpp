// Stretches the same 60 s stereo 44.1 kHz signal with our WSOLA stretcher and
// with Debian's libsoundtouch on the same settings, and prints the time
// ratio ours / SoundTouch for each case (goal: at most 0.5), each time the
// fastest of several runs shuffled together with the reference's.
// Build without sanitizers, in Release: see the README's bench command.
#include <SoundTouch.h>
#include <benchmark/benchmark.h>

#include "bench_report.h"
#include "bench_stream.h"

#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "resample_kernels.h"
#include "tempo_stretcher.h"
#include "wsola_kernels.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr size_t kFrames = size_t(kRate) * 60;
constexpr size_t kBlock = 4096;
constexpr int kBestOf = 7;

// tempoPercent is a tempo change in percent and pitch is in semitones; quick turns on quick
// seeking in both stretchers alike.
struct Case {
    const char* name;
    double tempoPercent;
    double pitch;
    bool quick;
};

const Case kCases[] = {
    {"tempo+100", 100.0, 0.0, false}, {"tempo+100/quick", 100.0, 0.0, true},   {"tempo-25", -25.0, 0.0, false},
    {"pitch+3", 0.0, 3.0, false},     {"pitch-5/tempo+25", 25.0, -5.0, false}, {"pitch+12/quick", 0.0, 12.0, true},
};

// Music-like test signal: a few notes with harmonics, changing every 0.5 s,
// a decaying percussive click every 0.25 s and a little noise.
const std::vector<float>& Signal()
{
    // Built once on first use, so both runners stretch identical samples and generation stays
    // outside the timed loops.
    static const std::vector<float> v = [] {
        std::vector<float> s(kFrames * kChannels);
        const double notes[] = {220.0, 246.9, 261.6, 293.7, 329.6, 349.2, 392.0, 440.0};
        unsigned long long r = 12345;
        for (size_t i = 0; i < kFrames; ++i) {
            const double t = double(i) / kRate;
            // k counts half-second steps and picks the notes: at k = 0, f is 220 Hz and g is
            // notes[2] * 1.5, about 392.4 Hz.
            const size_t k = size_t(t * 2.0);
            const double f = notes[k % 8], g = notes[(k * 3 + 2) % 8] * 1.5;
            double x = 0.0;
            // Four harmonics per note, each weaker as 1 / h.
            for (int h = 1; h <= 4; ++h)
                x += (0.3 / h) * std::sin(2 * std::numbers::pi * f * h * t) +
                     (0.15 / h) * std::sin(2 * std::numbers::pi * g * h * t);
            // beat is the time since the last quarter-second, so each click is a 90 Hz burst
            // decaying as exp(-60 * beat).
            const double beat = std::fmod(t, 0.25);
            x += 0.3 * std::exp(-beat * 60.0) * std::sin(2 * std::numbers::pi * 90.0 * beat);
            // A fixed-seed shift-and-xor step, so the noise is the same on every run.
            r ^= r << 13;
            r ^= r >> 7;
            r ^= r << 17;
            // r >> 11 keeps 53 bits, and dividing by that constant maps them into [0, 1); shifting
            // and scaling gives noise within ±0.01.
            const double noise = (double(r >> 11) / 9007199254740992.0 - 0.5) * 0.02;
            s[2 * i] = float(0.6 * x + noise);
            // The right channel has the noise inverted, a smaller note mix and an added 1 kHz
            // tone, so the channels differ.
            s[2 * i + 1] = float(0.5 * x - noise + 0.05 * std::sin(2 * std::numbers::pi * 1000.0 * t));
        }
        return s;
    }();
    return v;
}

void RunOurs(benchmark::State& state, const Case& c)
{
    const auto& in = Signal();
    std::vector<float> out(kBlock * 8 * kChannels);
    size_t total = 0;
    for (auto _ : state) {
        // A fresh stretcher per iteration, with options set before configure, so each timed pass
        // includes setup.
        velmora::dsp::TempoStretcher st;
        velmora::dsp::TempoOptions o;
        o.quickSeek = c.quick;
        st.setOptions(o);
        st.configure(kRate, kChannels);
        st.setTempoPercent(c.tempoPercent);
        st.setPitchSemitones(c.pitch);
        total = bench::StreamInBlocks(
            in, kChannels, kBlock, [&](const float* data, size_t frames) { st.put(data, frames); },
            [&] { return st.receive(out.data(), kBlock * 8); }, [&] { st.flush(); });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out_frames"] = double(total);
}

void RunSoundTouch(benchmark::State& state, const Case& c)
{
    const auto& in = Signal();
    std::vector<float> out(kBlock * 8 * kChannels);
    size_t total = 0;
    for (auto _ : state) {
        soundtouch::SoundTouch st;
        st.setSampleRate(kRate);
        st.setChannels(kChannels);
        // The reference gets our case's quick-seek choice, an anti-alias filter of 32 taps, and 8
        // ms overlap; 0 lets SoundTouch pick the sequence and seek-window lengths itself.
        st.setSetting(SETTING_USE_QUICKSEEK, c.quick ? 1 : 0);
        st.setSetting(SETTING_USE_AA_FILTER, 1);
        st.setSetting(SETTING_AA_FILTER_LENGTH, 32);
        st.setSetting(SETTING_SEQUENCE_MS, 0);
        st.setSetting(SETTING_SEEKWINDOW_MS, 0);
        st.setSetting(SETTING_OVERLAP_MS, 8);
        // SoundTouch's tempo change is also in percent, so +100 doubles the tempo in both.
        st.setTempoChange(c.tempoPercent);
        st.setPitchSemiTones(c.pitch);
        total = bench::StreamInBlocks(
            in, kChannels, kBlock, [&](const float* data, size_t frames) { st.putSamples(data, unsigned(frames)); },
            [&] { return st.receiveSamples(out.data(), kBlock * 8); }, [&] { st.flush(); });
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
        // Both kernel families are forced, since pitch cases use the resampler as well as the
        // WSOLA search.
        velmora::dsp::wsola_kernels::ForceKernel(k);
    }
    // Builds the signal before any benchmark is registered or run.
    Signal();
    using Run = void (*)(benchmark::State&, const Case&);
    const std::pair<const char*, Run> runners[] = {{"Ours/", RunOurs}, {"SoundTouch/", RunSoundTouch}};
    for (const Case& c : kCases) {
        // Each case is registered for both stretchers and repeated kBestOf times, and only the
        // fastest repetition is reported.
        for (const auto& [who, fn] : runners)
            bench::BestOf(benchmark::RegisterBenchmark((std::string(who) + c.name).c_str(), fn, c), kBestOf)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.1);
    }
    // Shuffles all repetitions together unless the command line sets interleaving itself.
    bench::InitializeInterleaved(&argc, argv);
    bench::TimeCollector rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\nWSOLA kernels: %s, resampler kernels: %s\n", velmora::dsp::wsola_kernels::Get().name,
                velmora::dsp::resample_kernels::KernelName());
    std::printf("fastest of %d runs each\n%-20s %10s %12s %8s %14s\n", kBestOf, "case (60 s stereo)", "ours ms",
                "soundtouch", "ratio", "ours x realtime");
    for (const Case& c : kCases) {
        // Milliseconds per 60 s of stereo.
        const double ours = rep.Time(std::string("Ours/") + c.name);
        const double reference = rep.Time(std::string("SoundTouch/") + c.name);
        // A case missing on either side, for example one filtered out on the command line, prints
        // no row.
        if (ours <= 0 || reference <= 0)
            continue;
        // The last column is 60000 ms over ours: 300 ms for the 60 s signal prints 200 times real
        // time.
        std::printf("%-20s %10.1f %12.1f %8.2f %14.0f\n", c.name, ours, reference, ours / reference, 60000.0 / ours);
    }
    return 0;
}
