// The refresh thread's full cycle with N bound metrics (N = 10, 100, 1000, 10000) on one live
// connection served by the scriptable test datasource: RefreshAll, then per metric GetValue
// under the call lock, grading against three threshold bands, the metric model
// (AcceptValues) and the history store's buffer. The thread runs on a virtual clock, so it
// never sleeps; each benchmark iteration is one cycle, timed by the refresh thread's own CPU
// clock. As in the program, the history files are written in the GUI thread (the benchmark's
// own thread, through the GUI bridge), so the zip work of the flush is not in the figure.
// Prints the CPU time per value and how it grows from N = 100 to N = 10000.
#include <benchmark/benchmark.h>

#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/Datasource.h"
#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/MetricFuncts.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RefreshThread.h"
#include "console/core/StdGuiBridge.h"
#include "console/core/Thresholds.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/IPagePort.h"

#include <QVariant>

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace zt;
namespace fs = std::filesystem;

constexpr char kDatasource[] = "Bench";
constexpr int kMetricsPerHolder = 10;

// A program folder of its own with the test datasource installed, for the whole run.
class BenchProgram {
public:
    BenchProgram() {
        char pattern[] = "/tmp/zt-bench-refresh-XXXXXX";
        root_ = mkdtemp(pattern);
        setenv("ZENTHARION_HOME", root_.c_str(), 1);
        setenv("ZENTHARION_REGISTRY", (root_ + "/registry.reg").c_str(), 1);
        const fs::path folder = fs::path(root_) / "Datasources" / kDatasource;
        fs::create_directories(folder);
        fs::create_directories(fs::path(root_) / "Data");
        fs::copy_file(ZT_BENCH_TEST_DATASOURCE, folder / "TestDatasource.so");
        std::ofstream(folder / "Metrics.cfg") << "<DATASOURCE NAME=\"Bench\" VERSION=\"1.0\"/>";
        std::ofstream(folder / "control.txt") << "value * = 42.5\ncounts = off\nlog = off\n";
        TRegStore().SetString(DatasourcesKeyPath, kDatasource, "TestDatasource.so");
        SetProgramLocks(&locks_);
        SetGuiBridgePort(&Bridge);
        Datasource_LoadAll();
    }
    ~BenchProgram() {
        Datasource_UnloadAll();
        SetGuiBridgePort(nullptr);
        SetProgramLocks(nullptr);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    StdGuiBridge Bridge; // this thread is the GUI thread

private:
    std::string root_;
    ProgramLocks locks_;
};

// A widget holder whose binder reads each plain metric, grades it and hands it to the model.
class BenchHolder final : public IHolderPort {
public:
    BenchHolder(TLiveConnection& live, int index) : live_(live) {
        object_ = "Object" + std::to_string(index);
        metrics_ = std::make_unique<TMetrics>(this);
    }
    ~BenchHolder() override { metrics_.reset(); }

    void AddMetric(const std::string& name) {
        auto* metric = new TMetric;
        metric->Name = name;
        metrics_->Add(metric);
        metric->Max = 100;
        metric->Thresholds.Reset(false, false, 0, 100);
        metric->Thresholds.Insert(0, 1, 50);
        metric->Thresholds.Insert(1, 3, 80);
    }

    bool GetIsInformationObject() const override { return false; }
    std::string GetInstancePrefix() const override { return {}; }
    std::string GetInstanceSuffix() const override { return {}; }
    std::string GetDatasourceName() const override { return kDatasource; }
    std::string GetDataset() const override { return "Dataset"; }
    std::string GetAObject() const override { return object_; }
    ILiveConnectionPort* GetLiveConnection() const override { return &live_; }
    TMetrics* GetMetrics() const override { return metrics_.get(); }
    const void* GetGroupScope() const override { return &live_; }
    TLock& GetLock() override { return lock_; }
    bool GetMetricsRegistered() const override { return true; }
    bool GetIsOnCustomPage() const override { return false; }
    void SetNoPaint(bool) override {}
    void ApplyProperties(bool, bool) override {}
    void ApplyGaugeBounds() override {}
    TThresholdNotice GetThresholdNotice(const TMetric& metric) const override {
        return {metric.Name, object_, "Bench"};
    }
    void RepaintWidget() override {}
    bool GetLayoutPending() const override { return false; }
    void SetLayoutPending(bool) override {}
    void UpdateLayout() override {}
    void UnregisterMetrics() override {}
    void StopTimerThreads() override {}

    void RefreshValues(int metricIndex, bool, bool, bool connectionUp) override {
        TDatasource* datasource = Datasource_Find(kDatasource);
        TMetricFuncts functs(&live_);
        for (int i = 0; i < metrics_->Count(); ++i) {
            if (metricIndex != -1 && metricIndex != i)
                continue;
            TMetric& metric = *metrics_->Get(i);
            abi::Value value;
            const bool valid = connectionUp && datasource &&
                               datasource->GetValue(live_.Name, "Dataset", object_, metric.Name,
                                                    metric.Instance, value) &&
                               value.IsNumber() && std::isfinite(value.ToDouble());
            int band = -1;
            if (valid)
                ThresholdColor(metric.Thresholds, band, value.ToDouble(), metric.Max, metric.Min);
            functs.AcceptValues(this, &metric, metric.Thresholds, valid,
                                {valid ? QVariant(value.ToDouble()) : QVariant()}, {}, {band});
        }
    }

private:
    TLiveConnection& live_;
    std::string object_;
    std::unique_ptr<TMetrics> metrics_;
    TLock lock_;
};

// The connection's one page: its state is computed once per cycle in the refresh thread, which
// is where each cycle's CPU time is taken.
class BenchPage final : public IPagePort {
public:
    std::vector<IHolderPort*> GetComponents() const override { return holders_; }
    void RepaintPage() override {}
    void UpdateState() override {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        const double seconds = static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
        {
            std::lock_guard hold(mutex_);
            if (last_ >= 0)
                cycles_.push_back(seconds - last_);
            last_ = seconds;
        }
    }
    // GUI thread: the refresh thread's CPU seconds for the next cycle not yet taken, serving
    // the GUI bridge meanwhile.
    double NextCycle(StdGuiBridge& bridge) {
        for (;;) {
            {
                std::lock_guard hold(mutex_);
                if (!cycles_.empty()) {
                    const double seconds = cycles_.front();
                    cycles_.pop_front();
                    return seconds;
                }
            }
            bridge.WaitAndProcess(std::chrono::milliseconds(1));
        }
    }

    std::vector<IHolderPort*> holders_;

private:
    std::mutex mutex_;
    std::deque<double> cycles_;
    double last_ = -1;
};

void RefreshThreadCycle(benchmark::State& state) {
    static BenchProgram program;
    const int count = static_cast<int>(state.range(0));
    auto live = std::make_unique<TLiveConnection>("Bench " + std::to_string(count));
    auto connection = std::make_unique<TDatasourceConnection>(live->Name);
    connection->DatasourceName = kDatasource;
    live->AddDatasourceConnection(std::move(connection));
    std::string error;
    if (!live->ConnectAll(error)) {
        state.SkipWithError(("Connect failed: " + error).c_str());
        return;
    }
    std::vector<std::unique_ptr<BenchHolder>> holders;
    BenchPage page;
    for (int made = 0; made < count; made += kMetricsPerHolder) {
        holders.push_back(std::make_unique<BenchHolder>(*live, static_cast<int>(holders.size())));
        for (int i = 0; i < kMetricsPerHolder && made + i < count; ++i)
            holders.back()->AddMetric("Metric" + std::to_string(i));
        live->GetDatasourceConnection(0)->AddComponent(holders.back().get());
        page.holders_.push_back(holders.back().get());
    }
    live->Pages.push_back(&page);
    live->SlowMode = false;
    live->FastInterval = MakeTimeSpan(1, tuSeconds);

    // Virtual time: every sleep passes at once.
    auto tick = std::make_shared<std::atomic<std::uint32_t>>(0);
    TRefreshTiming timing;
    timing.TickCount = [tick] { return tick->load(); };
    timing.Sleep = [tick](std::chrono::milliseconds duration) {
        *tick += static_cast<std::uint32_t>(duration.count());
    };
    live->StartRefreshThread(timing);
    for (int warmUp = 0; warmUp < 2; ++warmUp)
        page.NextCycle(program.Bridge); // bounds, the first readings
    for (auto _ : state)
        state.SetIterationTime(page.NextCycle(program.Bridge));
    StopRefreshThread(*live);
    live->GetDatasourceConnection(0)->Components.clear();
    live->Pages.clear();
    holders.clear(); // metrics go before their connection
    live->HistoryData->DeleteFiles();
    live.reset();
    state.counters["values"] = count;
}

BENCHMARK(RefreshThreadCycle)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Keeps each run's time per cycle so the figures per value can be printed at the end.
class TPerValueReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred)
                perValue_[run.counters.at("values").value] =
                    run.GetAdjustedRealTime() * 1000.0 / run.counters.at("values").value;
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintFigures() const {
        std::printf("\nRefresh thread CPU time per value (one full cycle / N):\n");
        for (const auto& [count, nanoseconds] : perValue_)
            std::printf("  N = %5.0f: %8.0f ns\n", count, nanoseconds);
        const auto small = perValue_.find(100), large = perValue_.find(10000);
        if (small != perValue_.end() && large != perValue_.end() && small->second > 0)
            std::printf("Growth per value, N = 10000 / N = 100: %.2f (at most 1.5 wanted)\n",
                        large->second / small->second);
    }

private:
    std::map<double, double> perValue_; // N -> ns per value (times are in microseconds)
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TPerValueReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintFigures();
    benchmark::Shutdown();
    return 0;
}
