#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Keeps each benchmark's CPU time per iteration in seconds, for the ratios a benchmark program
// prints after its run: the machines are shared, so wall time would measure the neighbours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            seconds_[run.benchmark_name()] =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type != Run::RT_Iteration) continue;
            for (const auto& [name, counter] : run.counters) counters_[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // A benchmark's seconds: the median when it was repeated, else its one run.
    std::optional<double> Seconds(const std::string& name) const {
        auto found = seconds_.find(name + "_median");
        if (found == seconds_.end()) found = seconds_.find(name);
        if (found == seconds_.end()) return std::nullopt;
        return found->second;
    }

    std::optional<double> Ratio(const std::string& slow, const std::string& fast) const {
        const std::optional<double> s = Seconds(slow);
        const std::optional<double> f = Seconds(fast);
        if (!s || !f || *f <= 0) return std::nullopt;
        return *s / *f;
    }

    // The last value of a counter of any single run, such as "bytes_per_sample".
    std::optional<double> Counter(const std::string& name) const {
        const auto found = counters_.find(name);
        if (found == counters_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> counters_;
};
