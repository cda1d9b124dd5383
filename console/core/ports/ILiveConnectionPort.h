#pragma once
// What the metric model reads and asks of the live connection that serves a component:
// its name, the refresh thread's counters and flags, its history store and the two lists
// that bind new instance sub-metrics of history groups after a cycle.
#include <cstdint>
#include <string>
#include <vector>

namespace zt {

class TMetric;
class IHistoryPort;
class IHolderPort;

// A number for a new live connection, unique for the run (any thread).
std::uint64_t NewConnectionSerial();

class ILiveConnectionPort {
public:
    virtual ~ILiveConnectionPort() = default;
    virtual std::string GetName() const = 0;
    // Which connecting this is: a number no other live connection of the run has had (from
    // NewConnectionSerial), so state kept for a connection's counters starts anew when the
    // user connects again under the same name.
    virtual std::uint64_t GetConnectionSerial() const = 0;
    // The refresh thread's count of refresh calls (starts at 1); a metric records history
    // and checks alarms at most once per count.
    virtual int GetCycleCounter() const = 0;
    // Milliseconds on the refresh thread's steady clock (the one its cycles are timed on), for
    // spans that must not follow changes of the wall clock.
    virtual std::int64_t GetSteadyMs() const = 0;
    // The after-connect refresh request is running: metrics count their readings against
    // INITIAL-REFRESHES-ON-CONNECTION.
    virtual bool GetConnectionRefreshRequest() const = 0;
    // A requested component refresh is running.
    virtual bool GetRefreshInProgress() const = 0;
    // The connection's history store; null when the connection has none.
    virtual IHistoryPort* GetHistoryData() const = 0;
    // GroupLeaders: "<All Instances>" group masters whose new sub-metrics became masters
    // (each added once).
    virtual void AddGroupLeader(TMetric* parent) = 0;
    // PendingGroupMetrics: new sub-metrics to be bound to their master's instance after the cycle.
    virtual void AddPendingGroupMetric(TMetric* sub) = 0;
    // A metric is being destroyed: it leaves both lists.
    virtual void ForgetGroupMetric(TMetric* metric) = 0;
    // Every widget holder of every datasource connection, in their order.
    virtual std::vector<IHolderPort*> GetComponents() const = 0;
};

} // namespace zt
