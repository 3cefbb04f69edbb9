// The process-wide convolution reverb: an impulse response from a file,
// decoded by the audio engine, convolved with the playing stereo signal.
//
// Threads: GetConvolutionReverb and LoadImpulseResponse run on the UI
// thread; the mixing thread finds the engine through CurrentConvolutionReverb.
// A new impulse response is prepared aside and handed over to the mixing
// thread, which takes it up at the start of its next block; the old one
// keeps playing until then, and a file that fails to load leaves it in use.
// PrepareConvolutionReverb may be called from either thread: it asks for a
// reset that the next block carries out. ProcessConvolutionReverb runs on
// the mixing thread (or the thread reading a decoding stream), takes no lock
// and never allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace velmora::dsp {
class PartitionedConvolver;
}

struct ConvolutionKernelSlot;

struct ConvolutionReverb {
    // UI thread: what the last successful load stored.
    bool irLoaded = false;
    std::wstring irPath;
    int irSampleRate = 44100;  // stored only: the response is not resampled
    int irChannels = 2;
    int64_t irLength = 0;  // frames
    int fftSize = 2048;
    int partitionSize = 1024;
    int partitionCount = 0;
    // The channel rate it was last prepared for (stored only).
    std::atomic<int> sampleRate{44100};
    // Set by a load (the new response is not prepared yet), by the mixing
    // thread once a prepared response runs.
    std::atomic<bool> ready{false};
    // Mixing thread, written before each block by the chain.
    float mixPercent = 50.0f;
    float gainDb = 0.0f;

    // Hand-over: a new response waits in `pending` until the mixing thread
    // takes it; the one it replaces goes onto `retired`, which the UI thread
    // frees. `active` belongs to the mixing thread.
    std::atomic<ConvolutionKernelSlot*> pending{nullptr};
    std::atomic<ConvolutionKernelSlot*> retired{nullptr};
    std::atomic<bool> resetRequested{false};
    ConvolutionKernelSlot* active = nullptr;
};

// The engine, created on the first call (null when memory runs out). UI
// thread.
ConvolutionReverb* GetConvolutionReverb();
// The engine once the UI thread has created it, else null; never creates
// one. Any thread, the mixing thread included.
ConvolutionReverb* CurrentConvolutionReverb();
// Decodes the file (any format the engine opens, any rate, the first two
// channels; at most 100 MiB of decoded floats) and hands it to the mixing
// thread. false, with nothing changed, when it cannot be used.
bool LoadImpulseResponse(ConvolutionReverb* engine, const wchar_t* path);
// Clears the signal history before the next block and stores the rate.
// Always true.
bool PrepareConvolutionReverb(ConvolutionReverb* engine, int sampleRate);
// Convolves interleaved stereo frames in place with mixPercent and gainDb;
// leaves them alone without a response, and then returns false.
bool ProcessConvolutionReverb(ConvolutionReverb* engine, float* frames, int frameCount);
