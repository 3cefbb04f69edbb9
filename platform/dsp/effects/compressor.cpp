/*
 * Applies one feed-forward, hard-knee gain to the selected channels of interleaved frames.
 * OnFormat sizes the peak window and calls OnReset. OnParameters turns attack and release times
 * into one-pole coefficients and ramps threshold, slope and makeup. OnProcess follows a windowed
 * peak, converts it to dB, derives a target gain reduction and smooths it with those coefficients.
 */
#include "compressor.h"

namespace velmora::effects {
namespace {
constexpr float kDbToLog2 = 0.16609640474f;  // log2(10) / 20
}

CompressorParams CompressorEffect::Sanitize(const CompressorParams& p)
{
    CompressorParams c = p;
    c.fGain = ClampParam(p.fGain, -60.0f, 60.0f, 0.0f);
    c.fThreshold = ClampParam(p.fThreshold, -60.0f, 0.0f, -15.0f);
    c.fRatio = ClampParam(p.fRatio, 1.0f, 100.0f, 3.0f);
    c.fAttack = ClampParam(p.fAttack, 0.01f, 1000.0f, 10.0f);
    c.fRelease = ClampParam(p.fRelease, 0.01f, 5000.0f, 200.0f);
    return c;
}

void CompressorEffect::OnFormat(int sampleRate, int)
{
    // For example, 48000 Hz gives 480 frames; the peak spans this window and the one before it,
    // hence 10 to 20 ms.
    windowFrames_ = std::max(1, static_cast<int>(kCompressorWindowSeconds * sampleRate));
    OnReset();
}

void CompressorEffect::OnReset()
{
    peakNow_ = peakPrev_ = 0.0f;
    windowFill_ = 0;
    // -1 matches no peak, since a peak is never negative, so the first frame always computes
    // levelDb.
    detected_ = -1.0f;
    levelDb_ = -200.0f;
    reductionDb_ = 0.0f;
}

void CompressorEffect::OnParameters(const CompressorParams& p, bool jump)
{
    const double fs = rate_;
    // One-pole coefficient for a time constant of ms*0.001*fs frames. 10 ms at 48 kHz gives
    // exp(-1/480) ≈ 0.9979, and 0.9979^480 ≈ 0.37, which is 63 % of the way.
    attackCoef_ = static_cast<float>(std::exp(-1.0 / (p.fAttack * 0.001 * fs)));
    releaseCoef_ = static_cast<float>(std::exp(-1.0 / (p.fRelease * 0.001 * fs)));
    // Threshold, ratio and gain ramp too: a very short attack would otherwise
    // pass a threshold step straight through as a click.
    const int steps = jump ? 0 : RampFrames(rate_);
    threshold_.MoveTo(p.fThreshold, steps);
    // Ratio 3 gives a slope of 2/3; ratio 1 gives 0, meaning no reduction.
    slope_.MoveTo(1.0f - 1.0f / p.fRatio, steps);
    makeupDb_.MoveTo(p.fGain, steps);
}

void CompressorEffect::OnProcess(float* s, int frames)
{
    const int ch = channels_;
    const int32_t sel = current_.lChannel;
    const bool all = sel < 0;
    // Locals: stores through `s` would otherwise force every member to memory.
    float peakNow = peakNow_, peakPrev = peakPrev_, detected = detected_, levelDb = levelDb_;
    float reduction = reductionDb_;
    int fill = windowFill_;
    const int window = windowFrames_;
    const float attack = attackCoef_, release = releaseCoef_;
    Ramp threshold = threshold_, slope = slope_, makeup = makeupDb_;
    for (int f = 0; f < frames; ++f) {
        float* frame = s + static_cast<int64_t>(f) * ch;
        float a = 0.0f;
        for (int c = 0; c < ch; ++c)
            if (all || ChannelSelected(sel, c))
                a = std::max(a, std::fabs(frame[c]));
        peakNow = std::max(peakNow, a);
        const float peak = std::max(peakNow, peakPrev);
        // The window rolls only after peak was taken, so a finished window's peak keeps counting
        // for one more window length.
        if (++fill >= window) {
            peakPrev = peakNow;
            peakNow = 0.0f;
            fill = 0;
        }
        // The log is computed only when the peak changes; 6.0206 is 20*log10(2), which turns log2
        // into dB.
        if (peak != detected) {
            detected = peak;
            levelDb = peak > 1e-10f ? 6.02059991f * FastLog2(peak) : -200.0f;
        }
        const float over = levelDb - threshold.Next();
        const float k = slope.Next();
        // For example, with threshold -15, level -3 and ratio 3, over is 12 and target is -8, so
        // the output sits at -11, which is 12/3 dB above threshold.
        const float target = over > 0.0f ? -over * k : 0.0f;
        // A target below the current reduction means more reduction is needed, so the attack
        // coefficient applies.
        const float coef = target < reduction ? attack : release;
        reduction = target + coef * (reduction - target);
        const float g = FastExp2((reduction + makeup.Next()) * kDbToLog2);
        for (int c = 0; c < ch; ++c)
            if (all || ChannelSelected(sel, c))
                frame[c] *= g;
    }
    peakNow_ = peakNow;
    peakPrev_ = peakPrev;
    detected_ = detected;
    levelDb_ = levelDb;
    reductionDb_ = reduction;
    windowFill_ = fill;
    threshold_ = threshold;
    slope_ = slope;
    makeupDb_ = makeup;
}

}  // namespace velmora::effects
