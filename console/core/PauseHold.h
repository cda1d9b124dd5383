#pragma once
// TPauseHold: one requester's claim that a refresh thread stay parked.
//
// A refresh thread parks at its next pause point while any hold on it exists and runs on
// once the last one goes. Each hold is released once, by its owner (or when it is
// destroyed), so one requester can never resume a thread another one still needs parked.
// A hold may outlive its thread: both share the count, and releasing it then does nothing
// harmful.
//
// Threads: a hold belongs to one owner at a time (it may be moved to another, a component
// refresh request for example); the count and the wake-up it gives are shared with the
// refresh thread under TPauseState's mutex.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace zt {

// What a refresh thread shares with the holds on it: the number of holds and the wake-up of
// its sleeps (a new hold, the last release, a dialog's request and Terminate all wake it).
struct TPauseState {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::atomic<int> Holds{0}; // changed under Mutex

    // Wakes the thread's sleep after a change its wait looks at (that change made first).
    void Notify();
};

class TPauseHold {
public:
    TPauseHold() = default; // holds nothing
    ~TPauseHold() { Release(); }
    TPauseHold(TPauseHold&& other) noexcept : state_(std::move(other.state_)) {}
    TPauseHold& operator=(TPauseHold&& other) noexcept;
    TPauseHold(const TPauseHold&) = delete;
    TPauseHold& operator=(const TPauseHold&) = delete;

    // Gives the hold up; later calls do nothing.
    void Release();
    bool Held() const { return state_ != nullptr; }

private:
    friend class TRefreshThread;
    explicit TPauseHold(std::shared_ptr<TPauseState> state);

    std::shared_ptr<TPauseState> state_;
};

using TPauseHolds = std::vector<TPauseHold>;

} // namespace zt
