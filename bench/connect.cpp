// Connecting in the real main window, offscreen on a 1280x1024 screen: wall time from the
// Connect button's handler (TfrmMain::ConnectConnections) to the first paint of the page on show
// in which every metric-showing widget holds a value, for "Windows - localhost" (the build's
// Windows package, this machine through the WMI datasource) and for ten connections of a test
// package (the test pack over the scriptable test datasource, a page of ten text widgets each)
// in one run. Each run is split by the connect run's progress steps as the window receives them:
// Connect calls (10 to 20), page loading (20 to 30), starting the refresh thread (30 to 60),
// first cycle and passes (60 to 70), pause (70 to 80), end of run (80 to 100, once per run) and
// the rest until the page shows every value and has painted. Five runs of each, every
// connection disconnected between runs; medians.
//
// Then what many connections cost while one page is on show: twenty connections of a second
// test package (a page of fifty text widgets each, every value changing at every cycle) at a
// 1 s refresh, the first one's page on show, against that one connection alone: the process's
// CPU time over 20 s of real time as a share of one core, and the ratio of the two.
#include "bench/BenchConsole.h"
#include "bench/LivePage.h"
#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/PackageFuncts.h"
#include "console/core/PackageInstall.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/Program.h"
#include "console/widgets/ALProgressBar.h"
#include "console/widgets/MonTemplateHolder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace zt;
using bench::TPrintingNotifier;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kTestConnections = 10;
constexpr int kBusyConnections = 20;
constexpr int kBusyWidgets = 50;
constexpr int kBusySeconds = 20;

// A test package's page: text widgets of three plain metrics each, in a grid of columns.
std::string TestPages(int widgets = 10, int columns = 2) {
    std::string xml = "<TEMPLATES>\r\n  <TEMPLATE NAME=\"Package\" REFRESH-INFO-ON-STARTUP=\"True\" "
                      "PAGE-SELECTABLE=\"True\" ID=\"BENCH-PAGE\">\r\n";
    for (int i = 0; i < widgets; ++i) {
        const QRectF cell = bench::GridCell(i, columns, (widgets + columns - 1) / columns);
        xml += "    <TEXT ID=\"BENCH-TEXT-" + std::to_string(i) + "\" LEFT=\"" + std::to_string(cell.left()) +
               "\" TOP=\"" + std::to_string(cell.top()) + "\" RIGHT=\"" + std::to_string(cell.right()) +
               "\" BOTTOM=\"" + std::to_string(cell.bottom()) + "\">\r\n"
               "      <DATA DATASOURCE=\"TestDatasource\" DATASET=\"Data\" OBJECT=\"Plain\" />\r\n";
        for (int m = 0; m < 3; ++m)
            xml += "      <METRIC ID=\"M" + std::to_string((i + m) % 10) +
                   "\" INSTANCE=\"\" MIN=\"0\" MIN-THRESHOLDS-ONLY=\"False\" MAX=\"100\" "
                   "MAX-THRESHOLDS-ONLY=\"False\" DECIMAL-PLACES=\"1\" GROUP-INDEX=\"0\">\r\n"
                   "        <THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"0\">\r\n"
                   "          <THRESHOLD END-VALUE=\"50\" SEVERITY=\"1\" />\r\n"
                   "          <THRESHOLD END-VALUE=\"80\" SEVERITY=\"3\" />\r\n"
                   "          <THRESHOLD END-VALUE=\"100\" SEVERITY=\"6\" />\r\n"
                   "        </THRESHOLDS>\r\n      </METRIC>\r\n";
        xml += "    </TEXT>\r\n";
    }
    return xml + "  </TEMPLATE>\r\n</TEMPLATES>\r\n";
}

// The phases of a run, named by the progress step that ends them.
const std::vector<std::pair<int, const char*>> kPhases = {
    {10, "building"}, {20, "Connect calls"}, {30, "page loading"}, {60, "thread start"},
    {70, "first cycle and passes"}, {80, "pause"}, {100, "end of run"}};

// Notes the time of each change of the connecting bar's position, looked at before every event
// the application delivers (the steps reach the window as events of the GUI bridge).
class TProgressWatch final : public QObject {
public:
    // The window's pbConnecting, found once by name (the window keeps its controls to itself).
    explicit TProgressWatch(TfrmMain& main) : bar_(*main.findChild<TALProgressBar*>("pbConnecting")) {}
    void Start() {
        last_ = bar_.Position();
        lastTime_ = began_ = Clock::now();
        spent_.clear();
    }
    void Look() {
        const int position = bar_.Position();
        if (position == last_)
            return;
        const Clock::time_point now = Clock::now();
        if (position > last_ || position == 0)
            spent_[position] += now - lastTime_;
        last_ = position, lastTime_ = now;
    }
    // Seconds per phase; "rest" from the last step to done.
    std::map<std::string, double> Phases(Clock::time_point done) const {
        std::map<std::string, double> phases;
        double counted = 0;
        for (const auto& [step, spent] : spent_) {
            auto named = std::find_if(kPhases.begin(), kPhases.end(), [&](auto& p) { return p.first >= step; });
            const std::string name = step == 0 ? "building" : step == 90 ? "end of run" : named->second;
            phases[name] += std::chrono::duration<double>(spent).count();
            counted += std::chrono::duration<double>(spent).count();
        }
        phases["rest"] = std::chrono::duration<double>(done - began_).count() - counted;
        return phases;
    }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        Look();
        return false;
    }

private:
    const TALProgressBar& bar_;
    int last_ = 0;
    Clock::time_point began_, lastTime_;
    std::map<int, Clock::duration> spent_;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Five runs of connecting names; prints the median total and phases.
void Measure(const char* title, TfrmMain& main, TProgressWatch& watch, const std::vector<std::string>& names) {
    std::vector<double> totals;
    std::map<std::string, std::vector<double>> phases;
    int incomplete = 0;
    for (int run = 0; run < kRuns; ++run) {
        watch.Start();
        const Clock::time_point began = Clock::now();
        if (!main.Connecting().ConnectConnections(names)) {
            std::fprintf(stderr, "%s: the run did not start\n", title);
            return;
        }
        incomplete += !bench::WaitForFirstValues(main, std::chrono::seconds(120));
        main.findChild<TMonTemplateHolder*>("thMain")->repaint();
        const Clock::time_point done = Clock::now();
        totals.push_back(std::chrono::duration<double>(done - began).count());
        for (const auto& [name, seconds] : watch.Phases(done))
            phases[name].push_back(seconds);

        // Every connection goes before the next run.
        bench::DisconnectAll(main);
    }
    std::printf("%s: %.0f ms to the first paint with every value (median of %d:", title, Median(totals) * 1000,
                kRuns);
    for (double total : totals)
        std::printf(" %.0f", total * 1000);
    std::printf(")%s\n", incomplete ? " - some widget never got a value" : "");
    for (const auto& [step, name] : kPhases)
        if (phases.count(name))
            std::printf("  %-24s %7.1f ms\n", name, Median(phases[name]) * 1000);
    std::printf("  %-24s %7.1f ms\n", "after the run", Median(phases["rest"]) * 1000);
}

// Connects names, sets each connection to a 1 s refresh, lets it settle and answers the
// process's CPU time over kBusySeconds of real time as a share of one core (the event loop
// waits for events in between, as the program's does).
double BusyShare(TfrmMain& main, const std::vector<std::string>& names) {
    if (!main.Connecting().ConnectConnections(names))
        return -1;
    bench::WaitForFirstValues(main, std::chrono::seconds(300));
    bench::SetFastInterval(MakeTimeSpan(1, tuSeconds));
    bench::ServeEventsFor(std::chrono::seconds(3));
    // A sign for a profiler attached from outside: the measured span begins and ends.
    std::fprintf(stderr, "busy: measuring %zu connection(s)\n", names.size());
    const double began = bench::ProcessCpuSeconds();
    bench::ServeEventsFor(std::chrono::seconds(kBusySeconds));
    std::fprintf(stderr, "busy: measured\n");
    const double share = (bench::ProcessCpuSeconds() - began) / kBusySeconds;
    bench::DisconnectAll(main);
    return share;
}

void MeasureBusy(TfrmMain& main, const std::vector<std::string>& names) {
    const double one = BusyShare(main, {names.front()});
    const double all = BusyShare(main, names);
    std::printf("%d connections at 1 s, a page of %d widgets of the first on show: %.1f %% of a core; "
                "the first alone: %.1f %%; ratio %.2f (goal at most 2)\n",
                int(names.size()), kBusyWidgets, all * 100, one * 100, one > 0 ? all / one : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    bench::TBenchFolder folder("connect");
    folder.UseOffscreenScreen();

    // The test package: the test pack mapping the scriptable test datasource, with its page.
    const std::filesystem::path datasource = folder.InstallDatasource("TestDatasource", ZT_BENCH_TEST_DATASOURCE);
    std::ofstream(datasource / "control.txt") << "value * = 12.5 | 61.0 | 88.5\ncounts = off\nlog = off\nreload = samples\n";
    const std::filesystem::path pack = std::filesystem::path(folder.Root()) / "Packages" / "Test";
    std::filesystem::create_directories(pack);
    std::filesystem::copy_file(ZT_BENCH_TEST_PACK, pack / "TestPack.so");
    TRegStore().SetString(PackagesKeyPath, "Test", "TestPack;1.0.0");
    std::ofstream(pack / "TestPack.control") << "Map=[TestDatasource]\\r\\nComputer=Server\n";
    std::ofstream(pack / PackageFileName("Test", "pag"), std::ios::binary) << TestPages();
    // The busy package: the same pack, a page of fifty widgets.
    const std::filesystem::path busyPack = std::filesystem::path(folder.Root()) / "Packages" / "Busy";
    std::filesystem::create_directories(busyPack);
    std::filesystem::copy_file(ZT_BENCH_TEST_PACK, busyPack / "TestPack.so");
    TRegStore().SetString(PackagesKeyPath, "Busy", "TestPack;1.0.0");
    std::ofstream(busyPack / "TestPack.control") << "Map=[TestDatasource]\\r\\nComputer=Server\n";
    std::ofstream(busyPack / PackageFileName("Busy", "pag"), std::ios::binary) << TestPages(kBusyWidgets, 5);
    // The Windows package as the user installs it.
    TPrintingNotifier notifier;
    if (!bench::InstallPackage(ZT_BENCH_APP_DIR "/Windows.zpk", "Windows", notifier))
        return 1;
    std::vector<std::string> tests;
    CreateConnectionKey("Windows - localhost", "Windows", {"Computer=localhost", "Username=", "Password="});
    for (int i = 1; i <= kTestConnections; ++i) {
        tests.push_back("Test " + std::to_string(i));
        CreateConnectionKey(tests.back(), "Test", {"Computer=Server"});
    }
    std::vector<std::string> busy;
    for (int i = 1; i <= kBusyConnections; ++i) {
        busy.push_back("Busy " + std::to_string(i));
        CreateConnectionKey(busy.back(), "Busy", {"Computer=Server"});
    }
    bench::SaveQuietStartSettings();

    TConsoleApplication application(argc, argv);
    std::unique_ptr<TConsoleProgram> program = bench::StartConsole(notifier);
    if (!program)
        return 1;
    TfrmMain& main = *program->MainForm();
    TProgressWatch watch(main);
    application.installEventFilter(&watch);

    // "--busy" runs the many-connections part alone (for a profile of it).
    const bool busyOnly = argc > 1 && std::string(argv[1]) == "--busy";
    if (!busyOnly) {
        Measure("Windows - localhost", main, watch, {"Windows - localhost"});
        Measure("ten test connections", main, watch, tests);
    }
    application.removeEventFilter(&watch);

    // Every reading from here on differs from the one before it.
    std::string values = "12.5";
    for (int i = 1; i < 2000; ++i)
        values += std::string(" | ") + (i % 3 == 0 ? "12.5" : i % 3 == 1 ? "61.0" : "88.5");
    std::ofstream(datasource / "control.txt") << "value * = " << values << "\ncounts = off\nlog = off\nreload = samples\n";
    MeasureBusy(main, busy);

    return program->Finish();
}
