/*
 * Convolves interleaved stereo frames with a stereo impulse response that is split into two
 * uniformly partitioned parts. Build cuts the response into a head of 1024-frame partitions and,
 * past 7168 frames, a tail of 8192-frame partitions, and BuildPart stores each partition's
 * spectrum. Process gathers input frame by frame into each part's block buffers. Once a block is
 * full, ProcessPart transforms it into the part's frequency-domain delay line, sums its products
 * with every stored response spectrum through Accumulate, and overlap-adds the inverse into the
 * output buffers that Process reads over the next block. SetMix and Reset act on the wet/dry gains
 * and histories these steps share.
 */
#include "partitioned_convolver.h"

#include <algorithm>
#include <new>

#include "kernel_variants.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
// Defined only on 64-bit x86 builds; it compiles in the AVX2 kernel and the run-time check that
// chooses it.
#define VELMORA_CONV_X86 1
#endif

namespace velmora::dsp {

namespace {

// Length of a SetMix glide in frames; the step per frame is the change divided by this.
constexpr int kRampFrames = 256;
// Bins are handled in runs of this many, the accumulators of a run staying
// in registers while every partition goes by.
constexpr int kRun = 32;

// The partitions of one side, newest input first: spectrum j of the response
// meets input spectrum (position - j) modulo count.
struct Spectra {
    // line and response each hold count spectra of stride floats, one per partition.
    const float* line;
    const float* response;
    size_t stride;
    int half;  // offset of the imaginary parts
    // Slot in line of the newest input spectrum.
    int position;
    int count;
};

// Calls run once per partition with an input spectrum and the response spectrum it pairs with. For
// example, with position 2 and count 7, j 0..2 read slots 2, 1 and 0, and j 3 reads slot 6, so
// response partition j meets the input block that is j blocks older.
template <class Run>
void ForEachPartition(const Spectra& s, Run run)
{
    for (int j = 0; j < s.count; ++j) {
        int idx = s.position >= j ? s.position - j : s.position + s.count - j;
        run(s.line + size_t(idx) * s.stride, s.response + size_t(j) * s.stride);
    }
}

// Complex multiply-accumulate over all partitions, one run of 32 bins at a time. half is a
// multiple of kRun, so runs never fall short, and padded bins are zero in both line and response,
// so their sums stay zero.
void AccumulatePlain(const Spectra& s, float* ar, float* ai)
{
    for (int k0 = 0; k0 < s.half; k0 += kRun) {
        float re[kRun] = {}, im[kRun] = {};
        ForEachPartition(s, [&](const float* x, const float* h) {
            const float* xr = x + k0;
            const float* xi = x + s.half + k0;
            const float* hr = h + k0;
            const float* hi = h + s.half + k0;
            for (int k = 0; k < kRun; ++k) {
                re[k] += xr[k] * hr[k] - xi[k] * hi[k];
                im[k] += xr[k] * hi[k] + xi[k] * hr[k];
            }
        });
        // The run's totals overwrite ar and ai; nothing carries over between calls.
        std::copy(re, re + kRun, ar + k0);
        std::copy(im, im + kRun, ai + k0);
    }
}

#ifdef VELMORA_CONV_X86
// Computes the same sums as AccumulatePlain, with four 8-float registers covering one 32-bin run.
// It is compiled for AVX2 and FMA by attribute, so it may only run when HasAvx is true.
__attribute__((target("avx2,fma"))) void AccumulateAvx(const Spectra& s, float* ar, float* ai)
{
    for (int k0 = 0; k0 < s.half; k0 += kRun) {
        __m256 r0 = _mm256_setzero_ps(), r1 = r0, r2 = r0, r3 = r0;
        __m256 i0 = r0, i1 = r0, i2 = r0, i3 = r0;
        for (int j = 0; j < s.count; ++j) {
            int idx = s.position >= j ? s.position - j : s.position + s.count - j;
            const float* xr = s.line + size_t(idx) * s.stride + k0;
            const float* xi = xr + s.half;
            const float* hr = s.response + size_t(j) * s.stride + k0;
            const float* hi = hr + s.half;
#define VELMORA_CONV_STEP(n, R, I)                                               \
    {                                                                            \
        __m256 a = _mm256_loadu_ps(xr + 8 * n), b = _mm256_loadu_ps(xi + 8 * n); \
        __m256 c = _mm256_loadu_ps(hr + 8 * n), d = _mm256_loadu_ps(hi + 8 * n); \
        R = _mm256_fnmadd_ps(b, d, _mm256_fmadd_ps(a, c, R));                    \
        I = _mm256_fmadd_ps(b, c, _mm256_fmadd_ps(a, d, I));                     \
    }
            VELMORA_CONV_STEP(0, r0, i0)
            VELMORA_CONV_STEP(1, r1, i1)
            VELMORA_CONV_STEP(2, r2, i2)
            VELMORA_CONV_STEP(3, r3, i3)
#undef VELMORA_CONV_STEP
        }
        // Unaligned stores, since ar + k0 carries no 32-byte alignment guarantee.
        _mm256_storeu_ps(ar + k0, r0);
        _mm256_storeu_ps(ar + k0 + 8, r1);
        _mm256_storeu_ps(ar + k0 + 16, r2);
        _mm256_storeu_ps(ar + k0 + 24, r3);
        _mm256_storeu_ps(ai + k0, i0);
        _mm256_storeu_ps(ai + k0 + 8, i1);
        _mm256_storeu_ps(ai + k0 + 16, i2);
        _mm256_storeu_ps(ai + k0 + 24, i3);
    }
}

bool HasAvx()
{
    // A function-local static, so the CPU is queried once on the first call and the answer is
    // reused.
    static const bool has = CpuHasAvx2(true);
    return has;
}
#endif

void Accumulate(const Spectra& s, float* ar, float* ai)
{
#ifdef VELMORA_CONV_X86
    if (HasAvx())
        return AccumulateAvx(s, ar, ai);
#endif
    AccumulatePlain(s, ar, ai);
}

}  // namespace

bool PartitionedConvolver::BuildPart(Part& part, int size, const float* left, const float* right, int64_t frames)
{
    // Ceiling division: 7168 frames at size 1024 give 7 partitions, and 1025 frames give 2. More
    // than 2^24 partitions is refused.
    const int64_t partitions = (frames + size - 1) / size;
    if (partitions < 1 || partitions > (int64_t(1) << 24))
        return false;
    part.size = size;
    // A 2*size-point real transform yields size + 1 bins, from 0 up to the Nyquist bin.
    part.bins = size + 1;
    // Real parts padded to whole runs of bins.
    const int padded = (part.bins + kRun - 1) / kRun * kRun;
    // Real parts come first, then imaginary parts, each padded: size 1024 gives 1025 bins, 1056
    // padded and a stride of 2112 floats.
    part.stride = 2 * padded;
    // Holds both sides' spectra in one block; delayLine has the same shape, so slot arithmetic is
    // shared with response.
    const size_t spectra = size_t(partitions) * 2 * size_t(part.stride);
    try {
        part.response.assign(spectra, 0.0f);
        part.delayLine.assign(spectra, 0.0f);
        part.inL.assign(size_t(size), 0.0f);
        part.inR.assign(size_t(size), 0.0f);
        part.outL.assign(2 * size_t(size), 0.0f);
        part.outR.assign(2 * size_t(size), 0.0f);
        part.accRe.assign(size_t(padded), 0.0f);
        part.accIm.assign(size_t(padded), 0.0f);
        part.time.assign(2 * size_t(size), 0.0f);
        part.spectrum.assign(size_t(part.bins), FftComplex());
    } catch (const std::bad_alloc&) {
        // On allocation failure the part becomes empty, so no partly sized buffers remain.
        part = Part();
        return false;
    }
    // The transform is twice the partition length, so a block times a partition, up to 2*size - 1
    // frames long, fits without wrapping.
    if (!part.fft.Init(2 * size))
        return false;
    for (int side = 0; side < 2; ++side) {
        const float* ir = side == 0 ? left : right;
        for (int64_t j = 0; j < partitions; ++j) {
            const int64_t start = j * size;
            const int64_t count = std::min<int64_t>(size, frames - start);
            // The last partition may be short; the zeroed remainder and the second half pad it.
            std::fill(part.time.begin(), part.time.end(), 0.0f);
            std::copy(ir + start, ir + start + count, part.time.begin());
            part.fft.Forward(part.time.data(), part.spectrum.data());
            float* re = part.response.data() + (size_t(side) * size_t(partitions) + size_t(j)) * size_t(part.stride);
            // Imaginary parts start at half the stride, the padded bin count.
            float* im = re + part.stride / 2;
            for (int k = 0; k < part.bins; ++k) {
                re[k] = part.spectrum[size_t(k)].real();
                im[k] = part.spectrum[size_t(k)].imag();
            }
        }
    }
    part.partitions = int(partitions);
    return true;
}

bool PartitionedConvolver::Build(const float* left, const float* right, int64_t frames)
{
    // Cleared first, so any early return leaves Ready false.
    partitions_ = 0;
    hasTail_ = false;
    if (!left || frames < 1)
        return false;
    // A mono response serves both sides.
    if (!right)
        right = left;
    // Applies the same partition limit BuildPart uses, but to the whole length, before anything is
    // allocated.
    if ((frames + kPartition - 1) / kPartition > (int64_t(1) << 24))
        return false;
    // The head covers at most the first 7168 frames, that is 7 partitions of 1024.
    const int64_t headFrames = std::min<int64_t>(frames, kHeadFrames);
    if (!BuildPart(head_, kPartition, left, right, headFrames))
        return false;
    if (frames > kHeadFrames) {
        // The tail starts 7168 frames in. Its first output is read 8192 frames after its input,
        // which equals 7168 plus the head's 1024-frame lag, so it lines up with the head without
        // extra delay.
        if (!BuildPart(tail_, kLongPartition, left + kHeadFrames, right + kHeadFrames, frames - kHeadFrames)) {
            // Drops the head too, so a failure leaves the object empty.
            head_ = Part();
            return false;
        }
        hasTail_ = true;
    } else {
        // Releases any tail left from an earlier, longer response.
        tail_ = Part();
    }
    // Counted in 1024-frame units over the whole response, head and tail alike.
    partitions_ = int((frames + kPartition - 1) / kPartition);
    // Clears the histories and arms the jump, so the first SetMix applies at once.
    Reset();
    return true;
}

void PartitionedConvolver::ResetPart(Part& part)
{
    // The response spectra stay; only the signal history and the ring position are cleared.
    std::fill(part.delayLine.begin(), part.delayLine.end(), 0.0f);
    std::fill(part.inL.begin(), part.inL.end(), 0.0f);
    std::fill(part.inR.begin(), part.inR.end(), 0.0f);
    std::fill(part.outL.begin(), part.outL.end(), 0.0f);
    std::fill(part.outR.begin(), part.outR.end(), 0.0f);
    part.position = 0;
}

void PartitionedConvolver::Reset()
{
    ResetPart(head_);
    ResetPart(tail_);
    fill_ = 0;
    tailFill_ = 0;
    // The next SetMix sets the gains directly instead of gliding.
    jump_ = true;
    rampLeft_ = 0;
}

void PartitionedConvolver::SetMix(float wet, float dry)
{
    wetTarget_ = wet;
    dryTarget_ = dry;
    if (jump_) {
        wet_ = wet;
        dry_ = dry;
        rampLeft_ = 0;
        jump_ = false;
        return;
    }
    // Compared with the current gains, not the earlier targets, so repeating a value already
    // reached stops any glide.
    if (wet == wet_ && dry == dry_) {
        rampLeft_ = 0;
        return;
    }
    // Linear steps: a wet change from 0 to 1 moves 1/256 per frame.
    wetStep_ = (wet - wet_) / float(kRampFrames);
    dryStep_ = (dry - dry_) / float(kRampFrames);
    rampLeft_ = kRampFrames;
}

void PartitionedConvolver::ProcessPart(Part& part)
{
    const size_t p = size_t(part.partitions);
    const size_t stride = size_t(part.stride);
    const int half = part.stride / 2;
    const int size = part.size;
    // The inverse result is multiplied by 1/(2*size), which is 1/2048 for the head.
    const float scale = 1.0f / float(2 * size);
    for (int side = 0; side < 2; ++side) {
        const std::vector<float>& in = side == 0 ? part.inL : part.inR;
        // The newest block fills the first half and the second half is zeroed, so the circular
        // product equals the linear convolution.
        std::copy(in.begin(), in.end(), part.time.begin());
        std::fill(part.time.begin() + size, part.time.end(), 0.0f);
        part.fft.Forward(part.time.data(), part.spectrum.data());
        float* lineBase = part.delayLine.data() + size_t(side) * p * stride;
        // The new spectrum overwrites the oldest one, which occupied the current position.
        float* slot = lineBase + size_t(part.position) * stride;
        for (int k = 0; k < part.bins; ++k) {
            slot[k] = part.spectrum[size_t(k)].real();
            slot[half + k] = part.spectrum[size_t(k)].imag();
        }
        float* ar = part.accRe.data();
        float* ai = part.accIm.data();
        // position marks the spectrum just stored as the newest for Accumulate.
        Spectra spectra{lineBase,       part.response.data() + size_t(side) * p * stride, stride, half, part.position,
                        part.partitions};
        Accumulate(spectra, ar, ai);
        for (int k = 0; k < part.bins; ++k)
            part.spectrum[size_t(k)] = FftComplex(ar[k], ai[k]);
        part.fft.Inverse(part.spectrum.data(), part.time.data());
        std::vector<float>& out = side == 0 ? part.outL : part.outR;
        // Overlap-add: the first half adds the previous block's spill-over, kept in the upper
        // half, and the upper half is then replaced by this block's spill-over for the next call.
        for (int k = 0; k < size; ++k) {
            out[size_t(k)] = out[size_t(k + size)] + part.time[size_t(k)] * scale;
            out[size_t(k + size)] = part.time[size_t(k + size)] * scale;
        }
    }
    // Advanced once after both sides, since the two sides share the ring position.
    part.position = part.position + 1 == part.partitions ? 0 : part.position + 1;
}

void PartitionedConvolver::Process(float* frames, int count)
{
    // Without a successful Build the frames are left as they are.
    if (!Ready())
        return;
    for (int i = 0; i < count; ++i) {
        const float l = frames[2 * i], r = frames[2 * i + 1];
        // Input goes into the block being gathered, while output is read at the same index from
        // the block computed at the last ProcessPart, so the wet path lags by 1024 frames.
        head_.inL[size_t(fill_)] = l;
        head_.inR[size_t(fill_)] = r;
        float wetL = head_.outL[size_t(fill_)], wetR = head_.outR[size_t(fill_)];
        if (hasTail_) {
            tail_.inL[size_t(tailFill_)] = l;
            tail_.inR[size_t(tailFill_)] = r;
            wetL += tail_.outL[size_t(tailFill_)];
            wetR += tail_.outR[size_t(tailFill_)];
        }
        // Gains move before the frame is mixed; on the final ramp frame they take the target
        // exactly, so rounding leaves no residue.
        if (rampLeft_ > 0) {
            if (--rampLeft_ == 0) {
                wet_ = wetTarget_;
                dry_ = dryTarget_;
            } else {
                wet_ += wetStep_;
                dry_ += dryStep_;
            }
        }
        // l and r were read before these writes, so input and output can share the buffer.
        frames[2 * i] = wet_ * wetL + dry_ * l;
        frames[2 * i + 1] = wet_ * wetR + dry_ * r;
        // Blocks are transformed only after this frame's output was read, because ProcessPart
        // overwrites the output buffers.
        if (++fill_ == kPartition) {
            ProcessPart(head_);
            fill_ = 0;
        }
        if (hasTail_ && ++tailFill_ == kLongPartition) {
            ProcessPart(tail_);
            tailFill_ = 0;
        }
    }
}

}  // namespace velmora::dsp
