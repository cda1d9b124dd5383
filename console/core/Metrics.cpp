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

std::uint8_t ByteCount(int count) { return static_cast<std::uint8_t>(std::clamp(count, 0, 255)); }

} // namespace

// ---- THistory ------------------------------------------------------------------------------

void THistory::AddSample(const QVariant& value, std::uint8_t severity, TDateTime time) {
    Time = time;
    Value = value;
    Severity = severity;
    IHolderPort* holder = Metric ? Metric->Component() : nullptr;
    if (Metric && !(holder && holder->GetIsInformationObject())) {
        ++SampleCount;
        ILiveConnectionPort* connection = holder ? holder->GetLiveConnection() : nullptr;
        IHistoryPort* store = connection ? connection->GetHistoryData() : nullptr;
        if (store) {
            const int counter = connection->GetCycleCounter();
            TMetric& master = *Metric->HistoryMaster;
            if (Metric->ActsForGroup()) {
                if (master.LastHistoryCycle != counter) {
                    store->Add(Metric->HistoryId, Metric->Textual, value, severity, time);
                    Metric->LastHistoryCycle = counter;
                }
            } else if (connection->GetRefreshInProgress() && master.LastHistoryCycle != counter) {
                store->Add(master.HistoryId, Metric->Textual, value, severity, time);
                master.LastHistoryCycle = counter;
            }
        }
    }
    HasSample = true;
}

// ---- THistoryMasterLink --------------------------------------------------------------------

THistoryMasterLink& THistoryMasterLink::operator=(TMetric* master) {
    HistoryIds().SetMaster(*owner_, master);
    return *this;
}

// ---- TMetrics ------------------------------------------------------------------------------

TMetrics::TMetrics(IHolderPort* ownerComponent) : OwnerComponent(ownerComponent) {}

void TMetrics::PrefetchMetrics() const {
    for (const TMetric* metric : items_)
        metric->PrefetchCycleFields();
}

TMetrics::~TMetrics() { Clear(); }

void TMetrics::Listed(TMetric* metric) {
    if (OwnerComponent)
        HistoryIds().SetListed(metric, OwnerComponent, ParentMetric);
}

void TMetrics::Unlisted(TMetric* metric) { HistoryIds().SetListed(metric, nullptr, nullptr); }

void TMetrics::Add(TMetric* metric) { Insert(metric, Count()); }

void TMetrics::Insert(TMetric* metric, int index) {
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, metric);
    IndexAdded(metric, index == Count() - 1);
    metric->Owner = this;
    // Named before it is listed: the registry's readers take a listed metric's names as fixed.
    metric->SetName(metric->Name);
    Listed(metric);
}

TMetric* TMetrics::Delete(int index, bool free) {
    TMetric* metric = items_.at(static_cast<size_t>(index));
    items_.erase(items_.begin() + index);
    IndexRemoved(metric);
    Unlisted(metric);
    if (!free)
        return metric;
    delete metric;
    return nullptr;
}

void TMetrics::Move(int from, int to) {
    TMetric* metric = items_.at(static_cast<size_t>(from));
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + std::clamp(to, 0, Count()), metric);
    std::lock_guard hold(indexLock_);
    indexed_ = false; // which of two alike comes first may have changed
}

void TMetrics::Clear() {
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
    if (!Indexed())
        return FindListed(name, instance);
    std::lock_guard hold(indexLock_);
    if (!indexed_) {
        byInstance_.clear();
        for (TMetric* metric : items_)
            byInstance_.emplace(metric->Instance, metric); // the first stays
        indexed_ = true;
    }
    if (const auto found = byInstance_.find(instance); found != byInstance_.end()) {
        TMetric* metric = found->second;
        if (metric->Name == name && metric->Instance == instance)
            return metric;
    }
    TMetric* metric = FindListed(name, instance);
    if (metric != nullptr)
        indexed_ = false; // a name was written since the index was made
    return metric;
}

TMetric* TMetrics::FindByInstanceLabel(const std::string& name, const std::string& label) const {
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
    const char* const end = reinterpret_cast<const char*>(&LeftAxisText);
    for (const char* line = reinterpret_cast<const char*>(this); line < end; line += 64)
        __builtin_prefetch(line);
}

TMetric::~TMetric() {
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
    History.Metric = nullptr;
    if (Instances)
        Instances->Clear(); // while the sub-metrics can still reach their list
    Instances.reset();
}

IHolderPort* TMetric::Component() const { return Owner ? Owner->OwnerComponent : nullptr; }

TMetric* TMetric::Parent() const { return Owner ? Owner->ParentMetric : nullptr; }

void TMetric::SetName(const std::string& key) {
    Name = key;
    if (IHolderPort* holder = Component()) {
        // The catalogue leaves what it does not state as the metric had it.
        TMetricInfo info;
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
    Format = "0." + std::string(decimals, '0');
}

void TMetric::SetInstance(const std::string& name) {
    Instance = name;
    SetAllInstances(name == AllInstancesName);
}

void TMetric::SetAllInstances(bool allInstances) {
    AllInstances = allInstances;
    if (allInstances && !Instances) {
        Instances = std::make_unique<TMetrics>(nullptr);
        Instances->ParentMetric = this;
    }
}

void TMetric::SetHasValue(bool hasValue) {
    if (HasValue == hasValue)
        return;
    HasValue = hasValue;
    TMetric* parent = IsInstance ? Parent() : nullptr;
    if (!hasValue || !parent)
        return;
    for (int i = 0; i < parent->Instances->Count(); ++i)
        if (!parent->Instances->Get(i)->HasValue)
            return;
    parent->SetHasValue(true);
}

int TMetric::GetIndex() const { return Owner ? Owner->IndexOf(this) : -1; }

void TMetric::GetAssistanceFile(std::string& text) const {
    text.clear();
    if (IHolderPort* holder = Component())
        Datasource_GetAssistanceFile(holder->GetDatasourceName(), holder->GetDataset(),
                                     holder->GetAObject(), text, Name);
}

} // namespace zt
