// One sounding sample of a note: its generators and modulators, envelopes,
// LFOs, filter and sample position, and the block renderer. Plain data, so
// a synthesiser's voices copy as they are (seek snapshots).
#pragma once

#include <cstdint>

#include "soundfont.h"
#include "voice_kernels.h"

namespace velmora::midi {

constexpr int kBlockFrames = voice_kernels::kBlockFrames;
constexpr int kMaxVoiceMods = 32;
// A voice's cutoff before its first block (no cutoff in cents is ever so low).
constexpr double kNoCutoffYet = -1e9;

struct ChannelState;

// A modulator as a voice keeps it.
struct VoiceMod {
    uint16_t source, amountSource, dest, transform;
    float amount;
};

// Volume (in cB of attenuation after the attack) or modulation (0..1)
// envelope, advanced a block at a time.
struct Envelope {
    enum Stage : uint8_t { kDelay, kAttack, kHold, kDecay, kSustain, kRelease, kDone };
    Stage stage = kDelay;
    double left = 0;  // frames left in delay, attack or hold
    float x = 0;      // attack: amplitude (volume) or level; later: cB (volume) or level
    float delay = 0, attack = 0, hold = 0, decay = 0, sustain = 0, release = 0;  // frames; sustain cB or level
};

struct Lfo {
    double delayLeft = 0;  // frames
    double phase = 0;      // 0..1
    double step = 0;       // phase per frame
    int behind = 0;        // blocks not yet advanced (while nothing listened)
    float Value() const;   // triangle, -1..1, 0 during the delay
};

// The low-pass moves its coefficients sample by sample through each block,
// from where the last block left them to the ones made for this block's
// end, so that a swept cutoff does not step.
struct Biquad {
    voice_kernels::FilterState s;
    float b0 = 1, a1 = 0, a2 = 0;  // made for fc and q
    float fc = -1, q = -1;
    // Filtering, from the first block that needs it on: going back to the
    // unfiltered sound would step.
    bool on = false;
};

struct Voice {
    enum State : uint8_t { kOn, kSustained, kReleased };
    State state = kOn;
    bool fading = false;  // stolen: fades out over its next block, then ends
    bool looped = false;  // the loop was passed at least once
    uint8_t channel = 0, key = 0, velocity = 0;
    uint8_t noteKey = 0;  // the key of the note-on (keynum may override `key`)
    int exclusiveClass = 0;
    uint64_t order = 0;   // note-on order: lower is older
    uint64_t noteId = 0;  // all voices of one note-on share it

    const SoundFont* font = nullptr;
    const SampleHeader* sample = nullptr;
    float base[kGenCount];  // zone generators (instrument + preset)
    float gen[kGenCount];   // base + modulators
    VoiceMod mods[kMaxVoiceMods];
    int modCount = 0;
    bool dirty = true;  // controllers changed: recompute gen

    // Sample playback: 32.32 fixed-point position in the font's sample data.
    uint64_t pos = 0;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    int loopMode = 0;                  // 0 none, 1 always, 3 until released
    double rateRatio = 1;              // sample rate / output rate
    uint64_t inc = 0;                  // position step per frame...
    double centsFor = -1e9;            // ...made for this pitch offset
    float cutoffHz = 0;                // filter cutoff at the end of the last block...
    double fcCentsFor = kNoCutoffYet;  // ...made for these absolute cents

    Envelope volEnv, modEnv;
    Lfo modLfo, vibLfo;
    Biquad filter;
    float gainL = -1, gainR = -1;             // at the end of the last block; -1 before the first
    float levelL = 0, levelR = 0;             // attenuation and pan gains...
    float levelFor = -1, panFor = 0;          // ...made for these values
    float level = 0, panCos = 0, panSin = 0;  // its parts, made once gainsMade
    bool gainsMade = false;
};

// Fills a voice from the merged generators and modulators of a note
// (base[], mods[], sample, font, key and velocity already set by the
// caller), for output rate `rate`. False when the sample cannot sound.
bool StartVoice(Voice& v, const ChannelState& ch, int rate);
// base + modulator contributions into gen[], from the channel's controllers.
void UpdateVoiceGenerators(Voice& v, const ChannelState& ch);
// Note-off (or sustain pedal lifted): both envelopes to release.
void ReleaseVoice(Voice& v);
// One block (kBlockFrames) of a voice in two halves, so that the
// synthesiser can run several voices' filters at once between them.
// FetchVoice works out the block's pitch, filter and gains and writes the
// voice's interpolated samples, unfiltered, into buf (then silence after
// the sample's end); when b->filtered, v.filter.s is to filter buf before
// MixVoice adds it into left/right with the block's gains.
struct VoiceBlock {
    bool filtered = false;
    bool alive = false;                    // false: the voice has ended (its last frames are in the block)
    float l0 = 0, r0 = 0, dl = 0, dr = 0;  // gains at the start and their step per frame
};
void FetchVoice(Voice& v, const ChannelState& ch, int rate, bool sinc, float* buf, VoiceBlock* b);
void MixVoice(const VoiceBlock& b, const float* buf, float* left, float* right);
// A block of the voice without its sound: its position, envelopes and LFOs
// move on as FetchVoice moves them. False when the voice has ended.
bool SkipVoice(Voice& v, const ChannelState& ch);
// The voice is audible no more (volume envelope finished).
inline bool VoiceSilent(const Voice& v) { return v.volEnv.stage == Envelope::kDone; }

}  // namespace velmora::midi
