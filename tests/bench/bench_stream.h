// What the streaming benchmarks (ours beside a reference library) share:
// feeding a signal through a processor block by block, and registering each
// case twice, once for ours and once for the reference.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Puts `in` (interleaved, `channels` wide) through a processor `block`
// frames at a time, receiving until it has nothing after each block and
// after the flush; returns the frames received. `put(data, frames)`,
// `receive()` (frames received, 0 when none), `flush()`.
template <typename Put, typename Receive, typename Flush>
size_t StreamInBlocks(const std::vector<float>& in, int channels, size_t block, Put put, Receive receive, Flush flush)
{
    const size_t frames = in.size() / size_t(channels);
    size_t total = 0;
    for (size_t i = 0; i < frames; i += block) {
        put(in.data() + i * size_t(channels), std::min(block, frames - i));
        for (size_t n; (n = size_t(receive())) > 0;)
            total += n;
    }
    flush();
    for (size_t n; (n = size_t(receive())) > 0;)
        total += n;
    return total;
}

// "Ours/<case>" and "<reference>/<case>" for every case (each has `name`).
template <typename Case, size_t N>
void RegisterOursAndReference(const Case (&cases)[N], const char* reference,
                              void (*ours)(benchmark::State&, const Case&),
                              void (*theirs)(benchmark::State&, const Case&), double minTime)
{
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark((std::string("Ours/") + c.name).c_str(), ours, c)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(minTime);
        benchmark::RegisterBenchmark((std::string(reference) + "/" + c.name).c_str(), theirs, c)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(minTime);
    }
}

}  // namespace bench
