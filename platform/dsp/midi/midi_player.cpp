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

bool IsNote(uint8_t status) { return (status & 0xE0) == 0x80; }

}  // namespace

void MidiPlayer::Open(const MidiSong& song, const SynthConfig& config)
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
    length_ = std::llround(song.endSeconds * rate) + std::llround(kTailSeconds * rate);
    gridBlocks_ = std::max<int64_t>(1, std::llround(kFirstGridSeconds * rate / kBlockFrames));
    snapshots_.clear();
    snapshots_.reserve(kMaxSnapshots + 1);
    spare_.clear();
    spare_.reserve(kMaxSnapshots + 1);
    Restart();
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

void MidiPlayer::ApplyEvents(int64_t block, bool notes)
{
    while (cursor_ < events_.size() && events_[cursor_].block <= block) {
        const Event& e = events_[cursor_++];
        if (notes || !IsNote(e.status))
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
    ApplyEvents(nextBlock_, true);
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
    // The settings the channels have by then, without the notes.
    synth_.Silence();
    ApplyEvents(block - 1, false);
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
