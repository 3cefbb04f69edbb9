// Spectra of the music stretcher's frames: phases are advanced per
// spectral peak and the bins around a peak keep their analysed relation to
// it (identity phase locking), which keeps partials coherent without
// per-bin trigonometry. Transposing moves each peak's region whole, so each
// region also carries the power of the input frequencies the map sends
// into it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "float_math.h"
#include "phase_vocoder.h"

namespace velmora::dsp {

namespace {

constexpr float kTwoPi = 6.283185307179586f;

float WrapPhase(float a) { return a - kTwoPi * std::floor(a / kTwoPi + 0.5f); }

// a * b written out: the library's operator also rescues infinite parts,
// which costs a check per product; the spectra here are finite.
inline FftComplex Multiply(FftComplex a, FftComplex b)
{
    return FftComplex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// |z| through double precision: the squares are exact there, so the result
// is the library's, at a fraction of the cost of its call.
inline float Magnitude(FftComplex z)
{
    const double re = z.real(), im = z.imag();
    return static_cast<float>(std::sqrt(re * re + im * im));
}

}  // namespace

float PhaseVocoderStretch::MapFrequency(float bin) const
{
    if (tonalityLimit_ <= 0.0f)
        return bin * transpose_;
    const float limit = tonalityLimit_ * fftSize_;
    return bin < limit ? bin * transpose_ : limit * transpose_ + (bin - limit);
}

float PhaseVocoderStretch::UnmapFrequency(float bin) const
{
    if (tonalityLimit_ <= 0.0f)
        return bin / transpose_;
    const float limit = tonalityLimit_ * fftSize_;
    return bin < limit * transpose_ ? bin / transpose_ : bin - limit * transpose_ + limit;
}

template <typename F>
void PhaseVocoderStretch::ForRegionGaps(const Peak& pk, F f) const
{
    const int from = pk.directLow <= pk.directHigh ? pk.directLow : pk.outHigh + 1;
    for (int j = pk.outLow; j < from; ++j)
        f(j);
    for (int j = std::max(pk.directHigh + 1, from); j <= pk.outHigh; ++j)
        f(j);
}

void PhaseVocoderStretch::MapRegions(int count)
{
    int low = 0;
    for (int i = 0; i < count; ++i) {
        Peak& pk = peaks_[i];
        const int high = i + 1 == count ? bins_ - 1 : (pk.outBin + peaks_[i + 1].outBin) / 2;
        const int shift = pk.inBin - pk.outBin;
        pk.outLow = low;
        pk.outHigh = high;
        // Where the shifted bin stays inside the peak's own region (most of
        // the run), the bins take it without a look-up.
        pk.directLow = std::max(low, pk.inLow - shift);
        pk.directHigh = std::min(high, pk.inHigh - shift);
        auto gaps = [&](int from, int to) {
            for (int j = from; j <= to; ++j) {
                int src = j + shift;
                // Transposing up leaves gaps between the moved peaks; fill them
                // from where the map says they came from, so noise keeps its level.
                if (src < pk.inLow || src > pk.inHigh)
                    src = static_cast<int>(float_math::Round(UnmapFrequency(static_cast<float>(j))));
                sourceBin_[j] = src >= 0 && src < bins_ ? src : -1;
            }
        };
        if (pk.directLow <= pk.directHigh) {
            gaps(low, pk.directLow - 1);
            gaps(pk.directHigh + 1, high);
        } else {
            gaps(low, high);
        }
        low = std::max(low, high + 1);
    }
}

void PhaseVocoderStretch::TransposedRegionGains(int count)
{
    std::fill(regionGain_.begin(), regionGain_.begin() + count, 1.0f);
    if (transpose_ == 1.0f)
        return;
    // A region's bins are moved whole, so a sound spread over the spectrum
    // would lose (transposed down: the moved regions overlap) or gain (up:
    // the gaps are filled) in proportion to the factor. Each region carries
    // the power of the input frequencies that the map sends into it instead;
    // a partial's region holds nearly all of its own, and keeps its level.
    double sum = 0;
    for (int k = 0; k < bins_; ++k) {
        powerBelow_[k] = sum;
        sum += power_[k];
    }
    powerBelow_[bins_] = sum;
    // Power below `edge` (bin k spans k - 0.5 to k + 0.5, evenly).
    auto below = [&](float edge) {
        const double u = std::clamp(double(edge) + 0.5, 0.0, double(bins_));
        const int k = std::min(static_cast<int>(u), bins_ - 1);
        return powerBelow_[k] + (u - k) * power_[k];
    };
    // The regions that hold bins follow each other without a gap.
    double lower = 0.0;
    for (int i = 0; i < count; ++i) {
        const Peak& pk = peaks_[i];
        if (pk.outHigh < pk.outLow)
            continue;
        const int shift = pk.inBin - pk.outBin;
        double moved = 0;
        ForRegionGaps(pk, [&](int j) {
            const int src = sourceBin_[j];
            if (src >= 0)
                moved += power_[src];
        });
        if (pk.directLow <= pk.directHigh)
            moved += powerBelow_[pk.directHigh + shift + 1] - powerBelow_[pk.directLow + shift];
        const double upper = below(UnmapFrequency(pk.outHigh + 0.5f)), due = upper - lower;
        lower = upper;
        if (moved > 0.0 && due > 0.0)
            regionGain_[i] = static_cast<float>(std::clamp(std::sqrt(due / moved), 0.25, 4.0));
    }
}

void PhaseVocoderStretch::ProcessSpectra()
{
    float maxPower = 0.0f;
    for (int k = 0; k < bins_; ++k) {
        float p = 0.0f;
        for (const auto& ch : channel_)
            p += std::norm(ch.spectrum[k]);
        power_[k] = p;
        maxPower = std::max(maxPower, p);
    }
    peaks_.clear();
    const float floor = maxPower * 1e-14f;
    const float* power = power_.data();
    // The peaks' bins first, counted without a branch: in noise, where every
    // third or fourth bin is one, a branch per bin is mostly guessed wrong.
    // At the edges the missing neighbour counts as lower (the clamped read
    // is only there to stay inside). Peaks are never neighbours, so
    // bins_ / 2 + 2 slots hold them.
    int* found = peakBins_.data();
    int candidates = 0;
    for (int k = 1; k + 1 < bins_; ++k) {
        const float p = power[k];
        found[candidates] = k;
        candidates += (p > floor) & (p > power[k - 1]) & (p >= power[k + 1]) &
                      ((k < 2) | (p > power[std::max(k - 2, 0)])) &
                      ((k + 2 >= bins_) | (p >= power[std::min(k + 2, bins_ - 1)]));
    }
    for (int i = 0; i < candidates; ++i) {
        const int k = found[i];
        const float p = power[k];
        // Parabola through the log powers gives the peak between bins.
        const float a = float_math::Log(std::max(power[k - 1], 1e-30f));
        const float b = float_math::Log(p);
        const float g = float_math::Log(std::max(power[k + 1], 1e-30f));
        const float den = a - 2.0f * b + g;
        const float offset = den < 0.0f ? std::clamp(0.5f * (a - g) / den, -0.5f, 0.5f) : 0.0f;
        const float frequency = k + offset;
        const int outBin = static_cast<int>(float_math::Round(MapFrequency(frequency)));
        if (outBin >= bins_)
            break;
        peaks_.push_back({k, outBin, 0, 0, frequency, 0, 0, 0, 0});
    }
    const int count = static_cast<int>(peaks_.size());
    for (int i = 0; i < count; ++i) {
        peaks_[i].inLow = i == 0 ? 0 : (peaks_[i - 1].inBin + peaks_[i].inBin) / 2 + 1;
        peaks_[i].inHigh = i + 1 == count ? bins_ - 1 : (peaks_[i].inBin + peaks_[i + 1].inBin) / 2;
    }
    MapRegions(count);
    TransposedRegionGains(count);

    const float hopIn = static_cast<float>(analysisHop_);
    const float advance = kTwoPi * interval_ / fftSize_;
    const float inverseSize = 1.0f / fftSize_;  // exact: the size is a power of two
    for (auto& ch : channel_) {
        const FftComplex* x = ch.spectrum.data();
        FftComplex* y = ch.previousOutput.data();
        if (count == 0) {
            std::copy(x, x + bins_, y);
        } else {
            // Two passes over the peaks, each a short chain of divisions per peak
            // with nothing carried from one peak to the next, so that the
            // processor overlaps neighbouring peaks.
            for (int i = 0; i < count; ++i) {
                const Peak& pk = peaks_[i];
                const FftComplex xk = x[pk.inBin];
                const float mag = Magnitude(xk);
                float frequency = pk.frequency;
                const FftComplex before = ch.previousInput[pk.inBin];
                if (!firstFrame_ && hopIn > 0.0f && mag > 0.0f && std::norm(before) > 0.0f) {
                    // The measured phase advance refines the estimate; the estimate
                    // chooses which turn of the circle the advance made.
                    const FftComplex turn = Multiply(xk, std::conj(before));
                    const float measured = float_math::Atan2(turn.imag(), turn.real());
                    const float expected = kTwoPi * frequency * hopIn * inverseSize;
                    const float refined = frequency + WrapPhase(measured - expected) * fftSize_ / (kTwoPi * hopIn);
                    if (std::isfinite(refined))
                        frequency = refined;
                }
                peakMagnitude_[i] = mag;
                peakFrequency_[i] = frequency;
            }
            for (int i = 0; i < count; ++i) {
                const Peak& pk = peaks_[i];
                const float mag = peakMagnitude_[i];
                FftComplex rotation(1.0f, 0.0f);
                const FftComplex last = y[pk.outBin];
                const float lastMag = Magnitude(last);
                if (!firstFrame_ && lastMag > 0.0f && mag > 0.0f) {
                    float sine, cosine;
                    float_math::SinCos(advance * MapFrequency(peakFrequency_[i]), &sine, &cosine);
                    const FftComplex target = Multiply(last / lastMag, FftComplex(cosine, sine));
                    rotation = Multiply(target, std::conj(x[pk.inBin])) / mag;
                }
                rotations_[i] = rotation * regionGain_[i];
            }
            // The regions cover every bin: the last reaches the top.
            for (int i = 0; i < count; ++i) {
                const Peak& pk = peaks_[i];
                const int shift = pk.inBin - pk.outBin;
                const FftComplex r = rotations_[i];
                ForRegionGaps(pk, [&](int j) {
                    const int src = sourceBin_[j];
                    y[j] = src >= 0 ? Multiply(x[src], r) : FftComplex();
                });
                for (int j = pk.directLow; j <= pk.directHigh; ++j)
                    y[j] = Multiply(x[j + shift], r);
            }
        }
        std::swap(ch.spectrum, ch.previousInput);
    }
    firstFrame_ = false;
}

}  // namespace velmora::dsp
