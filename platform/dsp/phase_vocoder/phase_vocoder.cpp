// Frames start every interval on the output side; each one analyses the
// latest block of input, so the analysis hop follows the stretch asked for
// in the call. Phases are advanced per spectral peak and the bins around a
// peak keep their analysed relation to it (identity phase locking), which
// keeps partials coherent without per-bin trigonometry.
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
//
// Level: the overlap-add sums to the input only while its frames add in
// phase. Once stretched or transposed, noise and the sound between partials
// no longer do, and would come out up to 3 dB quieter; the frames' gain
// follows what the last intervals lost against what frames in phase would
// have given. Transposing moves each peak's region whole, so each region
// also carries the power of the input frequencies the map sends into it.
#include "phase_vocoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "float_math.h"

namespace velmora::dsp {

namespace {

constexpr float kTwoPi = 6.283185307179586f;
constexpr int kMaxBlock = 1 << 20;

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
// The share of each new interval in the averages of heard and coherent
// energy that set the frames' gain: they follow the sound's character over
// about a third of a second at the presets, slowly enough that a syllable's
// own ups and downs are not evened out.
constexpr double kCoherenceSmoothing = 0.1;

float WrapPhase(float a) { return a - kTwoPi * std::floor(a / kTwoPi + 0.5f); }

// a * b written out: the library's operator also rescues infinite parts,
// which costs a check per product; the spectra here are finite.
inline FftComplex Multiply(FftComplex a, FftComplex b)
{
    return FftComplex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// |z| through double precision: the squares are exact there, so the result
// is the library's, at a fraction of the cost of its call.
inline float Magnitude(FftComplex z)
{
    const double re = z.real(), im = z.imag();
    return static_cast<float>(std::sqrt(re * re + im * im));
}

// Sum of term(i) for i below n, eight sums side by side so that the loop
// runs in vectors.
template <typename F>
inline float SumOf(int n, F term)
{
    float sums[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j)
            sums[j] += term(i + j);
    for (; i < n; ++i)
        sums[0] += term(i);
    float sum = 0.0f;
    for (float v : sums)
        sum += v;
    return sum;
}

// The rings below are walked in at most two contiguous pieces (up to the
// end of the ring, then from its start) rather than masking every index.
// Calls f(ringIndex, count, offset) for `count` slots from `start`.
template <typename F>
inline void ForRingPieces(long long start, int count, int mask, F f)
{
    const int first = static_cast<int>(start & mask);
    const int head = std::min(count, mask + 1 - first);
    f(first, head, 0);
    if (head < count)
        f(0, count - head, head);
}

}  // namespace

bool PhaseVocoderStretch::Configure(int channels, int blockSamples, int intervalSamples, bool splitComputation)
{
    if (channels < 1 || channels > 64 || blockSamples < 16 || blockSamples > kMaxBlock || intervalSamples < 1 ||
        intervalSamples > blockSamples) {
        channels_ = 0;
        channel_.clear();
        return false;
    }
    channels_ = channels;
    block_ = blockSamples;
    interval_ = intervalSamples;
    split_ = splitComputation;
    fftSize_ = NextPowerOfTwo(block_);
    bins_ = fftSize_ / 2 + 1;
    fft_.Init(fftSize_);

    analysisWindow_.resize(block_);
    for (int i = 0; i < block_; ++i)
        analysisWindow_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / block_));
    // Least-squares synthesis window: analysis x synthesis windows overlap-add
    // to exactly 1 for any interval, and it carries the 1/N of the inverse.
    synthesisWindow_.resize(block_);
    for (int i = 0; i < block_; ++i) {
        double sum = 0;
        for (int j = i % interval_; j < block_; j += interval_)
            sum += double(analysisWindow_[j]) * analysisWindow_[j];
        synthesisWindow_[i] = sum > 1e-9 ? static_cast<float>(analysisWindow_[i] / sum / fftSize_) : 0.0f;
    }

    // Frames that add in phase (windowed views of one sound) give at each
    // output sample the sum of their squares over c, the sum of the window
    // products' squares there; frames that add out of phase give that sum
    // alone. 1 / c by place in the interval, where frames start.
    coherentWeight_.assign(interval_, 0.0f);
    double most = 1.0;
    for (int t = 0; t < interval_; ++t) {
        double c = 0;
        for (int n = t; n < block_; n += interval_) {
            const double a = double(analysisWindow_[n]) * synthesisWindow_[n] * fftSize_;
            c += a * a;
        }
        if (c > 1e-9) {
            coherentWeight_[t] = static_cast<float>(1.0 / c);
            most = std::max(most, 1.0 / c);
        }
    }
    maxGainSquared_ = static_cast<float>(most);
    intervalEnergy_.assign((block_ + interval_ - 1) / interval_, 0.0);

    const int historySize = NextPowerOfTwo(block_ + 1);
    const int outputSize = NextPowerOfTwo(2 * block_);
    historyMask_ = historySize - 1;
    outputMask_ = outputSize - 1;
    channel_.assign(channels_, Channel());
    for (auto& ch : channel_) {
        ch.history.assign(historySize, 0.0f);
        ch.output.assign(outputSize, 0.0f);
        ch.attacks.assign(outputSize, 0.0f);
        ch.frame.assign(fftSize_, 0.0f);
        ch.pending.assign(block_, 0.0f);
        ch.spectrum.assign(bins_, FftComplex());
        ch.previousInput.assign(bins_, FftComplex());
        ch.previousOutput.assign(bins_, FftComplex());
    }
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

    power_.assign(bins_, 0.0f);
    peaks_.clear();
    peaks_.reserve(bins_ / 2 + 2);
    peakBins_.assign(bins_ / 2 + 2, 0);
    rotations_.assign(bins_ / 2 + 2, FftComplex());
    peakMagnitude_.assign(bins_ / 2 + 2, 0.0f);
    peakFrequency_.assign(bins_ / 2 + 2, 0.0f);
    regionGain_.assign(bins_ / 2 + 2, 1.0f);
    sourceBin_.assign(bins_, -1);
    powerBelow_.assign(bins_ + 1, 0.0);
    Reset();
    return true;
}

bool PhaseVocoderStretch::PresetDefault(int channels, float sampleRate, bool splitComputation)
{
    return Configure(channels, static_cast<int>(sampleRate * 0.12f), static_cast<int>(sampleRate * 0.03f),
                     splitComputation);
}

bool PhaseVocoderStretch::PresetCheaper(int channels, float sampleRate, bool splitComputation)
{
    return Configure(channels, static_cast<int>(sampleRate * 0.1f), static_cast<int>(sampleRate * 0.04f),
                     splitComputation);
}

void PhaseVocoderStretch::SetTransposeSemitones(float semitones, float tonalityLimit)
{
    if (!std::isfinite(semitones))
        semitones = 0.0f;
    semitones = std::clamp(semitones, -48.0f, 48.0f);
    transpose_ = std::exp2(semitones / 12.0f);
    tonalityLimit_ = (std::isfinite(tonalityLimit) && tonalityLimit > 0.0f) ? std::min(tonalityLimit, 0.5f) : 0.0f;
}

void PhaseVocoderStretch::Reset()
{
    for (auto& ch : channel_) {
        std::fill(ch.history.begin(), ch.history.end(), 0.0f);
        std::fill(ch.output.begin(), ch.output.end(), 0.0f);
        std::fill(ch.attacks.begin(), ch.attacks.end(), 0.0f);
        std::fill(ch.pending.begin(), ch.pending.end(), 0.0f);
        std::fill(ch.previousInput.begin(), ch.previousInput.end(), FftComplex());
        std::fill(ch.previousOutput.begin(), ch.previousOutput.end(), FftComplex());
    }
    std::fill(intervalEnergy_.begin(), intervalEnergy_.end(), 0.0);
    framesAdded_ = 0;
    heardEnergy_ = coherentEnergy_ = 0.0;
    frameGain_ = 1.0f;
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
    outputCount_ = 0;
    historyCount_ = 0;
    inputAtLastFrame_ = 0;
    analysisHop_ = 0;
    outputRead_ = 0;
    untilFrame_ = 0;
    stepsDone_ = 0;
    framePending_ = false;
    firstFrame_ = true;
}

int PhaseVocoderStretch::InputLatency() const { return channels_ ? block_ / 2 : 0; }

int PhaseVocoderStretch::OutputLatency() const
{
    return channels_ ? block_ - block_ / 2 + (split_ ? interval_ : 0) : 0;
}

int PhaseVocoderStretch::TailInputFrames(double ratio) const
{
    if (!(ratio > 0.0))
        ratio = 1.0;
    return InputLatency() + static_cast<int>(std::ceil(OutputLatency() * ratio));
}

float PhaseVocoderStretch::MapFrequency(float bin) const
{
    if (tonalityLimit_ <= 0.0f)
        return bin * transpose_;
    const float limit = tonalityLimit_ * fftSize_;
    return bin < limit ? bin * transpose_ : limit * transpose_ + (bin - limit);
}

float PhaseVocoderStretch::UnmapFrequency(float bin) const
{
    if (tonalityLimit_ <= 0.0f)
        return bin / transpose_;
    const float limit = tonalityLimit_ * fftSize_;
    return bin < limit * transpose_ ? bin / transpose_ : bin - limit * transpose_ + limit;
}

void PhaseVocoderStretch::PushInput(const float* const* inputs, int from, int count)
{
    if (count <= 0)
        return;
    // Only the last block matters; a long jump keeps the newest samples.
    const int keep = std::min(count, historyMask_ + 1);
    const int skip = count - keep;
    for (int c = 0; c < channels_; ++c) {
        float* ring = channel_[c].history.data();
        const float* in = inputs ? inputs[c] : nullptr;
        ForRingPieces(historyCount_ + skip, keep, historyMask_, [&](int at, int n, int offset) {
            if (in)
                std::copy(in + from + skip + offset, in + from + skip + offset + n, ring + at);
            else
                std::fill(ring + at, ring + at + n, 0.0f);
        });
    }
    historyCount_ += count;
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

void PhaseVocoderStretch::StartFrame()
{
    FindAttacks();
    frameCentre_ = historyCount_ - block_ / 2;
    analysisHop_ = static_cast<int>(std::min<long long>(historyCount_ - inputAtLastFrame_, 1 << 30));
    inputAtLastFrame_ = historyCount_;
    const int half = block_ / 2;
    const int fftMask = fftSize_ - 1;
    const long long start = historyCount_ - block_;
    // Before the first block of input the ring still holds zeros there.
    const int zeros = static_cast<int>(std::clamp<long long>(-start, 0, block_));
    for (auto& ch : channel_) {
        float* frame = ch.frame.data();
        // The window's second half opens the frame, its first half closes it;
        // the padding between stays zero.
        std::fill(frame + (block_ - half), frame + (fftSize_ - half), 0.0f);
        for (int i = 0; i < zeros; ++i)
            frame[(i - half) & fftMask] = 0.0f;
        const float* window = analysisWindow_.data();
        const float* history = ch.history.data();
        ForRingPieces(start + zeros, block_ - zeros, historyMask_, [&](int at, int n, int offset) {
            const int i0 = zeros + offset;
            // Frame slot of window position i is i - half, wrapped at the end.
            const int split = std::clamp(half - i0, 0, n);
            for (int i = 0; i < split; ++i)
                frame[fftSize_ - half + i0 + i] = history[at + i] * window[i0 + i];
            for (int i = split; i < n; ++i)
                frame[i0 + i - half] = history[at + i] * window[i0 + i];
        });
    }
    stepsDone_ = 0;
    framePending_ = true;
}

// Steps of one frame: analyse each channel, process the spectra, then
// synthesise each channel.
void PhaseVocoderStretch::RunStep(int step)
{
    if (step < channels_)
        AnalyseChannel(step);
    else if (step == channels_)
        ProcessSpectra();
    else
        SynthesiseChannel(step - channels_ - 1);
}

void PhaseVocoderStretch::AnalyseChannel(int c) { fft_.Forward(channel_[c].frame.data(), channel_[c].spectrum.data()); }

template <typename F>
void PhaseVocoderStretch::ForRegionGaps(const Peak& pk, F f) const
{
    const int from = pk.directLow <= pk.directHigh ? pk.directLow : pk.outHigh + 1;
    for (int j = pk.outLow; j < from; ++j)
        f(j);
    for (int j = std::max(pk.directHigh + 1, from); j <= pk.outHigh; ++j)
        f(j);
}

void PhaseVocoderStretch::MapRegions(int count)
{
    int low = 0;
    for (int i = 0; i < count; ++i) {
        Peak& pk = peaks_[i];
        const int high = i + 1 == count ? bins_ - 1 : (pk.outBin + peaks_[i + 1].outBin) / 2;
        const int shift = pk.inBin - pk.outBin;
        pk.outLow = low;
        pk.outHigh = high;
        // Where the shifted bin stays inside the peak's own region (most of
        // the run), the bins take it without a look-up.
        pk.directLow = std::max(low, pk.inLow - shift);
        pk.directHigh = std::min(high, pk.inHigh - shift);
        auto gaps = [&](int from, int to) {
            for (int j = from; j <= to; ++j) {
                int src = j + shift;
                // Transposing up leaves gaps between the moved peaks; fill them
                // from where the map says they came from, so noise keeps its level.
                if (src < pk.inLow || src > pk.inHigh)
                    src = static_cast<int>(float_math::Round(UnmapFrequency(static_cast<float>(j))));
                sourceBin_[j] = src >= 0 && src < bins_ ? src : -1;
            }
        };
        if (pk.directLow <= pk.directHigh) {
            gaps(low, pk.directLow - 1);
            gaps(pk.directHigh + 1, high);
        } else {
            gaps(low, high);
        }
        low = std::max(low, high + 1);
    }
}

void PhaseVocoderStretch::TransposedRegionGains(int count)
{
    std::fill(regionGain_.begin(), regionGain_.begin() + count, 1.0f);
    if (transpose_ == 1.0f)
        return;
    // A region's bins are moved whole, so a sound spread over the spectrum
    // would lose (transposed down: the moved regions overlap) or gain (up:
    // the gaps are filled) in proportion to the factor. Each region carries
    // the power of the input frequencies that the map sends into it instead;
    // a partial's region holds nearly all of its own, and keeps its level.
    double sum = 0;
    for (int k = 0; k < bins_; ++k) {
        powerBelow_[k] = sum;
        sum += power_[k];
    }
    powerBelow_[bins_] = sum;
    // Power below `edge` (bin k spans k - 0.5 to k + 0.5, evenly).
    auto below = [&](float edge) {
        const double u = std::clamp(double(edge) + 0.5, 0.0, double(bins_));
        const int k = std::min(static_cast<int>(u), bins_ - 1);
        return powerBelow_[k] + (u - k) * power_[k];
    };
    // The regions that hold bins follow each other without a gap.
    double lower = 0.0;
    for (int i = 0; i < count; ++i) {
        const Peak& pk = peaks_[i];
        if (pk.outHigh < pk.outLow)
            continue;
        const int shift = pk.inBin - pk.outBin;
        double moved = 0;
        ForRegionGaps(pk, [&](int j) {
            const int src = sourceBin_[j];
            if (src >= 0)
                moved += power_[src];
        });
        if (pk.directLow <= pk.directHigh)
            moved += powerBelow_[pk.directHigh + shift + 1] - powerBelow_[pk.directLow + shift];
        const double upper = below(UnmapFrequency(pk.outHigh + 0.5f)), due = upper - lower;
        lower = upper;
        if (moved > 0.0 && due > 0.0)
            regionGain_[i] = static_cast<float>(std::clamp(std::sqrt(due / moved), 0.25, 4.0));
    }
}

void PhaseVocoderStretch::ProcessSpectra()
{
    float maxPower = 0.0f;
    for (int k = 0; k < bins_; ++k) {
        float p = 0.0f;
        for (const auto& ch : channel_)
            p += std::norm(ch.spectrum[k]);
        power_[k] = p;
        maxPower = std::max(maxPower, p);
    }
    peaks_.clear();
    const float floor = maxPower * 1e-14f;
    const float* power = power_.data();
    // The peaks' bins first, counted without a branch: in noise, where every
    // third or fourth bin is one, a branch per bin is mostly guessed wrong.
    // At the edges the missing neighbour counts as lower (the clamped read
    // is only there to stay inside). Peaks are never neighbours, so
    // bins_ / 2 + 2 slots hold them.
    int* found = peakBins_.data();
    int candidates = 0;
    for (int k = 1; k + 1 < bins_; ++k) {
        const float p = power[k];
        found[candidates] = k;
        candidates += (p > floor) & (p > power[k - 1]) & (p >= power[k + 1]) &
                      ((k < 2) | (p > power[std::max(k - 2, 0)])) &
                      ((k + 2 >= bins_) | (p >= power[std::min(k + 2, bins_ - 1)]));
    }
    for (int i = 0; i < candidates; ++i) {
        const int k = found[i];
        const float p = power[k];
        // Parabola through the log powers gives the peak between bins.
        const float a = float_math::Log(std::max(power[k - 1], 1e-30f));
        const float b = float_math::Log(p);
        const float g = float_math::Log(std::max(power[k + 1], 1e-30f));
        const float den = a - 2.0f * b + g;
        const float offset = den < 0.0f ? std::clamp(0.5f * (a - g) / den, -0.5f, 0.5f) : 0.0f;
        const float frequency = k + offset;
        const int outBin = static_cast<int>(float_math::Round(MapFrequency(frequency)));
        if (outBin >= bins_)
            break;
        peaks_.push_back({k, outBin, 0, 0, frequency, 0, 0, 0, 0});
    }
    const int count = static_cast<int>(peaks_.size());
    for (int i = 0; i < count; ++i) {
        peaks_[i].inLow = i == 0 ? 0 : (peaks_[i - 1].inBin + peaks_[i].inBin) / 2 + 1;
        peaks_[i].inHigh = i + 1 == count ? bins_ - 1 : (peaks_[i].inBin + peaks_[i + 1].inBin) / 2;
    }
    MapRegions(count);
    TransposedRegionGains(count);

    const float hopIn = static_cast<float>(analysisHop_);
    const float advance = kTwoPi * interval_ / fftSize_;
    const float inverseSize = 1.0f / fftSize_;  // exact: the size is a power of two
    for (auto& ch : channel_) {
        const FftComplex* x = ch.spectrum.data();
        FftComplex* y = ch.previousOutput.data();
        if (count == 0) {
            std::copy(x, x + bins_, y);
        } else {
            // Two passes over the peaks, each a short chain of divisions per peak
            // with nothing carried from one peak to the next, so that the
            // processor overlaps neighbouring peaks.
            for (int i = 0; i < count; ++i) {
                const Peak& pk = peaks_[i];
                const FftComplex xk = x[pk.inBin];
                const float mag = Magnitude(xk);
                float frequency = pk.frequency;
                const FftComplex before = ch.previousInput[pk.inBin];
                if (!firstFrame_ && hopIn > 0.0f && mag > 0.0f && std::norm(before) > 0.0f) {
                    // The measured phase advance refines the estimate; the estimate
                    // chooses which turn of the circle the advance made.
                    const FftComplex turn = Multiply(xk, std::conj(before));
                    const float measured = float_math::Atan2(turn.imag(), turn.real());
                    const float expected = kTwoPi * frequency * hopIn * inverseSize;
                    const float refined = frequency + WrapPhase(measured - expected) * fftSize_ / (kTwoPi * hopIn);
                    if (std::isfinite(refined))
                        frequency = refined;
                }
                peakMagnitude_[i] = mag;
                peakFrequency_[i] = frequency;
            }
            for (int i = 0; i < count; ++i) {
                const Peak& pk = peaks_[i];
                const float mag = peakMagnitude_[i];
                FftComplex rotation(1.0f, 0.0f);
                const FftComplex last = y[pk.outBin];
                const float lastMag = Magnitude(last);
                if (!firstFrame_ && lastMag > 0.0f && mag > 0.0f) {
                    float sine, cosine;
                    float_math::SinCos(advance * MapFrequency(peakFrequency_[i]), &sine, &cosine);
                    const FftComplex target = Multiply(last / lastMag, FftComplex(cosine, sine));
                    rotation = Multiply(target, std::conj(x[pk.inBin])) / mag;
                }
                rotations_[i] = rotation * regionGain_[i];
            }
            // The regions cover every bin: the last reaches the top.
            for (int i = 0; i < count; ++i) {
                const Peak& pk = peaks_[i];
                const int shift = pk.inBin - pk.outBin;
                const FftComplex r = rotations_[i];
                ForRegionGaps(pk, [&](int j) {
                    const int src = sourceBin_[j];
                    y[j] = src >= 0 ? Multiply(x[src], r) : FftComplex();
                });
                for (int j = pk.directLow; j <= pk.directHigh; ++j)
                    y[j] = Multiply(x[j + shift], r);
            }
        }
        std::swap(ch.spectrum, ch.previousInput);
    }
    firstFrame_ = false;
}

void PhaseVocoderStretch::SynthesiseChannel(int c)
{
    Channel& ch = channel_[c];
    fft_.Inverse(ch.previousOutput.data(), ch.frame.data());
    const int half = block_ / 2;
    const float* frame = ch.frame.data();
    const float* window = synthesisWindow_.data();
    float* pending = ch.pending.data();
    for (int i = 0; i < half; ++i)
        pending[i] = frame[fftSize_ - half + i] * window[i];
    for (int i = half; i < block_; ++i)
        pending[i] = frame[i - half] * window[i];
}

void PhaseVocoderStretch::AddPending()
{
    PlaceAttacks();
    const float gain = frameGain_;
    const int slots = static_cast<int>(intervalEnergy_.size());
    double heard = 0.0, attacks = 0.0;
    for (auto& ch : channel_) {
        float* out = ch.output.data();
        const float* pending = ch.pending.data();
        ForRingPieces(outputRead_, block_, outputMask_, [&](int at, int n, int offset) {
            for (int i = 0; i < n; ++i)
                out[at + i] += gain * pending[offset + i];
        });
        // The frame's share of each interval it covers, weighed as if it
        // added in phase with the others.
        for (int k = 0, from = 0; from < block_; ++k, from += interval_) {
            const float* p = pending + from;
            const float* w = coherentWeight_.data();
            const float energy = SumOf(std::min(interval_, block_ - from), [&](int i) { return p[i] * p[i] * w[i]; });
            intervalEnergy_[(framesAdded_ + k) % slots] += double(gain) * gain * energy;
        }
        // The interval that starts here has all its frames and attacks now.
        // An attack is heard as it was taken, in phase with itself.
        const float* placed = ch.attacks.data();
        ForRingPieces(outputRead_, interval_, outputMask_, [&](int at, int n, int) {
            const float *v = out + at, *a = placed + at;
            heard += SumOf(n, [&](int i) { return (v[i] + a[i]) * (v[i] + a[i]); });
            attacks += SumOf(n, [&](int i) { return a[i] * a[i]; });
        });
    }
    double& coherent = intervalEnergy_[framesAdded_ % slots];
    coherent += attacks;
    // Until as many frames as cover an interval have come, the first ones
    // stand alone.
    if (++framesAdded_ >= slots) {
        heardEnergy_ += kCoherenceSmoothing * (heard - heardEnergy_);
        coherentEnergy_ += kCoherenceSmoothing * (coherent - coherentEnergy_);
        if (heardEnergy_ > 0.0)
            frameGain_ = static_cast<float>(
                std::sqrt(std::clamp(coherentEnergy_ / heardEnergy_, 1.0, double(maxGainSquared_))));
    }
    coherent = 0.0;
    framePending_ = false;
}

void PhaseVocoderStretch::Process(const float* const* inputs, int inputFrames, float* const* outputs, int outputFrames)
{
    inputFrames = std::max(inputFrames, 0);
    outputFrames = std::max(outputFrames, 0);
    if (channels_ == 0)
        return;
    if (outputFrames == 0) {
        PushInput(inputs, 0, inputFrames);
        return;
    }
    const int steps = 2 * channels_ + 1;
    long long pushed = 0;
    int produced = 0;
    while (produced < outputFrames) {
        if (untilFrame_ == 0) {
            if (split_) {
                while (framePending_ && stepsDone_ < steps)
                    RunStep(stepsDone_++);
                if (framePending_)
                    AddPending();
                StartFrame();
            } else {
                StartFrame();
                for (int s = 0; s < steps; ++s)
                    RunStep(s);
                AddPending();
            }
            untilFrame_ = interval_;
        }
        int segment = std::min(outputFrames - produced, untilFrame_);
        if (split_ && framePending_) {
            // Step s is due once s / steps of the interval has been played.
            const int elapsed = interval_ - untilFrame_;
            while (stepsDone_ < steps && static_cast<long long>(stepsDone_) * interval_ / steps <= elapsed)
                RunStep(stepsDone_++);
            if (stepsDone_ < steps) {
                const int due = static_cast<int>(static_cast<long long>(stepsDone_) * interval_ / steps);
                segment = std::min(segment, std::max(due - elapsed, 1));
            }
        }
        const long long target = static_cast<long long>(produced + segment) * inputFrames / outputFrames;
        PushInput(inputs, static_cast<int>(pushed), static_cast<int>(target - pushed));
        pushed = target;
        for (int c = 0; c < channels_; ++c) {
            float* ring = channel_[c].output.data();
            float* placed = channel_[c].attacks.data();
            float* out = outputs[c] + produced;
            ForRingPieces(outputRead_, segment, outputMask_, [&](int at, int n, int offset) {
                for (int i = 0; i < n; ++i)
                    out[offset + i] = ring[at + i] + placed[at + i];
                std::fill(ring + at, ring + at + n, 0.0f);
                std::fill(placed + at, placed + at + n, 0.0f);
            });
        }
        outputRead_ = (outputRead_ + segment) & outputMask_;
        outputCount_ += segment;
        untilFrame_ -= segment;
        produced += segment;
    }
}

}  // namespace velmora::dsp
