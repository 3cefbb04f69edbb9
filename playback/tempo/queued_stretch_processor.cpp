#include "playback/tempo/queued_stretch_processor.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/stream_source.h"

namespace {

// Long enough for any block in progress; a callback of a freed stream only
// waits for our lock, which is free by then.
constexpr DWORD kCallbackIdleTimeoutMs = 5000;

// Length and position of a decoding source in seconds; 0 when unknown.
double SourceLengthSeconds(DWORD source)
{
    QWORD bytes = source ? BASS_ChannelGetLength(source, BASS_POS_BYTE) : QWORD(-1);
    return bytes == QWORD(-1) ? 0.0 : BASS_ChannelBytes2Seconds(source, bytes);
}

double SourcePositionSeconds(DWORD source)
{
    QWORD bytes = source ? BASS_ChannelGetPosition(source, BASS_POS_BYTE) : QWORD(-1);
    return bytes == QWORD(-1) ? 0.0 : BASS_ChannelBytes2Seconds(source, bytes);
}

}  // namespace

DWORD QueuedStretchProcessor::CreateStream(DWORD src, float rateHz)
{
    // A second stream on the same object would leave the first one playing.
    FreeStream();
    std::lock_guard<std::mutex> guard(lock);
    source = src;
    sampleRate = rateHz;
    sourceEnded = false;
    outputQueue.clear();
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(src, &info) || info.chans == 0)
        return 0;
    channels = int(info.chans);
    return StartStream();
}

DWORD QueuedStretchProcessor::OpenOutputStream()
{
    outputStream = BASS_StreamCreate(DWORD(int(sampleRate)), DWORD(channels), BASS_SAMPLE_FLOAT, &StreamProc, this);
    return outputStream;
}

void QueuedStretchProcessor::FreeStream()
{
    HSTREAM freed;
    {
        std::lock_guard<std::mutex> guard(lock);
        freed = outputStream;
        // Never waits for our procedure, so it is safe under our lock.
        if (outputStream)
            BASS_StreamFree(outputStream);
        outputStream = 0;
        source = 0;
        outputQueue.clear();
        ReleaseStretcher();
    }
    // A call of the procedure may already be waiting for our lock; it finds
    // its stream gone and returns, but must be out before we can be deleted.
    if (freed)
        velmora::audio::AudioWaitCallbacksIdle(freed, kCallbackIdleTimeoutMs);
}

void QueuedStretchProcessor::SetTempo(float percent)
{
    std::lock_guard<std::mutex> guard(lock);
    tempo = percent;
    ParameterChanged(Parameter::Tempo);
}

void QueuedStretchProcessor::SetPitch(float semitones)
{
    std::lock_guard<std::mutex> guard(lock);
    pitch = semitones;
    ParameterChanged(Parameter::Pitch);
}

void QueuedStretchProcessor::SetRate(float factor)
{
    std::lock_guard<std::mutex> guard(lock);
    rate = factor;
    ParameterChanged(Parameter::Rate);
}

float QueuedStretchProcessor::GetTempo()
{
    std::lock_guard<std::mutex> guard(lock);
    return tempo;
}

float QueuedStretchProcessor::GetPitch()
{
    std::lock_guard<std::mutex> guard(lock);
    return pitch;
}

float QueuedStretchProcessor::GetRate()
{
    std::lock_guard<std::mutex> guard(lock);
    return rate;
}

bool QueuedStretchProcessor::IsActive()
{
    std::lock_guard<std::mutex> guard(lock);
    return outputStream != 0;
}

DWORD QueuedStretchProcessor::GetSource()
{
    std::lock_guard<std::mutex> guard(lock);
    return source;
}

double QueuedStretchProcessor::GetLength()
{
    std::lock_guard<std::mutex> guard(lock);
    return SourceLengthSeconds(source);
}

double QueuedStretchProcessor::GetPosition()
{
    std::lock_guard<std::mutex> guard(lock);
    return std::max(0.0, SourcePositionSeconds(source) - HeldInputFrames() / double(sampleRate));
}

void QueuedStretchProcessor::SetPosition(double seconds)
{
    HSTREAM played;
    {
        std::lock_guard<std::mutex> guard(lock);
        played = outputStream;
    }
    // The played stream's lock first: its render calls our procedure, which
    // takes ours.
    auto reposition = [&] {
        std::lock_guard<std::mutex> guard(lock);
        Reposition(seconds);
    };
    if (!velmora::audio::RestartProcStream(played, reposition))
        reposition();
}

// Moves up to `wanted` samples into `out`, refilling the queue while the
// source lasts; the number of samples written.
size_t QueuedStretchProcessor::DrainOutputQueue(float* out, size_t wanted)
{
    size_t written = 0;
    while (written < wanted) {
        if (outputQueue.empty()) {
            if (sourceEnded)
                break;
            if (!FillOutputQueue() && outputQueue.empty())
                break;
            continue;
        }
        written += outputQueue.Take(out + written, wanted - written);
    }
    return written;
}

DWORD CALLBACK QueuedStretchProcessor::StreamProc(HSTREAM handle, void* buffer, DWORD length, void* user)
{
    auto* self = static_cast<QueuedStretchProcessor*>(user);
    if (!self)
        return BASS_STREAMPROC_END;
    std::lock_guard<std::mutex> guard(self->lock);
    // A call that was already waiting when its stream was freed.
    if (handle != self->outputStream)
        return BASS_STREAMPROC_END;
    // When the source ends, the flushed tail lands in the queue first.
    size_t written = self->DrainOutputQueue(static_cast<float*>(buffer), length / 4);
    if (self->endReport == EndReport::AfterLastData && written == 0 && self->sourceEnded)
        return BASS_STREAMPROC_END;
    std::memset(static_cast<char*>(buffer) + written * 4, 0, length - written * 4);
    DWORD result = length;
    if (self->endReport == EndReport::WithLastData && self->sourceEnded && self->outputQueue.empty())
        result |= BASS_STREAMPROC_END;
    return result;
}
