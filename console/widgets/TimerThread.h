#pragma once
// TTimerThread: the animation thread of one spinner or bouncer item. It sleeps its interval,
// then has its target compose the next frame (under the target's frame lock) and ask the GUI
// thread for a repaint through a queued call; it never touches a QWidget and never waits for
// the GUI thread. Stopped, it parks on a condition instead of polling, and it starts its OS
// thread only when first run, so an item that never animates costs none.
//
// std-only: the clock is injected, so tests drive the frames without waiting in real time.
#include "console/core/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace zt {

class IHolderPort;

// GUI thread: stops component's items' animation threads (IHolderPort::StopTimerThreads) in a
// worker of its own, serving the GUI thread meanwhile, since an item's thread may be waiting
// for it. A failure is logged; it does not stop the caller's teardown.
void StopComponentTimerThreads(IHolderPort& component);

// The sleeps of the animation threads.
class IAnimationClock {
public:
    virtual ~IAnimationClock() = default;
    // Sleeps for duration, or less once wake answers true after an Interrupt.
    virtual void Sleep(std::chrono::milliseconds duration, const std::function<bool()>& wake) = 0;
    // Every sleeper re-asks its wake condition.
    virtual void Interrupt() = 0;
};

class TRealAnimationClock final : public IAnimationClock {
public:
    void Sleep(std::chrono::milliseconds duration, const std::function<bool()>& wake) override;
    void Interrupt() override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// What an animation thread drives.
class ITimerTarget {
public:
    virtual ~ITimerTarget() = default;
    // Visible and enabled: only such an item is set running.
    virtual bool CanAnimate() const = 0;
    // One animation step: the next frame, then the repaint request. Runs in the animation thread
    // with no lock of the thread held; it must not wait for the GUI thread.
    virtual void TimerStep() = 0;
};

class TTimerThread {
public:
    // What a step that throws does: the bouncer ignores it, the spinner's thread ends.
    enum TStepFailure { sfIgnore, sfEndThread };
    static constexpr int DefaultInterval = 120;

    TTimerThread(ITimerTarget& target, std::shared_ptr<IAnimationClock> clock, TStepFailure onFailure);
    ~TTimerThread(); // terminates and waits
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    // Run: when not running and the target can animate, the thread runs (started the first
    // time). Stop: when running, it stops, and this waits until a step under way has ended, so
    // after it returns no step composes until the next run. Never call it holding a lock that a
    // step takes (the target's frame or state lock).
    void SetRunning(bool run);
    bool Running() const { return running_; }
    // Milliseconds between two steps; read at the start of each sleep.
    void SetInterval(int milliseconds) { interval_ = milliseconds; }
    int Interval() const { return interval_; }

    // Asks the thread to end (a stopped or sleeping one at once); it cannot run again.
    void Terminate();
    bool Terminated() const { return worker_.StopRequested(); }
    // The thread function has returned, or the thread was never started.
    bool Done() const { return worker_.Finished(); }
    // Terminates and waits for the thread: bounded, because a step never waits for anything but
    // the target's short-held locks.
    void WaitFor();
    // A step is under way.
    bool Composing() const { return composing_; }
    // Steps taken so far.
    uint64_t StepCount() const { return steps_; }

private:
    void Execute();
    bool WaitForRun(uint64_t& run);
    void RunStep(uint64_t run, bool& endThread);

    ITimerTarget& target_;
    std::shared_ptr<IAnimationClock> clock_;
    const TStepFailure onFailure_;

    std::mutex mutex_; // guards the run state that changed_ signals
    std::condition_variable changed_;
    std::atomic<bool> running_{false};
    // Counts the runs: a sleep begun in one run ends in no step once the item was stopped and
    // run again meanwhile, so a new run's first step waits a whole interval too.
    uint64_t runs_ = 0;
    std::atomic<bool> composing_{false};
    std::atomic<int> interval_{DefaultInterval};
    std::atomic<uint64_t> steps_{0};
    // Joined plainly: a step never waits for the GUI thread, and the join runs in a widget's
    // teardown. Last: it stops before the rest goes.
    TWorkerThread worker_{TWorkerThread::TJoin::Plain};
};

} // namespace zt
