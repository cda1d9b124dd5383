/*
 * Implements the metric model: a metric's last reading and its history line, the batching of one
 * refresh's history lines, the owning list with its instance index, and a metric's own setup and
 * teardown. A reading enters through THistory::AddSample, which takes the holder's connection
 * facts either fresh or from the refresh's TReadingTime; Record then picks whose cycle marker and
 * id the line carries. TReadingTime gathers up to 16 lines for one store and hands them over when
 * the store changes, the buffer is full or it is destroyed. TMetrics keeps its vector, the
 * registry listing and, for long instance lists, an instance map rebuilt lazily under indexLock_.
 */
#include "console/core/Metrics.h"

#include "console/core/CaughtErrors.h"
#include "console/core/HistoryIds.h"
#include "console/core/MetricCatalog.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/IAlarmPort.h"
#include "console/core/ports/IHistoryPort.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/ILiveConnectionPort.h"

#include <algorithm>
#include <utility>

namespace zt {

namespace {

// Narrows a catalogue count to a byte without wrapping: 300 gives 255 and -1 gives 0.
std::uint8_t ByteCount(int count) { return static_cast<std::uint8_t>(std::clamp(count, 0, 255)); }

} // namespace

// ---- THistory ------------------------------------------------------------------------------

THolderRefreshFacts THolderRefreshFacts::Of(IHolderPort* holder) {
    THolderRefreshFacts facts;
    facts.Holder = holder;
    // A null holder leaves every fact empty, so nothing is counted or recorded.
    if (!holder)
        return facts;
    facts.Connection = holder->GetLiveConnection();
    facts.Informational = holder->GetIsInformationObject();
    // Information objects, and holders without a connection, get no store and so record no
    // history.
    if (facts.Informational || !facts.Connection)
        return facts;
    facts.Store = facts.Connection->GetHistoryData();
    // The counter and the refresh flag are read only when there is a store to record into.
    if (facts.Store) {
        facts.CycleCounter = facts.Connection->GetCycleCounter();
        facts.RefreshInProgress = facts.Connection->GetRefreshInProgress();
    }
    return facts;
}

void THistory::AddSample(const QVariant& value, std::uint8_t severity, TDateTime time,
                         TReadingTime* refresh) {
    Time = time;
    Value = value;
    Severity = severity;
    if (Metric) {
        IHolderPort* holder = Metric->Component();
        std::optional<THolderRefreshFacts> own;
        // With a refresh, the refresh's cached facts serve; otherwise own holds a fresh copy that
        // the reference binds to for the rest of the block.
        const THolderRefreshFacts& facts =
            refresh ? refresh->FactsOf(holder) : own.emplace(THolderRefreshFacts::Of(holder));
        if (!facts.Informational) {
            ++SampleCount;
            if (facts.Store)
                Record(facts, refresh);
        }
    }
    // Set even when the history has no metric, which stores the reading and records nothing.
    HasSample = true;
}

void THistory::Record(const THolderRefreshFacts& facts, TReadingTime* refresh) {
    const int counter = facts.CycleCounter;
    TMetric& master = *Metric->HistoryMaster;
    TMetric* marked = nullptr; // whose cycle marker the line sets, under whose id
    // The master is the metric itself outside a group, so this tests the metric's own marker. A
    // non-acting member records only during a requested refresh, and it writes under the master's
    // id. For example, with counter 7 and the master's marker at 6, the line goes under the
    // master's id and the marker becomes 7, so the other members skip count 7.
    if (Metric->ActsForGroup()) {
        if (master.LastHistoryCycle != counter)
            marked = Metric;
    } else if (facts.RefreshInProgress && master.LastHistoryCycle != counter) {
        marked = &master;
    }
    if (!marked)
        return;
    // The line points at Value rather than copying it, so Value must stay unchanged until the
    // refresh hands its lines over.
    const THistoryReading reading{marked->HistoryId, Metric->Textual, Severity, &Value, Time};
    if (refresh)
        refresh->Record(facts.Store, reading);
    else
        facts.Store->AddAll(&reading, 1);
    // Set only after the line is queued or stored; a second reading in the same count then finds
    // the marker equal and records nothing.
    marked->LastHistoryCycle = counter;
}

// ---- TReadingTime --------------------------------------------------------------------------

TReadingTime::~TReadingTime() {
    // A destructor must not throw, so a failing handover is logged here and the lines it carried
    // are dropped.
    try {
        HandOverLines();
    } catch (...) {
        LogCaughtError("THistory.AddSample"); // the lines gathered are lost, never torn
    }
}

TDateTime TReadingTime::Get() {
    // The clock is read once per refresh; every later reading of that refresh shares this time.
    if (!time_)
        time_ = Now();
    return *time_;
}

const THolderRefreshFacts& TReadingTime::FactsOf(IHolderPort* holder) {
    // Facts are recomputed only when the holder changes: holders A, B, A in turn cost three
    // look-ups.
    if (!facts_ || facts_->Holder != holder)
        facts_ = THolderRefreshFacts::Of(holder);
    return *facts_;
}

void TReadingTime::Record(IHistoryPort* store, const THistoryReading& reading) {
    // Flushes before the store changes or when all 16 slots are used, so the 17th line first hands
    // the 16 before it over. At the first call the count is 0 and the handover does nothing.
    if (store != store_ || lineCount_ == lines_.size()) {
        HandOverLines();
        store_ = store;
    }
    lines_[lineCount_++] = reading;
}

void TReadingTime::HandOverLines() {
    const std::size_t count = lineCount_;
    // The count is reset before AddAll, so a throwing store leaves the buffer empty and no line is
    // handed over twice.
    lineCount_ = 0;
    if (count > 0)
        store_->AddAll(lines_.data(), count);
}

// ---- THistoryMasterLink --------------------------------------------------------------------

THistoryMasterLink& THistoryMasterLink::operator=(TMetric* master) {
    // The registry writes master_ and masterId_ under its own lock and files the owner among the
    // new master's followers.
    HistoryIds().SetMaster(*owner_, master);
    return *this;
}

// ---- TMetrics ------------------------------------------------------------------------------

TMetrics::TMetrics(IHolderPort* ownerComponent) : OwnerComponent(ownerComponent) {}

// Prefetching is only a hint and changes no result.
void TMetrics::PrefetchMetrics() const {
    for (const TMetric* metric : items_)
        metric->PrefetchCycleFields();
}

TMetrics::~TMetrics() { Clear(); }

// A list without an owner holder, such as an instance list before its first sub-metric, registers
// nothing; Unlisted clears the entry whatever the owner.
void TMetrics::Listed(TMetric* metric) {
    if (OwnerComponent)
        HistoryIds().SetListed(metric, OwnerComponent, ParentMetric);
}

void TMetrics::Unlisted(TMetric* metric) { HistoryIds().SetListed(metric, nullptr, nullptr); }

void TMetrics::Add(TMetric* metric) { Insert(metric, Count()); }

void TMetrics::Insert(TMetric* metric, int index) {
    // Out-of-range indexes are clamped: with 3 metrics, 10 appends at 3 and -2 inserts at 0.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, metric);
    // After the insert, Count() - 1 is the last slot. Only an append keeps the index valid,
    // because an insert elsewhere could land ahead of a metric with the same instance.
    IndexAdded(metric, index == Count() - 1);
    metric->Owner = this;
    // Named before it is listed: the registry's readers take a listed metric's names as fixed.
    metric->SetName(metric->Name);
    Listed(metric);
}

TMetric* TMetrics::Delete(int index, bool free) {
    // at() throws for a bad index before the list is changed.
    TMetric* metric = items_.at(static_cast<size_t>(index));
    items_.erase(items_.begin() + index);
    IndexRemoved(metric);
    Unlisted(metric);
    // The caller takes the metric over; its Owner field is not changed here.
    if (!free)
        return metric;
    delete metric;
    return nullptr;
}

void TMetrics::Move(int from, int to) {
    TMetric* metric = items_.at(static_cast<size_t>(from));
    items_.erase(items_.begin() + from);
    // The target is clamped against the list already shortened by one, and the metric is never
    // removed from the index, so the whole index is dropped instead.
    items_.insert(items_.begin() + std::clamp(to, 0, Count()), metric);
    std::lock_guard hold(indexLock_);
    indexed_ = false; // which of two alike comes first may have changed
}

void TMetrics::Clear() {
    // Deleting from the end shifts no other element.
    while (!items_.empty())
        Delete(Count() - 1, true);
}

int TMetrics::IndexOf(const TMetric* metric) const {
    auto found = std::find(items_.begin(), items_.end(), metric);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

namespace {

// Short lists are searched: an index would cost more than it saves.
constexpr size_t kIndexedFrom = 32;

} // namespace

// Linear search in list order, so the first match wins, as the index keeps it.
TMetric* TMetrics::FindListed(const std::string& name, const std::string& instance) const {
    for (TMetric* metric : items_)
        if (metric->Name == name && metric->Instance == instance)
            return metric;
    return nullptr;
}

// Only lists of instances: one metric each, all of one name.
bool TMetrics::Indexed() const { return ParentMetric != nullptr && items_.size() >= kIndexedFrom; }

void TMetrics::IndexAdded(TMetric* metric, bool atEnd) {
    std::lock_guard hold(indexLock_);
    if (!indexed_)
        return;
    if (atEnd)
        byInstance_.emplace(metric->Instance, metric); // one listed before it stays first
    else
        indexed_ = false;
}

void TMetrics::IndexRemoved(const TMetric* metric) {
    std::lock_guard hold(indexLock_);
    if (!indexed_)
        return;
    const auto found = byInstance_.find(metric->Instance);
    if (found != byInstance_.end() && found->second == metric)
        byInstance_.erase(found); // one alike behind it is found by the list, which remakes the index
    else
        indexed_ = false; // it may stand in the index under an instance it no longer has
}

TMetric* TMetrics::Find(const std::string& name, const std::string& instance) const {
    // Short lists, and lists that are not instance lists, are searched directly without taking the
    // lock.
    if (!Indexed())
        return FindListed(name, instance);
    std::lock_guard hold(indexLock_);
    // The rebuild uses emplace, which keeps the first metric for each instance, so the map agrees
    // with FindListed.
    if (!indexed_) {
        byInstance_.clear();
        for (TMetric* metric : items_)
            byInstance_.emplace(metric->Instance, metric); // the first stays
        indexed_ = true;
    }
    if (const auto found = byInstance_.find(instance); found != byInstance_.end()) {
        TMetric* metric = found->second;
        // An entry can be stale, because names are public fields written without telling the list.
        if (metric->Name == name && metric->Instance == instance)
            return metric;
    }
    // A miss or a mismatch falls back to the list, for example for a metric whose Instance changed
    // after the index was built.
    TMetric* metric = FindListed(name, instance);
    if (metric != nullptr)
        indexed_ = false; // a name was written since the index was made
    return metric;
}

TMetric* TMetrics::FindByInstanceLabel(const std::string& name, const std::string& label) const {
    // Without an owner holder the prefix and suffix are empty, so the label must equal the
    // instance exactly.
    const std::string prefix = OwnerComponent ? OwnerComponent->GetInstancePrefix() : "";
    const std::string suffix = OwnerComponent ? OwnerComponent->GetInstanceSuffix() : "";
    for (TMetric* metric : items_)
        if (metric->Name == name && prefix + metric->Instance + suffix == label)
            return metric;
    return nullptr;
}

// ---- TMetric -------------------------------------------------------------------------------

TMetric::TMetric() : HistoryId(HistoryIds().NewHistoryId(this)) {}

void TMetric::PrefetchCycleFields() const {
    // Steps through the object from its start up to LeftAxisText in 64-byte lines, so it depends
    // on the declaration order of the fields.
    const char* const end = reinterpret_cast<const char*>(&LeftAxisText);
    for (const char* line = reinterpret_cast<const char*>(this); line < end; line += 64)
        __builtin_prefetch(line);
}

TMetric::~TMetric() {
    // Read first, while Owner still leads to the holder.
    IHolderPort* holder = Component();
    HistoryIds().Release(*this);
    if (ILiveConnectionPort* connection = holder ? holder->GetLiveConnection() : nullptr)
        connection->ForgetGroupMetric(this);
    if (IAlarmPort* alarms = AlarmPortOrNull()) {
        TAlarmListHold hold;
        try {
            alarms->UnlinkMetric(*this);
        } catch (...) {
            // The alarm side keeps its own consistency; the failure is only logged.
            LogCaughtError("TMetric.Destroy");
        }
    }
    // With Metric null, a later AddSample stores the reading but records no history.
    History.Metric = nullptr;
    if (Instances)
        Instances->Clear(); // while the sub-metrics can still reach their list
    Instances.reset();
}

IHolderPort* TMetric::Component() const { return Owner ? Owner->OwnerComponent : nullptr; }

TMetric* TMetric::Parent() const { return Owner ? Owner->ParentMetric : nullptr; }

// Without a holder, only Name and HasValue change.
void TMetric::SetName(const std::string& key) {
    Name = key;
    if (IHolderPort* holder = Component()) {
        // The catalogue leaves what it does not state as the metric had it.
        TMetricInfo info;
        // The current fields are moved into info as the defaults the catalogue keeps. Min and Max
        // are passed in but never copied back.
        info.DisplayName = std::move(DisplayName);
        info.Textual = Textual;
        info.Min = Min;
        info.Max = Max;
        info.MinRefreshed = MinRefreshed;
        info.MaxRefreshed = MaxRefreshed;
        info.Suffix = std::move(Suffix);
        info.LeftAxis = std::move(LeftAxisText);
        info.InitialRefreshes = InitialRefreshes;
        info.InitialRefreshesOnConnection = InitialRefreshesOnConnection;
        info.HasAssistance = HasAssistance;
        info.RecordHistory = RecordHistory;
        Datasource_GetMetricInfo(holder->GetDatasourceName(), holder->GetDataset(),
                                 holder->GetAObject(), key, false, info);
        DisplayName = std::move(info.DisplayName);
        Suffix = std::move(info.Suffix);
        Textual = info.Textual;
        MinRefreshed = info.MinRefreshed;
        MaxRefreshed = info.MaxRefreshed;
        InitialRefreshes = ByteCount(info.InitialRefreshes);
        InitialRefreshesOnConnection = ByteCount(info.InitialRefreshesOnConnection);
        HasAssistance = info.HasAssistance;
        LeftAxisText = std::move(info.LeftAxis);
        RecordHistory = info.RecordHistory;
    }
    HasValue = false;
}

void TMetric::SetDecimals(std::uint8_t decimals) {
    Decimals = decimals;
    // For example, 3 gives "0.000" and 0 gives "0.".
    Format = "0." + std::string(decimals, '0');
}

void TMetric::SetInstance(std::string name) {
    Instance = std::move(name);
    // Only an exact match with AllInstancesName expands the metric.
    SetAllInstances(Instance == AllInstancesName);
}

void TMetric::SetAllInstances(bool allInstances) {
    AllInstances = allInstances;
    // The instance list is made once; setting false keeps an existing list and its sub-metrics.
    if (allInstances && !Instances) {
        Instances = std::make_unique<TMetrics>(nullptr);
        Instances->ParentMetric = this;
    }
}

void TMetric::SetHasValue(bool hasValue) {
    // Returns early when nothing changes, which also ends the climb to the parent.
    if (HasValue == hasValue)
        return;
    HasValue = hasValue;
    TMetric* parent = IsInstance ? Parent() : nullptr;
    // Only a sub-metric gaining a value passes it up; losing a value leaves the parent as it was.
    if (!hasValue || !parent)
        return;
    // Checks every sibling, this one included; the parent's own SetHasValue may pass the value
    // further up.
    for (int i = 0; i < parent->Instances->Count(); ++i)
        if (!parent->Instances->Get(i)->HasValue)
            return;
    parent->SetHasValue(true);
}

int TMetric::GetIndex() const { return Owner ? Owner->IndexOf(this) : -1; }

void TMetric::GetAssistanceFile(std::string& text) const {
    // Cleared first, so the text stays empty when the metric has no holder.
    text.clear();
    if (IHolderPort* holder = Component())
        Datasource_GetAssistanceFile(holder->GetDatasourceName(), holder->GetDataset(),
                                     holder->GetAObject(), text, Name);
}

} // namespace zt
