// Unit conversions of the SoundFont format and the per-block advance of
// envelopes and LFOs, shared by the voice control and its renderer.
#pragma once

#include <cmath>

#include "voice.h"

namespace velmora::midi {

// Below this much attenuation (in cB) a released voice is over.
constexpr float kSilentCentibels = 960.0f;

inline float TimecentsToFrames(float tc, int rate) { return float(std::exp2(double(tc) / 1200.0) * rate); }
inline double AbsoluteCentsToHz(double cents) { return 8.176 * std::exp2(cents / 1200.0); }
inline float CentibelsToAmplitude(float cb) { return std::pow(10.0f, -cb / 200.0f); }
inline float AmplitudeToCentibels(float amp)
{
    return amp <= 1e-5f ? kSilentCentibels : std::fmin(kSilentCentibels, -200.0f * std::log10(amp));
}

// Amplitude of the volume envelope as it stands.
inline float VolumeEnvelopeGain(const Envelope& e)
{
    switch (e.stage) {
    case Envelope::kDelay:
    case Envelope::kDone: return 0.0f;
    case Envelope::kAttack: return e.x;
    default: return CentibelsToAmplitude(e.x);
    }
}
// Level of the modulation envelope (0..1) as it stands.
inline float ModulationEnvelopeLevel(const Envelope& e)
{
    return e.stage == Envelope::kDelay || e.stage == Envelope::kDone ? 0.0f : e.x;
}

// volume: the volume envelope, else the modulation envelope.
void AdvanceEnvelope(Envelope& e, double frames, bool volume);
void AdvanceLfo(Lfo& l, double frames);

}  // namespace velmora::midi
