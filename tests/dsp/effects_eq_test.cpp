// Peaking EQ band: gain at the centre and bandwidth, measured with sines.
#include <gtest/gtest.h>

#include "effects_test_util.h"
#include "peak_eq.h"

using namespace velmora::effects;
using namespace fxtest;

namespace {

// Steady-state gain in dB of the band at `hz`, from a sine's RMS.
double GainDb(const PeakEqParams& p, double hz, int rate)
{
    PeakEqEffect eq;
    eq.SetParameters(p);
    const double seconds = std::max(0.25, 40.0 / hz);
    std::vector<float> x = Sine(hz, 0.1, seconds, rate, 1), y = x;
    RunFx(eq, y, 1, rate);
    const size_t from = y.size() / 2;
    return Db(Rms(y, from, y.size()) / Rms(x, from, x.size()));
}

// The frequency between lo and hi (Hz, log-bisected) where the gain crosses
// `targetDb`; `rising` says which way the gain goes from lo to hi.
double Crossing(const PeakEqParams& p, double lo, double hi, double targetDb, bool rising, int rate)
{
    for (int i = 0; i < 18; ++i) {
        const double mid = std::sqrt(lo * hi);
        const bool above = GainDb(p, mid, rate) > targetDb;
        if (above == rising)
            hi = mid;
        else
            lo = mid;
    }
    return std::sqrt(lo * hi);
}

struct BandCase {
    int rate;
    float center, octaves, gain;
};
class PeakBand : public ::testing::TestWithParam<BandCase> {};

}  // namespace

// At the centre the band gives its gain; the two frequencies where it gives
// half its gain in dB lie the bandwidth apart, in octaves.
TEST_P(PeakBand, GainAtCentreAndBandwidthBetweenHalfGainPoints)
{
    const BandCase& k = GetParam();
    const PeakEqParams p{0, k.octaves, 0.0f, k.center, k.gain, -1};
    EXPECT_NEAR(GainDb(p, k.center, k.rate), k.gain, 0.1);
    const bool boost = k.gain > 0;
    const double half = k.gain / 2.0;
    const double edge = std::exp2(k.octaves / 2.0);
    const double lo = Crossing(p, k.center / edge / 2.0, k.center, half, boost, k.rate);
    const double hi = Crossing(p, k.center, k.center * edge * 2.0, half, !boost, k.rate);
    EXPECT_NEAR(std::log2(hi / lo), k.octaves, 0.05 * k.octaves) << lo << " .. " << hi << " Hz";
    // The band is centred on its centre frequency (geometrically).
    EXPECT_NEAR(std::log2(std::sqrt(lo * hi) / k.center), 0.0, 0.05);
    // Far away from the band the sound is unchanged.
    EXPECT_NEAR(GainDb(p, k.center / edge / 16.0 > 10.0 ? k.center / edge / 16.0 : k.center * edge * 8.0, k.rate), 0.0,
                0.5);
}

INSTANTIATE_TEST_SUITE_P(Table, PeakBand,
                         ::testing::Values(BandCase{48000, 1000.0f, 1.0f, 12.0f}, BandCase{44100, 1000.0f, 2.5f, -9.0f},
                                           BandCase{44100, 400.0f, 2.5f, 15.0f}, BandCase{8000, 200.0f, 2.5f, 6.0f},
                                           BandCase{192000, 3000.0f, 0.5f, -15.0f}));

TEST(PeakEq, QSetsTheWidthWhenNoBandwidthIsGiven)
{
    // Q = 1.414 is one octave between the half-gain points of this band.
    const PeakEqParams q{0, 0.0f, 1.4142f, 1000.0f, 12.0f, -1};
    EXPECT_NEAR(GainDb(q, 1000.0, 48000), 12.0, 0.1);
    const double lo = Crossing(q, 250.0, 1000.0, 6.0, true, 48000);
    const double hi = Crossing(q, 1000.0, 4000.0, 6.0, false, 48000);
    EXPECT_NEAR(std::log2(hi / lo), 1.0, 0.1);
}

TEST(PeakEq, ZeroGainLeavesTheSoundAlone)
{
    PeakEqEffect eq;
    eq.SetParameters({0, 2.5f, 0.0f, 1000.0f, 0.0f, -1});
    std::vector<float> x = Sine(1234.0, 0.5, 0.2, 44100, 2), y = x;
    RunFx(eq, y, 2, 44100);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], x[i], 1e-5);  // float coefficients: -100 dB
}

// The treble band at 12 kHz on 8 kHz audio has nowhere to go above the
// Nyquist frequency: it sits just below it and stays stable.
TEST(PeakEq, CentreAboveNyquistStaysBoundedAndStable)
{
    const PeakEqParams p{0, 2.5f, 0.0f, 12000.0f, 15.0f, -1};
    for (double hz : {100.0, 1000.0, 3000.0, 3900.0}) {
        const double g = GainDb(p, hz, 8000);
        EXPECT_TRUE(std::isfinite(g));
        EXPECT_LE(g, 15.5) << hz;
    }
}

TEST(PeakEq, OnlySelectedChannelsAreFiltered)
{
    PeakEqEffect eq;
    eq.SetParameters({0, 1.0f, 0.0f, 1000.0f, 12.0f, 1});  // channel 0 only
    std::vector<float> x = Sine(1000.0, 0.1, 0.3, 48000, 2), y = x;
    RunFx(eq, y, 2, 48000);
    const auto l = Channel(y, 2, 0), r = Channel(y, 2, 1), in = Channel(x, 2, 1);
    EXPECT_EQ(r, in);
    EXPECT_NEAR(Db(Rms(l, l.size() / 2, l.size()) / Rms(in, in.size() / 2, in.size())), 12.0, 0.1);
}
