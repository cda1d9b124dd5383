/*
 * Takes datasource readings into metrics and keeps the metric state that those readings need.
 * AcceptValues and AcceptValue route each value into TakeReading, which counts warm-up refreshes,
 * grades the reading by its band's severity, runs the alarm check at most once per connection
 * cycle, and stores the value. SyncInstances keeps an "<All Instances>" metric's sub-metrics in
 * step with the instance names, and CopySettingsToInstance seeds each new one. GrowBounds and
 * RefreshBoundsFromDatasource keep Min and Max usable, while IsMetricShown and ClearAlarmLinks
 * search the metrics of the connection's holders.
 */
#include "console/core/MetricFuncts.h"

#include "console/core/DatasourceCalls.h"
#include "console/core/HistoryIds.h"
#include "console/core/MiscFuncts.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/IAlarmPort.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/ILiveConnectionPort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_set>

namespace zt {

namespace {

// IsMetricShown takes this instance text to mean no instance and matches it against an empty
// Instance.
const char kNotAvailable[] = "N/A";

// An "<All Instances>" metric read from a file may not have its list yet.
void EnsureInstanceList(TMetric* parent) {
    // The list gets no component of its own, and it is linked back to its parent before any
    // sub-metric is added.
    if (!parent->Instances) {
        parent->Instances = std::make_unique<TMetrics>(nullptr);
        parent->Instances->ParentMetric = parent;
    }
}

// The component's connection serves the reading; the routines' own one stands in for a
// component that has none. refresh, when given, knows it already.
ILiveConnectionPort* ConnectionOf(IHolderPort* component, ILiveConnectionPort* fallback,
                                  TReadingTime* refresh = nullptr) {
    // The refresh's recorded connection comes first, then the component's own. With neither, the
    // fallback is used, and that may be null too.
    ILiveConnectionPort* connection = refresh     ? refresh->FactsOf(component).Connection
                                      : component ? component->GetLiveConnection()
                                                  : nullptr;
    return connection ? connection : fallback;
}

// Calls visit on each metric in the lists of the connection's holders of that dataset and
// object until one call answers true; answers whether one did.
bool AnyHolderMetric(const ILiveConnectionPort* connection, const std::string& dataset,
                     const std::string& object, const std::function<bool(TMetric&)>& visit) {
    if (!connection)
        return false;
    for (IHolderPort* holder : connection->GetComponents()) {
        // Null holders, holders without a list, and holders of another dataset or object are
        // skipped. Names are compared exactly.
        TMetrics* metrics = holder ? holder->GetMetrics() : nullptr;
        if (!metrics || holder->GetDataset() != dataset || holder->GetAObject() != object)
            continue;
        for (int i = 0; i < metrics->Count(); ++i)
            if (visit(*metrics->Get(i)))
                return true;
    }
    return false;
}

// The sub-metrics are already the instances, one each in their order: what every refresh of a
// steady list finds, so it costs no set of the names.
bool SubsMatch(const TMetric& parent, const TMetrics& subs,
               const std::vector<std::string>& instanceNames) {
    // Order counts. For names {"a","b"}, subs a,b bearing the parent's name match, but subs b,a do
    // not.
    if (subs.Count() != static_cast<int>(instanceNames.size()))
        return false;
    for (int i = 0; i < subs.Count(); ++i) {
        const TMetric& sub = *subs.Get(i);
        if (sub.Instance != instanceNames[static_cast<size_t>(i)] || sub.Name != parent.Name)
            return false;
    }
    return true;
}

// The alarms check a counter's reading as read: each component clamps a value to its own
// bounds to show it, so the clamped value would depend on which component came first.
std::optional<float> CheckedReading(const TMetric& metric, const QVariant& value) {
    // Only a reading that parses is checked. When the metric has an answered number, that number
    // replaces the reading's own.
    std::optional<float> number = AlarmReadingNumber(value);
    if (number && metric.AnsweredNumber)
        number = AlarmReadingNumber(QVariant(*metric.AnsweredNumber));
    return number;
}

} // namespace

std::optional<float> AlarmReadingNumber(const QVariant& value) {
    std::optional<double> number;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        number = ParseReal(value.toString().toStdString());
    } else {
        bool converts = false;
        const double answer = value.toDouble(&converts);
        if (converts)
            number = RealIn(answer, {-HUGE_VAL, HUGE_VAL});
    }
    if (!number)
        return std::nullopt;
    return static_cast<float>(HeldTo(*number, AlarmReadingRange, 0));
}

// Values pair with instance names by position, and the shorter vector sets the count. A missing
// band index becomes -1, and a name with no sub-metric drops its value. Sub-metrics are graded
// against the parent's thresholds and tested for grouping as the parent.
void TMetricFuncts::AcceptValues(IHolderPort* component, TMetric* metric,
                                 const TThresholds& thresholds, bool valid,
                                 const std::vector<QVariant>& values,
                                 const std::vector<std::string>& instanceNames,
                                 const std::vector<int>& bandIndexes) {
    if (!metric->AllInstances) {
        // An empty vector gives an invalid QVariant and band -1.
        AcceptValue(component, metric, valid, values.empty() ? QVariant() : values.front(),
                    bandIndexes.empty() ? -1 : bandIndexes.front());
        return;
    }
    // No list yet means SyncInstances has not run for this metric, so the readings are dropped.
    if (!metric->Instances)
        return;
    ILiveConnectionPort* connection =
        ConnectionOf(component ? component : metric->Component(), Connection);
    const size_t count = std::min(values.size(), instanceNames.size());
    for (size_t i = 0; i < count; ++i) {
        TMetric* sub = metric->Instances->Find(metric->Name, instanceNames[i]);
        if (sub)
            TakeReading(connection, sub, *metric, thresholds, valid, values[i],
                        i < bandIndexes.size() ? bandIndexes[i] : -1);
    }
}

void TMetricFuncts::AcceptValue(IHolderPort* component, TMetric* metric, bool valid,
                                const QVariant& value, int bandIndex, TReadingTime* time) {
    // An all-instances parent takes its values only through AcceptValues.
    if (metric->AllInstances)
        return;
    TakeReading(ConnectionOf(component ? component : metric->Component(), Connection, time),
                metric, *metric, metric->Thresholds, valid, value, bandIndex, time);
}

// One reading of one (sub-)metric. groupSubject decides the group test: the metric itself,
// or for a sub-metric its parent; the cycle marker is always the metric's HistoryMaster's.
void TMetricFuncts::TakeReading(ILiveConnectionPort* connection, TMetric* metric,
                                const TMetric& groupSubject, const TThresholds& bands,
                                bool valid, const QVariant& value, int bandIndex,
                                TReadingTime* readingTime) {
    // The on-connection count is in force while the connection asks for its connection refresh.
    // The counter is raised before the test, so a count of 2 skips the first reading and takes the
    // second.
    const bool afterConnect = connection && connection->GetConnectionRefreshRequest();
    const unsigned countInForce =
        afterConnect ? metric->InitialRefreshesOnConnection : metric->InitialRefreshes;
    ++metric->RefreshCount;
    if (metric->RefreshCount < countInForce)
        return;

    std::uint8_t severity = 0;
    const TDateTime time = readingTime ? readingTime->Get() : Now();
    // Invalid and textual readings keep severity 0 and skip the alarm check.
    const bool graded = valid && !metric->Textual;
    if (graded && bandIndex >= 0 && bandIndex < bands.Count())
        severity = bands.Get(bandIndex).Severity;
    // Most metrics have no alarm: the refresh threads would take turns at the program-wide
    // lock value by value only to find that out again.
    if (graded && !metric->AlarmsQuiet.load(std::memory_order_relaxed)) {
        TAlarmListHold hold;
        // Links are made once under the hold. Once linking finds no alarm, AlarmsQuiet makes later
        // readings skip the hold.
        if (!metric->AlarmsLinked) {
            LinkMetricAlarms(metric);
            metric->AlarmsLinked = true;
        }
        if (metric->Alarms.empty())
            metric->AlarmsQuiet.store(true, std::memory_order_relaxed);
        // The check uses InitialRefreshes whichever count is in force, and it is strict. With 2,
        // the second reading is stored but only the third is checked.
        const bool checks = !metric->Alarms.empty() &&
                            metric->RefreshCount > metric->InitialRefreshes && connection;
        const std::optional<float> number =
            checks ? CheckedReading(*metric, value) : std::nullopt; // only a check needs it
        if (number) {
            const int counter = connection->GetCycleCounter();
            TMetric& marker = *metric->HistoryMaster;
            // A metric acting for its group is checked once per cycle, judged by the marker's
            // counter. Otherwise the check runs only while a refresh is in progress.
            if (groupSubject.ActsForGroup()) {
                if (marker.LastAlarmCycle != counter) {
                    CheckAlarmConditions(metric, time, *number);
                    (metric->IsInstance ? marker : *metric).LastAlarmCycle = counter;
                }
            } else if (connection->GetRefreshInProgress() && marker.LastAlarmCycle != counter) {
                CheckAlarmConditions(metric, time, *number);
                marker.LastAlarmCycle = counter;
            }
        }
    }
    // Without history, only the latest reading's time, value and severity are kept, and AddSample
    // is not called.
    if (metric->RecordHistory) {
        metric->History.AddSample(value, severity, time, readingTime);
    } else {
        metric->History.Time = time;
        metric->History.Value = value;
        metric->History.Severity = severity;
    }
    metric->SetHasValue(true);
}

void TMetricFuncts::SyncInstances(TMetric* parent, const std::vector<std::string>& instanceNames) {
    EnsureInstanceList(parent);
    TMetrics& subs = *parent->Instances;
    // The steady case returns here. Otherwise subs that bear another name or an unlisted instance
    // are deleted, going backwards so the indexes still to visit stay valid.
    if (SubsMatch(*parent, subs, instanceNames))
        return;
    const std::unordered_set<std::string> names(instanceNames.begin(), instanceNames.end());
    for (int i = subs.Count() - 1; i >= 0; --i) {
        const TMetric* sub = subs.Get(i);
        const bool named = names.count(sub->Instance) != 0;
        if (sub->Name != parent->Name || !named)
            subs.Delete(i, true);
    }
    ILiveConnectionPort* connection = ConnectionOf(parent->Component(), Connection);
    // Missing instances are appended in list order. Find also stops a name listed twice from being
    // added twice.
    for (const std::string& name : instanceNames) {
        if (subs.Find(parent->Name, name))
            continue;
        auto* sub = new TMetric;
        CopySettingsToInstance(parent, sub, name);
        // For a grouped parent that leads its own group, each new sub is its own master and the
        // parent is registered as leader. Otherwise the sub waits as a pending group metric.
        if (parent->GroupIndex > 0 && connection) {
            if (parent->HistoryMaster == parent) {
                sub->HistoryMaster = sub;
                connection->AddGroupLeader(parent);
            } else {
                connection->AddPendingGroupMetric(sub);
            }
        }
        subs.Add(sub);
    }
}

void TMetricFuncts::CopySettingsToInstance(TMetric* parent, TMetric* sub,
                                           const std::string& instanceName) {
    EnsureInstanceList(parent);
    sub->IsInstance = true;
    // The owner list and its component are set before SetName and SetInstance. The copies that
    // follow then override whatever those setters filled.
    sub->Owner = parent->Instances.get();
    parent->Instances->OwnerComponent = parent->Component();
    sub->SetName(parent->Name);
    sub->SetInstance(instanceName);
    sub->Textual = parent->Textual;
    sub->MinAuto = parent->MinAuto;
    sub->MaxAuto = parent->MaxAuto;
    sub->Min = parent->Min;
    sub->Max = parent->Max;
    sub->MinFromDatasource = parent->MinFromDatasource;
    sub->MaxFromDatasource = parent->MaxFromDatasource;
    // Both bounds start stale, so RefreshBoundsFromDatasource asks for the sub-metric's own bounds
    // on its first pass.
    sub->MinStale = true;
    sub->MaxStale = true;
    sub->ParentIndex = parent->GetIndex();
    sub->InitialRefreshes = parent->InitialRefreshes;
    sub->InitialRefreshesOnConnection = parent->InitialRefreshesOnConnection;
    sub->HasAssistance = parent->HasAssistance;
    sub->RecordHistory = parent->RecordHistory;
    sub->GroupIndex = parent->GroupIndex;
}

// A datasource bound that has not answered is no bound: until it does, it follows the values
// as an automatic one, so that a scale drawn from it holds them.
void TMetricFuncts::GrowBounds(TMetric* metric, double value) {
    // For example, with Max 100 and MaxAuto set, a value of 150 makes Max 150. With Min 0 known
    // and MinAuto off, a value of -5 leaves Min unchanged.
    if ((metric->MinAuto || metric->MinUnknown()) && value < metric->Min)
        metric->Min = static_cast<float>(value);
    if ((metric->MaxAuto || metric->MaxUnknown()) && value > metric->Max)
        metric->Max = static_cast<float>(value);
}

void TMetricFuncts::RefreshBoundsFromDatasource(TMetric* metric, IHolderPort* component) {
    // A bound is asked for when stale or when the last answer failed. Stale is cleared even on
    // failure, and the unset answered flag brings the question back next pass.
    if (metric->MaxFromDatasource && (metric->MaxStale || !metric->MaxAnswered)) {
        RefreshBound(metric, component, true);
        metric->MaxStale = false;
    }
    if (metric->MinFromDatasource && (metric->MinStale || !metric->MinAnswered)) {
        RefreshBound(metric, component, false);
        metric->MinStale = false;
    }
}

void TMetricFuncts::RefreshBound(TMetric* metric, IHolderPort* component, bool maximum) {
    ILiveConnectionPort* connection = ConnectionOf(component, Connection);
    // component is dereferenced, so callers must pass one. A component without a connection gets
    // an empty connection name.
    const TCallSite site{component->GetDatasourceName(), connection ? connection->GetName() : "",
                         component->GetDataset(), component->GetAObject(), TMiscFuncts(connection)};
    // A failed read leaves the bound as it was.
    if (const std::optional<double> bound = ReadMetricBound(site, *metric, maximum))
        (maximum ? metric->Max : metric->Min) = static_cast<float>(*bound);
}

std::optional<double> ReadMetricBound(const TCallSite& site, TMetric& metric, bool maximum) {
    bool& answered = maximum ? metric.MaxAnswered : metric.MinAnswered;
    bool& logged = maximum ? metric.MaxFailureLogged : metric.MinFailureLogged;
    TCallSite asked = site;
    if (logged)
        asked.Log.reset(); // a bound that keeps failing would write the same line every cycle
    std::string error;
    const std::optional<double> bound = ReadBound(asked, metric.Name, metric.Instance, maximum, error);
    answered = bound.has_value();
    // The first failure is logged and sets logged. Later failures are asked without a log, and a
    // success clears logged, so the next failure is logged again.
    logged = !answered && (logged || asked.Log.has_value());
    return bound;
}

// A sub-metric shows its parent's metric: it has the parent's name, so the catalogue gives it
// the parent's display name.
bool TMetricFuncts::IsMetricShown(const std::string& dataset, const std::string& object,
                                  const std::string& displayName,
                                  const std::string& instance) const {
    const std::string wanted = instance == kNotAvailable ? "" : instance;
    return AnyHolderMetric(Connection, dataset, object, [&](const TMetric& metric) {
        if (metric.DisplayName != displayName)
            return false;
        if (metric.Instance == wanted)
            return true;
        // An all-instances metric also counts as shown when any listed sub-metric has the wanted
        // instance.
        return metric.AllInstances &&
               HistoryIds().AnyListedInstance(
                   metric, [&](const TMetric& sub) { return sub.Instance == wanted; });
    });
}

void TMetricFuncts::ClearAlarmLinks(const std::string& dataset, const std::string& object,
                                    const std::string& displayName) const {
    TAlarmListHold hold;
    // The visitor always answers false, so every matching metric in every holder, and each of its
    // sub-metrics, loses its links under one hold.
    AnyHolderMetric(Connection, dataset, object, [&](TMetric& metric) {
        if (metric.DisplayName != displayName)
            return false;
        metric.ForgetAlarmLinks();
        if (metric.AllInstances)
            HistoryIds().AnyListedInstance(metric, [](TMetric& sub) {
                sub.ForgetAlarmLinks();
                return false;
            });
        return false;
    });
}

void TMetricFuncts::LinkMetricAlarms(TMetric* metric) {
    // Without an alarm port nothing is linked. The caller still marks the metric linked.
    if (IAlarmPort* alarms = AlarmPortOrNull())
        alarms->LinkMetricAlarms(*metric);
}

void TMetricFuncts::CheckAlarmConditions(TMetric* metric, TDateTime time, float value) {
    IAlarmPort* alarms = AlarmPortOrNull();
    ILiveConnectionPort* connection = ConnectionOf(metric->Component(), Connection);
    // The check is skipped when there is no alarm port or no connection. The connection's steady
    // time goes along with the reading.
    if (alarms && connection)
        alarms->CheckAlarmConditions(*connection, *metric, time, connection->GetSteadyMs(), value);
}

} // namespace zt
