// The tempo processor for speech: our sonic-like stretch stream with the
// nonlinear speed-up, fed from the source on the mixing thread through a
// stream procedure of its own (threads and locking: QueuedStretchProcessor).
#pragma once

#include "platform/dsp/speech_stretch/speech_stream.h"
#include "playback/tempo/queued_stretch_processor.h"

// CreateStream reads [Speedy] NonlinearSpeedup; it returns 0 when the
// source's format cannot be read or a stream cannot be made, and the source
// stays the caller's. When the source ends the stretcher is flushed, so the
// last samples come with the end flag (with the nonlinear speed-up the
// stretcher holds a quarter of a second back until then).
class SpeedyProcessor final : public QueuedStretchProcessor {
public:
    SpeedyProcessor() : QueuedStretchProcessor(EndReport::WithLastData) {}
    ~SpeedyProcessor() override { FreeStream(); }

    // The stretcher exists.
    bool IsActive() override;
    int GetAlgorithm() override { return TEMPO_SPEEDY; }

    // What the stretcher was given, for checks (lock taken); 0 without one.
    float StretcherSpeed();
    float StretcherPitch();
    float StretcherNonlinearFactor();

    // Frames read from the source per block.
    static constexpr int kBlockFrames = 2048;
    // Frames taken from the stretcher per read while draining it.
    static constexpr int kDrainFrames = 4096;

private:
    // All below: lock held.
    DWORD StartStream() override;
    // Every change goes to the stretcher at once.
    void ParameterChanged(Parameter) override { ApplyParameters(); }
    bool FillOutputQueue() override;
    void ReleaseStretcher() override { stretcher.Destroy(); }
    // Seeks the source with a flush and starts a fresh stretcher there.
    void Reposition(double seconds) override;
    // The look-ahead of the period search and, with the nonlinear speed-up,
    // the quarter second held back.
    int HeldInputFrames() override { return stretcher.IsCreated() ? stretcher.InputFramesHeld() : 0; }
    void ApplyParameters();
    // Moves what the stretcher has ready into the output queue.
    void DrainStretcher();
    bool StartStretcher();

    // --- guarded by lock, like the fields of the base ---
    velmora::dsp::SpeechStretchStream stretcher;  // exists while IsCreated()
    bool nonlinear = true;
};
