/*
 * Applies a peaking biquad to each channel, or to the channels selected by lChannel. Centre, gain
 * and width ramp in log2 frequency, decibels and width, and the coefficients are redesigned once
 * per 16-frame interval while any of them moves. tail_ keeps the longest pole ring-out of every
 * coefficient set used since the last parameter change. After silence longer than that, the filter
 * state is zeroed and the effect goes idle.
 */
#include "peak_eq.h"

namespace velmora::effects {
namespace {
constexpr int kCoeffInterval = 16;  // frames between coefficient updates while moving
constexpr double kPi = 3.14159265358979323846;
}  // namespace

PeakEqParams PeakEqEffect::Sanitize(const PeakEqParams& p)
{
    PeakEqParams c = p;
    // A value of zero marks fBandwidth or fQ as unused, so only non-zero values are clamped.
    c.lBand = 0;
    c.fBandwidth = p.fBandwidth == 0.0f ? 0.0f : ClampParam(p.fBandwidth, 0.05f, 8.0f, 1.0f);
    c.fQ = p.fQ == 0.0f ? 0.0f : ClampParam(p.fQ, 0.1f, 100.0f, 1.0f);
    // Neither a width nor a Q: one octave rather than a degenerate filter.
    if (c.fBandwidth == 0.0f && c.fQ == 0.0f)
        c.fBandwidth = 1.0f;
    c.fCenter = ClampParam(p.fCenter, 10.0f, 96000.0f, 1000.0f);
    c.fGain = ClampParam(p.fGain, -30.0f, 30.0f, 0.0f);
    return c;
}

void PeakEqEffect::OnFormat(int, int channels)
{
    state_.assign(static_cast<size_t>(channels), State{});
    silence_ = SilenceTracker{};
}

void PeakEqEffect::OnReset()
{
    std::fill(state_.begin(), state_.end(), State{});
    silence_ = SilenceTracker{};
}

PeakEqEffect::Coeffs PeakEqEffect::Design(float log2Center, float gainDb, float width) const
{
    const double fs = rate_;
    // The centre is capped at 0.45 of the sample rate. At 44.1 kHz, a 30 kHz request is designed
    // at 19845 Hz.
    const double f0 = std::min(std::exp2(static_cast<double>(log2Center)), 0.45 * fs);
    const double w0 = 2.0 * kPi * f0 / fs;
    // A is the square root of the linear gain. For example, 6 dB gives an A of about 1.995.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double sn = std::sin(w0), cs = std::cos(w0);
    const double alpha = useQ_ ? sn / (2.0 * width) : sn * std::sinh(std::log(2.0) / 2.0 * width * w0 / sn);
    const double a0 = 1.0 + alpha / A;
    Coeffs c;
    c.b0 = static_cast<float>((1.0 + alpha * A) / a0);
    c.b1 = static_cast<float>(-2.0 * cs / a0);
    c.b2 = static_cast<float>((1.0 - alpha * A) / a0);
    // A peaking section has the same first-order coefficient in the numerator and the denominator,
    // after both are divided by a0.
    c.a1 = c.b1;
    c.a2 = static_cast<float>((1.0 - alpha / A) / a0);
    return c;
}

// Frames until the free response of the poles has fallen by 150 dB.
int64_t PeakEqEffect::TailFrames(const Coeffs& c) const
{
    const double a1 = c.a1, a2 = c.a2;
    const double disc = a1 * a1 - 4.0 * a2;
    double r;
    // Complex poles share the radius sqrt(a2). Real poles take the larger root magnitude.
    if (disc < 0.0)
        r = std::sqrt(std::max(a2, 0.0));
    else
        r = std::max(std::fabs((-a1 + std::sqrt(disc)) / 2.0), std::fabs((-a1 - std::sqrt(disc)) / 2.0));
    // A pole on or outside the unit circle never decays, so the effect never goes idle.
    if (r >= 1.0)
        return INT64_MAX;
    if (r <= 0.0)
        return 4;
    // 3.16e-8 is -150 dB in amplitude. For example, r = 0.99 gives about 1718 frames, plus a
    // margin of 4, for 1722.
    return static_cast<int64_t>(std::log(3.16e-8) / std::log(r)) + 4;
}

void PeakEqEffect::Refresh()
{
    k_ = Design(log2Center_.value, gainDb_.value, width_.value);
    tail_ = std::max(tail_, TailFrames(k_));
}

void PeakEqEffect::OnParameters(const PeakEqParams& p, bool jump)
{
    const bool q = p.fBandwidth == 0.0f;
    const float width = q ? p.fQ : p.fBandwidth;
    // Switching between width and Q is a different scale: no ramp across it.
    if (q != useQ_) {
        useQ_ = q;
        width_.Jump(width);
    }
    // Each ramp step is taken once per 16-frame interval, so the ramp length in frames is rounded
    // up to whole intervals. For example, 480 frames becomes 30 steps.
    const int steps = jump ? 0 : (RampFrames(rate_) + kCoeffInterval - 1) / kCoeffInterval;
    log2Center_.MoveTo(std::log2(p.fCenter), steps);
    gainDb_.MoveTo(p.fGain, steps);
    width_.MoveTo(width, steps);
    tail_ = 0;
    // While ramping, the tail must also cover the outgoing coefficients. Refresh then folds in
    // each intermediate set.
    if (!jump)
        tail_ = TailFrames(k_);
    Refresh();
}

void PeakEqEffect::OnProcess(float* s, int frames)
{
    const int ch = channels_;
    const int32_t sel = current_.lChannel;
    const bool moving = log2Center_.Moving() || gainDb_.Moving() || width_.Moving();
    if (SilenceTracker::BlockSilent(s, frames, ch, sel)) {
        // Idle frames are not counted, and a moving ramp forces processing even when the input is
        // silent.
        if (silence_.idle && !moving)
            return;
        silence_.silentFrames += frames;
    } else {
        silence_.silentFrames = 0;
        silence_.idle = false;
    }

    for (int start = 0; start < frames; start += kCoeffInterval) {
        if (log2Center_.Moving() || gainDb_.Moving() || width_.Moving()) {
            log2Center_.Next();
            gainDb_.Next();
            width_.Next();
            Refresh();
        }
        const int end = std::min(frames, start + kCoeffInterval);
        const Coeffs k = k_;
        // Fast path taken only when there are exactly two channels and lChannel selects all of
        // them.
        if (ch == 2 && sel < 0) {
            // Both channels in one pass: their recursions overlap in the pipeline.
            State l = state_[0], r = state_[1];
            float* p = s + static_cast<int64_t>(start) * 2;
            for (int f = start; f < end; ++f, p += 2) {
                const float xl = p[0], xr = p[1];
                // Direct form I, using the coefficients fixed for this interval.
                const float yl = k.b0 * xl + k.b1 * l.x1 + k.b2 * l.x2 - k.a1 * l.y1 - k.a2 * l.y2;
                const float yr = k.b0 * xr + k.b1 * r.x1 + k.b2 * r.x2 - k.a1 * r.y1 - k.a2 * r.y2;
                l.x2 = l.x1;
                l.x1 = xl;
                l.y2 = l.y1;
                l.y1 = yl;
                r.x2 = r.x1;
                r.x1 = xr;
                r.y2 = r.y1;
                r.y1 = yr;
                p[0] = yl;
                p[1] = yr;
            }
            state_[0] = l;
            state_[1] = r;
            continue;
        }
        for (int c = 0; c < ch; ++c) {
            if (!ChannelSelected(sel, c))
                continue;
            State st = state_[c];
            float* p = s + static_cast<int64_t>(start) * ch + c;
            for (int f = start; f < end; ++f, p += ch) {
                const float x = *p;
                const float y = k.b0 * x + k.b1 * st.x1 + k.b2 * st.x2 - k.a1 * st.y1 - k.a2 * st.y2;
                st.x2 = st.x1;
                st.x1 = x;
                st.y2 = st.y1;
                st.y1 = y;
                *p = y;
            }
            state_[c] = st;
        }
    }

    // The comparison is in frames: silence is counted in frames, and tail_ holds the frame count
    // from TailFrames.
    if (!silence_.idle && silence_.silentFrames > tail_) {
        std::fill(state_.begin(), state_.end(), State{});
        silence_.idle = true;
    }
}

}  // namespace velmora::effects
