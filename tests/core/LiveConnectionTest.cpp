// Live connections: their fields at creation, connecting every datasource under the call lock,
// finding connections and datasource connections, the destruction order, and starting and
// stopping the refresh thread; driven with copies of the scriptable test datasource.
#include "console/core/LiveConnection.h"

#include "console/core/Datasource.h"
#include "console/core/HistoryData.h"
#include "console/core/RefreshThread.h"
#include "tests/support/ConnectionRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

namespace zt {
namespace {

using test::ConnectionRig;
using test::FakeHolder;
using test::TestDatasource;

TEST(LiveConnection, StartsSlowDisconnectedWithoutThreadOrAlarms) {
    test::TempProgramFolder program;
    TLiveConnection live("Server A");
    EXPECT_EQ(live.Name, "Server A");
    EXPECT_TRUE(live.SlowMode);
    EXPECT_FALSE(live.Connected);
    EXPECT_EQ(live.RefreshThread, nullptr);
    for (const auto& count : live.NewAlarmCounts)
        EXPECT_EQ(count, 0u);
    EXPECT_EQ(live.SlowInterval, MakeTimeSpan(2, tuMinutes));
    EXPECT_EQ(live.FastInterval, MakeTimeSpan(15, tuSeconds));
    EXPECT_EQ(live.DatasourceConnectionCount(), 0);
    EXPECT_NE(live.HistoryData, nullptr);
    EXPECT_NE(live.GetHistoryData(), nullptr);
    EXPECT_NE(live.AlarmActionsStack, nullptr);
    EXPECT_EQ(live.GetCycleCounter(), 1);
}

// A name that would lead a history file out of the Data folder never reaches the store.
TEST(LiveConnection, NameThatIsNoSafeFileNameGetsNoHistoryStore) {
    test::TempProgramFolder program;
    for (const char* name : {"../up", "a/b", ".hidden", "tab\tname"}) {
        TLiveConnection live(name);
        EXPECT_EQ(live.HistoryData, nullptr) << name;
        EXPECT_EQ(live.GetHistoryData(), nullptr) << name;
    }
}

TEST(LiveConnection, FeedsReadingsIntoItsHistoryStore) {
    test::TempProgramFolder program;
    std::filesystem::create_directory(program.File("Data"));
    TLiveConnection live("Server A");
    live.GetHistoryData()->Add(17, false, QVariant(12.5), 3, 45000.5);
    live.GetHistoryData()->Add(18, true, QVariant(QString("Running fine")), 0, 45000.5);
    live.HistoryData->Flush();
    EXPECT_EQ(program.ReadFile("Data/Server A.tmp"),
              "17 45000.5 3 12.5\r\n18 45000.5 0 Running fine\r\n");
}

TEST(LiveConnection, FindsDatasourceConnectionsLastFirst) {
    test::TempProgramFolder program;
    TLiveConnection live("S");
    for (const char* datasource : {"WMI", "SQL", "WMI"}) {
        auto connection = std::make_unique<TDatasourceConnection>("S");
        connection->DatasourceName = datasource;
        live.AddDatasourceConnection(std::move(connection));
    }
    EXPECT_EQ(live.DatasourceConnectionCount(), 3);
    EXPECT_EQ(live.FindDatasourceConnection("WMI"), live.GetDatasourceConnection(2));
    EXPECT_EQ(live.FindDatasourceConnection("SQL"), live.GetDatasourceConnection(1));
    EXPECT_EQ(live.FindDatasourceConnection("wmi"), nullptr);
    EXPECT_EQ(live.GetDatasourceConnection(0)->Name, "S");
}

class LiveConnections_ : public ::testing::Test {
protected:
    ConnectionRig rig_;
};

TEST_F(LiveConnections_, FindIsExactAndPackagesAreKnownByTheirConnections) {
    rig_.AddConnection("Server A", "Windows", {});
    rig_.AddConnection("Server B", "SQL Server", {});
    EXPECT_EQ(FindLiveConnection("Server A")->Name, "Server A");
    EXPECT_EQ(FindLiveConnection("server a"), nullptr);
    EXPECT_EQ(FindLiveConnection("Server"), nullptr);
    EXPECT_TRUE(IsPackageConnected("Windows"));
    EXPECT_TRUE(IsPackageConnected("SQL Server"));
    EXPECT_FALSE(IsPackageConnected("windows"));
    EXPECT_EQ(LiveConnections().Count(), 2);

    std::unique_ptr<TLiveConnection> removed = LiveConnections().Remove(FindLiveConnection("Server A"));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(FindLiveConnection("Server A"), nullptr);
    EXPECT_FALSE(IsPackageConnected("Windows"));
    FreeLiveConnection(std::move(removed));
}

TEST_F(LiveConnections_, PagesFileIsThePacksPagFileInThePackageFolder) {
    rig_.InstallPack("Windows Pack");
    TLiveConnection& live = rig_.AddConnection("Server A", "Windows Pack", {});
    std::string fileName;
    PackagePagesFileName(live, fileName);
    EXPECT_EQ(fileName, rig_.Program.Path() + "/Packages/Windows Pack/TestPack.pag");
}

class ConnectAll : public ::testing::Test {
protected:
    ConnectionRig rig_;
};

// Each Connect runs while the call lock names its datasource; a failing one's text is asked
// for in the same hold; every datasource is tried.
TEST_F(ConnectAll, TriesEveryDatasourceUnderTheLockAndReportsTheFailingOnesText) {
    TestDatasource a = rig_.InstallDatasource("A", "hang Connect");
    TestDatasource b = rig_.InstallDatasource(
        "B", "hang Connect\nfail Connect = Server \"A\" does not answer.");
    rig_.LoadDatasources();
    TLiveConnection& live = rig_.AddConnection("Server A", "Windows", {"A", "B"});

    // Loading asked each once already (an initialisation failure shows there).
    const auto askedA = a.Count("GetLastConnectionError"), askedB = b.Count("GetLastConnectionError");
    std::string error = "old text";
    std::atomic<bool> connected{true};
    std::thread connecting([&] { connected = live.ConnectAll(error); });
    // Each datasource is held inside its Connect until the lock has been seen naming it.
    std::set<std::string> seenInLock;
    for (auto [ds, released] : {std::pair{&a, "# released"},
                                std::pair{&b, "fail Connect = Server \"A\" does not answer."}}) {
        while (ds->Count("Connect") == 0)
            std::this_thread::yield();
        seenInLock.insert(rig_.Locks.DatasourceCallLock.CurrentDatasource());
        ds->Script(released);
    }
    connecting.join();

    EXPECT_FALSE(connected);
    EXPECT_EQ(error, "Server \"A\" does not answer.");
    EXPECT_EQ(seenInLock, (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(a.Count("Connect", "Server A"), 1u);
    EXPECT_EQ(b.Count("Connect", "Server A"), 1u);
    EXPECT_EQ(a.Count("GetLastConnectionError"), askedA);
    EXPECT_EQ(b.Count("GetLastConnectionError"), askedB + 1);
    ASSERT_EQ(a.Calls("Connect").size(), 1u);
    EXPECT_EQ(a.Calls("Connect")[0].at(3), "Computer=Server");
}

TEST_F(ConnectAll, WhenEveryDatasourceFailsTheLastOnesTextWins) {
    rig_.InstallDatasource("A", "fail Connect = first");
    rig_.InstallDatasource("B", "fail Connect = second");
    rig_.LoadDatasources();
    TLiveConnection& live = rig_.AddConnection("S", "P", {"A", "B"});
    std::string error;
    EXPECT_FALSE(live.ConnectAll(error));
    EXPECT_EQ(error, "second");
}

TEST_F(ConnectAll, DatasourceThatIsNotLoadedCountsAsFailedAndTheOthersStillConnect) {
    TestDatasource a = rig_.InstallDatasource("A");
    rig_.LoadDatasources();
    TLiveConnection& live = rig_.AddConnection("S", "P", {"Missing", "A"});
    std::string error;
    EXPECT_FALSE(live.ConnectAll(error));
    EXPECT_EQ(error, "Datasource \"Missing\" is not loaded.");
    EXPECT_EQ(a.Count("Connect", "S"), 1u);

    TLiveConnection& good = rig_.AddConnection("T", "P", {"A"});
    EXPECT_TRUE(good.ConnectAll(error));
    EXPECT_EQ(error, "");
}

class LiveConnectionLife : public ::testing::Test {
protected:
    ConnectionRig rig_;
};

TEST_F(LiveConnectionLife, StartedThreadCyclesAndItsStopDisconnectsEveryDatasource) {
    TestDatasource a = rig_.InstallDatasource("A", "value * = 1");
    TestDatasource b = rig_.InstallDatasource("B", "value * = 2");
    rig_.LoadDatasources();
    TLiveConnection& live = rig_.AddConnection("S", "P", {"A", "B"});
    std::string error;
    ASSERT_TRUE(live.ConnectAll(error));
    live.StartRefreshThread(rig_.Clock.Timing());
    ASSERT_NE(live.RefreshThread, nullptr);
    EXPECT_EQ(live.RefreshThread->Priority(), TThreadPriority::Lower);
    ASSERT_TRUE(rig_.Pump([&] { return !live.RefreshThread->FirstCycle; }));
    EXPECT_TRUE(live.Connected);

    EXPECT_TRUE(StopRefreshThread(live));
    EXPECT_EQ(live.RefreshThread, nullptr);
    EXPECT_EQ(a.Count("Disconnect", "S"), 1u);
    EXPECT_EQ(b.Count("Disconnect", "S"), 1u);
    EXPECT_GE(a.Count("RefreshAll", "S"), 1u);
    EXPECT_TRUE(StopRefreshThread(live)); // nothing left to stop
}

// Freeing a connection frees its datasource connections last first, and each unregisters and
// frees the holders still listed with it (an empty entry is passed over).
TEST_F(LiveConnectionLife, DestructionUnregistersAndFreesLeftOverHoldersLastFirst) {
    std::vector<std::string> freed;
    {
        TLiveConnection live("S");
        for (const char* datasource : {"A", "B"}) {
            auto connection = std::make_unique<TDatasourceConnection>("S");
            connection->DatasourceName = datasource;
            live.AddDatasourceConnection(std::move(connection));
        }
        const std::vector<std::pair<const char*, int>> holders{{"a1", 0}, {"a2", 0}, {"b1", 1}};
        for (const auto& [name, index] : holders) {
            auto* holder = new FakeHolder(&live);
            holder->AObject = name;
            holder->Register(*live.GetDatasourceConnection(index));
            holder->OnDestroyed = [&freed, holder] {
                freed.push_back(holder->AObject +
                                (holder->Calls("UnregisterMetrics") == 1 ? " unregistered" : ""));
            };
        }
        live.GetDatasourceConnection(0)->Components.insert(
            live.GetDatasourceConnection(0)->Components.begin(), nullptr);
    }
    EXPECT_EQ(freed, (std::vector<std::string>{"b1 unregistered", "a2 unregistered",
                                               "a1 unregistered"}));
}

} // namespace
} // namespace zt
