// The output queue shared by the stream-procedure processors: the mixing
// thread takes samples from it, refilling it from the stretcher while the
// source lasts. Called with the processor's lock held.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>

// Moves up to `wanted` samples into `out`; `fill` produces more and returns
// false once the source has ended (after queueing any flushed tail).
// Returns the number of samples written.
template <class Fill>
size_t DrainOutputQueue(std::deque<float>& queue, float* out, size_t wanted, const bool& sourceEnded, Fill fill)
{
    size_t written = 0;
    while (written < wanted) {
        if (queue.empty()) {
            if (sourceEnded)
                break;
            if (!fill() && queue.empty())
                break;
            continue;
        }
        size_t n = std::min(wanted - written, queue.size());
        std::copy(queue.begin(), queue.begin() + std::ptrdiff_t(n), out + written);
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(n));
        written += n;
    }
    return written;
}

#include "platform/audio/audio_library.h"

// Length and position of a decoding source in seconds; 0 when unknown.
inline double SourceLengthSeconds(DWORD source)
{
    QWORD bytes = source ? BASS_ChannelGetLength(source, BASS_POS_BYTE) : QWORD(-1);
    return bytes == QWORD(-1) ? 0.0 : BASS_ChannelBytes2Seconds(source, bytes);
}

inline double SourcePositionSeconds(DWORD source)
{
    QWORD bytes = source ? BASS_ChannelGetPosition(source, BASS_POS_BYTE) : QWORD(-1);
    return bytes == QWORD(-1) ? 0.0 : BASS_ChannelBytes2Seconds(source, bytes);
}
