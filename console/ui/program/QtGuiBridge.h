#pragma once
// TQtGuiBridge: the GUI thread as a service for workers (IGuiBridgePort) over Qt events, and
// the post box of the main window's messages. A job is a custom event posted to the bridge
// (a GUI-thread QObject) holding the function, a done flag and an exception; Synchronize
// waits on a condition that Shutdown also wakes. Window messages (QEvent::User + n, no
// pointers) are posted to the bridge, which lives through the run and hands them to the main
// window while there is one.
//
// Threads: created, shut down and destroyed in the GUI thread; Synchronize, Queue and
// PostMessage from any thread.
#include "console/core/ports/IGuiBridgePort.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <mutex>

namespace zt {

class TQtGuiBridge final : public QObject, public IGuiBridgePort {
public:
    explicit TQtGuiBridge(QObject* parent = nullptr);
    ~TQtGuiBridge() override; // shuts down

    bool Synchronize(const std::function<void()>& fn) override;
    void Queue(std::function<void()> fn) override;
    bool IsGuiThread() const override;
    // Runs the bridge's jobs waiting now; user input and other events stay queued.
    void ProcessEvents() override;

    // The event loop is over: waiting Synchronize calls answer false, later ones at once,
    // queued jobs are dropped.
    void Shutdown();
    bool IsShutDown() const;

    // The main window's messages: posted here, delivered to target while it exists.
    void SetMessageTarget(QObject* target);
    // Any thread: posts QEvent::User + message.
    void PostMessage(int message);

protected:
    bool event(QEvent* event) override;

private:
    struct TJob;
    class TJobEvent;
    static QEvent::Type JobEventType();

    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool shutDown_ = false;
    QPointer<QObject> target_;
};

} // namespace zt
