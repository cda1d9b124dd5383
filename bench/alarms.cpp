// One refresh cycle's alarms reaching the alarms view: an "<All Instances>" alarm that is not
// trigger-once fires once for each of 100 processes in one cycle, while the log already holds
// N entries (N = 1 000, 10 000 and 50 000) and the view shows the "Alarms" tab, offscreen.
// Logging happens on a second thread, as a refresh thread does it, and is not timed; what is
// timed is the GUI thread serving what the cycle left it: the view's events and the repaint
// of the log grid. Prints the time per cycle (wall clock and CPU: on a busy machine the CPU
// time is the steadier figure) and how the CPU time grows from N = 1 000 to 50 000 (near 1 for
// a cost that does not depend on the log; about 50 for one that is linear in it).
#include <benchmark/benchmark.h>

#include "bench/BenchHome.h"
#include "bench/BenchReport.h"
#include "console/core/ProgramLocks.h"
#include "console/ui/alarms/ScreenAlarms.h"

#include <QApplication>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace zt;

constexpr int kFiringsPerCycle = 100;

// The view with a log of the given number of entries, shown and drawn once.
class TShownView {
public:
    explicit TShownView(int entries, const std::string& alarmsFile)
        : view_(std::make_unique<TfrmScreenAlarms>(nullptr, alarmsFile)) {
        alarm_.Priority = TAlarmPriority::Medium;
        view_->resize(1200, 700);
        LogCycles(entries / kFiringsPerCycle);
        // The log is filled before the view shows: showing it takes every entry in at once.
        QCoreApplication::removePostedEvents(view_.get(), TfrmScreenAlarms::AlarmLoggedEvent);
        view_->show();
        view_->RefreshAlarmsView(false);
        QCoreApplication::processEvents();
    }
    ~TShownView() { view_.reset(); }

    // One refresh cycle's firings, logged from another thread.
    void LogCycle() { LogCycles(1); }
    int Count() const { return view_->AlarmLog().Count(); }

private:
    void LogCycles(int cycles) {
        std::thread([this, cycles] {
            for (int cycle = 0; cycle < cycles; ++cycle)
                for (int process = 0; process < kFiringsPerCycle; ++process)
                    view_->AlarmLog().Add("Server", "Metric 'Process/% Processor Time (process" +
                                                        std::to_string(process) +
                                                        ")' was greater than 0%.",
                                          &alarm_, nullptr, 45000.5 + cycle / 86400.0);
        }).join();
    }

    TAlarm alarm_;
    std::unique_ptr<TfrmScreenAlarms> view_;
};

std::string AlarmsFile() {
    // In the run's own program folder (main's TBenchHome), never a fixed name in the temp folder.
    static const std::string file = std::string(std::getenv("ZENTHARION_HOME")) + "/Alarms.dat";
    return file;
}

void CycleOfFirings(benchmark::State& state) {
    ProgramLocks locks;
    SetProgramLocks(&locks);
    const int entries = static_cast<int>(state.range(0));
    auto view = std::make_unique<TShownView>(entries, AlarmsFile());
    for (auto _ : state) {
        state.PauseTiming();
        // The log grows by a cycle each time; start again before it has grown by a tenth.
        if (view->Count() > entries + std::max(entries / 10, kFiringsPerCycle)) {
            view.reset();
            view = std::make_unique<TShownView>(entries, AlarmsFile());
        }
        view->LogCycle();
        state.ResumeTiming();
        QCoreApplication::processEvents();
    }
    view.reset();
    SetProgramLocks(nullptr);
    state.counters["entries"] = entries;
}
BENCHMARK(CycleOfFirings)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintFigures(const std::vector<bench::TRun>& runs) {
    std::map<double, double> real, cpu;
    for (const auto& run : runs)
        if (!run.error_occurred) {
            real[run.counters.at("entries").value] = run.GetAdjustedRealTime();
            cpu[run.counters.at("entries").value] = run.GetAdjustedCPUTime();
        }
    if (real.empty())
        return;
    std::printf("\nGUI thread time per cycle of %d firings (wall clock, CPU):\n", kFiringsPerCycle);
    for (const auto& [entries, milliseconds] : real)
        std::printf("  %6.0f entries in the log: %9.2f ms %9.2f ms\n", entries, milliseconds, cpu[entries]);
    if (const auto growth = bench::Growth(cpu, 1000, 50000))
        std::printf("Growth of the CPU time, 50 000 entries / 1 000: %.1f (near 1 wanted)\n", *growth);
}

} // namespace

int main(int argc, char** argv) {
    // The view saves nothing here, but keep its settings and files away from the user's.
    const bench::TBenchHome home("alarms");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication application(argc, argv);
    bench::RunAndPrintFigures(PrintFigures);
    return 0;
}
