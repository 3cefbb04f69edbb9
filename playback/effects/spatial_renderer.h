// The 3D audio renderer: the stereo signal placed around the listener's
// head by Steam Audio, as two virtual sources (binaural) or six virtual
// speakers (virtual 5.1), in fixed blocks of 128 frames behind FIFOs.
//
// Threads: GetSpatialRenderer, InitSpatialRenderer and SetSpatialMode run on
// the UI thread and take the renderer's lock blocking; the mixing thread
// finds the renderer through CurrentSpatialRenderer and ProcessSpatialAudio
// only tries the lock (when it is busy the block passes dry). Nothing on the
// mixing thread allocates or waits.
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/steamaudio/phonon.h"

constexpr int kSpatialFrames = 128;
constexpr int kSpatialInputFifo = 256;
constexpr int kSpatialOutputFifo = 16384;
constexpr int kSpatialSpeakers = 6;
// Largest block the mixing thread hands over; longer calls are cut into
// chunks of this size.
constexpr int kSpatialChunkFrames = 4096;

struct PhononLibrary;

struct SpatialRenderer {
    // The last processing step reached (100 entered ... 200 done), read by the
    // fault report. Mixing thread.
    std::atomic<int> stepCode{0};

    // Library objects; null when not created. Under the lock.
    const PhononLibrary* library = nullptr;
    IPLContext context = nullptr;
    IPLHRTF hrtf = nullptr;
    IPLBinauralEffect binaural[2] = {};                 // left source, right source
    IPLBinauralEffect surround[kSpatialSpeakers] = {};  // FL, FR, C, SL, SR, RC

    // Work buffers of one block, zero-filled at start.
    float mono[kSpatialFrames];
    float outLeft[kSpatialFrames], outRight[kSpatialFrames];
    float copyLeft[kSpatialFrames], copyRight[kSpatialFrames];
    float feeds[kSpatialSpeakers][kSpatialFrames];
    float accLeft[kSpatialFrames], accRight[kSpatialFrames];
    float blockLeft[kSpatialFrames], blockRight[kSpatialFrames];

    // Scratch for 16-bit blocks: sized at start for the largest block the
    // engine hands over (UI thread, before the processor is attached), so
    // the mixing thread only uses it; a longer block passes unprocessed.
    float* scratch = nullptr;
    int scratchFloats = 0;

    float inLeft[kSpatialInputFifo], inRight[kSpatialInputFifo];
    int inCount = 0;
    float outFifoLeft[kSpatialOutputFifo], outFifoRight[kSpatialOutputFifo];
    int outCount = 0;

    int sampleRate = 0;
    std::atomic<bool> ready{false};
    int mode = 0;  // 0 binaural, 1 5.1
    std::atomic<bool> rearSpeaker{true};
    wchar_t errorText[256] = {};

    CRITICAL_SECTION lock;
    // Whether the mixing thread holds the lock: a fault inside the library
    // leaves it so, and the guard releases it.
    std::atomic<bool> mixerHoldsLock{false};
};

// The renderer, set up on the first call (rear speaker on, not ready); null
// when memory runs out. UI thread.
SpatialRenderer* GetSpatialRenderer();
// The renderer once the UI thread has set it up, else null; never creates
// one. Any thread, the mixing thread included.
SpatialRenderer* CurrentSpatialRenderer();
// Makes the renderer ready for the rate; false with errorText set when it
// cannot (library missing, a create call failing, a fault while priming).
bool InitSpatialRenderer(SpatialRenderer* renderer, int sampleRate);
// 0 binaural, 1 5.1; rebuilds the effects of a running renderer.
void SetSpatialMode(SpatialRenderer* renderer, int mode);
// Renders interleaved stereo float frames in place; true when it did, false
// when they passed dry (the renderer not ready or its lock busy: a start or
// a mode change is under way). Mixing thread.
bool ProcessSpatialAudio(SpatialRenderer* renderer, float* frames, int frameCount, float blend);
// The scratch buffer with at least `floats` floats (null when it cannot grow).
float* GetSpatialScratchBuffer(SpatialRenderer* renderer, int floats);
// Releases every library object and leaves the renderer not ready (the
// tests call it before they swap lib\phonon.dll). UI thread.
void ReleaseSpatialRendererObjects(SpatialRenderer* renderer);
// Marks the renderer unusable after a fault and frees its lock when the
// faulting thread held it. Called by the guard on the faulting thread.
void AbandonSpatialRendererAfterFault(SpatialRenderer* renderer);

// The direction from the listener at (x, y, z) towards the point at
// `azimuth` degrees on the unit circle ahead of the origin, normalised;
// (0, 0, -1) when the two nearly coincide.
IPLVector3 ComputeSourceDirection(float azimuthDegrees, float x, float y, float z);
