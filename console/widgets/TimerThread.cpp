/*
 * Runs the animation loop of one item on a TWorkerThread. Execute parks in WaitForRun until
 * running_ is set, sleeps the interval on the clock, then RunStep calls the target's TimerStep
 * unless the item was stopped, run again or terminated meanwhile. SetRunning, Terminate and the
 * loop share mutex_ and changed_; composing_ marks a step under way so a stop can wait it out.
 */
#include "console/widgets/TimerThread.h"

#include "console/core/MiscFuncts.h"
#include "console/core/ports/IHolderPort.h"

#include <exception>
#include <string>

namespace zt {

void StopComponentTimerThreads(IHolderPort& component) {
    TWorkerThread worker;
    worker.Start([&component] {
        try {
            component.StopTimerThreads();
        } catch (const std::exception& e) {
            TMiscFuncts::LogGeneralErrorFor("", std::string("StopComponentTimerThreads: ") + e.what());
        }
    });
    // Joined before returning, so component is not used after the call.
    worker.Join();
}

void TRealAnimationClock::Sleep(std::chrono::milliseconds duration, const std::function<bool()>& wake) {
    std::unique_lock lock(mutex_);
    // The predicate form returns early once wake holds and re-checks it on every wakeup.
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
    if (Terminated())
        return;
    if (run) {
        if (running_ || !target_.CanAnimate())
            return;
        running_ = true;
        ++runs_;
        worker_.Start([this] { Execute(); }); // the first run starts it
        changed_.notify_all();
        return;
    }
    if (!running_)
        return;
    running_ = false;
    // Wakes a sleeping loop so the step after its sleep sees running_ false and does nothing.
    clock_->Interrupt();
    // The thread itself (a step that stops its own item) must not wait for its own step.
    if (std::this_thread::get_id() != worker_.Id())
        changed_.wait(lock, [this] { return !composing_; });
}

void TTimerThread::Terminate() {
    worker_.RequestStop();
    { std::lock_guard lock(mutex_); } // orders the request before a waiter's next look
    clock_->Interrupt();
    changed_.notify_all();
}

void TTimerThread::WaitFor() {
    Terminate();
    worker_.Join(); // not from the thread itself
}

bool TTimerThread::WaitForRun(uint64_t& run) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return Terminated() || running_; });
    run = runs_;
    return !Terminated();
}

void TTimerThread::RunStep(uint64_t run, bool& endThread) {
    {
        std::lock_guard lock(mutex_);
        // A changed run number means the item was stopped and run again during the sleep.
        if (Terminated() || !running_ || runs_ != run)
            return;
        composing_ = true;
    }
    bool failed = false;
    try {
        target_.TimerStep();
    } catch (...) {
        failed = true;
    }
    // Counted whether or not the step threw.
    ++steps_;
    {
        std::lock_guard lock(mutex_);
        composing_ = false;
    }
    changed_.notify_all();
    // With sfIgnore a throwing step is dropped and the loop goes on.
    endThread = failed && onFailure_ == sfEndThread;
}

void TTimerThread::Execute() {
    bool endThread = false;
    uint64_t run = 0;
    while (!endThread && WaitForRun(run)) {
        // The interval is read at each sleep, so SetInterval takes effect from the next one.
        clock_->Sleep(std::chrono::milliseconds(interval_.load()), [this] { return Terminated() || !running_; });
        RunStep(run, endThread);
    }
}

} // namespace zt
