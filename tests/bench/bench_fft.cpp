// Our transform against Debian's KISS FFT and FFTW (plans measured); prints
// ours / KISS time ratios for every size, how many times faster than KISS
// FFT we are at the spectral effects' real sizes (goal: at least 4), and our
// time beside FFTW's for real transforms of 1024-8192 points and complex
// ones of 256-4096 (goal: within 10 %), the fastest of several runs each.
#include "fft.h"
#include "../dsp/fft_kissfft_api.h"
#include "fftw_api.h"

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <algorithm>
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

// Run count for the rows compared with FFTW, also printed in that table's heading; every other row
// is registered without it.
constexpr int kBestOf = 15;

// The generator is seeded with 1 on every call, so a given n always yields the same values and our
// transform, KISS FFT and FFTW get identical input at each size.
std::vector<float> Noise(int n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// Ours and FFTW run on arrays from the same allocator: FFTW plans for its
// own alignment, and a vector's 16-byte alignment would split every other
// 32-byte access of ours across cache lines, a cost FFTW never pays here.
template <class T>
class AlignedArray {
public:
    explicit AlignedArray(int n) : data_(static_cast<T*>(fftwf_malloc(sizeof(T) * n))) {}
    // Copying is deleted so each buffer has exactly one owner and the destructor frees it once.
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    ~AlignedArray() { fftwf_free(data_); }
    T* get() const { return data_; }

private:
    T* data_;
};

// n floats of noise, written into an aligned array (after planning, for FFTW:
// measuring overwrites the arrays).
void FillNoise(float* to, int n)
{
    // Complex arrays pass 2 * n floats here, because each complex value holds a real and an
    // imaginary float.
    const auto noise = Noise(n);
    std::copy(noise.begin(), noise.end(), to);
}

void OursComplex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    AlignedArray<FftComplex> in(n), out(n);
    FillNoise(reinterpret_cast<float*>(in.get()), 2 * n);
    // The transform object is built before the timed loop, so only Forward is measured.
    ComplexFft fft(n);
    for (auto _ : state) {
        // Out of place: the input is never overwritten, so each iteration transforms the same
        // noise.
        fft.Forward(in.get(), out.get());
        benchmark::DoNotOptimize(out.get());
    }
}

void KissComplex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto in = Noise(2 * n);
    std::vector<kiss_fft_cpx> out(n);
    // The flag 0 selects the forward transform; the state is released with std::free once timing
    // ends.
    kiss_fft_state* cfg = kiss_fft_alloc(n, 0, nullptr, nullptr);
    for (auto _ : state) {
        // The 2 * n floats of noise are read as n interleaved real and imaginary pairs.
        kiss_fft(cfg, reinterpret_cast<const kiss_fft_cpx*>(in.data()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    std::free(cfg);
}

void FftwComplex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    AlignedArray<fftwf_complex> in(n), out(n);
    // Measuring runs trial transforms on these very arrays, which is why the noise is written only
    // after planning.
    fftwf_plan plan = fftwf_plan_dft_1d(n, in.get(), out.get(), kFftwForward, kFftwMeasure);
    // fftwf_complex is an array of two floats, so element 0 decays to a float pointer at the first
    // real part.
    FillNoise(in.get()[0], 2 * n);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out.get());
    }
    fftwf_destroy_plan(plan);
}

void OursReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    AlignedArray<float> in(n), back(n);
    // Real input of n points has n / 2 + 1 distinct bins, e.g. 513 for n = 1024.
    AlignedArray<FftComplex> spectrum(n / 2 + 1);
    FillNoise(in.get(), n);
    RealFft fft(n);
    for (auto _ : state) {
        // The real rows time a forward and an inverse pass together; the result in back is never
        // compared with the input.
        fft.Forward(in.get(), spectrum.get());
        fft.Inverse(spectrum.get(), back.get());
        benchmark::DoNotOptimize(back.get());
    }
}

void KissReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto in = Noise(n);
    std::vector<kiss_fft_cpx> spectrum(n / 2 + 1);
    std::vector<float> back(n);
    kiss_fftr_state* fwd = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    // A second state with flag 1 serves the inverse kiss_fftri.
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
    AlignedArray<float> in(n), back(n);
    AlignedArray<fftwf_complex> spectrum(n / 2 + 1);
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(n, in.get(), spectrum.get(), kFftwMeasure);
    // FFTW's complex-to-real transform may overwrite its input, but every iteration's forward pass
    // rewrites spectrum first.
    fftwf_plan inv = fftwf_plan_dft_c2r_1d(n, spectrum.get(), back.get(), kFftwMeasure);
    FillNoise(in.get(), n);
    for (auto _ : state) {
        fftwf_execute(fwd);
        fftwf_execute(inv);
        benchmark::DoNotOptimize(back.get());
    }
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
}

// The library appends the argument to the registered name, so rows are named like
// "ours_complex/1024/1024", and the reporter is queried by that name.
std::string Full(const char* name, int n)
{
    return std::string(name) + "/" + std::to_string(n) + "/" + std::to_string(n);
}

void Register(const char* name, void (*fn)(benchmark::State&), int n, bool best)
{
    // Only rows with best set are repeated kBestOf times through bench::BestOf.
    auto* b = benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(n)).c_str(), fn)->Arg(n);
    if (best)
        bench::BestOf(b, kBestOf);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = {64, 256, 1024, 2048, 4096, 8192, 16384, 65536};
    const std::vector<int> fftwReal = {1024, 2048, 4096, 8192};
    const std::vector<int> fftwComplex = {256, 512, 1024, 2048, 4096};
    auto has = [](const std::vector<int>& v, int n) { return std::find(v.begin(), v.end(), n) != v.end(); };
    const std::vector<int> spectralSizes = {1024, 2048, 4096};
    // Each size gets ours and KISS rows; FFTW rows are added only for sizes that are in the FFTW
    // lists.
    for (int n : sizes) {
        // Each reference right after ours, so a change of load hits both.
        const bool bestComplex = has(fftwComplex, n), bestReal = has(fftwReal, n);
        Register("ours_complex", OursComplex, n, bestComplex);
        Register("kiss_complex", KissComplex, n, false);
        if (bestComplex)
            Register("fftw_complex", FftwComplex, n, true);
        Register("ours_real_fwd_inv", OursReal, n, bestReal);
        Register("kiss_real_fwd_inv", KissReal, n, false);
        if (bestReal)
            Register("fftw_real_fwd_inv", FftwReal, n, true);
    }
    for (int n : fftwComplex) {
        // 512 is in the complex FFTW list but not in sizes, so it is registered here with our
        // transform and FFTW only; no KISS row is needed, because KISS ratios are printed just for
        // sizes.
        if (!has(sizes, n)) {
            Register("ours_complex", OursComplex, n, true);
            Register("fftw_complex", FftwComplex, n, true);
        }
    }
    bench::InitializeInterleaved(&argc, argv);
    bench::TimeCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nour passes: %s\n", velmora::dsp::fft_kernels::KernelName());
    std::printf("\nours / KISS FFT time (target <= 1.0)\n%8s %10s %10s\n", "size", "complex", "real f+i");
    for (int n : sizes) {
        // Each value is ours over KISS, so anything below 1 means ours took less time.
        std::printf("%8d %10.3f %10.3f\n", n, reporter.Ratio(Full("ours_complex", n), Full("kiss_complex", n)),
                    reporter.Ratio(Full("ours_real_fwd_inv", n), Full("kiss_real_fwd_inv", n)));
    }
    std::printf("\nreal forward + inverse, sizes of the spectral effects: KISS / ours (goal >= 4)\n");
    for (int n : spectralSizes)
        std::printf("%8d %10.2f\n", n, reporter.Ratio(Full("kiss_real_fwd_inv", n), Full("ours_real_fwd_inv", n)));
    std::printf("\nagainst FFTW (measured plans), fastest of %d runs each\n%-28s %10s %10s %12s\n", kBestOf, "",
                "ours us", "FFTW us", "ours / FFTW");
    std::printf("%-28s %10s %10s %12s\n", "", "", "", "(goal <= 1.10)");
    auto row = [&](const char* label, const char* ours, const char* fftw, int n) {
        // Times are in nanoseconds per iteration.
        const double a = reporter.Time(Full(ours, n)), b = reporter.Time(Full(fftw, n));
        // Dividing by 1000 turns nanoseconds into microseconds; when the FFTW time is not positive
        // the ratio prints 0 instead of dividing by it.
        std::printf("%-20s %7d %10.2f %10.2f %12.2f\n", label, n, a / 1000, b / 1000, b > 0 ? a / b : 0.0);
    };
    for (int n : fftwReal)
        row("real forward+inverse", "ours_real_fwd_inv", "fftw_real_fwd_inv", n);
    for (int n : fftwComplex)
        row("complex forward", "ours_complex", "fftw_complex", n);
    benchmark::Shutdown();
    return 0;
}
