// The few FFTW entry points the FFT benchmark calls (Debian's single
// precision build). Declared here so no outside header is copied.
#pragma once

#include <cstddef>

extern "C" {
typedef float fftwf_complex[2];
typedef struct fftwf_plan_s* fftwf_plan;
fftwf_plan fftwf_plan_dft_r2c_1d(int n, float* in, fftwf_complex* out, unsigned flags);
fftwf_plan fftwf_plan_dft_c2r_1d(int n, fftwf_complex* in, float* out, unsigned flags);
fftwf_plan fftwf_plan_dft_1d(int n, fftwf_complex* in, fftwf_complex* out, int sign, unsigned flags);
void fftwf_execute(const fftwf_plan plan);
void fftwf_destroy_plan(fftwf_plan plan);
void* fftwf_malloc(size_t n);
void fftwf_free(void* p);
}

constexpr unsigned kFftwMeasure = 0u;  // FFTW_MEASURE
constexpr int kFftwForward = -1;       // FFTW_FORWARD
