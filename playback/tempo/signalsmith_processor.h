// The tempo processor for music: our phase-vocoder stretcher, fed from the
// source on the mixing thread through a stream procedure of its own
// (threads and locking: QueuedStretchProcessor).
#pragma once

#include <vector>

#include "platform/dsp/phase_vocoder/phase_vocoder.h"
#include "playback/tempo/queued_stretch_processor.h"

// CreateStream reads [Signalsmith] Preset and TonalityLimit and primes the
// stretcher with its latency from the source; it returns 0 when the source's
// format cannot be read, the stretcher cannot be configured or a stream
// cannot be made. SetPitch reads [Signalsmith] TonalityLimit again. When the
// source ends, silence pushes out what the stretcher still holds (its
// latency); those last samples come padded and the next call is the end.
class SignalsmithProcessor final : public QueuedStretchProcessor {
public:
    SignalsmithProcessor() : QueuedStretchProcessor(EndReport::AfterLastData) {}
    ~SignalsmithProcessor() override { FreeStream(); }

    int GetAlgorithm() override { return TEMPO_SIGNALSMITH; }

    // Frames read from the source per block.
    static constexpr int kBlockFrames = 1024;
    static constexpr float kMinRatio = 0.1f, kMaxRatio = 10.0f;

    // What CreateStream configured, for checks (lock taken).
    int BlockSamples();
    int IntervalSamples();
    bool SplitComputation();
    float TonalityLimit();  // as a fraction of the sample rate, 0 none
    float TransposeFactor();

private:
    // All below: lock held.
    DWORD StartStream() override;
    // Tempo and rate are read at each block; only pitch goes to the stretcher.
    void ParameterChanged(Parameter which) override
    {
        if (which == Parameter::Pitch)
            ApplyTransposition();
    }
    bool FillOutputQueue() override;
    void ReleaseStretcher() override;
    // Seeks the source (no flush) and resets the stretcher, without priming.
    void Reposition(double seconds) override;
    float TonalityFraction() const;
    void ApplyTransposition();
    void SizeBuffers(int inFrames, int outFrames);
    void Deinterleave(int frames);

    // --- guarded by lock, like the fields of the base ---
    velmora::dsp::PhaseVocoderStretch stretcher;
    bool draining = false;  // the source gave no more; the stretcher's tail is being pushed out
    int tailLeft = 0;       // frames of silence still to feed while draining
    std::vector<std::vector<float>> channelInputs, channelOutputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};
