// The SQL Server datasource's value store: records, shifts for rates, case rules and the
// failure texts.
#include "datasources/sqlserver/DataStorage.h"
#include "tests/support/FailureOf.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using test::FailureOf;

// Builds one dataset "Perf" holding one object with metrics UsedMB and Status and instances master
// and Sales; `object` points at that object inside the store, so each test can change it directly
// and read it back through the store's own lookups.
class SqlDataStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.AddDataset("Perf");
        store.GetDataset("Perf").AddObject("DB Statistics");
        object = &store.GetDataset("Perf").GetObject("DB Statistics");
        object->AddMetric("UsedMB");
        object->AddMetric("Status");
        object->AddInstance("master");
        object->AddInstance("Sales");
    }
    TDataStorage store;
    TmObject* object = nullptr;
};

// The first SetValue for a metric and instance creates its record: the test pins the value and
// tick as given, Previous as the 32-bit integer 1 and Interval 0, since no earlier sample exists.
TEST_F(SqlDataStorageTest, FirstSampleHasPreviousOneAndNoInterval) {
    object->SetValue("UsedMB", "Sales", 5.5, 1000);
    const TmValue& record = object->Values.at(0);
    EXPECT_EQ(record.Value, TSqlValue(5.5));
    EXPECT_EQ(record.Previous, TSqlValue(int32_t(1)));
    EXPECT_EQ(record.Tick, 1000u);
    EXPECT_EQ(record.Interval, 0u);
}

TEST_F(SqlDataStorageTest, ShiftKeepsTheLastTwoSamplesAndTheTimeBetweenThem) {
    // Trace: 10 is set at tick 1000; the shift at 3500 moves it to Previous with Interval 3500 -
    // 1000 = 2500, and the new current value 30 is then set at that same tick.
    object->SetValue("UsedMB", "Sales", int64_t(10), 1000);
    object->ShiftValue("UsedMB", "Sales", 3500);
    object->SetValue("UsedMB", "Sales", int64_t(30), 3500);
    uint32_t interval = 0;
    EXPECT_EQ(object->GetPrevValue("UsedMB", "Sales", interval), TSqlValue(int64_t(10)));
    EXPECT_EQ(interval, 2500u);
    EXPECT_EQ(object->GetValue("UsedMB", "Sales"), TSqlValue(int64_t(30)));
    // The tick count wraps after 49.7 days; the interval stays right.
    object->ShiftValue("UsedMB", "Sales", 3500u - 4000u);
    // 3500u - 4000u wraps to 2^32 - 500, so the shift at tick 100 must give 100 - (2^32 - 500)
    // taken modulo 2^32, which is 600.
    object->ShiftValue("UsedMB", "Sales", 100);
    object->GetPrevValue("UsedMB", "Sales", interval);
    EXPECT_EQ(interval, 600u);
    object->ShiftValue("UsedMB", "master", 9000); // no record: nothing happens
    EXPECT_EQ(object->Values.size(), 1u);
}

TEST_F(SqlDataStorageTest, EmptyInstanceFindsTheMetricsFirstRecord) {
    // Values now run Status/Sales, UsedMB/master, UsedMB/Sales, so an empty instance must resolve
    // to index 1, the first UsedMB record, and the store-level lookup returns its 1.0 rather than
    // the 2.0 of Sales.
    object->SetValue("Status", "Sales", std::string("ONLINE"), 1);
    object->SetValue("UsedMB", "master", 1.0, 1);
    object->SetValue("UsedMB", "Sales", 2.0, 1);
    EXPECT_EQ(object->FindValue("UsedMB", ""), 1);
    TSqlValue value;
    ASSERT_TRUE(store.GetValue("Perf", "DB Statistics", "", "UsedMB", value));
    EXPECT_EQ(value, TSqlValue(1.0));
}

TEST_F(SqlDataStorageTest, MembershipIgnoresCaseWhileRecordsMatchExactly) {
    // Metric and instance names pass the object's membership checks without regard to case, but a
    // record is matched on the exact names, so the second call appends a record instead of
    // overwriting the first.
    object->SetValue("UsedMB", "Sales", 1.0, 1);
    object->SetValue("usedmb", "SALES", 2.0, 1); // passes the membership test, new record
    ASSERT_EQ(object->Values.size(), 2u);
    EXPECT_EQ(object->Values[1].Metric, "usedmb");
    EXPECT_EQ(object->GetValue("UsedMB", "Sales"), TSqlValue(1.0));
    EXPECT_EQ(store.IndexOf("perf"), -1); // datasets and objects compare exactly
}

TEST_F(SqlDataStorageTest, DeleteMetricRemovesOnlyItsRecords) {
    // Deleting UsedMB must drop the metric name and its Sales record while leaving the Status
    // record and its text value in place.
    object->SetValue("UsedMB", "Sales", 1.0, 1);
    object->SetValue("Status", "Sales", std::string("ONLINE"), 1);
    object->DeleteMetric(object->IndexOfMetric("UsedMB"));
    EXPECT_EQ(object->Metrics, std::vector<std::string>{"Status"});
    ASSERT_EQ(object->Values.size(), 1u);
    EXPECT_EQ(object->GetValue("Status", "Sales"), TSqlValue(std::string("ONLINE")));
}

TEST_F(SqlDataStorageTest, LookUpsAnswerFalseForWhatIsNotThere) {
    TSqlValue value;
    // A dataset, object, metric or instance that the store does not hold makes GetValue answer
    // false rather than fail.
    EXPECT_FALSE(store.GetValue("Other", "DB Statistics", "", "UsedMB", value));
    EXPECT_FALSE(store.GetValue("Perf", "Other", "", "UsedMB", value));
    EXPECT_FALSE(store.GetValue("Perf", "DB Statistics", "", "Other", value));
    EXPECT_FALSE(store.GetValue("Perf", "DB Statistics", "tempdb", "UsedMB", value));
    // Held metric and instance without a record: the object's failure passes on.
    EXPECT_EQ(FailureOf([&] { store.GetValue("Perf", "DB Statistics", "Sales", "UsedMB", value); }),
              "GetValue: A value does not yet exist for the given metric and instance (Object: \"DB Statistics\" "
              "Metric: \"UsedMB\" Instance: \"Sales\")");
}

TEST_F(SqlDataStorageTest, FailureTexts) {
    uint32_t interval = 0;
    // Each pair is a call expected to fail and its exact text as FailureOf returns it; indexes
    // past the end give named texts, -1 for an instance gives the list's own out-of-bounds text,
    // and duplicates are found regardless of case, as with SALES and usedMB.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { store.AddDataset("Perf"); }, "TDataStorage.AddDataset: Dataset already exists (Dataset: \"Perf\")"},
        {[&] { store.GetDataset(1); }, "TDataStorage.GetDataset: Index (1) does not exist"},
        {[&] { store.GetDataset("X"); }, "TDataStorage.GetDataset: DatasetName does not exist (Dataset: \"X\")"},
        {[&] { store.GetDataset("Perf").AddObject("DB Statistics"); },
         "TmDataset.AddObject: Object already exists (Object: \"DB Statistics\")"},
        {[&] { store.GetDataset("Perf").GetObject(3); }, "TmDataset.GetObject: Index (3) does not exist"},
        {[&] { store.GetDataset("Perf").GetObject("X"); },
         "TmDataset.GetObject: ObjectName does not exist (Object: \"X\")"},
        {[&] { object->AddInstance("SALES"); },
         "TmObject.AddInstance: Instance already exists (Object: \"DB Statistics\" Instance: \"SALES\")"},
        {[&] { object->GetInstance(2); }, "GetInstance: Index does not exist (Object: \"DB Statistics\" Index: \"2\")"},
        {[&] { object->GetInstance(-1); }, "List index out of bounds (-1)"},
        {[&] { object->AddMetric("usedMB"); },
         "TmObject.AddMetric: Metric already exists (Object: \"DB Statistics\" Metric: \"usedMB\")"},
        {[&] { object->DeleteMetric(2); }, "DeleteMetric: Index does not exist (Object: \"DB Statistics\" Index: \"2\")"},
        {[&] { object->SetValue("X", "", 1.0, 1); },
         "SetValue: MetricName does not exist (Object: \"DB Statistics\" Metric: \"X\")"},
        {[&] { object->SetValue("UsedMB", "tempdb", 1.0, 1); },
         "SetValue: InstanceName does not exist (Object: \"DB Statistics\" Instance: \"tempdb\")"},
        {[&] { object->GetPrevValue("X", "", interval); },
         "GetPrevValue: MetricName does not exist (Object: \"DB Statistics\" Metric: \"X\")"},
    };
    for (const auto& [call, text] : cases)
        EXPECT_EQ(FailureOf(call), text);
    EXPECT_EQ(object->Instances, (std::vector<std::string>{"master", "Sales"})); // left unchanged
}

} // namespace
} // namespace zt
