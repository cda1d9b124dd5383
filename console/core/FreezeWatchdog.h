#pragma once
// TFreezeWatchdog: notices a GUI thread that has stopped answering. The GUI thread stores a
// heartbeat (steady-clock milliseconds) from a one-second timer and at each start-up step; the
// watchdog's thread wakes every second and, when the heartbeat is older than the threshold,
// writes the bug report to AppFolder/ErrorOutput.txt and starts the freeze notifier with the
// start token and this process's id (and, when the report could not be written, a third
// argument: the reason, so that the notifier says so). One notifier per freeze: the heartbeat must come back
// before the next. None while a notifier is showing (its lock is held) or while suspended
// (nested loops of long, deliberate waits). It takes no program lock and calls no plug-in.
//
// Threads: Beat, Suspend and Resume from the GUI thread; the check runs in the watchdog's own
// thread (or in a test's, through CheckOnce).
#include "console/core/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zt {

inline constexpr int DefaultFreezeSeconds = 60;
// ZENTHARION_FREEZE_SECONDS: 1 to 3600; anything else (or nothing) keeps the default.
int FreezeSecondsFromText(const char* text);

struct TFreezeWatchdogSetup {
    std::string Folder;        // where ErrorOutput.txt goes and the notifier's lock lies
    std::string NotifierPath;  // the notifier program
    int ThresholdSeconds = DefaultFreezeSeconds;
    // Steady milliseconds; empty: std::chrono::steady_clock.
    std::function<std::int64_t()> Clock;
    // Starts the notifier (program, arguments); empty: posix_spawn. False when it could not.
    std::function<bool(const std::string&, const std::vector<std::string>&)> StartNotifier;
    // More lines for the report (the last start-up step, the datasource being called).
    std::function<std::string()> ExtraReport;
};

class TFreezeWatchdog {
public:
    explicit TFreezeWatchdog(TFreezeWatchdogSetup setup);
    ~TFreezeWatchdog(); // stops
    TFreezeWatchdog(const TFreezeWatchdog&) = delete;
    TFreezeWatchdog& operator=(const TFreezeWatchdog&) = delete;

    void Start();
    void Stop();
    void Beat();
    void Suspend();
    void Resume();
    // One wake of the watchdog: answers true when it declared a freeze and started a notifier.
    bool CheckOnce();
    int NotifierStarts() const { return starts_; }
    // The report as it would be written now.
    std::string Report(std::int64_t silentMs) const;

private:
    std::int64_t Now() const;
    void Execute();
    // False with the reason in why.
    bool WriteReport(const std::string& text, std::string& why) const;

    TFreezeWatchdogSetup setup_;
    std::atomic<std::int64_t> heartbeat_{0};
    std::atomic<int> suspended_{0};
    std::atomic<int> starts_{0};
    bool notified_ = false; // the watchdog thread's own
    // Joined plainly: the watchdog never waits for the GUI thread.
    TWorkerThread worker_{TWorkerThread::TJoin::Plain}; // last: it stops before the rest goes
};

} // namespace zt
