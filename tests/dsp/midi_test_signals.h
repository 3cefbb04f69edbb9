// Measuring rendered MIDI: level envelopes, note onsets and ends, pitch, and
// a file reader for the native tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_source.h"

namespace midi_test {

class FileByteSource final : public velmora::midi::ByteSource {
public:
    explicit FileByteSource(const char* path) : f_(std::fopen(path, "rb"))
    {
        if (f_ && std::fseek(f_, 0, SEEK_END) == 0)
            size_ = uint64_t(std::ftell(f_));
    }
    ~FileByteSource() override
    {
        if (f_)
            std::fclose(f_);
    }
    uint64_t Size() const override { return size_; }
    size_t Read(uint64_t offset, void* buffer, size_t n) override
    {
        if (!f_ || offset >= size_ || std::fseek(f_, long(offset), SEEK_SET) != 0)
            return 0;
        return std::fread(buffer, 1, size_t(std::min<uint64_t>(n, size_ - offset)), f_);
    }

private:
    FILE* f_;
    uint64_t size_ = 0;
};

// Level in dB of consecutive windows of interleaved stereo.
struct LevelTrace {
    double window = 0.001;  // seconds
    std::vector<double> db;
    double Peak() const { return db.empty() ? -200 : *std::max_element(db.begin(), db.end()); }
};

inline LevelTrace LevelEnvelope(const std::vector<float>& stereo, int rate, double window = 0.001)
{
    LevelTrace e;
    e.window = window;
    const size_t w = size_t(window * rate);
    for (size_t i = 0; (i + w) * 2 <= stereo.size(); i += w) {
        double sum = 0;
        for (size_t k = 2 * i; k < 2 * (i + w); ++k)
            sum += double(stereo[k]) * stereo[k];
        e.db.push_back(10 * std::log10(sum / double(2 * w) + 1e-20));
    }
    return e;
}

// Where a note that should start near `at` (seconds) begins: the first
// millisecond from 4 ms before it that is 10 dB above the level just
// before and within 50 dB of the loudest moment; -1 when there is none
// within 30 ms.
inline double OnsetNear(const LevelTrace& e, double at)
{
    const long center = long(std::lround(at / e.window));
    const long from = std::max(0L, center - long(0.004 / e.window));
    double baseline = -200;
    for (long i = std::max(0L, center - long(0.012 / e.window)); i < from; ++i)
        baseline = std::max(baseline, e.db[size_t(i)]);
    const double floor = std::max(baseline + 10, e.Peak() - 50);
    for (long i = from; i < long(e.db.size()) && i <= center + long(0.03 / e.window); ++i) {
        if (e.db[size_t(i)] > floor)
            return double(i) * e.window;
    }
    return -1;
}

// Times where the sound falls 50 dB under the loudest moment and stays
// there for 30 ms.
inline std::vector<double> Ends(const LevelTrace& e)
{
    std::vector<double> out;
    const double floor = e.Peak() - 50;
    const size_t hold = size_t(0.03 / e.window);
    bool sounding = false;
    for (size_t i = 0; i < e.db.size(); ++i) {
        if (e.db[i] >= floor) {
            sounding = true;
            continue;
        }
        if (!sounding)
            continue;
        size_t k = i;
        while (k < e.db.size() && k - i < hold && e.db[k] < floor)
            ++k;
        if (k - i >= hold || k == e.db.size()) {
            out.push_back(double(i) * e.window);
            sounding = false;
        }
    }
    return out;
}

// Largest level difference over the 20 ms windows where the reference is
// within 40 dB of its peak and steady (its neighbours within 3 dB), so that
// a millisecond between two onsets does not count as a level difference.
inline double WorstSteadyLevelDifference(const LevelTrace& ours1ms, const LevelTrace& ref1ms)
{
    auto coarse = [](const LevelTrace& e) {
        std::vector<double> out;
        for (size_t i = 0; i + 20 <= e.db.size(); i += 20) {
            double p = 0;
            for (size_t k = i; k < i + 20; ++k)
                p += std::pow(10.0, e.db[k] / 10);
            out.push_back(10 * std::log10(p / 20 + 1e-20));
        }
        return out;
    };
    const auto a = coarse(ours1ms), b = coarse(ref1ms);
    const double floor = ref1ms.Peak() - 40;
    double worst = 0;
    for (size_t i = 1; i + 1 < std::min(a.size(), b.size()); ++i) {
        if (b[i] < floor || std::fabs(b[i - 1] - b[i]) > 3 || std::fabs(b[i + 1] - b[i]) > 3)
            continue;
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

// Strength of one frequency (Goertzel, both channels summed) between two
// times, in dB.
inline double ToneLevel(const std::vector<float>& stereo, int rate, double hz, double from, double to)
{
    const double w = 2 * 3.14159265358979323846 * hz / rate;
    double s1 = 0, s2 = 0;
    size_t n = 0;
    for (size_t i = size_t(from * rate); i < size_t(to * rate) && 2 * i + 1 < stereo.size(); ++i, ++n) {
        const double s = double(stereo[2 * i]) + stereo[2 * i + 1] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return 10 * std::log10(power / double(std::max<size_t>(n, 1) * std::max<size_t>(n, 1)) + 1e-20);
}

// The largest change of the left channel's second difference from one
// sample to the next between two times, against its peak there: a filter
// whose coefficients step shows each step in it.
inline double LargestStep(const std::vector<float>& stereo, int rate, double from, double to)
{
    double worst = 0, peak = 0;
    for (size_t i = std::max<size_t>(3, size_t(from * rate)); i < size_t(to * rate) && 2 * i < stereo.size(); ++i) {
        const auto at = [&](size_t k) { return double(stereo[2 * k]); };
        const double d2 = at(i) - 2 * at(i - 1) + at(i - 2), before = at(i - 1) - 2 * at(i - 2) + at(i - 3);
        worst = std::max(worst, std::fabs(d2 - before));
        peak = std::max(peak, std::fabs(at(i)));
    }
    return peak > 0 ? worst / peak : 0;
}

// Pitch of the sound between two times (seconds), from the period the
// difference function finds, refined over several periods.
inline double PitchHz(const std::vector<float>& stereo, int rate, double from, double to, double lowestHz = 40)
{
    std::vector<double> x;
    for (size_t i = size_t(from * rate); i < size_t(to * rate) && 2 * i + 1 < stereo.size(); ++i)
        x.push_back(double(stereo[2 * i]) + stereo[2 * i + 1]);
    const size_t maxLag = size_t(rate / lowestHz), minLag = size_t(rate / 2500);
    if (x.size() < 3 * maxLag)
        return 0;
    const size_t w = x.size() - 2 * maxLag;
    auto diffOver = [&](size_t lag, size_t n) {
        double d = 0;
        for (size_t t = 0; t < n; ++t)
            d += (x[t] - x[t + lag]) * (x[t] - x[t + lag]);
        return d;
    };
    auto diff = [&](size_t lag) { return diffOver(lag, w); };
    // The period roughly, over a short stretch; then exactly over all of it.
    std::vector<double> d(maxLag + 1, 0.0), cmnd(maxLag + 1, 1.0);
    double running = 0;
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        d[lag] = diffOver(lag, std::min<size_t>(w, 2048));
        running += d[lag];
        cmnd[lag] = d[lag] * double(lag) / (running + 1e-30);
    }
    size_t best = 0;
    for (size_t lag = minLag; lag < maxLag; ++lag) {
        if (cmnd[lag] < 0.2 && cmnd[lag] <= cmnd[lag - 1] && cmnd[lag] <= cmnd[lag + 1]) {
            best = lag;
            break;
        }
    }
    if (!best)
        best = size_t(std::min_element(cmnd.begin() + long(minLag), cmnd.end()) - cmnd.begin());
    // Refine on the m-th multiple of the period, about 20 ms away.
    const size_t m = std::max<size_t>(1, size_t(0.02 * rate / double(best)));
    size_t at = m * best;
    if (at + 2 >= 2 * maxLag)
        at = best;
    size_t lo = at - std::min<size_t>(at - 1, m + 1), hi = at + m + 1;
    double bestD = diff(at);
    for (size_t lag = lo; lag <= hi; ++lag) {
        const double v = diff(lag);
        if (v < bestD) {
            bestD = v;
            at = lag;
        }
    }
    const double l = diff(at - 1), c = bestD, r = diff(at + 1);
    const double shift = (l - r) / (2 * (l - 2 * c + r) + 1e-30);
    const size_t mult = at > best * m / 2 ? std::max<size_t>(1, size_t(std::lround(double(at) / double(best)))) : 1;
    return double(rate) * double(mult) / (double(at) + std::clamp(shift, -0.5, 0.5));
}

}  // namespace midi_test
