// What the engine counts while it plays, for the benchmarks and the soak:
// gaps in the sound the engine itself caused; and what the open output is,
// for the tests, the benchmarks and the log.
#pragma once

#include <cstdint>

namespace velmora::audio {

struct EngineStats {
    // Mixing cycles that found the device's buffer already played out while
    // sound was playing (empty, or the mixing thread away longer than the
    // sound it had left): it came too late and the device ran dry.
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

// The output BASS_Init opened, as it runs now.
struct OutputFacts {
    bool device = false;         // a real endpoint (not "No sound", not none)
    bool waitsForEvent = false;  // woken by the device's event (the path real
                                 // Windows takes), else looked at on a sleep
    int bufferMs = 0;            // the device buffer
    int fillMs = 0;              // what the mixing thread keeps queued now
    int fillMostMs = 0;          // the most that may grow to after stalls
};

// Any thread; all zero and false without a device output.
OutputFacts GetOutputFacts();

// Counting, by the outputs and the mixer (mixing thread).
void CountDeviceUnderrun();
void CountChannelUnderrun();
void CountCycle();

}  // namespace velmora::audio
