/*
 * Implements the worker shell. Start launches a jthread whose body ends by setting finished_; all
 * shared state lives under mutex_, and changed_ carries stop requests, wakes and the finish to
 * Sleep and Join. Join on the GUI thread keeps pumping the bridge until finished_ holds.
 */
#include "console/core/WorkerThread.h"

#include "console/core/ports/IGuiBridgePort.h"

namespace zt {

TWorkerThread::~TWorkerThread() { Stop(); }

void TWorkerThread::Start(std::function<void()> body) {
    if (thread_.joinable())
        return;
    // Holding the lock through the launch keeps the new thread's Sleep, StopToken and Id waiting
    // until stop_ and id_ below are set.
    std::lock_guard lock(mutex_);
    finished_ = false;
    thread_ = std::jthread([this, body = std::move(body)](const std::stop_token&) {
        try {
            body();
        } catch (...) {
            // Marked before rethrowing, so that a GUI-thread Join does not wait forever for the
            // flag.
            MarkFinished();
            throw; // the thread's top: std::terminate, as for any thread
        }
        MarkFinished();
    });
    stop_ = thread_.get_stop_source();
    id_ = thread_.get_id();
}

void TWorkerThread::MarkFinished() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

void TWorkerThread::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_.request_stop();
    }
    changed_.notify_all();
}

bool TWorkerThread::StopRequested() const {
    std::lock_guard lock(mutex_);
    return stop_.stop_requested();
}

std::stop_token TWorkerThread::StopToken() const {
    std::lock_guard lock(mutex_);
    return stop_.get_token();
}

void TWorkerThread::Wake() {
    { std::lock_guard lock(mutex_); } // orders the waker's change before the sleeper's look
    changed_.notify_all();
}

bool TWorkerThread::Sleep(std::chrono::milliseconds duration, const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    const std::stop_token token = stop_.get_token();
    // An empty done never holds, so the sleep lasts the whole duration unless a stop comes.
    changed_.wait_for(lock, token, duration, [&] { return done && done(); });
    return !token.stop_requested();
}

std::thread::id TWorkerThread::Id() const {
    std::lock_guard lock(mutex_);
    return id_;
}

void TWorkerThread::Join() {
    if (std::this_thread::get_id() == Id() || !thread_.joinable())
        return;
    IGuiBridgePort* bridge = join_ == TJoin::ServingGui ? GuiBridgeOrNull() : nullptr;
    if (bridge && bridge->IsGuiThread()) {
        std::unique_lock lock(mutex_);
        while (!finished_) {
            // The lock is dropped while the jobs run, since they may call this shell's locked
            // members.
            lock.unlock();
            bridge->ProcessEvents();
            lock.lock();
            changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return finished_.load(); });
        }
    }
    thread_.join();
}

void TWorkerThread::Stop() {
    RequestStop();
    Join();
}

void TWorkerThread::Detach() {
    if (thread_.joinable())
        thread_.detach();
}

} // namespace zt
