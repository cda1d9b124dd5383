// Large text readings through a connection's history store, as a refresh thread hands them over:
// three widgets showing 1 MB texts, each cycle's readings added from a worker thread, the flush
// (every eleventh cycle, or sooner when the buffer nears its cap) run in the "GUI" thread through
// the bridge, as the refresh thread does. The wall time between cycles plays no part in what the
// store keeps, so the cycles run back to back: ZT_BENCH_HISTORY_CYCLES (60 by default, one minute
// at 1 s; 600 for ten minutes). Figures: readings dropped (told in a box), the process's resident
// memory after the first tenth of the cycles and at the end, and the GUI thread's time per cycle.
#include "console/core/HistoryData.h"
#include "console/core/ProgramLocks.h"
#include "console/core/StdGuiBridge.h"
#include "console/core/ports/INotifierPort.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class TCountingNotifier final : public zt::INotifierPort {
public:
    zt::TBoxAnswer ShowBox(zt::TBoxKind, const std::string&, const std::string&) override {
        ++Boxes;
        return zt::TBoxAnswer::Ok;
    }
    void QueueBox(zt::TBoxKind kind, const std::string&, const std::string&) override {
        Boxes += kind == zt::TBoxKind::Warning;
    }
    std::atomic<int> Boxes{0};
};

double ResidentMB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kB = 0;
            status >> kB;
            return kB / 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

double ThreadCpuMs() {
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int Cycles() {
    const char* text = std::getenv("ZT_BENCH_HISTORY_CYCLES");
    const int cycles = text ? std::atoi(text) : 60;
    return cycles > 0 ? cycles : 60;
}

void BM_LargeTextsOnThreeWidgets(benchmark::State& state) {
    char pattern[] = "/tmp/zt-bench-historybuffer-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    zt::ProgramLocks locks;
    zt::SetProgramLocks(&locks);
    TCountingNotifier notifier;
    zt::SetNotifierPort(&notifier);
    zt::StdGuiBridge bridge;
    const int cycles = Cycles();
    for (auto _ : state) {
        zt::THistorySetup setup;
        setup.DataFolder = folder;
        setup.LogGeneralError = [](const std::string&, const std::string&) {};
        zt::THistoryData store("Server", setup);
        // Each widget's text changes every cycle, as a log tail or a command line would.
        QString texts[3];
        for (int widget = 0; widget < 3; ++widget)
            texts[widget] = QString(1 << 20, QChar(u'a' + widget));
        std::atomic<bool> done{false};
        double settledMB = 0;
        std::thread refresh([&] {
            for (int cycle = 0; cycle < cycles; ++cycle) {
                for (int widget = 0; widget < 3; ++widget) {
                    texts[widget][cycle % texts[widget].size()] = QChar(u'0' + cycle % 10);
                    store.Add(widget, true, texts[widget], 0, 45000.5 + cycle / 86400.0);
                }
                if (store.CountTick())
                    bridge.Synchronize([&] { store.Flush(); });
                if (cycle + 1 == cycles / 10)
                    settledMB = ResidentMB();
            }
            done = true;
        });
        const double guiBefore = ThreadCpuMs();
        while (!done)
            bridge.WaitAndProcess(std::chrono::milliseconds(20));
        refresh.join();
        bridge.ProcessPending();
        const double guiMs = ThreadCpuMs() - guiBefore;
        const double endMB = ResidentMB();
        store.Flush();
        state.counters["cycles"] = cycles;
        state.counters["dropped_boxes"] = notifier.Boxes.load();
        state.counters["unwritten_at_end"] = double(store.BufferCount());
        state.counters["rss_settled_MB"] = settledMB;
        state.counters["rss_end_MB"] = endMB;
        state.counters["gui_ms_per_cycle"] = guiMs / cycles;
        store.DeleteFiles();
    }
    zt::SetNotifierPort(nullptr);
    zt::SetProgramLocks(nullptr);
    fs::remove_all(folder);
}

BENCHMARK(BM_LargeTextsOnThreeWidgets)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
