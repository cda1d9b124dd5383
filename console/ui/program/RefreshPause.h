#pragma once
// Waiting on a connection's refresh thread from the GUI thread, with events served: a pause
// held while dialogs read or change what the thread uses, and a holder's own lock taken
// without blocking the window.
#include "console/core/PauseHold.h"

#include <functional>
#include <memory>
#include <utility>

namespace zt {

class IHolderPort;
class TLiveConnection;

// A pause of one refresh thread (its hold); the thread runs on when it goes.
class TRefreshPause {
public:
    explicit TRefreshPause(TPauseHolds holds) : holds_(std::move(holds)) {}
    TRefreshPause(const TRefreshPause&) = delete;
    TRefreshPause& operator=(const TRefreshPause&) = delete;

private:
    TPauseHolds holds_; // empty: the thread had ended, nothing is held
};

// PauseAndWaitWithBox for live alone: waits, serving events, until its refresh thread has
// paused or ended (a connection without a running thread needs no wait). Null when the wait
// box's Cancel gave the wait up; nothing is then held.
std::unique_ptr<TRefreshPause> PauseRefreshAndWait(TLiveConnection& live);

// Runs run with holder's own lock held, taking it with TryEnter while events are served (the
// refresh thread holds it while it fetches values).
void WithHolderLock(IHolderPort& holder, const std::function<void()>& run);

} // namespace zt
