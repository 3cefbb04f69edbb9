/*
 * Implements the phase-vocoder tempo processor on top of QueuedStretchProcessor. StartStream
 * configures the stretcher from the preset, sizes the per-channel buffers and primes the stretcher
 * with its latency before it opens the played stream. On the mixing thread, FillOutputQueue reads
 * a block of interleaved source frames and splits it per channel. It stretches that block to the
 * length the tempo and rate give, then interleaves the result into the output queue. When the
 * source runs dry, it feeds silence until the stretcher's tail is out and then reports the end.
 * Reposition seeks the source and resets the stretcher and the queue.
 */
#include "playback/tempo/signalsmith_processor.h"

#include <algorithm>

#include "foundation/settings.h"

// Example: a limit of 8000 at 44100 Hz gives about 0.181. A limit of 0 or less gives 0.
float SignalsmithProcessor::TonalityFraction() const
{
    // Read at each use: creation, pitch change and seek.
    return gSignalsmithTonalityLimit > 0 ? float(gSignalsmithTonalityLimit) / sampleRate : 0.0f;
}

void SignalsmithProcessor::ApplyTransposition() { stretcher.SetTransposeSemitones(pitch, TonalityFraction()); }

void SignalsmithProcessor::SizeBuffers(int inFrames, int outFrames)
{
    channelInputs.resize(size_t(channels));
    channelOutputs.resize(size_t(channels));
    inputPointers.resize(size_t(channels));
    outputPointers.resize(size_t(channels));
    // The sample vectors only grow, so smaller later sizes reuse them. The pointers are refreshed
    // every time because a resize can move the data.
    for (int c = 0; c < channels; ++c) {
        if (int(channelInputs[size_t(c)].size()) < inFrames)
            channelInputs[size_t(c)].resize(size_t(inFrames));
        if (int(channelOutputs[size_t(c)].size()) < outFrames)
            channelOutputs[size_t(c)].resize(size_t(outFrames));
        inputPointers[size_t(c)] = channelInputs[size_t(c)].data();
        outputPointers[size_t(c)] = channelOutputs[size_t(c)].data();
    }
    // inputBuffer holds interleaved frames, so it needs inFrames times channels floats.
    if (inputBuffer.size() < size_t(inFrames) * size_t(channels))
        inputBuffer.resize(size_t(inFrames) * size_t(channels));
}

void SignalsmithProcessor::Deinterleave(int frames)
{
    for (int c = 0; c < channels; ++c) {
        float* dst = channelInputs[size_t(c)].data();
        // Example with 2 channels: frame i's first channel is at 2i and its second at 2i+1.
        for (int i = 0; i < frames; ++i)
            dst[i] = inputBuffer[size_t(i) * size_t(channels) + size_t(c)];
    }
}

DWORD SignalsmithProcessor::StartStream()
{
    const int r = int(sampleRate);
    // At 44100 Hz, preset 1 gives 4410 and 1764 samples with the last argument true. Any other
    // preset gives 5292 and 1323 samples with it false.
    bool configured = gSignalsmithPreset == 1 ? stretcher.Configure(channels, int(r * 0.1), int(r * 0.04), true)
                                              : stretcher.Configure(channels, int(r * 0.12), int(r * 0.03), false);
    if (!configured)
        return 0;
    ApplyTransposition();
    stretcher.Reset();
    draining = false;
    const int latency = stretcher.InputLatency() + stretcher.OutputLatency();
    // Room for a block at the smallest ratio, and for the priming.
    const int maxOut = int(kBlockFrames / kMinRatio + 0.5f) + 1;
    SizeBuffers(std::max(kBlockFrames, latency), std::max(maxOut, latency));
    // Prime: afterwards the output lines up with the source position.
    if (latency > 0) {
        DWORD got = BASS_ChannelGetData(source, inputBuffer.data(),
                                        (DWORD(latency) * DWORD(channels) * 4) | BASS_DATA_FLOAT);
        if (got != 0 && got != DWORD(-1)) {
            // got counts bytes, and each frame is 4 bytes per channel.
            int frames = int(got / (4 * DWORD(channels)));
            Deinterleave(frames);
            // The output of the priming is never queued; only the stretcher's state carries over.
            stretcher.Process(inputPointers.data(), frames, outputPointers.data(), frames);
        }
    }
    return OpenOutputStream();
}

void SignalsmithProcessor::ReleaseStretcher()
{
    // Emptying channelInputs makes FillOutputQueue return false until StartStream sizes the
    // buffers again.
    channelInputs.clear();
    channelOutputs.clear();
    inputPointers.clear();
    outputPointers.clear();
}

// Each of these checks takes the lock, so it never reads the stretcher while the procedure is
// using it.
int SignalsmithProcessor::BlockSamples()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.BlockSamples();
}

int SignalsmithProcessor::IntervalSamples()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.IntervalSamples();
}

bool SignalsmithProcessor::SplitComputation()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.SplitComputation();
}

float SignalsmithProcessor::TonalityLimit()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.TonalityLimit();
}

float SignalsmithProcessor::TransposeFactor()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.TransposeFactor();
}

void SignalsmithProcessor::Reposition(double seconds)
{
    if (!source)
        return;
    // No flush here: SetPosition restarts the played stream around this call.
    BASS_ChannelSetPosition(source, BASS_ChannelSeconds2Bytes(source, seconds), BASS_POS_BYTE);
    stretcher.Reset();
    // After the reset, the transposition is applied again with the tonality limit read anew.
    ApplyTransposition();
    outputQueue.clear();
    // Clearing both flags lets a seek made after the end play again.
    sourceEnded = false;
    draining = false;
}

bool SignalsmithProcessor::FillOutputQueue()
{
    // This also returns false after ReleaseStretcher.
    if (sourceEnded || channels == 0 || channelInputs.empty())
        return false;
    // Example: tempo +50 at rate 1 gives ratio 1.5. Tempo -95 gives 0.05, which is clamped to 0.1.
    const float ratio = std::clamp((tempo + 100.0f) / 100.0f * rate, kMinRatio, kMaxRatio);
    int n = 0;
    const float* const* inputs = nullptr;  // silence
    if (!draining) {
        DWORD bytes = DWORD(channels) * kBlockFrames * 4;
        DWORD got = BASS_ChannelGetData(source, inputBuffer.data(), bytes | BASS_DATA_FLOAT);
        // When the source gives no data or an error, draining starts instead of stretching.
        if (got == 0 || got == DWORD(-1)) {
            // The last source frames are still inside the stretcher.
            draining = true;
            tailLeft = stretcher.TailInputFrames(ratio);
        } else {
            n = int(got / (4 * DWORD(channels)));
            Deinterleave(n);
            inputs = inputPointers.data();
        }
    }
    if (draining) {
        // Once the whole tail has been fed, the end is marked. Returning false lets the procedure
        // pad this call and end on the next one.
        if (tailLeft <= 0) {
            sourceEnded = true;
            return false;
        }
        // The silence is fed in blocks of at most 1024 frames.
        n = std::min(tailLeft, kBlockFrames);
        tailLeft -= n;
    }
    // Example: 1024 frames at ratio 1.5 give 683 output frames. The minimum of 1 frame means each
    // call queues something.
    int outFrames = std::max(1, int(float(n) / ratio + 0.5f));
    stretcher.Process(inputs, n, outputPointers.data(), outFrames);
    // Extend counts all outFrames times channels samples as queued, so every slot is written
    // below.
    float* at = outputQueue.Extend(size_t(outFrames) * size_t(channels));
    for (int c = 0; c < channels; ++c) {
        const float* from = channelOutputs[size_t(c)].data();
        for (int i = 0; i < outFrames; ++i)
            at[size_t(i) * size_t(channels) + size_t(c)] = from[i];
    }
    return true;
}
