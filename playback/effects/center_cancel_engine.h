// The process-wide centre-cancel engine of the effect chain: one kernel for
// the whole run, created for the rate of the first channel it serves.
//
// Threads: CreateCenterCanceller and ResetCenterCanceller run on the UI
// thread while the centre-cancel processor is not attached; the Process
// functions run on the mixing thread (or on a thread reading a decoding
// stream) and never allocate.
#pragma once

#include <cstdint>

#include "center_canceller.h"

struct CenterCanceller {
    bool ready = false;
    int sampleRate = 44100;  // stored only: the processing does not depend on it
    velmora::dsp::CenterCanceller kernel;
};

// The engine, or null when it has not been created. Any thread.
CenterCanceller* GetCenterCanceller();
// Creates the engine when it does not exist and sets it up for the rate;
// true when an engine is ready afterwards. UI thread.
bool CreateCenterCanceller(int sampleRate);
// Stores the rate and frame size and sizes every buffer (allocates).
void InitCenterCanceller(CenterCanceller* engine, int sampleRate, int frameSize);
// Forgets every buffered frame, so that no old audio is replayed when the
// processor is attached again. Not while the processor runs.
void ResetCenterCanceller(CenterCanceller* engine);
// Interleaved stereo; always `frames` output frames (reported in
// *framesOut). input and output may be the same buffer. Mixing thread.
void ProcessCenterCancel(CenterCanceller* engine, const float* input, int frames, float* output, int* framesOut);
