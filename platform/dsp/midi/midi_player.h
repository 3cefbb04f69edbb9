// A MIDI song played through the synthesiser: stereo float frames with a
// known length and exact seeking. The song lasts until its last notes have
// died away after its end (ten seconds at the most). A seek starts from the
// nearest earlier state it knows (a snapshot taken while playing, or the
// start) and renders silently from there, so what follows a seek is what
// playing through would have given. Far jumps into parts never played (over
// ten minutes ahead) take up the channel settings and the notes held there,
// and render the last ten seconds only.
//
// One owner, not thread-safe. Open and SetFonts allocate; Render and Seek
// allocate only while the snapshot store grows to its bounded size.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"
#include "synth.h"

namespace velmora::midi {

class MidiPlayer {
public:
    // The longest the last notes may ring after the song's end.
    static constexpr double kMaxTailSeconds = 10.0;

    // The length comes from these fonts: the song's last seconds are played
    // without their sound (SkipBlock) to hear when its notes end.
    void Open(const MidiSong& song, const SynthConfig& config, std::vector<FontSlot> fonts);
    // Other fonts from here on; the length stays.
    void SetFonts(std::vector<FontSlot> fonts);
    bool HasFonts() const { return synth_.HasFonts(); }
    int SampleRate() const { return synth_.config().sampleRate; }
    int64_t Length() const { return length_; }
    int64_t Position() const { return position_; }
    // Up to `frames` interleaved stereo frames; 0 at the end.
    int64_t Render(float* out, int64_t frames);
    // The next Render starts at `frame` (0..Length()). False past the end.
    bool Seek(int64_t frame);
    int ActiveVoices() const { return synth_.ActiveVoices(); }

private:
    struct Event {
        int64_t block;  // applied before this block is rendered
        uint8_t status, data1, data2;
    };
    struct Snapshot {
        int64_t block = 0;
        size_t cursor = 0;
        Synth::State state;
    };

    void Restart();
    void ApplyEvents(int64_t block);
    void NextBlock(float* into);
    void SnapshotIfDue();
    void Chase(int64_t block);
    int64_t RingingEnd(int64_t songEnd);

    std::vector<Event> events_;
    Synth synth_;
    size_t cursor_ = 0;
    int64_t nextBlock_ = 0;  // the block the synthesiser renders next
    float block_[kBlockFrames * 2] = {};
    int blockPos_ = kBlockFrames;  // frames of block_ delivered (block nextBlock_ - 1)
    int64_t position_ = 0;
    int64_t length_ = 0;
    std::vector<Snapshot> snapshots_;  // sorted by block
    std::vector<Snapshot> spare_;
    int64_t gridBlocks_ = 1;
};

}  // namespace velmora::midi
