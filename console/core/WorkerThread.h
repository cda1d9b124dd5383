#pragma once
// TWorkerThread: the one start/stop/join protocol of the console's worker threads. A thread
// class owns one and keeps only its work: it starts its body here, asks for its end here, sleeps
// here (a stop request cuts the sleep short) and joins here.
//
// Joining in the GUI thread keeps serving the GUI bridge until the body has returned, since the
// worker may be waiting in a synchronised call; joining a thread that was never started, or
// from the worker itself, returns at once.
//
// The owner calls Start, Started, Join, Stop and Detach from one thread at a time (as it owns
// the object); the rest may come from any thread. Join and Stop from the worker itself return
// without waiting.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace zt {

class TWorkerThread {
public:
    // How Join waits: serving the GUI bridge when called in the GUI thread, or plainly (for a
    // thread that never waits for the GUI thread and is joined inside a widget's teardown).
    enum class TJoin { ServingGui, Plain };

    explicit TWorkerThread(TJoin join = TJoin::ServingGui) : join_(join) {}
    ~TWorkerThread(); // Stop
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs body in a new thread with a fresh stop state. Nothing when a thread was started and
    // not yet joined. An exception leaving body is swallowed only after the thread is marked
    // finished, so bodies catch and log their own (see the thread classes).
    void Start(std::function<void()> body);
    // Asks the thread to end and cuts its sleep short; never waits. Before Start it marks the
    // stop state as requested until the next Start.
    void RequestStop();
    bool StopRequested() const;
    // For work that polls a token of its own (a transfer's progress callback).
    std::stop_token StopToken() const;
    // Wakes a sleeping worker so that it looks at its condition again.
    void Wake();

    // A thread was started and not yet joined (or detached).
    bool Started() const { return thread_.joinable(); }
    // The body has returned, or no thread runs.
    bool Finished() const { return finished_; }
    // The thread's id from its start on, kept after Detach.
    std::thread::id Id() const;

    // Waits for the end of the thread (see TJoin).
    void Join();
    // RequestStop, then Join.
    void Stop();
    // Gives the thread up: it runs on unjoined and ends on its own, if ever. The shell must
    // outlive it.
    void Detach();

    // In the worker: sleeps for duration, or until a stop request or a Wake after which done()
    // holds. done is asked under the shell's lock, so it must not call the shell. Answers false
    // when a stop is requested.
    bool Sleep(std::chrono::milliseconds duration, const std::function<bool()>& done = {});

private:
    void MarkFinished();

    const TJoin join_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::stop_source stop_; // the running thread's, or one of its own before the first Start
    std::atomic<bool> finished_{true};
    std::thread::id id_;
    std::jthread thread_;
};

// A thread class that runs one job and ends with a failure text (empty: it went well): the
// shell of the update check and the alarm e-mail. A derived class stops the thread in its own
// destructor (Terminate, then WaitFor), before the members the job uses go.
class TOneRunThread {
public:
    virtual ~TOneRunThread() = default;
    TOneRunThread(const TOneRunThread&) = delete;
    TOneRunThread& operator=(const TOneRunThread&) = delete;

    void Start() { worker_.Start([this] { Execute(); }); }
    // Cuts the job short; never waits.
    void Terminate() { worker_.RequestStop(); }
    // Waits for the end; in the GUI thread the wait keeps serving the GUI thread's work, which
    // the job may be waiting for.
    void WaitFor() { worker_.Join(); }
    bool Finished() const { return worker_.Finished(); }
    // Set by the job; complete once Finished.
    std::string ErrorText() const {
        std::lock_guard lock(errorMutex_);
        return errorText_;
    }

protected:
    TOneRunThread() = default;
    virtual void Execute() = 0;
    void SetErrorText(const std::string& text) {
        std::lock_guard lock(errorMutex_);
        errorText_ = text;
    }
    bool StopRequested() const { return worker_.StopRequested(); }
    std::stop_token StopToken() const { return worker_.StopToken(); }

private:
    mutable std::mutex errorMutex_;
    std::string errorText_;
    TWorkerThread worker_; // last: it stops before the rest goes
};

// The threads of one owner that starts them and lets them run (the update checks, the alarm
// e-mails): a start frees the threads that have ended, and at the end the owner cuts the running
// ones short and waits for them, so none is left behind touching what the program frees.
// TThread has Start, Terminate (never waits), WaitFor and Finished. Any thread may call it.
template <class TThread>
class TWorkerThreadList {
public:
    ~TWorkerThreadList() { Shutdown(); } // not copied: the mutex is not

    // Starts thread and keeps it; threads that have ended are freed first.
    void Start(std::unique_ptr<TThread> thread) {
        ReapFinished();
        std::lock_guard lock(mutex_);
        thread->Start();
        threads_.push_back(std::move(thread));
    }

    // Waits until every thread started so far has ended (in the GUI thread each wait serves
    // its work). A thread started meanwhile is waited for in the next round.
    void WaitForAll() {
        for (;;) {
            std::vector<std::unique_ptr<TThread>> batch;
            {
                std::lock_guard lock(mutex_);
                batch.swap(threads_);
            }
            if (batch.empty())
                return;
            for (auto& thread : batch)
                thread->WaitFor();
        }
    }

    // Cuts every running thread short and waits for them all.
    void Shutdown() {
        {
            std::lock_guard lock(mutex_);
            for (auto& thread : threads_)
                thread->Terminate();
        }
        WaitForAll();
    }

    int RunningCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(threads_.begin(), threads_.end(),
                                              [](const auto& thread) { return !thread->Finished(); }));
    }

private:
    void ReapFinished() {
        std::vector<std::unique_ptr<TThread>> ended;
        {
            std::lock_guard lock(mutex_);
            auto running = std::stable_partition(threads_.begin(), threads_.end(),
                                                 [](const auto& thread) { return !thread->Finished(); });
            std::move(running, threads_.end(), std::back_inserter(ended));
            threads_.erase(running, threads_.end());
        }
        // Freed outside the lock: each joins a thread that has ended.
    }

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TThread>> threads_;
};

} // namespace zt
