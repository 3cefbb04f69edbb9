// What the engine counts while it plays, for the benchmarks and the soak:
// gaps in the sound the engine itself caused.
#pragma once

#include <cstdint>

namespace velmora::audio {

struct EngineStats {
    // Mixing cycles that found the device's buffer already played out while
    // sound was playing: the mixing thread came too late and the device ran dry.
    uint64_t deviceUnderruns = 0;
    // Mixing cycles in which a playing channel that had not reached its end
    // could not supply all its frames (its rendering fell behind).
    uint64_t channelUnderruns = 0;
    // Mixing cycles run since the engine started.
    uint64_t cycles = 0;
};

// Totals since the process started (relaxed reads; any thread, also the
// mixing thread).
EngineStats GetEngineStats();

// Counting, by the outputs and the mixer (mixing thread).
void CountDeviceUnderrun();
void CountChannelUnderrun();
void CountCycle();

}  // namespace velmora::audio
