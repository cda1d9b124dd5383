#pragma once
// THistoryCutOffThread: every ten minutes drops the archive entries of every live connection's
// history store that lie wholly before the recording window, and once a day starts the update
// check. The trimming runs in the GUI thread, all connections in one call, so the list of live
// connections cannot change under it; HistoryCutOffLock is held around each pass.
//
// Thread priorities are not changed: the pass's work runs in the GUI thread anyway.
#include "console/core/DateTime.h"
#include "console/core/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace zt {

class THistoryData;

struct THistoryCutOffSetup {
    // Calls visit, in the GUI thread, with the history store of each live connection, first
    // to last, and stops when visit answers false. The live connections provide it.
    std::function<void(const std::function<bool(THistoryData&)>& visit)> WalkStores;
    std::function<TDateTime()> Now;          // empty: the local time
    std::function<double()> RecordingWindow; // in days; empty: HistoryRecordingWindow
    // Milliseconds, wrapping at 2^32; empty: a steady clock.
    std::function<std::uint32_t()> TickCount;
    // One step of the wait between checks; empty: a wait that Terminate cuts short.
    std::function<void(std::chrono::milliseconds)> Sleep;
    // The general error log; empty: the program's error logs directly.
    std::function<void(const std::string&)> LogGeneralError;
};

class THistoryCutOffThread {
public:
    static constexpr std::uint32_t PassIntervalMs = 600000; // a pass when more have passed
    static constexpr std::chrono::milliseconds SleepStep{1000};

    explicit THistoryCutOffThread(THistoryCutOffSetup setup);
    ~THistoryCutOffThread(); // stops the thread
    THistoryCutOffThread(const THistoryCutOffThread&) = delete;
    THistoryCutOffThread& operator=(const THistoryCutOffThread&) = delete;

    void Start() { worker_.Start([this] { Execute(); }); }
    // Asks the thread to end; never waits.
    void Terminate() { worker_.RequestStop(); }
    // Terminate, then wait for the end; in the GUI thread the wait keeps serving the GUI
    // thread's work, which the thread may be waiting for.
    void Stop() { worker_.Stop(); }
    bool Terminated() const { return worker_.StopRequested(); }

    // One pass, as the thread makes it every ten minutes: trims every store (in the GUI
    // thread), then starts the update check when the last one is more than a day old.
    void RunPass();
    int PassCount() const { return passCount_; }

private:
    void Execute();
    void SleepStepOrStop();
    void TrimAllStores();
    void CheckForUpdates();
    void Log(const std::string& message) const;

    THistoryCutOffSetup setup_;
    std::atomic<int> passCount_{0};
    TWorkerThread worker_; // last: it stops before the rest goes
};

} // namespace zt
