#pragma once
// The alarm engine as the metric model uses it: finding a metric's alarms, testing a reading
// against them, and forgetting a metric that goes away.
namespace zt {

class TMetric;
class ILiveConnectionPort;

class IAlarmPort {
public:
    virtual ~IAlarmPort() = default;
    // Fills metric.Alarms with the metric-value alarms that cover the metric.
    virtual void LinkMetricAlarms(TMetric& metric) = 0;
    // Tests one reading against the metric's alarm conditions; what fires is logged and its
    // actions queued on the connection. Runs in the refresh thread inside the holder's lock.
    virtual void CheckAlarmConditions(ILiveConnectionPort& connection, TMetric& metric,
                                      double time, float value) = 0;
    // The metric is being destroyed: under AlarmListLock, take it out of every alarm in
    // metric.Alarms and clear it from every alarm-log entry that refers to it.
    virtual void UnlinkMetric(TMetric& metric) = 0;
};

// The registered alarm engine; null while none is (a metric then has no alarms).
IAlarmPort* AlarmPort();
void SetAlarmPort(IAlarmPort* port);

} // namespace zt
