// Modulators: the default set every voice starts with, merging the zone
// lists over it, and the value of a source (curve, direction, polarity).
#include <algorithm>
#include <cmath>

#include "modulators.h"
#include "synth.h"

namespace velmora::midi {
namespace {

// Source word bits.
constexpr uint16_t kCcFlag = 0x80;
constexpr uint16_t kNegative = 0x100;
constexpr uint16_t kBipolar = 0x200;
enum Curve { kLinear = 0, kConcave = 1, kConvex = 2, kSwitch = 3 };

// General controller sources.
constexpr int kNoController = 0;
constexpr int kNoteVelocity = 2;
constexpr int kNoteKey = 3;
constexpr int kPolyPressure = 10;
constexpr int kChannelPressure = 13;
constexpr int kPitchWheel = 14;
constexpr int kPitchWheelSensitivity = 16;

const Modulator kDefaults[] = {
    {0x0502, kGenInitialAttenuation, 960, 0, 0},  // velocity, concave, falling
    // Velocity, linear, falling, under velocity 64 only (its amount source
    // a falling switch); fonts switch it off with a zone modulator of the
    // same source, destination, amount source and transform.
    {0x0102, kGenInitialFilterFc, -2400, 0x0D02, 0},
    {0x000D, kGenVibLfoToPitch, 50, 0, 0},        // channel pressure
    {0x0081, kGenVibLfoToPitch, 50, 0, 0},        // modulation wheel
    {0x0587, kGenInitialAttenuation, 960, 0, 0},  // volume, concave, falling
    {0x028A, kGenPan, 500, 0, 0},                 // pan, bipolar
    {0x058B, kGenInitialAttenuation, 960, 0, 0},  // expression, concave, falling
    {0x00DB, kGenReverbEffectsSend, 200, 0, 0},
    {0x00DD, kGenChorusEffectsSend, 200, 0, 0},
    {0x020E, kGenPitch, 12700, 0x0010, 0},  // pitch wheel x its range
};

float Concave(float x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    return std::clamp(-(20.0f / 96.0f) * std::log10((1 - x) * (1 - x)), 0.0f, 1.0f);
}

float Convex(float x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    return std::clamp(1 + (20.0f / 96.0f) * std::log10(x * x), 0.0f, 1.0f);
}

float Shape(int curve, float x)
{
    switch (curve) {
    case kConcave: return Concave(x);
    case kConvex: return Convex(x);
    case kSwitch: return x >= 0.5f ? 1.0f : 0.0f;
    default: return x;
    }
}

// Controllers that may not be modulator sources (bank select, data entry,
// their LSBs, the parameter selectors, the channel mode messages).
bool ValidCcSource(int cc)
{
    return !(cc == 0 || cc == 6 || (cc >= 32 && cc <= 63) || (cc >= 98 && cc <= 101) || cc >= 120);
}

void Add(Voice& v, const Modulator& m)
{
    if (v.modCount >= kMaxVoiceMods)
        return;
    v.mods[v.modCount++] = VoiceMod{m.source, m.amountSource, m.dest, m.transform, float(m.amount)};
}

// Puts a zone list over `from` (entries [from, modCount)): identical
// modulators are replaced, the others appended.
void Overlay(Voice& v, int from, const std::vector<Modulator>& list)
{
    for (const Modulator& m : list) {
        bool replaced = false;
        for (int i = from; i < v.modCount; ++i) {
            VoiceMod& o = v.mods[i];
            if (o.source == m.source && o.dest == m.dest && o.amountSource == m.amountSource &&
                o.transform == m.transform) {
                o.amount = float(m.amount);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            Add(v, m);
    }
}

}  // namespace

void MergeModulators(Voice& v, const Zone& iglobal, const Zone& izone, const Zone& pglobal, const Zone& pzone)
{
    v.modCount = 0;
    for (const Modulator& m : kDefaults)
        Add(v, m);
    // Instrument level: the zone's own over the global zone's over the defaults.
    Overlay(v, 0, iglobal.mods);
    Overlay(v, 0, izone.mods);
    // Preset level adds to what the instrument has.
    const int presetFrom = v.modCount;
    Overlay(v, presetFrom, pglobal.mods);
    Overlay(v, presetFrom, pzone.mods);
}

// A 7-bit value as a source: 127 is the top; for bipolar sources 64 is
// the middle (pan 64 is centre, 127 hard right, 0 hard left).
float Seven(int value, bool bipolar)
{
    if (!bipolar)
        return float(value) / 127.0f;
    return value <= 64 ? float(value) / 128.0f : 0.5f + float(value - 64) / 126.0f;
}

float ModSourceValue(uint16_t source, const ChannelState& ch, const Voice& v)
{
    const int index = source & 0x7F;
    const bool bipolar = (source & kBipolar) != 0;
    float x;
    if (source & kCcFlag) {
        if (!ValidCcSource(index))
            return 0;
        x = Seven(ch.cc[index], bipolar);
    } else {
        switch (index) {
        case kNoController: return 1.0f;
        case kNoteVelocity: x = Seven(v.velocity, bipolar); break;
        case kNoteKey: x = Seven(v.noteKey, bipolar); break;
        case kPolyPressure: x = Seven(ch.keyPressure[v.noteKey], bipolar); break;
        case kChannelPressure: x = Seven(ch.channelPressure, bipolar); break;
        case kPitchWheel: x = float(ch.pitchBend) / 16384.0f; break;
        // So that 12700 cents times it is the range itself.
        case kPitchWheelSensitivity: x = float(ch.bendRangeCents) / 12700.0f; break;
        default: return 0;  // linked or unknown sources
        }
    }
    if (source & kNegative)
        x = 1 - x;
    const int curve = (source >> 10) & 0x3F;
    if (bipolar) {
        if (curve == kSwitch)
            return x >= 0.5f ? 1.0f : -1.0f;
        return x >= 0.5f ? Shape(curve, 2 * x - 1) : -Shape(curve, 1 - 2 * x);
    }
    return Shape(curve, x);
}

}  // namespace velmora::midi
