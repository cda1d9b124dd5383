/*
 * Runs functions handed in from any thread on the thread that built the bridge. Synchronize and
 * Queue push shared jobs onto one deque under mutex_; the GUI thread drains it in ProcessPending,
 * marks each job done under the lock and wakes waiters through changed_. Shutdown empties the
 * queue and releases every waiter with false.
 */
#include "console/core/StdGuiBridge.h"

namespace zt {

struct StdGuiBridge::Job {
    std::function<void()> fn;
    bool waited = false;
    bool done = false;
    std::exception_ptr error;
};

StdGuiBridge::StdGuiBridge() : guiThread_(std::this_thread::get_id()) {}

StdGuiBridge::~StdGuiBridge() { Shutdown(); }

bool StdGuiBridge::IsGuiThread() const { return std::this_thread::get_id() == guiThread_; }

bool StdGuiBridge::Synchronize(const std::function<void()>& fn) {
    if (IsGuiThread()) {
        fn();
        return true;
    }
    // The job is shared so that it outlives whichever side drops it first: the waiter, or the
    // batch the GUI thread is running.
    auto job = std::make_shared<Job>();
    job->fn = fn;
    job->waited = true;
    std::unique_lock lock(mutex_);
    if (shutDown_)
        return false;
    jobs_.push_back(job);
    changed_.notify_all();
    // Wakes on completion or on Shutdown; a job cleared by Shutdown is never marked done, so the
    // call answers false.
    changed_.wait(lock, [&] { return job->done || shutDown_; });
    if (!job->done)
        return false;
    // Take the failure out under the lock, so the exception object is only ever released by
    // this thread and never by the GUI thread that drops its batch afterwards.
    std::exception_ptr error = std::move(job->error);
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
    return true;
}

void StdGuiBridge::Queue(std::function<void()> fn) {
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    std::lock_guard lock(mutex_);
    if (shutDown_)
        return;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

size_t StdGuiBridge::PendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

int StdGuiBridge::ProcessPending() {
    std::deque<std::shared_ptr<Job>> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping out the whole queue lets the jobs run without the lock, so they may queue more
        // work; that work runs on the next call.
        batch.swap(jobs_);
    }
    std::exception_ptr queuedFailure; // nobody waits for a queued job: its failure is ours
    for (auto& job : batch) {
        try {
            job->fn();
        } catch (...) {
            (job->waited ? job->error : queuedFailure) = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        job->done = true;
        changed_.notify_all();
    }
    if (queuedFailure)
        std::rethrow_exception(queuedFailure);
    return static_cast<int>(batch.size());
}

int StdGuiBridge::WaitAndProcess(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return !jobs_.empty() || shutDown_; });
    }
    return ProcessPending();
}

void StdGuiBridge::Shutdown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    jobs_.clear();
    changed_.notify_all();
}

} // namespace zt
