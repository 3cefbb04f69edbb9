// Signals and listening figures for the music stretcher's tests and its
// quality bench. Each signal can also be made at a time scale, which is
// what a perfect stretcher would give for it: clicks further apart but each
// as short as before, syllables slower at the same pitch, a chord whose
// vibrato is slower. The figures compare a stretcher's output with that
// ideal, after finding the lag between the two.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "fft.h"
#include "phase_vocoder.h"

namespace pvoc_test {

using Signal = std::vector<float>;

// One click: a frozen burst of white noise that rises in 0.1 ms and decays
// with a 1.9 ms time constant, 2.6 ms wide at -10 dB of its envelope's peak.
inline Signal Click(int rate)
{
    const int rise = std::max(1, rate / 10000), length = rate * 25 / 1000;
    std::mt19937 rng(6);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    Signal c(length);
    for (int i = 0; i < length; ++i) {
        const double env = i < rise ? double(i + 1) / rise : std::exp(-double(i - rise) / (0.0019 * rate));
        c[i] = static_cast<float>(env * noise(rng) / 3.0);
    }
    return c;
}

// Onsets of a click about every `period` seconds from `first` on (each up
// to a fifth of the period later, so that no lag matches a shifted train),
// at timeScale.
inline std::vector<long> ClickOnsets(int frames, int rate, double period, double first, double timeScale)
{
    std::vector<long> at;
    for (int k = 0;; ++k) {
        const double t = first + period * (k + 0.2 * std::fmod(k * 0.618034, 1.0));
        if ((t + 0.05) * rate * timeScale >= frames)
            break;
        at.push_back(std::lround(t * timeScale * rate));
    }
    return at;
}

// Adds the click train (peak about `level`) to x, at timeScale.
inline void AddClicks(Signal& x, int rate, double period, double first, double timeScale, double level)
{
    const Signal click = Click(rate);
    for (long at : ClickOnsets(static_cast<int>(x.size()), rate, period, first, timeScale))
        for (size_t i = 0; i < click.size() && at + i < x.size(); ++i)
            x[at + i] += static_cast<float>(level * click[i]);
}

// A chord of steady partials.
inline Signal Chord(const std::vector<double>& partials, int frames, int rate, double amplitude)
{
    Signal x(frames);
    for (size_t p = 0; p < partials.size(); ++p)
        for (int i = 0; i < frames; ++i)
            x[i] += static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * partials[p] * i / rate + p));
    return x;
}

// Music-like: a chord whose lowest voice has a 5 Hz vibrato, over a little
// noise (a fresh draw at each scale; the figures compare band levels only).
inline Signal Music(int frames, int rate, double timeScale)
{
    Signal x(frames);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-0.02f, 0.02f);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate, u = t / timeScale;
        const double vib = 3.0 * timeScale * std::sin(2 * std::numbers::pi * 5 * u);
        const double chord = 0.3 * std::sin(2 * std::numbers::pi * (220 * t + vib / 10)) +
                             0.2 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                             0.15 * std::sin(2 * std::numbers::pi * 329.6 * t) +
                             0.1 * std::sin(2 * std::numbers::pi * 1318.5 * t);
        x[i] = static_cast<float>(chord) + d(rng);
    }
    return x;
}

// Pink noise (equal power per octave, through the usual three-pole filter
// of white noise): the long-term spectrum of music, and a dense mix's
// share that is no partial at all.
inline Signal PinkNoise(int frames, double rms)
{
    Signal x(frames);
    std::mt19937 rng(4);
    std::normal_distribution<double> white(0.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, sum = 0;
    for (auto& v : x) {
        const double w = white(rng);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        v = static_cast<float>(b0 + b1 + b2 + w * 0.1848);
        sum += double(v) * v;
    }
    const double scale = rms / std::sqrt(sum / frames);
    for (auto& v : x)
        v = static_cast<float>(v * scale);
    return x;
}

// Speech-like: syllables of a vowel of 150 to 330 ms (gliding pitch, a
// formant moving through it) opened by a 10 ms plosive burst, then 40 to 90
// ms of hiss and 100 to 250 ms of near silence, the lengths varying from one
// syllable to the next. The burst keeps its length at every scale, the rest
// scales.
inline Signal Speech(int frames, int rate, double timeScale)
{
    Signal x(frames);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const double gap = 0.010 * timeScale;                               // from the burst to the vowel
    auto vary = [](int n, double k) { return std::fmod(n * k, 1.0); };  // an irregular sequence in [0, 1)
    double phase = 0, start = 0, vowel = 0, hiss = 0, pause = 0;
    int n = -1;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        if (n < 0 || t >= start + gap + vowel + hiss + pause) {
            if (n >= 0)
                start += gap + vowel + hiss + pause;
            ++n;
            vowel = (0.15 + 0.18 * vary(n, 0.618034)) * timeScale;
            hiss = (0.04 + 0.05 * vary(n, 0.414214)) * timeScale;
            pause = (0.10 + 0.15 * vary(n, 0.732051)) * timeScale;
        }
        const double at = t - start;
        double v = 0.0005 * noise(rng);
        if (at >= gap && at < gap + vowel) {
            const double u = (at - gap) / vowel;
            const double f0 = 100 + 80 * std::sin(std::numbers::pi * u) * (0.5 + vary(n, 0.381966));
            phase += 2 * std::numbers::pi * f0 / rate;
            const double formant = 400 + 300 * vary(n, 0.236068) + 500 * u;
            double s = 0;
            for (int h = 1; h <= 20; ++h) {
                const double hz = h * f0;
                s += (0.3 / h + std::exp(-std::pow((hz - formant) / 300.0, 2))) * std::sin(h * phase);
            }
            v = 0.2 * std::sin(std::numbers::pi * u) * s;
        } else if (at >= gap + vowel && at < gap + vowel + hiss) {
            v = 0.05 * noise(rng);
        }
        if (at < 0.010)
            v += 0.3 * std::exp(-at / 0.002) * noise(rng);
        x[i] = static_cast<float>(v);
    }
    return x;
}

// The Hilbert envelope (magnitude of the analytic signal), smoothed by a
// 1 ms Hann window.
inline Signal Envelope(const Signal& x, int rate)
{
    const int n = velmora::dsp::NextPowerOfTwo(static_cast<int>(x.size()) + 1);
    std::vector<velmora::dsp::FftComplex> a(n);
    std::copy(x.begin(), x.end(), a.begin());
    velmora::dsp::ComplexFft fft(n);
    fft.Forward(a.data(), a.data());
    for (int k = 1; k < n / 2; ++k)
        a[k] *= 2.0f;
    for (int k = n / 2 + 1; k < n; ++k)
        a[k] = 0.0f;
    fft.Inverse(a.data(), a.data());
    const int taps = std::max(1, rate / 1000);
    std::vector<double> w(taps);
    double sum = 0;
    for (int i = 0; i < taps; ++i)
        sum += w[i] = std::sin(std::numbers::pi * (i + 0.5) / taps) * std::sin(std::numbers::pi * (i + 0.5) / taps);
    Signal e(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double s = 0;
        for (int j = 0; j < taps; ++j) {
            const long k = static_cast<long>(i) + j - taps / 2;
            if (k >= 0 && k < static_cast<long>(x.size()))
                s += w[j] * std::abs(a[k]) / n;
        }
        e[i] = static_cast<float>(s / sum);
    }
    return e;
}

// Lag of y against the ideal x in samples (y[i + lag] ~ x[i]), from the
// correlation of their 1 ms energy envelopes, between minLag and maxLag.
// The first and last half second are left out: a stretcher's start and end
// follow rules of their own.
inline long FindLag(const Signal& x, const Signal& y, int rate, long minLag, long maxLag)
{
    const int hop = std::max(1, rate / 1000);
    auto energies = [&](const Signal& s) {
        std::vector<double> e(s.size() / hop);
        for (size_t f = 0; f < e.size(); ++f)
            for (int i = 0; i < hop; ++i)
                e[f] += double(s[f * hop + i]) * s[f * hop + i];
        for (auto& v : e)
            v = std::sqrt(v);
        return e;
    };
    const auto ex = energies(x), ey = energies(y);
    long best = 0;
    double bestScore = -1;
    for (long lag = minLag / hop; lag <= maxLag / hop; ++lag) {
        double s = 0, nx = 0, ny = 0;
        for (size_t f = 500; f + 500 < ex.size(); ++f) {
            const long g = static_cast<long>(f) + lag;
            if (g < 0 || g >= static_cast<long>(ey.size()))
                continue;
            s += ex[f] * ey[g];
            nx += ex[f] * ex[f];
            ny += ey[g] * ey[g];
        }
        const double score = nx > 0 && ny > 0 ? s / std::sqrt(nx * ny) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best * hop;
}

// How sharp the clicks come out: per click, the time during which the
// smoothed Hilbert envelope is within 10 (or 20) dB of that click's peak,
// from the first to the last sample above (an echo before or after counts
// in), within 40 ms of the peak; and the peak's level against the input
// click's. Means over the clicks, and the widest at -10 dB.
struct ClickFigures {
    double width10 = 0, width20 = 0, widest10 = 0, peakDb = 0;
    int clicks = 0;
};

inline ClickFigures MeasureClicks(const Signal& y, const std::vector<long>& onsets, long lag, int rate,
                                  double inputPeak)
{
    const Signal e = Envelope(y, rate);
    const long reach = rate * 40 / 1000;
    ClickFigures f;
    // The first and last clicks are left out: the stretchers start and end there.
    for (size_t k = 1; k + 1 < onsets.size(); ++k) {
        const long expected = onsets[k] + lag;
        const long from = std::max(0L, expected - rate / 100), to = std::min<long>(y.size(), expected + rate / 50);
        if (from >= to)
            continue;
        const long peakAt = std::max_element(e.begin() + from, e.begin() + to) - e.begin();
        const double peak = e[peakAt];
        if (!(peak > 0))
            continue;
        auto width = [&](double db) {
            const double threshold = peak * std::pow(10.0, -db / 20);
            long first = peakAt, last = peakAt;
            for (long i = std::max(0L, peakAt - reach); i < std::min<long>(y.size(), peakAt + reach); ++i) {
                if (e[i] >= threshold) {
                    first = std::min(first, i);
                    last = std::max(last, i);
                }
            }
            return 1000.0 * (last - first + 1) / rate;
        };
        const double w10 = width(10);
        f.width10 += w10;
        f.width20 += width(20);
        f.widest10 = std::max(f.widest10, w10);
        f.peakDb += 20 * std::log10(peak / inputPeak);
        ++f.clicks;
    }
    if (f.clicks) {
        f.width10 /= f.clicks;
        f.width20 /= f.clicks;
        f.peakDb /= f.clicks;
    }
    return f;
}

// Short-time spectra: Hann frames of `size` every size / 2, from `from` on.
inline std::vector<std::vector<float>> PowerSpectra(const Signal& x, long from, long to, int size)
{
    velmora::dsp::RealFft fft(size);
    std::vector<float> frame(size);
    std::vector<velmora::dsp::FftComplex> s(fft.Bins());
    std::vector<std::vector<float>> out;
    for (long at = std::max(0L, from); at + size <= std::min<long>(to, x.size()); at += size / 2) {
        for (int i = 0; i < size; ++i)
            frame[i] = x[at + i] * static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size));
        fft.Forward(frame.data(), s.data());
        std::vector<float> p(s.size());
        for (size_t k = 0; k < s.size(); ++k)
            p[k] = std::norm(s[k]);
        out.push_back(std::move(p));
    }
    return out;
}

// Band powers per frame over third-octave bands from `lowHz`, `bands` of them.
inline std::vector<std::vector<double>> BandPowers(const std::vector<std::vector<float>>& spectra, int size, int rate,
                                                   double lowHz, int bands)
{
    std::vector<std::vector<double>> out;
    for (const auto& p : spectra) {
        std::vector<double> b(bands);
        for (int j = 0; j < bands; ++j) {
            const double centre = lowHz * std::pow(2.0, j / 3.0);
            const int k0 = static_cast<int>(std::ceil(centre * std::pow(2.0, -1.0 / 6) * size / rate));
            const int k1 = static_cast<int>(std::floor(centre * std::pow(2.0, 1.0 / 6) * size / rate));
            for (int k = std::max(k0, 1); k <= std::min<int>(k1, static_cast<int>(p.size()) - 1); ++k)
                b[j] += p[k];
        }
        out.push_back(std::move(b));
    }
    return out;
}

// Band powers of the ideal and of y moved by the lag, over what both hold
// bar their first and last half second.
inline void AlignedBandPowers(const Signal& ideal, const Signal& y, long lag, int rate, int size, double lowHz,
                              int bands, std::vector<std::vector<double>>* bx, std::vector<std::vector<double>>* by)
{
    const long from = std::max(0L, -lag) + rate / 2, to = std::min<long>(ideal.size(), y.size() - lag) - rate / 2;
    Signal shifted(ideal.size());
    for (long i = from; i < to; ++i)
        shifted[i] = y[i + lag];
    *bx = BandPowers(PowerSpectra(ideal, from, to, size), size, rate, lowHz, bands);
    *by = BandPowers(PowerSpectra(shifted, from, to, size), size, rate, lowHz, bands);
}

// Intelligibility index after the short-time objective intelligibility
// measure: the correlation, over 0.4 s segments, of each third-octave band's
// envelope (150 Hz to 4 kHz, 21 ms frames) in the output with the same in
// the ideal, averaged over bands and segments; frames where the ideal is 40
// dB below its loudest are left out first. 1 is a perfect match. At the
// given lag; SpeechIndex below takes the best lag within 30 ms of an
// estimate.
inline double SpeechIndexAt(const Signal& ideal, const Signal& y, long lag, int rate)
{
    const int size = velmora::dsp::NextPowerOfTwo(rate / 48);  // 1024 at 48 kHz
    std::vector<std::vector<double>> bx, by;
    AlignedBandPowers(ideal, y, lag, rate, size, 150, 15, &bx, &by);
    double loudest = 0;
    for (const auto& b : bx) {
        double s = 0;
        for (double v : b)
            s += v;
        loudest = std::max(loudest, s);
    }
    std::vector<size_t> kept;
    for (size_t f = 0; f < bx.size(); ++f) {
        double s = 0;
        for (double v : bx[f])
            s += v;
        if (s > loudest * 1e-4)
            kept.push_back(f);
    }
    const size_t segment = 30;
    double total = 0;
    int count = 0;
    for (size_t start = 0; start + segment <= kept.size(); start += segment) {
        for (int j = 0; j < 15; ++j) {
            double mx = 0, my = 0;
            for (size_t f = start; f < start + segment; ++f) {
                mx += std::sqrt(bx[kept[f]][j]);
                my += std::sqrt(by[kept[f]][j]);
            }
            mx /= segment;
            my /= segment;
            double sxy = 0, sxx = 0, syy = 0;
            for (size_t f = start; f < start + segment; ++f) {
                const double a = std::sqrt(bx[kept[f]][j]) - mx, b = std::sqrt(by[kept[f]][j]) - my;
                sxy += a * b;
                sxx += a * a;
                syy += b * b;
            }
            if (sxx > 0 && syy > 0) {
                total += sxy / std::sqrt(sxx * syy);
                ++count;
            }
        }
    }
    return count ? total / count : 0;
}

inline double SpeechIndex(const Signal& ideal, const Signal& y, long lag, int rate)
{
    double best = -1;
    for (long d = -rate * 3 / 100; d <= rate * 3 / 100; d += std::max(1, rate / 1000))
        best = std::max(best, SpeechIndexAt(ideal, y, lag + d, rate));
    return best;
}

// Log-spectral distance in dB between the output and the ideal: the root
// mean square difference of third-octave band levels (50 Hz to 16 kHz, 85 ms
// frames at 48 kHz), averaged over the frames where the ideal is within 60 dB
// of its loudest; band levels are floored 60 dB below the ideal's loudest band.
inline double SpectralDistance(const Signal& ideal, const Signal& y, long lag, int rate)
{
    const int size = velmora::dsp::NextPowerOfTwo(rate / 12);  // 4096 at 48 kHz
    std::vector<std::vector<double>> bx, by;
    AlignedBandPowers(ideal, y, lag, rate, size, 50, 26, &bx, &by);
    double loudestBand = 0, loudestFrame = 0;
    for (const auto& b : bx) {
        double s = 0;
        for (double v : b) {
            loudestBand = std::max(loudestBand, v);
            s += v;
        }
        loudestFrame = std::max(loudestFrame, s);
    }
    const double floor = loudestBand * 1e-6;
    double total = 0;
    int frames = 0;
    for (size_t f = 0; f < bx.size(); ++f) {
        double s = 0, d2 = 0;
        for (size_t j = 0; j < bx[f].size(); ++j) {
            s += bx[f][j];
            const double d = 10 * std::log10((by[f][j] + floor) / (bx[f][j] + floor));
            d2 += d * d;
        }
        if (s > loudestFrame * 1e-6) {
            total += std::sqrt(d2 / bx[f].size());
            ++frames;
        }
    }
    return frames ? total / frames : 0;
}

// Mean frequency of the partial near `hz` over y[from, to): the slope of
// its phase, demodulated at hz and taken in Hann-weighted 0.1 s blocks.
inline double PartialFrequency(const Signal& y, long from, long to, double hz, int rate)
{
    const int block = rate / 10;
    std::vector<double> times, phases;
    double unwrapped = 0, previous = 0;
    for (long at = from; at + block <= to; at += block / 2) {
        double re = 0, im = 0;
        for (int i = 0; i < block; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / block);
            const double a = 2 * std::numbers::pi * hz * double(at + i) / rate;
            re += w * y[at + i] * std::cos(a);
            im -= w * y[at + i] * std::sin(a);
        }
        const double p = std::atan2(im, re);
        if (!phases.empty())
            unwrapped += std::remainder(p - previous, 2 * std::numbers::pi);
        else
            unwrapped = p;
        previous = p;
        times.push_back((at + block / 2.0) / rate);
        phases.push_back(unwrapped);
    }
    const size_t n = times.size();
    if (n < 2)
        return 0;
    double mt = 0, mp = 0;
    for (size_t i = 0; i < n; ++i) {
        mt += times[i] / n;
        mp += phases[i] / n;
    }
    double stp = 0, stt = 0;
    for (size_t i = 0; i < n; ++i) {
        stp += (times[i] - mt) * (phases[i] - mp);
        stt += (times[i] - mt) * (times[i] - mt);
    }
    return hz + stp / stt / (2 * std::numbers::pi);
}

// The largest error in cents of the partials' frequencies over the middle of y.
inline double PitchErrorCents(const Signal& y, const std::vector<double>& partials, double factor, int rate)
{
    double worst = 0;
    for (double p : partials) {
        const double want = p * factor;
        const double got = PartialFrequency(y, static_cast<long>(y.size() / 4), static_cast<long>(y.size() * 3 / 4),
                                            want, rate);
        worst = std::max(worst, std::fabs(1200 * std::log2(got / want)));
    }
    return worst;
}

// Our stretcher as the Signalsmith processor drives it: primed one to one
// with its latency, then 1024-frame blocks at `speed` (input frames per
// output frame), then the silence that brings out its tail.
inline Signal StretchOurs(velmora::dsp::PhaseVocoderStretch& pv, const Signal& in, double speed)
{
    const int latency = pv.InputLatency() + pv.OutputLatency();
    Signal out, block(16384);
    float* op = block.data();
    const float* ip = in.data();
    const int primed = std::min<int>(latency, in.size());
    pv.Process(&ip, primed, &op, primed);
    auto feed = [&](const float* from, int n) {
        const int m = std::max(1, static_cast<int>(n / speed + 0.5));
        pv.Process(from ? &from : nullptr, n, &op, m);
        out.insert(out.end(), block.begin(), block.begin() + m);
    };
    for (size_t pos = primed; pos < in.size(); pos += 1024)
        feed(in.data() + pos, static_cast<int>(std::min<size_t>(1024, in.size() - pos)));
    for (int left = pv.TailInputFrames(speed); left > 0; left -= 1024)
        feed(nullptr, std::min(1024, left));
    return out;
}

}  // namespace pvoc_test
