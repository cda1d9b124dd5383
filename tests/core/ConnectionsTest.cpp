// Connect runs: the batch and single-connection threads against copies of the scriptable test
// datasource and the test pack, with the main window's steps recorded by the fake window.
#include "console/core/Connections.h"

#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/ConnectionRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace zt {
namespace {

using test::ConnectionRig;
using test::TestDatasource;

std::vector<std::string> Progress(const std::vector<int>& values) {
    std::vector<std::string> texts;
    for (int value : values)
        texts.push_back(std::to_string(value));
    return texts;
}

class ConnectRun : public ::testing::Test {
protected:
    ConnectRun() {
        ds_ = std::make_unique<TestDatasource>(rig_.InstallDatasource("TestDatasource"));
    }

    // A pack "Test" whose map gives the test datasource Computer as Server.
    void InstallPack(const std::string& map = "[TestDatasource]\\r\\nComputer=Server\\r\\nUsername=User") {
        rig_.InstallPack("Test", "Map=" + map);
    }
    void AddConnectionKey(const std::string& name, const std::string& package = "Test",
                          const std::vector<std::string>& settings = {"Computer=alpha"}) {
        ASSERT_TRUE(CreateConnectionKey(name, package, settings)) << name;
    }

    // Runs a connect run of the names to its end, serving the GUI bridge meanwhile.
    void Connect(const std::vector<std::string>& names, std::chrono::milliseconds limit =
                                                            TConnectTiming::DefaultConnectCallLimit) {
        TConnectTiming timing;
        timing.ConnectCallLimit = limit;
        timing.Refresh = rig_.Clock.Timing();
        run_ = std::make_unique<TConnectionThread>(names, timing);
        run_->Start();
        ASSERT_TRUE(rig_.Pump([&] { return run_->Finished(); }));
        run_->WaitFor();
    }

    std::vector<std::string> ProgressSeen() const { return rig_.Window.StepsOf("ConnectProgress "); }
    std::string LastStatus() const {
        const auto statuses = rig_.Window.StepsOf("ShowStatus ");
        return statuses.empty() ? "" : statuses.back();
    }

    // A live connection made before the run, its refresh thread past its first cycle.
    TLiveConnection& EarlierConnection(const std::string& name) {
        TLiveConnection& live = rig_.AddConnection(name, "Test", {"TestDatasource"});
        std::string error;
        EXPECT_TRUE(live.ConnectAll(error)) << error;
        live.StartRefreshThread(rig_.Clock.Timing());
        EXPECT_TRUE(rig_.Pump([&] { return !live.RefreshThread->FirstCycle; }));
        return live;
    }

    ConnectionRig rig_;
    std::unique_ptr<TestDatasource> ds_;
    std::unique_ptr<TConnectionThread> run_;
};

TEST_F(ConnectRun, OneGoodNameConnectsWithTheMappedSettingsAndEndsWithTheScreenHidden) {
    InstallPack();
    rig_.LoadDatasources();
    AddConnectionKey("Server A", "Test", {"Computer=alpha", "Username=bob", "Domain=corp"});
    rig_.Program.WriteFile("Data/Server A.tmp", "17 45000.5 3 12.5\r\n");

    Connect({"Server A"});

    EXPECT_EQ(ProgressSeen(), Progress({0, 10, 20, 30, 60, 70, 80, 90, 100}));
    EXPECT_EQ(LastStatus(), "Initializing new connection.");
    EXPECT_EQ(rig_.Window.StepsOf("ShowStatus ").front(), "Connection: \"Server A\"");
    for (const char* step : {"ShowConnectionInTree Server A", "MarkMonitoringStart", "SwitchToVisualTab",
                             "ShowCurrentPage", "ShowStartedImage", "EndConnectScreen"})
        EXPECT_EQ(rig_.Window.Count(step), 1) << step;
    EXPECT_EQ(rig_.Window.Count("ShowFailedConnections"), 0);
    EXPECT_EQ(rig_.Window.Count("ResetConnectScreen"), 0);
    EXPECT_EQ(run_->ConnectedCount(), 1);

    TLiveConnection* live = FindLiveConnection("Server A");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->PackageName, "Test");
    EXPECT_EQ(live->Settings, "Computer=alpha\r\nUsername=bob\r\nDomain=corp\r\n");
    ASSERT_EQ(ds_->Calls("Connect").size(), 1u);
    EXPECT_EQ(ds_->Calls("Connect")[0].at(3), "Server=alpha\r\nUser=bob\r\n");
    EXPECT_EQ(live->RefreshIntervalLimitWarning, 10);
    // Its history files went as it connected; its refresh thread runs on, not paused.
    EXPECT_FALSE(std::filesystem::exists(rig_.Program.File("Data/Server A.tmp")));
    ASSERT_NE(live->RefreshThread, nullptr);
    EXPECT_FALSE(live->RefreshThread->PauseRequested());
    EXPECT_FALSE(live->RefreshThread->FirstCycle);
}

// A name may hold "=": the run finds it stored and connects it under its whole name.
TEST_F(ConnectRun, NameHoldingAnEqualsSignConnects) {
    InstallPack();
    rig_.LoadDatasources();
    AddConnectionKey("Server=B");

    Connect({"Server=B"});

    EXPECT_EQ(rig_.Window.Count("ShowFailedConnections"), 0);
    EXPECT_EQ(run_->ConnectedCount(), 1);
    ASSERT_NE(FindLiveConnection("Server=B"), nullptr);
    ASSERT_EQ(ds_->Calls("Connect").size(), 1u);
    EXPECT_EQ(ds_->Calls("Connect")[0].at(2), "Server=B");
}

TEST_F(ConnectRun, MissingPagesFileGetsTheEmptyTemplateAndAnExistingOneStays) {
    InstallPack();
    rig_.LoadDatasources();
    AddConnectionKey("Server A");
    const std::string pages = "Packages/Test/TestPack.pag";
    ASSERT_FALSE(std::filesystem::exists(rig_.Program.File(pages)));

    Connect({"Server A"});
    EXPECT_EQ(rig_.Program.ReadFile(pages),
              "<TEMPLATES>\r\n  <TEMPLATE NAME=\"Package\">\r\n  </TEMPLATE>\r\n</TEMPLATES>\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(rig_.Program.File("Packages/Test")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << entry.path();

    rig_.Program.WriteFile(pages, "kept");
    AddConnectionKey("Server B");
    Connect({"Server B"});
    EXPECT_EQ(rig_.Program.ReadFile(pages), "kept");
}

TEST_F(ConnectRun, FailingThenGoodNameListsOneFailureWithItsTextAsItCame) {
    InstallPack();
    ds_->Script("fail Connect@Bad = <b>x</b>");
    rig_.LoadDatasources();
    AddConnectionKey("Bad");
    AddConnectionKey("Good");

    Connect({"Bad", "Good"});

    EXPECT_EQ(ProgressSeen(), Progress({0, 10, 0, 10, 20, 30, 60, 70, 80, 90, 100}));
    EXPECT_EQ(LastStatus(), "Initializing new connection.");
    ASSERT_EQ(rig_.Window.Failed.size(), 1u);
    EXPECT_EQ(rig_.Window.Failed[0].Name, "Bad");
    EXPECT_EQ(rig_.Window.Failed[0].Package, "Test");
    EXPECT_EQ(rig_.Window.Failed[0].Error, "<b>x</b>");
    EXPECT_EQ(FindLiveConnection("Bad"), nullptr);
    EXPECT_NE(FindLiveConnection("Good"), nullptr);
    // The failed list comes before the visual tab, the hidden screen last.
    const auto steps = rig_.Window.Steps();
    const auto at = [&](const std::string& step) {
        return std::find(steps.begin(), steps.end(), step) - steps.begin();
    };
    EXPECT_LT(at("ShowFailedConnections"), at("SwitchToVisualTab"));
    EXPECT_LT(at("ShowCurrentPage"), at("EndConnectScreen"));
}

TEST_F(ConnectRun, FailureTextShownHoldsNoClearPassword) {
    InstallPack("[TestDatasource]\\r\\nComputer=Server\\r\\nPassword=Password");
    ds_->Script("fail Connect@Bad = Login failed: \u2018Hunt3r@2024x\u2019 (HUNT3R@2024X) -PHunt3r@2024x "
                "tds://bob:Hunt3r%402024x@srv1");
    rig_.LoadDatasources();
    AddConnectionKey("Bad", "Test", {"Computer=alpha", "Password=Hunt3r@2024x"});

    Connect({"Bad"});

    ASSERT_EQ(rig_.Window.Failed.size(), 1u);
    EXPECT_EQ(rig_.Window.Failed[0].Error,
              "Login failed: \u2018****\u2019 (****) -P**** tds://bob:****@srv1");
}

TEST_F(ConnectRun, LiveNameIsWarnedAndSkippedWhileTheOtherConnects) {
    InstallPack();
    rig_.LoadDatasources();
    AddConnectionKey("Server A");
    AddConnectionKey("Server B");
    EarlierConnection("Server A");

    Connect({"Server A", "Server B"});

    EXPECT_EQ(rig_.Window.StepsOf("WarnAlreadyActive "), std::vector<std::string>{"Server A"});
    EXPECT_EQ(ds_->Calls("Connect").size(), 2u); // the earlier connection's and Server B's
    EXPECT_EQ(ds_->Count("Connect", "Server B"), 1u);
    EXPECT_EQ(ProgressSeen(), Progress({0, 10, 20, 30, 60, 70, 80, 90, 100}));
    EXPECT_EQ(rig_.Window.Count("MarkMonitoringStart"), 0); // monitoring ran already
    EXPECT_EQ(LastStatus(), "Initializing new connection.");
}

TEST_F(ConnectRun, EarlierConnectionIsPausedThroughTheRunAndResumedAfter) {
    InstallPack();
    rig_.LoadDatasources();
    AddConnectionKey("New");
    TLiveConnection& earlier = EarlierConnection("Earlier");

    std::atomic<std::uint64_t> atPages{0}, atEnd{0};
    std::atomic<bool> pausedAtPages{false};
    rig_.Window.OnStep = [&](const std::string& step) {
        if (step == "ShowConnectionInTree New") {
            // Asked before the run connected anything; its thread parks by itself.
            for (int i = 0; i < 200000 && !earlier.RefreshThread->Paused; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            pausedAtPages = earlier.RefreshThread->Paused.load();
            atPages = ds_->Count("RefreshAll", "Earlier");
        } else if (step == "ShowStatus Initializing new connection.") {
            atEnd = ds_->Count("RefreshAll", "Earlier");
        }
    };
    Connect({"New"});
    rig_.Window.OnStep = nullptr;

    EXPECT_TRUE(pausedAtPages);
    EXPECT_EQ(atEnd.load(), atPages.load());
    EXPECT_FALSE(earlier.RefreshThread->PauseRequested());
    EXPECT_TRUE(rig_.Pump([&] { return ds_->Count("RefreshAll", "Earlier") > atEnd; }));
}

// Each way a name can fail before or inside Connect, with the text the failed list shows.
TEST(ConnectRunFailures, NamesThatCannotConnectFailWithAClearTextAndLeaveNothingBehind) {
    struct Case {
        const char* What;
        std::string Map;
        std::string Package;
        bool RemoveKey;
        std::string Error;
    };
    const std::vector<Case> cases{
        {"map names a datasource that is not loaded", "[Missing]\\r\\nComputer=Server", "Test",
         false, "Datasource \"Missing\" is not loaded."},
        {"package gone from the store", "[TestDatasource]\\r\\nComputer=Server", "Gone", false,
         "The package \"Gone\" of connection \"S\" is not installed."},
        {"map without a datasource", "", "Test", false,
         "The package \"Test\" gives no datasource for connection \"S\"."},
        {"key deleted after the dialog", "[TestDatasource]\\r\\nComputer=Server", "Test", true,
         "The connection \"S\" no longer exists."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ConnectionRig rig;
        test::TestDatasource ds = rig.InstallDatasource("TestDatasource");
        rig.InstallPack("Test", "Map=" + c.Map);
        rig.LoadDatasources();
        ASSERT_TRUE(CreateConnectionKey("S", c.Package, {"Computer=alpha"}));
        if (c.RemoveKey)
            DeleteConnectionKey("S");

        TConnectTiming timing;
        timing.Refresh = rig.Clock.Timing();
        TConnectionThread run({"S"}, timing);
        run.Start();
        ASSERT_TRUE(rig.Pump([&] { return run.Finished(); }));
        run.WaitFor();

        ASSERT_EQ(rig.Window.Failed.size(), 1u);
        EXPECT_EQ(rig.Window.Failed[0].Error, c.Error);
        EXPECT_EQ(LiveConnections().Count(), 0);
        EXPECT_EQ(rig.Window.Count("ResetConnectScreen"), 1);
        EXPECT_EQ(rig.Window.Count("EndConnectScreen"), 0);
        if (c.Error.find("not loaded") == std::string::npos) {
            EXPECT_FALSE(std::filesystem::exists(rig.Program.File("Packages/Test/TestPack.pag")));
        }
        EXPECT_EQ(ds.Count("Connect"), 0u);
    }
}

TEST_F(ConnectRun, SecondDatasourceFailingDisconnectsTheFirst) {
    TestDatasource second = rig_.InstallDatasource("Second", "fail Connect = refused");
    InstallPack("[TestDatasource]\\r\\nComputer=Server\\r\\n[Second]\\r\\nComputer=Host");
    rig_.LoadDatasources();
    AddConnectionKey("S");

    Connect({"S"});

    ASSERT_EQ(rig_.Window.Failed.size(), 1u);
    EXPECT_EQ(rig_.Window.Failed[0].Error, "refused");
    EXPECT_EQ(ds_->Count("Connect", "S"), 1u);
    EXPECT_EQ(ds_->Count("Disconnect", "S"), 1u);
    EXPECT_EQ(second.Count("Disconnect", "S"), 0u);
    EXPECT_EQ(second.Calls("Connect").at(0).at(3), "Host=alpha\r\n");
}

TEST_F(ConnectRun, ConnectHangingPastTheLimitFailsNotRespondingAndTheRunEnds) {
    TestDatasource other = rig_.InstallDatasource("Other");
    InstallPack();
    ds_->Script("hang Connect@Hung");
    rig_.LoadDatasources();
    rig_.InstallPack("OtherPack", "Map=[Other]\\r\\nComputer=Server");
    AddConnectionKey("Hung");
    AddConnectionKey("Fine", "OtherPack");
    TLiveConnection& earlier = rig_.AddConnection("Earlier", "OtherPack", {"Other"});
    std::string error;
    ASSERT_TRUE(earlier.ConnectAll(error));
    earlier.StartRefreshThread(rig_.Clock.Timing());
    ASSERT_TRUE(rig_.Pump([&] { return !earlier.RefreshThread->FirstCycle; }));

    Connect({"Hung", "Fine"}, std::chrono::seconds(1));

    ASSERT_EQ(rig_.Window.Failed.size(), 1u);
    EXPECT_EQ(rig_.Window.Failed[0].Name, "Hung");
    EXPECT_EQ(rig_.Window.Failed[0].Error, "Datasource \"TestDatasource\" is not responding.");
    EXPECT_TRUE(rig_.Locks.DatasourceCallLock.IsPoisoned("TestDatasource"));
    EXPECT_EQ(FindLiveConnection("Hung"), nullptr);
    EXPECT_NE(FindLiveConnection("Fine"), nullptr);
    EXPECT_FALSE(earlier.RefreshThread->PauseRequested());
    EXPECT_NE(rig_.LogMessages(false).size(), 0u);
    EXPECT_EQ(TConnectionThread::GivenUpThreadsRunning(), 1);

    ds_->Script("# released");
    EXPECT_TRUE(rig_.Pump([] { return TConnectionThread::GivenUpThreadsRunning() == 0; }));
}

// The limit is an hour, so only Cancel can end the run while the call hangs: the run ends
// without waiting for it, later names are dropped, the datasource answers "not responding" to
// the next run at once, and the connection goes when the call comes back, without a call into
// the given-up library.
TEST_F(ConnectRun, CancelEndsARunWhosePluginHangsInConnectWithoutWaitingForTheCall) {
    InstallPack();
    ds_->Script("hang Connect@First");
    rig_.LoadDatasources();
    AddConnectionKey("First");
    AddConnectionKey("Second");

    TConnectTiming timing;
    timing.ConnectCallLimit = std::chrono::hours(1);
    timing.Refresh = rig_.Clock.Timing();
    TConnectionThread run({"First", "Second"}, timing);
    run.Start();
    ASSERT_TRUE(rig_.Pump([&] { return ds_->Count("Connect", "First") == 1; }));
    run.Cancel();
    ASSERT_TRUE(rig_.Pump([&] { return run.Finished(); })); // the call still hangs
    run.WaitFor();

    EXPECT_EQ(ds_->Count("Connect", "Second"), 0u);
    EXPECT_EQ(LiveConnections().Count(), 0);
    EXPECT_EQ(rig_.Window.Count("ShowFailedConnections"), 0);
    EXPECT_EQ(rig_.Window.Count("ResetConnectScreen"), 1);
    EXPECT_EQ(rig_.Window.StepsOf("ConnectProgress ").back(), "100");
    EXPECT_TRUE(rig_.Locks.DatasourceCallLock.IsPoisoned("TestDatasource"));
    EXPECT_EQ(TConnectionThread::GivenUpThreadsRunning(), 1);

    Connect({"Second"}, std::chrono::hours(1));
    ASSERT_EQ(rig_.Window.Failed.size(), 1u);
    EXPECT_EQ(rig_.Window.Failed[0].Name, "Second");
    EXPECT_EQ(rig_.Window.Failed[0].Error, "Datasource \"TestDatasource\" is not responding.");
    EXPECT_EQ(ds_->Count("Connect", "Second"), 0u);

    ds_->Script("# released");
    EXPECT_TRUE(rig_.Pump([] { return TConnectionThread::GivenUpThreadsRunning() == 0; }));
    EXPECT_EQ(ds_->Count("Disconnect", "First"), 0u);
    EXPECT_EQ(LiveConnections().Count(), 0);
}

TEST_F(ConnectRun, RefreshThreadEndingInItsFirstCycleStillLetsTheRunEnd) {
    InstallPack();
    ds_->Script("hang RefreshAll@S");
    rig_.LoadDatasources();
    AddConnectionKey("S");
    rig_.Window.OnStep = [&](const std::string& step) {
        if (step != "ConnectProgress 60")
            return;
        FindLiveConnection("S")->RefreshThread->Terminate();
        ds_->Script("# released");
    };

    Connect({"S"});
    rig_.Window.OnStep = nullptr;

    EXPECT_EQ(ProgressSeen(), Progress({0, 10, 20, 30, 60, 70, 80, 90, 100}));
    TLiveConnection* live = FindLiveConnection("S");
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->RefreshThread->Finished);
    EXPECT_EQ(rig_.Window.Count("EndConnectScreen"), 1);
}

} // namespace
} // namespace zt
