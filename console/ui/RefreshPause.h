#pragma once
// Waiting on a connection's refresh thread from the GUI thread, with events served: a pause
// held while dialogs read or change what the thread uses, and a holder's own lock taken
// without blocking the window.
#include <functional>
#include <memory>

namespace zt {

class IHolderPort;
class TLiveConnection;
class TRefreshThread;

// A pause of one refresh thread; the thread resumes when it goes.
class TRefreshPause {
public:
    explicit TRefreshPause(TRefreshThread* thread) : thread_(thread) {}
    ~TRefreshPause();
    TRefreshPause(const TRefreshPause&) = delete;
    TRefreshPause& operator=(const TRefreshPause&) = delete;

private:
    TRefreshThread* thread_; // null: the thread had ended, nothing to resume
};

// Asks live's refresh thread to pause and waits, serving events, until it has paused or
// ended (a connection without a running thread needs no wait). Null when the wait was given
// up; nothing is then held.
std::unique_ptr<TRefreshPause> PauseRefreshAndWait(TLiveConnection& live);

// Runs run with holder's own lock held, taking it with TryEnter while events are served (the
// refresh thread holds it while it fetches values).
void WithHolderLock(IHolderPort& holder, const std::function<void()>& run);

} // namespace zt
