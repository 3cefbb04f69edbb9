/*
 * Weakens the center of a stereo signal, or with a negative strength narrows it in the time
 * domain. A positive strength runs a short-time Fourier path: Hann-windowed frames a quarter frame
 * apart have each bin's mid scaled down by how much it outweighs the side and how in phase left
 * and right are, then are overlap-added into ring buffers read one sample per input frame. A
 * negative strength scales the side signal directly. Process cross-fades between the two paths
 * over kFadeFrames frames, and Init must succeed before either path runs.
 */
#include "center_canceller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::dsp {

namespace {

// Transitions (the strength crossing 0, a start from the dry signal) fade
// over this many frames, so that nothing clicks.
constexpr int kFadeFrames = 256;

}  // namespace

bool CenterCanceller::Init(int frameSize)
{
    // The frame size must be a power of two from 64 to 65536 that the FFT accepts; on failure
    // frameSize_ is cleared.
    if (frameSize < 64 || frameSize > 65536 || (frameSize & (frameSize - 1)) != 0 || !fft_.Init(frameSize)) {
        frameSize_ = 0;
        return false;
    }
    frameSize_ = frameSize;
    hop_ = frameSize / 4;
    const size_t n = size_t(frameSize);
    // A periodic Hann window: applied at analysis and at synthesis, its
    // square sums to exactly 1.5 at a quarter-frame hop, so untouched bins
    // come back at gain 1.
    window_.resize(n);
    for (size_t i = 0; i < n; ++i)
        window_[i] = float(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * double(i) / double(n)));
    inL_.assign(n, 0.0f);
    inR_.assign(n, 0.0f);
    // Rings are two frames long, so a frame added at readPos_ wraps rather than overrunning
    // samples still unread.
    ringL_.assign(2 * n, 0.0f);
    ringR_.assign(2 * n, 0.0f);
    time_.assign(n, 0.0f);
    specL_.assign(n / 2 + 1, FftComplex());
    specR_.assign(n / 2 + 1, FftComplex());
    fadeStep_ = 1.0f / float(kFadeFrames);
    Reset();
    return true;
}

void CenterCanceller::Reset()
{
    if (!Ready())
        return;
    std::fill(inL_.begin(), inL_.end(), 0.0f);
    std::fill(inR_.begin(), inR_.end(), 0.0f);
    std::fill(ringL_.begin(), ringL_.end(), 0.0f);
    std::fill(ringR_.begin(), ringR_.end(), 0.0f);
    fill_ = 0;
    readPos_ = 0;
    available_ = 0;
    spectralMix_ = 0.0f;
    directStrength_ = 0.0f;
    spectralIdle_ = false;
}

void CenterCanceller::SetStrength(float strength)
{
    if (std::isnan(strength))
        strength = 0.0f;
    strength_ = std::clamp(strength, -1.0f, 1.0f);
}

void CenterCanceller::OverlapAdd(std::vector<float>& ring)
{
    const size_t n = size_t(frameSize_), length = ring.size();
    // With n = 1024, a ring of 2048 and readPos_ = 1536, the first 512 samples land at the ring's
    // end and the other 512 wrap to its start.
    const size_t start = readPos_ % length;
    const size_t first = std::min(n, length - start);
    // Divides out the 1.5 overlap gain of the squared window together with a factor of n.
    const float scale = 1.0f / (1.5f * float(n));
    float* out = ring.data();
    for (size_t j = 0; j < first; ++j)
        out[start + j] += time_[j] * window_[j] * scale;
    for (size_t j = first; j < n; ++j)
        out[j - first] += time_[j] * window_[j] * scale;
}

void CenterCanceller::ProcessAnalysisFrame()
{
    const int n = frameSize_;
    for (int i = 0; i < n; ++i)
        time_[i] = inL_[i] * window_[i];
    fft_.Forward(time_.data(), specL_.data());
    for (int i = 0; i < n; ++i)
        time_[i] = inR_[i] * window_[i];
    fft_.Forward(time_.data(), specR_.data());

    const float s = std::fabs(strength_);
    for (int k = 0; k <= n / 2; ++k) {
        const float lr = specL_[k].real(), li = specL_[k].imag();
        const float rr = specR_[k].real(), ri = specR_[k].imag();
        const float mr = (lr + rr) * 0.5f, mi = (li + ri) * 0.5f;
        const float sr = (lr - rr) * 0.5f, si = (li - ri) * 0.5f;
        const float m = std::sqrt(mr * mr + mi * mi), d = std::sqrt(sr * sr + si * si);
        if (m + d < 1e-10f)
            continue;
        // Near 1 for a bin that is mostly mid, near 0 for one mostly side.
        const float r = m / (m + d + 1e-10f);
        // cos(arg L - arg R) without the angles: Re(L conj R) / (|L| |R|);
        // a silent side has the angle 0.
        const float al = std::sqrt(lr * lr + li * li), ar = std::sqrt(rr * rr + ri * ri);
        float cosPhi;
        if (al > 0.0f && ar > 0.0f)
            cosPhi = (lr * rr + li * ri) / (al * ar);
        else if (al > 0.0f)
            cosPhi = lr / al;
        else
            cosPhi = rr / ar;
        // At s = 1, an in-phase pure center bin (cosPhi 1, r 1) gets g = 0, while an anti-phase
        // pure side bin (cosPhi -1, r 0) keeps g = 1.
        float g = 1.0f - ((cosPhi * 0.5f + 0.5f) * 0.3f + r * 0.7f) * s;
        if (g < 0.0f)
            g = 0.0f;
        // Only the mid is scaled; the side passes untouched, so L = gM + S and R = gM - S.
        specL_[k] = FftComplex(g * mr + sr, g * mi + si);
        specR_[k] = FftComplex(g * mr - sr, g * mi - si);
    }

    fft_.Inverse(specL_.data(), time_.data());
    OverlapAdd(ringL_);
    fft_.Inverse(specR_.data(), time_.data());
    OverlapAdd(ringR_);
    available_ += hop_;
}

void CenterCanceller::SpectralFrame(float l, float r, float* outL, float* outR)
{
    inL_[fill_] = l;
    inR_[fill_] = r;
    // A full frame is processed, and its oldest hop_ samples are dropped, so the next frame comes
    // hop_ inputs later.
    if (++fill_ == frameSize_) {
        ProcessAnalysisFrame();
        const size_t keep = size_t(frameSize_ - hop_);
        std::memmove(inL_.data(), inL_.data() + hop_, keep * sizeof(float));
        std::memmove(inR_.data(), inR_.data() + hop_, keep * sizeof(float));
        fill_ = int(keep);
    }
    // Until the first frame is processed this path yields silence, so it lags its input by
    // frameSize - 1 frames.
    if (available_ > 0) {
        const size_t p = readPos_ % ringL_.size();
        *outL = ringL_[p];
        *outR = ringR_[p];
        // Read slots are zeroed so later overlap-adds start from nothing.
        ringL_[p] = ringR_[p] = 0.0f;
        ++readPos_;
        --available_;
    } else {
        *outL = *outR = 0.0f;
    }
}

void CenterCanceller::Process(const float* in, float* out, int frames)
{
    if (!Ready()) {
        if (in != out)
            std::memmove(out, in, size_t(std::max(frames, 0)) * 2 * sizeof(float));
        return;
    }
    // A negative strength drives the time-domain path and a positive one the spectral path.
    const float directTarget = strength_ < 0.0f ? strength_ : 0.0f;
    const bool spectralWanted = strength_ > 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float l = in[2 * i], r = in[2 * i + 1];
        // The time-domain path glides to its strength.
        if (directStrength_ != directTarget) {
            if (directStrength_ < directTarget)
                directStrength_ = std::min(directTarget, directStrength_ + fadeStep_);
            else
                directStrength_ = std::max(directTarget, directStrength_ - fadeStep_);
        }
        float dl = l, dr = r;
        if (directStrength_ != 0.0f) {
            const float m = (l + r) * 0.5f;
            // The side is scaled by 1 + directStrength_: at -1 both channels become the mid, at
            // -0.5 the side is halved.
            dl = (l - m) * (1.0f + directStrength_) + m;
            dr = (r - m) * (1.0f + directStrength_) + m;
        }
        // With the spectral path neither wanted nor still fading out, it is skipped entirely.
        if (!spectralWanted && spectralMix_ == 0.0f) {
            if (!spectralIdle_)
                spectralIdle_ = true;
            out[2 * i] = dl;
            out[2 * i + 1] = dr;
            continue;
        }
        // Reset also zeroes directStrength_, which is why it is set again after.
        if (spectralIdle_) {
            // Coming back from the time-domain path: no old frame is replayed.
            Reset();
            directStrength_ = directTarget;
        }
        float sl, sr;
        SpectralFrame(l, r, &sl, &sr);
        spectralMix_ = spectralWanted ? std::min(1.0f, spectralMix_ + fadeStep_)
                                      : std::max(0.0f, spectralMix_ - fadeStep_);
        out[2 * i] = spectralMix_ * sl + (1.0f - spectralMix_) * dl;
        out[2 * i + 1] = spectralMix_ * sr + (1.0f - spectralMix_) * dr;
    }
}

}  // namespace velmora::dsp
