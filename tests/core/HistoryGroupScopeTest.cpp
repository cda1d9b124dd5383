// History groups are kept per connection: group 3 on the custom pages of one set, shown by
// two connections, is two groups. Each connection's readings go under its own master's id
// into its own store, and freeing one master while the other connection's thread runs
// repoints only its own members. Real refresh threads on the test datasource.
#include "console/core/HistoryData.h"
#include "console/core/HistoryIds.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/PauseWait.h"
#include "console/core/RefreshThread.h"
#include "tests/support/ConnectionRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace zt {
namespace {

using test::ConnectionRig;
using test::FakeHolder;

class HistoryGroupScopeTest : public ::testing::Test {
protected:
    HistoryGroupScopeTest() {
        ds_.emplace(rig_.InstallDatasource("DS", "value * = 5"));
        rig_.InstallPack("Pack");
        rig_.LoadDatasources();
    }
    // The threads stop before the holders they reach go, and the holders leave their
    // datasource connections (which would free what they still list).
    ~HistoryGroupScopeTest() override {
        LiveConnections().ForEach([](TLiveConnection& live) { StopRefreshThread(live); });
        for (const auto& holder : holders_)
            holder->DatasourceConnection->RemoveComponent(holder.get());
    }
    TLiveConnection& Connect(const std::string& name) {
        TLiveConnection& live = rig_.AddConnection(name, "Pack", {"DS"});
        std::string error;
        EXPECT_TRUE(live.ConnectAll(error)) << error;
        return live;
    }
    // A component of the set (page-tree root root_) served by live, showing "Load" in group 3.
    FakeHolder& Member(TLiveConnection& live) {
        auto holder = std::make_unique<FakeHolder>(&live, &root_);
        holder->DatasourceName = "DS";
        holder->OnCustomPage = true;
        holder->AddMetric("Load")->GroupIndex = 3;
        holder->Register(*live.FindDatasourceConnection("DS"));
        holders_.push_back(std::move(holder));
        return *holders_.back();
    }
    static TMetric& MetricOf(FakeHolder& holder) { return *holder.Metrics->Get(0); }
    // The readings a connection's store holds under id (its thread parked meanwhile).
    std::vector<std::string> Readings(TLiveConnection& live, int id) {
        std::optional<TPauseHolds> holds = PauseAndWait({&live});
        EXPECT_TRUE(holds);
        std::vector<std::string> lines;
        live.HistoryData->ReadHistory({id}, lines);
        return lines;
    }

    ConnectionRig rig_;
    std::optional<test::TestDatasource> ds_;
    int root_ = 0; // stands for the set's page-tree root
    std::vector<std::unique_ptr<FakeHolder>> holders_;
};

TEST_F(HistoryGroupScopeTest, EachConnectionKeepsItsOwnGroupAndStore) {
    TLiveConnection& a = Connect("A");
    TLiveConnection& b = Connect("B");
    FakeHolder& a1 = Member(a);
    FakeHolder& b1 = Member(b);
    FakeHolder& a2 = Member(a);
    FakeHolder& b2 = Member(b);
    TMetric &aMaster = MetricOf(a1), &bMaster = MetricOf(b1);
    EXPECT_EQ(HistoryIds().FindGroupMembers(aMaster), std::vector<TMetric*>{&MetricOf(a2)});
    EXPECT_EQ(HistoryIds().FindGroupMembers(bMaster), std::vector<TMetric*>{&MetricOf(b2)});
    MetricOf(a2).HistoryMaster = &aMaster;
    MetricOf(b2).HistoryMaster = &bMaster;

    a.StartRefreshThread(rig_.Clock.Timing());
    b.StartRefreshThread(rig_.Clock.Timing());
    // A member records only in a requested refresh: ask for one on each connection.
    a.RefreshThread->RequestComponentRefresh({{"DS"}, {{"Dataset;Object;Load=1"}}, {&a2}, false});
    b.RefreshThread->RequestComponentRefresh({{"DS"}, {{"Dataset;Object;Load=1"}}, {&b2}, false});
    ASSERT_TRUE(rig_.Pump([&] { return rig_.Window.Count("EndRefreshRequest A") >= 1 &&
                                       rig_.Window.Count("EndRefreshRequest B") >= 1; }));

    EXPECT_FALSE(Readings(a, aMaster.HistoryId).empty());
    EXPECT_TRUE(Readings(a, bMaster.HistoryId).empty());
    EXPECT_TRUE(Readings(a, MetricOf(a2).HistoryId).empty());
    EXPECT_FALSE(Readings(b, bMaster.HistoryId).empty());
    EXPECT_TRUE(Readings(b, aMaster.HistoryId).empty());

    // A's master goes (its connection parked) while B's thread runs on.
    {
        std::optional<TPauseHolds> holds = PauseAndWait({&a});
        ASSERT_TRUE(holds);
        const int oldId = aMaster.HistoryId;
        a1.Metrics->Clear();
        EXPECT_EQ(MetricOf(a2).HistoryMaster, &MetricOf(a2));
        EXPECT_EQ(MetricOf(a2).ExtraHistoryIds, std::vector<int>{oldId});
        EXPECT_EQ(MetricOf(b2).HistoryMaster, &bMaster);
        EXPECT_TRUE(bMaster.ExtraHistoryIds.empty());
    }
    const int cycles = rig_.Window.Count("RepaintPageItems B");
    EXPECT_TRUE(rig_.Pump([&] { return rig_.Window.Count("RepaintPageItems B") > cycles + 1; }));
    EXPECT_TRUE(StopRefreshThread(a));
    EXPECT_TRUE(StopRefreshThread(b));
}

} // namespace
} // namespace zt
