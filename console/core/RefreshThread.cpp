#include "console/core/RefreshThread.h"

#include "console/core/CrashReport.h"
#include "console/core/MetricFuncts.h"

#include "console/core/CaughtErrors.h"
#include "console/core/Datasource.h"
#include "console/core/DatasourceCalls.h"
#include "console/core/DateTime.h"
#include "console/core/Debug.h"
#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/MiscFuncts.h"
#include "console/core/PackageFuncts.h"
#include "console/core/ProgramLocks.h"
#include "console/core/Thresholds.h"
#include "console/core/ports/IAlarmPort.h"
#include "console/core/ports/IGuiBridgePort.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/IMainWindowPort.h"
#include "console/core/ports/IPagePort.h"
#include "console/core/ports/IRequestDialogPort.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <utility>

namespace zt {

namespace {

std::uint32_t SteadyTickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Lowering a thread's nice value needs no privilege; raising it does, so "higher" stays normal.
int NiceValue(TThreadPriority priority) {
    switch (priority) {
    case TThreadPriority::Lowest: return 10;
    case TThreadPriority::Lower: return 5;
    default: return 0;
    }
}

void ApplyPriority(int nativeId, TThreadPriority priority) {
    if (nativeId > 0)
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(nativeId), NiceValue(priority));
}

// "dataset;object;metric=count": the part before "=", and the count after it (0 when none).
std::string EntryName(const std::string& line) { return line.substr(0, line.find('=')); }

int EntryCount(const std::string& line) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return 0;
    int count = 0;
    const char* first = line.data() + equals + 1;
    const char* last = line.data() + line.size();
    const auto result = std::from_chars(first, last, count);
    return result.ec == std::errc() && result.ptr == last ? count : 0;
}

// Takes a lock of the program's locks when the program has them (tools without locks run alone).
// Sets a flag for the length of a scope.
class TFlagScope {
public:
    explicit TFlagScope(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    std::atomic<bool>& flag_;
};

// Runs the GUI thread's pending work while the GUI thread waits for a worker.
void ProcessGuiEvents() {
    IGuiBridgePort* bridge = GuiBridgeOrNull();
    if (bridge && bridge->IsGuiThread())
        bridge->ProcessEvents();
}

void RealSleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// Without a main window (tools, benchmarks) nothing is shown and nothing is closing.
bool WindowClosing() {
    IMainWindowPort* window = MainWindowOrNull();
    return window && window->Closing();
}

bool VisualTabShown() {
    IMainWindowPort* window = MainWindowOrNull();
    return window && window->VisualTabShown();
}

template <class Step>
void WithWindow(Step&& step) {
    if (IMainWindowPort* window = MainWindowOrNull())
        step(*window);
}

template <class Step>
void WithRequestDialogs(Step&& step) {
    if (IRequestDialogPort* dialogs = RequestDialogsOrNull())
        step(*dialogs);
}

} // namespace

// ---- Life ----------------------------------------------------------------------------------

TRefreshThread::TRefreshThread(TLiveConnection& live, TRefreshTiming timing)
    : LiveConnection(live), timing_(std::move(timing)) {}

TRefreshThread::~TRefreshThread() {
    Terminate();
    worker_.Join();
}

void TRefreshThread::Terminate() {
    terminated_ = true;
    WakeUp();
}

void TRefreshThread::SetPriority(TThreadPriority priority) {
    priority_ = priority;
    ApplyPriority(nativeId_, priority);
}

std::uint32_t TRefreshThread::TickCount() const {
    // Read under the lock: a tick read earlier but counted later would count as a wrap.
    std::lock_guard lock(steadyMutex_);
    const std::uint32_t tick = timing_.TickCount ? timing_.TickCount() : SteadyTickCount();
    if (!steadyStarted_) {
        steadyStarted_ = true;
        steadyMs_ = tick;
    } else {
        steadyMs_ += static_cast<std::uint32_t>(tick - lastTick_); // modulo 2^32
    }
    lastTick_ = tick;
    return tick;
}

std::int64_t TRefreshThread::SteadyMs() const {
    (void)TickCount();
    std::lock_guard lock(steadyMutex_);
    return steadyMs_;
}

void TRefreshThread::Sleep(std::chrono::milliseconds duration) {
    SleepUnless(duration, [] { return false; });
}

// An injected sleep (virtual time) is taken whole.
void TRefreshThread::SleepUnless(std::chrono::milliseconds duration,
                                 const std::function<bool()>& wakeUp) {
    if (timing_.Sleep) {
        timing_.Sleep(duration);
        return;
    }
    std::unique_lock lock(pause_->Mutex);
    pause_->Wake.wait_for(lock, duration, [&] { return terminated_.load() || wakeUp(); });
}

void TRefreshThread::Execute() {
    nativeId_ = static_cast<int>(gettid());
    ApplyPriority(nativeId_, priority_);
    try {
        BeginExecute();
        while (!Terminated()) {
            Cycle();
            WaitForNextCycle();
        }
    } catch (const std::exception& e) {
        LogGeneral(std::string("The refresh thread stopped on an error: ") + e.what());
        ReportUnexpectedException("refresh thread of \"" + LiveConnection.Name + "\"");
    } catch (...) {
        LogGeneral("The refresh thread stopped on an unknown error.");
        ReportUnexpectedException("refresh thread of \"" + LiveConnection.Name + "\"");
    }
    EndExecute();
}

// The request flags start clear with the object; they are not cleared again here, so a
// request left between the start and the first cycle is not lost.
void TRefreshThread::BeginExecute() {
    Finished = false;
    Paused = false;
    FirstCycle = true;
    ConnectionUp = true;
    LiveConnection.Connected = true;
    CycleCounter = 1;
}

// Always reached, also after a failure, so that closing and disconnecting never wait in vain,
// and a requester waiting for the end of a component refresh (the window disabled under the
// wait box) hears of it even when the thread stopped on an error in the middle of one.
void TRefreshThread::EndExecute() {
    bool requestOutstanding = passesUnderWay_;
    {
        std::lock_guard lock(requestMutex_);
        requestOutstanding = requestOutstanding || refreshPending_ || connectionRefreshPending_;
    }
    for (const auto& connection : LiveConnection.DatasourceConnections) {
        try {
            if (TDatasource* datasource = Datasource_Find(connection->DatasourceName))
                datasource->Disconnect(LiveConnection.Name);
        } catch (...) {
            LogCaughtError("TRefreshThread.EndExecute", LiveConnection.Name);
        }
    }
    DropWaitingRequests();
    running_ = {};
    runningHolds_.clear();
    if (requestOutstanding)
        ReportRequestEnd();
    Paused = false;
    Finished = true;
    NotifyStateListener();
}

void TRefreshThread::SetStateListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    stateListener_ = std::move(listener);
}

void TRefreshThread::NotifyStateListener() {
    std::lock_guard lock(listenerMutex_);
    if (stateListener_)
        stateListener_();
}

// ---- The cycle -----------------------------------------------------------------------------

void TRefreshThread::Cycle() {
    cycleStart_ = TickCount();
    bool reconnected = false;
    for (const auto& owned : LiveConnection.DatasourceConnections) {
        TDatasourceConnection& connection = *owned;
        if (LiveConnection.Connected && !Terminated()) {
            RefreshAllOf(connection);
        } else if (!Terminated()) {
            if (!Reconnect(connection))
                continue;
            reconnected = true;
            RefreshAllOf(connection);
        }
        if (ConnectionUp)
            RefreshHolders(connection);
    }
    bool pageRepainted = false;
    if (reconnected) {
        Synchronize([&] {
            WithWindow([&](IMainWindowPort& window) {
                IPagePort* page = window.CurrentPage();
                const auto& pages = LiveConnection.Pages;
                if (page && std::find(pages.begin(), pages.end(), page) != pages.end()) {
                    page->RepaintPage();
                    pageRepainted = true;
                }
            });
        });
        Synchronize([&] {
            WithWindow([&](IMainWindowPort& window) { window.UpdateUnavailablePages(LiveConnection); });
        });
    }
    // The page on show is painted at most once a cycle: the reconnection's whole repaint
    // already drew what this cycle fetched.
    const bool repaint = !FirstCycle && !pageRepainted && VisualTabShown();
    ComputePageStates();
    RebindGroupMetrics();
    THistoryData* history = LiveConnection.HistoryData.get();
    const bool flush = history && history->CountTick();
    if (repaint)
        RepaintRequestedOnly = false;
    // What the cycle has the GUI thread do goes in one call: each call wakes both threads,
    // which costs more than the repaint of a page that shows nothing of this connection. And
    // a cycle with neither a widget on show nor a history write leaves its tree rows to the
    // window without waiting: the window draws them once for the cycles that end together.
    if ((repaint && AnyHolderOnShow()) || flush || !PageItemsMarkedDue())
        Synchronize([&] {
            if (repaint)
                RepaintCurrentPage();
            WithWindow([&](IMainWindowPort& window) { window.RepaintPageItems(LiveConnection); });
            if (flush)
                history->Flush();
        });
    PublishAlarmCounts();
    intervalMs_ = CurrentIntervalMs();
    if (FirstCycle) {
        BuildFirstCycleRequest();
        FirstCycle = false;
        NotifyStateListener();
    }
}

bool TRefreshThread::Reconnect(TDatasourceConnection& connection) {
    std::string error;
    if (!LiveConnection.ConnectAll(error))
        return false; // tried again at the next cycle
    MarkBoundsStale(connection);
    LiveConnection.Connected = true;
    ConnectionUp = true;
    LogConnectionAlarms(AlarmKindRestoredConnection, "Connection was restored.");
    return true;
}

// The bounds of a reconnected datasource are fetched anew and its values taken afresh.
void TRefreshThread::MarkBoundsStale(TDatasourceConnection& connection) {
    for (IHolderPort* holder : connection.Components) {
        if (!holder || !holder->GetMetricsRegistered() || holder->GetIsInformationObject())
            continue;
        TLockGuard hold(holder->GetLock());
        TMetrics* metrics = holder->GetMetrics();
        for (int i = 0; metrics && i < metrics->Count(); ++i) {
            TMetric& metric = *metrics->Get(i);
            if (metric.MinFromDatasource)
                metric.MinStale = true;
            if (metric.MaxFromDatasource)
                metric.MaxStale = true;
            metric.SetHasValue(false);
        }
    }
}

void TRefreshThread::AwaitRefreshSpacing(const std::string& datasource) {
    const auto last = lastRefreshCall_.find(datasource);
    if (last != lastRefreshCall_.end()) {
        for (;;) {
            const std::int64_t since = static_cast<std::uint32_t>(TickCount() - last->second); // modulo 2^32
            if (since >= PassSpacing.count() || Terminated())
                break;
            Sleep(std::chrono::milliseconds(PassSpacing.count() - since));
        }
    }
    lastRefreshCall_[datasource] = TickCount();
}

void TRefreshThread::RefreshAllOf(TDatasourceConnection& connection) {
    std::string error;
    bool refreshed = false;
    AwaitRefreshSpacing(connection.DatasourceName);
    if (TDatasource* datasource = Datasource_Find(connection.DatasourceName))
        refreshed = datasource->RefreshAll(LiveConnection.Name, &error);
    else
        error = NotLoadedText(connection.DatasourceName);
    if (!refreshed) {
        SetLastErrorText(error);
        LogDataRetrieval("An error occured while refreshing all metrics: " + error);
        ConnectionLost(&connection);
    }
    ++CycleCounter;
}

void TRefreshThread::RefreshHolders(TDatasourceConnection& connection) {
    ReadAhead(connection);
    for (int i = static_cast<int>(connection.Components.size()) - 1; i >= 0; --i) {
        IHolderPort* holder = connection.Components[static_cast<size_t>(i)];
        if (!holder || !holder->GetMetricsRegistered())
            continue;
        TLockGuard hold(holder->GetLock());
        struct TServed {
            IHolderPort& Holder;
            ~TServed() { Holder.SetReadAhead(nullptr); }
        } served{*holder};
        holder->SetReadAhead(ahead_.For(holder));
        RefreshHolderValues(*holder, true);
    }
}

namespace {

// A plain metric's datasource bound that has not answered yet is asked again at every cycle
// (an "<All Instances>" metric has no bound of its own: its instances ask for theirs).
bool BoundUnanswered(const TMetric& metric) {
    return !metric.AllInstances && (metric.MaxUnknown() || metric.MinUnknown());
}

// A holder's values are read ahead when no bound is fetched for it in the cycle (a bound fetch
// keeps its place before the values). An information component reads only the metrics that
// have no value yet, and reads as before.
bool ReadsAheadInCycle(IHolderPort& holder) {
    const TMetrics* metrics = holder.GetMetrics();
    if (!metrics || metrics->Count() == 0 || holder.GetIsInformationObject())
        return false;
    for (int i = 0; i < metrics->Count(); ++i) {
        const TMetric& metric = *metrics->Get(i);
        if (!metric.HasValue || metric.MaxRefreshed || metric.MinRefreshed || BoundUnanswered(metric))
            return false;
    }
    return true;
}

// While the holder at serving is served (the cycle goes from the last to the first), the ones
// next in turn get one step each of their hint, the farthest the first step, and the one beyond
// them the start of its object, which its first step needs.
void PrefetchHoldersAhead(const std::vector<IHolderPort*>& holders, int serving) {
    constexpr int steps = IHolderPort::PrefetchSteps;
    if (serving - steps - 1 >= 0)
        __builtin_prefetch(holders[static_cast<size_t>(serving - steps - 1)]);
    for (int step = 0; step < steps; ++step) {
        const int at = serving - steps + step;
        if (at >= 0 && holders[static_cast<size_t>(at)])
            holders[static_cast<size_t>(at)]->PrefetchCycleState(step);
    }
}

} // namespace

const TReadAhead* TRefreshThread::TCycleReadAhead::For(const IHolderPort* holder) const {
    const size_t at = FindFromCursor(Holders.data(), Holders.size(), next_, holder);
    return at < Holders.size() ? &Answers[at] : nullptr;
}

void TRefreshThread::TCycleReadAhead::Clear() {
    Read.Clear();
    Metrics.clear();
    Holders.clear();
    Answers.clear();
    next_ = 0;
}

// The cycle's plain values of every holder on the datasource connection, in one hold of the
// call lock: the refresh threads of many connections wake together, and each hold handed from
// one to another costs both of them a switch. The calls go in the order the holders would make
// them one by one.
void TRefreshThread::ReadAhead(TDatasourceConnection& connection) {
    TCycleReadAhead& ahead = ahead_;
    ahead.Clear();
    const auto& holders = connection.Components;
    for (int i = static_cast<int>(holders.size()) - 1; i >= 0; --i) {
        PrefetchHoldersAhead(holders, i);
        IHolderPort* holder = holders[static_cast<size_t>(i)];
        if (!holder || !holder->GetMetricsRegistered())
            continue;
        TLockGuard hold(holder->GetLock());
        const size_t first = ahead.Metrics.size();
        if (ReadsAheadInCycle(*holder))
            holder->ReadAheadMetrics(ahead.Metrics);
        if (ahead.Metrics.size() == first)
            continue;
        ahead.Read.Sites.push_back({&LiveConnection.Name, &holder->GetDataset(),
                                    &holder->GetAObject(), LiveConnection.MiscFuncts.get()});
        for (size_t k = first; k < ahead.Metrics.size(); ++k)
            ahead.Read.Keys.push_back({&ahead.Metrics[k]->Name, &ahead.Metrics[k]->Instance});
        ahead.Read.Ends.push_back(ahead.Metrics.size());
        ahead.Holders.push_back(holder);
    }
    if (ahead.Holders.empty())
        return;
    ReadSitesValues(connection.DatasourceName, ahead.Read);
    for (size_t s = 0, first = 0; s < ahead.Holders.size(); first = ahead.Read.Ends[s++])
        ahead.Answers.emplace_back(ahead.Metrics.data() + first, ahead.Read.Answers.data() + first,
                                   ahead.Read.Ends[s] - first);
}

// Under the holder's lock. In a cycle the metrics of an information component that already
// have a value are skipped; a requested refresh skips none and fetches the bounds of
// performance components only.
void TRefreshThread::RefreshHolderValues(IHolderPort& holder, bool inCycle) {
    const bool information = holder.GetIsInformationObject();
    TMetrics* metrics = holder.GetMetrics();
    bool anyFetched = false;
    bool boundsFetched = false;
    for (int i = metrics ? metrics->Count() - 1 : -1; i >= 0; --i) {
        TMetric& metric = *metrics->Get(i);
        if (inCycle && information && metric.HasValue)
            continue;
        anyFetched = true;
        if (!inCycle && information)
            continue;
        if (!information && !metric.HasValue) {
            RefreshBounds(metric, holder, true);
        } else if (metric.MaxRefreshed || metric.MinRefreshed || BoundUnanswered(metric)) {
            metric.MaxStale = metric.MaxRefreshed;
            metric.MinStale = metric.MinRefreshed;
            RefreshBounds(metric, holder, false);
            boundsFetched = true;
        }
    }
    if (boundsFetched)
        holder.ApplyGaugeBounds();
    if (anyFetched || !inCycle) {
        holder.SetNoPaint(true);
        holder.RefreshValues(-1, false, false, ConnectionUp);
        holder.SetNoPaint(false);
    }
}

// Asks for the stale bounds and for those that have not answered (no bound until one does).
// The properties are applied after a stale bound when apply is set, and after a bound that
// answers for the first time since it failed in any case: the widget's scale takes it.
void TRefreshThread::RefreshBounds(TMetric& metric, IHolderPort& holder, bool apply) {
    if (metric.AllInstances)
        return;
    for (const bool maximum : {false, true}) {
        bool& stale = maximum ? metric.MaxStale : metric.MinStale;
        const bool unanswered = maximum ? metric.MaxUnknown() : metric.MinUnknown();
        if (!stale && !unanswered)
            continue;
        const bool answered = FetchBound(metric, holder, maximum);
        const bool wasStale = stale;
        stale = false;
        if ((apply && wasStale) || (unanswered && answered)) {
            holder.SetNoPaint(true);
            try {
                holder.ApplyProperties(true, false);
            } catch (...) {
                LogCaughtError("TRefreshThread.RefreshBounds", LiveConnection.Name);
            }
            holder.SetNoPaint(false);
        }
    }
}

// The one path that moves the bands: a plain metric owns its bands, and the refresh thread
// fetches its stale bounds. (An "<All Instances>" metric's instances are graded against the
// parent's bands, so their bound fetch in the metric model leaves every band alone.)
bool TRefreshThread::FetchBound(TMetric& metric, IHolderPort& holder, bool maximum) {
    TCallSite site{holder.GetDatasourceName(), LiveConnection.Name, holder.GetDataset(),
                   holder.GetAObject(), {}};
    if (LiveConnection.MiscFuncts)
        site.Log = *LiveConnection.MiscFuncts;
    const std::optional<double> bound = ReadMetricBound(site, metric, maximum);
    if (!bound)
        return false;
    const double number = *bound;
    const TThresholdNotice notice = holder.GetThresholdNotice(metric);
    if (maximum) {
        metric.Max = static_cast<float>(number);
        AdjustThresholdsToMax(metric.Thresholds, number, notice);
    } else {
        metric.Min = static_cast<float>(number);
        AdjustThresholdsToMin(metric.Thresholds, number, notice);
    }
    return true;
}

// The end of a cycle but for the history tick (page states, repaint, group members, alarm
// counts), shared with the end of a requested refresh.
void TRefreshThread::AfterRefresh() {
    ComputePageStates();
    Synchronize([&] {
        WithWindow([&](IMainWindowPort& window) { window.RepaintPageItems(LiveConnection); });
    });
    RebindGroupMetrics();
    PublishAlarmCounts();
}

// Read after the cycle's values are in: a page that comes on show later builds its widgets
// from them.
bool TRefreshThread::AnyHolderOnShow() const {
    for (const auto& connection : LiveConnection.DatasourceConnections)
        for (const IHolderPort* holder : connection->Components)
            if (holder && holder->GetOnShow())
                return true;
    return false;
}

bool TRefreshThread::PageItemsMarkedDue() const {
    IMainWindowPort* window = MainWindowOrNull();
    return window && window->MarkPageItemsDue(LiveConnection);
}

void TRefreshThread::ComputePageStates() {
    for (IPagePort* page : LiveConnection.Pages)
        if (page)
            page->UpdateState();
}

// New instance sub-metrics of a history group follow the master's sub-metric of the same
// instance, now that the master's instances are known.
void TRefreshThread::RebindGroupMetrics() {
    std::vector<TMetric*> pending, leaders;
    LiveConnection.TakeGroupLists(pending, leaders);
    for (TMetric* sub : pending) {
        try {
            TMetric* parent = sub ? sub->Parent() : nullptr;
            TMetric* master = parent ? parent->HistoryMaster.Get() : nullptr;
            if (!master || std::find(leaders.begin(), leaders.end(), master) == leaders.end() ||
                !master->Instances)
                continue;
            for (int i = 0; i < master->Instances->Count(); ++i) {
                TMetric* candidate = master->Instances->Get(i);
                if (candidate->Instance == sub->Instance) {
                    sub->HistoryMaster = candidate;
                    break;
                }
            }
        } catch (...) {
            LogCaughtError("TRefreshThread.RebindGroupMetrics", LiveConnection.Name);
        }
    }
}

void TRefreshThread::PublishAlarmCounts() {
    if (!AlarmActionsPending)
        return;
    if (LiveConnection.AlarmActionsStack)
        LiveConnection.AlarmActionsStack->RunAll();
    Synchronize([&] {
        std::array<std::uint32_t, 3> counts{};
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] = LiveConnection.NewAlarmCounts[i].exchange(0);
        if (IAlarmPort* alarms = AlarmPortOrNull())
            alarms->AddToAlarmTotals(counts);
    });
    AlarmActionsPending = false;
}

// Metrics that need several readings get them 750 ms apart right after connecting instead of
// one per interval.
void TRefreshThread::BuildFirstCycleRequest() {
    TComponentRefreshRequest request;
    for (IPagePort* page : LiveConnection.Pages) {
        if (!page)
            continue;
        for (IHolderPort* holder : page->GetComponents()) {
            if (!holder || holder->GetIsInformationObject())
                continue;
            TMetrics* metrics = holder->GetMetrics();
            for (int i = 0; metrics && i < metrics->Count(); ++i) {
                const TMetric& metric = *metrics->Get(i);
                if (metric.InitialRefreshes <= 1)
                    continue;
                auto& components = request.RequestComponents;
                if (std::find(components.begin(), components.end(), holder) == components.end())
                    components.push_back(holder);
                const std::string datasource = holder->GetDatasourceName();
                auto& names = request.RequestDatasources;
                auto found = std::find(names.begin(), names.end(), datasource);
                if (found == names.end()) {
                    names.push_back(datasource);
                    request.RequestEntries.emplace_back();
                    found = names.end() - 1;
                }
                request.RequestEntries[static_cast<size_t>(found - names.begin())].push_back(
                    holder->GetDataset() + ";" + holder->GetAObject() + ";" + metric.Name + "=" +
                    std::to_string(metric.InitialRefreshesOnConnection - 1));
            }
        }
    }
    if (request.RequestComponents.empty())
        return;
    std::lock_guard lock(requestMutex_);
    connectionRefresh_ = std::move(request);
    connectionRefreshPending_ = true;
    ConnectionRefreshRequest = true;
    RefreshRequest = true;
}

// ---- Lost and restored connections ---------------------------------------------------------

void TRefreshThread::ConnectionLost(TDatasourceConnection* connection) {
    if (Terminated() || PackSaysAvailable())
        return; // only a failed read
    ConnectionUp = false;
    LiveConnection.Connected = false;
    Synchronize([&] {
        WithWindow([&](IMainWindowPort& window) { window.UpdateUnavailablePages(LiveConnection); });
    });
    if (connection)
        ShowDisconnectedState(*connection);
    if (!WindowClosing() && !Terminated())
        LogConnectionAlarms(AlarmKindLostConnection, "Connection was lost.");
}

// A pack that cannot be asked cannot vouch for the machine: the connection counts as lost
// (and is tried again at every cycle) rather than the thread ending.
bool TRefreshThread::PackSaysAvailable() {
    try {
        return PackConnectionAvailable(LiveConnection.PackageName, LiveConnection.Settings);
    } catch (const std::exception& e) {
        LogGeneral(e.what());
    } catch (...) {
        LogCaughtError("TRefreshThread.PackSaysAvailable", LiveConnection.Name);
    }
    return false;
}

// Widgets of custom pages show no data while their connection is lost.
void TRefreshThread::ShowDisconnectedState(TDatasourceConnection& connection) {
    for (int i = static_cast<int>(connection.Components.size()) - 1; i >= 0; --i) {
        IHolderPort* holder = connection.Components[static_cast<size_t>(i)];
        if (!holder || !holder->GetMetricsRegistered() || !holder->GetIsOnCustomPage() ||
            holder->GetIsInformationObject())
            continue;
        TLockGuard hold(holder->GetLock());
        holder->SetNoPaint(true);
        const TMetrics* metrics = holder->GetMetrics();
        for (int j = 0; metrics && j < metrics->Count(); ++j)
            holder->RefreshValues(j, false, false, false);
        holder->SetNoPaint(false);
    }
}

void TRefreshThread::LogConnectionAlarms(int kind, const std::string& message) {
    IAlarmPort* alarms = AlarmPortOrNull();
    if (!alarms)
        return;
    {
        TAlarmListHold hold;
        for (TAlarm* alarm : alarms->CollectConnectionAlarms(LiveConnection, kind))
            alarms->AddToAlarmLog(LiveConnection.Name, message, alarm, nullptr, Now());
    }
    AlarmActionsPending = true;
}

// ---- The wait ------------------------------------------------------------------------------

// Steps in which nothing is asked of the thread serve nothing, and everything that asks wakes
// it, so the quiet steps up to the one that ends the interval are slept as one: a thread that
// wakes every 300 ms only to go back to sleep costs the machine more than its cycle does.
// An injected sleep (virtual time) keeps taking one step at a time.
void TRefreshThread::WaitForNextCycle() {
    bool stepped = false;
    while (!Terminated()) {
        const std::int64_t elapsed = static_cast<std::uint32_t>(TickCount() - cycleStart_); // modulo 2^32
        if (stepped && elapsed >= intervalMs_)
            break;
        std::int64_t steps = 1;
        if (!timing_.Sleep && intervalMs_ > elapsed)
            steps = (intervalMs_ - elapsed + WaitStep.count() - 1) / WaitStep.count();
        WaitStepOnce(WaitStep * std::max<std::int64_t>(steps, 1));
        stepped = true;
    }
    PausePoint();
}

void TRefreshThread::WaitStepOnce(std::chrono::milliseconds span) {
    SleepUnless(span, [&] {
        return PauseRequested() || InstancesRequest || BoundsRequest || RefreshRequest ||
               IntervalChanged;
    });
    if (Terminated())
        return;
    ServeInstancesRequest();
    ServeBoundsRequest();
    if (RefreshRequest)
        RunPasses();
    if (IntervalChanged.exchange(false))
        intervalMs_ = CurrentIntervalMs();
    PausePoint();
}

std::int64_t TRefreshThread::CurrentIntervalMs() const {
    const TPackedTimeSpan span =
        LiveConnection.SlowMode ? LiveConnection.SlowInterval : LiveConnection.FastInterval;
    return IntervalToMilliseconds(TimeSpanCount(span), TimeSpanUnit(span));
}

void TRefreshThread::PausePoint() {
    if (!PauseRequested() || Terminated())
        return;
    struct TLeave {
        std::atomic<bool>& Paused;
        ~TLeave() { Paused = false; }
    } leave{Paused};
    Paused = true;
    NotifyStateListener();
    if (priority_ != TThreadPriority::Lower)
        SetPriority(TThreadPriority::Lower);
    while (PauseRequested() && !Terminated()) {
        SleepUnless(PauseStep, [&] { return !PauseRequested() || HistoryRefreshWanted == 1; });
        if (HistoryRefreshWanted == 1) {
            Synchronize([&] {
                WithRequestDialogs([&](IRequestDialogPort& dialogs) {
                    dialogs.LoadHistoryFromDisk(LiveConnection);
                });
            });
            HistoryRefreshWanted = 0;
        }
    }
}

// ---- Requests ------------------------------------------------------------------------------

// A request's flag stays set until it is answered; one left while the previous was being
// answered (from the answer itself, say) keeps it set and is served next.
void TRefreshThread::RequestInstances(const TInstancesRequest& request) {
    {
        std::lock_guard lock(requestMutex_);
        instancesRequest_ = request;
        ++instancesGeneration_;
        InstancesRequest = true;
    }
    WakeUp();
}

void TRefreshThread::RequestBounds(const TBoundsRequest& request) {
    {
        std::lock_guard lock(requestMutex_);
        boundsRequest_ = request;
        ++boundsGeneration_;
        BoundsRequest = true;
    }
    WakeUp();
}

void TRefreshThread::NoteIntervalChanged() {
    IntervalChanged = true;
    WakeUp();
}

// A request that comes while another dialog's request still waits replaces it (the main
// window asks for one at a time); it never replaces the after-connect request.
void TRefreshThread::RequestComponentRefresh(TComponentRefreshRequest request,
                                             TPauseHolds releaseAtEnd) {
    TPauseHolds replaced; // released outside the lock
    {
        std::lock_guard lock(requestMutex_);
        CustomPagesJustLoaded = request.CustomPagesJustLoaded;
        pendingRefresh_ = std::move(request);
        replaced = std::exchange(pendingHolds_, std::move(releaseAtEnd));
        refreshPending_ = true;
        RefreshRequest = true;
    }
    WakeUp();
}

void TRefreshThread::ForgetComponent(const IHolderPort* holder) {
    std::lock_guard lock(requestMutex_);
    std::erase(pendingRefresh_.RequestComponents, holder);
    std::erase(connectionRefresh_.RequestComponents, holder);
}

TPauseHold TRefreshThread::RequestPause() { return TPauseHold(pause_); }

TPauseHold TRefreshThread::RequestHistoryRead() {
    HistoryRefreshWanted = 1;
    return RequestPause();
}

std::vector<std::string> TRefreshThread::InstancesResult() const {
    std::lock_guard lock(requestMutex_);
    return instancesResult_;
}

std::optional<double> TRefreshThread::BoundsMinimumResult() const {
    std::lock_guard lock(requestMutex_);
    return boundsMinimum_;
}

std::optional<double> TRefreshThread::BoundsMaximumResult() const {
    std::lock_guard lock(requestMutex_);
    return boundsMaximum_;
}

std::string TRefreshThread::LastErrorText() const {
    std::lock_guard lock(requestMutex_);
    return lastErrorText_;
}

void TRefreshThread::SetLastErrorText(const std::string& text) {
    std::lock_guard lock(requestMutex_);
    lastErrorText_ = text;
}

void TRefreshThread::ServeInstancesRequest() {
    if (!InstancesRequest)
        return;
    TInstancesRequest request;
    std::uint64_t generation;
    {
        std::lock_guard lock(requestMutex_);
        request = instancesRequest_;
        generation = instancesGeneration_;
        instancesResult_.clear();
    }
    // A dialog's request: a failure answers an empty list and is not logged.
    std::string error;
    const std::vector<std::string> instances =
        ReadInstances({request.Datasource, request.Connection, request.Dataset, request.Object, {}}, error)
            .value_or(std::vector<std::string>());
    {
        std::lock_guard lock(requestMutex_);
        instancesResult_ = instances;
    }
    Synchronize([&] { DeliverInstances(request, instances); });
    std::lock_guard lock(requestMutex_);
    if (instancesGeneration_ == generation)
        InstancesRequest = false;
}

void TRefreshThread::DeliverInstances(const TInstancesRequest& request,
                                      const std::vector<std::string>& instances) {
    const std::string& tag = request.RequesterTag;
    WithRequestDialogs([&](IRequestDialogPort& dialogs) {
        if (tag == MetricPropertiesRequester)
            dialogs.ReceiveInstances(LiveConnection, request, instances);
        else if (tag == AlarmWizardRequester)
            dialogs.ReceiveAlarmInstances(LiveConnection, request, instances);
    });
}

void TRefreshThread::ServeBoundsRequest() {
    if (!BoundsRequest)
        return;
    TBoundsRequest request;
    std::uint64_t generation;
    {
        std::lock_guard lock(requestMutex_);
        request = boundsRequest_;
        generation = boundsGeneration_;
        boundsMinimum_.reset();
        boundsMaximum_.reset();
    }
    // A dialog's request: a failure answers no bound and is not logged.
    const TCallSite site{request.Datasource, request.Connection, request.Dataset, request.Object, {}};
    auto fetch = [&](bool maximum) {
        std::string error;
        return ReadBound(site, request.Metric, request.Instance, maximum, error);
    };
    std::optional<double> minimum, maximum;
    if (request.WantMinimum)
        minimum = fetch(false);
    if (request.WantMaximum)
        maximum = fetch(true);
    {
        std::lock_guard lock(requestMutex_);
        boundsMinimum_ = minimum;
        boundsMaximum_ = maximum;
    }
    Synchronize([&] {
        WithRequestDialogs([&](IRequestDialogPort& dialogs) {
            dialogs.ReceiveMetricBounds(LiveConnection, request, minimum, maximum);
        });
    });
    std::lock_guard lock(requestMutex_);
    if (boundsGeneration_ == generation)
        BoundsRequest = false;
}

// Component refreshes: the after-connect request first, then a dialog's request, and one
// that arrives meanwhile after them. Each runs in passes 750 ms apart until every listed
// metric had the readings it asked for, or until it is aborted (which drops what waits as
// well) or the connection is lost. The end is reported once, when nothing waits any more.
void TRefreshThread::RunPasses() {
    passesUnderWay_ = true;
    while (TakeNextRequest()) {
        if (!RunRequest())
            DropWaitingRequests();
        running_ = {};
        runningHolds_.clear();
    }
    ConnectionRefreshRequest = false;
    ReportRequestEnd();
}

void TRefreshThread::ReportRequestEnd() {
    passesUnderWay_ = false;
    Synchronize([&] {
        WithWindow([&](IMainWindowPort& window) { window.EndRefreshRequest(LiveConnection); });
    });
}

// Moves the next waiting request to running_; false (and RefreshRequest cleared) when none
// waits. Clearing the flag under the lock a requester sets it under loses no request.
bool TRefreshThread::TakeNextRequest() {
    std::lock_guard lock(requestMutex_);
    if (connectionRefreshPending_) {
        running_ = std::move(connectionRefresh_);
        connectionRefresh_ = {};
        connectionRefreshPending_ = false;
        ConnectionRefreshRequest = true;
        return true;
    }
    ConnectionRefreshRequest = false;
    if (refreshPending_) {
        running_ = std::move(pendingRefresh_);
        pendingRefresh_ = {};
        runningHolds_ = std::move(pendingHolds_);
        pendingHolds_.clear();
        refreshPending_ = false;
        return true;
    }
    RefreshRequest = false;
    return false;
}

void TRefreshThread::DropWaitingRequests() {
    TPauseHolds dropped; // released outside the lock
    std::lock_guard lock(requestMutex_);
    dropped = std::move(pendingHolds_);
    pendingHolds_.clear();
    pendingRefresh_ = {};
    refreshPending_ = false;
    connectionRefresh_ = {};
    connectionRefreshPending_ = false;
}

// The passes of running_; false when they were aborted.
bool TRefreshThread::RunRequest() {
    for (;;) {
        if (!RunPass())
            return false;
        FlushHistoryWhenNearlyFull();
        const bool another = ConnectionUp && CountDownEntries();
        if (VisualTabShown()) {
            RepaintRequestedOnly = true;
            Synchronize([&] { RepaintCurrentPage(); });
        }
        if (!another || !ConnectionUp || Terminated())
            break;
        Sleep(PassSpacing);
    }
    AfterRefresh();
    if (running_.CustomPagesJustLoaded) {
        Synchronize([&] {
            WithWindow([](IMainWindowPort& window) { window.SelectLoadedCustomPageSet(); });
        });
        runningHolds_.clear(); // the opening's holds, and no one else's
        Synchronize([&] {
            WithWindow([](IMainWindowPort& window) { window.HideConnectionScreen(); });
        });
        Synchronize([&] { ProcessGuiEvents(); });
        CustomPagesJustLoaded = false;
    }
    return true;
}

// Passes count no cycle, and a request may run many of them: their readings are written, through
// the same synchronised flush as a cycle's, before they fill the history's buffer.
void TRefreshThread::FlushHistoryWhenNearlyFull() {
    THistoryData* history = LiveConnection.HistoryData.get();
    if (history && history->NearlyFull())
        Synchronize([&] { history->Flush(); });
}

// One pass over the requested datasources; false when it was aborted.
bool TRefreshThread::RunPass() {
    for (size_t i = 0; i < running_.RequestDatasources.size(); ++i) {
        if (AbortRequest)
            return false;
        const std::string datasourceName = running_.RequestDatasources[i];
        std::vector<std::string>& lines = running_.RequestEntries[i];
        RemoveDuplicateStrings(lines);
        std::vector<std::string> keys;
        for (const auto& line : lines)
            keys.push_back(EntryName(line));
        std::string error;
        bool refreshed = false;
        AwaitRefreshSpacing(datasourceName);
        if (TDatasource* datasource = Datasource_Find(datasourceName))
            refreshed = datasource->RefreshMetrics(LiveConnection.Name, keys, &error);
        else
            error = NotLoadedText(datasourceName);
        if (!refreshed) {
            SetLastErrorText(error);
            LogDataRetrieval("An error occured while refreshing one or more metrics: " + error);
            ConnectionLost(LiveConnection.FindDatasourceConnection(datasourceName));
        }
        ++CycleCounter;
        if (!ConnectionUp)
            continue;
        for (IHolderPort* holder : running_.RequestComponents) {
            if (!holder || !holder->GetMetricsRegistered() ||
                holder->GetDatasourceName() != datasourceName)
                continue;
            const TMetrics* metrics = holder->GetMetrics();
            const std::string prefix = holder->GetDataset() + ";" + holder->GetAObject() + ";";
            bool listed = false;
            for (int j = 0; metrics && j < metrics->Count() && !listed; ++j)
                listed = std::find(keys.begin(), keys.end(), prefix + metrics->Get(j)->Name) !=
                         keys.end();
            if (!listed)
                continue;
            {
                TFlagScope inProgress(LiveConnection.RefreshInProgress);
                TLockGuard hold(holder->GetLock());
                RefreshHolderValues(*holder, false);
            }
            if (AbortRequest)
                return false;
        }
    }
    return true;
}

// Lowers every count by one; a line whose count is still above 0 asks for another pass, the
// others go, and so does a datasource whose list is empty.
bool TRefreshThread::CountDownEntries() {
    bool another = false;
    for (int i = static_cast<int>(running_.RequestDatasources.size()) - 1; i >= 0; --i) {
        auto& lines = running_.RequestEntries[static_cast<size_t>(i)];
        for (int j = static_cast<int>(lines.size()) - 1; j >= 0; --j) {
            std::string& line = lines[static_cast<size_t>(j)];
            int count = EntryCount(line);
            if (count > 0)
                --count;
            if (count > 0) {
                line = EntryName(line) + "=" + std::to_string(count);
                another = true;
            } else {
                lines.erase(lines.begin() + j);
            }
        }
        if (lines.empty()) {
            running_.RequestDatasources.erase(running_.RequestDatasources.begin() + i);
            running_.RequestEntries.erase(running_.RequestEntries.begin() + i);
        }
    }
    return another;
}

// ---- GUI-thread steps ----------------------------------------------------------------------

// Repaints the widgets of the page on show that this connection feeds and whose holder is
// free right now; a busy holder is skipped (its own refresh thread is filling it). Another
// connection's widgets are left alone: this cycle wrote nothing they show, and a page of
// twenty connections would otherwise be painted twenty times a cycle. Each widget paints only
// what changed since its last paint. A failure ends the pass silently.
void TRefreshThread::RepaintCurrentPage() {
    try {
        IMainWindowPort* window = MainWindowOrNull();
        if (!window || window->Closing())
            return;
        IPagePort* page = window->CurrentPage();
        if (!page)
            return;
        const std::vector<IHolderPort*> holders = page->GetComponents();
        const auto& requested = running_.RequestComponents;
        for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
            IHolderPort* holder = *it;
            if (!holder || holder->GetLiveConnection() != &LiveConnection)
                continue;
            if (RepaintRequestedOnly &&
                std::find(requested.begin(), requested.end(), holder) == requested.end())
                continue;
            const std::unique_lock hold(holder->GetLock(), std::try_to_lock);
            if (!hold.owns_lock())
                continue;
            holder->RepaintWidget();
            if (holder->GetLayoutPending()) {
                holder->UpdateLayout();
                holder->SetLayoutPending(false);
            }
        }
    } catch (...) {
        LogCaughtError("TRefreshThread.RepaintCurrentPage", LiveConnection.Name);
    }
}

// Without a GUI bridge (tools, benchmarks) the GUI steps run in this thread.
bool TRefreshThread::Synchronize(const std::function<void()>& fn) {
    if (IGuiBridgePort* bridge = GuiBridgeOrNull())
        return bridge->Synchronize(fn);
    fn();
    return true;
}

void TRefreshThread::LogDataRetrieval(const std::string& message) const {
    if (LiveConnection.MiscFuncts)
        LiveConnection.MiscFuncts->LogDataRetrievalError(message);
}

void TRefreshThread::LogGeneral(const std::string& message) const {
    if (LiveConnection.MiscFuncts)
        LiveConnection.MiscFuncts->LogGeneralError(message);
}

// ---- Stopping ------------------------------------------------------------------------------

bool StopRefreshThread(TLiveConnection& live) {
    TRefreshThread* thread = live.RefreshThread.get();
    if (!thread || live.givenUp_)
        return !live.givenUp_;
    if (!thread->worker_.Started()) { // created but never started: nothing runs
        live.RefreshThread.reset();
        return true;
    }
    thread->Terminate();
    const auto pollSleep = thread->timing_.StopPollSleep ? thread->timing_.StopPollSleep : RealSleep;
    for (int i = 0; i < TRefreshThread::StopPolls && !thread->Finished; ++i) {
        pollSleep(TRefreshThread::StopPollStep);
        ProcessGuiEvents();
    }
    if (thread->Finished) {
        live.RefreshThread.reset();
        return true;
    }
    // Threads cannot be killed: the hung one is left where it is, with everything it can reach.
    std::string datasource;
    const std::thread::id id = thread->ThreadId();
    if (ProgramLocks* locks = LocksOrNull())
        datasource = locks->DatasourceCallLock.GiveUp(id);
    live.givenUp_ = true;
    thread->worker_.Detach(); // ends on its own, if ever
    if (live.MiscFuncts)
        live.MiscFuncts->LogGeneralError(
            datasource.empty()
                ? std::string("The refresh thread did not stop and was given up.")
                : "The refresh thread did not stop: it hangs in a call to datasource \"" +
                      datasource + "\", which gets no further calls until the program ends.");
    return false;
}

// ---- The waiting threads -------------------------------------------------------------------

TWaitForPauseThread::TWaitForPauseThread(std::function<void(std::chrono::milliseconds)> sleep)
    : sleep_(std::move(sleep)) {}

TWaitForPauseThread::~TWaitForPauseThread() { StopAndWait(); }

void TWaitForPauseThread::StopAndWait() { worker_.Stop(); }

void TWaitForPauseThread::Execute() {
    try {
        while (!Terminated()) {
            if (ReadyToGoOn()) {
                IGuiBridgePort* bridge = GuiBridgeOrNull();
                if (bridge)
                    bridge->Synchronize([this] { GoOn(); });
                else
                    GoOn();
                Terminate();
            } else if (sleep_) {
                sleep_(PollStep);
            } else {
                worker_.Sleep(PollStep);
            }
        }
    } catch (const std::exception& e) {
        TMiscFuncts::LogGeneralErrorFor("", std::string("TWaitForPauseThread.Execute: ") + e.what());
    }
}

TFormCloseWaitForPauseThread::~TFormCloseWaitForPauseThread() { StopAndWait(); }

// A connection without a refresh thread has nothing to wait for.
bool TFormCloseWaitForPauseThread::ReadyToGoOn() {
    bool ready = true;
    LiveConnections().ForEach([&](TLiveConnection& live) {
        if (live.RefreshThread && !live.RefreshThread->PausedOrFinished())
            ready = false;
    });
    return ready;
}

void TFormCloseWaitForPauseThread::GoOn() { MainWindow().DisconnectAllAndClose(); }

TDisconnectAConnectionWaitForPauseThread::~TDisconnectAConnectionWaitForPauseThread() {
    StopAndWait();
}

bool TDisconnectAConnectionWaitForPauseThread::ReadyToGoOn() {
    return !Connection.RefreshThread || Connection.RefreshThread->PausedOrFinished();
}

void TDisconnectAConnectionWaitForPauseThread::GoOn() { MainWindow().RemoveConnection(Connection); }

} // namespace zt
