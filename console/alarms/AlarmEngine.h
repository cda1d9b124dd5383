#pragma once
// The alarm engine: the program's alarm list and alarm log, and the alarm side of the
// monitoring core (IAlarmPort): linking a metric to the metric-value alarms that watch it,
// testing its readings against them, forgetting a metric that goes away, and collecting and
// logging the lost- and restored-connection alarms of a connection. It also keeps the totals
// of fired alarms that the main window's counters show.
//
// Threads: the refresh threads call the port with AlarmListLock held (the engine takes it
// again, re-entrantly, so every entry point holds it); nothing here takes a holder's lock or
// DatasourceCallLock. The totals belong to the GUI thread.
#include "console/alarms/AlarmLog.h"
#include "console/alarms/Alarms.h"
#include "console/core/ports/IAlarmPort.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zt {

class IHolderPort;

class TAlarmEngine final : public IAlarmPort {
public:
    // Registers itself as the program's alarm port.
    TAlarmEngine();
    // Unregisters itself and unlinks every alarm and log entry from the metrics, so metrics
    // that outlive it keep no reference into it. Refresh threads must have ended.
    ~TAlarmEngine() override;
    TAlarmEngine(const TAlarmEngine&) = delete;
    TAlarmEngine& operator=(const TAlarmEngine&) = delete;

    TAlarms Alarms;
    TAlarmLog AlarmLog;
    // Alarms fired since start: low, medium, high (GUI thread).
    std::array<std::uint32_t, 3> AlarmTotals{};
    // Runs after AddToAlarmTotals changed a total (GUI thread): the counters repaint.
    std::function<void()> OnTotalsChanged;

    // IAlarmPort
    void LinkMetricAlarms(TMetric& metric) override;
    void CheckAlarmConditions(ILiveConnectionPort& connection, TMetric& metric, double time,
                              std::int64_t steadyMs, float value) override;
    void UnlinkMetric(TMetric& metric) override;
    std::vector<TAlarm*> CollectConnectionAlarms(TLiveConnection& connection, int kind) override;
    void AddToAlarmLog(const std::string& connection, const std::string& message, TAlarm* alarm,
                       TMetric* metric, double time) override;
    void AddToAlarmTotals(const std::array<std::uint32_t, 3>& counts) override;

    // The sentence logged when a metric-value alarm fires, e.g.
    // "Metric 'Processor/% Processor Time (_Total)' was greater than 90% for 5 minutes."
    static std::string FiringMessage(const TAlarm& alarm, const std::string& objectName,
                                     const TMetric& metric);
    // v against the alarm's limit, both as 32-bit floats; NotSet is never true.
    static bool ConditionHolds(TAlarmConditionType condition, float value, float limit);
    // At least span has passed from sinceMs to nowMs, both on the steady clock.
    static bool SpanHasPassed(std::int64_t sinceMs, std::int64_t nowMs, TPackedTimeSpan span);
    // The metric-value alarm watches this metric of that holder and connection.
    static bool Watches(const TAlarm& alarm, const IHolderPort& holder, const TMetric& metric,
                        const std::string& connectionName, const std::string& packageName);

    // The key of the counter the metric reads on the connection: one for every component that
    // shows that counter (its datasource, dataset, object, metric and instance), and a new one
    // for each connecting. AlarmListLock held.
    int CounterKey(const ILiveConnectionPort& connection, const IHolderPort* holder,
                   const TMetric& metric);

private:
    // One reading of one counter, as the alarms check it.
    struct TCheckedReading {
        int Key;   // CounterKey
        int Cycle; // the connection's refresh count
        TDateTime Now;
        std::int64_t SteadyMs;
        float Value;
    };
    struct TCounter {
        std::uint64_t Serial;
        std::string Datasource, Dataset, Object, Metric, Instance;
        auto operator<=>(const TCounter&) const = default;
    };

    void CheckOne(TAlarm& alarm, const std::string& connectionName, const std::string& objectName,
                  TMetric& metric, const TCheckedReading& reading);

    std::map<TCounter, int> counterKeys_; // under AlarmListLock
};

} // namespace zt
