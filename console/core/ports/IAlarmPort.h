#pragma once
// The alarm engine as the monitoring core uses it: finding a metric's alarms, testing a
// reading against them, forgetting a metric that goes away, and logging the lost- and
// restored-connection alarms of a live connection.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zt {

class TAlarm;
class TMetric;
class TLiveConnection;
class ILiveConnectionPort;

// Alarm kinds of the connection alarms.
inline constexpr int AlarmKindLostConnection = 2;
inline constexpr int AlarmKindRestoredConnection = 3;

class IAlarmPort {
public:
    virtual ~IAlarmPort() = default;
    // Fills metric.Alarms with the metric-value alarms that cover the metric.
    virtual void LinkMetricAlarms(TMetric& metric) = 0;
    // Tests one reading against the metric's alarm conditions; what fires is logged and its
    // actions queued on the connection. Runs in the refresh thread inside the holder's lock.
    // time is the wall clock's (what the log shows); steadyMs the connection's steady clock
    // (ILiveConnectionPort::GetSteadyMs), on which "held for a time" is measured, so setting
    // the wall clock back or forward neither delays nor hastens an alarm.
    virtual void CheckAlarmConditions(ILiveConnectionPort& connection, TMetric& metric,
                                      double time, std::int64_t steadyMs, float value) = 0;
    // The metric is being destroyed: under AlarmListLock, take it out of every alarm in
    // metric.Alarms and clear it from every alarm-log entry that refers to it.
    virtual void UnlinkMetric(TMetric& metric) = 0;

    // With AlarmListLock held (refresh thread): the enabled alarms of kind (2 lost, 3 restored
    // connection), in list order, that cover the connection: package-wide ones of its package
    // and individual ones that name it.
    virtual std::vector<TAlarm*> CollectConnectionAlarms(TLiveConnection& connection,
                                                         int kind) = 0;
    // With AlarmListLock held: one alarm-log entry (metric null for a connection alarm). It
    // raises the connection's NewAlarmCounts, queues the alarm's actions on its
    // AlarmActionsStack and sets its refresh thread's AlarmActionsPending.
    virtual void AddToAlarmLog(const std::string& connection, const std::string& message,
                               TAlarm* alarm, TMetric* metric, double time) = 0;
    // GUI thread: adds a connection's newly fired alarms (low, medium, high) to the totals.
    virtual void AddToAlarmTotals(const std::array<std::uint32_t, 3>& counts) = 0;
};

// The registered alarm engine; null while none is (a metric then has no alarms).
IAlarmPort* AlarmPortOrNull();
void SetAlarmPort(IAlarmPort* port);

} // namespace zt
