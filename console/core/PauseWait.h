#pragma once
// PauseAndWait: the one way the GUI thread pauses refresh threads and waits for them.
//
// It takes a hold on the refresh thread of each connection given, then waits, serving the GUI
// thread's work, until each of those threads is Paused or Finished. Once the wait has lasted
// BoxDelay the wait box is shown; its Cancel releases the holds, and the wait ends having
// changed nothing (a plug-in call that hangs would otherwise keep the caller waiting for good).
// The holds are the caller's: it does its work while it keeps them and releases them after.
//
// Threads: GUI thread only.
#include "console/core/PauseHold.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zt {

class TLiveConnection;

struct TPauseWaitSetup {
    std::chrono::milliseconds BoxDelay{1000};
    // The longest pause between two looks; the first looks come sooner.
    std::chrono::milliseconds PollStep{10};
    // Milliseconds of a steady clock; empty: std::chrono::steady_clock.
    std::function<std::int64_t()> NowMs;
    // The pause between two looks; empty: a real sleep.
    std::function<void(std::chrono::milliseconds)> Sleep;
    // Serves the GUI thread's work after each pause (boxShown: the wait box is up); empty:
    // the GUI bridge's pending work.
    std::function<void(bool boxShown)> ServeEvents;
    // Shows the wait box; its Cancel calls cancel(), which may also be called from ServeEvents.
    // Empty: no box, and the wait lasts until the threads are parked or have ended.
    std::function<void(std::function<void()> cancel)> ShowBox;
    // Closes the box again (the wait ended either way).
    std::function<void()> CloseBox;
};

// The holds, one per connection with a refresh thread, once each of those threads is Paused
// or Finished; nullopt when the wait was cancelled (every hold released by then).
std::optional<TPauseHolds> PauseAndWait(const std::vector<TLiveConnection*>& connections,
                                        const TPauseWaitSetup& setup = {});

} // namespace zt
