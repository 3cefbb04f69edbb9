// Attacks of the music stretcher.
//
// A vocoder spreads an attack over its window (a click comes out several
// milliseconds wide, its level shared out as echoes), so attacks bypass it:
// a sudden rise of the high-frequency energy in the newest input, before
// any frame has weighed it, marks one; its first few milliseconds are cut
// out of the history with soft edges and added back to the output where
// the stretch maps its onset, unstretched (transposed by resampling). Only
// what the attack adds to the spectrum is cut out: frequencies where the
// sound before it was as loud stay in the history, so a chord under a drum
// hit goes on through the vocoder unbroken. Material without attacks goes
// through as before.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "phase_vocoder.h"
#include "phase_vocoder_ring.h"

namespace velmora::dsp {

namespace {

using phase_vocoder_ring::ForRingPieces;

// Attack detector: a unit's energy of first differences (all channels) must
// exceed kAttackRise times the largest of the kBackgroundUnits before it
// (30 to 37 ms at the presets: the largest, not the mean, so that a voice's
// or a bass's pulses, one a period, are no attacks), and the floor (per
// sample and channel, about -80 dB full scale).
constexpr int kBackgroundUnits = 40;
constexpr float kAttackRise = 8.0f;
constexpr float kAttackFloor = 1e-8f;
// Attacks taken out and not yet placed; more in one window are left to the
// vocoder.
constexpr int kAttackSlots = 16;
// The sound before an attack is measured over this many segment lengths;
// a frequency is the attack's in proportion to how far its power stands out
// from kSteadyMargin times that sound's.
constexpr int kSteadyWindows = 2;
constexpr float kSteadyMargin = 2.0f;

}  // namespace

void PhaseVocoderStretch::ConfigureAttacks()
{
    // About 1 ms units at the presets' block lengths; the segment holds 5 ms
    // of the attack whole, enough for a click or a drum's first transient.
    unit_ = std::max(1, block_ / 128);
    attackRise_ = std::max(1, unit_ / 2);
    attackHold_ = std::max(1, block_ / 24);
    attackFall_ = std::max(1, block_ / 48);
    attackLength_ = attackRise_ + attackHold_ + attackFall_;
    attackGain_.resize(attackLength_);
    for (int i = 0; i < attackLength_; ++i) {
        double g = 1.0;
        if (i < attackRise_)
            g = std::sin(0.5 * std::numbers::pi * (i + 0.5) / attackRise_);
        else if (i >= attackRise_ + attackHold_)
            g = std::cos(0.5 * std::numbers::pi * (i - attackRise_ - attackHold_ + 0.5) / attackFall_);
        attackGain_[i] = static_cast<float>(g * g);
    }
    attackSamples_.assign(static_cast<size_t>(kAttackSlots) * channels_ * attackLength_, 0.0f);
    attacks_.clear();
    attacks_.reserve(kAttackSlots);
    freeSlots_.reserve(kAttackSlots);
    unitEnergy_.assign(kBackgroundUnits, 0.0f);
    takenEnergy_.assign(attackLength_ / unit_ + 2, 0.0f);
    attackFft_.Init(NextPowerOfTwo(2 * attackLength_));
    attackFrame_.assign(attackFft_.Size(), 0.0f);
    steadyPower_.assign(attackFft_.Bins(), 0.0f);
    attackWeight_.assign(attackFft_.Bins(), 0.0f);
    attackSpectra_.assign(static_cast<size_t>(channels_) * attackFft_.Bins(), FftComplex());
}

void PhaseVocoderStretch::ResetAttacks()
{
    attacks_.clear();
    freeSlots_.clear();
    for (int i = kAttackSlots - 1; i >= 0; --i)
        freeSlots_.push_back(i);
    std::fill(unitEnergy_.begin(), unitEnergy_.end(), 0.0f);
    unitAt_ = 0;
    takenFrom_ = 0;
    takenUnits_ = 0;
    scanned_ = 0;
    quietUntil_ = 0;
    frameCentre_ = 0;
    lastCentreIn_ = lastCentreOut_ = -1;
}

float PhaseVocoderStretch::UnitEnergy(long long from) const
{
    // Eight sums side by side rather than one chain of additions: this runs
    // over every input sample.
    float sums[8] = {};
    for (const auto& ch : channel_) {
        const float* x = ch.history.data();
        float previous = x[(from - 1) & historyMask_];
        ForRingPieces(from, unit_, historyMask_, [&](int at, int n, int) {
            const float* v = x + at;
            const float d0 = v[0] - previous;
            sums[0] += d0 * d0;
            int i = 1;
            for (; i + 8 <= n; i += 8)
                for (int j = 0; j < 8; ++j) {
                    const float d = v[i + j] - v[i + j - 1];
                    sums[j] += d * d;
                }
            for (; i < n; ++i) {
                const float d = v[i] - v[i - 1];
                sums[0] += d * d;
            }
            previous = v[n - 1];
        });
    }
    float energy = 0.0f;
    for (float s : sums)
        energy += s;
    return energy;
}

void PhaseVocoderStretch::FindAttacks()
{
    // Samples the ring no longer holds were never looked at; start after
    // them, and wait for a background before taking an attack.
    const long long oldest = historyCount_ - historyMask_ - 1 + unit_ + attackRise_ + 1;
    if (scanned_ < oldest) {
        scanned_ = oldest;
        quietUntil_ = scanned_ + static_cast<long long>(kBackgroundUnits) * unit_;
    }
    // An attack's whole segment must be in; until then the newest samples
    // count only at the edge of the frame's window, where it weighs ~nothing.
    const long long end = historyCount_ - attackHold_ - attackFall_;
    const float floor = kAttackFloor * unit_ * channels_;
    while (scanned_ + unit_ <= end) {
        float energy = UnitEnergy(scanned_);
        if (scanned_ >= takenFrom_ && scanned_ < takenFrom_ + static_cast<long long>(takenUnits_) * unit_)
            energy = takenEnergy_[(scanned_ - takenFrom_) / unit_];
        const float background = *std::max_element(unitEnergy_.begin(), unitEnergy_.end());
        if (scanned_ >= quietUntil_ && energy > kAttackRise * background + floor) {
            // The onset: the first sample since the last unit (and the last
            // attack) whose step stands out from the background and from a
            // tenth of this unit's level.
            const float threshold = std::max(0.1f * energy, kAttackRise * background) / unit_;
            long long onset = scanned_;
            for (long long i = std::max(scanned_ - unit_ + 1, quietUntil_); i < scanned_ + unit_; ++i) {
                float step = 0.0f;
                for (const auto& ch : channel_) {
                    const float d = ch.history[i & historyMask_] - ch.history[(i - 1) & historyMask_];
                    step += d * d;
                }
                if (step > threshold) {
                    onset = i;
                    break;
                }
            }
            TakeAttack(onset);
        }
        unitEnergy_[unitAt_] = energy;
        unitAt_ = (unitAt_ + 1) % kBackgroundUnits;
        scanned_ += unit_;
    }
}

void PhaseVocoderStretch::TakeAttack(long long onset)
{
    if (freeSlots_.empty())
        return;
    const int slot = freeSlots_.back();
    freeSlots_.pop_back();
    const long long start = onset - attackRise_;
    takenFrom_ = scanned_ + unit_;
    takenUnits_ = static_cast<int>(std::max<long long>(0, (start + attackLength_ - takenFrom_) / unit_ + 1));
    for (int u = 0; u < takenUnits_; ++u)
        takenEnergy_[u] = UnitEnergy(takenFrom_ + static_cast<long long>(u) * unit_);
    SeparateAttack(start, slot);
    for (int c = 0; c < channels_; ++c) {
        float* x = channel_[c].history.data();
        const float* kept = attackSamples_.data() + (static_cast<size_t>(slot) * channels_ + c) * attackLength_;
        // Before the input's start there is nothing to take from (an attack
        // at the very start rises there).
        for (int i = static_cast<int>(std::max(0LL, -start)); i < attackLength_; ++i)
            x[(start + i) & historyMask_] -= kept[i];
    }
    attacks_.push_back({onset, slot});
    quietUntil_ = onset + attackLength_;
}

// The slot gets the part of the segment from `start` that is the attack's:
// the segment's spectrum (window attackGain_) with each frequency weighed
// by how far its power, summed over the channels, stands out from that of
// the same window over the sound just before; back in time, windowed again.
void PhaseVocoderStretch::SeparateAttack(long long start, int slot)
{
    const int size = attackFft_.Size(), bins = attackFft_.Bins();
    float* frame = attackFrame_.data();
    auto spectrum = [&](int c, long long from, FftComplex* out) {
        const float* x = channel_[c].history.data();
        for (int i = 0; i < attackLength_; ++i)
            frame[i] = x[(from + i) & historyMask_] * attackGain_[i];
        std::fill(frame + attackLength_, frame + size, 0.0f);
        attackFft_.Forward(frame, out);
    };
    std::fill(steadyPower_.begin(), steadyPower_.end(), 0.0f);
    std::fill(attackWeight_.begin(), attackWeight_.end(), 0.0f);
    // As far back as the ring holds (before the input's start, the zeros
    // there are silence).
    const long long oldest = historyCount_ - historyMask_ - 1;
    const int windows = static_cast<int>(std::clamp<long long>((start - oldest) / attackLength_, 0, kSteadyWindows));
    for (int c = 0; c < channels_; ++c) {
        FftComplex* s = attackSpectra_.data() + static_cast<size_t>(c) * bins;
        for (int w = 1; w <= windows; ++w) {
            spectrum(c, start - static_cast<long long>(w) * attackLength_, s);
            for (int k = 0; k < bins; ++k)
                steadyPower_[k] += std::norm(s[k]);
        }
        spectrum(c, start, s);
        for (int k = 0; k < bins; ++k)
            attackWeight_[k] += std::norm(s[k]);
    }
    const float margin = windows ? kSteadyMargin / windows : 0.0f;
    for (int k = 0; k < bins; ++k) {
        const float p = attackWeight_[k];
        attackWeight_[k] = p > 0.0f ? std::max(0.0f, 1.0f - margin * steadyPower_[k] / p) : 0.0f;
    }
    const float scale = 1.0f / size;
    for (int c = 0; c < channels_; ++c) {
        FftComplex* s = attackSpectra_.data() + static_cast<size_t>(c) * bins;
        for (int k = 0; k < bins; ++k)
            s[k] *= attackWeight_[k] * scale;
        attackFft_.Inverse(s, frame);
        float* kept = attackSamples_.data() + (static_cast<size_t>(slot) * channels_ + c) * attackLength_;
        for (int i = 0; i < attackLength_; ++i)
            kept[i] = frame[i] * attackGain_[i];
    }
}

void PhaseVocoderStretch::PlaceAttacks()
{
    // The frame's centre lands half a block into what it adds; between two
    // frames' centres the map from input to output is taken as a line.
    const long long centreIn = frameCentre_, centreOut = outputCount_ + block_ / 2;
    while (!attacks_.empty() && attacks_.front().onset <= centreIn) {
        const Attack a = attacks_.front();
        attacks_.erase(attacks_.begin());
        double at = static_cast<double>(centreOut - (centreIn - a.onset));
        if (lastCentreOut_ >= 0 && centreIn > lastCentreIn_)
            at = lastCentreOut_ + static_cast<double>(a.onset - lastCentreIn_) * (centreOut - lastCentreOut_) /
                                      (centreIn - lastCentreIn_);
        // Transposed, the segment is read at the factor's pace (cubic
        // interpolation), as a resampled attack sounds.
        const double pace = transpose_;
        const long long start = std::max(outputCount_, std::llround(at - attackRise_ / pace));
        // Only tiny blocks with a deep transposition would reach past the ring.
        const int length = static_cast<int>(
            std::min<long long>(std::ceil((attackLength_ - 1) / pace), outputCount_ + outputMask_ + 1 - start));
        for (int c = 0; c < channels_; ++c) {
            const float* kept = attackSamples_.data() + (static_cast<size_t>(a.slot) * channels_ + c) * attackLength_;
            float* out = channel_[c].attacks.data();
            if (pace == 1.0) {
                ForRingPieces(start, attackLength_, outputMask_, [&](int ring, int n, int offset) {
                    for (int i = 0; i < n; ++i)
                        out[ring + i] += kept[offset + i];
                });
                continue;
            }
            auto sample = [&](int i) { return i >= 0 && i < attackLength_ ? kept[i] : 0.0f; };
            for (int j = 0; j < length; ++j) {
                const double position = j * pace;
                const int i = static_cast<int>(position);
                const float t = static_cast<float>(position - i);
                const float p0 = sample(i - 1), p1 = sample(i), p2 = sample(i + 1), p3 = sample(i + 2);
                const float v = p1 +
                                0.5f * t *
                                    (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
                out[(start + j) & outputMask_] += v;
            }
        }
        freeSlots_.push_back(a.slot);
    }
    lastCentreIn_ = centreIn;
    lastCentreOut_ = centreOut;
}

}  // namespace velmora::dsp
