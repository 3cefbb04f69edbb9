// Sequencing a song into the synthesiser block by block, the snapshot store
// and exact seeking.
#include "midi_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::midi {
namespace {

constexpr size_t kMaxSnapshots = 32;
constexpr double kFirstGridSeconds = 2.0;
constexpr double kExactSeekSeconds = 600.0;
constexpr double kPrerollSeconds = 10.0;
// How much of the song's end is played to hear how long its last notes
// ring. Notes let go before it that still ring at the end are rare (a
// release of more than that); the ones still held are pressed again where
// it begins.
constexpr double kEndWindowSeconds = 5.0;

bool IsNote(uint8_t status) { return (status & 0xE0) == 0x80; }

// The notes sounding at a point of the song, from the events before it: held
// down, or let go while the pedal holds them.
class HeldNotes {
public:
    void Apply(uint8_t status, uint8_t key, uint8_t value)
    {
        const int c = status & 0x0F;
        const int type = status & 0xF0;
        if (type == 0x90 && value > 0) {
            notes_[c][key] = {value, false};
        } else if (type == 0x80 || type == 0x90) {
            LetGo(c, key);
        } else if (type == 0xB0 && (key == 64 || key == 121)) {
            pedal_[c] = key == 64 && value >= 64;
            for (Note& n : notes_[c]) {
                if (!pedal_[c] && n.letGo)
                    n = Note();
            }
        } else if (type == 0xB0 && key == 120) {
            for (Note& n : notes_[c])
                n = Note();
        } else if (type == 0xB0 && key >= 123) {
            for (int k = 0; k < 128; ++k)
                LetGo(c, k);
        }
    }
    // Presses them again (and lets go again those the pedal holds).
    void PressAgain(Synth& synth) const
    {
        for (int c = 0; c < 16; ++c) {
            for (int k = 0; k < 128; ++k) {
                const Note& n = notes_[c][k];
                if (n.velocity == 0)
                    continue;
                synth.Message(uint8_t(0x90 | c), uint8_t(k), n.velocity);
                if (n.letGo)
                    synth.Message(uint8_t(0x80 | c), uint8_t(k), 0);
            }
        }
    }

private:
    struct Note {
        uint8_t velocity = 0;  // 0: not sounding
        bool letGo = false;
    };
    void LetGo(int c, int key)
    {
        if (pedal_[c])
            notes_[c][key].letGo = notes_[c][key].velocity > 0;
        else
            notes_[c][key] = Note();
    }
    Note notes_[16][128];
    bool pedal_[16] = {};
};

}  // namespace

void MidiPlayer::Open(const MidiSong& song, const SynthConfig& config, std::vector<FontSlot> fonts)
{
    synth_.Configure(config);
    const double rate = config.sampleRate;
    events_.clear();
    events_.reserve(song.events.size());
    for (const MidiEvent& e : song.events) {
        const int64_t frame = std::llround(std::max(e.seconds, 0.0) * rate);
        // To the nearest block boundary.
        events_.push_back({(frame + kBlockFrames / 2) / kBlockFrames, e.status, e.data1, e.data2});
    }
    gridBlocks_ = std::max<int64_t>(1, std::llround(kFirstGridSeconds * rate / kBlockFrames));
    snapshots_.clear();
    snapshots_.reserve(kMaxSnapshots + 1);
    spare_.clear();
    spare_.reserve(kMaxSnapshots + 1);
    synth_.SetFonts(std::move(fonts));
    length_ = RingingEnd(std::llround(song.endSeconds * rate));
    Restart();
}

int64_t MidiPlayer::RingingEnd(int64_t songEnd)
{
    const double rate = SampleRate();
    const int64_t latest = songEnd + std::llround(kMaxTailSeconds * rate);
    const int64_t endBlock = (songEnd + kBlockFrames - 1) / kBlockFrames;
    const int64_t lastBlock = (latest + kBlockFrames - 1) / kBlockFrames;
    Restart();
    const int64_t from = endBlock - std::llround(kEndWindowSeconds * rate / kBlockFrames);
    if (from > 0)
        Chase(from);
    int64_t end = songEnd;
    auto play = [&] {
        ApplyEvents(nextBlock_);
        if (synth_.ActiveVoices() > 0)
            end = (nextBlock_ + 1) * kBlockFrames;  // the block may sound to its end
        synth_.SkipBlock();
        ++nextBlock_;
    };
    while (nextBlock_ < endBlock) {
        if (synth_.ActiveVoices() == 0) {
            // Nothing sounds until the next event.
            nextBlock_ = std::clamp(cursor_ < events_.size() ? events_[cursor_].block : endBlock, nextBlock_, endBlock);
            if (nextBlock_ == endBlock)
                break;
        }
        play();
    }
    // On while anything sounds (and the last events, rounded past the end).
    while ((synth_.ActiveVoices() > 0 || cursor_ < events_.size()) && nextBlock_ < lastBlock)
        play();
    return std::clamp(end, songEnd, latest);
}

void MidiPlayer::SetFonts(std::vector<FontSlot> fonts)
{
    synth_.SetFonts(std::move(fonts));
    // The states kept refer to the fonts of before.
    for (Snapshot& s : snapshots_)
        spare_.push_back(std::move(s));
    snapshots_.clear();
}

void MidiPlayer::Restart()
{
    synth_.Reset();
    cursor_ = 0;
    nextBlock_ = 0;
    blockPos_ = kBlockFrames;
    position_ = 0;
}

void MidiPlayer::ApplyEvents(int64_t block)
{
    while (cursor_ < events_.size() && events_[cursor_].block <= block) {
        const Event& e = events_[cursor_++];
        synth_.Message(e.status, e.data1, e.data2);
    }
}

void MidiPlayer::SnapshotIfDue()
{
    if (nextBlock_ == 0 || nextBlock_ % gridBlocks_ != 0)
        return;
    auto at = std::lower_bound(snapshots_.begin(), snapshots_.end(), nextBlock_,
                               [](const Snapshot& s, int64_t b) { return s.block < b; });
    if (at != snapshots_.end() && at->block == nextBlock_)
        return;
    Snapshot s;
    if (!spare_.empty()) {
        s = std::move(spare_.back());
        spare_.pop_back();
    }
    s.block = nextBlock_;
    s.cursor = cursor_;
    synth_.SaveState(&s.state);
    snapshots_.insert(at, std::move(s));
    if (snapshots_.size() > kMaxSnapshots) {
        // Full: keep every other grid point and take them twice as far apart.
        gridBlocks_ *= 2;
        auto keep = snapshots_.begin();
        for (auto it = snapshots_.begin(); it != snapshots_.end(); ++it) {
            if (it->block % gridBlocks_ == 0)
                *keep++ = std::move(*it);
            else
                spare_.push_back(std::move(*it));
        }
        snapshots_.erase(keep, snapshots_.end());
    }
}

void MidiPlayer::NextBlock(float* into)
{
    SnapshotIfDue();
    ApplyEvents(nextBlock_);
    synth_.RenderBlock(into);
    ++nextBlock_;
}

int64_t MidiPlayer::Render(float* out, int64_t frames)
{
    int64_t done = 0;
    while (done < frames && position_ < length_) {
        if (blockPos_ >= kBlockFrames) {
            NextBlock(block_);
            blockPos_ = 0;
        }
        const int64_t n = std::min<int64_t>({frames - done, kBlockFrames - blockPos_, length_ - position_});
        std::memcpy(out + done * 2, block_ + blockPos_ * 2, size_t(n) * 2 * sizeof(float));
        blockPos_ += int(n);
        position_ += n;
        done += n;
    }
    return done;
}

void MidiPlayer::Chase(int64_t block)
{
    // The settings the channels have by then, and the notes sounding there
    // pressed again.
    synth_.Silence();
    HeldNotes held;
    while (cursor_ < events_.size() && events_[cursor_].block < block) {
        const Event& e = events_[cursor_++];
        if (!IsNote(e.status))
            synth_.Message(e.status, e.data1, e.data2);
        held.Apply(e.status, e.data1, e.data2);
    }
    held.PressAgain(synth_);
    nextBlock_ = block;
}

bool MidiPlayer::Seek(int64_t frame)
{
    if (frame < 0 || frame > length_)
        return false;
    const int64_t target = frame / kBlockFrames;
    const int offset = int(frame % kBlockFrames);
    if (blockPos_ < kBlockFrames && nextBlock_ - 1 == target) {
        blockPos_ = offset;  // inside the block at hand
        position_ = frame;
        return true;
    }
    // The nearest earlier state: where we are, a snapshot, or the start.
    auto after = std::upper_bound(snapshots_.begin(), snapshots_.end(), target,
                                  [](int64_t b, const Snapshot& s) { return b < s.block; });
    const Snapshot* snap = after == snapshots_.begin() ? nullptr : &*(after - 1);
    const bool fromHere = nextBlock_ <= target && (!snap || snap->block <= nextBlock_);
    if (!fromHere) {
        if (snap) {
            synth_.LoadState(snap->state);
            cursor_ = snap->cursor;
            nextBlock_ = snap->block;
        } else {
            Restart();
        }
    }
    const double rate = SampleRate();
    const int64_t exactBlocks = std::llround(kExactSeekSeconds * rate / kBlockFrames);
    if (target - nextBlock_ > exactBlocks)
        Chase(target - std::llround(kPrerollSeconds * rate / kBlockFrames));

    float scratch[kBlockFrames * 2];
    while (nextBlock_ < target) {
        if (synth_.ActiveVoices() == 0) {
            // Nothing sounds: the state only changes at the next event, so jump
            // there (stopping at grid points to keep their snapshots).
            int64_t to = target;
            if (cursor_ < events_.size())
                to = std::min(to, std::max(events_[cursor_].block, nextBlock_));
            to = std::min(to, (nextBlock_ / gridBlocks_ + 1) * gridBlocks_);
            if (to > nextBlock_) {
                nextBlock_ = to;
                SnapshotIfDue();
                continue;
            }
        }
        NextBlock(scratch);
    }
    NextBlock(block_);
    blockPos_ = offset;
    position_ = frame;
    return true;
}

}  // namespace velmora::midi
