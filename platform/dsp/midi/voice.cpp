// Voice control: sample addresses and loops from the generators, the two
// envelopes and LFOs, and the modulated generator values.
#include <algorithm>
#include <cmath>

#include "modulators.h"
#include "synth.h"
#include "voice_math.h"

namespace velmora::midi {
namespace {

int64_t AddressGen(const Voice& v, int fine, int coarse)
{
    // The coarse offset counts in units of 32768 samples: fine 100 with coarse 2 gives 65636. The
    // sum is 64-bit and may be negative; StartVoice clamps it.
    return int64_t(v.gen[fine]) + int64_t(v.gen[coarse]) * 32768;
}

float Timecents(float tc, float lo, float hi) { return std::clamp(tc, lo, hi); }

void SetupEnvelope(Envelope& e, const Voice& v, int rate, int first, int keyToHold, int keyToDecay, bool volume)
{
    // Hold and decay move by the key-scaling generator times (60 − key) timecents. Example: key 72
    // with keynumToHold 100 gives −1200 timecents, which halves the hold.
    const float keyOffset = 60.0f - float(v.key);
    const float delay = Timecents(v.gen[first], -12000, 5000);
    const float attack = Timecents(v.gen[first + 1], -12000, 8000);
    // Delay, attack, hold, decay, sustain and release are consecutive generators from `first`,
    // matching both envelope runs in Gen.
    const float hold = Timecents(v.gen[first + 2] + v.gen[keyToHold] * keyOffset, -12000, 5000);
    const float decay = Timecents(v.gen[first + 3] + v.gen[keyToDecay] * keyOffset, -12000, 8000);
    const float release = Timecents(v.gen[first + 5], -12000, 8000);
    e.delay = TimecentsToFrames(delay, rate);
    e.attack = TimecentsToFrames(attack, rate);
    e.hold = TimecentsToFrames(hold, rate);
    e.decay = TimecentsToFrames(decay, rate);
    e.release = TimecentsToFrames(release, rate);
    // Volume: attenuation in cB; modulation: the level it decays to.
    e.sustain = volume ? std::clamp(v.gen[first + 4], 0.0f, 1440.0f)
                       : 1.0f - std::clamp(v.gen[first + 4], 0.0f, 1000.0f) / 1000.0f;
    e.stage = Envelope::kDelay;
    e.left = e.delay;
    e.x = 0;
}

void SetupLfo(Lfo& l, const Voice& v, int rate, int delayGen, int freqGen)
{
    l.delayLeft = TimecentsToFrames(Timecents(v.gen[delayGen], -12000, 5000), rate);
    l.phase = 0;
    l.behind = 0;
    const double hz = AbsoluteCentsToHz(std::clamp(v.gen[freqGen], -16000.0f, 4500.0f));
    // step is the fraction of a cycle per output frame.
    l.step = hz / rate;
}

}  // namespace

float Lfo::Value() const
{
    if (delayLeft > 0)
        return 0;
    // Triangle from 0 upwards: 0 -> 1 -> -1 -> 0.
    const double p = phase;
    // During the delay the value is 0. After it, phase 0.1 gives 0.4, 0.5 gives 0 and 0.9 gives
    // −0.4.
    if (p < 0.25)
        return float(4 * p);
    if (p < 0.75)
        return float(2 - 4 * p);
    return float(4 * p - 4);
}

void UpdateVoiceGenerators(Voice& v, const ChannelState& ch)
{
    // Starting again from base each time keeps modulator contributions from piling up across
    // updates.
    for (int i = 0; i < kGenCount; ++i)
        v.gen[i] = v.base[i];
    for (int i = 0; i < v.modCount; ++i) {
        const VoiceMod& m = v.mods[i];
        if (m.dest >= kGenCount)
            continue;  // linked modulators are not supported
        float value = m.amount * ModSourceValue(m.source, ch, v);
        // The amount source is read only when the primary product is nonzero.
        if (value != 0 && m.amountSource)
            value *= ModSourceValue(m.amountSource, ch, v);
        if (m.transform == 2)
            value = std::fabs(value);
        v.gen[m.dest] += value;
    }
    v.dirty = false;
}

bool StartVoice(Voice& v, const ChannelState& ch, int rate)
{
    UpdateVoiceGenerators(v, ch);
    const SampleHeader& s = *v.sample;
    const int64_t pool = int64_t(v.font->samples.size());
    int64_t start = int64_t(s.start) + AddressGen(v, kGenStartAddrsOffset, kGenStartAddrsCoarseOffset);
    int64_t end = int64_t(s.end) + AddressGen(v, kGenEndAddrsOffset, kGenEndAddrsCoarseOffset);
    int64_t ls = int64_t(s.loopStart) + AddressGen(v, kGenStartloopAddrsOffset, kGenStartloopAddrsCoarseOffset);
    int64_t le = int64_t(s.loopEnd) + AddressGen(v, kGenEndloopAddrsOffset, kGenEndloopAddrsCoarseOffset);
    // Start is clamped into [0, pool], end into [start, pool] and the loop into [start, end]. A
    // span of under 2 samples returns false, and StartZone then drops the voice.
    start = std::clamp<int64_t>(start, 0, pool);
    end = std::clamp<int64_t>(end, start, pool);
    if (end - start < 2)
        return false;
    ls = std::clamp<int64_t>(ls, start, end);
    le = std::clamp<int64_t>(le, ls, end);
    v.start = uint32_t(start);
    v.end = uint32_t(end);
    v.loopStart = uint32_t(ls);
    v.loopEnd = uint32_t(le);
    const int modes = int(v.gen[kGenSampleModes]) & 3;
    // Only sample modes 1 and 3 loop, and only with a loop of at least 2 samples. Example: mode 1
    // with loopStart 100 and loopEnd 101 plays unlooped.
    v.loopMode = (modes == 1 || modes == 3) && le - ls >= 2 ? modes : 0;
    // The position is 32.32 fixed point, with the integer sample index in the high word.
    v.pos = uint64_t(start) << 32;
    v.looped = false;
    v.rateRatio = double(s.rate) / double(rate);
    v.exclusiveClass = int(v.gen[kGenExclusiveClass]);
    SetupEnvelope(v.volEnv, v, rate, kGenDelayVolEnv, kGenKeynumToVolEnvHold, kGenKeynumToVolEnvDecay, true);
    SetupEnvelope(v.modEnv, v, rate, kGenDelayModEnv, kGenKeynumToModEnvHold, kGenKeynumToModEnvDecay, false);
    SetupLfo(v.modLfo, v, rate, kGenDelayModLfo, kGenFreqModLfo);
    SetupLfo(v.vibLfo, v, rate, kGenDelayVibLfo, kGenFreqVibLfo);
    v.filter = Biquad();
    // Negative and sentinel values mark the gain, pitch and cutoff caches as not yet computed, so
    // the first fetch works them out.
    v.gainL = v.gainR = -1;
    v.levelFor = -1;
    v.gainsMade = false;
    v.centsFor = -1e9;
    v.fcCentsFor = kNoCutoffYet;
    v.state = Voice::kOn;
    v.fading = false;
    return true;
}

void ReleaseVoice(Voice& v)
{
    v.state = Voice::kReleased;
    Envelope& e = v.volEnv;
    // An attack level is amplitude, but release runs in centibels, so the level is converted
    // before release continues from it. The other stages release from their current level.
    if (e.stage == Envelope::kDelay) {
        e.stage = Envelope::kDone;  // released before it was ever heard
    } else if (e.stage == Envelope::kAttack) {
        e.x = AmplitudeToCentibels(e.x);
        e.stage = Envelope::kRelease;
    } else if (e.stage != Envelope::kDone) {
        e.stage = Envelope::kRelease;
    }
    Envelope& m = v.modEnv;
    if (m.stage != Envelope::kDone)
        m.stage = Envelope::kRelease;
}

void AdvanceEnvelope(Envelope& e, double frames, bool volume)
{
    // After the attack a volume level is attenuation in cB, rising to silence;
    // a modulation level falls from 1 to 0. Either way the whole span is
    // crossed in one decay or release time.
    const float top = volume ? 0.0f : 1.0f;
    const float span = volume ? kSilentCentibels : -1.0f;
    // The loop moves through as many stages as the frames span. A hold of 0 frames passes straight
    // through.
    while (frames > 0) {
        switch (e.stage) {
        case Envelope::kDelay:
        case Envelope::kHold: {
            const double take = std::min(frames, e.left);
            e.left -= take;
            frames -= take;
            if (e.left <= 0) {
                if (e.stage == Envelope::kDelay) {
                    e.stage = Envelope::kAttack;
                    e.left = e.attack;
                    e.x = 0;
                } else {
                    e.stage = Envelope::kDecay;
                }
            }
            break;
        }
        case Envelope::kAttack: {
            const double take = std::min(frames, e.left);
            // An attack of 0 frames jumps straight to full level.
            e.x = e.attack > 0 ? std::min(1.0f, e.x + float(take / e.attack)) : 1.0f;
            e.left -= take;
            frames -= take;
            if (e.left <= 0) {
                e.stage = Envelope::kHold;
                e.left = e.hold;
                e.x = top;
            }
            break;
        }
        case Envelope::kDecay: {
            // The decay runs at span / decay per frame, with at least 1 frame so a decay of 0
            // cannot divide by zero. It stops at sustain and keeps any frames left over for the
            // next stage.
            const double rate = span / std::max(e.decay, 1.0f);
            const double need = (e.sustain - e.x) / rate;
            if (need <= frames) {
                e.x = e.sustain;
                e.stage = Envelope::kSustain;
                frames -= std::max(need, 0.0);
            } else {
                e.x += float(frames * rate);
                frames = 0;
            }
            break;
        }
        case Envelope::kRelease: {
            // From the top, the bottom comes after the release time.
            e.x += float(frames * span / std::max(e.release, 1.0f));
            frames = 0;
            // The product is zero or more once x has reached or passed the bottom in span's
            // direction: rising to kSilentCentibels for volume, falling to 0 for modulation.
            if ((e.x - (top + span)) * span >= 0) {
                e.x = top + span;
                e.stage = Envelope::kDone;
            }
            break;
        }
        // Sustain and done keep their level and use up the remaining frames.
        default: frames = 0;
        }
    }
}

void AdvanceLfo(Lfo& l, double frames)
{
    // The delay is used up first, and only the frames left over advance the phase, which wraps
    // into [0, 1).
    if (l.delayLeft > 0) {
        double take = std::min(frames, l.delayLeft);
        l.delayLeft -= take;
        frames -= take;
    }
    l.phase += frames * l.step;
    l.phase -= std::floor(l.phase);
}

}  // namespace velmora::midi
