// Long text values on the widgets that cut text to fit: a text widget (300 x 120, the value
// after its label, wrapped onto the rows below), a list (300 x 120, three lines) and a table
// (400 x 200, three rows) shown offscreen, each given a new value of N bytes 100 times over
// (N = 1 KB to 1 MB: a process's command line with a long class path, as the WMI datasource hands
// it). What is timed is the GUI thread's work for one change: the widget's paint from the new
// state (for the table also the copy of its cells). Prints each size's longest stall, the growth of
// the longest stall from 1 KB to 1 MB (1 024 would be linear) and the process's memory after the
// changes. ZT_BENCH_CHANGES=<n> gives another number of changes.
#include <benchmark/benchmark.h>

#include "bench/BenchHome.h"
#include "bench/BenchReport.h"
#include "console/core/ColorNames.h"
#include "console/core/Lock.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/MonList.h"
#include "console/widgets/MonStringGrid.h"
#include "console/widgets/MonText.h"
#include "console/widgets/draw/ProgramFont.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <time.h>

namespace {

using namespace zt;

int Changes() {
    const char* changes = std::getenv("ZT_BENCH_CHANGES");
    return changes != nullptr && std::atoi(changes) > 0 ? std::atoi(changes) : 100;
}

// A command line of about `bytes` bytes, different for each change from its first characters
// on (so no cut is the last one's): blanks between the first few words, then one class path with
// no blank in it.
std::string CommandLine(size_t bytes, int change) {
    std::string text = "/opt/app-" + std::to_string(change) + "/jre/bin/java -Xmx2g -cp ";
    for (int jar = 0; text.size() < bytes; ++jar)
        text += "/opt/app/lib/module-" + std::to_string(jar) + ".jar:";
    text.resize(bytes);
    return text;
}

// The GUI thread's own CPU clock: on a machine shared with builds the wall clock also counts the
// time the thread waited for a core.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// A frame on a page, as a component's widget sits in one.
struct TPage {
    TPage() {
        page.resize(800, 500);
        frame = new QWidget(&page);
        frame->setProperty(kComponentFrameProperty, true);
        frame->resize(420, 220);
        page.show();
        QApplication::processEvents();
    }
    QWidget page;
    QWidget* frame = nullptr;
};

class TTextShown {
public:
    explicit TTextShown(QWidget* frame) : text_(new TMonText(frame)) {
        text_->resize(300, 120);
        text_->Model().SetNoPaint(true);
    }
    void Change(const std::string& value) {
        text_->Model().SetText("Command line: " + TMonText::ValueSegment(value, clLime) + "\r\nState: running");
    }
    void Paint() { text_->Paint(); }

private:
    TMonText* text_;
};

class TListShown {
public:
    explicit TListShown(QWidget* frame) : list_(new TMonList(frame)) {
        list_->resize(300, 120);
        list_->Model().SetNoPaint(true);
    }
    void Change(const std::string& value) {
        list_->Model().ClearLines();
        for (int line = 0; line < 3; ++line)
            list_->Model().AddLine("java (" + std::to_string(4100 + line) + ")", value, clLime);
    }
    void Paint() { list_->Paint(); }

private:
    TMonList* list_;
};

class TTableShown {
public:
    explicit TTableShown(QWidget* frame) : grid_(new TMonStringGrid(frame)) {
        grid_->resize(400, 200);
        grid_->show(); // its viewport takes its size when shown
        QApplication::processEvents();
        TMonStringGridModel& model = grid_->Model();
        TLockGuard guard(model.Lock());
        model.SetModelRowCount(4);
        model.SetModelColCount(2);
        model.SetCellText(0, 0, "Process");
        model.SetCellText(1, 0, "Command line");
        for (int row = 1; row < 4; ++row) {
            model.SetCellText(0, row, "java (" + std::to_string(4100 + row) + ")");
            model.SetCellColor(0, row, clWhite);
            model.SetCellColor(1, row, clLime);
        }
    }
    void Change(const std::string& value) {
        TMonStringGridModel& model = grid_->Model();
        TLockGuard guard(model.Lock());
        for (int row = 1; row < 4; ++row)
            model.SetCellText(1, row, value);
    }
    void Paint() {
        grid_->UpdateFromModel();
        grid_->Render();
    }

private:
    TMonStringGrid* grid_;
};

template <typename TShown>
void ValueChanges(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    TPage page;
    TShown shown(page.frame);
    shown.Change(CommandLine(bytes, 0));
    shown.Paint();
    const double before = ResidentMegabytes();
    double longest = 0, longestCpu = 0;
    int change = 0;
    for (auto _ : state) {
        shown.Change(CommandLine(bytes, ++change));
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = ThreadSeconds();
        shown.Paint();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, seconds);
        longestCpu = std::max(longestCpu, ThreadSeconds() - startCpu);
        state.SetIterationTime(seconds);
    }
    QApplication::processEvents();
    state.counters["bytes"] = double(bytes);
    state.counters["longest_ms"] = longest * 1000;
    state.counters["longest_cpu_ms"] = longestCpu * 1000;
    state.counters["rss_MB"] = ResidentMegabytes();
    state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
}

void Sizes(benchmark::internal::Benchmark* bench) {
    for (const int64_t bytes : {int64_t(1) << 10, int64_t(4) << 10, int64_t(16) << 10, int64_t(100) << 10,
                                int64_t(1) << 20})
        bench->Arg(bytes);
    bench->Iterations(Changes())->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(ValueChanges<TTextShown>)->Name("TextValue")->Apply(Sizes);
BENCHMARK(ValueChanges<TListShown>)->Name("ListValue")->Apply(Sizes);
BENCHMARK(ValueChanges<TTableShown>)->Name("TableValue")->Apply(Sizes);

void PrintFigures(const std::vector<bench::TRun>& runs) {
    struct TFigure {
        double Longest = 0, LongestCpu = 0, Resident = 0, Growth = 0;
    };
    std::map<std::string, std::map<double, TFigure>> figures; // kind -> bytes -> figure
    for (const auto& run : runs)
        if (!run.error_occurred) {
            const std::string name = run.benchmark_name();
            figures[name.substr(0, name.find('/'))][run.counters.at("bytes").value] = {
                run.counters.at("longest_ms").value, run.counters.at("longest_cpu_ms").value,
                run.counters.at("rss_MB").value, run.counters.at("rss_growth_MB").value};
        }
    std::printf("\nLongest GUI-thread stall per value change (wall clock, the thread's CPU clock), the process's\n"
                "memory after %d changes and its growth over them:\n", Changes());
    for (const auto& [kind, sizes] : figures) {
        std::map<double, double> longest, longestCpu;
        for (const auto& [bytes, figure] : sizes) {
            std::printf("  %-10s %8.0f bytes: %9.2f ms %9.2f ms %8.1f MB %+6.1f MB\n", kind.c_str(), bytes,
                        figure.Longest, figure.LongestCpu, figure.Resident, figure.Growth);
            longest[bytes] = figure.Longest;
            longestCpu[bytes] = figure.LongestCpu;
        }
        const auto growth = bench::Growth(longest, 1024, 1 << 20), growthCpu = bench::Growth(longestCpu, 1024, 1 << 20);
        if (growth && growthCpu)
            std::printf("  %-10s growth 1 KB -> 1 MB: %.1f, CPU %.1f (linear: 1 024)\n", kind.c_str(), *growth,
                        *growthCpu);
    }
}

} // namespace

int main(int argc, char** argv) {
    const bench::TBenchHome home("longtext");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication application(argc, argv);
    SetProgramFont();
    bench::RunAndPrintFigures(PrintFigures);
    return 0;
}
