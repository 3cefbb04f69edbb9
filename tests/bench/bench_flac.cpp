// Our FLAC encoder beside Debian's libFLAC (compression level 5, the flac
// command's default) on ten seconds of 48 kHz 16-bit stereo, one thread,
// the fastest of several runs each. Prints each one's speed in times real
// time, the bytes each writes (goal: ours at least as fast, no larger).
#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_report.h"
#include "flac_encoder.h"
#include "flac_kernels.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 10;
constexpr int kFrames = kRate * kSeconds;

// A few tones with a slow tremolo and a little noise: predictable like music.
const std::vector<int32_t>& Input()
{
    static const std::vector<int32_t> pcm = [] {
        // Built once and shared by both benchmarks, so both encode identical samples; the first
        // call happens before either timed loop.
        std::vector<int32_t> v(size_t(kFrames) * 2);
        std::mt19937 random(7);
        // The noise has a standard deviation of 60 at a fixed seed.
        std::normal_distribution<double> noise(0.0, 60.0);
        for (int i = 0; i < kFrames; ++i) {
            double t = double(i) / kRate;
            double tone = 5000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 330.5 * t) +
                          2000 * std::sin(2 * M_PI * 1250 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t));
            // Interleaved left then right. The tone peaks at 5000 + 3000 + 2000 = 10000, so even
            // with noise it stays well inside the 16-bit range.
            v[size_t(i) * 2] = int32_t(std::lround(tone + noise(random)));
            // The right channel is 0.8 of the same tone with its own noise, so the two channels
            // are strongly correlated.
            v[size_t(i) * 2 + 1] = int32_t(std::lround(0.8 * tone + noise(random)));
        }
        return v;
    }();
    return pcm;
}

// Byte totals from each benchmark's last iteration, read by main after all runs.
double gOursBytes = 0, gLibflacBytes = 0;

void Ours(benchmark::State& state)
{
    const auto& pcm = Input();
    std::vector<uint8_t> frame;
    for (auto _ : state) {
        velmora::dsp::FlacEncoder e;
        e.Configure({kRate, 2, 16, 4096, 8});
        // Header bytes are counted along with every frame's bytes, so the total covers the whole
        // stream.
        size_t bytes = e.Header().size();
        for (int pos = 0; pos < kFrames; pos += 4096) {
            // 480000 frames make 117 full blocks of 4096 plus one of 768, which the min passes as
            // the last count.
            e.EncodeFrame(pcm.data() + size_t(pos) * 2, std::min(4096, kFrames - pos), &frame);
            e.CommitFrame();
            bytes += frame.size();
        }
        gOursBytes = double(bytes);
    }
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// libFLAC's write callback: it adds each write's size to the double passed as client data and
// reports success, so encoding goes on.
FLAC__StreamEncoderWriteStatus Count(const FLAC__StreamEncoder*, const FLAC__byte[], size_t bytes, uint32_t, uint32_t,
                                     void* user)
{
    *static_cast<double*>(user) += double(bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

void Libflac(benchmark::State& state)
{
    const auto& pcm = Input();
    for (auto _ : state) {
        double bytes = 0;
        FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_channels(e, 2);
        FLAC__stream_encoder_set_bits_per_sample(e, 16);
        FLAC__stream_encoder_set_sample_rate(e, kRate);
        FLAC__stream_encoder_set_compression_level(e, 5);
        // No seek, tell or metadata callbacks are given; &bytes is the client data that Count adds
        // to.
        FLAC__stream_encoder_init_stream(e, Count, nullptr, nullptr, nullptr, &bytes);
        for (int pos = 0; pos < kFrames; pos += 4096)
            FLAC__stream_encoder_process_interleaved(e, pcm.data() + size_t(pos) * 2,
                                                     unsigned(std::min(4096, kFrames - pos)));
        // Finishing flushes the buffered samples through Count, so bytes is complete before it is
        // stored.
        FLAC__stream_encoder_finish(e);
        FLAC__stream_encoder_delete(e);
        gLibflacBytes = bytes;
    }
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

constexpr int kBestOf = 7;

}  // namespace

int main(int argc, char** argv)
{
    bench::BestOf(benchmark::RegisterBenchmark("flac_encode/ours", Ours), kBestOf)->Unit(benchmark::kMillisecond);
    bench::BestOf(benchmark::RegisterBenchmark("flac_encode/libflac_level5", Libflac), kBestOf)
        ->Unit(benchmark::kMillisecond);
    bench::InitializeInterleaved(&argc, argv);
    bench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // 480000 frames × 2 channels × 2 bytes = 1,920,000 raw bytes, the base for the "of raw"
    // percentages.
    const double raw = double(kFrames) * 4;
    auto realTime = [&](const char* name) {
        double ms = reporter.Time(name);
        // The rows are timed in milliseconds: 10 s of audio encoded in 50 ms gives 10 × 1000 / 50
        // = 200 times real time, and a time that is not positive gives 0.
        return ms > 0 ? kSeconds * 1000.0 / ms : 0.0;
    };
    const double ours = realTime("flac_encode/ours"), libflac = realTime("flac_encode/libflac_level5");
    std::printf(
        "\nFLAC, 10 s 48 kHz 16-bit stereo, one thread, fastest of %d runs (our kernels: %s)\n"
        "%10s %14s %12s %10s\n%10s %14.0f %12.0f %9.2f%%\n%10s %14.0f %12.0f %9.2f%%\n"
        "ours / libFLAC: speed %.2f (goal >= 1), bytes %.4f (goal <= 1)\n",
        kBestOf, velmora::dsp::flac_kernels::Get().name, "", "x real time", "bytes", "of raw", "ours", ours, gOursBytes,
        100.0 * gOursBytes / raw, "libFLAC 5", libflac, gLibflacBytes, 100.0 * gLibflacBytes / raw,
        libflac > 0 ? ours / libflac : 0.0, gLibflacBytes > 0 ? gOursBytes / gLibflacBytes : 0.0);
    benchmark::Shutdown();
    return 0;
}
