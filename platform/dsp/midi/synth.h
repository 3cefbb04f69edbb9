// The General MIDI synthesiser over SoundFont 2 banks: 16 channels of
// controllers, preset selection with fallback, voice allocation with
// stealing, and rendering in blocks of kBlockFrames stereo frames.
//
// One owner, not thread-safe: every call comes from one thread or under the
// owner's lock. Configure and SetFonts allocate; Message and RenderBlock
// never do once configured, so they may run on a mixing thread.
#pragma once

#include <memory>
#include <vector>

#include "voice.h"

namespace velmora::midi {

// One bank in a synthesiser's font list. preset -1: every preset of the
// font, with its banks moved up by `bank`; preset >= 0: only that program
// of the font (bank 0), played as program `preset` of MIDI bank `bank`.
struct FontSlot {
    std::shared_ptr<const SoundFont> font;
    int preset = -1;
    int bank = 0;
};

struct ChannelState {
    uint8_t cc[128] = {};
    uint8_t keyPressure[128] = {};
    uint8_t program = 0;
    uint8_t channelPressure = 0;
    int pitchBend = 8192;
    int rpn = 0x3FFF;  // selected registered parameter, 0x3FFF none
    int bendRangeCents = 200;
    int fineTuneCents = 0;    // registered parameter 1
    int coarseTuneCents = 0;  // registered parameter 2
    bool drums = false;
    const SoundFont* presetFont = nullptr;
    const Preset* preset = nullptr;
};

struct SynthConfig {
    int sampleRate = 44100;
    int maxVoices = 128;
    bool sinc = false;  // windowed-sinc interpolation instead of linear
    float gain = 0.4f;  // master gain
};

class Synth {
public:
    // Everything a seek snapshot needs to carry on exactly.
    struct State {
        ChannelState channels[16];
        std::vector<Voice> voices;
        uint64_t order = 0;  // voices started
        uint64_t notes = 0;  // note-ons that started voices
    };

    void Configure(const SynthConfig& config);
    // Replaces the font list; every voice stops (they may belong to a font
    // that goes) and the channels look their presets up again.
    void SetFonts(std::vector<FontSlot> fonts);
    bool HasFonts() const { return !fonts_.empty(); }
    // All channels to their power-on state, no voice.
    void Reset();
    // One channel message (status 0x80..0xEF).
    void Message(uint8_t status, uint8_t data1, uint8_t data2);
    // Renders kBlockFrames interleaved stereo frames (overwrites out).
    void RenderBlock(float* out);
    // The same block without its sound, for how long the notes last: the
    // voices that RenderBlock would keep go on in the same states, but for
    // their filters and gains. A fraction of RenderBlock's work.
    void SkipBlock();
    int ActiveVoices() const { return int(state_.voices.size()); }
    // Stops every voice at once.
    void Silence() { state_.voices.clear(); }

    void SaveState(State* to) const;
    void LoadState(const State& from);
    const SynthConfig& config() const { return config_; }

private:
    void NoteOn(int ch, int key, int vel);
    void NoteOff(int ch, int key);
    void Controller(int ch, int cc, int value);
    void ResolvePreset(int ch);
    const Preset* FindPreset(int bank, int program, const SoundFont** font) const;
    Voice* AllocateVoice();
    void StartZone(int ch, int key, int vel, uint64_t noteId, const SoundFont* font, const Zone& pglobal,
                   const Zone& pzone, const Instrument& inst, const Zone& iglobal, const Zone& izone);
    void MarkDirty(int ch);

    SynthConfig config_;
    std::vector<FontSlot> fonts_;
    State state_;
    float mixL_[kBlockFrames];
    float mixR_[kBlockFrames];
    // Per voice slot, sized by Configure: its samples for the block, its
    // part of the block, and the order the voices are mixed in.
    std::vector<float> samples_;
    std::vector<VoiceBlock> blocks_;
    std::vector<uint16_t> mixOrder_;
};

}  // namespace velmora::midi
