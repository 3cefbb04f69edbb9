// Frames start every interval on the output side; each one analyses the
// latest block of input, so the analysis hop follows the stretch asked for
// in the call. What a frame does to its spectra is in
// phase_vocoder_spectra.cpp, the attacks that bypass the frames in
// phase_vocoder_attacks.cpp; here are the frames' input, their overlap-add
// and its level.
//
// Level: the overlap-add sums to the input only while its frames add in
// phase. Once stretched or transposed, noise and the sound between partials
// no longer do, and would come out up to 3 dB quieter; and a frame whose
// spectra were moved spreads its sound beyond the synthesis window, which
// keeps less of it (about 1 dB an octave down). The frames' gain follows
// what the last intervals lost against what frames in phase and in place
// would have given.
#include "phase_vocoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "phase_vocoder_ring.h"

namespace velmora::dsp {

namespace {

using phase_vocoder_ring::ForRingPieces;

constexpr int kMaxBlock = 1 << 20;

// The share of each new interval in the averages of heard and coherent
// energy that set the frames' gain: they follow the sound's character over
// about a third of a second at the presets, slowly enough that a syllable's
// own ups and downs are not evened out.
constexpr double kCoherenceSmoothing = 0.1;

// How far a frame's spread may raise the frames' gain beyond what adding
// out of phase alone asks for: 3 dB.
constexpr double kMostSpreadGainSquared = 2.0;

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
    maxGainSquared_ = static_cast<float>(most * kMostSpreadGainSquared);
    // A frame whose sound stays where the analysis window put it keeps this
    // share of its energy through the synthesis window.
    double kept = 0, whole = 0;
    for (int i = 0; i < block_; ++i) {
        const double a = analysisWindow_[i];
        kept += a * a * synthesisWindow_[i] * synthesisWindow_[i];
        whole += a * a;
    }
    windowedShare_ = whole > 0 ? kept / whole : 1.0;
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
    ConfigureAttacks();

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
    ResetAttacks();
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
    frameEnergy_ = windowedEnergy_ = 0.0;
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
    frameEnergy_ += SumOf(fftSize_, [&](int i) { return frame[i] * frame[i]; });
    windowedEnergy_ += SumOf(block_, [&](int i) { return pending[i] * pending[i]; });
}

void PhaseVocoderStretch::AddPending()
{
    PlaceAttacks();
    const float gain = frameGain_;
    const int slots = static_cast<int>(intervalEnergy_.size());
    // A frame whose spectra were moved spreads its sound over the whole
    // transform, and the synthesis window keeps less of it; in phase and in
    // place it would give this much more.
    const double spread = windowedEnergy_ > 0.0 ? std::clamp(frameEnergy_ * windowedShare_ / windowedEnergy_, 1.0, 4.0)
                                                : 1.0;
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
            intervalEnergy_[(framesAdded_ + k) % slots] += double(gain) * gain * spread * energy;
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