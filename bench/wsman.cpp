// The WMI datasource's "Remote machine" over WS-Management, in the real main window offscreen,
// against the project's WS-Management test server (tests/fixtures/wsman-server, NTLM over HTTP
// with message encryption, a process of its own on loopback), with the Windows package as the
// user installs it:
//
// (a) the console's CPU time per refreshed value with the package's overview page on show at a
//     1 s refresh, over the remote provider and, in the same run, over this machine's (the
//     local provider), each connection alone. A refreshed value is a value call the datasource
//     answered; the server's CPU time is its own process's, not counted.
// (b) one connection through a proxy on loopback that holds every byte 50 ms each way: per
//     refresh (the datasource's RefreshAll), its round trips (HTTP exchanges) against its class
//     queries (the Enumerates in the server's log) and its wall time less the server's own
//     time (the proxy's figure), against the goal of classes x (100 ms + 2 ms).
// (c) fifty remote connections at a 2 s refresh, the first one's overview on show: the resident
//     set's growth per connection, the process's CPU time as a share of one core, and how soon
//     the window answers: a thread asks twice a second for the File menu to open (a click on
//     its title in the menu bar, posted to the window's thread as input is) and the time from
//     the ask to the menu on show is kept. Also the refreshes made against those asked, and how
//     long one disconnect holds the window while the other connections refresh.
//
// The machines: the fixture's (five processes) and, written by the bench, ones that run as many
// processes as this machine (its last process copied under new names), so that a value of the
// remote provider is weighed against a value of the local one on machines alike.
//
// `--part a|b|c` runs one part alone (for a profile of it); `--many stock` gives (c) the
// fixture's machine instead. `--cpus 4,5` keeps the console (this process's threads) on those
// processors once the servers have started, which the system places where it likes: their CPU
// time is theirs, but a server starved of a core answers late.
#include "bench/BenchConsole.h"
#include "bench/DelayProxy.h"
#include "bench/LivePage.h"
#include "common/PluginAbi.h"
#include "console/core/Datasource.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/FixtureProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QTest>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zt;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kSideSeconds = 20;
constexpr int kDelayedRefreshes = 10;
constexpr auto kLinkDelay = std::chrono::milliseconds(50);
constexpr int kManyConnections = 50;
constexpr int kManyServers = 5;
constexpr int kManySeconds = 30;
constexpr auto kMenuAskEvery = std::chrono::milliseconds(500);

const char* const kUser = "ZT\\zt";
const char* const kPassword = "secret";

double Ms(Clock::duration spent) { return std::chrono::duration<double, std::milli>(spent).count(); }

// The processes this machine runs now.
int ProcessCount() {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc"))
        count += std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])) != 0;
    return count;
}

// The test server's table with its machine running processes processes in all: its last real
// process (of the performance class, the process class and the thread class) copied under new
// names and ids, one thread each.
std::string TableWithProcesses(const fs::path& folder, int processes) {
    QFile stock(ZT_BENCH_WSMAN_SERVER "/classes.json");
    stock.open(QIODevice::ReadOnly);
    QJsonObject root = QJsonDocument::fromJson(stock.readAll()).object();
    QJsonObject classes = root["classes"].toObject();
    QJsonArray performance = classes["Win32_PerfRawData_PerfProc_Process"].toArray();
    QJsonArray process = classes["Win32_Process"].toArray(), thread = classes["Win32_Thread"].toArray();
    const QJsonObject performanceRow = performance.at(performance.size() - 2).toObject(); // before _Total
    const QJsonObject processRow = process.last().toObject(), threadRow = thread.last().toObject();
    for (int i = static_cast<int>(process.size()); i < processes; ++i) {
        const QString name = "program" + QString::number(i), id = QString::number(10000 + i);
        QJsonObject copy = performanceRow;
        copy["Name"] = name, copy["IDProcess"] = 10000 + i;
        performance.insert(performance.size() - 1, copy);
        copy = processRow;
        copy["Name"] = name + ".exe", copy["Caption"] = name, copy["Handle"] = id, copy["ProcessId"] = 10000 + i;
        process.append(copy);
        copy = threadRow;
        copy["Handle"] = QString::number(100000 + i), copy["ProcessHandle"] = id;
        thread.append(copy);
    }
    classes["Win32_PerfRawData_PerfProc_Process"] = performance;
    classes["Win32_Process"] = process, classes["Win32_Thread"] = thread;
    root["classes"] = classes;
    const fs::path table = folder / ("classes-" + std::to_string(processes) + ".json");
    QFile file(QString::fromStdString(table.string()));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(root).toJson());
    return table.string();
}

// One WS-Management test server with a state folder of its own under root, answering from table
// (the fixture's own when empty).
class TWsmanServer {
public:
    TWsmanServer(const fs::path& root, const std::string& name, const std::string& table = "")
        : state_(root / ("wsman-server-" + name)) {
        fs::create_directories(state_);
        std::ofstream(state_ / "users") << "ZT:zt:secret\n";
        std::vector<std::string> argv = {"/usr/bin/python3", ZT_BENCH_WSMAN_SERVER "/wsman_server.py", "--state",
                                         state_.string()};
        if (!table.empty())
            argv.insert(argv.end(), {"--table", table});
        process_ = std::make_unique<test::FixtureProcess>(
            argv,
            std::vector<std::string>{"NTLM_USER_FILE=" + (state_ / "users").string(),
                                     "NETBIOS_COMPUTER_NAME=WINSRV01", "NETBIOS_DOMAIN_NAME=ZT"});
        if (std::sscanf(process_->FirstLine().c_str(), "PORT %d", &port_) != 1)
            throw std::runtime_error("the WS-Management test server did not start");
    }
    int Port() const { return port_; }
    // The size of its request log: where the requests that follow begin.
    std::uintmax_t LogSize() const {
        std::error_code ignored;
        const std::uintmax_t size = fs::file_size(state_ / "requests.log", ignored);
        return size == static_cast<std::uintmax_t>(-1) ? 0 : size;
    }
    // The lines of the log from offset to offset to that begin with prefix.
    int CountLogLines(std::uintmax_t from, std::uintmax_t to, const std::string& prefix) const {
        std::ifstream log(state_ / "requests.log", std::ios::binary);
        log.seekg(static_cast<std::streamoff>(from));
        int count = 0;
        for (std::string line; static_cast<std::uintmax_t>(log.tellg()) < to && std::getline(log, line);)
            count += line.rfind(prefix, 0) == 0;
        return count;
    }

private:
    fs::path state_;
    std::unique_ptr<test::FixtureProcess> process_;
    int port_ = 0;
};

// The WMI datasource's value and refresh calls, counted and timed on their way into the plug-in
// (the console calls them through its entry points, which are swapped once, before any connect).
struct TWmiCallWatch {
    static inline zt_GetValue_fn GetValue = nullptr;
    static inline zt_RefreshAll_fn RefreshAll = nullptr;
    static inline std::atomic<long> Values{0};
    // Refresh calls made, and their wall time together (the console never lets two calls into one
    // datasource overlap: a second of them a second is every connection's calls end to end).
    static inline std::atomic<long> Refreshes{0};
    static inline std::atomic<Clock::rep> RefreshTicks{0};
    // While set, RefreshAll runs between these calls (in the refresh thread).
    static inline std::function<void()> BeforeRefresh, AfterRefresh;

    static zt_bool CountedGetValue(const char* connection, const char* dataset, const char* object,
                                   const char* metric, const char* instance, zt_value* value) {
        const zt_bool answered = GetValue(connection, dataset, object, metric, instance, value);
        if (answered)
            Values.fetch_add(1, std::memory_order_relaxed);
        return answered;
    }
    static zt_bool WatchedRefreshAll(const char* connection) {
        if (BeforeRefresh)
            BeforeRefresh();
        const Clock::time_point began = Clock::now();
        const zt_bool done = RefreshAll(connection);
        RefreshTicks += (Clock::now() - began).count();
        ++Refreshes;
        if (AfterRefresh)
            AfterRefresh();
        return done;
    }
    static bool Install() {
        TDatasource* wmi = Datasource_Find("WMI");
        if (!wmi) {
            std::fprintf(stderr, "the WMI datasource is not loaded\n");
            return false;
        }
        GetValue = wmi->Entry.GetValue, RefreshAll = wmi->Entry.RefreshAll;
        wmi->Entry.GetValue = CountedGetValue;
        wmi->Entry.RefreshAll = WatchedRefreshAll;
        return true;
    }
};

// Connects names and waits for the page on show to hold its values; false, said, when it did not.
bool ConnectAndSettle(TfrmMain& main, const std::vector<std::string>& names, TPackedTimeSpan interval) {
    if (!main.Connecting().ConnectConnections(names) || !bench::WaitForFirstValues(main, std::chrono::seconds(300))) {
        std::fprintf(stderr, "%s: the connect did not end with every value on show\n", names.front().c_str());
        return false;
    }
    bench::SetFastInterval(interval);
    bench::ServeEventsFor(std::chrono::seconds(3));
    return true;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// (a) The CPU time per refreshed value of one connection alone, its overview on show; -1 when
// it did not connect.
double CpuPerValue(TfrmMain& main, const std::string& name) {
    if (!ConnectAndSettle(main, {name}, MakeTimeSpan(1, tuSeconds)))
        return -1;
    const long values = TWmiCallWatch::Values;
    const double began = bench::ProcessCpuSeconds(), windowBegan = ThreadCpuSeconds();
    bench::ServeEventsFor(std::chrono::seconds(kSideSeconds));
    const double cpu = bench::ProcessCpuSeconds() - began, window = ThreadCpuSeconds() - windowBegan;
    const long refreshed = TWmiCallWatch::Values - values;
    bench::DisconnectAll(main);
    std::printf("  %-34s %5.1f ms of CPU a second (the window's thread %4.1f), %5.0f values a second, "
                "%6.2f us a value (without the window's thread %6.2f)\n",
                name.c_str(), cpu * 1000 / kSideSeconds, window * 1000 / kSideSeconds, double(refreshed) / kSideSeconds,
                refreshed ? cpu * 1e6 / refreshed : 0.0, refreshed ? (cpu - window) * 1e6 / refreshed : 0.0);
    return refreshed ? cpu / refreshed : -1;
}

void MeasureSideBySide(TfrmMain& main, const std::vector<std::string>& remotes) {
    std::printf("(a) The overview at 1 s, each connection alone for %d s:\n", kSideSeconds);
    const double local = CpuPerValue(main, "Windows - localhost");
    for (const std::string& remote : remotes) {
        const double perValue = CpuPerValue(main, remote);
        if (local > 0 && perValue > 0)
            std::printf("  %s over this machine per value: %.2f (goal at most 1)\n", remote.c_str(), perValue / local);
    }
}

// (b) One refresh through the delaying proxy, as the refresh thread makes it.
struct TDelayedRefresh {
    Clock::duration Wall{}, ServerTime{}, ProxyLateness{};
    int Exchanges = 0;
    int Enumerates = 0, Pulls = 0, Logins = 0;
    // From this refresh to the next: the whole cycle, its other plug-in calls included.
    int CycleExchanges = -1, CycleEnumerates = -1;
};

void MeasureDelayed(TfrmMain& main, const TWsmanServer& server, const bench::TDelayProxy& proxy) {
    std::mutex mutex;
    std::vector<TDelayedRefresh> refreshes;
    Clock::time_point began;
    int exchanges = 0;
    Clock::duration serverTime{}, lateness{};
    std::uintmax_t logFrom = 0;
    TWmiCallWatch::BeforeRefresh = [&] {
        const int cycleExchanges = proxy.Exchanges() - exchanges;
        const std::uintmax_t cycleFrom = logFrom;
        began = Clock::now();
        exchanges = proxy.Exchanges(), serverTime = proxy.ServerTime(), logFrom = server.LogSize();
        lateness = proxy.Lateness();
        std::lock_guard hold(mutex);
        if (!refreshes.empty() && refreshes.back().CycleExchanges < 0) {
            refreshes.back().CycleExchanges = cycleExchanges;
            refreshes.back().CycleEnumerates = server.CountLogLines(cycleFrom, logFrom, "ENUMERATE");
        }
    };
    TWmiCallWatch::AfterRefresh = [&] {
        TDelayedRefresh refresh{Clock::now() - began, proxy.ServerTime() - serverTime, proxy.Lateness() - lateness,
                                proxy.Exchanges() - exchanges};
        const std::uintmax_t logTo = server.LogSize();
        refresh.Enumerates = server.CountLogLines(logFrom, logTo, "ENUMERATE");
        refresh.Pulls = server.CountLogLines(logFrom, logTo, "PULL");
        refresh.Logins = server.CountLogLines(logFrom, logTo, "AUTH");
        std::lock_guard hold(mutex);
        refreshes.push_back(refresh);
    };
    const bool connected = ConnectAndSettle(main, {"Windows - delayed"}, MakeTimeSpan(1, tuSeconds));
    if (connected) {
        {
            std::lock_guard hold(mutex);
            refreshes.clear(); // those of the connect and its first cycles
        }
        bool timedOut = false;
        bench::PumpUntil(
            [&] {
                std::lock_guard hold(mutex);
                return refreshes.size() > kDelayedRefreshes;
            },
            std::chrono::seconds(120), timedOut);
    }
    bench::DisconnectAll(main); // no refresh thread calls the watch after this
    TWmiCallWatch::BeforeRefresh = TWmiCallWatch::AfterRefresh = nullptr;
    if (!refreshes.empty())
        refreshes.pop_back(); // its cycle did not end in the span
    std::printf("(b) Through a proxy adding %lld ms each way, %zu refreshes:\n", (long long)kLinkDelay.count(),
                refreshes.size());
    for (const TDelayedRefresh& refresh : refreshes) {
        const double own = Ms(refresh.Wall - refresh.ServerTime);
        const double goal = refresh.Enumerates * (2 * Ms(kLinkDelay) + 2);
        const double client = own - refresh.Exchanges * 2 * Ms(kLinkDelay) - Ms(refresh.ProxyLateness);
        std::printf("  %2d class queries, %2d round trips (%d pulls, %d logins): %4.0f ms, server %3.0f ms, "
                    "less the server %4.0f ms (goal at most %.0f ms)%s; of it the proxy's lateness %.1f ms, the "
                    "console's own %.1f ms; the whole cycle %d round trips, %d class queries\n",
                    refresh.Enumerates, refresh.Exchanges, refresh.Pulls, refresh.Logins, Ms(refresh.Wall),
                    Ms(refresh.ServerTime), own, goal, own <= goal ? "" : " missed", Ms(refresh.ProxyLateness), client,
                    refresh.CycleExchanges, refresh.CycleEnumerates);
    }
}

// (c) How soon the File menu opens, asked from another thread every kMenuAskEvery.
class TMenuProbe {
public:
    explicit TMenuProbe(TfrmMain& main) {
        bar_ = main.findChild<QMenuBar*>("tbtMainMenu");
        if (bar_ && !bar_->actions().isEmpty())
            file_ = bar_->actions().front();
    }
    void Start() {
        asker_ = std::thread([this] {
            std::unique_lock hold(mutex_);
            while (!stop_.wait_for(hold, kMenuAskEvery, [this] { return stopping_; })) {
                const Clock::time_point asked = Clock::now();
                QMetaObject::invokeMethod(bar_, [this, asked] { Open(asked); }, Qt::QueuedConnection);
            }
        });
    }
    void Stop() {
        {
            std::lock_guard hold(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        asker_.join();
        QCoreApplication::processEvents(); // the asks still queued
    }
    bool Usable() const { return file_ && file_->menu(); }
    std::vector<double> AnswersMs() const { return answers_; }

private:
    void Open(Clock::time_point asked) {
        if (stopping_)
            return;
        QMenu* menu = file_->menu();
        QTest::mouseClick(bar_, Qt::LeftButton, {}, bar_->actionGeometry(file_).center());
        bool timedOut = false;
        bench::PumpUntil([menu] { return menu->isVisible(); }, std::chrono::seconds(5), timedOut);
        menu->repaint();
        answers_.push_back(timedOut ? -1 : Ms(Clock::now() - asked));
        menu->close();
    }

    QMenuBar* bar_ = nullptr;
    QAction* file_ = nullptr;
    std::thread asker_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::vector<double> answers_;
};

void MeasureMany(TfrmMain& main, const std::vector<std::string>& names, const std::string& machines) {
    bench::ServeEventsFor(std::chrono::seconds(2));
    const long before = bench::ResidentKiB();
    if (!ConnectAndSettle(main, names, MakeTimeSpan(2, tuSeconds)))
        return;
    bench::ServeEventsFor(std::chrono::seconds(10));
    const long settled = bench::ResidentKiB();
    TMenuProbe probe(main);
    if (probe.Usable())
        probe.Start();
    const long values = TWmiCallWatch::Values, refreshes = TWmiCallWatch::Refreshes;
    const Clock::rep refreshTicks = TWmiCallWatch::RefreshTicks;
    const double began = bench::ProcessCpuSeconds();
    bench::ServeEventsFor(std::chrono::seconds(kManySeconds));
    const double share = (bench::ProcessCpuSeconds() - began) / kManySeconds;
    const long refreshed = TWmiCallWatch::Values - values;
    const double refreshRate = double(TWmiCallWatch::Refreshes - refreshes) / kManySeconds;
    const double inRefresh = Ms(Clock::duration(TWmiCallWatch::RefreshTicks - refreshTicks)) / kManySeconds;
    if (probe.Usable())
        probe.Stop();
    const long after = bench::ResidentKiB();
    std::printf("(c) %d remote connections at 2 s over %d servers (machines of %s), the first one's overview on "
                "show, %d s:\n",
                int(names.size()), kManyServers, machines.c_str(), kManySeconds);
    std::printf("  resident set %ld KiB before, %ld KiB settled (%.2f MB a connection, goal at most 1), "
                "%ld KiB at the end\n",
                before, settled, double(settled - before) / 1024 / names.size(), after);
    std::printf("  CPU %.1f %% of a core (goal at most 5), %.0f values a second, %.2f us a value\n", share * 100,
                double(refreshed) / kManySeconds, refreshed ? share * kManySeconds * 1e6 / refreshed : 0.0);
    std::printf("  %.1f refreshes a second (%.1f asked), %.0f ms a second inside the datasource's refresh calls "
                "(%.0f ms each)\n",
                refreshRate, names.size() / 2.0, inRefresh, refreshRate > 0 ? inRefresh / refreshRate : 0.0);
    std::vector<double> answers = probe.AnswersMs();
    std::sort(answers.begin(), answers.end());
    if (!answers.empty())
        std::printf("  the File menu on show %.1f ms after the ask (median of %zu), %.1f ms at the most, "
                    "%zu never (goal at most 300 ms)\n",
                    answers[answers.size() / 2], answers.size(), answers.back(),
                    size_t(std::count(answers.begin(), answers.end(), -1.0)));
    else
        std::printf("  the File menu was not found\n");
    // A disconnect runs in the window's thread, which waits meanwhile: one while the others refresh,
    // then the rest with their refreshes an hour apart.
    const Clock::time_point disconnecting = Clock::now();
    main.DisconnectConnection(*LiveConnections().Find(names.front()));
    const double one = std::chrono::duration<double>(Clock::now() - disconnecting).count();
    bench::SetFastInterval(MakeTimeSpan(1, tuHours));
    const Clock::time_point rest = Clock::now();
    bench::DisconnectAll(main);
    std::printf("  one disconnect while the others refresh held the window %.1f s; the other %zu, their refreshes "
                "an hour apart, %.1f s together\n",
                one, names.size() - 1, std::chrono::duration<double>(Clock::now() - rest).count());
}

std::vector<std::string> RemoteConnection(const std::string& computer) {
    return {"Computer=" + computer, std::string("Username=") + kUser, std::string("Password=") + kPassword};
}

// The value of option (e.g. "--part") on the command line, or otherwise.
std::string Option(int argc, char** argv, const std::string& option, const std::string& otherwise) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == option)
            return argv[i + 1];
    return otherwise;
}

// Keeps this thread, and the threads it starts from now on, on the processors listed ("4,5").
void PinTo(const std::string& processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t at = 0; at < processors.size();) {
        CPU_SET(std::atoi(processors.c_str() + at), &set);
        const size_t comma = processors.find(',', at);
        at = comma == std::string::npos ? processors.size() : comma + 1;
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

} // namespace

int main(int argc, char** argv) {
    bench::TBenchFolder folder("wsman");
    folder.UseOffscreenScreen();
    const std::string part = Option(argc, argv, "--part", "abc"), processors = Option(argc, argv, "--cpus", "");
    const auto runs = [&part](char which) { return part.find(which) != std::string::npos; };

    bench::TPrintingNotifier notifier;
    if (!bench::InstallPackage(ZT_BENCH_APP_DIR "/Windows.zpk", "Windows", notifier))
        return 1;
    // The fixture's machine (five processes), and machines running as many processes as this one.
    const int processes = ProcessCount();
    const std::string table = TableWithProcesses(folder.Root(), processes);
    TWsmanServer stock(folder.Root(), "stock"), matched(folder.Root(), "matched", table);
    std::vector<std::unique_ptr<TWsmanServer>> servers;
    const bool stockMany = Option(argc, argv, "--many", "") == "stock";
    for (int i = 0; i < kManyServers; ++i)
        servers.push_back(std::make_unique<TWsmanServer>(folder.Root(), std::to_string(i), stockMany ? "" : table));
    if (!processors.empty())
        PinTo(processors);
    bench::TDelayProxy proxy(stock.Port(), kLinkDelay);
    const auto loopback = [](int port) { return "127.0.0.1:" + std::to_string(port); };
    CreateConnectionKey("Windows - localhost", "Windows", {"Computer=localhost", "Username=", "Password="});
    const std::vector<std::string> remotes = {"Windows - remote, 5 processes",
                                              "Windows - remote, " + std::to_string(processes) + " processes"};
    CreateConnectionKey(remotes[0], "Windows", RemoteConnection(loopback(stock.Port())));
    CreateConnectionKey(remotes[1], "Windows", RemoteConnection(loopback(matched.Port())));
    CreateConnectionKey("Windows - delayed", "Windows", RemoteConnection(loopback(proxy.Port())));
    std::vector<std::string> many;
    for (int i = 0; i < kManyConnections; ++i) {
        many.push_back("Remote " + std::to_string(i + 1));
        CreateConnectionKey(many.back(), "Windows", RemoteConnection(loopback(servers[i % kManyServers]->Port())));
    }
    bench::SaveQuietStartSettings();

    TConsoleApplication application(argc, argv);
    std::unique_ptr<TConsoleProgram> program = bench::StartConsole(notifier);
    if (!program || !TWmiCallWatch::Install())
        return 1;
    TfrmMain& main = *program->MainForm();
    if (runs('a'))
        MeasureSideBySide(main, remotes);
    if (runs('b'))
        MeasureDelayed(main, stock, proxy);
    if (runs('c'))
        MeasureMany(main, many, stockMany ? "five processes" : std::to_string(processes) + " processes");
    return program->Finish();
}
