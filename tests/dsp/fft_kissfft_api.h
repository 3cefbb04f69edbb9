// The few KISS FFT entry points the comparison tests and benchmarks call
// (Debian's float build). Declared here so no outside header is copied.
#pragma once

#include <cstddef>

extern "C" {
struct kiss_fft_cpx {
    float r;
    float i;
};
struct kiss_fft_state;
struct kiss_fftr_state;
kiss_fft_state* kiss_fft_alloc(int nfft, int inverse_fft, void* mem, size_t* lenmem);
void kiss_fft(kiss_fft_state* cfg, const kiss_fft_cpx* fin, kiss_fft_cpx* fout);
kiss_fftr_state* kiss_fftr_alloc(int nfft, int inverse_fft, void* mem, size_t* lenmem);
void kiss_fftr(kiss_fftr_state* cfg, const float* timedata, kiss_fft_cpx* freqdata);
void kiss_fftri(kiss_fftr_state* cfg, const kiss_fft_cpx* freqdata, float* timedata);
}
