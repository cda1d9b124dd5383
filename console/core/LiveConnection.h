#pragma once
// Live connections: the named connections that are connected right now. Each holds its
// datasource connections (one per datasource section of its pack's map), its refresh thread,
// its history store, its metric routines and what later layers hang on it (the widget
// binders, the alarm action queue). The program keeps them all in LiveConnections, in the
// order they were made.
//
// Threads: a live connection is built and connected in a connection thread, listed, then
// served by its refresh thread; it is changed in the GUI thread only while that thread is
// paused. LiveConnections has a lock of its own, so refresh threads can look connections up.
#include "console/core/AlarmActionsStack.h"
#include "console/core/Lock.h"
#include "console/core/Misc.h"
#include "console/core/RefreshThread.h"
#include "console/core/ports/ILiveConnectionPort.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zt {

class IHolderPort;
class IPagePort;
class TAlarmFuncts;
class THistoryData;
class TMetric;
class TMetricFuncts;
class TMiscFuncts;
class TRefreshThread;
class TLiveConnection;

// Something a later layer supplies for a live connection (the nine widget binders): the connection owns it and frees it in its destruction order.
class TLiveConnectionPart {
public:
    virtual ~TLiveConnectionPart() = default;
};

// One datasource of a live connection.
class TDatasourceConnection {
public:
    explicit TDatasourceConnection(const std::string& name) : Name(name) {}
    // Unregisters and frees every widget holder still listed in Components.
    ~TDatasourceConnection();
    TDatasourceConnection(const TDatasourceConnection&) = delete;
    TDatasourceConnection& operator=(const TDatasourceConnection&) = delete;

    std::string Name;           // the connection name: first argument of the plug-in calls
    std::string DatasourceName; // the loaded datasource that serves it
    std::string Settings;       // name=value lines separated by CR LF, handed to Connect
    // The widget holders this datasource feeds (their metric registration adds them); an
    // entry may be null. Changed in the GUI thread only while the refresh thread is paused.
    std::vector<IHolderPort*> Components;
    // The plug-in holds this connection: ConnectAll's Connect succeeded and no DisconnectAll
    // has run since (the connecting thread's, until the connection is listed).
    bool PluginConnected = false;

    void AddComponent(IHolderPort* holder);
    void RemoveComponent(IHolderPort* holder);
};

class TLiveConnection final : public ILiveConnectionPort {
public:
    // Empty lists, SlowMode on, not Connected, no refresh thread; intervals from the
    // defaults (slow 2 minutes, fast 15 seconds). A name that is no safe file name gets no
    // history store (its readings are not recorded).
    explicit TLiveConnection(const std::string& name);
    // Frees, in order: the datasource connections (last first), the action queue, the
    // warnings, the page list, the history store, the group lists, the routine objects and
    // the binders. A refresh thread still running is stopped first; one that had to be given
    // up is never freed, but the connection should not be either: free connections through
    // FreeLiveConnection.
    ~TLiveConnection() override;
    TLiveConnection(const TLiveConnection&) = delete;
    TLiveConnection& operator=(const TLiveConnection&) = delete;

    std::atomic<bool> Connected{false}; // false while the connection is lost
    std::unique_ptr<TRefreshThread> RefreshThread;
    const std::string Name;
    std::string PackageName;
    std::vector<std::unique_ptr<TDatasourceConnection>> DatasourceConnections;
    std::atomic<TPackedTimeSpan> SlowInterval;
    std::atomic<TPackedTimeSpan> FastInterval;
    std::unique_ptr<TLiveConnectionPart> Binders; // the widget layer's binders
    std::unique_ptr<TMetricFuncts> MetricFuncts;
    std::unique_ptr<TAlarmFuncts> AlarmFuncts; // the alarm actions' routines
    std::unique_ptr<TMiscFuncts> MiscFuncts;
    // Alarms fired since the last publication: low, medium, high.
    std::array<std::atomic<std::uint32_t>, 3> NewAlarmCounts{};
    std::string Settings; // name=value lines, handed to the pack's ConnectionAvailable
    std::atomic<bool> SlowMode{true};
    std::unique_ptr<TAlarmActionsStack> AlarmActionsStack;
    int RefreshIntervalLimitWarning = 0;      // the pack's lowest advised interval, seconds
    std::vector<std::string> CantRetrieveWarnings; // "dataset;object;metric=text"
    std::vector<IPagePort*> Pages;                // the connection's pages (not owned)
    std::unique_ptr<THistoryData> HistoryData;
    std::vector<TMetric*> PendingGroupMetrics;
    std::vector<TMetric*> GroupLeaders;
    std::atomic<bool> RefreshInProgress{false};
    const std::uint64_t Serial = NewConnectionSerial();

    // Connects every datasource, each call (and the GetLastConnectionError after a failure)
    // inside one hold of DatasourceCallLock. Every datasource is tried; error gets the text
    // of the last one that failed. A datasource that is not loaded counts as failed.
    bool ConnectAll(std::string& error);
    // Disconnects every datasource whose Connect succeeded (a connection that fails, is
    // cancelled or never got a refresh thread must not stay held by a plug-in, which would
    // keep its first parameters for a later Connect of that name).
    void DisconnectAll();
    void AddDatasourceConnection(std::unique_ptr<TDatasourceConnection> connection);
    TDatasourceConnection* GetDatasourceConnection(int index) const;
    // Searched last to first; null when none serves that datasource.
    TDatasourceConnection* FindDatasourceConnection(const std::string& datasourceName) const;
    int DatasourceConnectionCount() const;
    // Creates and starts the refresh thread (GUI thread, after a successful ConnectAll).
    void StartRefreshThread(TRefreshTiming timing = {});
    // The refresh thread was given up inside a plug-in call: the connection must be kept.
    bool RefreshThreadGivenUp() const { return givenUp_; }
    // A running component refresh is to stop (the refresh thread's AbortRequest). Any thread.
    bool ComponentRefreshAborted() const;
    // Hands both group lists over and empties them (the refresh thread, after a cycle).
    void TakeGroupLists(std::vector<TMetric*>& pending, std::vector<TMetric*>& leaders);

    // ILiveConnectionPort
    std::string GetName() const override { return Name; }
    std::uint64_t GetConnectionSerial() const override { return Serial; }
    int GetCycleCounter() const override;
    std::int64_t GetSteadyMs() const override;
    bool GetConnectionRefreshRequest() const override;
    bool GetRefreshInProgress() const override { return RefreshInProgress; }
    IHistoryPort* GetHistoryData() const override;
    void AddGroupLeader(TMetric* parent) override;
    void AddPendingGroupMetric(TMetric* sub) override;
    void ForgetGroupMetric(TMetric* metric) override;
    std::vector<IHolderPort*> GetComponents() const override;

private:
    friend bool StopRefreshThread(TLiveConnection& live);

    mutable std::mutex groupLock_; // the two group lists: refresh thread and GUI thread
    bool givenUp_ = false;
};

// The program's live connections, in the order they were made.
class TLiveConnectionList {
public:
    TLiveConnectionList() = default;
    TLiveConnectionList(const TLiveConnectionList&) = delete;
    TLiveConnectionList& operator=(const TLiveConnectionList&) = delete;

    void Add(std::unique_ptr<TLiveConnection> live);
    // Takes the connection out of the list and hands it back (null when it is not listed).
    std::unique_ptr<TLiveConnection> Remove(TLiveConnection* live);
    // Exact comparison, first to last; null when none.
    TLiveConnection* Find(const std::string& name) const;
    int Count() const;
    // The listed connections, first to last (valid while none is removed).
    std::vector<TLiveConnection*> Items() const;
    // Visits each listed connection, first to last, with the list locked.
    void ForEach(const std::function<void(TLiveConnection&)>& visit) const;
    // Stops every refresh thread and frees every connection, last first.
    void Clear();

private:
    mutable TLock lock_;
    std::vector<std::unique_ptr<TLiveConnection>> items_;
};

TLiveConnectionList& LiveConnections();

// The live connection of that name (exact comparison); null when none.
TLiveConnection* FindLiveConnection(const std::string& name);
// True when a live connection of that package exists.
bool IsPackageConnected(const std::string& packageName);
// The package's pages file: the "pag" file of its pack in its folder under "Packages".
void PackagePagesFileName(const TLiveConnection& live, std::string& fileName);
std::string PackagePagesFile(const std::string& package);

// Frees a live connection whose refresh thread has ended. One whose refresh thread was given
// up inside a plug-in call is kept for the rest of the run instead: that thread may still
// reach it, its holders and its metrics.
void FreeLiveConnection(std::unique_ptr<TLiveConnection> live);

} // namespace zt
