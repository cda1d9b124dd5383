/*
 * Connects a batch of stored connections by name. Run skips names that are already live and
 * repeated names, and pauses every live connection's refresh thread through TRunPauses. It then
 * checks each name, writes the package's pages file if missing, and connects the names one at a
 * time. Each connection gets a TSingleConnectionThread, which builds a TLiveConnection from the
 * package's datasource sections and the stored settings, calls ConnectAll, lists it, and waits for
 * its refresh thread's first cycle and a pause. The owner polls each single thread and gives it up
 * when ConnectAll runs past ConnectCallLimit or is cancelled, moving it into a list kept for the
 * whole run. Execute always ends by releasing the pauses and updating the main window.
 */
#include "console/core/Connections.h"

#include "common/FileNameCheck.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/DatasourceCallLock.h"
#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/Logs.h"
#include "console/core/Misc.h"
#include "console/core/MiscFuncts.h"
#include "console/core/PackageFuncts.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/IGuiBridgePort.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace zt {

namespace {

// Status markers: no connection name can hold a control character.
constexpr char ConnectedOneMarker[] = "\x01" "1";
// Splitting the literals keeps the following character out of the hex escape. Execute shows this
// marker when more than one connection connected, and ConnectedOneMarker otherwise, including when
// none did.
constexpr char ConnectedSeveralMarker[] = "\x01" "n";

// Single threads given up inside Connect, kept (with their connections) for the run.
std::mutex g_keptConnectThreadsLock;
// Allocated and never destroyed, so no kept thread's destructor runs at program exit.
std::vector<std::unique_ptr<TSingleConnectionThread>>& KeptConnectThreads() {
    static auto* kept = new std::vector<std::unique_ptr<TSingleConnectionThread>>;
    return *kept;
}

// Anything not derived from std::exception becomes "Unknown error.".
std::string ConnectExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error.";
    }
}

// The name must be non-empty and pass IsSafeFileName before the installed list is read; the match
// ignores case.
bool IsConnectablePackage(const std::string& package) {
    if (package.empty() || !IsSafeFileName(package))
        return false;
    const std::vector<std::string> installed = ListInstalledPackages();
    return std::any_of(installed.begin(), installed.end(),
                       [&](const std::string& name) { return SameText(name, package); });
}

// Names are compared ignoring case.
bool StoredConnectionExists(const std::string& name) {
    const std::vector<TStoredConnection> stored = ListConnections();
    return std::any_of(stored.begin(), stored.end(),
                       [&](const TStoredConnection& c) { return SameText(c.Name, name); });
}

} // namespace

// ---- TRunPauses ----------------------------------------------------------------------------

// The one place a run takes and gives back its pauses.
void TRunPauses::Pause(TLiveConnection& live) {
    // Idempotent per connection: a second Pause takes no second hold, and a connection without a
    // refresh thread is skipped. In this file paused_ is only compared, never dereferenced.
    std::lock_guard lock(mutex_);
    if (!live.RefreshThread ||
        std::find(paused_.begin(), paused_.end(), &live) != paused_.end())
        return;
    holds_.push_back(live.RefreshThread->RequestPause());
    paused_.push_back(&live);
}

// After ReleaseAll, a later Pause of the same connection takes a new hold.
void TRunPauses::ReleaseAll() {
    std::lock_guard lock(mutex_);
    // A hold outlives its thread harmlessly, so a connection freed meanwhile costs nothing here.
    holds_.clear();
    paused_.clear();
}

// ---- TConnectionThread ---------------------------------------------------------------------

TConnectionThread::TConnectionThread(std::vector<std::string> names, TConnectTiming timing)
    : names_(std::move(names)), timing_(std::move(timing)) {}

TConnectionThread::~TConnectionThread() { WaitFor(); }

// started_ makes a second Start a no-op.
void TConnectionThread::Start() {
    if (started_)
        return;
    started_ = true;
    worker_.Start([this] { Execute(); });
}

// Wake ends a Sleep early, so RunSingle's poll sees the cancel without waiting out its step.
void TConnectionThread::Cancel() {
    cancelled_ = true;
    Wake();
}

bool TConnectionThread::AnyFailed() const {
    std::lock_guard lock(mutex_);
    return !failed_.empty();
}

// Returned as a copy under the lock, because single threads call AddFailure concurrently.
std::vector<TFailedConnection> TConnectionThread::FailedConnections() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

// For example, the several-connections marker gives NewConnectionsStatusText, and "Db1" gives
// Connection: "Db1".
std::string TConnectionThread::StatusScreenText(const std::string& status) {
    if (status == ConnectedOneMarker)
        return NewConnectionStatusText;
    if (status == ConnectedSeveralMarker)
        return NewConnectionsStatusText;
    return "Connection: \"" + status + "\"";
}

// Kept threads are never removed from the list; only those whose work has not ended are counted.
int TConnectionThread::GivenUpThreadsRunning() {
    std::lock_guard lock(g_keptConnectThreadsLock);
    return int(std::count_if(KeptConnectThreads().begin(), KeptConnectThreads().end(),
                             [](const auto& thread) { return !thread->Finished(); }));
}

// catch (...) also catches exceptions not derived from std::exception.
void TConnectionThread::Execute() {
    try {
        Run();
    } catch (...) {
        TMiscFuncts::LogGeneralErrorFor("", "TConnectionThread.Execute: " +
                                                ConnectExceptionText(std::current_exception()));
    }
    // Whatever happened above, the run ends: monitoring goes on and the screen is restored.
    try {
        Progress(90);
        ShowStatus(connectedCount_ > 1 ? ConnectedSeveralMarker : ConnectedOneMarker);
        // Released before the window step, so refresh cycles resume even if that step throws. The
        // catch releases again in case an earlier step threw first; a second release finds nothing
        // held.
        pauses_.ReleaseAll();
        Progress(100);
        const std::vector<TFailedConnection> failed = FailedConnections();
        const bool anyConnected = connectedCount_ > 0;
        Gui([&] {
            IMainWindowPort* window = MainWindowOrNull();
            if (!window)
                return;
            if (!failed.empty())
                window->ShowFailedConnections(failed);
            if (anyConnected) {
                window->SwitchToVisualTab();
                window->ShowCurrentPage();
            }
            // If nothing is live after the run (for example, every connection failed), the connect
            // screen is reset instead of ended.
            if (LiveConnections().Count() == 0) {
                window->ResetConnectScreen();
            } else {
                window->ShowStartedImage();
                window->EndConnectScreen();
            }
        });
    } catch (...) {
        pauses_.ReleaseAll();
        TMiscFuncts::LogGeneralErrorFor("", "TConnectionThread.Execute: " +
                                                ConnectExceptionText(std::current_exception()));
    }
}

void TConnectionThread::Run() {
    // Used below to mark the start of monitoring only when this run brings the first connection
    // into an empty program.
    const int liveAtStart = LiveConnections().Count();

    std::vector<std::string> batch;
    for (const std::string& name : names_) {
        // An already live name is warned about and skipped. Repeats within names_ are dropped by
        // exact comparison, so names that differ only in case both stay.
        if (FindLiveConnection(name)) {
            ShowStatus(name);
            Gui([&] {
                if (IMainWindowPort* window = MainWindowOrNull())
                    window->WarnAlreadyActive(name);
            });
            continue;
        }
        if (std::find(batch.begin(), batch.end(), name) == batch.end())
            batch.push_back(name);
    }

    // Loading pages and registering metrics must never run beside a refresh cycle.
    LiveConnections().ForEach([&](TLiveConnection& live) { pauses_.Pause(live); });

    // Every name is checked, and its package's pages file written, before any connects.
    std::vector<std::string> packages(batch.size()), problems(batch.size());
    // All names are checked before any connects. A problem, including a failure to write the pages
    // file, is stored in problems[i] and reported in batch order in the loop below.
    for (size_t i = 0; i < batch.size(); ++i) {
        try {
            problems[i] = CheckName(batch[i], packages[i]);
            if (problems[i].empty())
                WritePagesFileIfMissing(packages[i]);
        } catch (...) {
            problems[i] = ConnectExceptionText(std::current_exception());
        }
    }

    bool monitoringMarked = false;
    // Cancel stops the loop before the next name; names not yet reached get no failure entry.
    for (size_t i = 0; i < batch.size() && !cancelled_; ++i) {
        ShowStatus(batch[i]);
        Progress(0);
        if (!problems[i].empty())
            AddFailure(batch[i], packages[i], problems[i]);
        else
            RunSingle(batch[i]);
        // Cleared after each name, because the connection it pointed to has been freed or handed
        // to the live list.
        connection_ = nullptr;
        // For example, with no connections live at the start and a batch A, B where A fails, the
        // count first reaches 1 after B, and the start is marked once.
        if (liveAtStart == 0 && !monitoringMarked && LiveConnections().Count() == 1) {
            monitoringMarked = true;
            Gui([] {
                if (IMainWindowPort* window = MainWindowOrNull())
                    window->MarkMonitoringStart();
            });
        }
    }
}

// Checks run in this order: name safety, existence, package, datasources. package is filled only
// at the third step, so the earlier failures leave it empty.
std::string TConnectionThread::CheckName(const std::string& name, std::string& package) const {
    std::string why;
    if (!IsSafeFileName(name, &why))
        return "The connection name cannot be used: " + why;
    if (!StoredConnectionExists(name))
        return "The connection \"" + name + "\" no longer exists.";
    package = ReadConnectionPackage(name);
    if (!IsConnectablePackage(package))
        return "The package \"" + package + "\" of connection \"" + name + "\" is not installed.";
    if (ListPackageDatasources(package).empty())
        return "The package \"" + package + "\" gives no datasource for connection \"" + name +
               "\".";
    return {};
}

// An existing file is kept. If the existence check itself fails, nothing is written and no error
// is raised.
void TConnectionThread::WritePagesFileIfMissing(const std::string& package) {
    const std::string fileName = PackagePagesFile(package);
    std::error_code error;
    if (std::filesystem::exists(fileName, error) || error)
        return;
    std::string why;
    if (!WriteFileAtomic(fileName, EmptyPackagePagesText, &why))
        throw std::runtime_error("Cannot save \"" + fileName + "\": " + why);
}

// Polls the single thread every SingleWaitStep. The single thread's Wake at its end cuts the
// current step short.
void TConnectionThread::RunSingle(const std::string& name) {
    auto single = std::make_unique<TSingleConnectionThread>(*this, name);
    single->Start();
    while (!single->Finished()) {
        std::string datasource;
        // Cancel gives the call up at once: the user is never held longer than a click.
        const bool cancelled = cancelled_;
        // A cancel sets the limit to 0, so a call in progress is given up at once. Outside
        // ConnectAll, GiveUpIfOverdue still returns false, so the loop keeps waiting for the
        // thread to finish.
        const std::int64_t limit = cancelled ? 0 : timing_.ConnectCallLimit.count();
        if (single->GiveUpIfOverdue(NowMs(), limit, datasource)) {
            const std::string why =
                cancelled ? std::string("Connect was cancelled before it returned")
                          : "Connect did not return within " + std::to_string(limit / 1000) + " s";
            TMiscFuncts::LogGeneralErrorFor(
                name, why + ": datasource \"" + datasource +
                          "\" is given up and gets no further calls until the program ends.");
            // A give-up caused by cancelling is logged but not listed as a failure.
            if (!cancelled)
                AddFailure(name, ReadConnectionPackage(name),
                           TDatasourceCallLock::NotRespondingText(datasource));
            connection_ = nullptr; // the single thread frees it once the call returns
            // The detached thread may still be inside its call. The kept list keeps its object,
            // and so its members, alive for the rest of the run.
            single->Abandon();
            std::lock_guard lock(g_keptConnectThreadsLock);
            KeptConnectThreads().push_back(std::move(single));
            return;
        }
        Sleep(SingleWaitStep);
    }
}

// Redacted before the lock is taken, so the lock is held only for the push.
void TConnectionThread::AddFailure(const std::string& name, const std::string& package,
                                   const std::string& error) {
    // The list is shown in a box: a datasource's error text may quote the connection's password.
    std::string shown = RedactSecrets(error);
    std::lock_guard lock(mutex_);
    failed_.push_back({name, package, std::move(shown)});
}

void TConnectionThread::ShowStatus(const std::string& status) {
    const std::string text = StatusScreenText(status);
    Gui([&] {
        if (IMainWindowPort* window = MainWindowOrNull())
            window->ShowStatus(text);
    });
}

// Queued rather than synchronized, so the connect threads do not wait for the bar to repaint.
// percent is captured by value because the step may run after this call returns.
void TConnectionThread::Progress(int percent) {
    auto step = [percent] {
        if (IMainWindowPort* window = MainWindowOrNull())
            window->ConnectProgress(percent);
    };
    if (IGuiBridgePort* bridge = GuiBridgeOrNull())
        bridge->Queue(step);
    else
        step();
}

// Unlike Progress, this uses Synchronize. Without a bridge the step runs in the calling thread.
void TConnectionThread::Gui(const std::function<void()>& step) {
    if (IGuiBridgePort* bridge = GuiBridgeOrNull())
        bridge->Synchronize(step);
    else
        step();
}

// timing_.NowMs replaces the clock when set. The steady clock keeps wall-clock changes from
// stretching or shortening the connect limit.
std::int64_t TConnectionThread::NowMs() const {
    if (timing_.NowMs)
        return timing_.NowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// wakes_ counts Wake calls. The wait returns once the counter differs from the value read on
// entry, which also ignores spurious wake-ups.
void TConnectionThread::Sleep(std::chrono::milliseconds step) {
    if (timing_.Sleep) {
        timing_.Sleep(step);
        return;
    }
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = wakes_;
    wake_.wait_for(lock, step, [&] { return wakes_ != seen; });
}

void TConnectionThread::Wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wake_.notify_all();
}

// ---- TSingleConnectionThread ---------------------------------------------------------------

TSingleConnectionThread::TSingleConnectionThread(TConnectionThread& owner, std::string name)
    : ConnectionName(std::move(name)), Owner(owner) {}

TSingleConnectionThread::~TSingleConnectionThread() { worker_.Join(); }

void TSingleConnectionThread::Start() { worker_.Start([this] { Execute(); }); }

// A thread is given up only while it is InConnect and after at least limitMs have passed. For
// example, a start at 10000 with now 40000 and a limit of 30000 gives up. The stage is set under
// stageMutex_, which Run checks after ConnectAll returns.
bool TSingleConnectionThread::GiveUpIfOverdue(std::int64_t nowMs, std::int64_t limitMs,
                                              std::string& datasource) {
    std::lock_guard lock(stageMutex_);
    if (stage_ != TConnectStage::InConnect || nowMs - connectStart_ < limitMs)
        return false;
    stage_ = TConnectStage::GivenUp;
    // The call lock is asked which datasource this worker's call holds, by thread id.
    if (ProgramLocks* locks = LocksOrNull())
        datasource = locks->DatasourceCallLock.GiveUp(worker_.Id());
    // Not inside a call (waiting for the lock): the text names the connection's datasource.
    if (datasource.empty() && live_ && !live_->DatasourceConnections.empty())
        datasource = live_->DatasourceConnections.front()->DatasourceName;
    return true;
}

void TSingleConnectionThread::Abandon() { worker_.Detach(); }

// On failure, a connection already listed is handed to the main window for removal, and
// connectedCount_ is decremented. A connection that was only built is disconnected and freed.
// Errors during this cleanup are logged, and the original error is always added as a failure.
void TSingleConnectionThread::Execute() {
    try {
        Run();
    } catch (...) {
        const std::string error = ConnectExceptionText(std::current_exception());
        const std::string package = ReadConnectionPackage(ConnectionName);
        try {
            if (listed_) {
                // Listed already: the main window takes it out again, pages and thread too.
                --Owner.connectedCount_;
                TLiveConnection* listed = listed_;
                Owner.Gui([listed] {
                    if (IMainWindowPort* window = MainWindowOrNull())
                        window->RemoveConnection(*listed);
                });
            } else if (live_) {
                live_->DisconnectAll();
                live_.reset();
            }
        } catch (...) {
            TMiscFuncts::LogGeneralErrorFor(ConnectionName,
                                            "TSingleConnectionThread.Execute: " +
                                                ConnectExceptionText(std::current_exception()));
        }
        Owner.AddFailure(ConnectionName, package, error);
    }
    // finished_ is set under the same lock as the stage. A given-up thread does not wake its
    // owner, which has moved on to other names.
    bool givenUp;
    {
        std::lock_guard lock(stageMutex_);
        givenUp = stage_ == TConnectStage::GivenUp;
        finished_ = true;
    }
    if (!givenUp)
        Owner.Wake();
}

void TSingleConnectionThread::Run() {
    const std::string package = ReadConnectionPackage(ConnectionName);
    live_ = std::make_unique<TLiveConnection>(ConnectionName);
    TLiveConnection& live = *live_;
    Owner.connection_ = &live;
    live.PackageName = package;

    // Starts from the connection's defaults, which ReadRefreshIntervals may overwrite.
    TPackedTimeSpan slow = live.SlowInterval, fast = live.FastInterval;
    ReadRefreshIntervals(ConnectionName, slow, fast);
    live.SlowInterval = slow;
    live.FastInterval = fast;
    live.RefreshIntervalLimitWarning = PackRefreshIntervalLimitWarning(package);
    live.CantRetrieveWarnings = PackCantRetrieveMetricWarnings(package);

    // Each datasource gets the stored settings its section maps, under the mapped names.
    const TDatasourceConnectionInfo info(PackGetConnectionInfo(package));
    const std::vector<std::string> stored = ReadConnectionSettings(ConnectionName);
    live.Settings = JoinLines(stored);
    RegisterConnectionSecrets(live.Settings);
    // For each datasource section, each stored name=value line is renamed through the section's
    // mapping, and lines without a mapped name are left out. For example, a stored "Host=db1"
    // mapped to "Server" adds "Server=db1\r\n".
    for (int i = 0; i < info.SectionCount(); ++i) {
        auto connection = std::make_unique<TDatasourceConnection>(ConnectionName);
        connection->DatasourceName = info.SectionName(i);
        for (const std::string& line : stored) {
            std::string mapped;
            info.GetValue(connection->DatasourceName, LineName(line), mapped);
            if (!mapped.empty())
                connection->Settings += mapped + "=" + LineValue(line) + "\r\n";
        }
        live.AddDatasourceConnection(std::move(connection));
    }
    // Throws into Execute, which turns the error into a failure entry.
    if (live.DatasourceConnectionCount() == 0)
        throw std::runtime_error("The package \"" + package +
                                 "\" gives no datasource for connection \"" + ConnectionName +
                                 "\".");
    Owner.Progress(10);

    {
        // The stage and the start time are set together, so GiveUpIfOverdue never sees InConnect
        // with a stale start.
        std::lock_guard lock(stageMutex_);
        stage_ = TConnectStage::InConnect;
        connectStart_ = Owner.NowMs();
    }
    std::string error;
    const bool connected = live.ConnectAll(error);
    {
        std::lock_guard lock(stageMutex_);
        if (stage_ == TConnectStage::GivenUp) {
            // The run has gone on without this thread: nothing of the owner's is touched, and
            // the connection the call has come back to is discarded.
            live.DisconnectAll();
            live_.reset();
            return;
        }
        stage_ = TConnectStage::After;
    }
    // A cancel that arrives after a successful connect also discards the connection, but adds no
    // failure entry.
    if (!connected || Owner.Cancelled()) {
        live.DisconnectAll();
        Owner.connection_ = nullptr;
        live_.reset();
        if (!connected)
            Owner.AddFailure(ConnectionName, package, error);
        return;
    }
    Owner.Progress(20);

    // Ownership moves to the live list; live remains usable through the reference, and listed_
    // tells Execute how to clean up.
    LiveConnections().Add(std::move(live_));
    listed_ = &live;
    ++Owner.connectedCount_;
    Owner.Gui([&] {
        if (IMainWindowPort* window = MainWindowOrNull())
            window->ShowConnectionInTree(live);
    });
    Owner.Progress(30);
    Owner.Gui([&] {
        if (live.HistoryData)
            live.HistoryData->DeleteFiles();
        live.StartRefreshThread(Owner.timing_.Refresh);
    });
    Owner.Progress(60);

    TRefreshThread* thread = live.RefreshThread.get();
    // Missing refresh thread, cancel or timeout all end Run without a failure entry, and the
    // connection stays listed. Otherwise the thread's first cycle is awaited and the thread is
    // then paused until Execute releases the run's pauses.
    if (!thread ||
        !WaitForRefreshThread([thread] { return !thread->FirstCycle || thread->Finished; },
                              TConnectionThread::FirstCycleStep))
        return;
    Owner.Progress(70);
    Owner.pauses_.Pause(live);
    if (!WaitForRefreshThread([thread] { return thread->PausedOrFinished(); },
                              TConnectionThread::PauseStep))
        return;
    Owner.Progress(80);
}

// Installs a listener that wakes the owner, and the guard removes it on every return path. The
// limit is ConnectCallLimit, counted from the start of this wait. On timeout the refresh thread is
// stopped through the GUI thread and false is returned, as on cancel.
bool TSingleConnectionThread::WaitForRefreshThread(const std::function<bool()>& done,
                                                   std::chrono::milliseconds step) {
    // The refresh thread wakes the wait when its state changes; the step is the longest sleep.
    TRefreshThread* thread = listed_ ? listed_->RefreshThread.get() : nullptr;
    if (thread)
        thread->SetStateListener([this] { Owner.Wake(); });
    struct TStopListening {
        TRefreshThread* Thread;
        ~TStopListening() {
            if (Thread)
                Thread->SetStateListener({});
        }
    } stopListening{thread};
    const std::int64_t start = Owner.NowMs();
    while (!done()) {
        if (Owner.Cancelled())
            return false;
        if (Owner.NowMs() - start >= Owner.timing_.ConnectCallLimit.count()) {
            TMiscFuncts::LogGeneralErrorFor(
                ConnectionName, "The refresh thread did not finish its first cycle or pause "
                                "within the connect limit and is stopped.");
            TLiveConnection* live = listed_;
            Owner.Gui([live] { StopRefreshThread(*live); });
            return false;
        }
        Owner.Sleep(step);
    }
    return true;
}

} // namespace zt
