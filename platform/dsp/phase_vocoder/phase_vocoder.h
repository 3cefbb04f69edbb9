// High-quality time stretch and transposition for music: a phase vocoder
// with peak-locked phases, driven by the number of output frames asked for.
// Attacks (clicks, drum hits, plosives) are kept out of the vocoder and
// come out as sharp as they went in; music, speech and noise keep their
// level at any stretch and transposition.
//
// The caller decides the stretch per call: Process turns inputFrames frames
// into exactly outputFrames frames. Output sample t (counting from Reset) is
// input sample t - (InputLatency() + OutputLatency()) when the two counts
// have been equal; feed and discard that many frames once to start aligned.
// At the end of the input, feed TailInputFrames() of silence so that its
// last frames come out.
//
// Thread rules: no locking inside; one thread at a time per object.
// Configure allocates; Process, Reset and SetTransposeSemitones do not.
#pragma once

#include <vector>

#include "fft.h"

namespace velmora::dsp {

class PhaseVocoderStretch {
public:
    // blockSamples: analysis window length; intervalSamples: distance between
    // frames on the output side (1..blockSamples). splitComputation spreads
    // each frame's work over the interval (steadier cost per call, one
    // interval more output latency). false leaves the object unconfigured.
    bool Configure(int channels, int blockSamples, int intervalSamples, bool splitComputation = false);
    // Block 0.12 s, interval 0.03 s of the given rate.
    bool PresetDefault(int channels, float sampleRate, bool splitComputation = false);
    // Block 0.1 s, interval 0.04 s: about half the work.
    bool PresetCheaper(int channels, float sampleRate, bool splitComputation = false);

    // Transposition for the frames to come. tonalityLimit is a fraction of the
    // sample rate (0 = none): partials below it move by the factor, the
    // spectrum above it is shifted as a whole so noise keeps its spacing.
    void SetTransposeSemitones(float semitones, float tonalityLimit = 0.0f);
    float TransposeFactor() const { return transpose_; }
    float TonalityLimit() const { return tonalityLimit_; }

    // Forgets all input and output; the configuration and transposition stay.
    void Reset();

    // inputs and outputs: one array per channel; null inputs stand for
    // silence. inputFrames may be 0 (the history is held) and outputFrames
    // may be 0 (the input is only taken in).
    void Process(const float* const* inputs, int inputFrames, float* const* outputs, int outputFrames);

    int InputLatency() const;
    int OutputLatency() const;
    // Frames of silence that carry everything taken in so far to the output
    // when fed at `ratio` input frames per output frame: the input latency,
    // and the output latency at that ratio.
    int TailInputFrames(double ratio) const;

    int Channels() const { return channels_; }
    int BlockSamples() const { return block_; }
    int IntervalSamples() const { return interval_; }
    bool SplitComputation() const { return split_; }

private:
    struct Channel {
        std::vector<float> history;  // ring of recent input
        std::vector<float> output;   // ring of overlap-added output
        std::vector<float> attacks;  // ring of the attacks placed, added to it as it is read
        std::vector<float> frame;    // fftSize_ samples, window centre at 0
        std::vector<float> pending;  // block_ windowed output awaiting its add
        std::vector<FftComplex> spectrum, previousInput, previousOutput;
    };
    struct Peak {
        int inBin, outBin, inLow, inHigh;
        float frequency;  // estimated input frequency in bins
        // Its bins in the output (none where the peak below took them), and
        // the run of them that take the bin inBin - outBin above them.
        int outLow, outHigh, directLow, directHigh;
    };
    // An attack taken out of the input, waiting for the frame whose centre
    // passes it; its samples are in the slot's stretch of attackSamples_.
    struct Attack {
        long long onset;  // input sample where it starts
        int slot;
    };

    // Input, frames and their overlap-add (phase_vocoder.cpp).
    void PushInput(const float* const* inputs, int from, int count);
    void StartFrame();
    void RunStep(int step);
    void AnalyseChannel(int c);
    void SynthesiseChannel(int c);
    void AddPending();
    // Attacks (phase_vocoder_attacks.cpp).
    void ConfigureAttacks();
    void ResetAttacks();
    float UnitEnergy(long long from) const;
    void FindAttacks();
    void TakeAttack(long long onset);
    void SeparateAttack(long long start, int slot);
    void PlaceAttacks();
    // Each frame's spectra (phase_vocoder_spectra.cpp).
    void ProcessSpectra();
    void MapRegions(int count);
    // Calls f(j) for each output bin of the peak outside its direct run.
    template <typename F>
    void ForRegionGaps(const Peak& pk, F f) const;
    void TransposedRegionGains(int count);
    float MapFrequency(float bin) const;
    float UnmapFrequency(float bin) const;

    int channels_ = 0, block_ = 0, interval_ = 0, fftSize_ = 0, bins_ = 0;
    bool split_ = false;
    float transpose_ = 1.0f, tonalityLimit_ = 0.0f;
    RealFft fft_;
    std::vector<float> analysisWindow_, synthesisWindow_;
    std::vector<Channel> channel_;
    std::vector<float> power_;
    std::vector<Peak> peaks_;
    std::vector<int> peakBins_;                         // the frame's peak bins, before their parabolas
    std::vector<FftComplex> rotations_;                 // per peak
    std::vector<float> peakMagnitude_, peakFrequency_;  // per peak, of the channel in hand
    std::vector<float> regionGain_;                     // per peak, of every channel
    std::vector<int> sourceBin_;                        // per output bin outside a direct run: its input bin, or -1
    std::vector<double> powerBelow_;                    // bins_ + 1 sums of power_ below each bin
    int historyMask_ = 0, outputMask_ = 0;
    long long historyCount_ = 0;  // input samples taken in since Reset
    int outputRead_ = 0;
    int untilFrame_ = 0;  // output samples before the next frame starts
    int stepsDone_ = 0;   // split computation: steps of the current frame done
    bool framePending_ = false;
    bool firstFrame_ = true;
    long long inputAtLastFrame_ = 0;
    int analysisHop_ = 0;
    long long outputCount_ = 0;  // output samples handed out since Reset

    // Overlap-add level: frames that no longer add in phase (noise, and
    // sound between partials, once stretched or transposed) sum to less than
    // the sound they stand for; their gain makes up for what is heard lost.
    std::vector<float> coherentWeight_;   // interval_ values
    std::vector<double> intervalEnergy_;  // per interval a frame covers: what in phase would give
    long long framesAdded_ = 0;
    double heardEnergy_ = 0.0, coherentEnergy_ = 0.0;  // smoothed over the last intervals
    float frameGain_ = 1.0f, maxGainSquared_ = 1.0f;
    // A frame's energy in the whole transform and through the synthesis
    // window, and the share of the first the second is in place.
    double frameEnergy_ = 0.0, windowedEnergy_ = 0.0, windowedShare_ = 1.0;

    // Attacks. A unit is the detector's step; an attack's segment rises over
    // attackRise_ samples before its onset, is whole for attackHold_ and
    // falls over attackFall_.
    int unit_ = 0, attackRise_ = 0, attackHold_ = 0, attackFall_ = 0, attackLength_ = 0;
    std::vector<float> attackGain_;     // attackLength_ gains of the segment
    std::vector<float> attackSamples_;  // per slot, per channel attackLength_ samples
    std::vector<Attack> attacks_;       // waiting, oldest first
    std::vector<int> freeSlots_;
    RealFft attackFft_;  // SeparateAttack's, of twice the segment or more
    std::vector<float> attackFrame_, steadyPower_;
    std::vector<float> attackWeight_;        // per bin: the attack's power, then its share
    std::vector<FftComplex> attackSpectra_;  // per channel
    std::vector<float> unitEnergy_;          // ring of the last units' energies
    int unitAt_ = 0;
    // The energies the units after the current one had before an attack was
    // taken out of them: the attack stays their background.
    std::vector<float> takenEnergy_;
    long long takenFrom_ = 0;
    int takenUnits_ = 0;
    long long scanned_ = 0;                           // input looked at for attacks
    long long quietUntil_ = 0;                        // no new attack before this input sample
    long long frameCentre_ = 0;                       // input sample at the centre of the frame in hand
    long long lastCentreIn_ = 0, lastCentreOut_ = 0;  // the last frame added, -1 before the first
};

}  // namespace velmora::dsp
