// The synthesiser's channels: notes, controllers, registered parameters,
// preset lookup with its fallbacks, voice allocation and stealing, and the
// block mix.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modulators.h"

namespace velmora::midi {
namespace {

// Channel index 9 is the General MIDI drum channel; its presets are looked up in bank 128 whatever
// its bank-select value says.
constexpr int kDrumChannel = 9;
constexpr int kDrumBank = 128;
// Stolen voices fade over one block beside the ones that play.
constexpr int kFadeSlots = 64;

// Every controller starts at 0 except volume (7) at 100, pan (10) centred at 64 and expression
// (11) at 127. Only channel index 9 is marked as drums.
void PowerOn(ChannelState& c, int index)
{
    c = ChannelState();
    c.cc[7] = 100;
    c.cc[10] = 64;
    c.cc[11] = 127;
    c.drums = index == kDrumChannel;
}

// Generators of a note: instrument zone over the instrument's global zone
// over the defaults, plus the preset zone over the preset's global zone.
void MergeGenerators(float* out, const Zone& pglobal, const Zone& pzone, const Zone& iglobal, const Zone& izone)
{
    // Each generator is taken from the instrument zone, else the instrument's global zone, else
    // the default. The preset adds an offset chosen the same way, but only where PresetMayOffset
    // allows. Example: instrument zone attenuation 200, preset global 100, so 300 before the 0.4
    // scale and 120 after.
    for (int g = 0; g < kGenCount; ++g) {
        float inst = GeneratorDefault(g);
        if (izone.gens.Has(g))
            inst = izone.gens.value[g];
        else if (iglobal.gens.Has(g))
            inst = iglobal.gens.value[g];
        float offset = 0;
        if (PresetMayOffset(g)) {
            if (pzone.gens.Has(g))
                offset = pzone.gens.value[g];
            else if (pglobal.gens.Has(g))
                offset = pglobal.gens.value[g];
        }
        // The sum is kept as float, so an offset pushing a value past the int16 range does not
        // wrap.
        out[g] = inst + offset;
    }
    // Fonts are voiced on the hardware the format comes from, which applies
    // only 0.4 of the attenuation a zone writes.
    out[kGenInitialAttenuation] *= 0.4f;
}

// A zone plays only when its own ranges and its global zone's ranges both cover the note. An
// absent global zone keeps the full 0..127 ranges, so it excludes nothing.
bool InRange(const Zone& global, const Zone& zone, int key, int vel)
{
    return zone.Covers(key, vel) && global.Covers(key, vel);
}

}  // namespace

// maxVoices is clamped to 1..1000. The reserve leaves room for 64 fading voices beyond that, and
// AllocateVoice treats the vector's capacity as its limit. The per-slot buffers are sized to the
// same slot count so RenderBlock indexes them without allocating.
void Synth::Configure(const SynthConfig& config)
{
    config_ = config;
    config_.maxVoices = std::clamp(config_.maxVoices, 1, 1000);
    state_.voices.clear();
    const size_t slots = size_t(config_.maxVoices + kFadeSlots);
    state_.voices.reserve(slots);
    samples_.assign(slots * kBlockFrames, 0.0f);
    blocks_.assign(slots, VoiceBlock());
    mixOrder_.assign(slots, 0);
    Reset();
}

void Synth::SetFonts(std::vector<FontSlot> fonts)
{
    // Voices hold raw pointers into fonts, so they go before the list changes.
    state_.voices.clear();
    fonts_ = std::move(fonts);
    // Null fonts are dropped here, so FindPreset and ResolvePreset can dereference slot.font
    // without checking.
    fonts_.erase(std::remove_if(fonts_.begin(), fonts_.end(), [](const FontSlot& s) { return !s.font; }), fonts_.end());
    for (int c = 0; c < 16; ++c)
        ResolvePreset(c);
}

void Synth::Reset()
{
    state_.voices.clear();
    for (int c = 0; c < 16; ++c) {
        PowerOn(state_.channels[c], c);
        ResolvePreset(c);
    }
}

void Synth::SaveState(State* to) const
{
    // Channels are copied bytewise, preset pointers included, so a loaded state only makes sense
    // while the same fonts stay loaded. The per-slot block buffers are not saved because
    // RenderBlock rebuilds them every block.
    std::memcpy(to->channels, state_.channels, sizeof state_.channels);
    to->voices.assign(state_.voices.begin(), state_.voices.end());
    to->order = state_.order;
    to->notes = state_.notes;
}

void Synth::LoadState(const State& from)
{
    std::memcpy(state_.channels, from.channels, sizeof state_.channels);
    state_.voices.assign(from.voices.begin(), from.voices.end());
    state_.order = from.order;
    state_.notes = from.notes;
}

const Preset* Synth::FindPreset(int bank, int program, const SoundFont** font) const
{
    // Slots are tried in list order and the first hit wins; *font is written only on a hit.
    for (const FontSlot& slot : fonts_) {
        const Preset* p = nullptr;
        if (slot.preset < 0) {
            // A whole-font slot shifts the MIDI bank down by slot.bank. Example: slot.bank 1 and
            // MIDI bank 3 look up font bank 2, while MIDI bank 0 skips this slot.
            if (bank >= slot.bank)
                p = slot.font->Find(bank - slot.bank, program);
        } else if (bank == slot.bank && program == slot.preset) {
            // A single-preset slot prefers the font's bank 0 entry for that program, then the
            // first preset with that program in any bank.
            p = slot.font->Find(0, slot.preset);
            for (size_t i = 0; !p && i < slot.font->presets.size(); ++i) {
                if (slot.font->presets[i].program == slot.preset)
                    p = &slot.font->presets[i];
            }
        }
        if (p) {
            *font = slot.font.get();
            return p;
        }
    }
    return nullptr;
}

void Synth::ResolvePreset(int c)
{
    ChannelState& ch = state_.channels[c];
    ch.preset = nullptr;
    ch.presetFont = nullptr;
    if (fonts_.empty())
        return;
    // Only bank select MSB (cc 0) picks the bank; drums always use 128.
    const int bank = ch.drums ? kDrumBank : ch.cc[0];
    const int program = ch.program;
    // A missing preset falls back to the nearest one rather than silence.
    const int tries[4][2] = {{bank, program}, {ch.drums ? bank : 0, ch.drums ? 0 : program}, {0, 0}, {-1, -1}};
    for (const auto& t : tries) {
        if (t[0] < 0)
            break;
        if ((ch.preset = FindPreset(t[0], t[1], &ch.presetFont)))
            return;
    }
    // When nothing is found, the first preset of the first font plays.
    ch.presetFont = fonts_.front().font.get();
    ch.preset = &fonts_.front().font->presets.front();
}

// Dirty voices get their modulated generators recomputed; UpdateVoiceGenerators clears the flag.
void Synth::MarkDirty(int c)
{
    for (Voice& v : state_.voices) {
        if (v.channel == c)
            v.dirty = true;
    }
}

// Only non-fading voices count against maxVoices. At the limit one victim is set fading rather
// than removed, so it fades out beside the voices that play.
Voice* Synth::AllocateVoice()
{
    auto& voices = state_.voices;
    int playing = 0;
    for (const Voice& v : voices)
        playing += v.fading ? 0 : 1;
    if (playing >= config_.maxVoices) {
        // Steal the oldest released voice, else the oldest of all.
        Voice* victim = nullptr;
        for (Voice& v : voices) {
            if (v.fading)
                continue;
            const bool released = v.state == Voice::kReleased;
            const bool victimReleased = victim && victim->state == Voice::kReleased;
            // A candidate replaces the victim when there is none yet, when it is released and the
            // victim is not, or when both match in release state and it started earlier. Example:
            // victim held with order 5, candidate released with order 9: the candidate wins.
            if (!victim || (released && !victimReleased) || (released == victimReleased && v.order < victim->order))
                victim = &v;
        }
        if (victim)
            victim->fading = true;
    }
    // With the reserve full, the oldest fading voice is dropped, so emplace_back never
    // reallocates. If none is fading, null is returned and that zone stays silent.
    if (voices.size() >= voices.capacity()) {
        // No room even for the fading ones: the oldest fading voice goes at once.
        auto oldest = voices.end();
        for (auto it = voices.begin(); it != voices.end(); ++it) {
            if (it->fading && (oldest == voices.end() || it->order < oldest->order))
                oldest = it;
        }
        if (oldest == voices.end())
            return nullptr;
        *oldest = voices.back();
        voices.pop_back();
    }
    voices.emplace_back();
    // The pointer is valid only until the voice vector next changes.
    return &voices.back();
}

void Synth::StartZone(int c, int key, int vel, uint64_t noteId, const SoundFont* font, const Zone& pglobal,
                      const Zone& pzone, const Instrument& inst, const Zone& iglobal, const Zone& izone)
{
    Voice* v = AllocateVoice();
    if (!v)
        return;
    v->channel = uint8_t(c);
    v->noteKey = uint8_t(key);
    v->font = font;
    // Merging and the key and velocity overrides must come before StartVoice, which derives
    // everything else from v->base.
    v->sample = &font->sampleHeaders[size_t(izone.target)];
    MergeGenerators(v->base, pglobal, pzone, iglobal, izone);
    MergeModulators(*v, iglobal, izone, pglobal, pzone);
    const int keynum = int(v->base[kGenKeynum]);
    const int velocity = int(v->base[kGenVelocity]);
    // A keynum generator in 0..127 replaces the played key for this voice's sound. noteKey keeps
    // the played key, so NoteOff still finds the voice.
    v->key = uint8_t(keynum >= 0 && keynum <= 127 ? keynum : key);
    v->velocity = uint8_t(velocity >= 1 && velocity <= 127 ? velocity : vel);
    // The counter is shared by all channels, so stealing compares ages across channels.
    v->order = ++state_.order;
    v->noteId = noteId;
    (void)inst;
    if (!StartVoice(*v, state_.channels[c], config_.sampleRate))
        state_.voices.pop_back();
}

void Synth::NoteOn(int c, int key, int vel)
{
    ChannelState& ch = state_.channels[c];
    // The same key again: the sound it still makes is let go.
    for (Voice& v : state_.voices) {
        if (v.channel == c && v.noteKey == key && v.state != Voice::kReleased)
            ReleaseVoice(v);
    }
    if (!ch.preset)
        return;
    const Preset& p = *ch.preset;
    const SoundFont* font = ch.presetFont;
    // The id is counted even when no zone matches. Every voice this note starts shares the id.
    const uint64_t noteId = ++state_.notes;
    const size_t before = state_.voices.size();
    // Each covering preset zone selects an instrument, and each covering instrument zone starts a
    // voice. One note can therefore start several voices, for layers or stereo pairs.
    for (const Zone& pz : p.zones) {
        if (!InRange(p.global, pz, key, vel))
            continue;
        const Instrument& inst = font->instruments[size_t(pz.target)];
        for (const Zone& iz : inst.zones) {
            if (!InRange(inst.global, iz, key, vel))
                continue;
            StartZone(c, key, vel, noteId, font, p.global, pz, inst, inst.global, iz);
        }
    }
    // Exclusive classes (hi-hats): a new member cuts the others off quickly.
    for (size_t i = before; i < state_.voices.size(); ++i) {
        const Voice& nv = state_.voices[i];
        // Voices of the same note never cut each other, however many share a class.
        if (nv.noteId != noteId || nv.exclusiveClass == 0)
            continue;
        for (Voice& v : state_.voices) {
            if (v.channel == c && v.noteId != noteId && v.exclusiveClass == nv.exclusiveClass)
                v.fading = true;
        }
    }
}

void Synth::NoteOff(int c, int key)
{
    // The sustain pedal counts as down at value 64 or more.
    const bool sustain = state_.channels[c].cc[64] >= 64;
    for (Voice& v : state_.voices) {
        // Only voices still in kOn are touched; released and sustained voices stay as they are.
        if (v.channel != c || v.noteKey != key || v.state != Voice::kOn)
            continue;
        if (sustain)
            v.state = Voice::kSustained;
        else
            ReleaseVoice(v);
    }
}

void Synth::Controller(int c, int cc, int value)
{
    ChannelState& ch = state_.channels[c];
    switch (cc) {
    case 6:
    case 38: {
        ch.cc[cc] = uint8_t(value);
        // The data-entry bytes are stored first, so the MSB and LSB may arrive in either order.
        // RPN 0 reads MSB as semitones and LSB as cents, capped at 99: MSB 12, LSB 0 gives 1200.
        // RPN 1 centres the 14-bit value on 8192 to give ±100 cents: data 12288 gives 50. RPN 2
        // centres the MSB on 64: a value of 66 gives 200 cents.
        const int data = ch.cc[6] * 128 + ch.cc[38];
        if (ch.rpn == 0)
            ch.bendRangeCents = ch.cc[6] * 100 + std::min<int>(ch.cc[38], 99);
        else if (ch.rpn == 1)
            ch.fineTuneCents = (data - 8192) * 100 / 8192;
        else if (ch.rpn == 2)
            ch.coarseTuneCents = (ch.cc[6] - 64) * 100;
        break;
    }
    case 64: {
        const bool was = ch.cc[64] >= 64;
        ch.cc[64] = uint8_t(value);
        // Sustained voices are released only when the pedal goes from down to up.
        if (was && value < 64) {
            for (Voice& v : state_.voices) {
                if (v.channel == c && v.state == Voice::kSustained)
                    ReleaseVoice(v);
            }
        }
        break;
    }
    case 98:
    case 99:
        ch.cc[cc] = uint8_t(value);
        ch.rpn = 0x3FFF;  // a non-registered parameter: data entry is ignored
        break;
    case 100:
    case 101:
        ch.cc[cc] = uint8_t(value);
        // The parameter number is MSB × 128 + LSB, so 127/127 gives 0x3FFF, the null parameter.
        ch.rpn = ch.cc[101] * 128 + ch.cc[100];
        break;
    case 120:  // all sound off
        // Fading stops the voices over one block instead of through their release envelopes.
        for (Voice& v : state_.voices) {
            if (v.channel == c)
                v.fading = true;
        }
        break;
    case 121:  // reset all controllers
        // Volume, pan and bank select are left as they are. Clearing cc 64 lifts the pedal, which
        // is why sustained voices are released below.
        for (int k : {1, 2, 4, 5, 11, 64, 65, 66, 67, 68, 69})
            ch.cc[k] = 0;
        ch.cc[11] = 127;
        ch.cc[100] = ch.cc[101] = 127;
        ch.rpn = 0x3FFF;
        ch.pitchBend = 8192;
        ch.channelPressure = 0;
        std::memset(ch.keyPressure, 0, sizeof ch.keyPressure);
        for (Voice& v : state_.voices) {
            if (v.channel == c && v.state == Voice::kSustained)
                ReleaseVoice(v);
        }
        break;
    case 123:  // all notes off, and the mode messages that imply it
    case 124:
    case 125:
    case 126:
    case 127:
        // This works like NoteOff for every held key and honours the pedal. The mode messages have
        // no other effect.
        for (Voice& v : state_.voices) {
            if (v.channel != c || v.state != Voice::kOn)
                continue;
            if (ch.cc[64] >= 64)
                v.state = Voice::kSustained;
            else
                ReleaseVoice(v);
        }
        break;
    default:
        ch.cc[cc] = uint8_t(value);  // a bank select takes effect at the next program change
        break;
    }
    // Every controller marks the channel's voices dirty, even one that changes nothing they use.
    MarkDirty(c);
}

void Synth::Message(uint8_t status, uint8_t d1, uint8_t d2)
{
    // Masking keeps d1 below 128, so keyPressure[d1] and cc[d1] stay in range.
    const int c = status & 0x0F;
    d1 &= 0x7F;
    d2 &= 0x7F;
    ChannelState& ch = state_.channels[c];
    switch (status & 0xF0) {
    case 0x80: NoteOff(c, d1); break;
    case 0x90:
        // By MIDI convention a note-on with velocity 0 is a note-off.
        if (d2 == 0)
            NoteOff(c, d1);
        else
            NoteOn(c, d1, d2);
        break;
    case 0xA0:
        ch.keyPressure[d1] = d2;
        MarkDirty(c);
        break;
    case 0xB0: Controller(c, d1, d2); break;
    case 0xC0:
        ch.program = d1;
        // Voices already sounding keep the preset they started with.
        ResolvePreset(c);
        break;
    case 0xD0:
        ch.channelPressure = d1;
        MarkDirty(c);
        break;
    case 0xE0:
        // The 14-bit bend value is assembled LSB first; 8192 is centre.
        ch.pitchBend = d1 | (d2 << 7);
        MarkDirty(c);
        break;
    // System messages (0xF0 and up) are ignored.
    default: break;
    }
}

void Synth::RenderBlock(float* out)
{
    std::fill(std::begin(mixL_), std::end(mixL_), 0.0f);
    std::fill(std::begin(mixR_), std::end(mixR_), 0.0f);
    auto& voices = state_.voices;
    const size_t count = voices.size();
    const voice_kernels::Kernels& kernels = voice_kernels::Get();
    // Every voice's samples, then the filters several voices at a time.
    float* batch[16];
    voice_kernels::FilterState* filters[16];
    int lanes = 0;
    auto runFilters = [&] {
        kernels.filter(batch, filters, lanes);
        for (int j = 0; j < lanes; ++j) {
            // Keep the state out of the denormal range once the voice goes quiet.
            if (std::fabs(filters[j]->y1) < 1e-15f)
                filters[j]->y1 = 0;
            if (std::fabs(filters[j]->y2) < 1e-15f)
                filters[j]->y2 = 0;
        }
        lanes = 0;
    };
    // Voice i renders into slot i of samples_ and blocks_. Filtered voices are gathered into
    // batches of kernels.filterLanes, and a partial batch runs after the loop.
    for (size_t i = 0; i < count; ++i) {
        Voice& v = voices[i];
        float* buf = samples_.data() + i * kBlockFrames;
        FetchVoice(v, state_.channels[v.channel], config_.sampleRate, config_.sinc, buf, &blocks_[i]);
        if (blocks_[i].filtered) {
            batch[lanes] = buf;
            filters[lanes] = &v.filter.s;
            if (++lanes == kernels.filterLanes)
                runFilters();
        }
    }
    if (lanes > 0)
        runFilters();

    // The mix goes voice by voice as the voices stand, an ended voice's
    // place taken by the last one, mixed next: the sums come out the same,
    // bit for bit, whatever the order the filters ran in.
    for (size_t i = 0; i < count; ++i)
        mixOrder_[i] = uint16_t(i);
    size_t live = count;
    // mixOrder_ starts as the identity. When a mixed voice has ended, the last unmixed entry takes
    // its place and is mixed next at the same i. Example: voices 0, 1 and 2 with voice 0 ended
    // give the order [2,1], so 2 is mixed next, then 1.
    for (size_t i = 0; i < live;) {
        const size_t slot = mixOrder_[i];
        MixVoice(blocks_[slot], samples_.data() + slot * kBlockFrames, mixL_, mixR_);
        if (blocks_[slot].alive) {
            ++i;
        } else {
            // The voice that takes its place has not been mixed yet.
            mixOrder_[i] = mixOrder_[--live];
        }
    }
    // The voices that go on, in the order they now stand.
    for (size_t i = 0; i < live; ++i) {
        // Each mixOrder_[i] is i or an index taken from a later position, so its voice has not
        // been overwritten yet.
        if (mixOrder_[i] != i)
            voices[i] = voices[mixOrder_[i]];
    }
    voices.resize(live);

    const float gain = config_.gain;
    for (int i = 0; i < kBlockFrames; ++i) {
        // Gain is applied once after the mix, and the output interleaves left and right.
        out[2 * i] = mixL_[i] * gain;
        out[2 * i + 1] = mixR_[i] * gain;
    }
}

void Synth::SkipBlock()
{
    auto& voices = state_.voices;
    size_t live = 0;
    for (size_t i = 0; i < voices.size(); ++i) {
        // SkipVoice returns whether the voice goes on. Survivors are compacted in their existing
        // order, unlike RenderBlock's swap order.
        if (SkipVoice(voices[i], state_.channels[voices[i].channel])) {
            if (live != i)
                voices[live] = voices[i];
            ++live;
        }
    }
    voices.resize(live);
}

}  // namespace velmora::midi
