// What the engine's bench and test programs (engine_play, engine_bench)
// share.
#pragma once

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

// Memory the process has committed. Wine leaves PrivateUsage at zero but
// keeps the page-file figure, which counts the same private pages.
inline size_t MemoryInUse()
{
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    return std::max<size_t>(pmc.PrivateUsage, pmc.PagefileUsage);
}

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
