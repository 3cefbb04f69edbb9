#include "partitioned_convolver.h"

#include <algorithm>
#include <new>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define VELMORA_CONV_X86 1
#endif

namespace velmora::dsp {

namespace {

constexpr int kRampFrames = 256;
// Bins are handled in runs of this many, the accumulators of a run staying
// in registers while every partition goes by.
constexpr int kRun = 32;

// The partitions of one side, newest input first: spectrum j of the response
// meets input spectrum (position - j) modulo count.
struct Spectra {
  const float* line;
  const float* response;
  size_t stride;
  int half;  // offset of the imaginary parts
  int position;
  int count;
};

template <class Run>
void ForEachPartition(const Spectra& s, Run run) {
  for (int j = 0; j < s.count; ++j) {
    int idx = s.position >= j ? s.position - j : s.position + s.count - j;
    run(s.line + size_t(idx) * s.stride, s.response + size_t(j) * s.stride);
  }
}

void AccumulatePlain(const Spectra& s, float* ar, float* ai) {
  for (int k0 = 0; k0 < s.half; k0 += kRun) {
    float re[kRun] = {}, im[kRun] = {};
    ForEachPartition(s, [&](const float* x, const float* h) {
      const float* xr = x + k0;
      const float* xi = x + s.half + k0;
      const float* hr = h + k0;
      const float* hi = h + s.half + k0;
      for (int k = 0; k < kRun; ++k) {
        re[k] += xr[k] * hr[k] - xi[k] * hi[k];
        im[k] += xr[k] * hi[k] + xi[k] * hr[k];
      }
    });
    std::copy(re, re + kRun, ar + k0);
    std::copy(im, im + kRun, ai + k0);
  }
}

#ifdef VELMORA_CONV_X86
__attribute__((target("avx2,fma"))) void AccumulateAvx(const Spectra& s, float* ar, float* ai) {
  for (int k0 = 0; k0 < s.half; k0 += kRun) {
    __m256 r0 = _mm256_setzero_ps(), r1 = r0, r2 = r0, r3 = r0;
    __m256 i0 = r0, i1 = r0, i2 = r0, i3 = r0;
    for (int j = 0; j < s.count; ++j) {
      int idx = s.position >= j ? s.position - j : s.position + s.count - j;
      const float* xr = s.line + size_t(idx) * s.stride + k0;
      const float* xi = xr + s.half;
      const float* hr = s.response + size_t(j) * s.stride + k0;
      const float* hi = hr + s.half;
#define VELMORA_CONV_STEP(n, R, I)                                           \
  {                                                                          \
    __m256 a = _mm256_loadu_ps(xr + 8 * n), b = _mm256_loadu_ps(xi + 8 * n); \
    __m256 c = _mm256_loadu_ps(hr + 8 * n), d = _mm256_loadu_ps(hi + 8 * n); \
    R = _mm256_fnmadd_ps(b, d, _mm256_fmadd_ps(a, c, R));                    \
    I = _mm256_fmadd_ps(b, c, _mm256_fmadd_ps(a, d, I));                     \
  }
      VELMORA_CONV_STEP(0, r0, i0)
      VELMORA_CONV_STEP(1, r1, i1)
      VELMORA_CONV_STEP(2, r2, i2)
      VELMORA_CONV_STEP(3, r3, i3)
#undef VELMORA_CONV_STEP
    }
    _mm256_storeu_ps(ar + k0, r0);
    _mm256_storeu_ps(ar + k0 + 8, r1);
    _mm256_storeu_ps(ar + k0 + 16, r2);
    _mm256_storeu_ps(ar + k0 + 24, r3);
    _mm256_storeu_ps(ai + k0, i0);
    _mm256_storeu_ps(ai + k0 + 8, i1);
    _mm256_storeu_ps(ai + k0 + 16, i2);
    _mm256_storeu_ps(ai + k0 + 24, i3);
  }
}

bool HasAvx() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return has;
}
#endif

void Accumulate(const Spectra& s, float* ar, float* ai) {
#ifdef VELMORA_CONV_X86
  if (HasAvx()) return AccumulateAvx(s, ar, ai);
#endif
  AccumulatePlain(s, ar, ai);
}

}  // namespace

bool PartitionedConvolver::Build(const float* left, const float* right, int64_t frames) {
  partitions_ = 0;
  if (!left || frames < 1) return false;
  if (!right) right = left;
  const int64_t partitions = (frames + kPartition - 1) / kPartition;
  if (partitions > (int64_t(1) << 24)) return false;
  bins_ = kFftSize / 2 + 1;
  // Real parts padded to whole runs of bins.
  const int padded = (bins_ + kRun - 1) / kRun * kRun;
  stride_ = 2 * padded;
  const size_t spectra = size_t(partitions) * 2 * size_t(stride_);
  try {
    response_.assign(spectra, 0.0f);
    delayLine_.assign(spectra, 0.0f);
    inL_.assign(kPartition, 0.0f);
    inR_.assign(kPartition, 0.0f);
    outL_.assign(kFftSize, 0.0f);
    outR_.assign(kFftSize, 0.0f);
    accRe_.assign(size_t(padded), 0.0f);
    accIm_.assign(size_t(padded), 0.0f);
    time_.assign(kFftSize, 0.0f);
    spectrum_.assign(size_t(bins_), FftComplex());
  } catch (const std::bad_alloc&) {
    response_ = {};
    delayLine_ = {};
    return false;
  }
  if (!fft_.Init(kFftSize)) return false;
  for (int side = 0; side < 2; ++side) {
    const float* ir = side == 0 ? left : right;
    for (int64_t j = 0; j < partitions; ++j) {
      const int64_t start = j * kPartition;
      const int64_t count = std::min<int64_t>(kPartition, frames - start);
      std::fill(time_.begin(), time_.end(), 0.0f);
      std::copy(ir + start, ir + start + count, time_.begin());
      fft_.Forward(time_.data(), spectrum_.data());
      float* re = response_.data() + (size_t(side) * size_t(partitions) + size_t(j)) * size_t(stride_);
      float* im = re + stride_ / 2;
      for (int k = 0; k < bins_; ++k) {
        re[k] = spectrum_[size_t(k)].real();
        im[k] = spectrum_[size_t(k)].imag();
      }
    }
  }
  partitions_ = int(partitions);
  Reset();
  return true;
}

void PartitionedConvolver::Reset() {
  std::fill(delayLine_.begin(), delayLine_.end(), 0.0f);
  std::fill(inL_.begin(), inL_.end(), 0.0f);
  std::fill(inR_.begin(), inR_.end(), 0.0f);
  std::fill(outL_.begin(), outL_.end(), 0.0f);
  std::fill(outR_.begin(), outR_.end(), 0.0f);
  position_ = 0;
  fill_ = 0;
  jump_ = true;
  rampLeft_ = 0;
}

void PartitionedConvolver::SetMix(float wet, float dry) {
  wetTarget_ = wet;
  dryTarget_ = dry;
  if (jump_) {
    wet_ = wet;
    dry_ = dry;
    rampLeft_ = 0;
    jump_ = false;
    return;
  }
  if (wet == wet_ && dry == dry_) {
    rampLeft_ = 0;
    return;
  }
  wetStep_ = (wet - wet_) / float(kRampFrames);
  dryStep_ = (dry - dry_) / float(kRampFrames);
  rampLeft_ = kRampFrames;
}

void PartitionedConvolver::ProcessPartition() {
  const size_t p = size_t(partitions_);
  const size_t stride = size_t(stride_);
  const int half = stride_ / 2;
  const float scale = 1.0f / float(kFftSize);
  for (int side = 0; side < 2; ++side) {
    const std::vector<float>& in = side == 0 ? inL_ : inR_;
    std::copy(in.begin(), in.end(), time_.begin());
    std::fill(time_.begin() + kPartition, time_.end(), 0.0f);
    fft_.Forward(time_.data(), spectrum_.data());
    float* lineBase = delayLine_.data() + size_t(side) * p * stride;
    float* slot = lineBase + size_t(position_) * stride;
    for (int k = 0; k < bins_; ++k) {
      slot[k] = spectrum_[size_t(k)].real();
      slot[half + k] = spectrum_[size_t(k)].imag();
    }

    float* ar = accRe_.data();
    float* ai = accIm_.data();
    Spectra spectra{lineBase, response_.data() + size_t(side) * p * stride, stride, half, position_, partitions_};
    Accumulate(spectra, ar, ai);
    for (int k = 0; k < bins_; ++k) spectrum_[size_t(k)] = FftComplex(ar[k], ai[k]);
    fft_.Inverse(spectrum_.data(), time_.data());

    std::vector<float>& out = side == 0 ? outL_ : outR_;
    for (int k = 0; k < kPartition; ++k) {
      out[size_t(k)] = out[size_t(k + kPartition)] + time_[size_t(k)] * scale;
      out[size_t(k + kPartition)] = time_[size_t(k + kPartition)] * scale;
    }
  }
  position_ = position_ + 1 == partitions_ ? 0 : position_ + 1;
}

void PartitionedConvolver::Process(float* frames, int count) {
  if (!Ready()) return;
  for (int i = 0; i < count; ++i) {
    const float l = frames[2 * i], r = frames[2 * i + 1];
    inL_[size_t(fill_)] = l;
    inR_[size_t(fill_)] = r;
    if (rampLeft_ > 0) {
      if (--rampLeft_ == 0) {
        wet_ = wetTarget_;
        dry_ = dryTarget_;
      } else {
        wet_ += wetStep_;
        dry_ += dryStep_;
      }
    }
    frames[2 * i] = wet_ * outL_[size_t(fill_)] + dry_ * l;
    frames[2 * i + 1] = wet_ * outR_[size_t(fill_)] + dry_ * r;
    if (++fill_ == kPartition) {
      ProcessPartition();
      fill_ = 0;
    }
  }
}

}  // namespace velmora::dsp
