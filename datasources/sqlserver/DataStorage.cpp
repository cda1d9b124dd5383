/*
 * Keeps monitored values in a three-level tree: TDataStorage owns named datasets, each TmDataset
 * owns named objects, and each TmObject keeps lists of instance and metric names plus one TmValue
 * record per metric and instance pair. SetValue creates or overwrites a record, ShiftValue moves
 * its current value into Previous and measures the tick interval, and MarkStale flags a metric's
 * records until SetValue writes them again. The checked getters throw std::runtime_error with a
 * message built by Fail. TDataStorage's GetValue and GetPrevValue return false instead when the
 * path does not resolve or the record is stale. Instance and metric names match without regard to
 * case; dataset and object names match exactly.
 */
#include "datasources/sqlserver/DataStorage.h"

#include <stdexcept>

#include "common/TextUtil.h"

namespace zt {

namespace {

std::string Labelled(const std::string& label, const std::string& value) {
    return label + ": \"" + value + "\"";
}

// Joins the labelled values with single spaces after the opening and closes the parenthesis the
// opening began, e.g. "SetValue: MetricName does not exist (" with two values gives ...(Object:
// "o" Metric: "m").
[[noreturn]] void Fail(const std::string& opening, const std::vector<std::string>& values) {
    std::string text = opening;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? " " : "") + values[i];
    throw std::runtime_error(text + ")");
}

[[noreturn]] void FailIndex(const std::string& opening, int index) {
    throw std::runtime_error(opening + std::to_string(index) + ") does not exist");
}

[[noreturn]] void FailListIndex(int index) {
    throw std::runtime_error("List index out of bounds (" + std::to_string(index) + ")");
}

// Case-insensitive linear search; the first match wins, -1 when none.
int IndexIgnoringCase(const std::vector<std::string>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (SameText(list[i], name))
            return static_cast<int>(i);
    return -1;
}

// Exact, case-sensitive match on each owned item's Name; -1 when none.
template <class Item>
int IndexByName(const std::vector<std::unique_ptr<Item>>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->Name == name)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- TmObject ----

int TmObject::AddInstance(const std::string& instance) {
    // Duplicates are refused by the same case-insensitive match, so "Total" and "TOTAL" cannot
    // both be added.
    if (IndexOfInstance(instance) >= 0)
        Fail("TmObject.AddInstance: Instance already exists (",
             {Labelled("Object", Name), Labelled("Instance", instance)});
    Instances.push_back(instance);
    // The new instance is always the last, so its index is the count less one.
    return InstanceCount() - 1;
}

const std::string& TmObject::GetInstance(int index) const {
    if (index < 0)
        FailListIndex(index);
    if (index >= InstanceCount())
        Fail("GetInstance: Index does not exist (",
             {Labelled("Object", Name), Labelled("Index", std::to_string(index))});
    return Instances[size_t(index)];
}

int TmObject::AddRowInstance(const std::string& instance) {
    // An instance already known is not added again and its row records -1, not the existing index;
    // only rows that introduced a new instance carry its index.
    const int index = IndexOfInstance(instance) >= 0 ? -1 : AddInstance(instance);
    RowInstances.push_back(index);
    return index;
}

// Rows recorded by AddRowInstance map through RowInstances, -1 included.
int TmObject::InstanceOfRow(int row) const {
    if (row >= 0 && size_t(row) < RowInstances.size())
        return RowInstances[size_t(row)];
    // Beyond those rows the row number is taken as the instance index itself, and GetInstance
    // throws when it is negative or past the instances.
    GetInstance(row); // fails for a row beyond the instances
    return row;
}

int TmObject::IndexOfInstance(const std::string& instance) const {
    return IndexIgnoringCase(Instances, instance);
}

int TmObject::AddMetric(const std::string& metric) {
    if (IndexOfMetric(metric) >= 0)
        Fail("TmObject.AddMetric: Metric already exists (",
             {Labelled("Object", Name), Labelled("Metric", metric)});
    Metrics.push_back(metric);
    return static_cast<int>(Metrics.size()) - 1;
}

int TmObject::IndexOfMetric(const std::string& metric) const {
    return IndexIgnoringCase(Metrics, metric);
}

void TmObject::DeleteMetric(int index) {
    if (index < 0)
        FailListIndex(index);
    if (index >= static_cast<int>(Metrics.size()))
        Fail("DeleteMetric: Index does not exist (",
             {Labelled("Object", Name), Labelled("Index", std::to_string(index))});
    // Copied before erasing, because the reference into Metrics would not outlive the erase below.
    const std::string metric = Metrics[size_t(index)];
    // Every record of the metric goes first, so no value is left naming a metric the object no
    // longer lists.
    std::erase_if(Values, [&](const TmValue& record) { return record.Metric == metric; });
    Metrics.erase(Metrics.begin() + index);
}

// An empty instance matches the metric's first record, whatever instance that record holds.
int TmObject::FindValue(const std::string& metric, const std::string& instance) const {
    for (size_t i = 0; i < Values.size(); ++i)
        if (Values[i].Metric == metric && (instance.empty() || Values[i].Instance == instance))
            return static_cast<int>(i);
    return -1;
}

void TmObject::SetValue(const std::string& metric, const std::string& instance,
                        const TSqlValue& value, uint32_t now) {
    if (IndexOfMetric(metric) < 0)
        Fail("SetValue: MetricName does not exist (", {Labelled("Object", Name), Labelled("Metric", metric)});
    if (!instance.empty() && IndexOfInstance(instance) < 0)
        Fail("SetValue: InstanceName does not exist (",
             {Labelled("Object", Name), Labelled("Instance", instance)});
    // An existing record keeps its Tick and Previous; only the value changes and the stale flag
    // clears.
    int found = FindValue(metric, instance);
    if (found >= 0) {
        Values[size_t(found)].Value = value;
        Values[size_t(found)].Stale = false;
        return;
    }
    TmValue record;
    record.Metric = metric;
    record.Instance = instance;
    record.Value = value;
    // Only a new record takes now as its tick; after that ShiftValue alone moves Tick.
    record.Tick = now;
    Values.push_back(std::move(record));
}

// Called before SetValue writes a new reading, so Previous holds the reading being replaced; does
// nothing when no record exists yet.
void TmObject::ShiftValue(const std::string& metric, const std::string& instance, uint32_t now) {
    int found = FindValue(metric, instance);
    if (found < 0)
        return;
    TmValue& record = Values[size_t(found)];
    record.Previous = record.Value;
    // A Tick of 0 means no earlier shift, so no interval is recorded. Unsigned subtraction gives
    // the right span across a wrap: Tick 4294967000 and now 200 give 496.
    if (record.Tick > 0)
        record.Interval = now - record.Tick; // tick counts wrap; the difference stays right
    record.Tick = now;
}

// Shared by GetValue and GetPrevValue: metric, then instance, then record, each failure throwing
// with routine's name at the head of the message.
const TmValue& TmObject::CheckedRecord(const char* routine, const std::string& metric,
                                       const std::string& instance) const {
    const std::string name = routine;
    if (IndexOfMetric(metric) < 0)
        Fail(name + ": MetricName does not exist (", {Labelled("Object", Name), Labelled("Metric", metric)});
    if (!instance.empty() && IndexOfInstance(instance) < 0)
        Fail(name + ": InstanceName does not exist (",
             {Labelled("Object", Name), Labelled("Instance", instance)});
    int found = FindValue(metric, instance);
    if (found < 0)
        Fail(name + ": A value does not yet exist for the given metric and instance (",
             {Labelled("Object", Name), Labelled("Metric", metric), Labelled("Instance", instance)});
    return Values[size_t(found)];
}

const TSqlValue& TmObject::GetValue(const std::string& metric, const std::string& instance) const {
    return CheckedRecord("GetValue", metric, instance).Value;
}

const TSqlValue& TmObject::GetPrevValue(const std::string& metric, const std::string& instance,
                                        uint32_t& interval) const {
    // interval is written only after the record is found, so a throw leaves the caller's variable
    // as it was.
    const TmValue& record = CheckedRecord("GetPrevValue", metric, instance);
    interval = record.Interval;
    return record.Previous;
}

// Flags every record of the metric, whatever its instance; the next SetValue on each clears it.
void TmObject::MarkStale(const std::string& metric) {
    for (TmValue& record : Values)
        if (record.Metric == metric)
            record.Stale = true;
}

bool TmObject::IsStale(const std::string& metric, const std::string& instance) const {
    const int found = FindValue(metric, instance);
    // A missing record reads as not stale.
    return found >= 0 && Values[size_t(found)].Stale;
}

// ---- TmDataset ----

int TmDataset::AddObject(const std::string& name) {
    if (IndexOfObject(name) >= 0)
        Fail("TmDataset.AddObject: Object already exists (", {Labelled("Object", name)});
    Objects.push_back(std::make_unique<TmObject>(name));
    return static_cast<int>(Objects.size()) - 1;
}

TmObject& TmDataset::GetObject(int index) const {
    if (index < 0)
        FailListIndex(index);
    if (index >= static_cast<int>(Objects.size()))
        FailIndex("TmDataset.GetObject: Index (", index);
    return *Objects[size_t(index)];
}

TmObject& TmDataset::GetObject(const std::string& name) const {
    int index = IndexOfObject(name);
    if (index < 0)
        Fail("TmDataset.GetObject: ObjectName does not exist (", {Labelled("Object", name)});
    return *Objects[size_t(index)];
}

int TmDataset::IndexOfObject(const std::string& name) const { return IndexByName(Objects, name); }

// ---- TDataStorage ----

int TDataStorage::AddDataset(const std::string& name) {
    if (IndexOf(name) >= 0)
        Fail("TDataStorage.AddDataset: Dataset already exists (", {Labelled("Dataset", name)});
    Datasets.push_back(std::make_unique<TmDataset>(name));
    return static_cast<int>(Datasets.size()) - 1;
}

TmDataset& TDataStorage::GetDataset(int index) const {
    if (index < 0)
        FailListIndex(index);
    if (index >= static_cast<int>(Datasets.size()))
        FailIndex("TDataStorage.GetDataset: Index (", index);
    return *Datasets[size_t(index)];
}

TmDataset& TDataStorage::GetDataset(const std::string& name) const {
    int index = IndexOf(name);
    if (index < 0)
        Fail("TDataStorage.GetDataset: DatasetName does not exist (", {Labelled("Dataset", name)});
    return *Datasets[size_t(index)];
}

int TDataStorage::IndexOf(const std::string& name) const { return IndexByName(Datasets, name); }

// Returns nullptr rather than throwing when either name is unknown.
TmObject* TDataStorage::FindObject(const std::string& dataset, const std::string& object) const {
    int d = IndexOf(dataset);
    if (d < 0)
        return nullptr;
    const TmDataset& set = *Datasets[size_t(d)];
    int o = set.IndexOfObject(object);
    return o < 0 ? nullptr : set.Objects[size_t(o)].get();
}

namespace {

// The object holding the metric, or null when dataset, object or metric is unknown, or when a
// non-empty instance is not listed; an empty instance skips that check.
const TmObject* HoldingObject(const TDataStorage& store, const std::string& dataset,
                              const std::string& object, const std::string& instance,
                              const std::string& metric) {
    const TmObject* found = store.FindObject(dataset, object);
    if (!found || found->IndexOfMetric(metric) < 0)
        return nullptr;
    if (!instance.empty() && found->IndexOfInstance(instance) < 0)
        return nullptr;
    return found;
}

} // namespace

bool TDataStorage::GetValue(const std::string& dataset, const std::string& object,
                            const std::string& instance, const std::string& metric,
                            TSqlValue& value) const {
    const TmObject* holder = HoldingObject(*this, dataset, object, instance, metric);
    // Stale records are reported as absent, so callers do not read a value that was not refreshed.
    if (!holder || holder->IsStale(metric, instance))
        return false;
    value = holder->GetValue(metric, instance);
    return true;
}

bool TDataStorage::GetPrevValue(const std::string& dataset, const std::string& object,
                                const std::string& instance, const std::string& metric,
                                TSqlValue& previous, uint32_t& interval) const {
    const TmObject* holder = HoldingObject(*this, dataset, object, instance, metric);
    if (!holder || holder->IsStale(metric, instance))
        return false;
    // previous and interval are written only when the lookup succeeds.
    previous = holder->GetPrevValue(metric, instance, interval);
    return true;
}

} // namespace zt
