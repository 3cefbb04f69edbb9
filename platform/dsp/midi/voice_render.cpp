// Rendering one voice block: pitch, filter and gain from the modulated
// generators, the interpolated sample (linear or 8-point windowed sinc)
// through its loop, and the mix into the block. The resonant low-pass
// runs between the two, several voices at once (synth.cpp).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth.h"
#include "voice_math.h"

namespace velmora::midi {
namespace {

using voice_kernels::kSincTaps;
constexpr int kSincPhaseBits = 11;
constexpr int kSincPhases = 1 << kSincPhaseBits;

struct SincTable {
    float h[kSincPhases][kSincTaps];
    SincTable()
    {
        // Kaiser-windowed sinc over taps -3..4 around the position.
        const double beta = 6.0;
        auto bessel = [](double x) {
            double sum = 1, term = 1;
            for (int k = 1; k < 30; ++k) {
                term *= (x / (2 * k)) * (x / (2 * k));
                sum += term;
            }
            return sum;
        };
        const double i0 = bessel(beta);
        for (int p = 0; p < kSincPhases; ++p) {
            const double frac = double(p) / kSincPhases;
            double sum = 0;
            double row[kSincTaps];
            for (int k = 0; k < kSincTaps; ++k) {
                const double t = double(k - 3) - frac;
                const double sinc = std::fabs(t) < 1e-12 ? 1.0
                                                         : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
                const double r = t / 4.0;
                const double w = std::fabs(r) >= 1 ? 0.0 : bessel(beta * std::sqrt(1 - r * r)) / i0;
                row[k] = sinc * w;
                sum += row[k];
            }
            for (int k = 0; k < kSincTaps; ++k)
                h[p][k] = float(row[k] / sum);
        }
    }
};

const SincTable& Sinc()
{
    static const SincTable table;
    return table;
}

template <bool k24>
struct Data {
    const int16_t* s16;
    const uint8_t* s8;
    float At(int64_t i) const
    {
        if constexpr (k24)
            return float((int32_t(s16[i]) * 256) | s8[i]) * (1.0f / 8388608.0f);
        else
            return float(s16[i]) * (1.0f / 32768.0f);
    }
};

// A sample word seen through the loop and the sample's ends (slow path).
template <bool k24>
float Tap(const Data<k24>& d, const Voice& v, bool loop, int64_t i)
{
    if (loop) {
        const int64_t len = int64_t(v.loopEnd) - v.loopStart;
        if (i >= v.loopEnd)
            i = v.loopStart + (i - v.loopStart) % len;
        else if (i < v.loopStart && v.looped)
            i = v.loopEnd - 1 - (v.loopStart - 1 - i) % len;
    }
    if (i < int64_t(v.start) || i >= int64_t(v.end))
        return 0.0f;
    return d.At(i);
}

inline float Frac(uint64_t pos) { return float(uint32_t(pos)) * (1.0f / 4294967296.0f); }

// Interpolated sample words into out; returns the frames written, fewer
// than n when the sample ended.
template <bool k24, bool kSinc>
int Fetch(Voice& v, uint64_t inc, bool loop, float* out, int n)
{
    const Data<k24> d{v.font->samples.data(), k24 ? v.font->samples24.data() : nullptr};
    constexpr int64_t kBefore = kSinc ? 3 : 0;
    constexpr int64_t kAfter = kSinc ? 4 : 1;
    const float(*sinc)[kSincTaps] = kSinc ? Sinc().h : nullptr;
    int k = 0;
    while (k < n) {
        const int64_t hi = loop ? v.loopEnd : v.end;
        const int64_t lo = loop && v.looped ? v.loopStart : v.start;
        const int64_t i = int64_t(v.pos >> 32);
        if (i - kBefore >= lo && i + kAfter < hi) {
            // Every tap of the next `m` frames lies inside: no checks.
            const uint64_t limit = uint64_t(hi - kAfter) << 32;
            const uint64_t count = (limit - v.pos + inc - 1) / inc;
            const int m = int(std::min<uint64_t>(count, uint64_t(n - k)));
            uint64_t pos = v.pos;
            if constexpr (kSinc) {
                voice_kernels::Get().sinc(d.s16, d.s8, pos, inc, m, &sinc[0][0], kSincPhaseBits, out + k);
                pos += uint64_t(m) * inc;
            } else if constexpr (!k24) {
                voice_kernels::Get().linear(d.s16, int64_t(v.font->samples.size()), pos, inc, m, out + k);
                pos += uint64_t(m) * inc;
            } else {
                for (int j = 0; j < m; ++j) {
                    const int64_t x = int64_t(pos >> 32);
                    const float a = d.At(x);
                    out[k + j] = a + Frac(pos) * (d.At(x + 1) - a);
                    pos += inc;
                }
            }
            v.pos = pos;
            k += m;
        } else {
            if constexpr (kSinc) {
                const float* h = sinc[uint32_t(v.pos) >> (32 - kSincPhaseBits)];
                float s = 0;
                for (int t = 0; t < kSincTaps; ++t)
                    s += h[t] * Tap(d, v, loop, i - 3 + t);
                out[k] = s;
            } else {
                const float a = Tap(d, v, loop, i);
                out[k] = a + Frac(v.pos) * (Tap(d, v, loop, i + 1) - a);
            }
            v.pos += inc;
            ++k;
        }
        if (loop) {
            if ((v.pos >> 32) >= v.loopEnd) {
                const uint64_t base = uint64_t(v.loopStart) << 32;
                const uint64_t len = uint64_t(v.loopEnd - v.loopStart) << 32;
                v.pos = base + (v.pos - base) % len;
                v.looped = true;
            }
        } else if ((v.pos >> 32) >= v.end) {
            return k;
        }
    }
    return n;
}

void DesignLowPass(Biquad& f, float hz, float qcb, int rate)
{
    if (hz == f.fc && qcb == f.q)
        return;
    f.fc = hz;
    f.q = qcb;
    // The resonance peak stands qcb above the pass band: q is the one whose
    // peak is that high (0.7071 for 0, flat, no peak at all), and the pass
    // band comes down by half the resonance.
    const double peak = std::pow(10.0, qcb / 200.0);
    const double q = std::sqrt((peak * peak + peak * std::sqrt(peak * peak - 1)) / 2);
    const double passBand = std::pow(10.0, -qcb / 400.0);
    const double w0 = 2 * std::numbers::pi * hz / rate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    f.b0 = float(passBand * (1 - cw) / 2 / a0);
    f.a1 = float(-2 * cw / a0);
    f.a2 = float((1 - alpha) / a0);
}

// The voice's cutoff for these modulation envelope and LFO levels (kept in
// v.cutoffHz).
float CutoffHz(Voice& v, float modEnv, float modLfo, int rate)
{
    const float* g = v.gen;
    const double fcCents = std::clamp(g[kGenInitialFilterFc], 1500.0f, 13500.0f) + modEnv * g[kGenModEnvToFilterFc] +
                           modLfo * g[kGenModLfoToFilterFc];
    if (fcCents != v.fcCentsFor) {
        v.cutoffHz = float(std::min(AbsoluteCentsToHz(std::clamp(fcCents, 1500.0, 13500.0)), 0.45 * rate));
        v.fcCentsFor = fcCents;
    }
    return v.cutoffHz;
}

// Sets the filter's ramp through the block from where it stands (the cutoff
// `from` when it comes on now) to `hz` and `qcb`; false while the filter is
// off and stays so (wide open and flat). Until it comes on the state keeps
// the block's last inputs, as a filter that passes them would.
bool RampLowPass(Biquad& f, float from, float hz, float qcb, int rate, const float* block)
{
    if (!f.on) {
        if (hz >= 0.42f * float(rate) && qcb < 1.0f) {
            f.s.x1 = f.s.y1 = block[kBlockFrames - 1];
            f.s.x2 = f.s.y2 = block[kBlockFrames - 2];
            return false;
        }
        DesignLowPass(f, from, qcb, rate);
        f.on = true;
    }
    f.s.b0 = f.b0;
    f.s.a1 = f.a1;
    f.s.a2 = f.a2;
    DesignLowPass(f, hz, qcb, rate);
    f.s.db0 = (f.b0 - f.s.b0) / float(kBlockFrames);
    f.s.da1 = (f.a1 - f.s.a1) / float(kBlockFrames);
    f.s.da2 = (f.a2 - f.s.a2) / float(kBlockFrames);
    return true;
}

// A whole block of the voice, silence after the sample's end (through
// which the filter still rings).
template <bool k24, bool kSinc>
int FetchBlock(Voice& v, uint64_t inc, bool loop, float* out)
{
    const int got = Fetch<k24, kSinc>(v, inc, loop, out, kBlockFrames);
    for (int i = got; i < kBlockFrames; ++i)
        out[i] = 0.0f;
    return got;
}

// How many blocks an LFO that nothing hears may fall behind (about 1.4 s):
// catching up stays a few microseconds a voice, so a wheel moved during a
// long-held chord cannot stall the mixing thread.
constexpr int kMaxLfoBehind = 1024;

void CatchUpLfo(Lfo& l)
{
    for (; l.behind > 0; --l.behind)
        AdvanceLfo(l, kBlockFrames);
}

// The LFO's value for this block, and its advance past it. One that nothing
// listens to is left behind, to be caught up block by block, exactly as it
// would have run, once something does.
float LfoBlock(Lfo& l, bool heard)
{
    if (!heard) {
        if (++l.behind == kMaxLfoBehind)
            CatchUpLfo(l);
        return 0.0f;
    }
    CatchUpLfo(l);
    const float value = l.Value();
    AdvanceLfo(l, kBlockFrames);
    return value;
}

// The voice's step through its sample for this block: the key against the
// root key, tunings, pitch wheel and modulation.
uint64_t PitchStep(Voice& v, const ChannelState& ch, float modEnv, float modLfo, float vibLfo)
{
    const float* g = v.gen;
    int root = g[kGenOverridingRootKey] >= 0 ? int(g[kGenOverridingRootKey]) : v.sample->originalPitch;
    if (root > 127)
        root = 60;
    const double cents = (double(v.key) - root) * g[kGenScaleTuning] + g[kGenCoarseTune] * 100.0 + g[kGenFineTune] +
                         v.sample->pitchCorrection + g[kGenPitch] + ch.fineTuneCents + ch.coarseTuneCents +
                         modEnv * g[kGenModEnvToPitch] + modLfo * g[kGenModLfoToPitch] + vibLfo * g[kGenVibLfoToPitch];
    if (cents != v.centsFor) {
        // Unmodulated voices keep their step from block to block.
        const double ratio = std::clamp(v.rateRatio * std::exp2(cents / 1200.0), 1e-6, 1024.0);
        v.inc = std::max<uint64_t>(1, uint64_t(std::llround(ratio * 4294967296.0)));
        v.centsFor = cents;
    }
    return v.inc;
}

bool ModLfoHeard(const float* g)
{
    return g[kGenModLfoToPitch] != 0 || g[kGenModLfoToFilterFc] != 0 || g[kGenModLfoToVolume] != 0;
}

bool Loops(const Voice& v) { return v.loopMode == 1 || (v.loopMode == 3 && v.state != Voice::kReleased); }

}  // namespace

void FetchVoice(Voice& v, const ChannelState& ch, int rate, bool sinc, float* buf, VoiceBlock* b)
{
    if (v.dirty)
        UpdateVoiceGenerators(v, ch);
    const float* g = v.gen;
    const float modEnv = ModulationEnvelopeLevel(v.modEnv);
    const bool modLfoHeard = ModLfoHeard(g);
    const float modLfo = LfoBlock(v.modLfo, modLfoHeard);
    const float vibLfo = LfoBlock(v.vibLfo, g[kGenVibLfoToPitch] != 0);
    const uint64_t inc = PitchStep(v, ch, modEnv, modLfo, vibLfo);

    // Where the cutoff starts: where the last block left it.
    const float fromHz = v.fcCentsFor == kNoCutoffYet ? CutoffHz(v, modEnv, modLfo, rate) : v.cutoffHz;

    const bool loop = Loops(v);
    const bool wide = !v.font->samples24.empty();
    int got;
    if (sinc)
        got = wide ? FetchBlock<true, true>(v, inc, loop, buf) : FetchBlock<false, true>(v, inc, loop, buf);
    else
        got = wide ? FetchBlock<true, false>(v, inc, loop, buf) : FetchBlock<false, false>(v, inc, loop, buf);

    // Cutoff and gains at the end of the block, reached by ramps from where
    // the last one ended.
    const float startVolume = v.gainL < 0 ? VolumeEnvelopeGain(v.volEnv) : 0.0f;
    AdvanceEnvelope(v.volEnv, kBlockFrames, true);
    AdvanceEnvelope(v.modEnv, kBlockFrames, false);
    const float modLfoEnd = modLfoHeard ? v.modLfo.Value() : 0.0f;
    const float qcb = std::clamp(g[kGenInitialFilterQ], 0.0f, 960.0f);
    b->filtered = RampLowPass(v.filter, fromHz, CutoffHz(v, ModulationEnvelopeLevel(v.modEnv), modLfoEnd, rate), qcb,
                              rate, buf);
    const float atten = std::clamp(g[kGenInitialAttenuation], 0.0f, 1440.0f) + modLfoEnd * g[kGenModLfoToVolume];
    const float pan = std::clamp(g[kGenPan], -500.0f, 500.0f);
    if (atten != v.levelFor || pan != v.panFor) {
        // Attenuation and pan change rarely: their gains are kept, and a
        // tremolo's level does not touch the pan's.
        if (atten != v.levelFor || !v.gainsMade)
            v.level = CentibelsToAmplitude(std::max(atten, 0.0f));
        if (pan != v.panFor || !v.gainsMade) {
            const float angle = (pan + 500.0f) / 1000.0f * float(std::numbers::pi / 2);
            v.panCos = std::cos(angle);
            v.panSin = std::sin(angle);
        }
        v.gainsMade = true;
        v.levelL = v.level * v.panCos;
        v.levelR = v.level * v.panSin;
        v.levelFor = atten;
        v.panFor = pan;
    }
    float endVolume = VolumeEnvelopeGain(v.volEnv);
    if (v.fading)
        endVolume = 0;
    const float l1 = endVolume * v.levelL, r1 = endVolume * v.levelR;
    const float l0 = v.gainL < 0 ? startVolume * v.levelL : v.gainL;
    const float r0 = v.gainR < 0 ? startVolume * v.levelR : v.gainR;
    b->l0 = l0;
    b->r0 = r0;
    b->dl = (l1 - l0) / kBlockFrames;
    b->dr = (r1 - r0) / kBlockFrames;
    v.gainL = l1;
    v.gainR = r1;
    b->alive = got == kBlockFrames && !v.fading && !VoiceSilent(v);
}

bool SkipVoice(Voice& v, const ChannelState& ch)
{
    if (v.dirty)
        UpdateVoiceGenerators(v, ch);
    const float* g = v.gen;
    const float modEnv = ModulationEnvelopeLevel(v.modEnv);
    const float modLfo = LfoBlock(v.modLfo, ModLfoHeard(g));
    const float vibLfo = LfoBlock(v.vibLfo, g[kGenVibLfoToPitch] != 0);
    const uint64_t inc = PitchStep(v, ch, modEnv, modLfo, vibLfo);
    // Where Fetch would leave the position: it wraps at the loop's end, and
    // without the loop a frame at the sample's end before the block's last
    // ends the voice.
    bool ended = false;
    if (Loops(v)) {
        v.pos += kBlockFrames * inc;
        if ((v.pos >> 32) >= v.loopEnd) {
            const uint64_t base = uint64_t(v.loopStart) << 32;
            v.pos = base + (v.pos - base) % (uint64_t(v.loopEnd - v.loopStart) << 32);
            v.looped = true;
        }
    } else if (((v.pos + (kBlockFrames - 1) * inc) >> 32) >= v.end) {
        ended = true;
    } else {
        v.pos += kBlockFrames * inc;
    }
    AdvanceEnvelope(v.volEnv, kBlockFrames, true);
    AdvanceEnvelope(v.modEnv, kBlockFrames, false);
    return !ended && !v.fading && !VoiceSilent(v);
}

void MixVoice(const VoiceBlock& b, const float* buf, float* left, float* right)
{
    voice_kernels::Get().mix(buf, b.l0, b.dl, b.r0, b.dr, left, right);
}

}  // namespace velmora::midi
