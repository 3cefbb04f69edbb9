// Rendering a dense General MIDI file (16 channels of chords and runs, more
// notes at once than the voice limit) with the Debian General MIDI font, 44.1
// kHz stereo on one core: ours with linear and sinc interpolation, and
// fluidsynth (reverb and chorus off) with the same polyphony, the fastest
// of several runs each. x_realtime is audio seconds per CPU second of the
// one thread. Goals at 64 voices: 100 with linear interpolation, 60 with
// sinc. Also the time our player takes to open the song.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "midi_fluidsynth_api.h"
#include "midi_player.h"
#include "voice_kernels.h"
#include "midi_test_files.h"
#include "midi_test_signals.h"
#include "bench_report.h"

using namespace velmora::midi;
using namespace midi_test;

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 20.0;
constexpr int kBestOf = 3;

// Every channel plays four-note chords and a run over them, a new note every
// sixteenth; drums on channel 10.
const std::string& DenseSong()
{
    static const std::string smf = [] {
        std::vector<Track> tracks(16);
        for (int ch = 0; ch < 16; ++ch) {
            Track& t = tracks[size_t(ch)];
            uint32_t wait = 0;  // ticks until the next event
            auto on = [&](int key, int vel) {
                t.On(wait, ch, key, vel);
                wait = 0;
            };
            auto off = [&](int key) {
                t.Off(wait, ch, key);
                wait = 0;
            };
            if (ch != 9)
                t.Program(0, ch, (ch * 8) % 128).Cc(0, ch, 7, 90);
            const int steps = int(kSeconds * 8);  // sixteenths at 120 bpm
            for (int s = 0; s < steps; ++s) {
                const int root = 36 + (ch * 5 + s / 16 * 7) % 36;
                const int run = root + 12 + (s * 3) % 12;
                if (ch != 9 && s % 8 == 0) {
                    for (int k : {0, 4, 7, 11})
                        on(root + k, 70);
                }
                on(ch == 9 ? 35 + s % 12 : run, 95);
                wait = 60;
                off(ch == 9 ? 35 + s % 12 : run);
                if (ch != 9 && s % 8 == 7) {
                    for (int k : {0, 4, 7, 11})
                        off(root + k);
                }
                wait = 60;
            }
            t.End(480);
        }
        return Smf(1, 480, tracks);
    }();
    return smf;
}

const std::shared_ptr<const SoundFont>& GmFont()
{
    static const std::shared_ptr<const SoundFont> font = [] {
        FileByteSource src(VELMORA_REFERENCE_FONT);
        return ReadSoundFont(src, nullptr);
    }();
    return font;
}

// The dense song read, and our player opened on it with the bench's voices.
const MidiSong& DenseMidiSong()
{
    static const MidiSong song = [] {
        tags::MemoryByteReader src(DenseSong());
        MidiSong s;
        ReadMidiFile(src, &s, nullptr);
        return s;
    }();
    return song;
}

void OpenDense(MidiPlayer& player, const benchmark::State& state, bool sinc)
{
    SynthConfig config;
    config.maxVoices = int(state.range(0));
    config.sinc = sinc;
    player.Open(DenseMidiSong(), config, {{GmFont(), -1, 0}});
}

void Ours(benchmark::State& state)
{
    std::vector<float> out(4096 * 2);
    const int64_t frames = int64_t(kSeconds * kRate);
    for (auto _ : state) {
        state.PauseTiming();
        MidiPlayer player;
        OpenDense(player, state, state.range(1) != 0);
        state.ResumeTiming();
        for (int64_t done = 0; done < frames;)
            done += player.Render(out.data(), std::min<int64_t>(4096, frames - done));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// Opening the song, which hears how long its end rings by playing its last
// seconds without their sound.
void OursOpen(benchmark::State& state)
{
    for (auto _ : state) {
        MidiPlayer player;
        OpenDense(player, state, false);
        benchmark::DoNotOptimize(player.Length());
    }
}

void Fluidsynth(benchmark::State& state)
{
    const std::string& smf = DenseSong();
    std::vector<float> left(64), right(64);
    const int frames = int(kSeconds * kRate);
    for (auto _ : state) {
        state.PauseTiming();
        fluid_settings_handle* settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        fluid_settings_setint(settings, "synth.polyphony", int(state.range(0)));
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid_synth_handle* synth = new_fluid_synth(settings);
        fluid_synth_sfload(synth, VELMORA_REFERENCE_FONT, 1);
        fluid_player_handle* player = new_fluid_player(synth);
        fluid_player_add_mem(player, smf.data(), smf.size());
        fluid_player_play(player);
        state.ResumeTiming();
        for (int i = 0; i < frames; i += 64)
            fluid_synth_write_float(synth, 64, left.data(), 0, 1, right.data(), 0, 1);
        benchmark::DoNotOptimize(left.data());
        state.PauseTiming();
        delete_fluid_player(player);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        state.ResumeTiming();
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv)
{
    const int voices[] = {64, 256};
    for (int v : voices) {
        bench::BestOf(benchmark::RegisterBenchmark(("ours_linear/" + std::to_string(v)).c_str(), Ours), kBestOf)
            ->Args({v, 0})
            ->Unit(benchmark::kMillisecond);
        bench::BestOf(benchmark::RegisterBenchmark(("ours_sinc/" + std::to_string(v)).c_str(), Ours), kBestOf)
            ->Args({v, 1})
            ->Unit(benchmark::kMillisecond);
        bench::BestOf(benchmark::RegisterBenchmark(("fluidsynth/" + std::to_string(v)).c_str(), Fluidsynth), kBestOf)
            ->Arg(v)
            ->Unit(benchmark::kMillisecond);
        bench::BestOf(benchmark::RegisterBenchmark(("ours_open/" + std::to_string(v)).c_str(), OursOpen), kBestOf)
            ->Arg(v)
            ->Unit(benchmark::kMillisecond);
    }
    bench::InitializeInterleaved(&argc, argv);
    bench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nMIDI render speed, times real time, fastest of %d runs (our kernels: %s)\n"
        "goals at 64 voices: linear >= 100, sinc >= 60\n%8s %12s %12s %12s %14s %14s\n",
        kBestOf, voice_kernels::Get().name, "voices", "ours", "ours sinc", "fluidsynth", "ours / fluid",
        "sinc / fluid");
    auto speed = [&](const std::string& name) {
        const double ms = reporter.Time(name);
        return ms > 0 ? kSeconds * 1000.0 / ms : 0.0;
    };
    for (int v : voices) {
        const std::string n = std::to_string(v);
        const double linear = speed("ours_linear/" + n), sinc = speed("ours_sinc/" + n);
        const double fluid = speed("fluidsynth/" + n);
        std::printf("%8d %12.1f %12.1f %12.1f %14.2f %14.2f\n", v, linear, sinc, fluid,
                    fluid > 0 ? linear / fluid : 0.0, fluid > 0 ? sinc / fluid : 0.0);
    }
    std::printf("opening the song (its end heard without sound), ms:");
    for (int v : voices)
        std::printf(" %.1f at %d voices;", reporter.Time("ours_open/" + std::to_string(v)), v);
    std::printf("\n");
    benchmark::Shutdown();
    return 0;
}
