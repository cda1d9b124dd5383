// The thread-sanitizer tree only: Qt's post queue as the lock it is, in terms the sanitizer sees.
// A worker that posts an event or queues a call hands what it made to the GUI thread through the
// receiving thread's post queue, whose mutex lives in the uninstrumented Qt library; without this
// every such hand-over (the GUI bridge's jobs, a view's queued service) reads as a race. Posting
// releases one token and every delivery to a GUI-thread object acquires it, as the queue's own
// lock and unlock order them. Posting is caught by defining Qt's two entry points here, ahead of
// the library's, which each then calls.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

char handOver; // the token: its address is all that counts

// The library's own definition of a symbol defined here as well.
template <typename F>
F Next(const char* mangled) {
    void* next = dlsym(RTLD_NEXT, mangled);
    if (!next)
        std::abort(); // a Qt without it: nothing would be posted at all
    return reinterpret_cast<F>(next);
}

class TDeliverySeen final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent*) override {
        __tsan_acquire(&handOver);
        return false;
    }
};

void WatchDeliveries() {
    QCoreApplication::instance()->installEventFilter(new TDeliverySeen(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchDeliveries)

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority) {
    using TPostEvent = void (*)(QObject*, QEvent*, int);
    static const auto next = Next<TPostEvent>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(&handOver);
    next(receiver, event, priority);
}

using TInvoke = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);

namespace {

// Qt's library keeps no frame pointer, and the sanitizer unwinds by frame pointers: from inside
// the library it goes straight to the caller of the frame that called in. This frame is the one
// skipped, so that PostQueuedCall, above it, is in the report its suppression must match.
[[gnu::noinline]] bool EnterQt(TInvoke next, QObject* object, QtPrivate::QSlotObjectBase* slot,
                               Qt::ConnectionType type, void* ret) {
    return next(object, slot, type, ret);
}

// A queued call's object is shared by its poster and the posted event, and the last of the two
// to let go frees it. The receiving thread may run the call and let go before the poster's Qt
// does; the poster then frees what the receiver read, ordered only by a count kept in the
// library. tests/tsan.supp names this frame so that only that freeing goes unreported: nothing
// else of ours runs inside a post.
[[gnu::noinline]] bool PostQueuedCall(TInvoke next, QObject* object, QtPrivate::QSlotObjectBase* slot,
                                      Qt::ConnectionType type, void* ret) {
    return EnterQt(next, object, slot, type, ret);
}

} // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret) {
    static const auto next =
        Next<TInvoke>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    __tsan_release(&handOver);
    const bool queued = type == Qt::QueuedConnection ||
                        (type == Qt::AutoConnection && object && object->thread() != QThread::currentThread());
    // A direct call runs its body inside, and that stays watched.
    return queued ? PostQueuedCall(next, object, slot, type, ret) : next(object, slot, type, ret);
}
