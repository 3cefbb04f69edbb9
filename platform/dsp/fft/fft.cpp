// Stockham autosort transform: radix-4 stages (and one radix-2 stage for odd
// powers of two) ping-ponging between the output and a work buffer, so there
// is no bit-reversal pass and every stage reads and writes contiguously.
#include "fft.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_FFT_SSE 1
#endif

namespace velmora::dsp {

namespace {

constexpr int kMaxComplexLog2 = 22;

int Log2Exact(int n)
{
    if (n < 1 || (n & (n - 1)) != 0)
        return -1;
    int l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

#ifdef VELMORA_FFT_SSE
// a * w for two complex numbers per vector; kConj multiplies by conj(w).
template <bool kConj>
inline __m128 MulComplex(__m128 a, __m128 wr, __m128 wi)
{
    const __m128 sign = kConj ? _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0))
                              : _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    __m128 swapped = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_add_ps(_mm_mul_ps(a, wr), _mm_mul_ps(_mm_xor_ps(swapped, sign), wi));
}

// i * z for two complex numbers per vector.
inline __m128 MulI(__m128 z)
{
    const __m128 sign = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    return _mm_xor_ps(_mm_shuffle_ps(z, z, _MM_SHUFFLE(2, 3, 0, 1)), sign);
}
#endif

}  // namespace

int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

bool ComplexFft::Init(int size)
{
    int l = Log2Exact(size);
    if (l < 1 || l > kMaxComplexLog2) {
        size_ = 0;
        twiddles_.clear();
        work_.clear();
        return false;
    }
    size_ = size;
    twiddles_.clear();
    // Stage lengths n = size, size / 4, ... down to 4; each keeps three
    // separate rows (w, w^2, w^3) so two consecutive p load as one vector.
    for (int n = size; n >= 4; n /= 4) {
        int quarter = n / 4;
        size_t base = twiddles_.size();
        twiddles_.resize(base + 6 * static_cast<size_t>(quarter));
        float* rows = twiddles_.data() + base;
        for (int p = 0; p < quarter; ++p) {
            for (int m = 1; m <= 3; ++m) {
                // long double keeps the large tables accurate to the last bit of float.
                long double angle = -2.0L * 3.14159265358979323846264338327950288L * static_cast<long double>(m) * p /
                                    n;
                float* row = rows + 2 * static_cast<size_t>(quarter) * (m - 1);
                row[2 * p] = static_cast<float>(std::cos(angle));
                row[2 * p + 1] = static_cast<float>(std::sin(angle));
            }
        }
    }
    work_.assign(2 * static_cast<size_t>(size), 0.0f);
    return true;
}

void ComplexFft::Forward(const FftComplex* in, FftComplex* out)
{
    if (size_ == 0)
        return;
    Run<false>(reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out));
}

void ComplexFft::Inverse(const FftComplex* in, FftComplex* out)
{
    if (size_ == 0)
        return;
    Run<true>(reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out));
}

template <bool kInverse>
void ComplexFft::Run(const float* in, float* out)
{
    const int total = size_;
    int stages = 0;
    for (int n = total; n >= 4; n /= 4)
        ++stages;
    const bool radix2 = (Log2Exact(total) & 1) != 0;
    if (radix2)
        ++stages;

    float* work = work_.data();
    // Stage k writes to out when (stages - 1 - k) is even, so the last lands
    // in out; an in-place call first moves the input out of the way.
    float* dst = ((stages - 1) % 2 == 0) ? out : work;
    const float* src = in;
    if (src == dst) {
        std::memcpy(work, in, sizeof(float) * 2 * total);
        src = work;
        dst = out;
    }

    const float* tw = twiddles_.data();
    int s = 1;
    for (int n = total; n >= 4; n /= 4) {
        const int quarter = n / 4;
        const float* w1 = tw;
        const float* w2 = tw + 2 * quarter;
        const float* w3 = tw + 4 * quarter;
        tw += 6 * quarter;
        const size_t qs = static_cast<size_t>(quarter) * s;  // distance between a, b, c, d
#ifdef VELMORA_FFT_SSE
        if (s == 1 && quarter >= 2) {
            for (int p = 0; p < quarter; p += 2) {
                __m128 a = _mm_loadu_ps(src + 2 * p);
                __m128 b = _mm_loadu_ps(src + 2 * (p + qs));
                __m128 c = _mm_loadu_ps(src + 2 * (p + 2 * qs));
                __m128 d = _mm_loadu_ps(src + 2 * (p + 3 * qs));
                __m128 apc = _mm_add_ps(a, c), amc = _mm_sub_ps(a, c);
                __m128 bpd = _mm_add_ps(b, d), jbmd = MulI(_mm_sub_ps(b, d));
                __m128 y0 = _mm_add_ps(apc, bpd);
                __m128 t1 = kInverse ? _mm_add_ps(amc, jbmd) : _mm_sub_ps(amc, jbmd);
                __m128 t2 = _mm_sub_ps(apc, bpd);
                __m128 t3 = kInverse ? _mm_sub_ps(amc, jbmd) : _mm_add_ps(amc, jbmd);
                __m128 v1 = _mm_loadu_ps(w1 + 2 * p), v2 = _mm_loadu_ps(w2 + 2 * p), v3 = _mm_loadu_ps(w3 + 2 * p);
                __m128 y1 = MulComplex<kInverse>(t1, _mm_shuffle_ps(v1, v1, _MM_SHUFFLE(2, 2, 0, 0)),
                                                 _mm_shuffle_ps(v1, v1, _MM_SHUFFLE(3, 3, 1, 1)));
                __m128 y2 = MulComplex<kInverse>(t2, _mm_shuffle_ps(v2, v2, _MM_SHUFFLE(2, 2, 0, 0)),
                                                 _mm_shuffle_ps(v2, v2, _MM_SHUFFLE(3, 3, 1, 1)));
                __m128 y3 = MulComplex<kInverse>(t3, _mm_shuffle_ps(v3, v3, _MM_SHUFFLE(2, 2, 0, 0)),
                                                 _mm_shuffle_ps(v3, v3, _MM_SHUFFLE(3, 3, 1, 1)));
                float* o = dst + 8 * p;
                _mm_storeu_ps(o, _mm_movelh_ps(y0, y1));
                _mm_storeu_ps(o + 4, _mm_movelh_ps(y2, y3));
                _mm_storeu_ps(o + 8, _mm_movehl_ps(y1, y0));
                _mm_storeu_ps(o + 12, _mm_movehl_ps(y3, y2));
            }
        } else if (s >= 2) {
            for (int p = 0; p < quarter; ++p) {
                __m128 w1r = _mm_set1_ps(w1[2 * p]), w1i = _mm_set1_ps(w1[2 * p + 1]);
                __m128 w2r = _mm_set1_ps(w2[2 * p]), w2i = _mm_set1_ps(w2[2 * p + 1]);
                __m128 w3r = _mm_set1_ps(w3[2 * p]), w3i = _mm_set1_ps(w3[2 * p + 1]);
                const float* x0 = src + 2 * static_cast<size_t>(s) * p;
                float* y = dst + 2 * static_cast<size_t>(s) * 4 * p;
                if (p == 0) {
                    for (int q = 0; q < s; q += 2) {
                        __m128 a = _mm_loadu_ps(x0 + 2 * q);
                        __m128 b = _mm_loadu_ps(x0 + 2 * (q + qs));
                        __m128 c = _mm_loadu_ps(x0 + 2 * (q + 2 * qs));
                        __m128 d = _mm_loadu_ps(x0 + 2 * (q + 3 * qs));
                        __m128 apc = _mm_add_ps(a, c), amc = _mm_sub_ps(a, c);
                        __m128 bpd = _mm_add_ps(b, d), jbmd = MulI(_mm_sub_ps(b, d));
                        _mm_storeu_ps(y + 2 * q, _mm_add_ps(apc, bpd));
                        _mm_storeu_ps(y + 2 * (q + s), kInverse ? _mm_add_ps(amc, jbmd) : _mm_sub_ps(amc, jbmd));
                        _mm_storeu_ps(y + 2 * (q + 2 * s), _mm_sub_ps(apc, bpd));
                        _mm_storeu_ps(y + 2 * (q + 3 * s), kInverse ? _mm_sub_ps(amc, jbmd) : _mm_add_ps(amc, jbmd));
                    }
                    continue;
                }
                for (int q = 0; q < s; q += 2) {
                    __m128 a = _mm_loadu_ps(x0 + 2 * q);
                    __m128 b = _mm_loadu_ps(x0 + 2 * (q + qs));
                    __m128 c = _mm_loadu_ps(x0 + 2 * (q + 2 * qs));
                    __m128 d = _mm_loadu_ps(x0 + 2 * (q + 3 * qs));
                    __m128 apc = _mm_add_ps(a, c), amc = _mm_sub_ps(a, c);
                    __m128 bpd = _mm_add_ps(b, d), jbmd = MulI(_mm_sub_ps(b, d));
                    __m128 t1 = kInverse ? _mm_add_ps(amc, jbmd) : _mm_sub_ps(amc, jbmd);
                    __m128 t3 = kInverse ? _mm_sub_ps(amc, jbmd) : _mm_add_ps(amc, jbmd);
                    _mm_storeu_ps(y + 2 * q, _mm_add_ps(apc, bpd));
                    _mm_storeu_ps(y + 2 * (q + s), MulComplex<kInverse>(t1, w1r, w1i));
                    _mm_storeu_ps(y + 2 * (q + 2 * s), MulComplex<kInverse>(_mm_sub_ps(apc, bpd), w2r, w2i));
                    _mm_storeu_ps(y + 2 * (q + 3 * s), MulComplex<kInverse>(t3, w3r, w3i));
                }
            }
        } else
#endif
        {
            for (int p = 0; p < quarter; ++p) {
                const float w1r = w1[2 * p], w1i = kInverse ? -w1[2 * p + 1] : w1[2 * p + 1];
                const float w2r = w2[2 * p], w2i = kInverse ? -w2[2 * p + 1] : w2[2 * p + 1];
                const float w3r = w3[2 * p], w3i = kInverse ? -w3[2 * p + 1] : w3[2 * p + 1];
                for (int q = 0; q < s; ++q) {
                    const float* a = src + 2 * (q + static_cast<size_t>(s) * p);
                    const float* b = a + 2 * qs;
                    const float* c = b + 2 * qs;
                    const float* d = c + 2 * qs;
                    float apcr = a[0] + c[0], apci = a[1] + c[1];
                    float amcr = a[0] - c[0], amci = a[1] - c[1];
                    float bpdr = b[0] + d[0], bpdi = b[1] + d[1];
                    // i (b - d)
                    float jr = -(b[1] - d[1]), ji = b[0] - d[0];
                    if (kInverse) {
                        jr = -jr;
                        ji = -ji;
                    }
                    float t1r = amcr - jr, t1i = amci - ji;
                    float t2r = apcr - bpdr, t2i = apci - bpdi;
                    float t3r = amcr + jr, t3i = amci + ji;
                    float* y = dst + 2 * (q + static_cast<size_t>(s) * 4 * p);
                    y[0] = apcr + bpdr;
                    y[1] = apci + bpdi;
                    y[2 * s] = t1r * w1r - t1i * w1i;
                    y[2 * s + 1] = t1r * w1i + t1i * w1r;
                    y[4 * s] = t2r * w2r - t2i * w2i;
                    y[4 * s + 1] = t2r * w2i + t2i * w2r;
                    y[6 * s] = t3r * w3r - t3i * w3i;
                    y[6 * s + 1] = t3r * w3i + t3i * w3r;
                }
            }
        }
        s *= 4;
        src = dst;
        dst = (dst == out) ? work : out;
    }
    if (radix2) {
        // Final stage of length 2 with stride s = total / 2.
        int q = 0;
#ifdef VELMORA_FFT_SSE
        for (; q + 2 <= s; q += 2) {
            __m128 a = _mm_loadu_ps(src + 2 * q);
            __m128 b = _mm_loadu_ps(src + 2 * (q + s));
            _mm_storeu_ps(dst + 2 * q, _mm_add_ps(a, b));
            _mm_storeu_ps(dst + 2 * (q + s), _mm_sub_ps(a, b));
        }
#endif
        for (; q < s; ++q) {
            float ar = src[2 * q], ai = src[2 * q + 1];
            float br = src[2 * (q + s)], bi = src[2 * (q + s) + 1];
            dst[2 * q] = ar + br;
            dst[2 * q + 1] = ai + bi;
            dst[2 * (q + s)] = ar - br;
            dst[2 * (q + s) + 1] = ai - bi;
        }
    }
}

bool RealFft::Init(int size)
{
    int l = Log2Exact(size);
    if (l < 2 || l > kMaxComplexLog2 + 1 || !half_.Init(size / 2)) {
        size_ = 0;
        twiddles_.clear();
        work_.clear();
        return false;
    }
    size_ = size;
    twiddles_.resize(size / 4 + 1);
    for (int k = 0; k <= size / 4; ++k) {
        long double angle = -2.0L * 3.14159265358979323846264338327950288L * k / size;
        twiddles_[k] = FftComplex(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
    }
    work_.assign(size / 2, FftComplex());
    return true;
}

// The even and odd samples travel as the real and imaginary parts of one
// half-length complex transform; the pass below separates their spectra.
void RealFft::Forward(const float* in, FftComplex* out)
{
    if (size_ == 0)
        return;
    const int m = size_ / 2;
    half_.Forward(reinterpret_cast<const FftComplex*>(in), work_.data());
    const FftComplex* z = work_.data();
    out[0] = FftComplex(z[0].real() + z[0].imag(), 0.0f);
    out[m] = FftComplex(z[0].real() - z[0].imag(), 0.0f);
    for (int k = 1; k <= m / 2; ++k) {
        const float zr = z[k].real(), zi = z[k].imag();
        const float cr = z[m - k].real(), ci = -z[m - k].imag();  // conj(Z[m - k])
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        // o = (Z[k] - conj(Z[m - k])) * (-i / 2)
        const float or_ = 0.5f * (zi - ci), oi = -0.5f * (zr - cr);
        const float wr = twiddles_[k].real(), wi = twiddles_[k].imag();
        const float tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
        out[k] = FftComplex(er + tr, ei + ti);
        out[m - k] = FftComplex(er - tr, -(ei - ti));
    }
}

void RealFft::Inverse(const FftComplex* in, float* out)
{
    if (size_ == 0)
        return;
    const int m = size_ / 2;
    FftComplex* z = work_.data();
    {
        const float a = in[0].real(), b = in[m].real();
        z[0] = FftComplex(a + b, a - b);
    }
    for (int k = 1; k <= m / 2; ++k) {
        const float xr = in[k].real(), xi = in[k].imag();
        const float cr = in[m - k].real(), ci = -in[m - k].imag();  // conj(X[m - k])
        const float er = xr + cr, ei = xi + ci;
        const float dr = xr - cr, di = xi - ci;
        // o = conj(w) * d
        const float wr = twiddles_[k].real(), wi = twiddles_[k].imag();
        const float or_ = wr * dr + wi * di, oi = wr * di - wi * dr;
        // Z[k] = e + i o; Z[m - k] = conj(e) + i conj(o)
        z[k] = FftComplex(er - oi, ei + or_);
        if (k != m - k)
            z[m - k] = FftComplex(er + oi, -ei + or_);
    }
    half_.Inverse(z, reinterpret_cast<FftComplex*>(out));
}

}  // namespace velmora::dsp
