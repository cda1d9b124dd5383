#pragma once
// TRefreshThread: the one thread per live connection that samples its datasources.
//
// Once per refresh interval it asks each datasource for a fresh sample (RefreshAll) and has
// every registered widget holder of that datasource fetch and show its values; between
// cycles it waits in 300 ms steps and, after each step, serves what dialogs left in its
// fields (instance lists, bounds, component refreshes in passes 750 ms apart, interval
// changes) and parks itself when asked to pause. No sample of a datasource (a cycle's or a
// pass's) follows the one before it sooner than 750 ms: the plug-ins take their rates over
// that gap. It notices a lost connection (through the pack's ConnectionAvailable),
// reconnects, and logs lost and restored connection alarms. It ends by disconnecting its
// datasources.
//
// Pause protocol: a requester takes a hold with RequestPause, waits until Paused (or Finished)
// (PauseAndWait does it for the GUI thread), does its work and releases its hold. The thread
// stays parked while any hold exists, sleeping in 200 ms steps and serving history reads
// (HistoryRefreshWanted 1). A new hold, the last release and a dialog's request end the
// current 300 ms wait step at once.
//
// Threads: flags shared with requesters are atomics; request data sits behind a lock and is
// written before its flag. Everything the thread does to windows goes through the GUI bridge
// (without one, those steps run in this thread). Clock and sleeps are injectable.
#include "console/core/DatasourceCalls.h"
#include "console/core/PauseHold.h"
#include "console/core/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zt {

class IHolderPort;
class TDatasourceConnection;
class TLiveConnection;
class TMetric;

// Thread priorities are hints here: a thread can lower its own but raising it needs a
// privilege, so nothing is raised above normal.
enum class TThreadPriority { Lowest, Lower, Normal, Higher, Highest };

// Time as the refresh code sees it.
struct TRefreshTiming {
    // Milliseconds, wrapping at 2^32; empty: a steady clock.
    std::function<std::uint32_t()> TickCount;
    // The refresh thread's sleeps (wait steps, pause steps, pass spacing); empty: a wait
    // that Terminate cuts short.
    std::function<void(std::chrono::milliseconds)> Sleep;
    // The 50 ms waits of StopRefreshThread in the GUI thread; empty: a real sleep.
    std::function<void(std::chrono::milliseconds)> StopPollSleep;
};

// An instance-list request of a dialog.
struct TInstancesRequest {
    std::string Datasource;
    std::string Dataset;
    std::string Object;
    std::string Connection;
    std::string RequesterTag; // "MetricProperties" or "AddAlarmSelectMetric"
    // The requester's own number for the request, handed back with the answer: an answer to an
    // earlier request of the same connection is told from the one awaited.
    std::uint64_t RequestId = 0;
};

// A bounds request of the metric properties dialog.
struct TBoundsRequest {
    bool WantMaximum = false;
    bool WantMinimum = false;
    std::string Datasource;
    std::string Dataset;
    std::string Object;
    std::string Connection;
    std::string Metric; // the metric key
    std::string Instance;
};

// A request to refresh chosen components: per datasource a list of lines
// "dataset;object;metric=count", count being the readings wanted (0 and 1 give one pass).
struct TComponentRefreshRequest {
    std::vector<std::string> RequestDatasources;
    std::vector<std::vector<std::string>> RequestEntries; // parallel to RequestDatasources
    std::vector<IHolderPort*> RequestComponents;
    bool CustomPagesJustLoaded = false; // the request comes from opening a custom page set
};

class TRefreshThread {
public:
    static constexpr std::chrono::milliseconds WaitStep{300};
    static constexpr std::chrono::milliseconds PauseStep{200};
    static constexpr std::chrono::milliseconds PassSpacing{750};
    static constexpr std::chrono::milliseconds StopPollStep{50};
    static constexpr int StopPolls = 16;

    // Created suspended, at lower priority.
    explicit TRefreshThread(TLiveConnection& live, TRefreshTiming timing = {});
    // Terminates the thread and waits for it; see StopRefreshThread for a thread that may hang.
    ~TRefreshThread();
    TRefreshThread(const TRefreshThread&) = delete;
    TRefreshThread& operator=(const TRefreshThread&) = delete;

    void Start() { worker_.Start([this] { Execute(); }); }
    // Asks the thread to end; never waits.
    void Terminate();
    bool Terminated() const { return terminated_; }
    std::thread::id ThreadId() const { return worker_.Id(); }
    void SetPriority(TThreadPriority priority);
    TThreadPriority Priority() const { return priority_; }

    // Pause protocol (any thread; nothing waits). The thread parks at its next pause point
    // and stays parked until the hold (and every other one) is released.
    [[nodiscard]] TPauseHold RequestPause();
    bool PauseRequested() const { return pause_->Holds > 0; }
    int PauseHoldCount() const { return pause_->Holds; }
    bool PausedOrFinished() const { return Paused || Finished; }
    // Called in this thread when the first cycle ends, when it parks and when it has finished,
    // so that one waiter (a connect run) need not poll; empty: none. Setting it waits for a
    // call under way, so a waiter that cleared it is never called afterwards.
    void SetStateListener(std::function<void()> listener);

    // Requests (any thread). Each answer goes to the requesting dialog in the GUI thread;
    // a failed plug-in call answers an empty result.
    void RequestInstances(const TInstancesRequest& request);
    void RequestBounds(const TBoundsRequest& request);
    // releaseAtEnd: holds on other connections that the request's end releases (opening a
    // custom page set keeps the connections it does not use parked until its refresh ends);
    // a request that is dropped or replaced releases them as well.
    void RequestComponentRefresh(TComponentRefreshRequest request, TPauseHolds releaseAtEnd = {});
    // The connection's intervals or its slow mode changed: the thread re-reads the interval in
    // force now (it may be sleeping through the rest of a long one).
    void NoteIntervalChanged();
    // GUI thread, while the thread is parked or has finished: a holder about to be freed leaves
    // the requests still waiting (a running request is over whenever the thread parks).
    void ForgetComponent(const IHolderPort* holder);
    // The history viewer's read: served in the pause loop; the thread stays parked until the
    // hold answered is released.
    [[nodiscard]] TPauseHold RequestHistoryRead();
    std::vector<std::string> InstancesResult() const;
    std::optional<double> BoundsMinimumResult() const;
    std::optional<double> BoundsMaximumResult() const;

    // The thread's tick (TRefreshTiming::TickCount) carried on past its wrap at 2^32: a
    // steady count of milliseconds that timed alarms measure their spans on. Any thread.
    std::int64_t SteadyMs() const;

    // The refresh interval in force: the slow one while the connection is in slow mode.
    std::int64_t CurrentIntervalMs() const;
    std::string LastErrorText() const;

    TLiveConnection& LiveConnection;
    std::atomic<bool> RepaintRequestedOnly{false}; // the page repaint covers the request only
    std::atomic<bool> ConnectionUp{true};          // values are fetched
    std::atomic<bool> FirstCycle{true};
    std::atomic<bool> IntervalChanged{false}; // re-read the interval in force: NoteIntervalChanged
    std::atomic<bool> AlarmActionsPending{false};
    std::atomic<bool> RefreshRequest{false};
    std::atomic<bool> CustomPagesJustLoaded{false};
    std::atomic<bool> InstancesRequest{false};
    std::atomic<bool> BoundsRequest{false};
    std::atomic<bool> Paused{false};
    // 0 nothing; 1 the history viewer waits for a read in the pause loop; 2 the metric report
    // reads the history itself while the thread is paused.
    std::atomic<std::uint8_t> HistoryRefreshWanted{0};
    std::atomic<bool> Finished{false}; // set as the very last step
    // Refresh calls made (every RefreshAll while connected, every RefreshMetrics), from 1.
    std::atomic<int> CycleCounter{1};
    std::atomic<bool> ConnectionRefreshRequest{false}; // the after-connect request runs
    std::atomic<bool> AbortRequest{false};             // stop the running component refresh

private:
    friend bool StopRefreshThread(TLiveConnection& live);

    void Execute();
    void BeginExecute();
    void EndExecute();
    // A cycle and its steps.
    void Cycle();
    bool Reconnect(TDatasourceConnection& connection);
    void MarkBoundsStale(TDatasourceConnection& connection);
    void RefreshAllOf(TDatasourceConnection& connection);
    // A plug-in takes its rates over the time since the previous sample of the connection, so
    // no RefreshAll or RefreshMetrics of one datasource follows the one before it sooner than
    // PassSpacing: a request served right after a cycle waits for the rest of that.
    void AwaitRefreshSpacing(const std::string& datasource);
    void RefreshHolders(TDatasourceConnection& connection);
    // What a cycle read ahead, holder by holder in the order the cycle serves them; kept from
    // cycle to cycle for its storage.
    struct TCycleReadAhead {
        TSitesRead Read;
        std::vector<const TMetric*> Metrics; // one per key of Read
        std::vector<const IHolderPort*> Holders; // one per site of Read
        std::vector<TReadAhead> Answers;         // likewise
        const TReadAhead* For(const IHolderPort* holder) const;
        void Clear(); // keeps the storage

    private:
        mutable size_t next_ = 0;
    };
    void ReadAhead(TDatasourceConnection& connection);
    TCycleReadAhead ahead_;
    void RefreshHolderValues(IHolderPort& holder, bool inCycle);
    void RefreshBounds(TMetric& metric, IHolderPort& holder, bool apply);
    bool FetchBound(TMetric& metric, IHolderPort& holder, bool maximum);
    void AfterRefresh();
    void ComputePageStates();
    // A widget this connection feeds is on the canvas.
    bool AnyHolderOnShow() const;
    // The window redraws this connection's tree rows without a synchronised call; false when
    // there is no window or it does not offer that.
    bool PageItemsMarkedDue() const;
    void RebindGroupMetrics();
    void PublishAlarmCounts();
    void BuildFirstCycleRequest();
    // Lost and restored connections.
    void ConnectionLost(TDatasourceConnection* connection);
    bool PackSaysAvailable();
    void ShowDisconnectedState(TDatasourceConnection& connection);
    void LogConnectionAlarms(int kind, const std::string& message);
    // The wait and what is served after each step.
    void WaitForNextCycle();
    // One wait step, or several quiet ones slept at once (span).
    void WaitStepOnce(std::chrono::milliseconds span = WaitStep);
    void ServeInstancesRequest();
    void ServeBoundsRequest();
    void RunPasses();
    void ReportRequestEnd();
    bool TakeNextRequest();
    void DropWaitingRequests();
    bool RunRequest();
    void FlushHistoryWhenNearlyFull();
    bool RunPass();
    bool CountDownEntries();
    void PausePoint();
    // GUI-thread steps.
    void RepaintCurrentPage();
    void DeliverInstances(const TInstancesRequest& request, const std::vector<std::string>& instances);
    bool Synchronize(const std::function<void()>& fn);

    void Sleep(std::chrono::milliseconds duration);
    // A sleep that also ends as soon as wakeUp() holds (checked under the pause mutex).
    void SleepUnless(std::chrono::milliseconds duration, const std::function<bool()>& wakeUp);
    void WakeUp() { pause_->Notify(); }
    std::uint32_t TickCount() const;
    void SetLastErrorText(const std::string& text);
    void LogDataRetrieval(const std::string& message) const;
    void LogGeneral(const std::string& message) const;

    TRefreshTiming timing_;
    TWorkerThread worker_; // its start, join and detach
    std::atomic<bool> terminated_{false};
    std::atomic<TThreadPriority> priority_{TThreadPriority::Lower};
    std::atomic<int> nativeId_{0};
    std::shared_ptr<TPauseState> pause_ = std::make_shared<TPauseState>(); // also the wake-up

    void NotifyStateListener();
    std::mutex listenerMutex_;
    std::function<void()> stateListener_; // under listenerMutex_
    mutable std::mutex requestMutex_; // the request data below
    TInstancesRequest instancesRequest_;
    std::uint64_t instancesGeneration_ = 0; // requests made so far
    std::vector<std::string> instancesResult_;
    TBoundsRequest boundsRequest_;
    std::uint64_t boundsGeneration_ = 0;
    std::optional<double> boundsMinimum_;
    std::optional<double> boundsMaximum_;
    // A dialog's request waiting to run, and the after-connect request built after the first
    // cycle: two places, so that neither replaces the other. The after-connect one runs first.
    TComponentRefreshRequest pendingRefresh_;
    TPauseHolds pendingHolds_; // pendingRefresh_'s releaseAtEnd
    bool refreshPending_ = false;
    TComponentRefreshRequest connectionRefresh_;
    bool connectionRefreshPending_ = false;
    std::string lastErrorText_;

    // Only the thread itself (and the GUI-thread steps it waits for) touches these.
    TComponentRefreshRequest running_;
    bool passesUnderWay_ = false; // this thread's
    TPauseHolds runningHolds_;
    std::uint32_t cycleStart_ = 0;
    std::int64_t intervalMs_ = 0;
    // Per datasource, the tick its last RefreshAll or RefreshMetrics began at.
    std::map<std::string, std::uint32_t> lastRefreshCall_;

    // SteadyMs: the last tick read and the count it stands for. Every tick read goes through
    // it, and the thread reads one at least every cycle, so no wrap is missed.
    mutable std::mutex steadyMutex_;
    mutable bool steadyStarted_ = false;
    mutable std::uint32_t lastTick_ = 0;
    mutable std::int64_t steadyMs_ = 0;
};

// GUI thread: stops and frees the connection's refresh thread. It is told to terminate and
// waited for up to 16 times 50 ms, serving the GUI thread's work meanwhile. A thread that has
// still not finished is given up: the datasource it hangs in is poisoned (later calls answer
// "not responding" without entering the library), DatasourceCallLock is handed on, it is
// logged, and the thread and its connection are kept for the rest of the run. True when the
// thread ended (or there was none).
bool StopRefreshThread(TLiveConnection& live);

// The waiting threads of closing and of disconnecting one connection: they poll every 50 ms
// until the refresh threads concerned are paused or finished, then run the main window's
// step in the GUI thread and end. Their owner frees them after Finished.
class TWaitForPauseThread {
public:
    static constexpr std::chrono::milliseconds PollStep{50};

    virtual ~TWaitForPauseThread(); // terminates and waits
    TWaitForPauseThread(const TWaitForPauseThread&) = delete;
    TWaitForPauseThread& operator=(const TWaitForPauseThread&) = delete;

    void Start() {
        started_ = true;
        worker_.Start([this] { Execute(); });
    }
    void Terminate() { worker_.RequestStop(); }
    bool Terminated() const { return worker_.StopRequested(); }
    // False until it has run, so an owner frees it only after that.
    bool Finished() const { return started_ && worker_.Finished(); }

protected:
    explicit TWaitForPauseThread(std::function<void(std::chrono::milliseconds)> sleep);
    // Derived destructors call it first: the thread must end before their part goes.
    void StopAndWait();
    // True when the waited-for threads are paused or finished.
    virtual bool ReadyToGoOn() = 0;
    // The main window's step, run in the GUI thread.
    virtual void GoOn() = 0;

private:
    void Execute();

    std::function<void(std::chrono::milliseconds)> sleep_; // empty: the worker's own sleep
    bool started_ = false; // the owner's
    TWorkerThread worker_;
};

// Closing: waits for every live connection, then IMainWindowPort::DisconnectAllAndClose.
class TFormCloseWaitForPauseThread final : public TWaitForPauseThread {
public:
    explicit TFormCloseWaitForPauseThread(
        std::function<void(std::chrono::milliseconds)> sleep = {})
        : TWaitForPauseThread(std::move(sleep)) {}
    ~TFormCloseWaitForPauseThread() override;

private:
    bool ReadyToGoOn() override;
    void GoOn() override;
};

// Disconnecting one connection: waits for its refresh thread, then IMainWindowPort::RemoveConnection.
class TDisconnectAConnectionWaitForPauseThread final : public TWaitForPauseThread {
public:
    explicit TDisconnectAConnectionWaitForPauseThread(
        TLiveConnection& connection, std::function<void(std::chrono::milliseconds)> sleep = {})
        : TWaitForPauseThread(std::move(sleep)), Connection(connection) {}
    ~TDisconnectAConnectionWaitForPauseThread() override;

    TLiveConnection& Connection;

private:
    bool ReadyToGoOn() override;
    void GoOn() override;
};

} // namespace zt
