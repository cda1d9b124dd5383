/*
 * Drives a refresh thread on virtual milliseconds. Timing hands out TickCount and Sleep bound to
 * this clock. Each Sleep records its start, moves the tick forward by its length and pauses
 * briefly in real time. PumpUntil serves a test's GUI bridge meanwhile.
 */
#include "tests/support/FakeRefreshClock.h"

#include "console/core/StdGuiBridge.h"

#include <thread>

namespace zt::test {

TRefreshTiming FakeRefreshClock::Timing() {
    TRefreshTiming timing;
    // The lambdas keep this, so the clock must outlive the returned timing.
    timing.TickCount = [this] { return Now(); };
    timing.Sleep = [this](std::chrono::milliseconds duration) { Sleep(duration); };
    return timing;
}

std::uint32_t FakeRefreshClock::Now() const {
    std::lock_guard hold(mutex_);
    return now_;
}

void FakeRefreshClock::Advance(std::uint32_t ms) {
    std::lock_guard hold(mutex_);
    now_ += ms;
}

void FakeRefreshClock::Set(std::uint32_t now) {
    std::lock_guard hold(mutex_);
    now_ = now;
}

std::vector<TRecordedSleep> FakeRefreshClock::Sleeps() const {
    std::lock_guard hold(mutex_);
    return sleeps_;
}

void FakeRefreshClock::Sleep(std::chrono::milliseconds duration) {
    std::uint32_t now;
    {
        std::lock_guard hold(mutex_);
        sleeps_.push_back({now_, static_cast<std::uint32_t>(duration.count())});
        now_ += static_cast<std::uint32_t>(duration.count());
        now = now_;
    }
    // The lock is released first, so OnSleep may call Now, Advance or Set. A 30 ms sleep begun at
    // tick 100 records {100, 30} and passes 130.
    if (OnSleep)
        OnSleep(now);
    std::this_thread::sleep_for(RealPause);
}

bool PumpUntil(StdGuiBridge& bridge, const std::function<bool()>& done,
               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        bridge.WaitAndProcess(std::chrono::milliseconds(1));
    // After the loop, whatever is still pending is served once more before done() is asked for the
    // answer.
    bridge.ProcessPending();
    return done();
}

} // namespace zt::test
