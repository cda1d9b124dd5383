/*
 * Runs functions on the thread the bridge lives in for callers on other threads, and relays the
 * main window's messages. Synchronize and Queue wrap a function in a shared TJob and post a
 * TJobEvent to the bridge. event() runs the job when the event loop delivers it. A Synchronize
 * caller blocks on done_ until the job is marked done or Shutdown sets shutDown_, and both flags
 * are read and written under mutex_.
 */
#include "console/ui/program/QtGuiBridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <exception>
#include <memory>

namespace zt {

// Shared by the posting thread and the event, so it outlives whichever side lets go first; after
// Shutdown the waiter may return while its event is still queued.
struct TQtGuiBridge::TJob {
    std::function<void()> Fn;
    bool Done = false;  // under the bridge's mutex
    bool Waited = true; // Synchronize waits for it; Queue does not
    std::exception_ptr Error;
};

class TQtGuiBridge::TJobEvent final : public QEvent {
public:
    explicit TJobEvent(std::shared_ptr<TJob> job) : QEvent(JobEventType()), Job(std::move(job)) {}
    std::shared_ptr<TJob> Job;
};

QEvent::Type TQtGuiBridge::JobEventType() {
    // Registered once on first use, so every job event carries the same type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TQtGuiBridge::TQtGuiBridge(QObject* parent) : QObject(parent) {
    setObjectName("GuiBridge");
}

TQtGuiBridge::~TQtGuiBridge() {
    Shutdown();
}

bool TQtGuiBridge::IsGuiThread() const {
    return QThread::currentThread() == thread();
}

bool TQtGuiBridge::Synchronize(const std::function<void()>& fn) {
    // On the GUI thread a posted job could never be delivered while this call waits, so fn runs
    // inline and any exception it throws propagates directly.
    if (IsGuiThread()) {
        if (IsShutDown())
            return false;
        fn();
        return true;
    }
    auto job = std::make_shared<TJob>();
    job->Fn = fn;
    // The lock is held from the shutdown check to the wait, so Shutdown cannot slip in between;
    // the predicate also covers a job finished before wait starts.
    std::unique_lock lock(mutex_);
    if (shutDown_)
        return false;
    QCoreApplication::postEvent(this, new TJobEvent(job));
    done_.wait(lock, [&] { return job->Done || shutDown_; });
    // Woken by Shutdown with the job still pending; event() will drop it.
    if (!job->Done)
        return false;
    // An exception caught on the GUI thread is rethrown here, in the caller's thread.
    if (job->Error)
        std::rethrow_exception(job->Error);
    return true;
}

void TQtGuiBridge::Queue(std::function<void()> fn) {
    auto job = std::make_shared<TJob>();
    job->Fn = std::move(fn);
    job->Waited = false;
    std::lock_guard lock(mutex_);
    if (!shutDown_)
        QCoreApplication::postEvent(this, new TJobEvent(std::move(job)));
}

void TQtGuiBridge::ProcessEvents() {
    // Delivers only job events already posted to this object, synchronously and in the calling
    // thread.
    QCoreApplication::sendPostedEvents(this, JobEventType());
}

void TQtGuiBridge::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
    }
    done_.notify_all();
}

bool TQtGuiBridge::IsShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

void TQtGuiBridge::SetMessageTarget(QObject* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

void TQtGuiBridge::PostMessage(int message) {
    // For example, message 3 posts type User + 3; event() forwards only User through User + 99.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + message)));
}

bool TQtGuiBridge::event(QEvent* event) {
    if (event->type() == JobEventType()) {
        // The shared_ptr is copied so the job stays alive while it is handled, independent of the
        // event object.
        const std::shared_ptr<TJob> job = static_cast<TJobEvent*>(event)->Job;
        if (IsShutDown())
            return true; // dropped; a waiter was woken by Shutdown
        if (job->Waited) {
            try {
                job->Fn();
            } catch (...) {
                job->Error = std::current_exception();
            }
            {
                // Done is set under the mutex after Error, so a waiter that sees Done also sees
                // the exception.
                std::lock_guard lock(mutex_);
                job->Done = true;
            }
            done_.notify_all();
        } else {
            job->Fn(); // what a queued job throws reaches the application's notify
        }
        return true;
    }
    if (event->type() >= QEvent::User && event->type() < QEvent::User + 100) {
        QObject* target;
        {
            std::lock_guard lock(mutex_);
            target = target_;
        }
        // sendEvent delivers at once; target_ becomes null when its object is destroyed, and the
        // message is then swallowed.
        if (target)
            QCoreApplication::sendEvent(target, event);
        return true;
    }
    return QObject::event(event);
}

} // namespace zt
