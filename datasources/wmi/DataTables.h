#pragma once
// The per-connection store of query results: one table per queried class (named "group;class"),
// one row per instance, one column per property (upper-case name), and in every cell the last
// two samples with the timing properties of the object they came from.
//
// Indexes are plain ints as the readers use them; every failure throws std::runtime_error with
// the routine's name (std::out_of_range for a negative index). Invariant: every column holds one
// cell per row, cell i belonging to row i.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/TextUtil.h" // UpperCase: column names are kept in upper case
#include "datasources/wmi/provider/WmiValue.h"

namespace zt {

// The six timing properties of one object of a performance class (empty for other classes).
struct TDataTimings {
    TWmiValue Timestamp_Object;
    TWmiValue Timestamp_PerfTime;
    TWmiValue Timestamp_Sys100NS;
    TWmiValue Frequency_Object;
    TWmiValue Frequency_PerfTime;
    TWmiValue Frequency_Sys100NS;
};

struct TDataValue {
    TWmiValue Value;
    TWmiValue PreviousValue;
    TWmiValue Timestamp_Object;
    TWmiValue PreviousTimestamp_Object;
    TWmiValue Timestamp_PerfTime;
    TWmiValue PreviousTimestamp_PerfTime;
    TWmiValue Timestamp_Sys100NS;
    TWmiValue PreviousTimestamp_Sys100NS;
    TWmiValue Frequency_Object;
    TWmiValue Frequency_PerfTime;
    TWmiValue Frequency_Sys100NS;
    // The last value a timer formula gave for the cell, repeated while the samples are closer
    // than the timer's resolution.
    mutable TWmiValue LastTimerValue;
};

struct TDataColumn {
    std::string Name; // upper case
    std::vector<TDataValue> Cells;
};

struct TDataTable {
    std::string Name;
    std::vector<TDataColumn> Columns;
    std::vector<std::string> Rows;
    std::unordered_map<std::string, int> RowIndex; // row name -> index, kept in step with Rows
};

class TDataTables {
public:
    int AddTable(const std::string& name);
    void DeleteTable(int table);
    int IndexOfTable(const std::string& name) const;
    int TableCount() const { return static_cast<int>(tables_.size()); }
    // Changes whenever a table or a column is added or deleted, so that a reader may keep the
    // indexes it found until then.
    uint64_t Layout() const { return layout_; }
    const TDataTable& Table(int table) const;
    // The index of the table, the column or the row of that name, added when missing.
    int TableOrAdd(const std::string& name);
    int ColumnOrAdd(int table, const std::string& name);
    int RowOrAdd(int table, const std::string& name);

    int AddColumn(int table, const std::string& name);
    int GetColumnIndex(int table, const std::string& name) const;

    int AddRow(int table, const std::string& name);
    void DeleteRow(int table, const std::string& name);
    void DeleteRowAt(int table, int row);
    // Deletes every row whose name is not in keep (the instances that have gone).
    void DeleteRowsNotIn(int table, const std::unordered_set<std::string>& keep);
    int GetRowIndex(int table, const std::string& name) const;
    int GetRowCount(int table) const;
    const std::string& GetRowName(int table, int row) const;

    // Moves the cell's latest sample to its previous one and stores the new sample.
    void AddValue(int table, int column, const TDataTimings& timings, const TWmiValue& value,
                  int row);
    // The cell; nullptr for row -1.
    const TDataValue* GetValue(int table, int column, int row) const;

private:
    TDataTable& CheckedTable(int table, const char* routine);
    const TDataTable& CheckedTable(int table, const char* routine) const;
    void ReindexRows(TDataTable& table, size_t from);

    std::vector<TDataTable> tables_;
    uint64_t layout_ = 0;
};

// Byte counts in larger units, each quotient rounded to single precision.
float BytesToMB(int64_t bytes);
float BytesToKB(int64_t bytes);
float BytesToGB(int64_t bytes);

} // namespace zt
