/*
 * Implements the alarm side of the monitoring core. LinkMetricAlarms ties a metric to every
 * metric-value alarm that Watches it, and keeps two mirrored lists: the metric's Alarms and the
 * alarm's LinkedMetrics. UnlinkMetric undoes both lists and clears the log's pointers to the
 * metric. CheckAlarmConditions turns one reading into a TCheckedReading keyed by CounterKey and
 * the connection's cycle. CheckOne then keeps each alarm's per-counter status in its StatusList,
 * applies the time-based and trigger-once rules, and logs a firing through AlarmLog.Add. The
 * methods that walk or change alarm lists take TAlarmListHold first.
 */
#include "console/alarms/AlarmEngine.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/ILiveConnectionPort.h"

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

// The holder whose metric this is: its own, or for an instance sub-metric its parent's.
IHolderPort* HolderOf(const TMetric& metric) {
    // A metric's own component comes first; only a metric without one falls back to its parent's,
    // and a metric with neither gives null.
    if (IHolderPort* holder = metric.Component())
        return holder;
    const TMetric* parent = metric.Parent();
    return parent ? parent->Component() : nullptr;
}

std::string PackageOf(const ILiveConnectionPort& connection) {
    // A port that is itself a TLiveConnection answers directly; otherwise the live connection is
    // looked up by name, and an unknown name gives an empty package name.
    if (const auto* live = dynamic_cast<const TLiveConnection*>(&connection))
        return live->PackageName;
    const TLiveConnection* live = FindLiveConnection(connection.GetName());
    return live ? live->PackageName : std::string();
}

bool NoInstance(const std::string& instance) {
    // An empty instance and NotAvailableInstance both mean "no instance" when matching an alarm.
    return instance.empty() || instance == NotAvailableInstance;
}

const char* ConditionText(TAlarmConditionType condition) {
    switch (condition) {
    case TAlarmConditionType::GreaterThan: return " was greater than ";
    case TAlarmConditionType::LessThan: return " was less than ";
    case TAlarmConditionType::EqualTo: return " was equal to ";
    case TAlarmConditionType::GreaterThanOrEqualTo: return " was greater than or equal to ";
    case TAlarmConditionType::LessThanOrEqualTo: return " was less than or equal to ";
    // NotSet or any unknown condition gives a single space, so the metric name and the limit stay
    // apart in the message.
    default: return " ";
    }
}

template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
    // Linear search, so a pointer already in the list is never added twice.
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

} // namespace

TAlarmEngine::TAlarmEngine() { SetAlarmPort(this); }

TAlarmEngine::~TAlarmEngine() {
    // Only clears the port if it still points here, so a registration made by another engine is
    // not wiped.
    if (AlarmPortOrNull() == this)
        SetAlarmPort(nullptr);
    TAlarmListHold hold;
    // Clearing destroys each TAlarm, and its destructor removes it from its linked metrics'
    // Alarms; the log is then freed.
    Alarms.Clear(); // each alarm leaves its metrics' Alarms
    AlarmLog.Clear();
}

// ---- Linking -------------------------------------------------------------------------------

bool TAlarmEngine::Watches(const TAlarm& alarm, const IHolderPort& holder, const TMetric& metric,
                           const std::string& connectionName, const std::string& packageName) {
    const TMetricRecord& watched = alarm.MetricRecord;
    // Connection coverage and the dataset, object and metric names must all match before the
    // instance is looked at.
    if (!alarm.Connections.Covers(connectionName, packageName) ||
        watched.Dataset != holder.GetDataset() || watched.Object != holder.GetAObject() ||
        watched.Metric != metric.DisplayName)
        return false;
    if (!metric.IsInstance)
        return NoInstance(watched.Instance) || watched.Instance == metric.Instance;
    // An instance metric, e.g. "_Total", matches an alarm naming "_Total" or AllInstancesName, and
    // never one without an instance.
    return !NoInstance(watched.Instance) &&
           (watched.Instance == metric.Instance || watched.Instance == AllInstancesName);
}

void TAlarmEngine::LinkMetricAlarms(TMetric& metric) {
    TAlarmListHold hold;
    IHolderPort* holder = HolderOf(metric);
    // Textual metrics and those of information objects are never watched.
    if (!holder || metric.Textual || holder->GetIsInformationObject())
        return;
    const ILiveConnectionPort* connection = holder->GetLiveConnection();
    // Without a live connection there is no name or package to match Covers against, so nothing is
    // linked.
    if (!connection)
        return;
    const std::string name = connection->GetName();
    const std::string package = PackageOf(*connection);
    for (int i = 0; i < Alarms.Count(); ++i) {
        TAlarm* alarm = Alarms.Get(i);
        if (alarm->Kind != atMetricValue || !Watches(*alarm, *holder, metric, name, package))
            continue;
        // Skipping alarms already linked lets this run again for the same metric without
        // duplicating entries.
        if (std::find(metric.Alarms.begin(), metric.Alarms.end(), alarm) != metric.Alarms.end())
            continue;
        // Both sides are filled together; UnlinkMetric and TAlarm::UnlinkMetrics each rely on the
        // other side holding the matching pointer.
        metric.Alarms.push_back(alarm);
        AddOnce(alarm->LinkedMetrics, &metric);
    }
}

void TAlarmEngine::UnlinkMetric(TMetric& metric) {
    TAlarmListHold hold;
    for (TAlarm* alarm : metric.Alarms) {
        if (!alarm)
            continue;
        auto& linked = alarm->LinkedMetrics;
        // Removes every occurrence of this metric from the alarm's list.
        linked.erase(std::remove(linked.begin(), linked.end(), &metric), linked.end());
    }
    metric.Alarms.clear();
    // Log entries keep their text but stop pointing at a metric that is going away.
    AlarmLog.ForgetMetric(&metric);
}

// ---- Checking ------------------------------------------------------------------------------

bool TAlarmEngine::ConditionHolds(TAlarmConditionType condition, float value, float limit) {
    switch (condition) {
    case TAlarmConditionType::GreaterThan: return value > limit;
    case TAlarmConditionType::LessThan: return value < limit;
    // Exact float equality: a limit of 90 matches only a reading that is exactly 90.0f.
    case TAlarmConditionType::EqualTo: return value == limit;
    case TAlarmConditionType::GreaterThanOrEqualTo: return value >= limit;
    case TAlarmConditionType::LessThanOrEqualTo: return value <= limit;
    default: return false;
    }
}

bool TAlarmEngine::SpanHasPassed(std::int64_t sinceMs, std::int64_t nowMs, TPackedTimeSpan span) {
    // The span is converted to days, then to milliseconds, and rounded. For example, a span worth
    // 0.25 days needs a gap of at least a quarter of MsPerDay, rounded to a whole millisecond.
    return nowMs - sinceMs >= std::llround(TimeSpanToDays(span) * MsPerDay);
}

std::string TAlarmEngine::FiringMessage(const TAlarm& alarm, const std::string& objectName,
                                        const TMetric& metric) {
    std::string message = "Metric '" + objectName + "/" + metric.DisplayName;
    // The instance appears in parentheses only when there is one; the suffix (e.g. "%") follows
    // the limit directly.
    if (!metric.Instance.empty())
        message += " (" + metric.Instance + ")";
    message += "'";
    message += ConditionText(alarm.Condition);
    message += AlarmValueText(alarm.Value) + metric.Suffix;
    if (alarm.TimeBased)
        message += " for " + TimeSpanText(alarm.Time);
    return message + ".";
}

int TAlarmEngine::CounterKey(const ILiveConnectionPort& connection, const IHolderPort* holder,
                             const TMetric& metric) {
    // Serial comes first in the key, so the same counter read on a later connecting gets a new
    // key, and with it a fresh status in every alarm.
    TCounter counter{connection.GetConnectionSerial(), {}, {}, {}, metric.Name, metric.Instance};
    // Without a holder, the datasource, dataset and object stay empty, and the key rests on
    // serial, metric name and instance alone.
    if (holder) {
        counter.Datasource = holder->GetDatasourceName();
        counter.Dataset = holder->GetDataset();
        counter.Object = holder->GetAObject();
    }
    const int next = static_cast<int>(counterKeys_.size()) + 1;
    // try_emplace keeps an existing number. So the first counter seen gets 1, a second distinct
    // one gets 2, and the first seen again still gets 1.
    return counterKeys_.try_emplace(std::move(counter), next).first->second;
}

// Components that show the same counter (two pages, a list's instance and a text, an
// "<All Instances>" metric and one of its instances) each hand over the cycle's reading; it
// is one reading, so the first of them is checked and the others of that cycle are not.
void TAlarmEngine::CheckAlarmConditions(ILiveConnectionPort& connection, TMetric& metric,
                                        double time, std::int64_t steadyMs, float value) {
    TAlarmListHold hold;
    if (metric.Alarms.empty())
        return;
    const IHolderPort* holder = HolderOf(metric);
    const std::string objectName = holder ? holder->GetAObject() : std::string();
    const std::string connectionName = connection.GetName();
    // Built once, so every alarm on the metric checks the same key, cycle and value.
    const TCheckedReading reading{CounterKey(connection, holder, metric),
                                  connection.GetCycleCounter(), time, steadyMs, value};
    for (size_t i = 0; i < metric.Alarms.size(); ++i) {
        TAlarm* alarm = metric.Alarms[i];
        // Null entries are skipped, as are disabled alarms and alarms of any other kind.
        if (alarm && alarm->Enabled && alarm->Kind == atMetricValue)
            CheckOne(*alarm, connectionName, objectName, metric, reading);
    }
}

void TAlarmEngine::CheckOne(TAlarm& alarm, const std::string& connectionName,
                            const std::string& objectName, TMetric& metric,
                            const TCheckedReading& reading) {
    // Status is kept per alarm and per counter key; the first reading creates it unfired, inactive
    // and with Since 0.
    TMetricAndTimerStatusEntry* status = alarm.StatusList.Find(reading.Key);
    if (!status)
        status = alarm.StatusList.Add(reading.Key, false, false, 0);
    // The same key and cycle mean another component already handed over this reading, so it is not
    // checked again.
    if (status->CheckedCycle == reading.Cycle)
        return;
    status->CheckedCycle = reading.Cycle;
    // Judged from the state before this reading. A non-time-based alarm always passes, while a
    // time-based one needs the condition already active and the span gone by since Since; so the
    // first holding reading of a time-based alarm never fires.
    const bool timePassed =
        !alarm.TimeBased ||
        (status->ConditionActive && SpanHasPassed(status->Since, reading.SteadyMs, alarm.Time));
    if (!ConditionHolds(alarm.Condition, reading.Value, alarm.Value)) {
        // Resets the timing, so the full span starts again the next time the condition holds;
        // Fired stays set.
        status->ConditionActive = false;
        return;
    }
    if (!timePassed) {
        if (!status->ConditionActive) {
            // Since is set only at the first holding reading; later ones keep it, so the span runs
            // from the start of the streak.
            status->Since = reading.SteadyMs;
            status->ConditionActive = true;
        }
        return;
    }
    // Fired is never cleared here, so a trigger-once alarm fires once per counter key, even if the
    // condition clears and returns.
    if (alarm.TriggerOnce && status->Fired)
        return;
    // AlarmLog.Add also raises the connection's counts and queues the alarm's actions.
    AlarmLog.Add(connectionName, FiringMessage(alarm, objectName, metric), &alarm, &metric,
                 reading.Now);
    status->Fired = true;
    if (!alarm.TriggerOnce)
        status->Since = reading.SteadyMs;
}

// ---- Connection alarms and publication -----------------------------------------------------

std::vector<TAlarm*> TAlarmEngine::CollectConnectionAlarms(TLiveConnection& connection, int kind) {
    TAlarmListHold hold;
    std::vector<TAlarm*> collected;
    for (int i = 0; i < Alarms.Count(); ++i) {
        TAlarm* alarm = Alarms.Get(i);
        // The kind is compared as a plain int against the alarm's Kind.
        if (alarm->Kind == kind && alarm->Enabled &&
            alarm->Connections.Covers(connection.Name, connection.PackageName))
            collected.push_back(alarm);
    }
    return collected;
}

void TAlarmEngine::AddToAlarmLog(const std::string& connection, const std::string& message,
                                 TAlarm* alarm, TMetric* metric, double time) {
    AlarmLog.Add(connection, message, alarm, metric, time);
}

void TAlarmEngine::AddToAlarmTotals(const std::array<std::uint32_t, 3>& counts) {
    bool changed = false;
    for (size_t i = 0; i < counts.size(); ++i) {
        // Zero counts are skipped, so OnTotalsChanged runs only when at least one total actually
        // rose.
        if (counts[i] == 0)
            continue;
        AlarmTotals[i] += counts[i];
        changed = true;
    }
    if (changed && OnTotalsChanged)
        OnTotalsChanged();
}

} // namespace zt
