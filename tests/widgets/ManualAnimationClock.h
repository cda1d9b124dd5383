#pragma once
// An animation clock that moves only when the test advances it: the animation threads' sleeps
// end when their time has come, so tests step frames without waiting in real time.
#include "console/widgets/TimerThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zt::test {

class TManualAnimationClock final : public IAnimationClock {
public:
    void Sleep(std::chrono::milliseconds duration, const std::function<bool()>& wake) override {
        std::unique_lock lock(mutex_);
        const int64_t deadline = now_ + duration.count();
        sleeps_.push_back(duration.count());
        changed_.notify_all();
        changed_.wait(lock, [&] { return now_ >= deadline || wake(); });
    }
    void Interrupt() override {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }
    void Advance(int64_t milliseconds) {
        {
            std::lock_guard lock(mutex_);
            now_ += milliseconds;
        }
        changed_.notify_all();
    }
    // Waits until count sleeps have begun (the limit only ends a failing test).
    bool WaitForSleeps(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(2), [&] { return sleeps_.size() >= count; });
    }
    size_t SleepCount() {
        std::lock_guard lock(mutex_);
        return sleeps_.size();
    }
    // The durations asked for, in order.
    std::vector<int64_t> Sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t now_ = 0;
    std::vector<int64_t> sleeps_;
};

} // namespace zt::test
