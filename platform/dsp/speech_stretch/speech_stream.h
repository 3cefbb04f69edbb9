// Time-stretch stream for speech: changes the speed by dropping or
// repeating whole pitch periods with a cross-fade (pitch-period
// overlap-add), and the pitch by stretching and then resampling. Optionally
// the speed-up is nonlinear: pauses and held sounds go faster than
// consonants and onsets, at the same average speed.
//
// Use: Create, set speed and pitch, WriteFloats as input arrives,
// ReadFloats what is ready, Flush at the end of the input to push out the
// rest, then ReadFloats until it gives 0.
//
// Thread rules: no locking inside; one thread at a time per stream. Create
// allocates; the buffers grow while more frames wait than ever before and
// are reused after that.
#pragma once

#include "frame_buffer.h"
#include "nonlinear_speedup.h"
#include "speech_resampler.h"

namespace velmora::dsp {

class SpeechStretchStream {
public:
    static constexpr int kMaxChannels = 16;
    static constexpr float kMinSpeed = 0.05f, kMaxSpeed = 20.0f;

    // false for a rate outside 1000..384000 Hz or a channel count outside
    // 1..kMaxChannels; the stream then stays unusable (as after Destroy).
    bool Create(int sampleRate, int channels);
    // Frees the buffers; the stream is unusable until the next Create.
    void Destroy();
    bool IsCreated() const { return channels_ > 0; }
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }

    // Speed factor: 2 plays twice as fast (clamped to kMinSpeed..kMaxSpeed).
    void SetSpeed(float speed);
    float Speed() const { return speed_; }
    // Pitch factor: 2 is an octave up (clamped to 0.25..4).
    void SetPitch(float pitch);
    float Pitch() const { return pitch_; }
    // 0 switches the nonlinear speed-up off; 1 applies it fully; values in
    // between blend it with the plain speed (clamped to 0..1). While it is
    // on, a quarter of a second of input is held back until more arrives;
    // Flush plays that rest at the one speed that gives all the input the
    // plain speed's length (within half to twice the plain speed).
    void EnableNonlinearSpeedup(float factor);
    float NonlinearSpeedupFactor() const { return nonlinear_; }

    // Interleaved frames. false when the stream is not created.
    bool WriteFloats(const float* samples, int frames);
    // Processes what is buffered as if the input ended here (the output
    // gets the length the speed gives it); later writes start afresh.
    bool Flush();
    // Copies up to maxFrames interleaved frames; returns how many (0 when
    // nothing is ready).
    int ReadFloats(float* samples, int maxFrames);
    int FramesAvailable() const;
    // Input frames written that nothing has been made from yet: the period
    // search's look-ahead and, with the nonlinear speed-up, the quarter
    // second held back. The last frame made stands this far behind the input.
    int InputFramesHeld() const { return IsCreated() ? input_.Frames() : 0; }

private:
    void ProcessInput(bool flushing);
    float PlainSpeed() const;
    float LocalSpeed(long long inputFrame) const;
    int FindPeriod(const float* frames);
    void OverlapAdd(int frames, const float* fadeOut, const float* fadeIn, FrameBuffer& out);
    FrameBuffer& StretchTarget() { return usePitchStage_ ? stretched_ : output_; }

    int sampleRate_ = 0, channels_ = 0;
    float speed_ = 1.0f, pitch_ = 1.0f, nonlinear_ = 0.0f;
    int minPeriod_ = 0, maxPeriod_ = 0, maxRequired_ = 0, skip_ = 1;
    FrameBuffer input_, stretched_, output_;
    SpeechResampler resampler_;
    bool usePitchStage_ = false;
    NonlinearSpeedup speedup_;
    std::vector<float> mono_, down_;
    long long inputBase_ = 0;      // input frames consumed since Create or Flush
    long long speedupOrigin_ = 0;  // input frame where the analysis started
    double owed_ = 0;              // output frames the speed asked for but not yet made
    double drift_ = 0;             // nonlinear: output made beyond the plain speed's
    double periodCarry_ = 0;       // fraction of a period not yet applied
    float lastPeriod_ = 0;
    int holdBack_ = 0;      // nonlinear: input frames kept unstretched until more arrive
    float flushSpeed_ = 0;  // while flushing: the one speed of the rest, else 0
};

}  // namespace velmora::dsp
