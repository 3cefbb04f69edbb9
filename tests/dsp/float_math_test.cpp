// The vocoder's own float maths against long double references rounded to
// float: every result within one unit of the last place, and almost every
// one identical, over the ranges the vocoder feeds them and their edges;
// rounding exactly as std::lround should.
#include "float_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace fm = velmora::dsp::float_math::own;
using velmora::dsp::float_math::Round;

namespace {

int32_t Ordered(float f)
{
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i < 0 ? std::numeric_limits<int32_t>::min() - i : i;
}

// Distance in units of the last place; 0 for the same value (and for two NaNs).
int64_t UlpsApart(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : 1 << 30;
    return std::llabs(int64_t(Ordered(a)) - int64_t(Ordered(b)));
}

struct Tally {
    int64_t calls = 0, differ = 0, worst = 0;
    void Add(float got, float want)
    {
        ++calls;
        const int64_t d = UlpsApart(got, want);
        if (d != 0 || std::signbit(got) != std::signbit(want))
            ++differ;
        worst = std::max(worst, d);
    }
};

// At most one unit apart anywhere, and no more than one result in a
// million off the correctly rounded float.
void ExpectNearlyAlwaysExact(const Tally& t, const char* what)
{
    EXPECT_LE(t.worst, 1) << what;
    EXPECT_LE(t.differ, t.calls / 1000000 + 1) << what << ": " << t.differ << " of " << t.calls << " differ";
}

float LogUniform(std::mt19937& rng, float lowExp, float highExp)
{
    std::uniform_real_distribution<float> e(lowExp, highExp);
    return std::pow(10.0f, e(rng));
}

}  // namespace

TEST(FloatMath, LogOverPowersFromSilenceToFullScale)
{
    std::mt19937 rng(1);
    Tally t;
    for (int i = 0; i < 2000000; ++i) {
        const float x = LogUniform(rng, -44.0f, 12.0f);
        t.Add(fm::Log(x), static_cast<float>(std::log(static_cast<long double>(x))));
    }
    // Within an octave of 1 the result is small, so the series' own error
    // shows most; around 1 it is smallest of all.
    std::uniform_real_distribution<float> octave(0.5f, 2.0f), near(0.99f, 1.01f);
    for (int i = 0; i < 1000000; ++i) {
        const float x = i % 2 ? octave(rng) : near(rng);
        t.Add(fm::Log(x), static_cast<float>(std::log(static_cast<long double>(x))));
    }
    ExpectNearlyAlwaysExact(t, "log");
    EXPECT_EQ(fm::Log(1.0f), 0.0f);
    EXPECT_EQ(fm::Log(2.0f), static_cast<float>(std::log(2.0L)));
    EXPECT_EQ(fm::Log(std::numeric_limits<float>::denorm_min()),
              static_cast<float>(std::log(static_cast<long double>(std::numeric_limits<float>::denorm_min()))));
    EXPECT_EQ(fm::Log(0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(fm::Log(-1.0f)));
    EXPECT_EQ(fm::Log(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

TEST(FloatMath, Atan2InEveryQuadrantAndOnTheAxes)
{
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> sign(0, 1);
    Tally t;
    for (int i = 0; i < 2000000; ++i) {
        float y = LogUniform(rng, -20.0f, 6.0f), x = LogUniform(rng, -20.0f, 6.0f);
        if (i % 7 == 0)
            x = y * (1.0f + 1e-6f * (i % 13));  // near the diagonal
        if (sign(rng))
            y = -y;
        if (sign(rng))
            x = -x;
        t.Add(fm::Atan2(y, x),
              static_cast<float>(std::atan2(static_cast<long double>(y), static_cast<long double>(x))));
    }
    ExpectNearlyAlwaysExact(t, "atan2");
    const float z = 0.0f, inf = std::numeric_limits<float>::infinity();
    const float edges[][2] = {{z, 1},   {-z, 1}, {z, -1},  {-z, -1}, {1, z},      {1, -z}, {-1, z},  {-1, -z}, {z, z},
                              {-z, -z}, {z, -z}, {1, inf}, {inf, 1}, {inf, -inf}, {1, 1},  {-1, -1}, {3, -3}};
    for (const auto& e : edges) {
        const float want = std::atan2(e[0], e[1]);
        EXPECT_EQ(UlpsApart(fm::Atan2(e[0], e[1]), want), 0) << e[0] << ", " << e[1];
        EXPECT_EQ(std::signbit(fm::Atan2(e[0], e[1])), std::signbit(want)) << e[0] << ", " << e[1];
    }
}

TEST(FloatMath, SinCosOverThePhaseAdvancesOfAFrame)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> wide(-20000.0f, 20000.0f), narrow(-7.0f, 7.0f);
    Tally ts, tc;
    for (int i = 0; i < 2000000; ++i) {
        const float a = i % 4 == 0 ? narrow(rng) : i % 4 == 1 ? LogUniform(rng, -30.0f, 0.0f) : wide(rng);
        float s, c;
        fm::SinCos(a, &s, &c);
        ts.Add(s, static_cast<float>(std::sin(static_cast<long double>(a))));
        tc.Add(c, static_cast<float>(std::cos(static_cast<long double>(a))));
    }
    // The floats nearest to multiples of pi/2, where the reduction matters.
    for (int k = -4000; k <= 4000; ++k) {
        const float a = static_cast<float>(k * 1.5707963267948966);
        float s, c;
        fm::SinCos(a, &s, &c);
        ts.Add(s, static_cast<float>(std::sin(static_cast<long double>(a))));
        tc.Add(c, static_cast<float>(std::cos(static_cast<long double>(a))));
    }
    ExpectNearlyAlwaysExact(ts, "sin");
    ExpectNearlyAlwaysExact(tc, "cos");
    for (float a : {0.0f, -0.0f, 1e6f, -3e7f}) {
        float s, c;
        fm::SinCos(a, &s, &c);
        EXPECT_EQ(UlpsApart(s, std::sin(a)), 0) << a;
        EXPECT_EQ(std::signbit(s), std::signbit(std::sin(a))) << a;
        EXPECT_EQ(UlpsApart(c, std::cos(a)), 0) << a;
    }
    float s, c;
    fm::SinCos(std::numeric_limits<float>::quiet_NaN(), &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

TEST(FloatMath, RoundsHalfAwayFromZero)
{
    // MinGW's lroundf adds 0.5 in float, which takes 0.49999997 to 1.
    const struct {
        float x;
        long want;
    } halves[] = {{0.0f, 0},
                  {-0.0f, 0},
                  {0.5f, 1},
                  {-0.5f, -1},
                  {1.5f, 2},
                  {2.5f, 3},
                  {-2.5f, -3},
                  {0.49999997f, 0},
                  {-0.49999997f, 0},
                  {8388607.5f, 8388608},
                  {-8388607.5f, -8388608},
                  {8388609.0f, 8388609},
                  {16777216.0f, 16777216},
                  {4095.5f, 4096},
                  {4096.4995f, 4096},
                  {1e9f, 1000000000},
                  {-1e9f, -1000000000}};
    for (const auto& h : halves)
        EXPECT_EQ(Round(h.x), h.want) << h.x;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> bins(-9000.0f, 9000.0f);
    for (int i = 0; i < 1000000; ++i) {
        const float x = i % 2 ? bins(rng) : std::floor(bins(rng)) + 0.5f;
        ASSERT_EQ(Round(x), std::lround(x)) << x;
    }
}
