// Test signals for the speech stream: a steady tone and a speech-like
// sound (voiced syllables with a gliding pitch, a hiss, pauses).
#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace speech_test {

inline std::vector<float> Tone(double hz, int frames, int channels, int rate)
{
    std::vector<float> x(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            x[static_cast<size_t>(i) * channels + c] = static_cast<float>(
                (c ? 0.3 : 0.5) * std::sin(2 * std::numbers::pi * hz * i / rate));
    return x;
}

// A sine whose amplitude rises steadily from `from` to `to`, on every
// channel alike: its level tells which input time an output frame holds.
inline std::vector<float> Swell(double hz, double from, double to, int frames, int channels, int rate)
{
    std::vector<float> x(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            x[static_cast<size_t>(i) * channels + c] = static_cast<float>(
                (from + (to - from) * i / frames) * std::sin(2 * std::numbers::pi * hz * i / rate));
    return x;
}

// Syllables of 300 ms (voiced, 100-180 Hz, with harmonics under a formant
// bump) each followed by 60 ms of hiss and 200 ms of near silence. voiced,
// if given, is set per frame to 1 inside a syllable or hiss, 0 in a pause.
inline std::vector<float> Speech(int frames, int channels, int rate, std::vector<char>* voiced = nullptr)
{
    std::vector<float> x(static_cast<size_t>(frames) * channels);
    if (voiced)
        voiced->assign(frames, 0);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const int syllable = rate * 3 / 10, hiss = rate * 6 / 100, pause = rate / 5, cycle = syllable + hiss + pause;
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const int at = i % cycle, n = i / cycle;
        float v = 0.0f;
        if (at < syllable) {
            double t = double(at) / syllable;
            double f0 = 100 + 80 * std::sin(std::numbers::pi * t) * ((n % 2) ? 1.0 : 0.6);
            phase += 2 * std::numbers::pi * f0 / rate;
            double env = std::sin(std::numbers::pi * t);
            double s = 0;
            for (int h = 1; h <= 12; ++h) {
                double hz = h * f0, formant = std::exp(-std::pow((hz - (500 + 200 * (n % 3))) / 400.0, 2));
                s += (0.3 / h + formant) * std::sin(h * phase);
            }
            v = static_cast<float>(0.25 * env * s);
            if (voiced)
                (*voiced)[i] = 1;
        } else if (at < syllable + hiss) {
            v = 0.05f * noise(rng);
            if (voiced)
                (*voiced)[i] = 1;
        } else {
            v = 0.0005f * noise(rng);
        }
        for (int c = 0; c < channels; ++c)
            x[static_cast<size_t>(i) * channels + c] = c ? 0.7f * v : v;
    }
    return x;
}

// Frequency of channel 0 from its zero crossings between two frame indices.
inline double ToneFrequency(const std::vector<float>& x, int channels, size_t from, size_t to, int rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        float a = x[(i - 1) * channels], b = x[i * channels];
        if (a < 0 && b >= 0) {
            double t = (i - 1) + a / (a - b);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

}  // namespace speech_test
