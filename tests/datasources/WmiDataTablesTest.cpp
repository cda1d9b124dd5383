// The WMI datasource's value tables and unit conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "datasources/wmi/DataTables.h"

using namespace zt;

namespace {

// Each stamp is a different multiple of perfTime, so a test can tell which one landed in which
// field: Stamps(2) gives PerfTime 2, Sys100NS 20 and Object 200. The three frequencies are fixed
// and the same for every call.
TDataTimings Stamps(uint64_t perfTime) {
    TDataTimings t;
    t.Timestamp_PerfTime = TWmiValue::UInt(perfTime);
    t.Timestamp_Sys100NS = TWmiValue::UInt(perfTime * 10);
    t.Timestamp_Object = TWmiValue::UInt(perfTime * 100);
    t.Frequency_PerfTime = TWmiValue::UInt(1000);
    t.Frequency_Sys100NS = TWmiValue::UInt(10000000);
    t.Frequency_Object = TWmiValue::UInt(7);
    return t;
}

// Turns a call into a text for comparing. out_of_range derives from std::exception, so it must be
// caught first to keep its prefix. A call that returns normally gives "no failure".
std::string FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::out_of_range& e) {
        return std::string("out_of_range: ") + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// The setup leaves exactly table 0, column 0 and row 0, so any index 1 is one past the end and
// hits the "does not exist" branch of each method.
TEST(WmiDataTables, FailureTexts) {
    TDataTables t;
    int table = t.AddTable("G;C");
    t.AddColumn(table, "Size");
    t.AddRow(table, "a");
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { t.AddTable(""); }, "AddTable: Table name cannot be empty"},
        {[&] { t.AddTable("G;C"); }, "AddTable: Table name already exists"},
        {[&] { t.DeleteTable(1); }, "DeleteTable: Table index does not exist"},
        {[&] { t.AddColumn(1, "X"); }, "AddColumn: Table index does not exist"},
        {[&] { t.AddColumn(0, ""); }, "AddColumn: Column name cannot be empty"},
        {[&] { t.AddColumn(0, "SIZE"); }, "AddColumn: Column name already exists"},
        {[&] { t.GetColumnIndex(1, "Size"); }, "GetColumnIndex: Table index does not exist"},
        {[&] { t.AddRow(1, "b"); }, "AddRow: Table index does not exist"},
        {[&] { t.AddRow(0, ""); }, "AddRow: Row name cannot be empty"},
        {[&] { t.AddRow(0, "a"); }, "AddRow: Row name already exists"},
        {[&] { t.DeleteRow(0, "b"); }, "DeleteRow: Row not found"},
        {[&] { t.GetRowIndex(1, "a"); }, "GetRowIndex: Table index does not exist"},
        {[&] { t.GetRowCount(1); }, "GetRowCount: Table index does not exist"},
        {[&] { t.AddValue(1, 0, {}, TWmiValue::Int(1), 0); }, "AddValue: Table index does not exist"},
        {[&] { t.AddValue(0, 1, {}, TWmiValue::Int(1), 0); }, "AddValue: Column index does not exist"},
        {[&] { t.AddValue(0, 0, {}, TWmiValue::Int(1), 1); }, "AddValue: Row index does not exist"},
        {[&] { t.GetValue(1, 0, 0); }, "GetValue: Table index does not exist"},
        {[&] { t.GetValue(0, 1, 0); }, "GetValue: Column index does not exist"},
        {[&] { t.GetValue(0, 0, 1); }, "GetValue: Row index does not exist"},
        {[&] { t.GetRowCount(-1); }, "out_of_range: List index out of bounds (-1)"},
        {[&] { t.GetValue(0, 0, -2); }, "out_of_range: List index out of bounds (-2)"},
    };
    // Each case is checked on its own, so a case that failed to throw would show up as "no
    // failure".
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf(c.call), c.text);
    // Row -1 gives nullptr instead of throwing, while -2 throws out_of_range: only -1 is treated
    // as "not found".
    EXPECT_EQ(t.GetValue(0, 0, -1), nullptr);
}

TEST(WmiDataTables, EveryColumnKeepsOneCellPerRow) {
    TDataTables t;
    int table = t.AddTable("G;C");
    int first = t.AddColumn(table, "First");
    for (const char* row : {"r0", "r1", "r2"})
        t.AddValue(table, first, {}, TWmiValue::Text(row), t.AddRow(table, row));

    // A column added later starts with one empty cell per existing row.
    int later = t.AddColumn(table, "later");
    // Column names are stored upper-cased, which is why AddColumn(0, "SIZE") above counts as a
    // duplicate.
    EXPECT_EQ(t.Table(table).Columns[later].Name, "LATER");
    ASSERT_EQ(t.Table(table).Columns[later].Cells.size(), 3u);
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(t.GetValue(table, later, row)->Value.IsEmpty());

    // A middle row deleted: the others are still found under their own names.
    t.DeleteRow(table, "r1");
    EXPECT_EQ(t.GetRowCount(table), 2);
    EXPECT_EQ(t.GetRowIndex(table, "r1"), -1);
    // After the delete "r2" sits at index 1, so it has to be found by name and not by its old
    // index.
    EXPECT_EQ(t.GetValue(table, first, t.GetRowIndex(table, "r2"))->Value, TWmiValue::Text("r2"));
    EXPECT_EQ(t.Table(table).Columns[later].Cells.size(), 2u);

    // Names: columns in any case, rows exactly.
    EXPECT_EQ(t.GetColumnIndex(table, "fIrSt"), first);
    // Row lookup is case-sensitive, unlike column lookup.
    EXPECT_EQ(t.GetRowIndex(table, "R0"), -1);
    EXPECT_EQ(t.GetRowName(table, 1), "r2");

    // AddRow returns the new index and gives every existing column an empty cell for it.
    int fresh = t.AddRow(table, "r3");
    EXPECT_EQ(t.Table(table).Columns[first].Cells.size(), 3u);
    EXPECT_TRUE(t.GetValue(table, first, fresh)->Value.IsEmpty());

    // Gone rows at once: the kept ones close up in their order.
    t.DeleteRowsNotIn(table, {"r3", "r0"});
    // The kept rows stay in table order, not in the order of the list passed in.
    EXPECT_EQ(t.Table(table).Rows, (std::vector<std::string>{"r0", "r3"}));
    EXPECT_EQ(t.GetRowIndex(table, "r3"), 1);
    EXPECT_EQ(t.GetValue(table, first, 0)->Value, TWmiValue::Text("r0"));
    t.DeleteRowAt(table, 0);
    EXPECT_EQ(t.GetRowIndex(table, "r3"), 0);

    t.AddTable("G;D");
    // Deleting table 0 moves "G;D" down to index 0. IndexOfTable matches case exactly.
    t.DeleteTable(table);
    EXPECT_EQ(t.IndexOfTable("G;C"), -1);
    EXPECT_EQ(t.IndexOfTable("G;D"), 0);
    EXPECT_EQ(t.IndexOfTable("g;d"), -1);
}

TEST(WmiDataTables, AddValueKeepsTheLastTwoSamples) {
    TDataTables t;
    int table = t.AddTable("G;C");
    int column = t.AddColumn(table, "N");
    int row = t.AddRow(table, "x");

    t.AddValue(table, column, Stamps(1), TWmiValue::UInt(10), row);
    // The test reads through this same pointer after the second AddValue, so the cell must be
    // updated in place and not replaced.
    const TDataValue* cell = t.GetValue(table, column, row);
    EXPECT_EQ(cell->Value, TWmiValue::UInt(10));
    EXPECT_TRUE(cell->PreviousValue.IsEmpty());
    EXPECT_TRUE(cell->PreviousTimestamp_PerfTime.IsEmpty());
    EXPECT_EQ(cell->Timestamp_PerfTime, TWmiValue::UInt(1));

    // The second sample moves value and timestamps into the Previous fields. The frequencies are
    // only overwritten, never kept as a previous pair.
    t.AddValue(table, column, Stamps(2), TWmiValue::UInt(20), row);
    EXPECT_EQ(cell->Value, TWmiValue::UInt(20));
    EXPECT_EQ(cell->PreviousValue, TWmiValue::UInt(10));
    EXPECT_EQ(cell->Timestamp_PerfTime, TWmiValue::UInt(2));
    EXPECT_EQ(cell->PreviousTimestamp_PerfTime, TWmiValue::UInt(1));
    EXPECT_EQ(cell->Timestamp_Sys100NS, TWmiValue::UInt(20));
    EXPECT_EQ(cell->PreviousTimestamp_Sys100NS, TWmiValue::UInt(10));
    EXPECT_EQ(cell->Timestamp_Object, TWmiValue::UInt(200));
    EXPECT_EQ(cell->PreviousTimestamp_Object, TWmiValue::UInt(100));
    EXPECT_EQ(cell->Frequency_PerfTime, TWmiValue::UInt(1000));
    EXPECT_EQ(cell->Frequency_Sys100NS, TWmiValue::UInt(10000000));
    EXPECT_EQ(cell->Frequency_Object, TWmiValue::UInt(7));
}

TEST(WmiDataTables, ByteUnitsAreSinglePrecision) {
    // The ceiling of the single-precision quotient, as the memory total takes it.
    EXPECT_EQ(std::ceil(BytesToMB(1074266112)), 1025.0f);
    // 1073741825 / 1048576 is 1024 plus 2^-20. A float near 1024 has a spacing of 2^-13, so the
    // quotient rounds to exactly 1024 and the ceiling stays 1024, where a double would give 1025.
    // In the line above, 1074266112 is 1024.5 MB, whose ceiling is 1025.
    EXPECT_EQ(std::ceil(BytesToMB(1073741825)), 1024.0f);
    EXPECT_EQ(BytesToKB(2048), 2.0f);
    EXPECT_EQ(BytesToGB(3221225472), 3.0f);
    // One byte is 2^-20 MB, which a float holds exactly.
    EXPECT_EQ(BytesToMB(1), 1.0f / 1048576.0f);
}

} // namespace
