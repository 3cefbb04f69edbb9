#include "reverb_network.h"

namespace velmora::effects {
namespace {
constexpr double kPi = 3.14159265358979323846;
// Line lengths at full density, in ms: spread over an octave, no common factor.
constexpr double kLineMs[ReverbNetwork::kLines] = {31.3, 37.1, 41.9, 47.3, 53.1, 59.9, 67.3, 73.1};
constexpr double kDiffuserMs[ReverbNetwork::kDiffusers] = {4.77, 3.59, 12.73, 9.31};
constexpr float kMaxDiffusion = 0.7f;
constexpr float kInvSqrt8 = 0.35355339f;

// Unnormalised 8-point Hadamard transform, written out so that it stays in
// registers.
inline void Hadamard8(float* v)
{
    const float a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
    const float a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
    const float b0 = a0 + a2, b2 = a0 - a2, b1 = a1 + a3, b3 = a1 - a3;
    const float b4 = a4 + a6, b6 = a4 - a6, b5 = a5 + a7, b7 = a5 - a7;
    v[0] = b0 + b4;
    v[4] = b0 - b4;
    v[1] = b1 + b5;
    v[5] = b1 - b5;
    v[2] = b2 + b6;
    v[6] = b2 - b6;
    v[3] = b3 + b7;
    v[7] = b3 - b7;
}
}  // namespace

void ReverbNetwork::Prepare(int sampleRate)
{
    rate_ = sampleRate;
    const uint32_t need = static_cast<uint32_t>(kLineMs[kLines - 1] * 0.001 * sampleRate) + 4;
    uint32_t n = 1;
    while (n < need)
        n <<= 1;
    mask_ = n - 1;
    lines_.assign(static_cast<size_t>(n) * kLines, 0.0f);
    int maxDiff = 1;
    for (int d = 0; d < kDiffusers; ++d) {
        // At least a sub-block, so that Run can take each diffuser a sub-block at a time.
        diffDelay_[d] = std::max(kSubBlock, static_cast<int>(std::lround(kDiffuserMs[d] * 0.001 * sampleRate)));
        maxDiff = std::max(maxDiff, diffDelay_[d]);
    }
    n = 1;
    while (n < static_cast<uint32_t>(maxDiff) + 1)
        n <<= 1;
    diffMask_ = n - 1;
    diffStride_ = n;
    diff_.assign(static_cast<size_t>(n) * kDiffusers, 0.0f);
    pos_ = 0;
    SetShape(shape_, true);
    Clear();
}

void ReverbNetwork::Clear()
{
    std::fill(lines_.begin(), lines_.end(), 0.0f);
    std::fill(diff_.begin(), diff_.end(), 0.0f);
    for (int i = 0; i < kLines; ++i)
        x1_[i] = y1_[i] = 0.0f;
}

void ReverbNetwork::Design(const Shape& s, LineCoeffs* c, int* delays) const
{
    const double fs = rate_;
    const double t = std::max(s.decaySeconds, 0.001f);
    const double thf = t * std::max(s.hfRatio, 0.001f);
    const double scale = 0.35 + 0.65 * std::min(std::max(s.density, 0.0f), 1.0f);
    for (int i = 0; i < kLines; ++i) {
        const int d = std::max(1, static_cast<int>(std::lround(kLineMs[i] * scale * 0.001 * fs)));
        delays[i] = d;
        const double g = std::pow(10.0, -3.0 * d / (fs * t));
        const double k = std::pow(10.0, -3.0 * d / fs * (1.0 / thf - 1.0 / t));
        const Shelf sh = DesignShelf(static_cast<float>(k), s.hfReference, static_cast<float>(fs),
                                     static_cast<float>(0.9999 / std::max(g, 1e-30)));
        c->b0[i] = static_cast<float>(g * sh.b0);
        c->b1[i] = static_cast<float>(g * sh.b1);
        c->a1[i] = sh.a1;
    }
}

// 1 / sqrt of the tail energy: each pass round the network keeps the mean of
// the lines' squared loop gains, so the energy at w is 1 / (1 - mean).
float ReverbNetwork::Normalisation(const LineCoeffs& c) const
{
    constexpr int kPoints = 32;
    double energy = 0.0;
    for (int j = 0; j < kPoints; ++j) {
        const double cw = std::cos(kPi * (j + 0.5) / kPoints);
        double mean = 0.0;
        for (int i = 0; i < kLines; ++i) {
            const double b0 = c.b0[i], b1 = c.b1[i], a1 = c.a1[i];
            mean += (b0 * b0 + b1 * b1 + 2.0 * b0 * b1 * cw) / (1.0 + a1 * a1 + 2.0 * a1 * cw);
        }
        mean = std::min(mean / kLines, 0.999999);
        energy += 1.0 / (1.0 - mean);
    }
    return static_cast<float>(1.0 / std::sqrt(energy / kPoints));
}

void ReverbNetwork::SetShape(const Shape& s, bool jump)
{
    shape_ = s;
    if (rate_ == 0)
        return;
    int delays[kLines];
    Design(s, &to_, delays);
    const int steps = jump ? 0 : RampFrames(rate_);
    // Coefficients glide sample by sample: a stepped loop gain would click.
    if (jump)
        now_ = to_;
    const float inv = jump ? 0.0f : 1.0f / static_cast<float>(steps);
    for (int i = 0; i < kLines; ++i) {
        step_.b0[i] = (to_.b0[i] - now_.b0[i]) * inv;
        step_.b1[i] = (to_.b1[i] - now_.b1[i]) * inv;
        step_.a1[i] = (to_.a1[i] - now_.a1[i]) * inv;
    }
    glideLeft_ = steps;
    gain_.MoveTo(Normalisation(to_), steps);
    diffusion_.MoveTo(kMaxDiffusion * std::min(std::max(s.diffusion, 0.0f), 1.0f), steps);
    bool changed = false;
    for (int i = 0; i < kLines; ++i) {
        pendingDelay_[i] = delays[i];
        changed |= delays[i] != delay_[i];
    }
    if (jump) {
        for (int i = 0; i < kLines; ++i)
            delay_[i] = nextDelay_[i] = delays[i];
        fade_ = 1.0f;
        pending_ = false;
    } else {
        pending_ = changed;
    }
}

double ReverbNetwork::TailSeconds() const
{
    const double t = std::max(shape_.decaySeconds, 0.001f);
    return 2.5 * std::max(t, t * shape_.hfRatio) + 0.2;
}

void ReverbNetwork::Run(const float* in, int n, float* out, int outputs)
{
    // Work on local copies: the compiler cannot keep members in registers
    // across stores through the line buffer pointer.
    LineCoeffs k = now_;
    float x1[kLines], y1[kLines];
    int delay[kLines];
    for (int i = 0; i < kLines; ++i) {
        x1[i] = x1_[i];
        y1[i] = y1_[i];
        delay[i] = delay_[i];
    }
    Ramp diffusion = diffusion_, gain = gain_;
    uint32_t pos = pos_;
    const uint32_t mask = mask_, diffMask = diffMask_;
    float* const lines = lines_.data();
    float* const diff = diff_.data();
    const size_t diffStride = diffStride_;
    // Diffusers first, one after the other over the whole sub-block: their
    // delays exceed a sub-block, so the samples of one pass do not wait on
    // each other.
    float u[kSubBlock];
    for (int j = 0; j < n; ++j)
        u[j] = in[j];
    float g[kSubBlock];
    for (int j = 0; j < n; ++j)
        g[j] = diffusion.Next();
    for (int d = 0; d < kDiffusers; ++d) {
        float* buf = diff + static_cast<size_t>(d) * diffStride;
        const uint32_t dd = static_cast<uint32_t>(diffDelay_[d]);
        for (int j = 0; j < n; ++j) {
            const uint32_t p = pos + static_cast<uint32_t>(j);
            const float b = buf[(p - dd) & diffMask];
            const float v = u[j] + g[j] * b;
            buf[p & diffMask] = v;
            u[j] = b - g[j] * v;
        }
    }
    for (int j = 0; j < n; ++j) {
        if (glideLeft_ > 0) {
            if (--glideLeft_ == 0) {
                k = to_;
            } else {
                for (int i = 0; i < kLines; ++i) {
                    k.b0[i] += step_.b0[i];
                    k.b1[i] += step_.b1[i];
                    k.a1[i] += step_.a1[i];
                }
            }
        }
        if (pending_ && fade_ >= 1.0f) {
            for (int i = 0; i < kLines; ++i)
                nextDelay_[i] = pendingDelay_[i];
            fade_ = 0.0f;
            fadeStep_ = 1.0f / static_cast<float>(RampFrames(rate_));
            pending_ = false;
        }
        float x[kLines];
        if (fade_ < 1.0f) {
            for (int i = 0; i < kLines; ++i) {
                const float a = lines[static_cast<size_t>((pos - static_cast<uint32_t>(delay[i])) & mask) * kLines + i];
                const float b =
                    lines[static_cast<size_t>((pos - static_cast<uint32_t>(nextDelay_[i])) & mask) * kLines + i];
                x[i] = a + fade_ * (b - a);
            }
            fade_ += fadeStep_;
            if (fade_ >= 1.0f) {
                fade_ = 1.0f;
                for (int i = 0; i < kLines; ++i)
                    delay[i] = nextDelay_[i];
            }
        } else {
            for (int i = 0; i < kLines; ++i)
                x[i] = lines[static_cast<size_t>((pos - static_cast<uint32_t>(delay[i])) & mask) * kLines + i];
        }
        // Output o is row 1 + o % 7 of the Hadamard transform of the line outputs.
        float h[kLines];
        for (int i = 0; i < kLines; ++i)
            h[i] = x[i];
        Hadamard8(h);
        const float og = gain.Next() * kInvSqrt8;
        for (int o = 0; o < outputs; ++o)
            out[static_cast<size_t>(o) * n + j] = h[1 + o % 7] * og;
        float z[kLines];
        for (int i = 0; i < kLines; ++i) {
            z[i] = k.b0[i] * x[i] + k.b1[i] * x1[i] - k.a1[i] * y1[i];
            x1[i] = x[i];
            y1[i] = z[i];
        }
        Hadamard8(z);
        float* w = lines + static_cast<size_t>(pos & mask) * kLines;
        // The input enters every line in phase (row 0); the outputs take rows 1 to
        // 7, orthogonal to it, so no output hears the input coherently.
        for (int i = 0; i < kLines; ++i)
            w[i] = z[i] * kInvSqrt8 + u[j];
        ++pos;
    }
    now_ = k;
    for (int i = 0; i < kLines; ++i) {
        x1_[i] = x1[i];
        y1_[i] = y1[i];
        delay_[i] = delay[i];
    }
    diffusion_ = diffusion;
    gain_ = gain;
    pos_ = pos;
}

}  // namespace velmora::effects
