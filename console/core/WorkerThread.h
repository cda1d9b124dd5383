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
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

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

} // namespace zt
