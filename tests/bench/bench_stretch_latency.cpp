// The stretchers' algorithmic latency (bench.sh; native): how much input
// beyond a sound must be fed before that sound comes out, in milliseconds
// at 44.1 kHz and tempo 0 / +50 ("latency_ms"; the goal is at most 30 ms
// for WSOLA and the speech stretcher, 100 ms for the vocoder). A click is
// burst (30 ms of a loud tone, which no stretcher skips whole) is fed in
// 64-frame pieces after a quiet one, everything ready is read after each
// piece, and the burst's arrival is looked for at the output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "phase_vocoder.h"
#include "speech_stream.h"
#include "tempo_stretcher.h"

namespace {

constexpr int kRate = 44100;
constexpr int kPiece = 64;
constexpr int kClickAt = kRate;  // one second in

float Input(int i)
{
    const bool burst = i >= kClickAt && i < kClickAt + kRate * 30 / 1000;
    return (burst ? 0.9f : 0.01f) * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / kRate);
}

// feed(piece, n) takes n mono frames; drain() returns the frames ready.
// The frames put when the first loud output frame arrives, minus the
// burst's own start, in ms.
double Delay(const std::function<void(const float*, int)>& feed, const std::function<std::vector<float>()>& drain)
{
    std::vector<float> piece(kPiece);
    for (int put = 0; put < kRate * 3; put += kPiece) {
        for (int k = 0; k < kPiece; ++k)
            piece[size_t(k)] = Input(put + k);
        feed(piece.data(), kPiece);
        for (float v : drain()) {
            if (std::fabs(v) > 0.2f)
                return double(put + kPiece - kClickAt) * 1000.0 / kRate;
        }
    }
    return -1;
}

void Wsola(benchmark::State& state, double sequenceMs, double seekMs)
{
    double ms = 0;
    for (auto _ : state) {
        velmora::dsp::TempoStretcher st;
        st.configure(kRate, 1);
        velmora::dsp::TempoOptions o;
        o.sequenceMs = sequenceMs;
        o.seekWindowMs = seekMs;
        st.setOptions(o);
        st.setTempoPercent(double(state.range(0)));
        std::vector<float> out(8192);
        ms = Delay([&](const float* p, int n) { st.put(p, size_t(n)); },
                   [&] {
                       std::vector<float> got;
                       for (size_t n; (n = st.receive(out.data(), out.size())) > 0;)
                           got.insert(got.end(), out.begin(), out.begin() + long(n));
                       return got;
                   });
    }
    state.counters["latency_ms"] = ms;
}

void BM_WsolaPlayerSettings(benchmark::State& state) { Wsola(state, 82, 28); }  // the player's defaults
void BM_WsolaAutomatic(benchmark::State& state) { Wsola(state, 0, 0); }

void BM_SpeechStretch(benchmark::State& state)
{
    double ms = 0;
    for (auto _ : state) {
        velmora::dsp::SpeechStretchStream s;
        s.Create(kRate, 1);
        s.SetSpeed(1.0f + float(state.range(0)) / 100.0f);
        std::vector<float> out(8192);
        ms = Delay([&](const float* p, int n) { s.WriteFloats(p, n); },
                   [&] {
                       std::vector<float> got;
                       for (int n; (n = s.ReadFloats(out.data(), int(out.size()))) > 0;)
                           got.insert(got.end(), out.begin(), out.begin() + n);
                       return got;
                   });
    }
    state.counters["latency_ms"] = ms;
}

void BM_Vocoder(benchmark::State& state)
{
    double ms = 0;
    for (auto _ : state) {
        velmora::dsp::PhaseVocoderStretch v;
        v.PresetDefault(1, float(kRate));
        const double ratio = 1.0 + double(state.range(0)) / 100.0;
        std::vector<float> out(kPiece * 2);
        std::vector<float> got;
        double owed = 0;
        ms = Delay(
            [&](const float* p, int n) {
                // As the player drives it: each input block gives n / ratio output frames.
                owed += double(n) / ratio;
                int m = int(owed);
                owed -= m;
                const float* in[] = {p};
                float* o[] = {out.data()};
                v.Process(in, n, o, m);
                got.assign(out.begin(), out.begin() + m);
            },
            [&] { return got; });
    }
    state.counters["latency_ms"] = ms;
}

}  // namespace

BENCHMARK(BM_WsolaPlayerSettings)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsolaAutomatic)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpeechStretch)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vocoder)->Arg(0)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
