#pragma once
// The console started in a benchmark's own process, as the benchmarks of the real main window
// run it: boxes through the benchmark's notifier, no freeze watchdog (a long measured step is
// no freeze); and what those benchmarks do with its connections.
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/Misc.h"
#include "console/core/PackageInstall.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/MainConnections.h"
#include "console/ui/main/Program.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/VirtualTemplate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zt::bench {

// Null, the exit code printed, when the console ended at once.
inline std::unique_ptr<TConsoleProgram> StartConsole(INotifierPort& notifier) {
    TConsoleOptions options;
    options.Notifier = &notifier;
    options.Watchdog = false;
    auto program = std::make_unique<TConsoleProgram>(options);
    if (program->Start())
        return program;
    std::fprintf(stderr, "the console did not start (exit %d)\n", program->ExitCode);
    return nullptr;
}

// The settings of a console that goes straight to its window: no connections dialog and no
// getting-started page at its start. Before the console starts.
inline void SaveQuietStartSettings() {
    ChangeSettings([](TSettings& s) {
        s.ShowConnectionsOnStartup = false;
        s.GettingStarted_Connections = false;
    });
    SaveSettings();
}

// Installs a package archive (a .zpk) as the user does, boxes through notifier, before the
// console starts; false, said on standard error, when it did not install as name.
inline bool InstallPackage(const std::string& archive, const std::string& name, INotifierPort& notifier) {
    ProgramLocks locks;
    SetProgramLocks(&locks);
    SetNotifierPort(&notifier);
    const bool installed = Package_Install(archive) == name;
    SetNotifierPort(nullptr);
    SetProgramLocks(nullptr);
    if (!installed)
        std::fprintf(stderr, "the %s package did not install\n", name.c_str());
    return installed;
}

// Every metric of every metric-showing widget of the page on show holds a value.
inline bool PageHoldsValues(TfrmMain& main) {
    TVirtualTemplate* page = main.PageTrees().CurrentPage();
    if (!page || page->Components.empty())
        return false;
    for (const auto& component : page->Components) {
        if (component->IsDecoration())
            continue;
        for (int i = 0; i < component->Metrics->Count(); ++i)
            if (!component->Metrics->Get(i)->HasValue)
                return false;
    }
    return true;
}

// Serves events until done answers true; timedOut tells whether guard passed first.
inline void PumpUntil(const std::function<bool()>& done, std::chrono::seconds guard, bool& timedOut) {
    const auto end = std::chrono::steady_clock::now() + guard;
    timedOut = false;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            timedOut = true;
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::sendPostedEvents();
    }
}

// Serves events until the connect run has ended and the page on show holds its values; false
// when guard passed first.
inline bool WaitForFirstValues(TfrmMain& main, std::chrono::seconds guard) {
    bool timedOut = false;
    PumpUntil([&] { return main.Connecting().Run() == nullptr && PageHoldsValues(main); }, guard, timedOut);
    return !timedOut;
}

// Serves events for span as the program's own loop does (waiting for them in between).
inline void ServeEventsFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's resident set, in KiB.
inline long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The process's CPU time, user and system, in seconds.
inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every live connection's fast interval becomes interval, in force at once.
inline void SetFastInterval(TPackedTimeSpan interval) {
    LiveConnections().ForEach([interval](TLiveConnection& live) {
        live.FastInterval = interval;
        live.SlowMode = false;
        if (live.RefreshThread)
            live.RefreshThread->NoteIntervalChanged();
    });
}

// Disconnects every live connection and serves events until they are gone.
inline void DisconnectAll(TfrmMain& main) {
    std::vector<TLiveConnection*> live;
    LiveConnections().ForEach([&](TLiveConnection& connection) { live.push_back(&connection); });
    for (TLiveConnection* connection : live)
        main.DisconnectConnection(*connection);
    bool timedOut = false;
    PumpUntil([] { return LiveConnections().Count() == 0; }, std::chrono::seconds(120), timedOut);
}

} // namespace zt::bench
