// The rings of the music stretcher are walked in at most two contiguous
// pieces (up to the end of the ring, then from its start) rather than
// masking every index.
#pragma once

#include <algorithm>

namespace velmora::dsp::phase_vocoder_ring {

// Calls f(ringIndex, count, offset) for `count` slots from `start`.
template <typename F>
inline void ForRingPieces(long long start, int count, int mask, F f)
{
    const int first = static_cast<int>(start & mask);
    const int head = std::min(count, mask + 1 - first);
    f(first, head, 0);
    if (head < count)
        f(0, count - head, head);
}

}  // namespace velmora::dsp::phase_vocoder_ring
