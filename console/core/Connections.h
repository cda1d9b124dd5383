#pragma once
// Connecting: a connect run takes the connection names the Connections dialog chose and turns
// them into live connections, one after another. TConnectionThread runs the batch: it pauses
// every live connection, writes a missing package pages file, runs one TSingleConnectionThread
// per name and waits for it, and resumes what it paused at the end. The single thread builds
// the live connection from the pack's datasource map, connects it, lists it, has the GUI
// thread load its package pages, starts its refresh thread, waits for its first cycle and
// pauses it. Failed names are collected for the failed-connections window.
//
// Every wait of a run has an exit: the awaited thread's end, Cancel, and ConnectCallLimit. A
// Connect still running at Cancel or at the limit is given up through DatasourceCallLock (its
// datasource is poisoned, so the lock every plug-in call needs is free again); that single
// thread is kept for the rest of the program, never joined, and discards its connection when
// the call returns. A refresh thread still in its first cycle (or not pausing) at the limit is
// stopped by StopRefreshThread's rule.
//
// Threads: the batch thread and the single thread; every step on windows goes through the GUI
// bridge (Synchronize), the progress through its queue (in order with those steps, never
// waited for). Cancel and the results may be used from any thread.
#include "console/core/PauseHold.h"
#include "console/core/RefreshThread.h"
#include "console/core/WorkerThread.h"
#include "console/core/ports/IMainWindowPort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zt {

class TLiveConnection;
class TSingleConnectionThread;

// The package pages file written for a package that has none: one empty root page "Package".
inline constexpr char EmptyPackagePagesText[] =
    "<TEMPLATES>\r\n  <TEMPLATE NAME=\"Package\">\r\n  </TEMPLATE>\r\n</TEMPLATES>\r\n";

inline constexpr char NewConnectionStatusText[] = "Initializing new connection.";
inline constexpr char NewConnectionsStatusText[] = "Initializing new connections.";

// How a run measures time and how long it waits for a plug-in.
struct TConnectTiming {
    // Above the SQL Server plug-in's 15 s login and 60 s query time-outs.
    static constexpr std::chrono::milliseconds DefaultConnectCallLimit{90000};

    // The longest wait for one Connect, one first cycle or one pause.
    std::chrono::milliseconds ConnectCallLimit = DefaultConnectCallLimit;
    // Steady milliseconds; empty: the steady clock.
    std::function<std::int64_t()> NowMs;
    // The waits between looks; empty: a wait that the awaited change or Cancel cuts short.
    std::function<void(std::chrono::milliseconds)> Sleep;
    // The new connections' refresh threads.
    TRefreshTiming Refresh;
};

// The connections a run has asked to pause; it releases exactly those at its end.
class TRunPauses {
public:
    TRunPauses() = default;
    TRunPauses(const TRunPauses&) = delete;
    TRunPauses& operator=(const TRunPauses&) = delete;
    ~TRunPauses() { ReleaseAll(); }

    void Pause(TLiveConnection& live);
    void ReleaseAll();

private:
    std::mutex mutex_;
    std::vector<TLiveConnection*> paused_; // to take one hold per connection
    TPauseHolds holds_;
};

class TConnectionThread {
public:
    static constexpr std::chrono::milliseconds SingleWaitStep{50};
    static constexpr std::chrono::milliseconds FirstCycleStep{50};
    static constexpr std::chrono::milliseconds PauseStep{100};

    explicit TConnectionThread(std::vector<std::string> names, TConnectTiming timing = {});
    // Waits for the thread (serving the GUI bridge in the GUI thread).
    ~TConnectionThread();
    TConnectionThread(const TConnectionThread&) = delete;
    TConnectionThread& operator=(const TConnectionThread&) = delete;

    void Start();
    // Names not started are dropped; a Connect in progress is given up at once (its
    // datasource then answers "not responding") and its connection discarded when the call
    // returns; one already connected stays live. Any thread, never waits.
    void Cancel();
    bool Cancelled() const { return cancelled_; }
    // False until it has run.
    bool Finished() const { return started_ && worker_.Finished(); }
    // Waits for the end of the run (serving the GUI bridge in the GUI thread).
    void WaitFor() { worker_.Join(); }

    const std::vector<std::string>& ConnectionNames() const { return names_; }
    int ConnectedCount() const { return connectedCount_; }
    bool AnyFailed() const;
    std::vector<TFailedConnection> FailedConnections() const;
    // The connection the single thread is building (null between names).
    TLiveConnection* Connection() const { return connection_; }

    // The connection screen's text for a status: a connection name, or one of the markers.
    static std::string StatusScreenText(const std::string& status);
    // Single threads given up inside Connect that have not returned yet (tests wait for 0).
    static int GivenUpThreadsRunning();

private:
    friend class TSingleConnectionThread;

    void Execute();
    void Run();
    // Checks a name before anything is written; "" when it can be connected.
    std::string CheckName(const std::string& name, std::string& package) const;
    void WritePagesFileIfMissing(const std::string& package);
    void RunSingle(const std::string& name);
    void AddFailure(const std::string& name, const std::string& package, const std::string& error);
    void ShowStatus(const std::string& status);
    void Progress(int percent);
    // Runs a step in the GUI thread and waits for it.
    void Gui(const std::function<void()>& step);
    std::int64_t NowMs() const;
    // One wait between looks; Cancel and Wake cut the default one short.
    void Sleep(std::chrono::milliseconds step);
    void Wake();

    const std::vector<std::string> names_;
    TConnectTiming timing_;
    TRunPauses pauses_;
    bool started_ = false; // the owner's
    std::atomic<bool> cancelled_{false};
    std::atomic<int> connectedCount_{0};
    std::atomic<TLiveConnection*> connection_{nullptr};
    mutable std::mutex mutex_; // failed_ and the waits
    std::condition_variable wake_;
    std::uint64_t wakes_ = 0; // Wake calls so far
    std::vector<TFailedConnection> failed_;
    TWorkerThread worker_; // last: it ends before the rest goes
};

// Connects one name for its TConnectionThread.
class TSingleConnectionThread {
public:
    TSingleConnectionThread(TConnectionThread& owner, std::string name);
    ~TSingleConnectionThread(); // waits for the thread
    TSingleConnectionThread(const TSingleConnectionThread&) = delete;
    TSingleConnectionThread& operator=(const TSingleConnectionThread&) = delete;

    void Start();
    bool Finished() const { return finished_; }
    // The batch thread's look at the limit: when this thread has been inside Connect for
    // longer than limitMs, it is given up (its datasource poisoned, the call lock handed on)
    // and the datasource named is answered; else "" and nothing changes.
    bool GiveUpIfOverdue(std::int64_t nowMs, std::int64_t limitMs, std::string& datasource);
    // After a give-up: the thread goes on alone and frees nothing of its owner's.
    void Abandon();

    const std::string ConnectionName;
    TConnectionThread& Owner;

private:
    enum class TConnectStage { Before, InConnect, After, GivenUp };

    void Execute();
    void Run();
    // The waits after the refresh thread started; false when the limit ended one.
    bool WaitForRefreshThread(const std::function<bool()>& done, std::chrono::milliseconds step);

    TWorkerThread worker_; // its start, join and give-up
    std::atomic<bool> finished_{false};
    std::mutex stageMutex_;
    TConnectStage stage_ = TConnectStage::Before;
    std::int64_t connectStart_ = 0;
    std::unique_ptr<TLiveConnection> live_;   // until it is listed
    TLiveConnection* listed_ = nullptr;         // once it is listed
};

} // namespace zt
