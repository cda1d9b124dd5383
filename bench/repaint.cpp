// One repaint of a page of 100 widgets in the real main window, offscreen on a 1280x1024 screen:
// the console started in-process (TConsoleProgram, its window maximized), a live connection over
// the scriptable test datasource, and on the page canvas thMain a 10 x 10 grid of every
// component kind but the spinner and the bouncer (charts, texts, tables, containers, bar and
// needle gauges, lists, panels, labels), filled by three cycles of the real refresh thread.
// The refresh thread then waits in its sleep, and each iteration is TVirtualTemplate::RepaintPage
// plus a synchronous repaint of the canvas (QWidget::repaint: every widget paints into the
// window's backing store before it returns). Wall and CPU time of the GUI thread; median of five
// repetitions.
//
// CycleRepaint: what one refresh cycle of the page's connection costs the GUI thread (its CPU
// clock) while the page is on show: the cycle's repaint of the page, its other synchronised
// steps and the paints they queued, served before the clock is read again. Once with every
// value as it was (the datasource answers its last reading for good) and once with every value
// changed (its readings rewritten to go round three bands, one a cycle).
#include <benchmark/benchmark.h>

#include "bench/BenchConsole.h"
#include "bench/LivePage.h"
#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/Program.h"
#include "console/widgets/MonTemplateHolder.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include <time.h>

namespace {

using namespace zt;
using bench::Pump;
using bench::TPrintingNotifier;

constexpr char kDatasource[] = "Bench";
constexpr int kCycles = 3;

// The refresh thread's sleeps pass at once until the page is filled; then it waits in its
// next sleep until released, so nothing changes the page while it is repainted.
class TFreezableClock {
public:
    TRefreshTiming Timing() {
        TRefreshTiming timing;
        timing.TickCount = [this] { return tick_.load(); };
        timing.Sleep = [this](std::chrono::milliseconds duration) {
            std::unique_lock hold(mutex_);
            changed_.wait(hold, [this] { return !frozen_; });
            tick_ += static_cast<std::uint32_t>(duration.count());
        };
        return timing;
    }
    void Freeze() {
        std::lock_guard hold(mutex_);
        frozen_ = true;
    }
    void Release() {
        {
            std::lock_guard hold(mutex_);
            frozen_ = false;
        }
        changed_.notify_all();
    }

private:
    std::atomic<std::uint32_t> tick_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool frozen_ = false;
};

struct TRepaintRun {
    TfrmMain* Main = nullptr;
    TVirtualTemplate* Page = nullptr;
    int Widgets = 0;
    TFreezableClock* Clock = nullptr;
    std::filesystem::path Control; // the test datasource's script
    std::atomic<int>* Cycles = nullptr;
    std::atomic<int>* FreezeAt = nullptr;
    TMonTemplateHolder* Canvas = nullptr; // the window's thMain, found once by name
};
TRepaintRun g_run;

// "value * = ..." with every metric's readings from here on: constant, or going round the
// green, yellow and red bands one cycle after another.
void ScriptValues(bool changing) {
    std::string values = "61.0";
    if (changing) {
        const char* round[] = {"12.5", "61.0", "88.5"};
        for (int i = 1; i < 600; ++i)
            values += std::string(" | ") + round[i % 3];
    }
    std::ofstream(g_run.Control) << "value * = " << values << "\n"
                                 << "instances Data;Multi = 1 | 2 | 3 | 4 | <Total>\n"
                                 << "counts = off\nlog = off\nreload = samples\n";
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One cycle of the refresh thread, the GUI thread waiting for events in between (so its CPU
// clock counts only what it does), then the paints the cycle queued. The refresh thread
// waits in its next sleep afterwards.
void RunOneCycle() {
    const int target = g_run.Cycles->load() + 1;
    *g_run.FreezeAt = target;
    g_run.Clock->Release();
    while (g_run.Cycles->load() < target)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void CycleRepaint(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    ScriptValues(changing);
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        RunOneCycle();
    for (auto _ : state) {
        const double began = ThreadSeconds();
        RunOneCycle();
        state.SetIterationTime(ThreadSeconds() - began);
    }
    state.SetLabel(changing ? "every value changed" : "values unchanged");
    state.counters["widgets"] = g_run.Widgets;
}

BENCHMARK(CycleRepaint)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(20);

void PageRepaint(benchmark::State& state) {
    for (int warmUp = 0; warmUp < 3; ++warmUp) {
        g_run.Page->RepaintPage();
        g_run.Canvas->repaint();
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        g_run.Page->RepaintPage();
        g_run.Canvas->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents(); // what the repaint queued, outside the figure
        state.ResumeTiming();
    }
    state.counters["widgets"] = g_run.Widgets;
    state.counters["canvas_w"] = g_run.Canvas->width();
    state.counters["canvas_h"] = g_run.Canvas->height();
}

BENCHMARK(PageRepaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)->Iterations(50);

// Where the time goes: the two halves apart (the canvas repaint without RepaintPage before it
// paints what is already laid out and drawn).
void RepaintPageOnly(benchmark::State& state) {
    for (auto _ : state) {
        g_run.Page->RepaintPage();
        state.PauseTiming();
        g_run.Canvas->repaint();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(RepaintPageOnly)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(30);

void CanvasRepaintOnly(benchmark::State& state) {
    for (auto _ : state) {
        g_run.Canvas->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(CanvasRepaintOnly)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true)->Iterations(30);

// The widgets of one kind through RepaintPage's steps (UpdateLayout) and then repainted
// synchronously (QWidget::repaint of each frame), per widget: the kind's share of the page.
void KindRepaint(benchmark::State& state) {
    const auto kind = static_cast<TComponentKind>(state.range(0));
    std::vector<TComponentHolder*> holders;
    for (const auto& holder : g_run.Page->Components)
        if (holder->Kind == kind && holder->Frame)
            holders.push_back(holder.get());
    if (holders.empty()) {
        state.SkipWithError("no widget of the kind on the page");
        return;
    }
    for (auto _ : state) {
        for (TComponentHolder* holder : holders)
            holder->UpdateLayout();
        for (TComponentHolder* holder : holders)
            holder->Frame->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(ComponentKindName(kind));
    state.counters["widgets"] = double(holders.size());
    state.counters["s_per_widget"] = benchmark::Counter(
        double(holders.size()) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(KindRepaint)
    ->DenseRange(ckChart, ckLabel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Iterations(30);

// The page: a 10 x 10 grid, the kinds in turn.
void BuildPage(TVirtualTemplate& page, TLiveConnection& live) {
    const TComponentKind kinds[] = {ckChart, ckText,  ckTable, ckContainer, ckGauge,
                                    ckSpeedometer, ckList, ckPanel, ckLabel};
    for (int i = 0; i < 100; ++i) {
        const TComponentKind kind = kinds[i % std::size(kinds)];
        const bench::TBenchBinding binding = bench::BenchBinding(kind, i);
        TComponentHolder& holder = bench::AddBenchComponent(page, live, kind, binding.Object, binding.Keys,
                                                            bench::GridCell(i, 10, 10));
        if (kind == ckLabel) {
            holder.Properties.LabelProperties.Text = "Label " + std::to_string(i);
            holder.ApplyProperties(true, true);
        }
        if (kind == ckText)
            holder.Properties.TextProperties.ShowDescriptiveText = true;
        if (kind == ckChart)
            holder.Properties.ChartProperties.LegendVisible = true;
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::TBenchFolder folder("repaint");
    folder.UseOffscreenScreen();
    const std::filesystem::path installed =
        folder.InstallBandedDatasource(kDatasource, ZT_BENCH_TEST_DATASOURCE, "reload = samples\n");

    TConsoleApplication application(argc, argv);
    TPrintingNotifier notifier;
    std::unique_ptr<TConsoleProgram> program = bench::StartConsole(notifier);
    if (!program)
        return 1;
    TfrmMain& main = *program->MainForm();
    auto* canvas = main.findChild<TMonTemplateHolder*>("thMain");
    Pump([&] { return main.isVisible(); }, std::chrono::seconds(60));

    TLiveConnection* connected = bench::AddBenchConnection("Bench page", kDatasource);
    if (!connected)
        return 1;
    TLiveConnection& live = *connected;

    TVirtualTemplate& page = canvas->AddPage(std::make_unique<TVirtualTemplate>());
    page.LiveConnection = &live;
    BuildPage(page, live);
    main.HideConnectionScreen();
    main.PageTrees().SetCurrentPage(&page);
    page.ShowPage();
    for (const auto& holder : page.Components)
        holder->RegisterMetrics(true);

    // Filled by the refresh thread: three cycles, then it waits in its sleep.
    TFreezableClock clock;
    std::atomic<int> cycles{0}, freezeAt{kCycles};
    main.Seams.RepaintPageItems = [&](TLiveConnection& which) {
        if (&which == &live && ++cycles >= freezeAt)
            clock.Freeze(); // the sleep after this cycle waits
    };
    live.StartRefreshThread(clock.Timing());
    if (!Pump([&] { return cycles >= kCycles; }, std::chrono::seconds(120))) {
        std::fprintf(stderr, "the page was not filled (%d cycles)\n", cycles.load());
        return 1;
    }
    Pump([] { return false; }, std::chrono::seconds(1)); // the views' queued work

    g_run = {&main, &page, static_cast<int>(page.Components.size()), &clock, installed / "control.txt", &cycles,
             &freezeAt, canvas};
    benchmark::RunSpecifiedBenchmarks();
    if (const char* shot = std::getenv("ZT_REPAINT_SHOT"); shot && *shot)
        main.grab().save(QString::fromLocal8Bit(shot));

    main.Seams.RepaintPageItems = nullptr;
    clock.Release();
    main.RemoveConnection(live);
    const int code = program->Finish();
    benchmark::Shutdown();
    return code;
}
