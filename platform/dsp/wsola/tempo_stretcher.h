// WSOLA time-stretcher with pitch shift and rate change: the engine's
// "tempo stream" kernel, over interleaved float frames (1..8 channels, any
// sample rate).
//
// Contract for the engine author:
// - Threads: not thread-safe; one owner. Call everything from one thread or
//   under the owner's lock (the tempo stream's lock, also taken by the mixing
//   thread when it pulls audio). No call blocks, sleeps or does I/O.
// - Allocation: configure() allocates; setOptions() and the parameter setters
//   may resize small buffers (and rebuild the resampler's filter table when
//   the pitch/rate ratio crosses into a new design); put()/receive() do not
//   allocate beyond amortised growth of the internal FIFOs, which settle after
//   the first few blocks. Putting huge blocks (seconds) grows them once.
// - Data flow: put(frames) appends source frames and runs the stretcher over
//   everything it can; receive(out, max) hands out what is ready (up to max
//   frames, returns the count, 0 when more input is needed). A typical pull:
//   while (available() < want && source has data) { read a block; put(block); }
//   then receive(). Output is produced only when enough input for one
//   sequence (sequence + seek window, about 0.1 s of source) has arrived.
// - Parameters: setTempo / setTempoPercent (speed without pitch),
//   setPitchSemitones (pitch without speed), setRate (both, like a turntable)
//   take effect from the next sequence (tempo) or the next output frame
//   (pitch/rate) without a seam. Overall: output frames = source frames /
//   (tempo x rate); pitch factor q = 2^(semitones/12) x rate. Internally the
//   signal is stretched by tempo / q and then resampled by q, so that a pitch
//   change is heard from the very next output frame (shifting up, the
//   stretch works on the longer stream: twice the work at +12). A resampler
//   at ratio exactly 1 is bypassed (plain copy).
// - flush(): call once at the end of the source. It pads silence internally
//   so the tail comes out, and trims the output to the exact expected length
//   (source frames / (tempo x rate), integrated over parameter changes, to a
//   frame or two). Drain with receive() until it returns 0. put() after flush()
//   is ignored until clear(). finished() tells when the tail is out.
// - clear(): after a seek (or to reuse the object for a new stream at the same
//   format): drops all buffered input and output; options and parameters stay.
//   Source position bookkeeping starts again at 0.
// - Position: latencyFrames() is the number of source frames that were put
//   but are not yet represented by received output. The source position of the
//   next frame receive() returns is (frames put since clear) - latencyFrames();
//   the engine adds the seek position it cleared at.
// - Options (TempoOptions): sequence and seek window of 0 ms choose them from
//   the stretch tempo (the widely used WSOLA defaults: 40..90 ms sequence,
//   15..20 ms seek window); overlap in ms (minimum 16 frames); the full search
//   finds the best-scoring offset of the whole window (it correlates in full
//   only the offsets that a cap from block sums cannot rule out, with the
//   same result); quick seek uses a coarse search on a decimated signal and
//   refines the two best matches at full resolution (a guess, cheaper still,
//   most of all on treble-rich input, where the caps rule out little); the
//   anti-alias filter is the band-limited resampler with 2 x antiAliasLength
//   taps (length 8..128; 32 gives 64 taps, about -90 dB aliasing); without it
//   pitch/rate use cubic interpolation (cheaper, aliases). preventClick fades
//   the first overlap of output in after configure()/clear(), so a seek does
//   not start with a step. Option changes apply from the next sequence, also
//   without a seam (a changed anti-alias filter restarts the resampler).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resampler.h"

namespace velmora::dsp {

// Tests only: false makes the full search correlate every candidate, the
// plain search whose choice the bounded one must give. Every object reads it.
void UseBoundedSearch(bool on);

struct TempoOptions {
    double sequenceMs = 0.0;    // 0 = automatic from the tempo; else 10..500
    double seekWindowMs = 0.0;  // 0 = automatic from the tempo; else 1..200
    double overlapMs = 8.0;     // 0..100; at least 16 frames
    bool quickSeek = false;
    bool antiAliasFilter = true;
    int antiAliasLength = 32;  // 8..128
    bool preventClick = false;
};

class TempoStretcher {
public:
    static constexpr int kMaxChannels = 8;

    TempoStretcher();
    ~TempoStretcher();
    TempoStretcher(const TempoStretcher&) = delete;
    TempoStretcher& operator=(const TempoStretcher&) = delete;

    // Allocates and clears. False for channels outside 1..8 or a sample rate
    // outside 1000..768000 Hz.
    bool configure(double sampleRate, int channels);
    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

    void setOptions(const TempoOptions& options);
    const TempoOptions& options() const { return options_; }

    // Ratio 1 = unchanged, 2 = twice as fast (clamped to 0.01..100).
    void setTempo(double ratio);
    // Change in percent: 0 = unchanged, 100 = twice as fast, -50 = half speed
    // (-95..+5000 is the safe range; clamped like setTempo).
    void setTempoPercent(double percent);
    // Semitones, clamped to -60..60.
    void setPitchSemitones(double semitones);
    // Playback-rate factor (speed and pitch together), clamped to 0.01..100.
    void setRate(double factor);
    double tempo() const { return tempo_; }
    double pitchSemitones() const { return pitchSemitones_; }
    double rate() const { return rate_; }

    void put(const float* interleaved, size_t frames);
    size_t receive(float* interleaved, size_t maxFrames);
    size_t available() const;
    void flush();
    // True once flush() was called and every output frame has been received.
    bool finished() const { return flushed_ && available() == 0; }
    void clear();

    double latencyFrames() const;

    // The working lengths in frames, for tests and diagnostics.
    int sequenceFrames() const { return seq_; }
    int seekWindowFrames() const { return seek_; }
    int overlapFrames() const { return overlap_; }
    double stretchTempo() const { return stretch_; }
    // Overall resampling ratio q (input frames per output frame).
    double resampleRatio() const { return post_.ratio(); }

private:
    void updateParameters();
    void sizeSearch();
    bool processSequence();
    int64_t searchFull(int64_t lo, int64_t hi, int64_t base);
    int64_t searchQuick(int64_t lo, int64_t hi, int64_t base);
    void scoreCandidates(int count, int first, int step, double refNorm);
    bool searchBounded(int64_t lo, int count, int64_t base, double refEnergy, int64_t* choice);
    // The bounded search's steps, in order (offset: the first candidate's
    // distance from the nominal position).
    bool blockReference(int D, int nb, int nbPad, double refEnergy, float* missedRefNorm);
    bool blockCandidates(const float* x, int count, int D, int nb, int nbPad, int rowsZ, double* energyMax,
                         double* meansMax);
    void capScores(int count, int64_t offset, double refEnergy, float missedRefNorm, double energies);
    int correlateCapped(const float* x, int count, int64_t offset, double refEnergy);
    void appendInput(const float* frames, size_t count, bool padding);
    void configureResamplers();
    void discardInputBefore(int64_t frame);
    const float* inputAt(int64_t frame) const
    {
        return in_.data() + size_t(frame - inBase_ + inOff_) * size_t(channels_);
    }

    using CorrEnergyFn = void (*)(const float*, const float*, int, float*, float*);
    using Corr4Fn = void (*)(const float*, size_t, const float*, int, float*);

    double sampleRate_ = 0.0;
    int channels_ = 0;
    TempoOptions options_;
    double tempo_ = 1.0;
    double pitchSemitones_ = 0.0;
    double rate_ = 1.0;
    double stretch_ = 1.0;  // tempo of the WSOLA stage

    int seq_ = 0;      // sequence length, frames
    int seek_ = 0;     // seek window, frames
    int overlap_ = 0;  // overlap, frames (multiple of 8)
    int decim_ = 1;    // quick seek: decimation of the coarse search

    // Input FIFO (interleaved). Absolute frame f sits at frame index
    // f - inBase_ + inOff_ of in_; frames [inBase_, inEnd_) are stored.
    std::vector<float> in_;
    size_t inOff_ = 0;
    int64_t inBase_ = 0;
    int64_t inEnd_ = 0;      // stored, including flush padding
    int64_t inPut_ = 0;      // received by the WSOLA stage since clear()
    int64_t sourcePut_ = 0;  // source frames put by the caller since clear()

    double inPos_ = 0.0;       // nominal source position of the next sequence
    bool first_ = true;        // the next sequence starts without a crossfade
    std::vector<float> mid_;   // tail frames continuing the last sequence
    int midFrames_ = 0;        // frames in mid_ (the overlap it was cut with)
    int64_t midSource_ = 0;    // absolute source frame of mid_[0]
    std::vector<float> fade_;  // crossfaded frames of one overlap
    int64_t produced_ = 0;     // stretched frames written to the resampler
    int64_t target_ = -1;      // after flush: total stretched frames wanted
    bool flushed_ = false;
    size_t fadeInDone_ = 0;  // output frames faded in after clear()
    size_t fadeInLength_ = 0;

    // Search scratch: the coarse signals, and each candidate's correlation,
    // energy and score.
    std::vector<float> coarseRef_, coarseIn_;
    std::vector<float> corr_;
    std::vector<double> energy_, score_;
    // The bounded search: the reference's block sums; per candidate the
    // block sums' correlation, the energy of their means and the cap on its
    // score; the input's block sums per phase and their running energy.
    std::vector<float> blockRef_, blockCorr_, blockMeans_, cap_, coarse_;
    std::vector<float> boxSums_, boxIn_;
    std::vector<double> boxPrefix_;
    size_t boxFloats_ = 0;  // floats of block sums (every frame's) there is room for
    Corr4Fn corr4_ = nullptr;
    CorrEnergyFn corrEnergy_ = nullptr;

    Resampler post_;  // the pitch factor, after the stretch
};

}  // namespace velmora::dsp
