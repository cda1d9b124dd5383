// An animation thread stopped and run again while it sleeps: the new run waits a whole interval
// before its first step, however the sleeper's wake and the new run fall.
#include "console/widgets/TimerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zt {
namespace {

// Time never passes; a sleep ends only when its wake condition holds, and the sleeper is then
// held at a gate until the test opens it, so the test can change the run state between the
// sleeper's wake and what the thread does next.
class TGatedClock final : public IAnimationClock {
public:
    void Sleep(std::chrono::milliseconds, const std::function<bool()>& wake) override {
        std::unique_lock lock(mutex_);
        ++sleeps_;
        changed_.notify_all();
        changed_.wait(lock, wake);
        woken_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_ || openForGood_; });
        open_ = woken_ = false;
    }
    void Interrupt() override {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }
    // The limit only ends a failing test.
    bool WaitForSleeps(int count) { return WaitUntil([&] { return sleeps_ >= count; }); }
    bool WaitForWoken() { return WaitUntil([&] { return woken_; }); }
    void Open() { Set(open_); }
    void OpenForGood() { Set(openForGood_); }

private:
    template <typename Pred> bool WaitUntil(Pred pred) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(2), pred);
    }
    void Set(bool& flag) {
        {
            std::lock_guard lock(mutex_);
            flag = true;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int sleeps_ = 0;
    bool woken_ = false, open_ = false, openForGood_ = false;
};

class TCountingTarget final : public ITimerTarget {
public:
    bool CanAnimate() const override { return true; }
    void TimerStep() override { ++steps; }
    std::atomic<int> steps{0};
};

TEST(TimerThread, AStopAndARunWhileItSleepsGiveNoStepBeforeAWholeNewInterval) {
    TCountingTarget target;
    auto clock = std::make_shared<TGatedClock>();
    TTimerThread thread(target, clock, TTimerThread::sfIgnore);
    thread.SetRunning(true);
    ASSERT_TRUE(clock->WaitForSleeps(1));
    thread.SetRunning(false); // wakes the sleeper, which waits at the gate
    ASSERT_TRUE(clock->WaitForWoken());
    thread.SetRunning(true); // run again before the woken sleeper goes on
    clock->Open();
    ASSERT_TRUE(clock->WaitForSleeps(2)); // the new run's sleep
    EXPECT_EQ(target.steps, 0);
    EXPECT_EQ(thread.StepCount(), 0u);
    clock->OpenForGood();
    thread.WaitFor();
}

} // namespace
} // namespace zt
