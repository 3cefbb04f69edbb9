// The transform's passes written once over a vector type V that holds
// V::kW interleaved complex numbers: each variant's source file includes
// this with its own V and is compiled for its own instruction set.
//
// Stockham autosort: radix-8 and radix-4 stages ping-pong between the
// output and a work buffer, so there is no bit-reversal pass and every stage
// reads and writes contiguously. Stage (n, s) runs s interleaved transforms
// of length n: the first has s = 1 and is vectorised along p (its outputs
// transposed into place), every later one along q with one twiddle for the
// whole vector. At 256 and 512 points the last two stages run as one pass.
//
// Everything here has internal linkage and calls nothing inline from other
// headers, so code built for one instruction set never stands in for
// another's.
#pragma once

#include <cstddef>
#include <cstring>

namespace velmora::dsp::fft_kernels {
namespace {

// One complex number: the remainder of every vector loop and the small sizes.
struct ScalarV {
    static constexpr int kW = 1;
    struct R {
        float re, im;
    };
    struct Tw {
        float re, im;
    };
    static R Load(const float* p) { return {p[0], p[1]}; }
    static void Store(float* p, R a)
    {
        p[0] = a.re;
        p[1] = a.im;
    }
    static R Add(R a, R b) { return {a.re + b.re, a.im + b.im}; }
    static R Sub(R a, R b) { return {a.re - b.re, a.im - b.im}; }
    // a + i b and a - i b.
    static R AddI(R a, R b) { return {a.re - b.im, a.im + b.re}; }
    static R SubI(R a, R b) { return {a.re + b.im, a.im - b.re}; }
    static R Conj(R a) { return {a.re, -a.im}; }
    static R Scale(R a, float f) { return {f * a.re, f * a.im}; }
    static R Half(R a) { return Scale(a, 0.5f); }
    static R Reverse(R a) { return a; }
    // kW twiddles from rows of doubled values (re, re, re', re', ...), or
    // one twiddle for every lane.
    static Tw LoadTw(const float* re, const float* im) { return {re[0], im[0]}; }
    static Tw Broadcast(const float* re, const float* im) { return {re[0], im[0]}; }
    // a * w, or a * conj(w).
    template <bool kConj>
    static R Mul(R a, Tw w)
    {
        const float wi = kConj ? -w.im : w.im;
        return {a.re * w.re - a.im * wi, a.re * wi + a.im * w.re};
    }
    // For each of the kW lanes j: y0[j], y1[j], y2[j], y3[j] in a row at
    // o + j laneStride.
    static void StoreTransposed4(float* o, size_t laneStride, R y0, R y1, R y2, R y3)
    {
        Store(o, y0);
        Store(o + 2, y1);
        Store(o + 4, y2);
        Store(o + 6, y3);
    }
};

// The DFT of kRadix (4 or 8) vectors: y[k] = sum of x[m] w^(mk), w =
// exp(-+2 pi i / kRadix).
template <class V, int kRadix, bool kInverse>
struct Dft;

template <class V, bool kInverse>
struct Dft<V, 4, kInverse> {
    typename V::R y[4];
    explicit Dft(const typename V::R* x)
    {
        const auto apc = V::Add(x[0], x[2]), amc = V::Sub(x[0], x[2]);
        const auto bpd = V::Add(x[1], x[3]), bmd = V::Sub(x[1], x[3]);
        y[0] = V::Add(apc, bpd);
        y[2] = V::Sub(apc, bpd);
        // Forward: (a - c) -/+ i (b - d); the inverse turns the other way.
        y[1] = kInverse ? V::AddI(amc, bmd) : V::SubI(amc, bmd);
        y[3] = kInverse ? V::SubI(amc, bmd) : V::AddI(amc, bmd);
    }
};

// Radix-2 over two radix-4 halves: the even outputs are the DFT of
// x[m] + x[m + 4], the odd ones that of (x[m] - x[m + 4]) w^m, where w^2 is
// -i (forward) and w, w^3 are (1 - i) / sqrt 2 and -(1 + i) / sqrt 2.
template <class V, bool kInverse>
struct Dft<V, 8, kInverse> {
    typename V::R y[8];
    explicit Dft(const typename V::R* x)
    {
        typename V::R a[4], d[4];
        for (int m = 0; m < 4; ++m) {
            a[m] = V::Add(x[m], x[m + 4]);
            d[m] = V::Sub(x[m], x[m + 4]);
        }
        const Dft<V, 4, kInverse> even(a);
        for (int j = 0; j < 4; ++j)
            y[2 * j] = even.y[j];
        constexpr float kR = 0.70710678118654752f;
        const auto b1 = V::Scale(kInverse ? V::AddI(d[1], d[1]) : V::SubI(d[1], d[1]), kR);
        const auto b3 = V::Scale(kInverse ? V::SubI(d[3], d[3]) : V::AddI(d[3], d[3]), -kR);
        // b2 = -+i d2, folded into the sums with b0.
        const auto bp02 = kInverse ? V::AddI(d[0], d[2]) : V::SubI(d[0], d[2]);
        const auto bm02 = kInverse ? V::SubI(d[0], d[2]) : V::AddI(d[0], d[2]);
        const auto bp13 = V::Add(b1, b3), bm13 = V::Sub(b1, b3);
        y[1] = V::Add(bp02, bp13);
        y[5] = V::Sub(bp02, bp13);
        y[3] = kInverse ? V::AddI(bm02, bm13) : V::SubI(bm02, bm13);
        y[7] = kInverse ? V::SubI(bm02, bm13) : V::AddI(bm02, bm13);
    }
};

// p itself, with its value hidden from the optimiser when U is the AVX2
// vector. Inside a loop over q, GCC would otherwise hoist each twiddle's
// and each output row's address as a pointer of its own, more of them than
// there are registers, and reload them from the stack for every vector:
// about a tenth of the time of a transform of 1024 points and more. The
// narrower variants measured a few per cent slower with it.
template <class U, class T>
inline T* Pinned(T* p)
{
    if constexpr (U::kW >= 4)
        asm("" : "+r"(p));
    return p;
}

// One p of stage (n = r e, s): x[q + s (p + m e)] -> y[q + s (r p + m)],
// output m turned by w^(m p) (t: the real parts of its entry for m = 1).
// U steps q, which needs s % U::kW == 0.
template <class U, int kRadix, bool kInverse, bool kTwiddle>
inline void Column(const float* x, float* y, const float* t, size_t es, int s)
{
    for (int q = 0; q < s; q += U::kW) {
        if (kTwiddle)
            t = Pinned<U>(t);
        typename U::R in[kRadix];
        for (int m = 0; m < kRadix; ++m)
            in[m] = U::Load(x + 2 * (q + m * es));
        const Dft<U, kRadix, kInverse> b(in);
        float* row = Pinned<U>(y + 2 * q);
        U::Store(row, b.y[0]);
        for (int m = 1; m < kRadix; ++m) {
            auto v = b.y[m];
            if (kTwiddle)
                v = U::template Mul<kInverse>(v, U::Broadcast(t + 16 * (m - 1), t + 16 * (m - 1) + 8));
            U::Store(row + 2 * size_t(m) * s, v);
        }
    }
}

template <class U, int kRadix, bool kInverse>
void StageAlongQ(const float* src, float* dst, const float* tw, int e, int s)
{
    const size_t es = size_t(e) * size_t(s);
    // w^0 = 1: the first column (and the whole of a stage with e = 1) needs
    // no twiddles.
    Column<U, kRadix, kInverse, false>(src, dst, tw, es, s);
    for (int p = 1; p < e; ++p)
        Column<U, kRadix, kInverse, true>(src + 2 * size_t(s) * p, dst + 2 * size_t(kRadix) * s * p,
                                          tw + TwiddleIndex(kRadix, 1, p), es, s);
}

// The first stage (s = 1), V::kW values of p at once; e % V::kW == 0.
template <class V, int kRadix, bool kInverse>
void FirstStage(const float* src, float* dst, const float* tw, int e)
{
    for (int p = 0; p < e; p += V::kW) {
        typename V::R in[kRadix];
        for (int m = 0; m < kRadix; ++m)
            in[m] = V::Load(src + 2 * (p + m * e));
        const Dft<V, kRadix, kInverse> b(in);
        const float* t = tw + TwiddleIndex(kRadix, 1, p);
        typename V::R out[kRadix];
        out[0] = b.y[0];
        for (int m = 1; m < kRadix; ++m)
            out[m] = V::template Mul<kInverse>(b.y[m], V::LoadTw(t + 16 * (m - 1), t + 16 * (m - 1) + 8));
        for (int g = 0; g < kRadix; g += 4)
            V::StoreTransposed4(dst + 2 * (kRadix * p + g), 2 * kRadix, out[g], out[g + 1], out[g + 2], out[g + 3]);
    }
}

// Kept out of line: GCC inlining it into Transform measured slower.
template <class V, int kRadix, bool kInverse>
[[gnu::noinline]] void Stage(const float* src, float* dst, const float* tw, int e, int s)
{
    if (s == 1 && e % V::kW == 0)
        FirstStage<V, kRadix, kInverse>(src, dst, tw, e);
    else if (s % V::kW == 0)
        StageAlongQ<V, kRadix, kInverse>(src, dst, tw, e, s);
    else
        StageAlongQ<ScalarV, kRadix, kInverse>(src, dst, tw, e, s);
}

// The last two stages, radix kR1 (e = kR2, stride s) then kR2 (e = 1), one
// group of U::kW values of q at a time: the kR1 kR2 points that the first
// writes for that q are all that the second reads for it, so they pass
// through a buffer that stays in L1 instead of through a whole array.
template <class U, int kR1, int kR2, bool kInverse>
void LastTwoStages(const float* src, float* dst, const float* tw, int s)
{
    constexpr int kFloats = 2 * U::kW;
    alignas(64) float buffer[kR1 * kR2 * kFloats];
    const size_t es = size_t(kR2) * size_t(s);
    const size_t wide = size_t(kR1) * size_t(s);
    for (int q = 0; q < s; q += U::kW) {
        for (int p = 0; p < kR2; ++p) {
            typename U::R in[kR1];
            for (int m = 0; m < kR1; ++m)
                in[m] = U::Load(src + 2 * (q + size_t(s) * p + m * es));
            const Dft<U, kR1, kInverse> b(in);
            const float* t = tw + TwiddleIndex(kR1, 1, p);
            U::Store(buffer + kFloats * kR1 * p, b.y[0]);
            for (int m = 1; m < kR1; ++m) {
                auto v = b.y[m];
                if (p > 0)
                    v = U::template Mul<kInverse>(v, U::Broadcast(t + 16 * (m - 1), t + 16 * (m - 1) + 8));
                U::Store(buffer + kFloats * (kR1 * p + m), v);
            }
        }
        for (int j = 0; j < kR1; ++j) {
            typename U::R in[kR2];
            for (int m = 0; m < kR2; ++m)
                in[m] = U::Load(buffer + kFloats * (kR1 * m + j));
            const Dft<U, kR2, kInverse> b(in);
            // Four rows (256 points) measured faster pinned; for eight,
            // GCC's own addressing was.
            float* row = dst + 2 * (q + size_t(s) * j);
            if (kR2 == 4)
                row = Pinned<U>(row);
            for (int m = 0; m < kR2; ++m)
                U::Store(row + 2 * m * wide, b.y[m]);
        }
    }
}

// The last two stages as one pass, the first of them radix 8. Here s >= 8,
// a multiple of every variant's V::kW.
template <class V, bool kInverse>
[[gnu::noinline]] void LastTwo(const float* src, float* dst, const float* tw, int s, int r2)
{
    if (r2 == 8)
        LastTwoStages<V, 8, 8, kInverse>(src, dst, tw, s);
    else
        LastTwoStages<V, 8, 4, kInverse>(src, dst, tw, s);
}

// Whether the last two stages run as one pass: where the first of them is
// radix 8 at s = 8 (256 and 512 points). Measured no faster at the larger
// sizes, whose arrays no longer stay in L1 and where the group's loads
// fall on few cache sets.
constexpr bool FuseLastTwo(int s, int r1) { return s == 8 && r1 == 8; }

template <class V, bool kInverse>
void Transform(const float* twiddles, int total, const float* in, float* out, float* work)
{
    int log2 = 0;
    while ((1 << log2) < total)
        ++log2;
    int bits[32];
    int stages = 0;
    for (int l = log2; l > 0; l -= StageBits(l))
        bits[stages++] = StageBits(l);
    // s of the second-to-last stage.
    const int pairS = stages >= 2 ? 1 << (log2 - bits[stages - 1] - bits[stages - 2]) : 0;
    const bool fuse = stages >= 2 && FuseLastTwo(pairS, 1 << bits[stages - 2]);
    const int passes = fuse ? stages - 1 : stages;
    // The last pass must land in out: with an even count the first writes
    // to work. An in-place call first moves the input out of the way.
    float* dst = (passes % 2 == 1) ? out : work;
    const float* src = in;
    if (src == dst) {
        std::memcpy(work, in, sizeof(float) * 2 * size_t(total));
        src = work;
        dst = out;
    }
    const float* tw = twiddles;
    int s = 1;
    for (int i = 0, l = log2; i < stages; l -= bits[i], ++i) {
        const int radix = 1 << bits[i];
        const int e = 1 << (l - bits[i]);
        if (fuse && i == stages - 2) {
            LastTwo<V, kInverse>(src, dst, tw, s, 1 << bits[i + 1]);
            return;
        }
        if (radix == 8) {
            Stage<V, 8, kInverse>(src, dst, tw, e, s);
        } else if (radix == 4) {
            Stage<V, 4, kInverse>(src, dst, tw, e, s);
        } else {
            // Only n = 2.
            const auto a = ScalarV::Load(src), b = ScalarV::Load(src + 2);
            ScalarV::Store(dst, ScalarV::Add(a, b));
            ScalarV::Store(dst + 2, ScalarV::Sub(a, b));
        }
        tw += TwiddleFloats(radix, e);
        s *= radix;
        src = dst;
        dst = (dst == out) ? work : out;
    }
}

// Bins k = 1..m / 2 with their mirror images m - k: whole vectors while
// they stay clear of their images, then one at a time.
template <class V, class Pair>
void ForEachMirrorPair(int m, Pair pair)
{
    int k = 1;
    for (; k + V::kW - 1 < m - k - (V::kW - 1); k += V::kW)
        pair.template operator()<V>(k);
    for (; k <= m / 2; ++k)
        pair.template operator()<ScalarV>(k);
}

// The even and odd samples travel as the real and imaginary parts of one
// half-length transform: bins k and m - k of it give bins k and m - k of
// the real spectrum. With c = conj(z[m - k]), e = (z[k] + c) / 2 and
// u = w^k (z[k] - c) / 2: X[k] = e - i u and X[m - k] = conj(e + i u).
template <class U>
void SplitPair(const float* z, const float* wr, const float* wi, int m, int k, float* out)
{
    const int mirror = m - k - (U::kW - 1);
    const auto zk = U::Load(z + 2 * k);
    const auto c = U::Conj(U::Reverse(U::Load(z + 2 * mirror)));
    const auto e = U::Half(U::Add(zk, c));
    const auto u = U::Half(U::template Mul<false>(U::Sub(zk, c), U::LoadTw(wr + 2 * k, wi + 2 * k)));
    U::Store(out + 2 * k, U::SubI(e, u));
    U::Store(out + 2 * mirror, U::Reverse(U::Conj(U::AddI(e, u))));
}

template <class V>
void RealSplit(const float* z, const float* wr, const float* wi, int m, float* out)
{
    out[0] = z[0] + z[1];
    out[1] = 0.0f;
    out[2 * m] = z[0] - z[1];
    out[2 * m + 1] = 0.0f;
    ForEachMirrorPair<V>(m, [&]<class U>(int k) { SplitPair<U>(z, wr, wi, m, k, out); });
}

// The inverse: with c = conj(X[m - k]), e = X[k] + c and o = conj(w^k)
// (X[k] - c): z[k] = e + i o and z[m - k] = conj(e - i o).
template <class U>
void JoinPair(const float* in, const float* wr, const float* wi, int m, int k, float* z)
{
    const int mirror = m - k - (U::kW - 1);
    const auto x = U::Load(in + 2 * k);
    const auto c = U::Conj(U::Reverse(U::Load(in + 2 * mirror)));
    const auto e = U::Add(x, c);
    const auto o = U::template Mul<true>(U::Sub(x, c), U::LoadTw(wr + 2 * k, wi + 2 * k));
    // At k = m / 2 both land on one bin: z[k] is the one that holds.
    U::Store(z + 2 * mirror, U::Reverse(U::Conj(U::SubI(e, o))));
    U::Store(z + 2 * k, U::AddI(e, o));
}

template <class V>
void RealJoin(const float* in, const float* wr, const float* wi, int m, float* z)
{
    const float a = in[0], b = in[2 * m];
    z[0] = a + b;
    z[1] = a - b;
    ForEachMirrorPair<V>(m, [&]<class U>(int k) { JoinPair<U>(in, wr, wi, m, k, z); });
}

template <class V>
constexpr Passes MakePasses(const char* name)
{
    return {Transform<V, false>, Transform<V, true>, RealSplit<V>, RealJoin<V>, name};
}

}  // namespace
}  // namespace velmora::dsp::fft_kernels
