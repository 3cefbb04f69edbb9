// Our stretcher next to Rubber Band, the reference for high-quality
// stretching: given the same chord, tempo and transposition, ours must keep
// the chord at least as clean as Rubber Band's real-time mode does, at the
// same level and length.
#include "fft.h"
#include "phase_vocoder.h"
#include "phase_vocoder_rubberband_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using velmora::dsp::FftComplex;
using velmora::dsp::PhaseVocoderStretch;
using velmora::dsp::RealFft;

namespace {

// Sample rate for the input, for both stretchers and for EnergyNear's conversion from bin to Hz.
constexpr int kRate = 44100;

// Share of the energy of x[from, from + 65536) that lies within 1 % of the
// given partials: how clean the stretched chord is.
double EnergyNear(const std::vector<float>& x, size_t from, const std::vector<double>& partials)
{
    // At 44100 Hz, 65536 points give bins about 0.67 Hz apart, so the 1 % band around 440 Hz (±4.4
    // Hz) spans about 13 bins; x must hold from + 65536 samples, as nothing here checks it.
    const int n = 65536;
    std::vector<float> w(n);
    // The Hann taper keeps each partial's leakage close to its own bins, so the energy counted off
    // the partials comes from the signal rather than from the cut edges.
    for (int i = 0; i < n; ++i)
        w[i] = x[from + i] * static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    RealFft fft(n);
    std::vector<FftComplex> s(fft.Bins());
    fft.Forward(w.data(), s.data());
    double near = 0, total = 0;
    // Starting at bin 1 leaves DC out of both sums; the 1 % bands of 440 and 660 Hz do not
    // overlap, so no bin is counted twice.
    for (size_t k = 1; k < s.size(); ++k) {
        const double e = std::norm(s[k]), hz = double(k) * kRate / n;
        total += e;
        for (double p : partials)
            if (std::fabs(hz - p) <= 0.01 * p)
                near += e;
    }
    return near / total;
}

double Rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / (to - from));
}

}  // namespace

TEST(PhaseVocoderRubberBandTest, ChordAsCleanAndAsLoudAsTheReference)
{
    struct Case {
        double speed;
        float semitones;
    } cases[] = {{1.5, 0}, {0.7, 0}, {1.0, 3}, {2.0, -4}};
    // Eight seconds of mono 440 and 660 Hz, at most 0.6 in amplitude.
    std::vector<float> in(8 * kRate);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440 * i / kRate) +
                                   0.2 * std::sin(2 * std::numbers::pi * 660 * i / kRate));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " semitones " << c.semitones);
        const double pitch = std::exp2(c.semitones / 12.0);

        // Rubber Band takes a time ratio (output over input length) and a pitch scale: speed 1.5
        // becomes about 0.667, and 3 semitones becomes 2^(3/12), about 1.189.
        RubberBandState rb = rubberband_new(kRate, 1, kRubberBandRealTime, 1.0 / c.speed, pitch);
        ASSERT_NE(rb, nullptr);
        rubberband_set_max_process_size(rb, 1024);
        std::vector<float> theirs, block(65536);
        // 352800 input frames make 344 full blocks and a last one of 544, which is flagged final
        // so Rubber Band flushes what it still holds.
        for (size_t pos = 0; pos < in.size(); pos += 1024) {
            const float* ip = in.data() + pos;
            int n = static_cast<int>(std::min<size_t>(1024, in.size() - pos));
            rubberband_process(rb, &ip, n, pos + n >= in.size());
            int avail;
            // After each block everything ready is drained, in pieces no larger than the
            // 65536-frame buffer.
            while ((avail = rubberband_available(rb)) > 0) {
                float* op = block.data();
                unsigned got = rubberband_retrieve(rb, &op, std::min<int>(avail, 65536));
                theirs.insert(theirs.end(), block.begin(), block.begin() + got);
            }
        }
        rubberband_delete(rb);

        PhaseVocoderStretch pv;
        ASSERT_TRUE(pv.PresetDefault(1, kRate));
        pv.SetTransposeSemitones(c.semitones, 0);
        std::vector<float> ours;
        long long expected = 0;
        for (size_t pos = 0; pos < in.size(); pos += 1024) {
            const float* ip = in.data() + pos;
            int n = static_cast<int>(std::min<size_t>(1024, in.size() - pos));
            // Output frames asked for per block: n / speed rounded, at least 1; e.g. speed 0.7
            // gives 1024 / 0.7 + 0.5 = 1463, and speed 1.5 gives 683.
            int m = std::max(1, static_cast<int>(n / c.speed + 0.5));
            expected += m;
            float* op = block.data();
            pv.Process(&ip, n, &op, m);
            ours.insert(ours.end(), block.begin(), block.begin() + m);
        }
        // Our output must hold exactly the sum of the counts asked for, with no frame dropped or
        // added.
        ASSERT_EQ(static_cast<long long>(ours.size()), expected);
        // Rubber Band's length is its own estimate; ours is exact by contract.
        EXPECT_NEAR(static_cast<double>(theirs.size()), static_cast<double>(ours.size()), 0.02 * ours.size());

        // The 65536-sample window sits at the middle of our output, away from the start and end of
        // the stretch.
        const size_t from = ours.size() / 2 - 32768;
        const std::vector<double> partials = {440.0 * pitch, 660.0 * pitch};
        const double clean = EnergyNear(ours, from, partials);
        // Rubber Band's output may be a little shorter, so its window start is pulled back until
        // the whole window fits.
        const double reference = EnergyNear(theirs, std::min(from, theirs.size() - 65536), partials);
        EXPECT_GT(clean, 0.95);
        EXPECT_GE(clean, reference - 0.01) << "Rubber Band keeps " << reference;
        const double ra = Rms(ours, from, from + 65536), rb2 = Rms(theirs, from, from + 65536);
        // Our level must stay within 1.5 dB of Rubber Band's over the same window.
        EXPECT_NEAR(20 * std::log10(ra / rb2), 0.0, 1.5);
    }
}

// Stretched or transposed noise loses some level in any phase vocoder (the
// overlapping frames no longer add coherently); ours may not lose more than
// Rubber Band does.
TEST(PhaseVocoderRubberBandTest, NoiseLevelAtLeastAsWellKept)
{
    struct Case {
        double speed;
        float semitones;
        double floorDb;  // our own bound
    } cases[] = {{0.5, 0, -2.5}, {1.0, 0, -0.5}, {1.5, 0, -2.5}, {3.0, 0, -2.5}, {1.0, 5, -2.0}, {1.5, 5, -2.5}};
    // A fixed seed makes the noise, and so the figures, the same on every run.
    std::mt19937 rng(3);
    std::normal_distribution<float> d(0.0f, 0.1f);
    std::vector<float> in(8 * kRate);
    for (auto& v : in)
        v = d(rng);
    const double inLevel = Rms(in, 0, in.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " semitones " << c.semitones);
        RubberBandState rb = rubberband_new(kRate, 1, kRubberBandRealTime, 1.0 / c.speed,
                                            std::exp2(c.semitones / 12.0));
        ASSERT_NE(rb, nullptr);
        rubberband_set_max_process_size(rb, 1024);
        std::vector<float> theirs, ours, block(65536);
        PhaseVocoderStretch pv;
        ASSERT_TRUE(pv.PresetDefault(1, kRate));
        pv.SetTransposeSemitones(c.semitones, 0);
        // Both stretchers get the same blocks in the same loop, so their outputs cover the same
        // input.
        for (size_t pos = 0; pos < in.size(); pos += 1024) {
            const float* ip = in.data() + pos;
            int n = static_cast<int>(std::min<size_t>(1024, in.size() - pos));
            rubberband_process(rb, &ip, n, pos + n >= in.size());
            int avail;
            while ((avail = rubberband_available(rb)) > 0) {
                float* op = block.data();
                unsigned got = rubberband_retrieve(rb, &op, std::min<int>(avail, 65536));
                theirs.insert(theirs.end(), block.begin(), block.begin() + got);
            }
            // Same rounding as in the chord test: for example, speed 3.0 asks for 341 frames per
            // full block.
            int m = std::max(1, static_cast<int>(n / c.speed + 0.5));
            float* op = block.data();
            pv.Process(&ip, n, &op, m);
            ours.insert(ours.end(), block.begin(), block.begin() + m);
        }
        rubberband_delete(rb);
        // Levels are measured over the middle half of each output, in dB against the input noise's
        // RMS.
        const double oursDb = 20 * std::log10(Rms(ours, ours.size() / 4, ours.size() * 3 / 4) / inLevel);
        const double theirsDb = 20 * std::log10(Rms(theirs, theirs.size() / 4, theirs.size() * 3 / 4) / inLevel);
        // Ours may fall at most 0.5 dB below Rubber Band's level, and must also stay above the
        // case's own floor.
        EXPECT_GT(oursDb, theirsDb - 0.5) << "ours " << oursDb << " dB, Rubber Band " << theirsDb << " dB";
        EXPECT_GT(oursDb, c.floorDb);
    }
}
