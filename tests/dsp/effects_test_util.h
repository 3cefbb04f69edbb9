// Signals and measurements shared by the effect kernel tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect.h"

namespace fxtest {

constexpr double kPi = 3.14159265358979323846;

// Runs `buf` through `fx` in engine-sized blocks.
inline void RunFx(velmora::effects::Effect& fx, std::vector<float>& buf, int channels, int rate, int block = 441)
{
    const int frames = static_cast<int>(buf.size() / channels);
    for (int f = 0; f < frames; f += block) {
        const int n = std::min(block, frames - f);
        fx.Process(buf.data() + static_cast<size_t>(f) * channels, n, channels, rate);
    }
}

inline std::vector<float> Sine(double hz, double amp, double seconds, int rate, int channels)
{
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> v(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[i * channels + c] = static_cast<float>(amp * std::sin(2.0 * kPi * hz * i / rate));
    return v;
}

// One channel of an interleaved buffer.
inline std::vector<float> Channel(const std::vector<float>& v, int channels, int c)
{
    std::vector<float> out(v.size() / channels);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = v[i * channels + c];
    return out;
}

inline double Rms(const std::vector<float>& v, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += static_cast<double>(v[i]) * v[i];
    return std::sqrt(e / static_cast<double>(to - from));
}

inline double Energy(const std::vector<float>& v, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        e += static_cast<double>(v[i]) * v[i];
    return e;
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// RT60 from the Schroeder backward integral: the -5 to -35 dB span of the
// energy decay curve, doubled. Returns -1 when the curve never gets there.
inline double Rt60(const std::vector<float>& ir, int rate)
{
    std::vector<double> edc(ir.size() + 1, 0.0);
    for (size_t i = ir.size(); i-- > 0;)
        edc[i] = edc[i + 1] + static_cast<double>(ir[i]) * ir[i];
    if (edc[0] <= 0.0)
        return -1.0;
    long t5 = -1, t35 = -1;
    for (size_t i = 0; i < ir.size(); ++i) {
        const double db = 10.0 * std::log10(edc[i] / edc[0] + 1e-300);
        if (t5 < 0 && db <= -5.0)
            t5 = static_cast<long>(i);
        if (t35 < 0 && db <= -35.0) {
            t35 = static_cast<long>(i);
            break;
        }
    }
    if (t5 < 0 || t35 < 0)
        return -1.0;
    return 2.0 * static_cast<double>(t35 - t5) / rate;
}

// Cookbook band-pass (constant 0 dB peak) run over a signal, twice, so that
// a band's decay can be measured apart from the rest.
inline std::vector<float> BandPass(const std::vector<float>& x, double hz, double q, int rate)
{
    const double w0 = 2.0 * kPi * hz / rate, alpha = std::sin(w0) / (2.0 * q), a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<float> y = x;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& s : y) {
            const double in = s;
            const double out = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            s = static_cast<float>(out);
        }
    }
    return y;
}

// Largest second difference: a click shows up here far above what any smooth
// signal of the same level produces.
inline double MaxSecondDifference(const std::vector<float>& v, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
        m = std::max(m, std::fabs(static_cast<double>(v[i]) - 2.0 * v[i - 1] + v[i - 2]));
    return m;
}

inline double MaxAbs(const std::vector<float>& v, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        m = std::max(m, std::fabs(static_cast<double>(v[i])));
    return m;
}

}  // namespace fxtest
