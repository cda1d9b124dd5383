#pragma once
// A GUI bridge without Qt: the thread that creates it is the "GUI thread", which runs the
// queued functions whenever it calls ProcessPending (or WaitAndProcess). Tests and
// tools without an event loop use it.
#include "console/core/ports/IGuiBridgePort.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace zt {

class StdGuiBridge final : public IGuiBridgePort {
public:
    StdGuiBridge();
    ~StdGuiBridge() override; // shuts down

    bool Synchronize(const std::function<void()>& fn) override;
    void Queue(std::function<void()> fn) override;
    bool IsGuiThread() const override;
    void ProcessEvents() override { ProcessPending(); }

    // GUI thread only: runs everything queued so far; answers how many ran.
    int ProcessPending();
    // GUI thread only: waits up to timeout for work, then runs it.
    int WaitAndProcess(std::chrono::milliseconds timeout);
    // Any thread: how many jobs wait to be run (tests wait for a worker to reach its call).
    size_t PendingCount() const;
    // The event loop is gone: waiting and later Synchronize calls answer false.
    void Shutdown();

private:
    struct Job;
    std::thread::id guiThread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool shutDown_ = false;
};

} // namespace zt
