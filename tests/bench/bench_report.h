// What every benchmark program prints after Google Benchmark's own table:
// our figure beside the reference library's from the same run. The reporter
// keeps each case's adjusted real time per iteration (in the case's own time
// unit), found by the full name ("ours/1024/1024") or by the function name
// ("ours/speed150"): the fastest repetition for cases set up with BestOf,
// else the median when --benchmark_repetitions is given, else the one run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Initializes Google Benchmark with the repetitions of every case shuffled
// together (unless the command line says otherwise), so that a busy moment
// on a shared machine falls on ours and the reference alike.
inline void InitializeInterleaved(int* argc, char** argv)
{
    static std::vector<char*> args;
    static char flag[] = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + *argc);
    bool given = false;
    for (char* a : args)
        given = given || std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
    if (!given)
        args.push_back(flag);
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
}

// Runs a case `runs` times and reports the fastest: on a shared machine
// the slower runs measure the neighbours.
inline benchmark::internal::Benchmark* BestOf(benchmark::internal::Benchmark* b, int runs)
{
    return b->Repetitions(runs)->ReportAggregatesOnly(true)->ComputeStatistics(
        "best", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

class TimeCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations == 0)
                continue;
            int rank = 0;
            if (r.run_type == Run::RT_Iteration)
                rank = 1;
            else if (r.aggregate_name == "median")
                rank = 2;
            else if (r.aggregate_name == "best")
                rank = 3;
            if (rank == 0)
                continue;
            // The full name without the aggregate's suffix or "/repeats:5".
            std::string full = r.run_name.str();
            const size_t repeats = full.find("/repeats:");
            if (repeats != std::string::npos)
                full.erase(repeats, full.find('/', repeats + 1) - repeats);
            for (const std::string& name : {full, r.run_name.function_name}) {
                auto& slot = times_[name];
                if (rank >= slot.rank)
                    slot = {rank, r.GetAdjustedRealTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 when the case did not run.
    double Time(const std::string& name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second.time;
    }
    // ours / reference, 0 when either is missing.
    double Ratio(const std::string& ours, const std::string& reference) const
    {
        double a = Time(ours), b = Time(reference);
        return a > 0 && b > 0 ? a / b : 0.0;
    }

private:
    struct Slot {
        int rank = 0;
        double time = 0;
    };
    std::map<std::string, Slot> times_;
};

}  // namespace bench
