// Tables, the choice of variant, and the calls into its passes
// (fft_passes.h has the algorithm).
#include "fft.h"

#include <cmath>
#include <new>

#include "fft_kernels.h"
#include "kernel_variants.h"

namespace velmora::dsp {

namespace {

constexpr int kMaxComplexLog2 = 22;
// Free must give the aligned delete the same alignment as Assign's aligned new.
constexpr size_t kBufferAlignment = 64;

// 8 gives 3; 12, 0 and negatives give -1.
int Log2Exact(int n)
{
    if (n < 1 || (n & (n - 1)) != 0)
        return -1;
    int l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

// exp(-2 pi i k / n) rounded once from long double, so that the large
// tables stay accurate to the last bit of float.
FftComplex Twiddle(long long k, long long n)
{
    const long double angle = -2.0L * 3.14159265358979323846264338327950288L * static_cast<long double>(k) /
                              static_cast<long double>(n);
    return FftComplex(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
}

// Listed widest first. Avx2() and Sse2() give null when the build lacks them; the scalar entry
// always exists.
const KernelVariant<fft_kernels::Passes> (&Variants())[3]
{
    static const KernelVariant<fft_kernels::Passes> list[] = {{"avx2", fft_kernels::Avx2(), CpuHasAvx2(true)},
                                                              {"sse2", fft_kernels::Sse2(), true},
                                                              {"scalar", &fft_kernels::Scalar(), true}};
    return list;
}

// Chosen once, on first use, and returned by reference so ForceKernel can replace it. Objects copy
// it in Init, so a change reaches only objects initialised afterwards.
const fft_kernels::Passes*& Chosen()
{
    static const fft_kernels::Passes* chosen = BestVariant(Variants());
    return chosen;
}

}  // namespace

namespace fft_kernels {

const char* KernelName() { return Chosen()->name; }

bool ForceKernel(const char* name)
{
    const Passes* p = NamedVariant(Variants(), name);
    if (!p)
        return false;
    Chosen() = p;
    return true;
}

}  // namespace fft_kernels

void FftBuffer::Free::operator()(float* p) const { ::operator delete[](p, std::align_val_t(kBufferAlignment)); }

void FftBuffer::Assign(size_t floats)
{
    data_.reset(static_cast<float*>(::operator new[](sizeof(float) * floats, std::align_val_t(kBufferAlignment))));
    for (size_t i = 0; i < floats; ++i)
        data_.get()[i] = 0.0f;
}

// Stops at 2^30 so the shift never overflows: 5 gives 8, 1 or less gives 1, and anything above
// 2^30 gives 2^30.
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
    // Failure leaves the object empty, and Forward and Inverse then return at once.
    if (l < 1 || l > kMaxComplexLog2) {
        size_ = 0;
        passes_ = nullptr;
        twiddles_.clear();
        work_.Assign(0);
        return false;
    }
    size_ = size;
    passes_ = Chosen();
    twiddles_.clear();
    // Tables are appended in the order Transform consumes them. 1024 points gives radix 8 (e =
    // 128), 8 (e = 16), 4 (e = 4), then 4 (e = 1).
    for (int log2 = l; log2 > 0; log2 -= fft_kernels::StageBits(log2)) {
        const int radix = 1 << fft_kernels::StageBits(log2);
        const int n = 1 << log2;
        const int e = n / radix;
        const size_t base = twiddles_.size();
        twiddles_.resize(base + fft_kernels::TwiddleFloats(radix, e));
        float* table = twiddles_.data() + base;
        for (int m = 1; m < radix; ++m) {
            for (int p = 0; p < e; ++p) {
                const FftComplex w = Twiddle(static_cast<long long>(m) * p, n);
                float* at = table + fft_kernels::TwiddleIndex(radix, m, p);
                // Each value is stored twice, with the imaginary parts 8 floats after the real
                // ones, as TwiddleIndex lays them out.
                at[0] = at[1] = w.real();
                at[8] = at[9] = w.imag();
            }
        }
    }
    // Room for size complex points, the buffer the stages ping-pong through.
    work_.Assign(2 * static_cast<size_t>(size));
    return true;
}

void ComplexFft::Forward(const FftComplex* in, FftComplex* out)
{
    if (size_ == 0)
        return;
    passes_->forward(twiddles_.data(), size_, reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out),
                     work_.Data());
}

void ComplexFft::Inverse(const FftComplex* in, FftComplex* out)
{
    if (size_ == 0)
        return;
    passes_->inverse(twiddles_.data(), size_, reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out),
                     work_.Data());
}

bool RealFft::Init(int size)
{
    int l = Log2Exact(size);
    // l >= 2 keeps the half transform at 2 points or more. If half_ cannot initialise, this object
    // is left empty too.
    if (l < 2 || l > kMaxComplexLog2 + 1 || !half_.Init(size / 2)) {
        size_ = 0;
        twiddles_.clear();
        work_.Assign(0);
        return false;
    }
    size_ = size;
    // realSplit reads w^k for k up to size / 4. At 16 points count is 5, and the table holds
    // exp(-2 pi i k / 16) for k = 0..4, real parts then imaginary.
    const int count = size / 4 + 1;
    twiddles_.resize(4 * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const FftComplex w = Twiddle(k, size);
        twiddles_[2 * k] = twiddles_[2 * k + 1] = w.real();
        twiddles_[2 * (count + k)] = twiddles_[2 * (count + k) + 1] = w.imag();
    }
    // Holds z, the size / 2 complex points of the half transform. half_ keeps its own scratch, so
    // the two never overlap.
    work_.Assign(size);
    return true;
}

void RealFft::Forward(const float* in, FftComplex* out)
{
    if (size_ == 0)
        return;
    float* z = work_.Data();
    // Even samples go in as real parts, odd ones as imaginary.
    half_.Forward(reinterpret_cast<const FftComplex*>(in), reinterpret_cast<FftComplex*>(z));
    const int count = size_ / 4 + 1;
    half_.passes_->realSplit(z, twiddles_.data(), twiddles_.data() + 2 * count, size_ / 2,
                             reinterpret_cast<float*>(out));
}

void RealFft::Inverse(const FftComplex* in, float* out)
{
    if (size_ == 0)
        return;
    float* z = work_.Data();
    const int count = size_ / 4 + 1;
    // The inverse half transform then gives even and odd samples interleaved, which is the signal
    // in order.
    half_.passes_->realJoin(reinterpret_cast<const float*>(in), twiddles_.data(), twiddles_.data() + 2 * count,
                            size_ / 2, z);
    half_.Inverse(reinterpret_cast<const FftComplex*>(z), reinterpret_cast<FftComplex*>(out));
}

}  // namespace velmora::dsp
