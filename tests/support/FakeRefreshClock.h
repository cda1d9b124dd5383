#pragma once
// Virtual time for refresh threads: a millisecond tick that only the thread's own sleeps (and
// the test) move forward, so minutes of cycles run in milliseconds. Every sleep is recorded
// with the virtual time it began; each also gives up the processor for a moment so that the
// test's threads get to run.
#include "console/core/RefreshThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace zt {
class StdGuiBridge;
}

namespace zt::test {

struct TRecordedSleep {
    std::uint32_t Start; // virtual tick when the sleep began
    std::uint32_t Ms;
};

class FakeRefreshClock {
public:
    explicit FakeRefreshClock(std::uint32_t start = 0) : now_(start) {}

    // TickCount and Sleep bound to this clock (StopPollSleep stays a real sleep).
    TRefreshTiming Timing();
    std::uint32_t Now() const;
    void Advance(std::uint32_t ms);
    void Set(std::uint32_t now);
    std::vector<TRecordedSleep> Sleeps() const;
    // Runs (in the sleeping thread) after each sleep, with the new virtual time.
    std::function<void(std::uint32_t now)> OnSleep;
    // The real time each sleep takes.
    std::chrono::microseconds RealPause{100};

private:
    void Sleep(std::chrono::milliseconds duration);

    mutable std::mutex mutex_;
    std::uint32_t now_;
    std::vector<TRecordedSleep> sleeps_;
};

// GUI thread of a test: serves the bridge until done() holds or timeout passes; the answer
// is done() at the end.
bool PumpUntil(StdGuiBridge& bridge, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::minutes(2));

} // namespace zt::test
