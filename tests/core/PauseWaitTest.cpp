// PauseAndWait against real refresh threads on the test datasource: it hands back one hold per
// thread once each is parked or has ended, and its wait box's Cancel gives every hold back.
// The test's thread is the GUI thread; the wait serves the bridge. The box's delay runs on a
// virtual clock that only the wait's own sleeps move.
#include "console/core/PauseWait.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "tests/support/ConnectionRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zt {
namespace {

using test::ConnectionRig;
using test::TestDatasource;

class PauseWaitTest : public ::testing::Test {
protected:
    PauseWaitTest() { rig_.InstallPack("Pack"); }
    // A started connection of its own datasource copy, served by script.
    TLiveConnection& Live(const std::string& name, const std::string& script) {
        datasources_.push_back(rig_.InstallDatasource("DS" + name, script));
        rig_.LoadDatasources();
        TLiveConnection& live = rig_.AddConnection(name, "Pack", {"DS" + name});
        std::string error;
        EXPECT_TRUE(live.ConnectAll(error)) << error;
        live.StartRefreshThread(rig_.Clock.Timing());
        return live;
    }
    // Polls for a sign from the refresh threads without serving the bridge.
    static bool Await(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }
    // Virtual milliseconds for the box's delay; each of the wait's sleeps moves them on.
    TPauseWaitSetup WaitSetup() {
        TPauseWaitSetup setup;
        setup.NowMs = [this] { return now_.load(); };
        setup.Sleep = [this](std::chrono::milliseconds step) {
            now_ += step.count();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        setup.ShowBox = [this](std::function<void()> cancel) {
            ++boxes_;
            cancel_ = std::move(cancel);
        };
        setup.CloseBox = [this] { ++closed_; };
        return setup;
    }

    ConnectionRig rig_;
    std::vector<TestDatasource> datasources_;
    std::atomic<std::int64_t> now_{0};
    int boxes_ = 0;
    int closed_ = 0;
    std::function<void()> cancel_;
};

TEST_F(PauseWaitTest, HandsBackOneHoldPerThreadOnceEachIsParked) {
    TLiveConnection& a = Live("A", "value * = 1");
    TLiveConnection& b = Live("B", "value * = 1");
    TLiveConnection& idle = rig_.AddConnection("No thread", "Pack", {});
    std::optional<TPauseHolds> holds = PauseAndWait({&a, &b, &idle}, WaitSetup());
    ASSERT_TRUE(holds);
    EXPECT_EQ(holds->size(), 2u);
    EXPECT_TRUE(a.RefreshThread->Paused);
    EXPECT_TRUE(b.RefreshThread->Paused);
    holds.reset();
    EXPECT_EQ(a.RefreshThread->PauseHoldCount(), 0);
    EXPECT_TRUE(rig_.Pump([&] { return !a.RefreshThread->Paused && !b.RefreshThread->Paused; }));
}

// A thread that ends instead of parking (here it was told to end while inside a plug-in call,
// so it never reaches a pause point) ends the wait too.
TEST_F(PauseWaitTest, EndsWhenAThreadFinishesInsteadOfParking) {
    TLiveConnection& live = Live("A", "value * = 1\nhang RefreshAll");
    ASSERT_TRUE(rig_.Pump([&] { return datasources_[0].Count("RefreshAll") == 1; })); // inside it
    TPauseWaitSetup setup = WaitSetup();
    setup.ShowBox = nullptr;
    bool released = false;
    setup.ServeEvents = [&](bool) {
        rig_.Bridge.ProcessPending();
        if (!released) {
            released = true;
            live.RefreshThread->Terminate();
            datasources_[0].Script("value * = 1");
        }
    };
    std::optional<TPauseHolds> holds = PauseAndWait({&live}, setup);
    ASSERT_TRUE(holds);
    EXPECT_EQ(holds->size(), 1u);
    EXPECT_TRUE(live.RefreshThread->Finished);
    EXPECT_FALSE(live.RefreshThread->Paused);
}

// A thread hung in a plug-in call gets the box once the delay has passed; Cancel gives back
// every hold taken (also that of the thread that did park) and the threads run on.
TEST_F(PauseWaitTest, BoxComesAfterTheDelayAndItsCancelReleasesEveryHold) {
    // A is held in its first cycle's hand-over to this thread, which serves nothing until the
    // wait: it must not be inside a plug-in call, behind B's hung one, when the pause comes.
    TLiveConnection& parked = Live("A", "value * = 1");
    ASSERT_TRUE(Await([&] { return rig_.Bridge.PendingCount() == 1; }));
    TLiveConnection& hung = Live("B", "value * = 1\nhang RefreshAll");
    ASSERT_TRUE(Await([&] { return datasources_[1].Count("RefreshAll") == 1; }));
    TPauseWaitSetup setup = WaitSetup();
    setup.BoxDelay = std::chrono::seconds(1);
    std::int64_t shownAt = -1;
    auto show = setup.ShowBox;
    setup.ShowBox = [&](std::function<void()> cancel) {
        shownAt = now_;
        show(std::move(cancel));
    };
    setup.ServeEvents = [&](bool boxShown) {
        rig_.Bridge.ProcessPending();
        if (boxShown && parked.RefreshThread->Paused)
            cancel_(); // the user's click
    };
    const std::optional<TPauseHolds> holds = PauseAndWait({&parked, &hung}, setup);
    EXPECT_FALSE(holds);
    EXPECT_EQ(boxes_, 1);
    EXPECT_EQ(closed_, 1);
    EXPECT_GE(shownAt, 1000);
    EXPECT_EQ(parked.RefreshThread->PauseHoldCount(), 0);
    EXPECT_EQ(hung.RefreshThread->PauseHoldCount(), 0);
    EXPECT_TRUE(rig_.Pump([&] { return !parked.RefreshThread->Paused; }));

    datasources_[1].Script("value * = 1"); // released before the test ends
    const auto refreshes = datasources_[1].Count("RefreshAll");
    EXPECT_TRUE(rig_.Pump([&] { return datasources_[1].Count("RefreshAll") > refreshes; }));
    EXPECT_FALSE(hung.RefreshThread->Paused);
}

} // namespace
} // namespace zt
