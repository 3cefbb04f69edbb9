/*
 * Holds the single process-wide centre-cancel engine. It is created on first request and published
 * through an atomic pointer with release/acquire ordering, so a reader sees it fully set up.
 * Processing passes audio through unchanged when the engine is missing or its kernel failed to
 * initialise.
 */
#include "playback/effects/center_cancel_engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

// Created on the UI thread before the processor that uses it is attached
// and published whole; never destroyed. Read by any thread.
std::atomic<CenterCanceller*> gCenterCanceller{nullptr};

}  // namespace

CenterCanceller* GetCenterCanceller() { return gCenterCanceller.load(std::memory_order_acquire); }

bool CreateCenterCanceller(int sampleRate)
{
    CenterCanceller* engine = GetCenterCanceller();
    // A later call with another rate keeps the first engine and its rate.
    if (!engine) {
        engine = new (std::nothrow) CenterCanceller;
        if (!engine)
            return false;
        InitCenterCanceller(engine, sampleRate, velmora::dsp::CenterCanceller::kDefaultFrameSize);
        gCenterCanceller.store(engine, std::memory_order_release);
    }
    // A kernel whose Init failed stays not ready; it is not retried.
    return engine->ready;
}

void InitCenterCanceller(CenterCanceller* engine, int sampleRate, int frameSize)
{
    if (!engine)
        return;
    engine->sampleRate = sampleRate;
    engine->ready = engine->kernel.Init(frameSize);
}

void ResetCenterCanceller(CenterCanceller* engine)
{
    if (engine && engine->ready)
        engine->kernel.Reset();
}

void ProcessCenterCancel(CenterCanceller* engine, const float* input, int frames, float* output, int* framesOut)
{
    if (framesOut)
        *framesOut = std::max(frames, 0);
    if (frames <= 0)
        return;
    if (!engine || !engine->ready) {
        // Two floats per frame are copied; the copy is skipped when both buffers are the same.
        if (input != output)
            std::memmove(output, input, size_t(frames) * 2 * sizeof(float));
        return;
    }
    engine->kernel.Process(input, output, frames);
}
