// The refresh thread's full cycle with N bound metrics (N = 10, 100, 1000, 10000) on one live
// connection, served once by a datasource that does no work (the console's own cost; also built on
// the plug-ins' export layer, which shows what the layer adds) and once by the scriptable test
// datasource: RefreshAll, then per metric GetValue under the call lock,
// grading against three threshold bands, the metric model (AcceptValue) and the history
// store's buffer. The thread runs on a virtual clock, so it never sleeps; each benchmark
// iteration is one cycle, timed by the refresh thread's own CPU clock. As in the program, the
// history files are written in the GUI thread (the benchmark's own thread, through the GUI
// bridge), so the zip work of the flush is not in the figure.
// Beside them the same cycle over the datasource that does no work through real component
// holders and binders: a page shown on a canvas (offscreen) with text widgets of ten metrics
// (half the values) and tables of five metrics of every instance (ten instances, the other
// half), so that each value also passes the holder's fetch, the binder and the widget's state
// model; the views paint in the GUI thread, outside the figure.
// Prints the CPU time per value and how it grows from N = 100 to N = 10000, for each datasource.
#include <benchmark/benchmark.h>

#include "bench/BenchHolder.h"
#include "bench/BenchReport.h"
#include "bench/LivePage.h"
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
#include "console/widgets/MonTemplateHolder.h"

#include <QApplication>
#include <QVariant>

#include <time.h>

#include <algorithm>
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

constexpr char kNullDatasource[] = "Null";
constexpr char kNullLayerDatasource[] = "NullLayer";
constexpr char kTestDatasource[] = "Bench";
constexpr int kMetricsPerHolder = 10;

// A program folder of its own with both datasources installed, for the whole run.
class BenchProgram {
public:
    BenchProgram() {
        const fs::path test = folder_.InstallDatasource(kTestDatasource, ZT_BENCH_TEST_DATASOURCE);
        std::ofstream(test / "control.txt") << "value * = 42.5\ncounts = off\nlog = off\n";
        folder_.InstallDatasource(kNullDatasource, ZT_BENCH_NULL_DATASOURCE);
        folder_.InstallDatasource(kNullLayerDatasource, ZT_BENCH_NULL_LAYER_DATASOURCE);
        SetProgramLocks(&locks_);
        SetGuiBridgePort(&Bridge);
        Datasource_LoadAll();
    }
    ~BenchProgram() {
        Datasource_UnloadAll();
        SetGuiBridgePort(nullptr);
        SetProgramLocks(nullptr);
    }

    StdGuiBridge Bridge; // this thread is the GUI thread

private:
    bench::TBenchFolder folder_{"refresh"};
    ProgramLocks locks_;
};

BenchProgram& Program() {
    static BenchProgram program;
    return program;
}

// A widget holder whose binder reads each plain metric, grades it and hands it to the model.
class BenchHolder final : public bench::TBenchHolder {
public:
    BenchHolder(TLiveConnection& live, std::string datasource, int index)
        : live_(live), datasource_(std::move(datasource)) {
        object_ = "Object" + std::to_string(index);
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

    std::string GetDatasourceName() const override { return datasource_; }
    const std::string& GetAObject() const override { return object_; }
    ILiveConnectionPort* GetLiveConnection() const override { return &live_; }
    TGroupScope GetGroupScope() const override {
        return {nullptr, static_cast<const ILiveConnectionPort*>(&live_), false};
    }
    bool GetIsOnCustomPage() const override { return false; }
    TThresholdNotice GetThresholdNotice(const TMetric& metric) const override {
        return {metric.Name, object_, "Bench"};
    }

    void RefreshValues(int metricIndex, bool, bool, bool connectionUp) override {
        TDatasource* datasource = Datasource_Find(datasource_);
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
            functs.AcceptValue(this, &metric, valid, valid ? QVariant(value.ToDouble()) : QVariant(),
                               band);
        }
    }

private:
    TLiveConnection& live_;
    std::string datasource_;
    std::string object_;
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
            QCoreApplication::processEvents(); // the widgets' queued paints
        }
    }

    std::vector<IHolderPort*> holders_;

private:
    std::mutex mutex_;
    std::deque<double> cycles_;
    double last_ = -1;
};

// A live connection named name over the one datasource, connected; none, with the benchmark
// skipped, when it does not connect.
std::unique_ptr<TLiveConnection> Connect(benchmark::State& state, const std::string& name,
                                         const std::string& datasource) {
    auto live = std::make_unique<TLiveConnection>(name);
    auto connection = std::make_unique<TDatasourceConnection>(live->Name);
    connection->DatasourceName = datasource;
    live->AddDatasourceConnection(std::move(connection));
    std::string error;
    if (live->ConnectAll(error))
        return live;
    state.SkipWithError(("Connect failed: " + error).c_str());
    return nullptr;
}

// Starts live's refresh thread on the fast interval of a second, in virtual time: every sleep
// passes at once.
void StartFastInVirtualTime(TLiveConnection& live) {
    live.SlowMode = false;
    live.FastInterval = MakeTimeSpan(1, tuSeconds);
    auto tick = std::make_shared<std::atomic<std::uint32_t>>(0);
    TRefreshTiming timing;
    timing.TickCount = [tick] { return tick->load(); };
    timing.Sleep = [tick](std::chrono::milliseconds duration) {
        *tick += static_cast<std::uint32_t>(duration.count());
    };
    live.StartRefreshThread(timing);
}

void RefreshThreadCycle(benchmark::State& state, const char* datasource) {
    BenchProgram& program = Program();
    const int count = static_cast<int>(state.range(0));
    auto live = Connect(state, std::string(datasource) + " " + std::to_string(count), datasource);
    if (!live)
        return;
    std::vector<std::unique_ptr<BenchHolder>> holders;
    BenchPage page;
    for (int made = 0; made < count; made += kMetricsPerHolder) {
        holders.push_back(
            std::make_unique<BenchHolder>(*live, datasource, static_cast<int>(holders.size())));
        for (int i = 0; i < kMetricsPerHolder && made + i < count; ++i)
            holders.back()->AddMetric("Metric" + std::to_string(i));
        live->GetDatasourceConnection(0)->AddComponent(holders.back().get());
        page.holders_.push_back(holders.back().get());
    }
    live->Pages.push_back(&page);
    StartFastInVirtualTime(*live);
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

// The same cycle through real holders and binders: texts of ten plain metrics (count / 2 values)
// and tables of five metrics of every instance (count / 2 values, ten instances each).
void WidgetPageCycle(benchmark::State& state) {
    BenchProgram& program = Program();
    const int count = static_cast<int>(state.range(0));
    auto live = Connect(state, "Widgets " + std::to_string(count), kNullDatasource);
    if (!live)
        return;
    TMonTemplateHolder canvas;
    canvas.resize(1280, 1024);
    TVirtualTemplate& page = canvas.AddPage(std::make_unique<TVirtualTemplate>());
    page.LiveConnection = live.get();
    const int texts = count / 20, tables = count / 100;
    const int columns = static_cast<int>(std::ceil(std::sqrt(double(texts + tables))));
    const int rows = (texts + tables + columns - 1) / columns;
    for (int i = 0; i < texts + tables; ++i) {
        const bool text = i < texts;
        bench::AddBenchComponent(page, *live, text ? ckText : ckTable, text ? "Plain" : "Multi",
                                 bench::MetricKeys(0, text ? 10 : 5, !text), bench::GridCell(i, columns, rows));
    }
    canvas.show();
    page.ShowPage();
    for (const auto& holder : page.Components)
        holder->RegisterMetrics(true);
    BenchPage timer; // after the page: its state is the cycle's last step
    live->Pages.push_back(&timer);
    StartFastInVirtualTime(*live);
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        timer.NextCycle(program.Bridge); // bounds, the first readings, the after-connect request
    for (auto _ : state)
        state.SetIterationTime(timer.NextCycle(program.Bridge));
    StopRefreshThread(*live);
    live->Pages.erase(std::remove(live->Pages.begin(), live->Pages.end(), &timer), live->Pages.end());
    canvas.Pages.clear(); // the holders unregister before their connection goes
    live->HistoryData->DeleteFiles();
    live.reset();
    state.counters["values"] = count;
}

// Cycles of N values, N from first to 10000 by tens, timed by the cycle's own clock.
void ValuesFrom(benchmark::internal::Benchmark* bench, int first) {
    for (int values = first; values <= 10000; values *= 10)
        bench->Arg(values);
    bench->UseManualTime()->Unit(benchmark::kMicrosecond);
}
void FromTenValues(benchmark::internal::Benchmark* bench) { ValuesFrom(bench, 10); }
void FromHundredValues(benchmark::internal::Benchmark* bench) { ValuesFrom(bench, 100); }

BENCHMARK(WidgetPageCycle)->Apply(FromHundredValues);
BENCHMARK_CAPTURE(RefreshThreadCycle, null_datasource, kNullDatasource)->Apply(FromTenValues);
// The datasource that does no work on the plug-ins' export layer, as the shipped ones are built.
BENCHMARK_CAPTURE(RefreshThreadCycle, null_layer_datasource, kNullLayerDatasource)->Apply(FromHundredValues);
BENCHMARK_CAPTURE(RefreshThreadCycle, test_datasource, kTestDatasource)->Apply(FromTenValues);

void PrintFigures(const std::vector<bench::TRun>& runs) {
    // benchmark -> N -> ns per value (times are in microseconds)
    std::map<std::string, std::map<double, double>> perValue;
    for (const auto& run : runs)
        if (!run.error_occurred && run.run_type == bench::TRun::RT_Iteration)
            perValue[run.run_name.function_name][run.counters.at("values").value] =
                run.GetAdjustedRealTime() * 1000.0 / run.counters.at("values").value;
    for (const auto& [name, figures] : perValue) {
        std::printf("\n%s: refresh thread CPU time per value (one full cycle / N):\n", name.c_str());
        for (const auto& [count, nanoseconds] : figures)
            std::printf("  N = %5.0f: %8.0f ns\n", count, nanoseconds);
        if (const auto growth = bench::Growth(figures, 100, 10000))
            std::printf("Growth per value, N = 10000 / N = 100: %.2f (at most 1.5 wanted)\n", *growth);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv); // the widget page's canvas
    bench::RunAndPrintFigures(PrintFigures);
    return 0;
}
