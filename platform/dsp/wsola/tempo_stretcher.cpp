#include "tempo_stretcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "wsola_kernels.h"

namespace velmora::dsp {
namespace {

// Automatic sequence and seek-window lengths, from the stretch tempo: the
// widely used WSOLA defaults (long sequences for slow tempi, short for fast).
constexpr double kAutoTempoLow = 0.5, kAutoTempoHigh = 2.0;
constexpr double kSeqAtLow = 90.0, kSeqAtHigh = 40.0;
constexpr double kSeekAtLow = 20.0, kSeekAtHigh = 15.0;

double AutoLength(double tempo, double atLow, double atHigh)
{
    const double k = (atHigh - atLow) / (kAutoTempoHigh - kAutoTempoLow);
    const double c = atLow - k * kAutoTempoLow;
    return std::floor(std::clamp(c + k * tempo, atHigh, atLow) + 0.5);  // whole ms
}

// f = m + w (x - m) frame by frame, w rising from 0 by 1 / frames; CH
// channels (0: ch of them). A fixed CH lets the compiler run it in vectors.
template <int CH>
void Crossfade(const float* m, const float* x, int frames, int ch, float* f)
{
    const size_t n = size_t(CH > 0 ? CH : ch);
    const float scale = 1.0f / float(frames);
    for (int i = 0; i < frames; ++i) {
        const float w = float(i) * scale;
        for (size_t c = 0; c < n; ++c) {
            const size_t k = size_t(i) * n + c;
            f[k] = m[k] + w * (x[k] - m[k]);
        }
    }
}

}  // namespace

TempoStretcher::TempoStretcher() = default;
TempoStretcher::~TempoStretcher() = default;

bool TempoStretcher::configure(double sampleRate, int channels)
{
    if (channels < 1 || channels > kMaxChannels)
        return false;
    if (!(sampleRate >= 1000.0 && sampleRate <= 768000.0))
        return false;
    sampleRate_ = sampleRate;
    channels_ = channels;
    const auto& k = wsola_kernels::Get();
    corr4_ = k.corr4;
    corrEnergy_ = k.corrEnergy;
    decim_ = std::max(2, int(std::lround(sampleRate / 11025.0)));
    boxFloats_ = 0;
    configureResamplers();
    overlap_ = 0;
    updateParameters();
    // Room for a few sequences at the slowest automatic settings.
    in_.assign(size_t(sampleRate * 0.5) * size_t(channels), 0.0f);
    clear();
    return true;
}

void TempoStretcher::setOptions(const TempoOptions& o)
{
    TempoOptions n = o;
    n.sequenceMs = n.sequenceMs <= 0.0 ? 0.0 : std::clamp(n.sequenceMs, 10.0, 500.0);
    n.seekWindowMs = n.seekWindowMs <= 0.0 ? 0.0 : std::clamp(n.seekWindowMs, 1.0, 200.0);
    n.overlapMs = std::clamp(std::isfinite(n.overlapMs) ? n.overlapMs : 8.0, 0.0, 100.0);
    n.antiAliasLength = std::clamp(n.antiAliasLength, 8, 128);
    const bool filterChanged = n.antiAliasFilter != options_.antiAliasFilter ||
                               n.antiAliasLength != options_.antiAliasLength;
    options_ = n;
    if (channels_ == 0)
        return;
    // A new filter design starts the resamplers afresh: audio waiting in them
    // is dropped (options are meant to be set before streaming).
    if (filterChanged)
        configureResamplers();
    updateParameters();
}

void TempoStretcher::configureResamplers()
{
    const ResamplerDesign d{2 * options_.antiAliasLength, options_.antiAliasFilter};
    post_.configure(channels_, d);
}

void TempoStretcher::setTempo(double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0.0)
        return;
    tempo_ = std::clamp(ratio, 0.01, 100.0);
    updateParameters();
}

void TempoStretcher::setTempoPercent(double percent)
{
    if (!std::isfinite(percent))
        return;
    setTempo(std::max(0.01, 1.0 + percent / 100.0));
}

void TempoStretcher::setPitchSemitones(double semitones)
{
    if (!std::isfinite(semitones))
        return;
    pitchSemitones_ = std::clamp(semitones, -60.0, 60.0);
    updateParameters();
}

void TempoStretcher::setRate(double factor)
{
    if (!std::isfinite(factor) || factor <= 0.0)
        return;
    rate_ = std::clamp(factor, 0.01, 100.0);
    updateParameters();
}

void TempoStretcher::updateParameters()
{
    if (channels_ == 0)
        return;
    // Overall speed v and pitch factor q; the resampler after the stretch takes
    // q, the WSOLA stage the rest. Resampling last, a pitch change reaches the
    // very next output frame instead of waiting behind a sequence of input
    // already decimated at the old pitch.
    const double q = std::clamp(std::pow(2.0, pitchSemitones_ / 12.0) * rate_, 1.0 / 64.0, 64.0);
    const double v = tempo_ * rate_;
    post_.setRatio(q);
    stretch_ = std::clamp(v / post_.ratio(), 1.0 / 64.0, 128.0);

    const double seqMs = options_.sequenceMs > 0.0 ? options_.sequenceMs : AutoLength(stretch_, kSeqAtLow, kSeqAtHigh);
    const double seekMs = options_.seekWindowMs > 0.0 ? options_.seekWindowMs
                                                      : AutoLength(stretch_, kSeekAtLow, kSeekAtHigh);
    int ovl = int(sampleRate_ * options_.overlapMs / 1000.0);
    ovl = std::max(16, ovl) & ~7;
    // A new overlap applies from the next tail on: the pending crossfade keeps
    // the length of the tail it was cut with, so a change leaves no seam.
    overlap_ = ovl;
    const size_t need = size_t(std::max(overlap_, midFrames_)) * size_t(channels_);
    if (mid_.size() < need)
        mid_.resize(need, 0.0f);
    if (fade_.size() < need)
        fade_.resize(need, 0.0f);
    seq_ = std::max(int(sampleRate_ * seqMs / 1000.0), 2 * overlap_);
    seek_ = std::max(1, int(sampleRate_ * seekMs / 1000.0));
    sizeSearch();
}

void TempoStretcher::clear()
{
    inOff_ = 0;
    inBase_ = 0;
    inEnd_ = 0;
    inPut_ = 0;
    sourcePut_ = 0;
    inPos_ = 0.0;
    first_ = true;
    midFrames_ = 0;
    midSource_ = 0;
    produced_ = 0;
    target_ = -1;
    flushed_ = false;
    post_.clear();
    fadeInDone_ = 0;
    fadeInLength_ = options_.preventClick ? size_t(overlap_) : 0;
}

void TempoStretcher::appendInput(const float* frames, size_t count, bool padding)
{
    const size_t ch = size_t(channels_);
    const size_t live = size_t(inEnd_ - inBase_);
    if ((inOff_ + live + count) * ch > in_.size()) {
        if (inOff_ > 0) {
            std::memmove(in_.data(), in_.data() + inOff_ * ch, live * ch * sizeof(float));
            inOff_ = 0;
        }
        if ((live + count) * ch > in_.size())
            in_.resize(std::max(in_.size() * 2, (live + count) * ch));
    }
    float* dst = in_.data() + (inOff_ + live) * ch;
    if (padding)
        std::fill_n(dst, count * ch, 0.0f);
    else
        std::memcpy(dst, frames, count * ch * sizeof(float));
    inEnd_ += int64_t(count);
}

void TempoStretcher::discardInputBefore(int64_t frame)
{
    frame = std::min(frame, inEnd_);
    if (frame <= inBase_)
        return;
    inOff_ += size_t(frame - inBase_);
    inBase_ = frame;
}

void TempoStretcher::put(const float* interleaved, size_t frames)
{
    if (channels_ == 0 || flushed_ || frames == 0 || interleaved == nullptr)
        return;
    sourcePut_ += int64_t(frames);
    appendInput(interleaved, frames, false);
    inPut_ += int64_t(frames);
    while (processSequence()) {
    }
}

// One WSOLA step: find where the input best continues the last output, emit
// a crossfade into it and the rest of the sequence, keep its tail as mid_.
bool TempoStretcher::processSequence()
{
    const int S = seq_, O = overlap_, W = seek_;
    const size_t ch = size_t(channels_);
    if (!first_ && midFrames_ == 0)
        first_ = true;
    if (target_ >= 0 && produced_ >= target_)
        return false;
    const int64_t base = std::llround(inPos_);
    const double nextPos = inPos_ + stretch_ * double(S - O);
    int64_t lo = base, hi = base;
    if (!first_) {
        lo = std::max(base - W / 2, inBase_);
        hi = std::max(lo, base - W / 2 + W - 1);
    }
    // Enough input for the search and the sequence, and for the next nominal
    // position (so the accounting never runs ahead of the input).
    const int64_t need = std::max(hi + S, int64_t(std::ceil(nextPos)));
    if (inEnd_ < need) {
        if (!flushed_)
            return false;
        appendInput(nullptr, size_t(need - inEnd_), true);
    }

    int64_t start = base;
    if (!first_) {
        if (stretch_ == 1.0 && midSource_ >= lo && midSource_ <= hi)
            start = midSource_;  // unit tempo: the natural continuation is exact
        else
            start = options_.quickSeek ? searchQuick(lo, hi, base) : searchFull(lo, hi, base);
    }

    int64_t limit = S - O;
    if (target_ >= 0)
        limit = std::min<int64_t>(limit, target_ - produced_);
    const float* x = inputAt(start);
    // Crossfade from the last tail (its own length, see updateParameters),
    // then the body of the sequence; the last O frames become the new tail.
    const int L = first_ ? 0 : std::min(midFrames_, S - O);
    if (L > 0) {
        switch (channels_) {
        case 1: Crossfade<1>(mid_.data(), x, L, 1, fade_.data()); break;
        case 2: Crossfade<2>(mid_.data(), x, L, 2, fade_.data()); break;
        default: Crossfade<0>(mid_.data(), x, L, channels_, fade_.data()); break;
        }
    }
    const int64_t a = std::min<int64_t>(L, limit);
    if (a > 0)
        post_.put(fade_.data(), size_t(a));
    const int64_t b = std::min<int64_t>(S - O - L, limit - a);
    if (b > 0)
        post_.put(x + size_t(L) * ch, size_t(b));
    const int64_t emitted = a + std::max<int64_t>(b, 0);
    std::memcpy(mid_.data(), x + size_t(S - O) * ch, size_t(O) * ch * sizeof(float));
    midFrames_ = O;
    midSource_ = start + (S - O);
    produced_ += emitted;
    inPos_ = nextPos;
    first_ = false;
    // Keep what the next search may look at (half a seek window before the
    // next position, with a margin for a longer window after a tempo change).
    discardInputBefore(std::llround(inPos_) - W / 2 - 64);
    return true;
}

size_t TempoStretcher::receive(float* out, size_t maxFrames)
{
    if (channels_ == 0 || out == nullptr)
        return 0;
    const size_t n = post_.receive(out, maxFrames);
    if (fadeInDone_ < fadeInLength_) {
        const size_t ch = size_t(channels_);
        const float inv = 1.0f / float(fadeInLength_);
        for (size_t i = 0; i < n && fadeInDone_ < fadeInLength_; ++i, ++fadeInDone_) {
            const float g = float(fadeInDone_) * inv;
            for (size_t c = 0; c < ch; ++c)
                out[i * ch + c] *= g;
        }
    }
    return n;
}

size_t TempoStretcher::available() const { return channels_ ? post_.available() : 0; }

void TempoStretcher::flush()
{
    if (channels_ == 0 || flushed_)
        return;
    flushed_ = true;
    target_ = produced_ + std::max<int64_t>(0, std::llround((double(inPut_) - inPos_) / stretch_));
    while (processSequence()) {
    }
    post_.flush();
}

// Source frames not yet represented by received output: what waits in the
// decimator, plus (in its output frames) the WSOLA input beyond the nominal
// position of the next output frame.
double TempoStretcher::latencyFrames() const
{
    if (channels_ == 0)
        return 0.0;
    const double wsola = std::max(0.0, double(inPut_) - inPos_ + stretch_ * post_.pendingInputFrames());
    return std::min(double(sourcePut_), wsola);
}

}  // namespace velmora::dsp
