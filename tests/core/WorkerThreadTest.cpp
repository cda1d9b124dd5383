#include "console/core/WorkerThread.h"

#include "console/core/StdGuiBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace zt {

namespace {

using namespace std::chrono_literals;

// Long enough never to end on its own while a test runs: only a stop or a wake ends it.
constexpr auto Forever = std::chrono::hours(1);

class WorkerThreadTest : public ::testing::Test {
protected:
    void SetUp() override { SetGuiBridgePort(&bridge_); }
    void TearDown() override { SetGuiBridgePort(nullptr); }

    StdGuiBridge bridge_; // this test's thread is the GUI thread
};

TEST_F(WorkerThreadTest, AStopCutsASleepShort) {
    TWorkerThread worker;
    std::promise<void> sleeping;
    std::atomic<int> sleepAnswer{-1};
    worker.Start([&] {
        sleeping.set_value();
        sleepAnswer = worker.Sleep(Forever) ? 1 : 0;
    });
    sleeping.get_future().wait();
    EXPECT_TRUE(worker.Started());
    worker.Stop();
    EXPECT_TRUE(worker.Finished());
    EXPECT_TRUE(worker.StopRequested());
    EXPECT_EQ(sleepAnswer, 0); // the sleep says a stop came
}

TEST_F(WorkerThreadTest, AWakeEndsASleepOnceItsConditionHolds) {
    TWorkerThread worker;
    std::atomic<bool> ready{false};
    std::atomic<int> sleepAnswer{-1};
    worker.Start([&] { sleepAnswer = worker.Sleep(Forever, [&] { return ready.load(); }) ? 1 : 0; });
    worker.Wake(); // a wake without the condition changes nothing
    ready = true;
    worker.Wake();
    worker.Join();
    EXPECT_EQ(sleepAnswer, 1); // no stop was asked for
    EXPECT_FALSE(worker.StopRequested());
}

// The worker waits in a synchronised call when the GUI thread stops it: the join serves the
// call, or neither thread would ever go on.
TEST_F(WorkerThreadTest, AGuiThreadStopServesASynchronisedCallThatIsPending) {
    TWorkerThread worker;
    std::thread::id servedIn;
    std::atomic<bool> served{false};
    worker.Start([&] {
        served = GuiBridge().Synchronize([&] { servedIn = std::this_thread::get_id(); });
        worker.Sleep(Forever);
    });
    while (bridge_.PendingCount() == 0) // the call is waiting for the GUI thread
        std::this_thread::yield();
    worker.Stop();
    EXPECT_TRUE(served);
    EXPECT_EQ(servedIn, std::this_thread::get_id());
    EXPECT_TRUE(worker.Finished());
}

TEST_F(WorkerThreadTest, APlainJoinLeavesTheGuiThreadsWorkAlone) {
    TWorkerThread worker(TWorkerThread::TJoin::Plain);
    worker.Start([] {});
    bool ran = false;
    bridge_.Queue([&] { ran = true; });
    worker.Join();
    EXPECT_FALSE(ran);
    bridge_.ProcessPending();
}

TEST_F(WorkerThreadTest, AThreadNeverStartedStopsAtOnceAndStartsAfreshLater) {
    TWorkerThread worker;
    EXPECT_FALSE(worker.Started());
    EXPECT_TRUE(worker.Finished());
    worker.Stop(); // nothing to join
    EXPECT_TRUE(worker.StopRequested());

    std::atomic<int> stoppedAtStart{-1};
    worker.Start([&] { stoppedAtStart = worker.StopRequested() ? 1 : 0; });
    worker.Join();
    EXPECT_EQ(stoppedAtStart, 0); // a start has a fresh stop state
}

TEST_F(WorkerThreadTest, AStoppedThreadCanBeStartedAgainAndAStartedOneIsNotStartedTwice) {
    TWorkerThread worker;
    std::atomic<int> runs{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    worker.Start([&] {
        ++runs;
        released.wait();
    });
    worker.Start([&] { ++runs; }); // still running: ignored
    release.set_value();
    worker.Stop();
    EXPECT_EQ(runs, 1);
    worker.Start([&] { ++runs; });
    worker.Join();
    EXPECT_EQ(runs, 2);
}

TEST_F(WorkerThreadTest, TheThreadJoiningItselfDoesNotWait) {
    TWorkerThread worker;
    std::atomic<bool> returned{false};
    worker.Start([&] {
        worker.Stop(); // as a step that tears down its own owner would
        returned = true;
    });
    worker.Join();
    EXPECT_TRUE(returned);
}

TEST_F(WorkerThreadTest, TheStopTokenFollowsTheRunningThread) {
    TWorkerThread worker;
    std::promise<std::stop_token> token;
    std::promise<void> release;
    worker.Start([&] {
        token.set_value(worker.StopToken());
        release.get_future().wait();
    });
    const std::stop_token seen = token.get_future().get();
    EXPECT_FALSE(seen.stop_requested());
    worker.RequestStop();
    EXPECT_TRUE(seen.stop_requested());
    release.set_value();
    worker.Join();
}

} // namespace

} // namespace zt
