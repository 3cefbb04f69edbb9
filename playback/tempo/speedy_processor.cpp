/*
 * Runs the speech stretcher between the decoding source and the output queue of the queued base
 * class. StartStream reads the nonlinear setting, creates the stretcher with the stored tempo,
 * pitch and rate, sizes the input buffer and opens the output stream. Each FillOutputQueue pulls
 * one block of float samples from the source, writes it into the stretcher and moves whatever is
 * ready into the queue. At the source's end the stretcher is flushed and drained once more.
 * Reposition seeks the source and swaps in a fresh stretcher and an empty queue.
 */
#include "playback/tempo/speedy_processor.h"

#include <algorithm>
#include <cmath>

#include "foundation/settings.h"

bool SpeedyProcessor::StartStretcher()
{
    // The stretcher takes the stored sample rate truncated to an integer; on failure nothing else
    // is set up.
    if (!stretcher.Create(int(sampleRate), channels))
        return false;
    if (nonlinear)
        stretcher.EnableNonlinearSpeedup(1.0f);
    // A new stretcher starts from the stored tempo, pitch and rate, so a replacement made by
    // Reposition keeps the user's settings.
    ApplyParameters();
    return true;
}

DWORD SpeedyProcessor::StartStream()
{
    nonlinear = gSpeedyNonlinear;
    if (!StartStretcher())
        return 0;
    inputBuffer.assign(size_t(channels) * kDrainFrames, 0.0f);
    // Without an output stream the stretcher is destroyed as well, so IsActive reports false.
    if (!OpenOutputStream())
        stretcher.Destroy();
    return outputStream;
}

void SpeedyProcessor::ApplyParameters()
{
    if (!stretcher.IsCreated())
        return;
    // Tempo and rate combine into one speed: tempo 50 with rate 1.0 gives 150 / 100 × 1.0 = 1.5.
    // Tempo -100 gives 0, which is clamped up to 0.1.
    float speed = std::clamp((tempo + 100.0f) / 100.0f * rate, 0.1f, 6.0f);
    stretcher.SetSpeed(speed);
    // Semitones become a frequency ratio: 12 gives 2.0 and -12 gives 0.5.
    stretcher.SetPitch(std::pow(2.0f, pitch / 12.0f));
}

bool SpeedyProcessor::IsActive()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.IsCreated();
}

float SpeedyProcessor::StretcherSpeed()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.IsCreated() ? stretcher.Speed() : 0.0f;
}

float SpeedyProcessor::StretcherPitch()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.IsCreated() ? stretcher.Pitch() : 0.0f;
}

float SpeedyProcessor::StretcherNonlinearFactor()
{
    std::lock_guard<std::mutex> guard(lock);
    return stretcher.IsCreated() ? stretcher.NonlinearSpeedupFactor() : 0.0f;
}

void SpeedyProcessor::Reposition(double seconds)
{
    // Without a source or a stretcher there is nothing to seek, and the stored state stays as it
    // was.
    if (!source || !stretcher.IsCreated())
        return;
    BASS_ChannelSetPosition(source, BASS_ChannelSeconds2Bytes(source, seconds), BASS_POS_BYTE | BASS_POS_FLUSH);
    // A fresh stretcher, so nothing from before the seek is heard after it.
    stretcher.Destroy();
    StartStretcher();
    outputQueue.clear();
    sourceEnded = false;
}

void SpeedyProcessor::DrainStretcher()
{
    // Everything ready, in one copy straight into the queue.
    const int ready = stretcher.FramesAvailable();
    if (ready <= 0)
        return;
    float* at = outputQueue.Extend(size_t(ready) * size_t(channels));
    const int got = stretcher.ReadFloats(at, ready);
    // Extend reserves room for every ready frame, and the unfilled tail is dropped. With 1000
    // frames ready and 900 read, 100 × channels floats go.
    outputQueue.DropBack(size_t(ready - got) * size_t(channels));
}

bool SpeedyProcessor::FillOutputQueue()
{
    if (sourceEnded || !stretcher.IsCreated())
        return false;
    const size_t need = size_t(channels) * kDrainFrames;
    // The buffer is sized for kDrainFrames, which is more than the kBlockFrames one read asks for.
    if (inputBuffer.size() < need)
        inputBuffer.resize(need);
    // Four bytes per float sample: stereo asks for 2 × 2048 × 4 = 16384 bytes.
    DWORD bytes = DWORD(channels) * kBlockFrames * 4;
    DWORD got = BASS_ChannelGetData(source, inputBuffer.data(), bytes | BASS_DATA_FLOAT);
    // Both no data and the error value count as the end, so the stretcher's held-back frames are
    // flushed out rather than lost.
    if (got == 0 || got == DWORD(-1)) {
        sourceEnded = true;
        stretcher.Flush();
        DrainStretcher();
        return false;
    }
    // Bytes back to whole frames: 16384 bytes in stereo are 16384 / 8 = 2048 frames.
    int frames = int(got / (4 * DWORD(channels)));
    stretcher.WriteFloats(inputBuffer.data(), frames);
    DrainStretcher();
    return true;
}
