#pragma once
// The GUI thread as a service for worker threads: run a function there and wait for it
// (exceptions travel back to the caller), or queue one without waiting.
#include <functional>

namespace zt {

class IGuiBridgePort {
public:
    virtual ~IGuiBridgePort() = default;
    // Runs fn in the GUI thread and waits until it has run; an exception thrown by fn is
    // rethrown here. Called in the GUI thread, fn runs at once. Answers false without
    // running fn when the GUI thread's event loop is gone (or goes while waiting).
    virtual bool Synchronize(const std::function<void()>& fn) = 0;
    // Runs fn in the GUI thread later; never blocks. Dropped when the event loop is gone.
    virtual void Queue(std::function<void()> fn) = 0;
    virtual bool IsGuiThread() const = 0;
    // GUI thread only: runs the work waiting for the GUI thread now. A GUI-thread wait on a
    // worker calls it in its loop, since that worker may itself be waiting in Synchronize.
    virtual void ProcessEvents() = 0;
};

IGuiBridgePort& GuiBridge(); // throws std::logic_error when none is registered
IGuiBridgePort* GuiBridgeOrNull();
void SetGuiBridgePort(IGuiBridgePort* port);

} // namespace zt
