/*
 * Implements TDataTables as a vector of tables, each keeping a vector of row names, a
 * name-to-index map and columns of cells that run parallel to the rows. Each public routine checks
 * its indexes through CheckedTable and CheckIndex before touching storage. Row changes add or
 * remove a cell in every column, so cell i always belongs to row i. Adding or deleting a table or
 * column bumps layout_, while row changes do not. AddValue shifts a cell's current sample into its
 * previous slots before storing the new one, which gives the counter formulas their two samples.
 */
#include "datasources/wmi/DataTables.h"

#include <algorithm>
#include <stdexcept>

namespace zt {

namespace {

[[noreturn]] void Fail(const char* routine, const char* what) {
    throw std::runtime_error(std::string(routine) + ": " + what);
}

// Negative indexes fail like a list's own bounds check; too large ones with the routine's text.
void CheckIndex(int index, size_t count, const char* routine, const char* what) {
    // Negative indexes throw std::out_of_range rather than the routine-named runtime_error.
    if (index < 0)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    if (static_cast<size_t>(index) >= count)
        Fail(routine, what);
}

} // namespace

TDataTable& TDataTables::CheckedTable(int table, const char* routine) {
    CheckIndex(table, tables_.size(), routine, "Table index does not exist");
    return tables_[table];
}

const TDataTable& TDataTables::CheckedTable(int table, const char* routine) const {
    CheckIndex(table, tables_.size(), routine, "Table index does not exist");
    return tables_[table];
}

const TDataTable& TDataTables::Table(int table) const { return CheckedTable(table, "Table"); }

// Looks up first and adds only when missing; the add repeats its own checks, so an empty name
// still throws.
int TDataTables::TableOrAdd(const std::string& name) {
    const int table = IndexOfTable(name);
    return table >= 0 ? table : AddTable(name);
}

int TDataTables::ColumnOrAdd(int table, const std::string& name) {
    const int column = GetColumnIndex(table, name);
    return column >= 0 ? column : AddColumn(table, name);
}

int TDataTables::RowOrAdd(int table, const std::string& name) {
    const int row = GetRowIndex(table, name);
    return row >= 0 ? row : AddRow(table, name);
}

// Table names are compared as given, so differing case makes two distinct tables.
int TDataTables::AddTable(const std::string& name) {
    if (name.empty())
        Fail("AddTable", "Table name cannot be empty");
    if (IndexOfTable(name) >= 0)
        Fail("AddTable", "Table name already exists");
    // The new table is last, so its index is the size minus one.
    tables_.push_back(TDataTable{name, {}, {}, {}});
    ++layout_;
    return static_cast<int>(tables_.size()) - 1;
}

void TDataTables::DeleteTable(int table) {
    CheckedTable(table, "DeleteTable");
    // Later tables shift down by one, which invalidates indexes readers hold; bumping layout_
    // tells them.
    tables_.erase(tables_.begin() + table);
    ++layout_;
}

int TDataTables::IndexOfTable(const std::string& name) const {
    for (size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i].Name == name)
            return static_cast<int>(i);
    return -1;
}

int TDataTables::AddColumn(int table, const std::string& name) {
    TDataTable& t = CheckedTable(table, "AddColumn");
    if (name.empty())
        Fail("AddColumn", "Column name cannot be empty");
    // Compared in upper case, as stored: two spellings of one property are one column.
    if (GetColumnIndex(table, name) >= 0)
        Fail("AddColumn", "Column name already exists");
    // The new column gets one default cell per existing row, which keeps columns the same length
    // as Rows.
    t.Columns.push_back(TDataColumn{UpperCase(name), std::vector<TDataValue>(t.Rows.size())});
    ++layout_;
    return static_cast<int>(t.Columns.size()) - 1;
}

// Scans linearly with the name in upper case, returning -1 when no column matches.
int TDataTables::GetColumnIndex(int table, const std::string& name) const {
    const TDataTable& t = CheckedTable(table, "GetColumnIndex");
    std::string upper = UpperCase(name);
    for (size_t i = 0; i < t.Columns.size(); ++i)
        if (t.Columns[i].Name == upper)
            return static_cast<int>(i);
    return -1;
}

// Row names are case-sensitive, unlike column names; every column gains one empty cell for the new
// row.
int TDataTables::AddRow(int table, const std::string& name) {
    TDataTable& t = CheckedTable(table, "AddRow");
    if (name.empty())
        Fail("AddRow", "Row name cannot be empty");
    if (t.RowIndex.count(name))
        Fail("AddRow", "Row name already exists");
    t.Rows.push_back(name);
    t.RowIndex[name] = static_cast<int>(t.Rows.size()) - 1;
    for (TDataColumn& column : t.Columns)
        column.Cells.emplace_back();
    return static_cast<int>(t.Rows.size()) - 1;
}

// Rewrites map entries from position from onwards, since an erase shifted those rows down.
void TDataTables::ReindexRows(TDataTable& table, size_t from) {
    for (size_t i = from; i < table.Rows.size(); ++i)
        table.RowIndex[table.Rows[i]] = static_cast<int>(i);
}

void TDataTables::DeleteRow(int table, const std::string& name) {
    CheckedTable(table, "DeleteRow");
    if (name.empty())
        Fail("DeleteRow", "Row name cannot be empty");
    int row = GetRowIndex(table, name);
    if (row < 0)
        Fail("DeleteRow", "Row not found");
    DeleteRowAt(table, row);
}

void TDataTables::DeleteRowAt(int table, int row) {
    TDataTable& t = CheckedTable(table, "DeleteRowAt");
    CheckIndex(row, t.Rows.size(), "DeleteRowAt", "Row index does not exist");
    // The map entry is removed before the name it is keyed by leaves Rows.
    t.RowIndex.erase(t.Rows[row]);
    t.Rows.erase(t.Rows.begin() + row);
    for (TDataColumn& column : t.Columns)
        column.Cells.erase(column.Cells.begin() + row);
    ReindexRows(t, row);
}

// Marks the rows first and returns without changes when all are kept. Otherwise it compacts Rows
// and every column with the same mask, then rebuilds RowIndex: rows A, B, C with keep {A, C}
// become A, C at indexes 0 and 1.
void TDataTables::DeleteRowsNotIn(int table, const std::unordered_set<std::string>& keep) {
    TDataTable& t = CheckedTable(table, "DeleteRowsNotIn");
    std::vector<bool> kept(t.Rows.size());
    bool anyGone = false;
    for (size_t i = 0; i < t.Rows.size(); ++i) {
        kept[i] = keep.count(t.Rows[i]) > 0;
        anyGone = anyGone || !kept[i];
    }
    if (!anyGone)
        return;
    // Moves kept items forward in order and truncates, without reallocating.
    auto compact = [&kept](auto& items) {
        size_t out = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (kept[i]) {
                if (out != i)
                    items[out] = std::move(items[i]);
                ++out;
            }
        items.resize(out);
    };
    // Rows and cells use one mask, so cell i still matches row i after compaction.
    compact(t.Rows);
    for (TDataColumn& column : t.Columns)
        compact(column.Cells);
    t.RowIndex.clear();
    ReindexRows(t, 0);
}

int TDataTables::GetRowIndex(int table, const std::string& name) const {
    const TDataTable& t = CheckedTable(table, "GetRowIndex");
    auto found = t.RowIndex.find(name);
    return found == t.RowIndex.end() ? -1 : found->second;
}

int TDataTables::GetRowCount(int table) const {
    return static_cast<int>(CheckedTable(table, "GetRowCount").Rows.size());
}

const std::string& TDataTables::GetRowName(int table, int row) const {
    const TDataTable& t = CheckedTable(table, "GetRowName");
    CheckIndex(row, t.Rows.size(), "GetRowName", "Row index does not exist");
    return t.Rows[row];
}

// The old samples move into the previous slots and the new ones are copied in. On a cell's first
// call the previous slots are left empty, which the formulas read as having no earlier sample.
void TDataTables::AddValue(int table, int column, const TDataTimings& timings,
                           const TWmiValue& value, int row) {
    TDataTable& t = CheckedTable(table, "AddValue");
    CheckIndex(column, t.Columns.size(), "AddValue", "Column index does not exist");
    CheckIndex(row, t.Rows.size(), "AddValue", "Row index does not exist");
    TDataValue& cell = t.Columns[column].Cells[row];
    cell.PreviousValue = std::move(cell.Value);
    cell.PreviousTimestamp_Object = std::move(cell.Timestamp_Object);
    cell.PreviousTimestamp_PerfTime = std::move(cell.Timestamp_PerfTime);
    cell.PreviousTimestamp_Sys100NS = std::move(cell.Timestamp_Sys100NS);
    cell.Value = value;
    cell.Timestamp_Object = timings.Timestamp_Object;
    cell.Timestamp_PerfTime = timings.Timestamp_PerfTime;
    cell.Timestamp_Sys100NS = timings.Timestamp_Sys100NS;
    // Frequencies have no previous slot; only the newest is kept.
    cell.Frequency_Object = timings.Frequency_Object;
    cell.Frequency_PerfTime = timings.Frequency_PerfTime;
    cell.Frequency_Sys100NS = timings.Frequency_Sys100NS;
}

const TDataValue* TDataTables::GetValue(int table, int column, int row) const {
    const TDataTable& t = CheckedTable(table, "GetValue");
    CheckIndex(column, t.Columns.size(), "GetValue", "Column index does not exist");
    // -1 is what GetRowIndex gives for an unknown name, so its result can be passed straight in;
    // other negative rows throw out_of_range.
    if (row == -1)
        return nullptr;
    CheckIndex(row, t.Rows.size(), "GetValue", "Row index does not exist");
    return &t.Columns[column].Cells[row];
}

// The quotient is worked out exactly and then stored in single precision: 1073741825 bytes are
// exactly 1024.0 MB, so a ceiling taken afterwards gives 1024.
float BytesToMB(int64_t bytes) { return static_cast<float>(static_cast<double>(bytes) / 1048576.0); }
// Uses the same exact-then-single-precision rounding as BytesToMB, with 1024 bytes per KB.
float BytesToKB(int64_t bytes) { return static_cast<float>(static_cast<double>(bytes) / 1024.0); }
float BytesToGB(int64_t bytes) {
    return static_cast<float>(static_cast<double>(bytes) / 1073741824.0);
}

} // namespace zt
