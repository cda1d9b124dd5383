/*
 * Counts the holds on a refresh thread's shared state: each hold adds one, its single release
 * subtracts one, and both wake every sleeper after unlocking.
 */
#include "console/core/PauseHold.h"

namespace zt {

void TPauseState::Notify() {
    { std::lock_guard lock(Mutex); } // a sleeper between its look and its wait gets the wake-up
    Wake.notify_all();
}

TPauseHold::TPauseHold(std::shared_ptr<TPauseState> state) : state_(std::move(state)) {
    {
        std::lock_guard lock(state_->Mutex);
        ++state_->Holds;
    }
    state_->Wake.notify_all();
}

TPauseHold& TPauseHold::operator=(TPauseHold&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TPauseHold::Release() {
    if (!state_)
        return;
    // Moving the pointer out makes later calls return early, so the count drops only once.
    const std::shared_ptr<TPauseState> state = std::move(state_);
    {
        std::lock_guard lock(state->Mutex);
        --state->Holds;
    }
    state->Wake.notify_all();
}

} // namespace zt
