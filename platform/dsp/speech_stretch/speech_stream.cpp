// Each step finds the pitch period at the read position and either drops
// one period (faster) or repeats one (slower), cross-fading across the
// seam, or copies frames straight through; a running balance of the output
// owed chooses between them, so the total length follows the speed exactly
// even while the speed changes from step to step.
#include "speech_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::dsp {

namespace {

constexpr int kMinPitchHz = 65, kMaxPitchHz = 400;
constexpr int kSearchRate = 4000;  // the coarse period search runs at this rate
// Nonlinear: input held back unstretched, over which the flush pays back the
// time the speed-up has moved, and how far that may bend the speed.
constexpr int kHoldBackMs = 250;
constexpr float kPaybackRange = 2.0f;

}  // namespace

bool SpeechStretchStream::Create(int sampleRate, int channels)
{
    Destroy();
    if (sampleRate < 1000 || sampleRate > 384000 || channels < 1 || channels > kMaxChannels)
        return false;
    sampleRate_ = sampleRate;
    channels_ = channels;
    minPeriod_ = sampleRate / kMaxPitchHz;
    maxPeriod_ = sampleRate / kMinPitchHz;
    maxRequired_ = 2 * maxPeriod_;
    skip_ = sampleRate > kSearchRate ? sampleRate / kSearchRate : 1;
    input_.SetChannels(channels);
    stretched_.SetChannels(channels);
    output_.SetChannels(channels);
    input_.Reserve(4 * maxRequired_);
    output_.Reserve(8 * maxRequired_);
    resampler_.Init(channels);
    mono_.assign(maxRequired_, 0.0f);
    down_.assign(maxRequired_ / skip_ + 1, 0.0f);
    speed_ = pitch_ = 1.0f;
    nonlinear_ = 0.0f;
    usePitchStage_ = false;
    inputBase_ = 0;
    speedupOrigin_ = 0;
    owed_ = drift_ = periodCarry_ = 0;
    lastPeriod_ = 0;
    holdBack_ = 0;
    flushSpeed_ = 0;
    return true;
}

void SpeechStretchStream::Destroy()
{
    input_.Release();
    stretched_.Release();
    output_.Release();
    resampler_.Release();
    speedup_.Release();
    std::vector<float>().swap(mono_);
    std::vector<float>().swap(down_);
    sampleRate_ = channels_ = 0;
}

void SpeechStretchStream::SetSpeed(float speed)
{
    if (std::isfinite(speed))
        speed_ = std::clamp(speed, kMinSpeed, kMaxSpeed);
}

void SpeechStretchStream::SetPitch(float pitch)
{
    if (!std::isfinite(pitch))
        return;
    pitch_ = std::clamp(pitch, SpeechResampler::kMinStep, SpeechResampler::kMaxStep);
    // Once on, the pitch stage stays on so no frames are reordered between
    // the two paths.
    if (pitch_ != 1.0f)
        usePitchStage_ = true;
}

void SpeechStretchStream::EnableNonlinearSpeedup(float factor)
{
    if (!std::isfinite(factor))
        factor = 0.0f;
    factor = std::clamp(factor, 0.0f, 1.0f);
    if (factor > 0.0f && nonlinear_ == 0.0f && IsCreated()) {
        if (!speedup_.Init(sampleRate_))
            return;
        // Frames written before now are not analysed; lookups count from here.
        speedupOrigin_ = inputBase_ + input_.Frames();
        input_.Reserve(sampleRate_ * kHoldBackMs / 1000 + 4 * maxRequired_);
    }
    nonlinear_ = factor;
    holdBack_ = factor > 0.0f && IsCreated() ? sampleRate_ * kHoldBackMs / 1000 : 0;
    drift_ = 0;
}

float SpeechStretchStream::PlainSpeed() const { return std::clamp(speed_ / pitch_, kMinSpeed, kMaxSpeed); }

float SpeechStretchStream::LocalSpeed(long long inputFrame) const
{
    if (flushSpeed_ > 0)
        return flushSpeed_;
    float speed = speed_;
    if (nonlinear_ > 0.0f) {
        const float m = speedup_.MultiplierAt(inputFrame - speedupOrigin_);
        // Output made beyond the plain speed's pulls the speed up, and the
        // other way round, over a couple of seconds.
        const double pull = std::clamp(std::exp(drift_ / (2.0 * sampleRate_)), 0.5, 2.0);
        speed = static_cast<float>(speed_ * (1.0f - nonlinear_ + nonlinear_ * m) * pull);
    }
    return std::clamp(speed / pitch_, kMinSpeed, kMaxSpeed);
}

bool SpeechStretchStream::WriteFloats(const float* samples, int frames)
{
    if (!IsCreated())
        return false;
    if (frames <= 0)
        return true;
    if (!samples)
        return false;
    if (nonlinear_ > 0.0f)
        speedup_.Feed(samples, frames, channels_);
    input_.Append(samples, frames);
    ProcessInput(false);
    return true;
}

int SpeechStretchStream::FindPeriod(const float* frames)
{
    const float* x = frames;
    if (channels_ > 1) {
        for (int i = 0; i < maxRequired_; ++i) {
            float s = 0.0f;
            for (int c = 0; c < channels_; ++c)
                s += frames[static_cast<size_t>(i) * channels_ + c];
            mono_[i] = s;
        }
        x = mono_.data();
    }
    // Mean absolute difference over one period, per lag; the lowest wins.
    auto difference = [](const float* v, int lag) {
        float d = 0.0f;
        for (int i = 0; i < lag; ++i)
            d += std::fabs(v[i] - v[i + lag]);
        return d / lag;
    };
    int low = minPeriod_, high = maxPeriod_;
    if (skip_ > 1) {
        const int count = maxRequired_ / skip_;
        for (int j = 0; j < count; ++j) {
            float s = 0.0f;
            for (int k = 0; k < skip_; ++k)
                s += x[j * skip_ + k];
            down_[j] = s;
        }
        int best = std::max(1, minPeriod_ / skip_);
        float bestDiff = 3.4e38f;
        for (int lag = best; lag <= maxPeriod_ / skip_ && 2 * lag <= count; ++lag) {
            float d = difference(down_.data(), lag);
            if (d < bestDiff) {
                bestDiff = d;
                best = lag;
            }
        }
        low = std::max(minPeriod_, best * skip_ - skip_);
        high = std::min(maxPeriod_, best * skip_ + skip_);
    }
    int best = low;
    float bestDiff = 3.4e38f;
    for (int lag = low; lag <= high; ++lag) {
        float d = difference(x, lag);
        if (d < bestDiff) {
            bestDiff = d;
            best = lag;
        }
    }
    // The difference is V-shaped around the true period; its fraction is
    // carried to the next step, so on average whole periods are dropped or
    // repeated and the pitch stays exact.
    double period = best;
    if (best > minPeriod_ && best < maxPeriod_) {
        float before = difference(x, best - 1), after = difference(x, best + 1);
        float rise = std::max(before, after) - bestDiff;
        if (rise > 0.0f)
            period += std::clamp(0.5 * (before - after) / rise, -0.5, 0.5);
    }
    if (std::fabs(period - lastPeriod_) > 2.0)
        periodCarry_ = 0;
    lastPeriod_ = static_cast<float>(period);
    int whole = static_cast<int>(std::floor(period + periodCarry_ + 0.5));
    whole = std::clamp(whole, minPeriod_, maxPeriod_);
    periodCarry_ = std::clamp(periodCarry_ + period - whole, -1.0, 1.0);
    return whole;
}

void SpeechStretchStream::OverlapAdd(int frames, const float* fadeOut, const float* fadeIn, FrameBuffer& out)
{
    float* dst = out.Reserve(frames);
    const int ch = channels_;
    const float step = 1.0f / frames;
    for (int i = 0; i < frames; ++i) {
        const float in = i * step, outGain = 1.0f - in;
        for (int c = 0; c < ch; ++c) {
            const size_t k = static_cast<size_t>(i) * ch + c;
            dst[k] = fadeOut[k] * outGain + fadeIn[k] * in;
        }
    }
    out.Grow(frames);
}

void SpeechStretchStream::ProcessInput(bool flushing)
{
    FrameBuffer& out = StretchTarget();
    const int ch = channels_;
    const int available = input_.Frames();
    const float* in = input_.Data();
    const float plain = PlainSpeed();
    const int keep = maxRequired_ + (flushing ? 0 : holdBack_);
    int pos = 0;
    for (;;) {
        const int left = available - pos;
        if (left < keep)
            break;
        const double s = LocalSpeed(inputBase_ + pos);
        const float* here = in + static_cast<size_t>(pos) * ch;
        double consumed, produced;
        // Between 0.5 and 2 a period step alone overshoots; copies in between
        // settle the balance, at most one period's worth at a time.
        const bool copy = std::fabs(s - 1.0) < 1e-5 || (s > 1.0 && s < 2.0 && owed_ > 0.0) ||
                          (s < 1.0 && s > 0.5 && owed_ <= 0.0);
        if (copy) {
            int n = maxPeriod_;
            if (std::fabs(s - 1.0) >= 1e-5)
                n = std::clamp(static_cast<int>(std::ceil(std::fabs(owed_) / std::fabs(1.0 - 1.0 / s))), 1, maxPeriod_);
            out.Append(here, n);
            pos += n;
            consumed = produced = n;
        } else {
            const int period = FindPeriod(here);
            const float* next = here + static_cast<size_t>(period) * ch;
            // Bounded so a sudden change of speed is absorbed over a few steps.
            const double owed = std::clamp(owed_, -double(maxPeriod_), double(maxPeriod_));
            int n = period;
            if (s > 1.0) {
                // Drop a period: fade from here into one period later.
                if (s >= 2.0)
                    n = std::clamp(static_cast<int>(std::lround((owed * s + period) / (s - 1.0))), 1, period);
                OverlapAdd(n, here, next, out);
                pos += period + n;
                consumed = period + n;
                produced = n;
            } else {
                // Repeat a period: play it, then fade from its successor back into it.
                if (s <= 0.5)
                    n = std::clamp(static_cast<int>(std::lround((period - owed) * s / (1.0 - s))), 1, period);
                out.Append(here, period);
                OverlapAdd(n, next, here, out);
                pos += n;
                consumed = n;
                produced = period + n;
            }
        }
        owed_ = std::clamp(owed_ + consumed / s - produced, -4.0 * maxRequired_, 4.0 * maxRequired_);
        if (nonlinear_ > 0.0f)
            drift_ += consumed / s - consumed / plain;
    }
    input_.Consume(pos);
    inputBase_ += pos;
    if (usePitchStage_ && !flushing) {
        resampler_.Write(stretched_.Data(), stretched_.Frames());
        stretched_.Clear();
        resampler_.Process(pitch_, output_);
    }
}

bool SpeechStretchStream::Flush()
{
    if (!IsCreated())
        return false;
    FrameBuffer& out = StretchTarget();
    const int rest = input_.Frames();
    if (nonlinear_ > 0.0f && rest > 0) {
        // The rest at one speed that gives the whole input the plain speed's
        // length: a file that ends before the speed-up has evened out (in a
        // shortened pause, say) keeps its length.
        const float plain = PlainSpeed();
        const double wanted = rest / plain - drift_;
        const double speed = wanted > 0 ? rest / wanted : plain * kPaybackRange;
        flushSpeed_ = static_cast<float>(
            std::clamp(speed, double(plain / kPaybackRange), double(plain * kPaybackRange)));
    }
    const double s = LocalSpeed(inputBase_);
    const double due = std::max(0.0, owed_ + rest / s);
    const int target = out.Frames() + static_cast<int>(due + 0.5);
    // Silence behind the last frames lets every one of them be processed.
    input_.Append(nullptr, maxRequired_ + 1);
    ProcessInput(true);
    out.Truncate(target);
    if (out.Frames() < target)
        out.Append(nullptr, target - out.Frames());
    input_.Clear();
    flushSpeed_ = 0;
    owed_ = drift_ = periodCarry_ = 0;
    lastPeriod_ = 0;
    inputBase_ = 0;
    speedupOrigin_ = 0;
    if (nonlinear_ > 0.0f)
        speedup_.Reset();
    if (usePitchStage_) {
        resampler_.Write(stretched_.Data(), stretched_.Frames());
        stretched_.Clear();
        resampler_.Flush(pitch_, output_);
    }
    return true;
}

int SpeechStretchStream::ReadFloats(float* samples, int maxFrames)
{
    if (!IsCreated() || !samples || maxFrames <= 0)
        return 0;
    const int n = std::min(maxFrames, output_.Frames());
    if (n > 0) {
        std::memcpy(samples, output_.Data(), static_cast<size_t>(n) * channels_ * sizeof(float));
        output_.Consume(n);
    }
    return n;
}

int SpeechStretchStream::FramesAvailable() const { return IsCreated() ? output_.Frames() : 0; }

}  // namespace velmora::dsp
