// Signals and measurements shared by the resampler and stretcher tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora::dsp::testutil {

constexpr double kPi = 3.14159265358979323846;

// Interleaved frames: channel c carries a sine of freq[c] (cycles per frame).
inline std::vector<float> Sines(size_t frames, const std::vector<double>& freq, double amp = 0.5)
{
    const size_t ch = freq.size();
    std::vector<float> v(frames * ch);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < ch; ++c)
            v[i * ch + c] = float(amp * std::sin(2 * kPi * freq[c] * double(i) + 0.3 * double(c)));
    return v;
}

inline std::vector<float> Channel(const std::vector<float>& v, int ch, int c)
{
    std::vector<float> out(v.size() / size_t(ch));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = v[i * size_t(ch) + size_t(c)];
    return out;
}

struct SineFit {
    double amplitude = 0;  // of the fitted sine
    double residualRms = 0;
    double rms = 0;  // of the signal
    // Residual relative to the fitted amplitude's RMS, in dB.
    double residualDb() const
    {
        const double ref = amplitude / std::sqrt(2.0);
        return 20 * std::log10(std::max(residualRms, 1e-30) / std::max(ref, 1e-30));
    }
};

// Least-squares fit of a sine of known frequency (cycles per sample) to
// x[begin, end).
inline SineFit FitSine(const std::vector<float>& x, size_t begin, size_t end, double freq)
{
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (size_t i = begin; i < end; ++i) {
        const double c = std::cos(2 * kPi * freq * double(i)), s = std::sin(2 * kPi * freq * double(i));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += x[i] * c;
        ys += x[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    SineFit f;
    f.amplitude = std::hypot(a, b);
    double res = 0, tot = 0;
    for (size_t i = begin; i < end; ++i) {
        const double fit = a * std::cos(2 * kPi * freq * double(i)) + b * std::sin(2 * kPi * freq * double(i));
        res += (x[i] - fit) * (x[i] - fit);
        tot += double(x[i]) * x[i];
    }
    const double n = double(end - begin);
    f.residualRms = std::sqrt(res / n);
    f.rms = std::sqrt(tot / n);
    return f;
}

inline double Rms(const std::vector<float>& x, size_t begin, size_t end)
{
    double s = 0;
    for (size_t i = begin; i < end; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / double(end - begin));
}

inline double Db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-30)); }

// Frequency in cycles per sample from the rising zero crossings in [begin, end),
// located by linear interpolation.
inline double ZeroCrossingFrequency(const std::vector<float>& x, size_t begin, size_t end)
{
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = std::max<size_t>(begin, 1); i < end; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2)
        return 0;
    return double(count - 1) / (last - first);
}

// Largest |x[i+1] - x[i]| in [begin, end).
inline double MaxJump(const std::vector<float>& x, size_t begin, size_t end)
{
    double m = 0;
    for (size_t i = begin + 1; i < end; ++i)
        m = std::max(m, double(std::fabs(x[i] - x[i - 1])));
    return m;
}

// Envelope flatness: the RMS over windows of `win` samples; returns
// (max - min) / mean of those window RMS values over [begin, end).
inline double EnvelopeDeviation(const std::vector<float>& x, size_t begin, size_t end, size_t win)
{
    double mn = 1e30, mx = 0, sum = 0;
    int n = 0;
    for (size_t i = begin; i + win <= end; i += win / 2) {
        const double r = Rms(x, i, i + win);
        mn = std::min(mn, r);
        mx = std::max(mx, r);
        sum += r;
        ++n;
    }
    if (n == 0)
        return 0;
    return (mx - mn) / (sum / n);
}

// Envelope flatness of a pure tone of known frequency (cycles per sample):
// x[n]^2 - x[n-1] x[n+1] equals (A sin w)^2 exactly for a sine of amplitude A,
// so its mean over each period gives the local amplitude without window
// effects. Returns (max - min) / mean of the amplitudes of consecutive
// half-overlapping one-period windows in [begin, end).
inline double ToneEnvelopeDeviation(const std::vector<float>& x, size_t begin, size_t end, double freq)
{
    const size_t win = std::max<size_t>(4, size_t(std::lround(1.0 / freq)));
    const double s = std::sin(2 * kPi * freq);
    double mn = 1e30, mx = 0, sum = 0;
    int n = 0;
    for (size_t i = std::max<size_t>(begin, 1); i + win + 1 <= end; i += win / 2) {
        double e = 0;
        for (size_t k = i; k < i + win; ++k)
            e += double(x[k]) * x[k] - double(x[k - 1]) * x[k + 1];
        const double a = std::sqrt(std::max(0.0, e / double(win))) / s;
        mn = std::min(mn, a);
        mx = std::max(mx, a);
        sum += a;
        ++n;
    }
    if (n == 0)
        return 0;
    return (mx - mn) / (sum / n);
}

// Deterministic pseudo-random generator (xorshift) for block sizes and noise.
struct Rng {
    unsigned long long s = 0x9E3779B97F4A7C15ull;
    unsigned long long next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    size_t range(size_t lo, size_t hi) { return lo + size_t(next() % (hi - lo + 1)); }
};

}  // namespace velmora::dsp::testutil
