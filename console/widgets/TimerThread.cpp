#include "console/widgets/TimerThread.h"

namespace zt {

void TRealAnimationClock::Sleep(std::chrono::milliseconds duration, const std::function<bool()>& wake) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, wake);
}

void TRealAnimationClock::Interrupt() {
    // Taking the mutex orders the waker's flag before a sleeper's next look at it.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

TTimerThread::TTimerThread(ITimerTarget& target, std::shared_ptr<IAnimationClock> clock, TStepFailure onFailure)
    : target_(target), clock_(clock ? std::move(clock) : std::make_shared<TRealAnimationClock>()),
      onFailure_(onFailure) {}

TTimerThread::~TTimerThread() { WaitFor(); }

void TTimerThread::SetRunning(bool run) {
    std::unique_lock lock(mutex_);
    if (terminated_)
        return;
    if (run) {
        if (running_ || !target_.CanAnimate())
            return;
        running_ = true;
        if (!thread_.joinable()) {
            done_ = false;
            thread_ = std::thread([this] { Execute(); });
        }
        changed_.notify_all();
        return;
    }
    if (!running_)
        return;
    running_ = false;
    clock_->Interrupt();
    // The thread itself (a step that stops its own item) must not wait for its own step.
    if (std::this_thread::get_id() != thread_.get_id())
        changed_.wait(lock, [this] { return !composing_; });
}

void TTimerThread::Terminate() {
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    clock_->Interrupt();
    changed_.notify_all();
}

void TTimerThread::WaitFor() {
    Terminate();
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id())
        thread_.join();
}

bool TTimerThread::WaitForRun() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return terminated_ || running_; });
    return !terminated_;
}

void TTimerThread::RunStep(bool& endThread) {
    {
        std::lock_guard lock(mutex_);
        if (terminated_ || !running_)
            return;
        composing_ = true;
    }
    bool failed = false;
    try {
        target_.TimerStep();
    } catch (...) {
        failed = true;
    }
    ++steps_;
    {
        std::lock_guard lock(mutex_);
        composing_ = false;
    }
    changed_.notify_all();
    endThread = failed && onFailure_ == sfEndThread;
}

void TTimerThread::Execute() {
    bool endThread = false;
    while (!endThread && WaitForRun()) {
        clock_->Sleep(std::chrono::milliseconds(interval_.load()), [this] { return terminated_ || !running_; });
        RunStep(endThread);
    }
    // Set also when a failed step ended the loop: the thread has finished and joins at once.
    std::lock_guard lock(mutex_);
    done_ = true;
}

} // namespace zt
