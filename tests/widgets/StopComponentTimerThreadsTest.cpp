/*
 * Checks that StopComponentTimerThreads calls the holder's StopTimerThreads once, on a thread
 * other than the caller's, while the caller keeps serving the GUI bridge, so a Synchronize made
 * inside that call returns true.
 */
#include "console/widgets/TimerThread.h"

#include "console/core/StdGuiBridge.h"
#include "tests/support/FakeHolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace zt {

namespace {

TEST(StopComponentTimerThreads, RunsInAThreadOfItsOwnWhileTheGuiThreadServes) {
    StdGuiBridge bridge;
    SetGuiBridgePort(&bridge);
    test::FakeHolder spinner(nullptr);
    std::thread::id stoppedIn;
    bool guiServed = false;
    spinner.OnStopTimerThreads = [&] {
        stoppedIn = std::this_thread::get_id();
        guiServed = bridge.Synchronize([] {}); // an item's thread waiting for the GUI
    };
    StopComponentTimerThreads(spinner);
    SetGuiBridgePort(nullptr);
    EXPECT_EQ(spinner.Calls("StopTimerThreads"), 1);
    EXPECT_NE(stoppedIn, std::this_thread::get_id());
    EXPECT_TRUE(guiServed);
}

} // namespace

} // namespace zt
