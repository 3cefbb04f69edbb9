// What every benchmark program prints after Google Benchmark's own table:
// our figure beside the reference library's from the same run. The reporter
// keeps each case's adjusted real time per iteration (in the case's own time
// unit; the median when --benchmark_repetitions is given), found by the
// full name ("ours/1024/1024") or by the function name ("ours/speed150").
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class TimeCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.error_occurred || r.iterations == 0)
                continue;
            if (r.run_type != Run::RT_Iteration && r.aggregate_name != "median")
                continue;
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
            times_[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 when the case did not run.
    double Time(const std::string& name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }
    // ours / reference, 0 when either is missing.
    double Ratio(const std::string& ours, const std::string& reference) const
    {
        double a = Time(ours), b = Time(reference);
        return a > 0 && b > 0 ? a / b : 0.0;
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace bench
