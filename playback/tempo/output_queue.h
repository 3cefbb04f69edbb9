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
