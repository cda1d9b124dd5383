#pragma once
// What the benchmark programs that print figures after their runs share: a console reporter
// that keeps every run as it prints it, and the run that hands the kept runs to the figures.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zt::bench {

using TRun = benchmark::BenchmarkReporter::Run;

class TKeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<TRun>& runs) override {
        runs_.insert(runs_.end(), runs.begin(), runs.end());
        ConsoleReporter::ReportRuns(runs);
    }
    const std::vector<TRun>& Runs() const { return runs_; }

private:
    std::vector<TRun> runs_;
};

enum class TClock { Real, Cpu };

// Each run's time per iteration by its benchmark name ("Name/arg").
inline std::map<std::string, double> TimesByName(const std::vector<TRun>& runs, TClock clock) {
    std::map<std::string, double> times;
    for (const auto& run : runs)
        times[run.benchmark_name()] = clock == TClock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    return times;
}

// The figure at large over the figure at small (N -> figure), when both ran.
inline std::optional<double> Growth(const std::map<double, double>& figures, double small, double large) {
    const auto from = figures.find(small), to = figures.find(large);
    if (from == figures.end() || to == figures.end() || from->second <= 0)
        return std::nullopt;
    return to->second / from->second;
}

// After benchmark::Initialize: runs the benchmarks the command line selects, then prints the
// figures of their runs.
inline void RunAndPrintFigures(const std::function<void(const std::vector<TRun>&)>& figures) {
    TKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    figures(reporter.Runs());
    benchmark::Shutdown();
}

// The main of a program that needs nothing else: an argument the library does not know ends it.
inline int BenchMain(int argc, char** argv, const std::function<void(const std::vector<TRun>&)>& figures) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RunAndPrintFigures(figures);
    return 0;
}

} // namespace zt::bench
