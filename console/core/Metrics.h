#pragma once
// The metrics bound to a widget holder: which catalogue metric and instance each one is, its
// display settings, range, threshold bands, last reading, and its links to the history store
// and to alarms. A metric whose instance is "<All Instances>" owns one sub-metric per
// instance of its object.
//
// Ownership: a TMetrics list owns its metrics (Add and Insert take them over, Delete and
// Clear free them); a metric owns its History, Thresholds and Instances.
//
// Threads: a holder's metrics are changed by its connection's refresh thread while that thread
// holds the holder's lock, and by the GUI thread only while that refresh thread is paused.
// History identifiers and group look-ups go through the history-id registry (HistoryIds.h),
// which has a lock of its own.
#include "console/core/DateTime.h"
#include "console/core/Thresholds.h"
#include "console/core/ports/IHistoryPort.h"

#include <QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zt {

class TAlarm; // alarm model (alarms layer); the metric only keeps the links
class IHistoryPort;
class TMetric;
class TMetrics;
class IHolderPort;
class ILiveConnectionPort;

inline constexpr char AllInstancesName[] = "<All Instances>";

// What a holder's connection says for one refresh of the holder, the same at each of its
// readings.
struct THolderRefreshFacts {
    IHolderPort* Holder = nullptr;
    ILiveConnectionPort* Connection = nullptr;
    bool Informational = false;   // an information object's readings record no history
    IHistoryPort* Store = nullptr; // null: no history to record
    int CycleCounter = 0;
    bool RefreshInProgress = false;

    static THolderRefreshFacts Of(IHolderPort* holder);
};

// What the readings of one refresh of a holder share. The time is read from the clock at the
// first that needs it: a holder's few values are taken within microseconds, and a clock read
// costs as much as the rest of a reading. The connection's facts are asked once, not at each
// value through metric, holder and connection. And the history lines are gathered and handed
// to the store in one hold of its guard when the refresh ends (this object goes), which
// leaves them in the store's buffer in the same order as one by one.
// Threads: one object serves one refresh, in the thread that makes it.
class TReadingTime {
public:
    TReadingTime() = default;
    ~TReadingTime(); // hands the lines gathered to their store
    TReadingTime(const TReadingTime&) = delete;
    TReadingTime& operator=(const TReadingTime&) = delete;

    TDateTime Get();
    // Asked of the holder at the first reading, and again only for another holder.
    const THolderRefreshFacts& FactsOf(IHolderPort* holder);
    // A line for store. The value stays in place until the refresh ends: a metric records
    // one line at most per cycle count, and a refresh runs within one count.
    void Record(IHistoryPort* store, const THistoryReading& reading);

private:
    void HandOverLines();

    std::optional<TDateTime> time_;
    std::optional<THolderRefreshFacts> facts_;
    IHistoryPort* store_ = nullptr;
    std::array<THistoryReading, 16> lines_;
    std::size_t lineCount_ = 0;
};

// TMetric::HistoryMaster: reads as the master's TMetric*, and every assignment goes through the
// history-id registry, which keeps each master's followers. A master that goes away thus finds
// the metrics that point at it at once, instead of searching every metric of the run.
class THistoryMasterLink {
public:
    explicit THistoryMasterLink(TMetric* owner) : owner_(owner), master_(owner) {}
    THistoryMasterLink(const THistoryMasterLink&) = delete;
    // Null makes the metric its own master again.
    THistoryMasterLink& operator=(TMetric* master);
    THistoryMasterLink& operator=(const THistoryMasterLink& other) { return *this = other.Get(); }

    TMetric* Get() const { return master_; }
    operator TMetric*() const { return master_; }
    TMetric* operator->() const { return master_; }
    TMetric& operator*() const { return *master_; }

private:
    friend class THistoryIdRegistry;
    TMetric* const owner_;
    // Both written under the registry's lock; the id finds the master's entry without
    // touching the master.
    TMetric* master_;
    int masterId_ = 0; // 0: the owner itself
};

// The last reading of one metric.
class THistory {
public:
    explicit THistory(TMetric* metric) : Metric(metric) {}

    TDateTime Time = 0;
    QVariant Value;
    std::uint8_t Severity = 0; // 0: not graded
    TMetric* Metric;
    bool HasSample = false;
    int SampleCount = 0;

    // Stores a reading and records it in the connection's history store once per refresh
    // count (a history group records once, under its master's identifier). refresh, when
    // given, is the holder's refresh the reading belongs to: its facts serve, and it gathers
    // the line.
    void AddSample(const QVariant& value, std::uint8_t severity, TDateTime time,
                   TReadingTime* refresh = nullptr);
    QVariant GetValue() const { return Value; }
    std::uint8_t GetColorIndex() const { return Severity; }

private:
    void Record(const THolderRefreshFacts& facts, TReadingTime* refresh);
};

class TMetrics {
public:
    // ownerComponent: the holder whose list this is (for an "<All Instances>" metric's
    // instance list: the parent's holder, set when the first sub-metric is made).
    explicit TMetrics(IHolderPort* ownerComponent = nullptr);
    ~TMetrics(); // frees its metrics, last first
    TMetrics(const TMetrics&) = delete;
    TMetrics& operator=(const TMetrics&) = delete;

    IHolderPort* OwnerComponent;
    TMetric* ParentMetric = nullptr; // the "<All Instances>" metric owning this list, if any

    // Both take the metric over, set its Owner and read its catalogue facts again (SetName).
    void Add(TMetric* metric);
    void Insert(TMetric* metric, int index);
    // Removes the metric at index and frees it (answers null), or hands it back when free
    // is false.
    TMetric* Delete(int index, bool free = true);
    void Move(int from, int to);
    void Clear();
    TMetric* Get(int index) const { return items_.at(static_cast<size_t>(index)); }
    // Hints for a refresh cycle about to come (see IHolderPort::PrefetchCycleState): the list
    // itself, and the fields of its metrics that a cycle uses at every value.
    void PrefetchList() const { __builtin_prefetch(items_.data()); }
    void PrefetchMetrics() const;
    int Count() const { return static_cast<int>(items_.size()); }
    int IndexOf(const TMetric* metric) const;
    // The first metric with that Name and Instance; null when none. Any thread holding the
    // list's owner's lock.
    TMetric* Find(const std::string& name, const std::string& instance) const;
    // The first metric with that Name whose instance, framed by the component's instance
    // prefix and suffix, equals label; null when none.
    TMetric* FindByInstanceLabel(const std::string& name, const std::string& label) const;

private:
    void Listed(TMetric* metric);
    void Unlisted(TMetric* metric);
    TMetric* FindListed(const std::string& name, const std::string& instance) const;
    bool Indexed() const;
    void IndexAdded(TMetric* metric, bool atEnd);
    void IndexRemoved(const TMetric* metric);

    std::vector<TMetric*> items_;
    // An "<All Instances>" metric lists one metric per instance, hundreds for a computer's
    // processes, and every refresh finds each of them, some refreshes several times: a long
    // list of instances answers Find from an index of each instance's first metric, kept as
    // metrics come and go and made again after anything else. Names are public fields, so a
    // hit is checked against the metric and a miss asks the list itself.
    mutable std::mutex indexLock_;
    mutable std::unordered_map<std::string, TMetric*> byInstance_;
    mutable bool indexed_ = false;
};

class TMetric {
public:
    TMetric();
    ~TMetric();
    TMetric(const TMetric&) = delete;
    TMetric& operator=(const TMetric&) = delete;

    // A hint: asks memory for the fields below up to LeftAxisText all at once, instead of
    // waiting for each line in turn as a cycle comes to it.
    void PrefetchCycleFields() const;

    // The fields a refresh cycle reads or writes at every value come first, side by side: twenty
    // connections' metrics do not stay in the cache from one cycle to the next, and each line
    // a value touches is a wait for memory.
    std::string Name;         // catalogue key (METRIC ID)
    std::string Instance;     // empty for an object without instances
    bool AllInstances = false;
    bool HasValue = false;
    bool Textual = false;
    bool IsInstance = false;
    bool MinAuto = false, MaxAuto = false;
    bool MinThresholdsOnly = false, MaxThresholdsOnly = false;
    bool MaxStale = false, MinStale = false;
    bool MaxFromDatasource = false, MinFromDatasource = false;
    // The datasource answered the bound the last time it was asked. A bound asked from the
    // datasource that has not answered is no bound: values are taken as read, and it is asked
    // again at the next cycle.
    bool MaxAnswered = false, MinAnswered = false;
    // The bound's failure is in the data-retrieval log: a bound that keeps failing is logged
    // once, and again only after it has answered.
    bool MaxFailureLogged = false, MinFailureLogged = false;
    bool MaxRefreshed = false, MinRefreshed = false;
    std::uint8_t InitialRefreshes = 0, InitialRefreshesOnConnection = 0;
    // True for a new metric: a catalogue metric without BOUNDS keeps it.
    bool RecordHistory = true;
    // Linked, and no alarm watches the metric: its values need not take AlarmListLock. Set by
    // the value intake under that lock; cleared with AlarmsLinked (ForgetAlarmLinks), so a
    // metric that links again takes the lock from its next value on.
    std::atomic<bool> AlarmsQuiet{false};
    float Min = 0, Max = 0;
    // The number the last fetch read, before the component clamped it to its own bounds (empty
    // when it read none): what the alarms check, so that every component showing a counter
    // checks the same reading whatever its bounds.
    std::optional<double> AnsweredNumber;
    std::uint32_t RefreshCount = 0;
    int GroupIndex = 0; // metrics with the same non-zero index share one history
    int LastHistoryCycle = -1; // refresh count of the last reading recorded
    int LastAlarmCycle = -1;   // refresh count of the last alarm check
    TMetrics* Owner = nullptr;
    THistoryMasterLink HistoryMaster{this}; // the group member whose history the group shares;
                                            // itself by default
    const int HistoryId;    // unique per run
    THistory History{this};
    TThresholds Thresholds;
    // What a cycle does not need at every value.
    std::string LeftAxisText; // value-axis caption of the history chart
    std::uint8_t Decimals = 2;
    std::string Format = "0.00";
    std::string DisplayName;
    std::string Suffix;
    int ParentIndex = 0; // a sub-metric's parent's index in the widget's list
    std::unique_ptr<TMetrics> Instances; // sub-metrics of an "<All Instances>" metric
    bool HasAssistance = false;
    std::vector<int> ExtraHistoryIds; // ids of former group masters whose readings are now ours
    std::vector<TAlarm*> Alarms; // linked metric-value alarms (changed under AlarmListLock)
    bool AlarmsLinked = false;

    // Name := key and, when the metric is in a holder's list, its catalogue facts (display
    // name, suffix, type, refresh counts, assistance, axis caption, recording); never the
    // bounds. HasValue becomes false.
    void SetName(const std::string& key);
    void SetDecimals(std::uint8_t decimals);
    // Instance := name (taken over); "<All Instances>" makes the metric expand into sub-metrics.
    void SetInstance(std::string name);
    void SetAllInstances(bool allInstances);
    // A sub-metric that gets a value gives its parent one once every sibling has one.
    void SetHasValue(bool hasValue);
    int GetIndex() const;
    void GetAssistanceFile(std::string& text) const;
    void AddExtraHistoryId(int id) { ExtraHistoryIds.push_back(id); }
    // Under AlarmListLock: the metric links its alarms again at its next value.
    void ForgetAlarmLinks() {
        AlarmsLinked = false;
        AlarmsQuiet.store(false, std::memory_order_relaxed);
    }

    // Outside any group, or as its group's master, the metric records history and checks
    // alarms on every refresh count; another member does so only during a requested refresh,
    // under its master's marker, so that a group acts once per count.
    bool ActsForGroup() const { return GroupIndex == 0 || HistoryMaster == this; }
    // A bound asked from the datasource that has no answer (see MaxAnswered).
    bool MaxUnknown() const { return MaxFromDatasource && !MaxAnswered; }
    bool MinUnknown() const { return MinFromDatasource && !MinAnswered; }
    // A datasource bound is to be asked for: stale, or still without an answer.
    bool DatasourceBoundsDue() const {
        return (MaxFromDatasource && MaxStale) || (MinFromDatasource && MinStale) || MaxUnknown() ||
               MinUnknown();
    }
    // The holder whose list (or whose metric's instance list) holds this metric; null when none.
    IHolderPort* Component() const;
    // The "<All Instances>" metric this sub-metric belongs to; null otherwise.
    TMetric* Parent() const;
};

} // namespace zt
