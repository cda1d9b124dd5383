/*
 * Keeps the process's live connections and the parts each one owns. A TLiveConnection builds its
 * routine objects and, for a name that is a safe file name, its history store. It connects and
 * disconnects each of its datasource connections, and it starts the refresh thread and answers
 * questions about it. The two group lists are reached only under groupLock_, and
 * TLiveConnectionList guards its items with a re-entrant TLock. Connections are freed through
 * FreeLiveConnection: one whose refresh thread was given up is moved into a list that lasts for
 * the whole run, and it is never destroyed.
 */
#include "console/core/LiveConnection.h"

#include "common/FileNameCheck.h"
#include "console/core/AlarmFuncts.h"
#include "console/core/CaughtErrors.h"
#include "console/core/Datasource.h"
#include "console/core/HistoryData.h"
#include "console/core/MetricFuncts.h"
#include "console/core/MiscFuncts.h"
#include "console/core/PackageFuncts.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/IHolderPort.h"

#include <algorithm>
#include <exception>

namespace zt {

namespace {

// Connections whose refresh thread hung in a plug-in: kept (and reachable) for the run.
std::vector<std::unique_ptr<TLiveConnection>>& KeptConnections() {
    // Allocated and never deleted, so no destructor runs on the kept connections at exit, even
    // while a given-up thread may still be touching them.
    static auto* kept = new std::vector<std::unique_ptr<TLiveConnection>>;
    return *kept;
}
// Guards only the pushes into KeptConnections, since several threads may free connections at once.
std::mutex g_keptLock;

} // namespace

// ---- TDatasourceConnection -----------------------------------------------------------------

TDatasourceConnection::~TDatasourceConnection() {
    // Pages unregister their holders when they go; whatever is still listed is freed here.
    while (!Components.empty()) {
        // The holder is popped before it is used, so the loop always shrinks and ends.
        IHolderPort* holder = Components.back();
        Components.pop_back();
        if (!holder)
            continue;
        // A throw from one holder is logged, and that holder is still removed and deleted, so the
        // destructor lets no exception out.
        try {
            holder->UnregisterMetrics();
        } catch (...) {
            LogCaughtError("TDatasourceConnection.Destroy", Name);
        }
        // Drops any other entry of the same pointer, for example one re-added during
        // UnregisterMetrics, so a later pass cannot delete it again.
        RemoveComponent(holder);
        delete holder;
    }
}

// Keeps at most one entry per holder; a null holder can be added, but only once.
void TDatasourceConnection::AddComponent(IHolderPort* holder) {
    if (std::find(Components.begin(), Components.end(), holder) == Components.end())
        Components.push_back(holder);
}

void TDatasourceConnection::RemoveComponent(IHolderPort* holder) {
    Components.erase(std::remove(Components.begin(), Components.end(), holder), Components.end());
}

// ---- TLiveConnection -----------------------------------------------------------------------

std::uint64_t NewConnectionSerial() {
    // Atomic so that connection threads building connections at the same time get distinct
    // serials; the first one is 1.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

TLiveConnection::TLiveConnection(const std::string& name)
    : Name(name), SlowInterval(DefaultSlowRefresh), FastInterval(DefaultFastRefresh) {
    MetricFuncts = std::make_unique<TMetricFuncts>(this);
    MiscFuncts = std::make_unique<TMiscFuncts>(this);
    AlarmFuncts = std::make_unique<TAlarmFuncts>(this);
    AlarmActionsStack = std::make_unique<TAlarmActionsStack>(this);
    if (IsSafeFileName(name)) {
        THistorySetup setup;
        // Captures this. HistoryData is reset before MiscFuncts in the destructor, so the store
        // can still log while it is being freed.
        setup.LogGeneralError = [this](const std::string&, const std::string& message) {
            MiscFuncts->LogGeneralError(message);
        };
        HistoryData = std::make_unique<THistoryData>(name, std::move(setup));
    }
}

TLiveConnection::~TLiveConnection() {
    // A given-up thread is not stopped here; release() leaks it, so it is never joined or freed
    // while it may still be running.
    if (RefreshThread && !givenUp_)
        StopRefreshThread(*this);
    if (givenUp_)
        (void)RefreshThread.release(); // it may still run: never join or free it
    // Popped one at a time so the last-added datasource connection goes first, each freeing its
    // remaining holders.
    while (!DatasourceConnections.empty())
        DatasourceConnections.pop_back(); // last first
    AlarmActionsStack.reset();
    CantRetrieveWarnings.clear();
    Pages.clear();
    HistoryData.reset();
    {
        std::lock_guard lock(groupLock_);
        PendingGroupMetrics.clear();
        GroupLeaders.clear();
    }
    MetricFuncts.reset();
    AlarmFuncts.reset();
    MiscFuncts.reset();
    Binders.reset();
}

bool TLiveConnection::ConnectAll(std::string& error) {
    error.clear();
    bool result = true;
    for (const auto& connection : DatasourceConnections) {
        TDatasource* datasource = Datasource_Find(connection->DatasourceName);
        std::string text;
        // When the datasource is not loaded, the comma expression stores the not-loaded text and
        // yields false. Example: with three datasources where the 2nd and 3rd fail, the result is
        // false and error holds the 3rd's text.
        const bool connected =
            datasource ? datasource->Connect(connection->Name, connection->Settings, &text)
                       : (text = NotLoadedText(connection->DatasourceName), false);
        // Recorded for each connection, so that DisconnectAll releases only the connections that
        // the plug-in actually holds.
        connection->PluginConnected = connected;
        if (!connected) {
            result = false;
            error = text;
        }
    }
    return result;
}

void TLiveConnection::DisconnectAll() {
    for (const auto& connection : DatasourceConnections) {
        if (!connection->PluginConnected)
            continue;
        // Cleared before Disconnect, so a second DisconnectAll never disconnects the same
        // connection twice.
        connection->PluginConnected = false;
        if (TDatasource* datasource = Datasource_Find(connection->DatasourceName))
            datasource->Disconnect(connection->Name);
    }
}

void TLiveConnection::AddDatasourceConnection(std::unique_ptr<TDatasourceConnection> connection) {
    DatasourceConnections.push_back(std::move(connection));
}

TDatasourceConnection* TLiveConnection::GetDatasourceConnection(int index) const {
    // at() throws std::out_of_range for an index past the end, and for a negative one, which
    // becomes a huge size_t.
    return DatasourceConnections.at(static_cast<size_t>(index)).get();
}

TDatasourceConnection* TLiveConnection::FindDatasourceConnection(
    const std::string& datasourceName) const {
    // Walks last to first, so when two entries share a datasource, the one added later wins.
    for (auto it = DatasourceConnections.rbegin(); it != DatasourceConnections.rend(); ++it)
        if ((*it)->DatasourceName == datasourceName)
            return it->get();
    return nullptr;
}

int TLiveConnection::DatasourceConnectionCount() const {
    return static_cast<int>(DatasourceConnections.size());
}

void TLiveConnection::StartRefreshThread(TRefreshTiming timing) {
    // Priority and flags are set before Start, so the thread's first cycle already sees them.
    auto thread = std::make_unique<TRefreshThread>(*this, std::move(timing));
    thread->SetPriority(TThreadPriority::Lower);
    thread->FirstCycle = true;
    thread->IntervalChanged = false;
    RefreshThread = std::move(thread);
    RefreshThread->Start();
}

int TLiveConnection::GetCycleCounter() const {
    // Without a refresh thread the answer is 1.
    return RefreshThread ? RefreshThread->CycleCounter.load() : 1;
}

std::int64_t TLiveConnection::GetSteadyMs() const {
    if (RefreshThread)
        return RefreshThread->SteadyMs();
    using namespace std::chrono;
    // Without a thread, falls back to the steady clock's milliseconds since its epoch.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TLiveConnection::ComponentRefreshAborted() const {
    return RefreshThread && RefreshThread->AbortRequest;
}

bool TLiveConnection::GetConnectionRefreshRequest() const {
    return RefreshThread && RefreshThread->ConnectionRefreshRequest;
}

IHistoryPort* TLiveConnection::GetHistoryData() const { return HistoryData.get(); }

void TLiveConnection::AddGroupLeader(TMetric* parent) {
    std::lock_guard lock(groupLock_);
    if (std::find(GroupLeaders.begin(), GroupLeaders.end(), parent) == GroupLeaders.end())
        GroupLeaders.push_back(parent);
}

void TLiveConnection::AddPendingGroupMetric(TMetric* sub) {
    std::lock_guard lock(groupLock_);
    PendingGroupMetrics.push_back(sub);
}

void TLiveConnection::ForgetGroupMetric(TMetric* metric) {
    std::lock_guard lock(groupLock_);
    PendingGroupMetrics.erase(
        std::remove(PendingGroupMetrics.begin(), PendingGroupMetrics.end(), metric),
        PendingGroupMetrics.end());
    GroupLeaders.erase(std::remove(GroupLeaders.begin(), GroupLeaders.end(), metric),
                       GroupLeaders.end());
}

void TLiveConnection::TakeGroupLists(std::vector<TMetric*>& pending,
                                     std::vector<TMetric*>& leaders) {
    std::lock_guard lock(groupLock_);
    // Swap then clear: the caller gets both lists, and whatever the caller's vectors held before
    // is dropped, so both members always end empty.
    pending.swap(PendingGroupMetrics);
    leaders.swap(GroupLeaders);
    PendingGroupMetrics.clear();
    GroupLeaders.clear();
}

std::vector<IHolderPort*> TLiveConnection::GetComponents() const {
    // Order is datasource order, then component order; null holders are skipped.
    std::vector<IHolderPort*> components;
    for (const auto& connection : DatasourceConnections)
        for (IHolderPort* holder : connection->Components)
            if (holder)
                components.push_back(holder);
    return components;
}

// ---- LiveConnections -----------------------------------------------------------------------

void TLiveConnectionList::Add(std::unique_ptr<TLiveConnection> live) {
    TLockGuard hold(lock_);
    items_.push_back(std::move(live));
}

std::unique_ptr<TLiveConnection> TLiveConnectionList::Remove(TLiveConnection* live) {
    TLockGuard hold(lock_);
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->get() == live) {
            // The connection is moved out before erase, so it is not destroyed under the list lock
            // and the caller now owns it.
            std::unique_ptr<TLiveConnection> removed = std::move(*it);
            items_.erase(it);
            return removed;
        }
    return nullptr;
}

TLiveConnection* TLiveConnectionList::Find(const std::string& name) const {
    TLockGuard hold(lock_);
    for (const auto& live : items_)
        if (live->Name == name)
            return live.get();
    return nullptr;
}

int TLiveConnectionList::Count() const {
    TLockGuard hold(lock_);
    return static_cast<int>(items_.size());
}

std::vector<TLiveConnection*> TLiveConnectionList::Items() const {
    TLockGuard hold(lock_);
    std::vector<TLiveConnection*> items;
    for (const auto& live : items_)
        items.push_back(live.get());
    return items;
}

void TLiveConnectionList::ForEach(const std::function<void(TLiveConnection&)>& visit) const {
    TLockGuard hold(lock_);
    // visit runs with lock_ held. It may call back into this list on the same thread because TLock
    // is re-entrant, but other threads' list calls wait until it returns.
    for (const auto& live : items_)
        visit(*live);
}

void TLiveConnectionList::Clear() {
    for (;;) {
        std::unique_ptr<TLiveConnection> live;
        {
            // Each connection is taken out under the lock, then stopped and freed outside it, so a
            // refresh thread calling Find during the stop is not held waiting on the list lock.
            TLockGuard hold(lock_);
            if (items_.empty())
                return;
            live = std::move(items_.back());
            items_.pop_back();
        }
        StopRefreshThread(*live);
        FreeLiveConnection(std::move(live));
    }
}

TLiveConnectionList& LiveConnections() {
    static TLiveConnectionList list;
    return list;
}

TLiveConnection* FindLiveConnection(const std::string& name) {
    return LiveConnections().Find(name);
}

bool IsPackageConnected(const std::string& packageName) {
    bool found = false;
    LiveConnections().ForEach([&](TLiveConnection& live) {
        // Does not stop at the first match; every connection is visited.
        if (live.PackageName == packageName)
            found = true;
    });
    return found;
}

void PackagePagesFileName(const TLiveConnection& live, std::string& fileName) {
    fileName = PackagePagesFile(live.PackageName);
}

std::string PackagePagesFile(const std::string& package) {
    // Example: package "X" gives AppFolder() + "Packages/X/" + PackageFileName("X", PackPagesExt).
    return AppFolder() + "Packages/" + package + "/" + PackageFileName(package, PackPagesExt);
}

void FreeLiveConnection(std::unique_ptr<TLiveConnection> live) {
    if (!live)
        return;
    // Moved into the kept list instead of being destroyed.
    if (live->RefreshThreadGivenUp()) {
        std::lock_guard lock(g_keptLock);
        KeptConnections().push_back(std::move(live));
        return;
    }
    live.reset();
}

} // namespace zt
