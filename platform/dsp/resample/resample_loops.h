// The resampler's loops over a vector type V, for every variant: V gives
// the lanes (kW), loads, stores, sums, MulAdd(a, b, c) = a b + c rounded as
// the variant rounds it, the accumulators a channel keeps (Accumulators),
// the sums of a vector's lanes (HSum, and HSum4 for four vectors at once,
// bit for bit four HSum) and Shift<r>(lo, hi), the kW floats r < kW floats
// into lo followed by hi; with sixteen lanes also LoadLow (the first eight
// floats, the rest zero). Internal linkage: each variant's file compiles
// its own copy for its own instruction set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "resample_kernels.h"
#include "simd_vectors.h"

namespace velmora::dsp::resample_kernels {
namespace {

// The vector at p, or with kPart its first eight floats (the rest zero).
template <class V, bool kPart>
inline typename V::F LoadPart(const float* p)
{
    if constexpr (kPart)
        return V::LoadLow(p);
    else
        return V::Load(p);
}

// simd::ForChunks over n floats, n a multiple of 8, as chunk(k, i, part):
// whole vectors with part std::false_type; with sixteen lanes an odd last
// eight come as part std::true_type into accumulator 0. Sixteen lanes then
// sum as eight lanes in two accumulators do: a lane's upper half gathers
// what the second accumulator would, and a part adds only zero products
// (to sums that started at +0, so that no sign of zero changes either).
template <class V, int NA, class Chunk>
inline void ForVectors(int n, Chunk&& chunk)
{
    const int whole = n - n % V::kW;
    simd::ForChunks<V::kW, NA>(whole, [&](int k, int i) { chunk(k, i, std::false_type{}); });
    if constexpr (V::kW > 8) {
        if (whole < n)
            chunk(whole, 0, std::true_type{});
    }
}

template <class V, bool kRows, bool kPart = false>
inline typename V::F Coef(const float* r0, const float* d, typename V::F va, int k)
{
    if constexpr (kRows)
        return LoadPart<V, kPart>(r0 + k);
    else
        return V::MulAdd(va, LoadPart<V, kPart>(d + k), LoadPart<V, kPart>(r0 + k));
}

// s[m * CH + c] = the lanes of channel c's dot product for output m < M,
// before their sum: coefficients r0[m] (interpolated towards d[m] by va[m];
// with kRows r0[m] holds them) and taps from x[m]. The outputs run side by
// side, so that their chains of FMAs overlap; each keeps its own order.
template <class V, int CH, int M, bool kRows>
inline void Sums(const float* const* r0, const float* const* d, const typename V::F* va, const float* const* x,
                 size_t stride, int n, typename V::F* s)
{
    using F = typename V::F;
    constexpr int NA = V::Accumulators(CH);
    F acc[M][CH][NA];
    for (int m = 0; m < M; ++m)
        for (int c = 0; c < CH; ++c)
            for (int j = 0; j < NA; ++j)
                acc[m][c][j] = V::Zero();
    ForVectors<V, NA>(n, [&](int k, int i, auto part) {
        constexpr bool P = decltype(part)::value;
        for (int m = 0; m < M; ++m) {
            const F cf = Coef<V, kRows, P>(r0[m], d[m], va[m], k);
            for (int c = 0; c < CH; ++c)
                acc[m][c][i] = V::MulAdd(cf, LoadPart<V, P>(x[m] + size_t(c) * stride + k), acc[m][c][i]);
        }
    });
    for (int m = 0; m < M; ++m)
        for (int c = 0; c < CH; ++c)
            s[m * CH + c] = simd::Total<V, NA>(acc[m][c]);
}

// An octave down (one phase, two frames per output): four outputs take
// their taps 0, 2, 4 and 6 floats apart out of one window of loads, with one
// row of coefficients; each sums in the order Sums gives it. Reads up to
// 2 kW floats past the last tap of the fourth output.
template <class V, int CH>
inline void Octave4(const float* h, const float* x, size_t stride, int n, float* out)
{
    using F = typename V::F;
    constexpr int W = V::kW;
    constexpr int NA = V::Accumulators(CH);
    F s[4 * CH];
    if constexpr (W == 16) {
        // One accumulator per output: the channels run side by side, so that
        // enough chains of FMAs overlap.
        F acc[CH][4];
        for (int c = 0; c < CH; ++c)
            for (int m = 0; m < 4; ++m)
                acc[c][m] = V::Zero();
        ForVectors<V, 1>(n, [&](int k, int, auto part) {
            constexpr bool P = decltype(part)::value;
            const F cf = LoadPart<V, P>(h + k);
            for (int c = 0; c < CH; ++c) {
                const float* xc = x + size_t(c) * stride + k;
                F v[4];
                if constexpr (P) {
                    for (int m = 0; m < 4; ++m)
                        v[m] = V::LoadLow(xc + 2 * m);
                } else {
                    simd::Windows4<V, 2>(xc, v);
                }
                for (int m = 0; m < 4; ++m)
                    acc[c][m] = V::MulAdd(cf, v[m], acc[c][m]);
            }
        });
        for (int c = 0; c < CH; ++c)
            for (int m = 0; m < 4; ++m)
                s[m * CH + c] = acc[c][m];
    } else {
        for (int c = 0; c < CH; ++c) {
            const float* xc = x + size_t(c) * stride;
            F acc[4][NA];
            for (int m = 0; m < 4; ++m)
                for (int j = 0; j < NA; ++j)
                    acc[m][j] = V::Zero();
            simd::ForChunks<W, NA>(n, [&](int k, int i) {
                F v[4];
                simd::Windows4<V, 2>(xc + k, v);
                const F cf = V::Load(h + k);
                for (int m = 0; m < 4; ++m)
                    acc[m][i] = V::MulAdd(cf, v[m], acc[m][i]);
            });
            for (int m = 0; m < 4; ++m)
                s[m * CH + c] = simd::Total<V, NA>(acc[m]);
        }
    }
    for (int i = 0; i < CH; ++i)
        V::HSum4(s + 4 * i, out + 4 * i);
}

template <class V, int CH>
inline void InterpDotN(const float* r0, const float* d, float a, const float* x, size_t stride, int n, float* out)
{
    typename V::F s[CH];
    const typename V::F va = V::Set1(a);
    Sums<V, CH, 1, false>(&r0, &d, &va, &x, stride, n, s);
    for (int c = 0; c < CH; ++c)
        out[c] = V::HSum(s[c]);
}

// One or two channels: two outputs at a time (M), whose sums HSum4
// finishes together when they fill four vectors.
template <class V, int CH, bool kRows>
inline int64_t BatchN(Batch& b)
{
    using F = typename V::F;
    constexpr int M = CH <= 2 ? 2 : 1;
    // Locals: the stores to out could otherwise alias the batch's fields.
    const float* const table = b.table;
    const float* const delta = b.delta;
    const float* const coef = b.coef;
    const uint32_t* const advance = b.advance;
    const float* const x = b.x;
    const size_t pad = size_t(b.pad), stride = b.stride, count = b.count;
    const uint32_t rows = b.rows;
    const uint64_t step = b.step;
    const int period = b.period;
    float* const out = b.out;
    int64_t adv = 0;
    uint32_t frac = b.frac;
    int row = 0;
    // The coefficients and taps of the next output, and the step past it.
    auto next = [&](const float** r, const float** dd, F* va, const float** xs) {
        *xs = x + adv;
        if constexpr (kRows) {
            *r = coef + size_t(row) * pad;
            *dd = nullptr;
            *va = V::Zero();
            adv += int64_t(advance[row]);
            row = row + 1 == period ? 0 : row + 1;
        } else {
            size_t p0;
            float a;
            Phase(frac, rows, &p0, &a);
            *r = table + p0 * pad;
            *dd = delta + p0 * pad;
            *va = V::Set1(a);
            const uint64_t f = uint64_t(frac) + step;
            adv += int64_t(f >> 32);
            frac = uint32_t(f);
        }
    };
    const float* r[M];
    const float* dd[M];
    const float* xs[M];
    F va[M];
    F s[M * CH];
    size_t j = 0;
    if constexpr (kRows && CH <= 2) {
        if (period == 1 && advance[0] == 2) {
            for (; j + 4 <= count; j += 4, adv += 8)
                Octave4<V, CH>(coef, x + adv, stride, int(pad), out + j * CH);
        }
    }
    if constexpr (M > 1) {
        for (; j + M <= count; j += M) {
            for (int m = 0; m < M; ++m)
                next(&r[m], &dd[m], &va[m], &xs[m]);
            Sums<V, CH, M, kRows>(r, dd, va, xs, stride, int(pad), s);
            float* o = out + j * CH;
            if constexpr (M * CH == 4)
                V::HSum4(s, o);
            else
                for (int i = 0; i < M * CH; ++i)
                    o[i] = V::HSum(s[i]);
        }
    }
    for (; j < count; ++j) {
        next(&r[0], &dd[0], &va[0], &xs[0]);
        Sums<V, CH, 1, kRows>(r, dd, va, xs, stride, int(pad), s);
        for (int c = 0; c < CH; ++c)
            out[j * CH + size_t(c)] = V::HSum(s[c]);
    }
    b.frac = kRows ? uint32_t(b.frac + uint32_t(step) * uint32_t(count)) : frac;
    return adv;
}

template <class V>
void InterpDotAny(const float* r0, const float* d, float a, const float* x, size_t stride, int ch, int n, float* out)
{
    switch (ch) {
    case 1: return InterpDotN<V, 1>(r0, d, a, x, stride, n, out);
    case 2: return InterpDotN<V, 2>(r0, d, a, x, stride, n, out);
    case 3: return InterpDotN<V, 3>(r0, d, a, x, stride, n, out);
    case 4: return InterpDotN<V, 4>(r0, d, a, x, stride, n, out);
    case 5: return InterpDotN<V, 5>(r0, d, a, x, stride, n, out);
    case 6: return InterpDotN<V, 6>(r0, d, a, x, stride, n, out);
    case 7: return InterpDotN<V, 7>(r0, d, a, x, stride, n, out);
    default: return InterpDotN<V, 8>(r0, d, a, x, stride, n, out);
    }
}

template <class V, bool kRows>
int64_t BatchRows(Batch& b, int ch)
{
    switch (ch) {
    case 1: return BatchN<V, 1, kRows>(b);
    case 2: return BatchN<V, 2, kRows>(b);
    case 3: return BatchN<V, 3, kRows>(b);
    case 4: return BatchN<V, 4, kRows>(b);
    case 5: return BatchN<V, 5, kRows>(b);
    case 6: return BatchN<V, 6, kRows>(b);
    case 7: return BatchN<V, 7, kRows>(b);
    default: return BatchN<V, 8, kRows>(b);
    }
}

template <class V>
int64_t BatchAny(Batch& b, int ch)
{
    return b.coef ? BatchRows<V, true>(b, ch) : BatchRows<V, false>(b, ch);
}

template <class V>
void InterpRow(const float* r0, const float* d, float a, int n, float* out)
{
    const typename V::F va = V::Set1(a);
    for (int k = 0; k < n; k += V::kW)
        V::Store(out + k, Coef<V, false>(r0, d, va, k));
}

// BesselI0 for kW doubles at a time over a double vector type DV (Zero,
// Set1, Load, Store, Add, Mul, Div, Less, Select, Any; D::kW lanes): every
// lane runs the series of its own argument and stops where it would.
template <class DV>
void BesselI0N(const double* x, int n, double* out)
{
    using F = typename DV::F;
    int i = 0;
    for (; i + DV::kW <= n; i += DV::kW) {
        const F v = DV::Load(x + i);
        const F q = DV::Mul(DV::Mul(v, v), DV::Set1(0.25));
        F sum = DV::Set1(1.0), term = sum, live = DV::Less(DV::Zero(), sum);  // every lane live
        for (int k = 1; k < 200 && DV::Any(live); ++k) {
            const F t = DV::Mul(term, DV::Div(q, DV::Set1(double(k) * double(k))));
            const F s = DV::Add(sum, t);
            term = DV::Select(live, t, term);
            sum = DV::Select(live, s, sum);
            live = DV::Select(DV::Less(t, DV::Mul(s, DV::Set1(1e-17))), DV::Zero(), live);
        }
        DV::Store(out + i, sum);
    }
    for (; i < n; ++i)
        out[i] = BesselI0(x[i]);
}

}  // namespace
}  // namespace velmora::dsp::resample_kernels
