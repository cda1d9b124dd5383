// Releasing the metrics of a connection (closing a large custom page set, disconnecting): N
// metrics (N = 10 000 and 100 000), ten to a widget holder, all in the connection's group scope,
// are freed with their holders. Every freed metric leaves the history-id registry, which must
// not search the run's other metrics for it. Only the release is timed; making the metrics is
// not. Prints the time per metric and how the whole release grows from N = 10 000 to 100 000
// (near 10 for a release linear in N; 100 for one that is quadratic).
#include <benchmark/benchmark.h>

#include "bench/BenchHolder.h"
#include "bench/BenchReport.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/IHolderPort.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zt;

constexpr int kMetricsPerHolder = 10;

// A widget holder on a page of one connection, of a datasource that is not loaded: its
// metrics are listed in the registry under the connection's scope, and nothing else happens.
class ScopeHolder final : public bench::TBenchHolder {
public:
    explicit ScopeHolder(const void* scope) : scope_(scope) {}
    ~ScopeHolder() override { metrics_.reset(); }

    void AddMetrics(int count) {
        for (int i = 0; i < count; ++i) {
            auto* metric = new TMetric;
            metric->Name = "Metric" + std::to_string(i);
            metrics_->Add(metric);
        }
    }

    std::string GetDatasourceName() const override { return "Absent"; }
    const std::string& GetAObject() const override {
        static const std::string object = "Object";
        return object;
    }
    ILiveConnectionPort* GetLiveConnection() const override { return nullptr; }
    TGroupScope GetGroupScope() const override { return {nullptr, scope_, false}; }
    bool GetIsOnCustomPage() const override { return true; }
    void RefreshValues(int, bool, bool, bool) override {}
    TThresholdNotice GetThresholdNotice(const TMetric& metric) const override {
        return {metric.Name, "Object", "Bench"};
    }

private:
    const void* scope_;
};

void ReleaseMetrics(benchmark::State& state) {
    static ProgramLocks locks;
    SetProgramLocks(&locks);
    const int count = static_cast<int>(state.range(0));
    const int scope = 0; // the connection
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<ScopeHolder>> holders;
        for (int made = 0; made < count; made += kMetricsPerHolder) {
            holders.push_back(std::make_unique<ScopeHolder>(&scope));
            holders.back()->AddMetrics(std::min(kMetricsPerHolder, count - made));
        }
        state.ResumeTiming();
        holders.clear();
    }
    SetProgramLocks(nullptr);
    state.counters["metrics"] = count;
}

BENCHMARK(ReleaseMetrics)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void PrintFigures(const std::vector<bench::TRun>& runs) {
    // N -> CPU ms for the whole release: it runs in this thread alone, and CPU time does not
    // count what other processes of a busy machine take.
    std::map<double, double> milliseconds;
    for (const auto& run : runs)
        if (!run.error_occurred)
            milliseconds[run.counters.at("metrics").value] = run.GetAdjustedCPUTime();
    std::printf("\nReleasing N metrics (CPU time of the releasing thread):\n");
    for (const auto& [count, ms] : milliseconds)
        std::printf("  N = %6.0f: %8.2f ms, %6.0f ns per metric\n", count, ms, ms * 1e6 / count);
    if (const auto growth = bench::Growth(milliseconds, 10000, 100000))
        std::printf("Growth, N = 100000 / N = 10000: %.1f (near 10 wanted: linear in N)\n", *growth);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RunAndPrintFigures(PrintFigures);
    return 0;
}
