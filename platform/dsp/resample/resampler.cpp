#include "resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "resample_kernels.h"

namespace velmora::dsp {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFixedOne = 4294967296.0;  // 2^32
constexpr uint64_t kOne = uint64_t(1) << 32;
constexpr double kTransition = 0.09;  // transition band, fraction of the lower rate
constexpr double kMaxAttenuationDb = 100.0;
// Floats after the last channel's history that the kernels may read (and
// ignore) past the taps they use.
constexpr size_t kReadPast = 32;

// Room for `floats` of history and the floats read past it. Only those are
// cleared: every other float is written before the filter reads it.
std::unique_ptr<float[]> NewHistory(size_t floats)
{
    std::unique_ptr<float[]> h(new float[floats + kReadPast]);
    std::fill_n(h.get() + floats, kReadPast, 0.0f);
    return h;
}

double KaiserBeta(double a)
{
    if (a > 50.0)
        return 0.1102 * (a - 8.7);
    if (a > 21.0)
        return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.0;
}

int RoundUp8(int n) { return (n + 7) & ~7; }

}  // namespace

Resampler::Resampler() = default;
Resampler::~Resampler() = default;

bool Resampler::configure(int channels, const Design& design)
{
    if (channels < 1 || channels > kMaxChannels)
        return false;
    channels_ = channels;
    design_ = design;
    design_.taps = std::clamp(design_.taps, kMinTaps, kMaxTaps) & ~1;
    kernels_ = &resample_kernels::Get();
    ratio_ = 1.0;
    step_ = uint64_t(1) << 32;
    updatePeriod();
    designRatio_ = 1.0;
    hist_.reset();
    cap_ = 0;
    rebuildTable();
    clear();
    return true;
}

// The filter's length and shape for the design and decimation factor.
struct Resampler::Shape {
    double beta = 0, fc = 0, half = 0;
};

Resampler::Shape Resampler::shape() const
{
    const double decim = std::max(1.0, designRatio_);
    const int order = design_.taps - 1;
    double df = kTransition;
    double atten = 7.95 + 2.285 * 2 * kPi * df * order;
    if (atten > kMaxAttenuationDb) {
        atten = kMaxAttenuationDb;
        df = (atten - 7.95) / (2.285 * 2 * kPi * order);
    }
    return {KaiserBeta(atten), (0.5 - df * 0.5) / decim, design_.taps * decim * 0.5};  // fc: -6 dB, per input frame
}

void Resampler::rebuildTable()
{
    if (!design_.bandLimited) {
        tapsUsed_ = 4;  // Catmull-Rom weights for frames ip-1 .. ip+2
        behind_ = 1;
        rows_ = 256;
        tapsPad_ = 8;
    } else {
        const double decim = std::max(1.0, designRatio_);
        tapsUsed_ = 2 * int(std::ceil(shape().half));
        behind_ = tapsUsed_ / 2 - 1;
        tapsPad_ = RoundUp8(tapsUsed_);
        // Coarser phase steps suffice for a lower cutoff: the interpolation error
        // falls with the cube of the cutoff and the square of the step.
        rows_ = decim <= 1.0 ? 256 : std::max(32, int(256.0 / decim));
    }
    ahead_ = tapsPad_ - behind_ - 1;
    keep_ = std::max(behind_, design_.bandLimited ? 4 * design_.taps : behind_);
    // At a unit ratio on the sample grid the output is a copy: the
    // coefficients wait until a ratio needs them.
    tableReady_ = false;
    if (step_ != kOne || frac_ != 0)
        fillTable();

    // A longer filter may look further back than the history kept so far:
    // extend the history with silence in front.
    if (cap_ > 0 && ip_ - behind_ < base_) {
        const size_t shift = size_t(base_ - (ip_ - behind_));
        ensureCapacity(shift);  // nothing to compact: all history is still needed
        const size_t live = size_t(written_ - base_);
        for (int c = 0; c < channels_; ++c) {
            float* ch = &hist_[size_t(c) * cap_];
            std::memmove(ch + shift, ch, live * sizeof(float));
            std::fill(ch, ch + shift, 0.0f);
        }
        base_ -= int64_t(shift);
    }
}

void Resampler::fillTable()
{
    table_.assign(size_t(rows_ + 1) * tapsPad_, 0.0f);
    if (!design_.bandLimited) {
        // Tabulated finely enough that interpolating between rows is exact
        // to float precision.
        for (int p = 0; p <= rows_; ++p) {
            const double f = double(p) / rows_, f2 = f * f, f3 = f2 * f;
            float* row = &table_[size_t(p) * tapsPad_];
            row[0] = float(0.5 * (-f3 + 2 * f2 - f));
            row[1] = float(0.5 * (3 * f3 - 5 * f2 + 2));
            row[2] = float(0.5 * (-3 * f3 + 4 * f2 + f));
            row[3] = float(0.5 * (f3 - f2));
        }
    } else {
        const Shape sh = shape();
        const double i0beta = resample_kernels::BesselI0(sh.beta);
        // Per row: the sinc and the window's Bessel argument of every tap
        // inside the window, the Bessel values of all of them at once, then
        // the taps in order.
        std::vector<double> row(tapsUsed_), sinc(tapsUsed_), arg(tapsUsed_), window(tapsUsed_);
        std::vector<int> inside(tapsUsed_);
        for (int p = 0; p <= rows_; ++p) {
            const double f = double(p) / rows_;
            int n = 0;
            for (int k = 0; k < tapsUsed_; ++k) {
                const double tau = double(k - behind_) - f;
                if (std::fabs(tau) < sh.half) {
                    const double x = 2.0 * sh.fc * tau;
                    const double r = tau / sh.half;
                    sinc[size_t(n)] = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
                    arg[size_t(n)] = sh.beta * std::sqrt(std::max(0.0, 1.0 - r * r));
                    inside[size_t(n++)] = k;
                }
            }
            kernels_->besselI0(arg.data(), n, window.data());
            std::fill(row.begin(), row.end(), 0.0);
            for (int i = 0; i < n; ++i)
                row[size_t(inside[size_t(i)])] = 2.0 * sh.fc * sinc[size_t(i)] * window[size_t(i)] / i0beta;
            double sum = 0.0;
            for (int k = 0; k < tapsUsed_; ++k)
                sum += row[size_t(k)];
            // Unit gain at DC in every phase: no modulation of the level by the phase.
            float* out = &table_[size_t(p) * tapsPad_];
            for (int k = 0; k < tapsUsed_; ++k)
                out[k] = float(row[k] / sum);
        }
    }
    delta_.assign(table_.size(), 0.0f);
    for (int p = 0; p < rows_; ++p)
        for (int k = 0; k < tapsPad_; ++k)
            delta_[size_t(p) * tapsPad_ + k] = table_[size_t(p + 1) * tapsPad_ + k] - table_[size_t(p) * tapsPad_ + k];
    phaseRows_.assign(size_t(kMaxPeriod) * size_t(tapsPad_), 0.0f);
    tableReady_ = true;
}

void Resampler::setRatio(double inputPerOutput)
{
    if (!(inputPerOutput > 0.0))
        return;  // also rejects NaN
    const double r = std::clamp(inputPerOutput, 1.0 / 64.0, 64.0);
    step_ = uint64_t(std::llround(r * kFixedOne));
    ratio_ = double(step_) / kFixedOne;  // the ratio actually stepped
    updatePeriod();
    if (channels_ == 0)
        return;
    const double decim = std::max(1.0, r);
    // Rebuild only when the cutoff would alias (too high) or lose more than 1 %
    // of the band (too low); the margin keeps small glides from rebuilding.
    if (design_.bandLimited && (decim > designRatio_ || decim < designRatio_ / 1.01)) {
        designRatio_ = decim > 1.0 ? decim * 1.004 : 1.0;
        rebuildTable();
    }
    if (!tableReady_ && step_ != kOne)
        fillTable();
}

void Resampler::updatePeriod()
{
    const uint32_t frac = uint32_t(step_);
    period_ = frac == 0 ? 1 : 0;
    for (int p = 2; p <= kMaxPeriod && period_ == 0; p *= 2)
        if (uint32_t(frac * uint32_t(p)) == 0)
            period_ = p;
}

void Resampler::ensureCapacity(size_t frames)
{
    size_t live = size_t(written_ - base_);
    if (live + frames <= cap_)
        return;
    // Drop history the filter no longer needs.
    const int64_t keepFrom = std::min(ip_ - keep_, written_);
    if (keepFrom > base_) {
        const size_t dead = size_t(keepFrom - base_);
        live -= dead;
        for (int c = 0; c < channels_; ++c) {
            float* ch = &hist_[size_t(c) * cap_];
            std::memmove(ch, ch + dead, live * sizeof(float));
        }
        base_ = keepFrom;
        if (live + frames <= cap_ && live <= cap_ / 2)
            return;
    }
    // Four times the room: a stream's first blocks grow the history in few
    // steps, each a fresh buffer, of which only what is written gets touched.
    const size_t newCap = std::max<size_t>(std::max(cap_ * 4, live + frames), 1024);
    std::unique_ptr<float[]> grown = NewHistory(newCap * size_t(channels_));
    for (int c = 0; c < channels_; ++c)
        std::memcpy(&grown[size_t(c) * newCap], &hist_[size_t(c) * cap_], live * sizeof(float));
    hist_ = std::move(grown);
    cap_ = newCap;
}

void Resampler::put(const float* in, size_t frames)
{
    if (flushed_ || frames == 0 || channels_ == 0)
        return;
    ensureCapacity(frames);
    const size_t pos = size_t(written_ - base_);
    if (channels_ == 2) {
        float* l = &hist_[pos];
        float* r = &hist_[cap_ + pos];
        for (size_t i = 0; i < frames; ++i) {
            l[i] = in[2 * i];
            r[i] = in[2 * i + 1];
        }
    } else {
        for (int c = 0; c < channels_; ++c) {
            float* dst = &hist_[size_t(c) * cap_ + pos];
            const float* src = in + c;
            for (size_t i = 0; i < frames; ++i)
                dst[i] = src[i * size_t(channels_)];
        }
    }
    written_ += int64_t(frames);
    inputEnd_ += int64_t(frames);
}

void Resampler::putSilence(size_t frames)
{
    if (flushed_ || frames == 0 || channels_ == 0)
        return;
    ensureCapacity(frames);
    const size_t pos = size_t(written_ - base_);
    for (int c = 0; c < channels_; ++c)
        std::fill_n(&hist_[size_t(c) * cap_ + pos], frames, 0.0f);
    written_ += int64_t(frames);
    inputEnd_ += int64_t(frames);
}

int64_t Resampler::lastIp() const
{
    int64_t last = written_ - 1 - ahead_;
    if (flushed_)
        last = std::min(last, inputEnd_ - 1);
    return last;
}

int64_t Resampler::lastCopy() const
{
    int64_t last = written_ - 1;
    if (flushed_)
        last = std::min(last, inputEnd_ - 1);
    return last;
}

uint64_t Resampler::realignStep(uint32_t frac)
{
    // Unit ratio off the sample grid: run up to 0.1 % fast until the next
    // frame lands on the grid, after which output is a plain copy again.
    constexpr uint64_t kMaxNudge = uint64_t(1) << 22;
    return kOne + std::min<uint64_t>(kOne - frac, kMaxNudge);
}

size_t Resampler::available() const
{
    if (channels_ == 0)
        return 0;
    if (step_ == kOne) {
        int64_t ip = ip_;
        uint32_t frac = frac_;
        size_t count = 0;
        const int64_t last = lastIp();
        while (frac != 0) {
            if (ip > last)
                return count;
            const uint64_t f = uint64_t(frac) + realignStep(frac);
            ip += int64_t(f >> 32);
            frac = uint32_t(f);
            ++count;
        }
        const int64_t lc = lastCopy();
        return count + (ip <= lc ? size_t(lc - ip + 1) : 0);
    }
    const int64_t last = lastIp();
    if (ip_ > last)
        return 0;
    const uint64_t d = uint64_t(std::min<int64_t>(last + 1 - ip_, int64_t(1) << 30));
    const uint64_t num = (d << 32) - frac_;
    return size_t((num + step_ - 1) / step_);
}

size_t Resampler::inputFramesFor(size_t outFrames) const
{
    if (outFrames == 0 || flushed_ || channels_ == 0)
        return 0;
    if (step_ == kOne) {
        const size_t avail = available();
        if (avail >= outFrames)
            return 0;
        return outFrames - avail + (frac_ != 0 ? size_t(ahead_) : 0);
    }
    const unsigned __int128 t = (unsigned __int128)frac_ + (unsigned __int128)step_ * (outFrames - 1);
    const int64_t ipLast = ip_ + int64_t(t >> 32);
    const int64_t need = ipLast + ahead_ + 1 - written_;
    return need > 0 ? size_t(need) : 0;
}

size_t Resampler::receive(float* out, size_t maxFrames)
{
    if (channels_ == 0 || out == nullptr)
        return 0;
    const int ch = channels_;
    const float* table = table_.data();
    const float* delta = delta_.data();
    const float* hist = hist_.get();
    const int pad = tapsPad_;
    const uint64_t rows = uint64_t(rows_);
    const int64_t last = lastIp();
    size_t j = 0;
    while (j < maxFrames) {
        if (step_ == kOne && frac_ == 0) {
            // Unit ratio on the sample grid: a plain copy, no look-ahead needed.
            const int64_t lc = lastCopy();
            if (ip_ > lc)
                break;
            const size_t n = std::min(maxFrames - j, size_t(lc - ip_ + 1));
            const size_t pos = size_t(ip_ - base_);
            float* o = out + j * size_t(ch);
            if (ch == 2) {
                const float* l = &hist_[pos];
                const float* r = &hist_[cap_ + pos];
                for (size_t i = 0; i < n; ++i) {
                    o[2 * i] = l[i];
                    o[2 * i + 1] = r[i];
                }
            } else {
                for (int c = 0; c < ch; ++c) {
                    const float* src = &hist_[size_t(c) * cap_ + pos];
                    for (size_t i = 0; i < n; ++i)
                        o[i * size_t(ch) + c] = src[i];
                }
            }
            ip_ += int64_t(n);
            j += n;
            break;
        }
        if (ip_ > last)
            break;
        if (step_ != kOne) {
            // Constant step: one batch for everything the input allows.
            const size_t n = std::min(maxFrames - j, available());
            resample_kernels::Batch b{table, delta, pad, uint32_t(rows),      hist + (ip_ - behind_ - base_), cap_,
                                      frac_, step_, n,   out + j * size_t(ch)};
            if (period_ > 0 && n > size_t(period_)) {
                uint32_t f = frac_;
                for (int i = 0; i < period_; ++i) {
                    size_t p0;
                    float a;
                    resample_kernels::Phase(f, uint32_t(rows), &p0, &a);
                    kernels_->interpRow(table + p0 * pad, delta + p0 * pad, a, pad, &phaseRows_[size_t(i) * pad]);
                    const uint64_t next = uint64_t(f) + step_;
                    advance_[i] = uint32_t(next >> 32);
                    f = uint32_t(next);
                }
                b.coef = phaseRows_.data();
                b.advance = advance_;
                b.period = period_;
            }
            ip_ += kernels_->batch(b, ch);
            frac_ = b.frac;
            j += n;
            break;
        }
        size_t p0;
        float a;
        resample_kernels::Phase(frac_, uint32_t(rows), &p0, &a);
        const float* x = hist + (ip_ - behind_ - base_);
        kernels_->interpDot(table + p0 * pad, delta + p0 * pad, a, x, cap_, ch, pad, out + j * size_t(ch));
        const uint64_t f = uint64_t(frac_) + (step_ == kOne ? realignStep(frac_) : step_);
        ip_ += int64_t(f >> 32);
        frac_ = uint32_t(f);
        ++j;
    }
    return j;
}

bool Resampler::identity() const
{
    return channels_ != 0 && step_ == kOne && frac_ == 0 && ip_ >= written_ && !flushed_;
}

void Resampler::prime(const float* interleaved, size_t frames)
{
    clear();
    put(interleaved, frames);
    ip_ = written_;
    inputEnd_ = written_;
}

void Resampler::flush()
{
    if (flushed_ || channels_ == 0)
        return;
    const int64_t end = inputEnd_;
    putSilence(size_t(ahead_) + 1);
    inputEnd_ = end;
    flushed_ = true;
}

void Resampler::clear()
{
    if (channels_ == 0)
        return;
    if (cap_ < size_t(keep_) + 1024) {
        cap_ = size_t(keep_) + 1024;
        hist_ = NewHistory(cap_ * size_t(channels_));
    }
    // Silence before the first frame, so the first outputs need no special case.
    for (int c = 0; c < channels_; ++c)
        std::fill_n(&hist_[size_t(c) * cap_], keep_, 0.0f);
    base_ = -keep_;
    written_ = 0;
    inputEnd_ = 0;
    ip_ = 0;
    frac_ = 0;
    flushed_ = false;
}

double Resampler::pendingInputFrames() const
{
    const double t = double(ip_) + double(frac_) / kFixedOne;
    return std::max(0.0, double(inputEnd_) - t);
}

}  // namespace velmora::dsp
