// Our transform against Debian's KISS FFT and FFTW (plans measured); prints
// ours / KISS time ratios for every size, and for the real sizes the
// spectral effects use (1024-4096) how many times faster than KISS FFT we are
// (goal: at least 4) and our time against FFTW's (goal: within 10 %).
#include "fft.h"
#include "../dsp/fft_kissfft_api.h"
#include "fftw_api.h"

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

using velmora::dsp::ComplexFft;
using velmora::dsp::FftComplex;
using velmora::dsp::RealFft;

namespace {

std::vector<float> Noise(int n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

void OursComplex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto in = Noise(2 * n);
    std::vector<FftComplex> out(n);
    ComplexFft fft(n);
    for (auto _ : state) {
        fft.Forward(reinterpret_cast<const FftComplex*>(in.data()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void KissComplex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto in = Noise(2 * n);
    std::vector<kiss_fft_cpx> out(n);
    kiss_fft_state* cfg = kiss_fft_alloc(n, 0, nullptr, nullptr);
    for (auto _ : state) {
        kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx*>(in.data()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    std::free(cfg);
}

void OursReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto in = Noise(n);
    std::vector<FftComplex> spectrum(n / 2 + 1);
    std::vector<float> back(n);
    RealFft fft(n);
    for (auto _ : state) {
        fft.Forward(in.data(), spectrum.data());
        fft.Inverse(spectrum.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
}

void KissReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto in = Noise(n);
    std::vector<kiss_fft_cpx> spectrum(n / 2 + 1);
    std::vector<float> back(n);
    kiss_fftr_state* fwd = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    kiss_fftr_state* inv = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    for (auto _ : state) {
        kiss_fftr(fwd, in.data(), spectrum.data());
        kiss_fftri(inv, spectrum.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
    std::free(fwd);
    std::free(inv);
}

void FftwReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto noise = Noise(n);
    float* in = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    float* back = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    auto* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    // Measuring overwrites the arrays: plan first, fill afterwards.
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(n, in, spectrum, kFftwMeasure);
    fftwf_plan inv = fftwf_plan_dft_c2r_1d(n, spectrum, back, kFftwMeasure);
    for (int i = 0; i < n; ++i)
        in[i] = noise[i];
    for (auto _ : state) {
        fftwf_execute(fwd);
        fftwf_execute(inv);
        benchmark::DoNotOptimize(back);
    }
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(in);
    fftwf_free(back);
    fftwf_free(spectrum);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = {64, 256, 1024, 2048, 4096, 8192, 16384, 65536};
    for (int n : sizes) {
        benchmark::RegisterBenchmark(("ours_complex/" + std::to_string(n)).c_str(), OursComplex)->Arg(n);
        benchmark::RegisterBenchmark(("kiss_complex/" + std::to_string(n)).c_str(), KissComplex)->Arg(n);
        benchmark::RegisterBenchmark(("ours_real_fwd_inv/" + std::to_string(n)).c_str(), OursReal)->Arg(n);
        benchmark::RegisterBenchmark(("kiss_real_fwd_inv/" + std::to_string(n)).c_str(), KissReal)->Arg(n);
    }
    const std::vector<int> spectralSizes = {1024, 2048, 4096};
    for (int n : spectralSizes)
        benchmark::RegisterBenchmark(("fftw_real_fwd_inv/" + std::to_string(n)).c_str(), FftwReal)->Arg(n);
    benchmark::Initialize(&argc, argv);
    bench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / KISS FFT time (target <= 1.0)\n%8s %10s %10s\n", "size", "complex", "real f+i");
    for (int n : sizes) {
        auto full = [&](const char* name) {
            return std::string(name) + "/" + std::to_string(n) + "/" + std::to_string(n);
        };
        std::printf("%8d %10.3f %10.3f\n", n, reporter.Ratio(full("ours_complex"), full("kiss_complex")),
                    reporter.Ratio(full("ours_real_fwd_inv"), full("kiss_real_fwd_inv")));
    }
    std::printf("\nreal forward + inverse, sizes of the spectral effects\n%8s %12s %14s\n", "size", "KISS / ours",
                "ours / FFTW");
    std::printf("%8s %12s %14s\n", "", "(goal >= 4)", "(goal <= 1.10)");
    for (int n : spectralSizes) {
        auto full = [&](const char* name) {
            return std::string(name) + "/" + std::to_string(n) + "/" + std::to_string(n);
        };
        std::printf("%8d %12.2f %14.2f\n", n, reporter.Ratio(full("kiss_real_fwd_inv"), full("ours_real_fwd_inv")),
                    reporter.Ratio(full("ours_real_fwd_inv"), full("fftw_real_fwd_inv")));
    }
    benchmark::Shutdown();
    return 0;
}
