// Float logarithm, arc tangent of a quotient, sine and cosine for the
// vocoder, which calls them for every spectral peak of every frame. MinGW's
// routines go through the x87 unit, several times slower than these, and
// are replaced there; other libraries' (glibc's are SSE code) are kept.
//
// The own versions are evaluated in double precision and rounded once to
// float: from an error of a few units of the double's last place, each
// result is the correctly rounded float unless the true value lies within
// about 1e-15 of halfway between two floats, so it is what any accurate
// library gives. Round rounds half away from zero, as std::lround, exactly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmora::dsp::float_math {

namespace own {

// ln x for finite x > 0.
inline double LogPositive(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
    double m;
    std::memcpy(&m, &bits, sizeof m);  // [1, 2)
    // Folded to [0.707, 1.414) without a branch: for the vocoder's noise
    // peaks the side is a coin toss, and each wrong guess costs more than the
    // series.
    static constexpr double kFold[2] = {1.0, 0.5};
    const int upper = m > 1.4142135623730951;
    m *= kFold[upper];
    e += upper;
    // ln m = 2 atanh(s), |s| <= 0.1716: the series to s^19 leaves 3e-17.
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    double p = 1.0 / 19;
    p = p * s2 + 1.0 / 17;
    p = p * s2 + 1.0 / 15;
    p = p * s2 + 1.0 / 13;
    p = p * s2 + 1.0 / 11;
    p = p * s2 + 1.0 / 9;
    p = p * s2 + 1.0 / 7;
    p = p * s2 + 1.0 / 5;
    p = p * s2 + 1.0 / 3;
    // ln 2 in two parts; e times the first is exact.
    constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
    return e * kLn2Hi + (2.0 * s + (2.0 * s * s2 * p + e * kLn2Lo));
}

inline float Log(float x)
{
    if (!(x > 0.0f) || std::isinf(x))
        return std::log(x);
    return static_cast<float>(LogPositive(x));
}

// atan2(y, x) with the library's conventions for signed zeros.
inline float Atan2(float y, float x)
{
    if (!std::isfinite(x) || !std::isfinite(y) || (x == 0.0f && y == 0.0f))
        return std::atan2(y, x);
    // atan(i / 16): each within half a unit of the double's last place.
    static constexpr double kTable[17] = {
        0x0.0p+0,
        0x1.ff55bb72cfdeap-5,
        0x1.fd5ba9aac2f6ep-4,
        0x1.7b97b4bce5b02p-3,
        0x1.f5b75f92c80ddp-3,
        0x1.362773707ebccp-2,
        0x1.6f61941e4def1p-2,
        0x1.a64eec3cc23fdp-2,
        0x1.dac670561bb4fp-2,
        0x1.0657e94db30d0p-1,
        0x1.1e00babdefeb4p-1,
        0x1.345f01cce37bbp-1,
        0x1.4978fa3269ee1p-1,
        0x1.5d58987169b18p-1,
        0x1.700a7c5784634p-1,
        0x1.819d0b7158a4dp-1,
        0x1.921fb54442d18p-1,
    };
    constexpr double kPi = 3.14159265358979311600e+00, kHalfPi = 1.57079632679489655800e+00;
    const double ax = std::fabs(double(x)), ay = std::fabs(double(y));
    const double t = std::min(ax, ay) / std::max(ax, ay);  // [0, 1]
    // atan t = atan c + atan u, u = (t - c) / (1 + t c), |u| <= 1/32: the
    // series to u^11 leaves 1e-18.
    const int i = static_cast<int>(t * 16.0 + 0.5);
    const double c = i * (1.0 / 16);
    const double u = (t - c) / (1.0 + t * c), u2 = u * u;
    double p = -1.0 / 11;
    p = p * u2 + 1.0 / 9;
    p = p * u2 - 1.0 / 7;
    p = p * u2 + 1.0 / 5;
    p = p * u2 - 1.0 / 3;
    double r = kTable[i] + (u + u * u2 * p);  // >= +0
    // The octant and the signs without branches, which the quadrants of
    // noise would mispredict: for w 0 or 1, w * h + (1 - 2w) * r is r or the
    // correctly rounded h - r, the same as the plain subtraction.
    const double swapped = ay > ax, left = std::signbit(x);
    r = swapped * kHalfPi + (1.0 - 2.0 * swapped) * r;
    r = left * kPi + (1.0 - 2.0 * left) * r;
    return std::copysign(static_cast<float>(r), y);
}

// sin and cos of a float angle.
inline void SinCos(float angle, float* sine, float* cosine)
{
    const double a = angle;
    if (a == 0.0) {  // keeps the sign of a zero
        *sine = angle;
        *cosine = 1.0f;
        return;
    }
    if (!(std::fabs(a) < 1e5)) {
        *sine = std::sin(angle);
        *cosine = std::cos(angle);
        return;
    }
    // The nearest multiple of pi/2, taken off in three exact parts (each
    // part's product with k < 2^20 is exact).
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kShifter = 0x1.8p52;
    const double kd = (a * kTwoOverPi + kShifter) - kShifter;
    constexpr double kPio2_1 = 1.57079632673412561417e+00, kPio2_2 = 6.07710050630396597660e-11,
                     kPio2_3 = 2.02226624871116645580e-21;
    const double r = ((a - kd * kPio2_1) - kd * kPio2_2) - kd * kPio2_3;  // |r| <= pi/4
    const double r2 = r * r;
    // Taylor series: to r^15 for the sine, r^16 for the cosine, 6e-17 left.
    double s = -1.0 / 1307674368000.0;
    s = s * r2 + 1.0 / 6227020800.0;
    s = s * r2 - 1.0 / 39916800.0;
    s = s * r2 + 1.0 / 362880.0;
    s = s * r2 - 1.0 / 5040.0;
    s = s * r2 + 1.0 / 120.0;
    s = s * r2 - 1.0 / 6.0;
    s = r + r * r2 * s;
    double co = 1.0 / 20922789888000.0;
    co = co * r2 - 1.0 / 87178291200.0;
    co = co * r2 + 1.0 / 479001600.0;
    co = co * r2 - 1.0 / 3628800.0;
    co = co * r2 + 1.0 / 40320.0;
    co = co * r2 - 1.0 / 720.0;
    co = co * r2 + 1.0 / 24.0;
    co = co * r2 - 0.5;
    co = 1.0 + r2 * co;
    // Quadrant q: odd ones swap the two, q 2 and 3 negate the sine, q 1 and
    // 2 the cosine; picked without a branch, as in Atan2.
    const int q = static_cast<int>(static_cast<int64_t>(kd) & 3);
    static constexpr float kSign[2] = {1.0f, -1.0f};
    const double pair[2] = {s, co};
    *sine = kSign[(q >> 1) & 1] * float(pair[q & 1]);
    *cosine = kSign[((q + 1) >> 1) & 1] * float(pair[(q & 1) ^ 1]);
}

}  // namespace own

#if defined(__MINGW32__)
inline float Log(float x) { return own::Log(x); }
inline float Atan2(float y, float x) { return own::Atan2(y, x); }
inline void SinCos(float angle, float* sine, float* cosine) { own::SinCos(angle, sine, cosine); }
#else
inline float Log(float x) { return std::log(x); }
inline float Atan2(float y, float x) { return std::atan2(y, x); }
inline void SinCos(float angle, float* sine, float* cosine)
{
    *sine = std::sin(angle);
    *cosine = std::cos(angle);
}
#endif

// std::lround, exactly, for |x| < 2^30 (beyond it, the library's), without
// the call. MinGW's lroundf adds the half in float, which takes 0.49999997
// to 1; this does not.
inline long Round(float x)
{
    const double d = x;
    if (!(std::fabs(d) < 1073741824.0))
        return std::lround(x);
    // d + 0.5 is exact here, and the conversion truncates toward zero.
    return d >= 0.0 ? static_cast<long>(d + 0.5) : -static_cast<long>(-d + 0.5);
}

}  // namespace velmora::dsp::float_math
