#pragma once
// The values one SQL Server connection has read: datasets, their objects, and per object its
// instance names, metric IDs and one record per (metric, instance) with the latest and the
// previous sample and the milliseconds between them.
//
// Dataset and object names and the Metric and Instance of records compare exactly; membership
// in an object's Instances and Metrics ignores case. Failures throw std::runtime_error with the
// routine's name first.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datasources/sqlserver/SqlValue.h"

namespace zt {

struct TmValue {
    std::string Instance;
    std::string Metric;
    TSqlValue Value;
    TSqlValue Previous = int32_t(1);
    uint32_t Tick = 0;     // tick count (ms) of the latest shift, or of the creation
    uint32_t Interval = 0; // ms between the last two shifts
    // The query that gives the value did not run at the last refresh: the value is no longer
    // the server's current one and is not answered until the query runs again.
    bool Stale = false;
};

class TmObject {
public:
    explicit TmObject(std::string name) : Name(std::move(name)) {}

    std::string Name;
    std::vector<std::string> Instances;
    std::vector<std::string> Metrics;
    std::vector<TmValue> Values;

    int AddInstance(const std::string& instance);
    const std::string& GetInstance(int index) const;
    int IndexOfInstance(const std::string& instance) const;
    int InstanceCount() const { return static_cast<int>(Instances.size()); }
    void ClearInstances() {
        Instances.clear();
        RowInstances.clear();
    }
    // The instance named by the next row of the object's instance query. A name the object
    // holds already (two database names may differ only in blanks or case) is taken once: its
    // later rows are passed over, so the values of a row stay with the row that named the
    // instance. Answers the instance's index, or -1 for a row passed over.
    int AddRowInstance(const std::string& instance);
    // The index of the instance of the instance query's row, -1 for a row passed over; without
    // rows from an instance query, the instance at that position. A row beyond the object's
    // instances fails as GetInstance does.
    int InstanceOfRow(int row) const;

    int AddMetric(const std::string& metric);
    int IndexOfMetric(const std::string& metric) const;
    void DeleteMetric(int index);

    // now: the current tick count in milliseconds.
    void SetValue(const std::string& metric, const std::string& instance, const TSqlValue& value,
                  uint32_t now);
    void ShiftValue(const std::string& metric, const std::string& instance, uint32_t now);
    const TSqlValue& GetValue(const std::string& metric, const std::string& instance) const;
    const TSqlValue& GetPrevValue(const std::string& metric, const std::string& instance,
                                  uint32_t& interval) const;
    // Every record of metric: stale until its next sample (SetValue).
    void MarkStale(const std::string& metric);
    // The record GetValue would read is stale.
    bool IsStale(const std::string& metric, const std::string& instance) const;
    // The first record of metric and instance; an empty instance matches any. -1 when none.
    int FindValue(const std::string& metric, const std::string& instance) const;

private:
    // Per row of the last instance query, the index of its instance, -1 for a repeated name.
    std::vector<int> RowInstances;

    const TmValue& CheckedRecord(const char* routine, const std::string& metric,
                                 const std::string& instance) const;
};

class TmDataset {
public:
    explicit TmDataset(std::string name) : Name(std::move(name)) {}

    std::string Name;
    std::vector<std::unique_ptr<TmObject>> Objects;

    int AddObject(const std::string& name);
    TmObject& GetObject(int index) const;
    TmObject& GetObject(const std::string& name) const;
    int IndexOfObject(const std::string& name) const;
};

class TDataStorage {
public:
    std::vector<std::unique_ptr<TmDataset>> Datasets;

    int AddDataset(const std::string& name);
    TmDataset& GetDataset(int index) const;
    TmDataset& GetDataset(const std::string& name) const;
    int IndexOf(const std::string& name) const;

    // The object of dataset, or nullptr.
    TmObject* FindObject(const std::string& dataset, const std::string& object) const;

    // False when the dataset, the object or the metric is missing, a non-empty instance is not
    // among the object's instances, or the record is stale; a held metric and instance without
    // a record throws.
    bool GetValue(const std::string& dataset, const std::string& object, const std::string& instance,
                  const std::string& metric, TSqlValue& value) const;
    bool GetPrevValue(const std::string& dataset, const std::string& object,
                      const std::string& instance, const std::string& metric, TSqlValue& previous,
                      uint32_t& interval) const;
};

} // namespace zt
