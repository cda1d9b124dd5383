#include "console/core/Lock.h"
#include "console/core/StdGuiBridge.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace zt {

TEST(TLock, IsReentrantAndRefusesOtherThreadsOnTryEnter) { test::ExpectReentrantAndExclusive<TLock>(); }

TEST(StdGuiBridge, RunsWorkInTheGuiThreadAndCarriesExceptionsBack) {
    StdGuiBridge bridge;
    const auto guiThread = std::this_thread::get_id();
    std::atomic<bool> workerDone{false};
    std::thread::id ranIn;
    std::string caught;
    std::thread worker([&] {
        EXPECT_FALSE(bridge.IsGuiThread());
        EXPECT_TRUE(bridge.Synchronize([&] { ranIn = std::this_thread::get_id(); }));
        try {
            bridge.Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        workerDone = true;
    });
    while (!workerDone)
        bridge.WaitAndProcess(std::chrono::milliseconds(10));
    worker.join();
    EXPECT_EQ(ranIn, guiThread);
    EXPECT_EQ(caught, "boom");
    // In the GUI thread itself the function runs at once.
    int calls = 0;
    EXPECT_TRUE(bridge.Synchronize([&] { ++calls; }));
    EXPECT_EQ(calls, 1);
}

TEST(StdGuiBridge, WaitersGetFalseWhenTheLoopIsGone) {
    StdGuiBridge bridge;
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = bridge.Synchronize([] {}) ? 1 : 0; });
    while (bridge.PendingCount() == 0) // the worker waits for its call
        std::this_thread::yield();
    bridge.Shutdown();
    worker.join();
    EXPECT_EQ(answer, 0);
    std::thread late([&] { answer = bridge.Synchronize([] {}) ? 1 : 0; });
    late.join();
    EXPECT_EQ(answer, 0);
}

} // namespace zt
