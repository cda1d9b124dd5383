#pragma once
// Message boxes. In the GUI thread a box is modal and answers; from any other thread it is
// queued to the GUI thread and the call returns at once (a worker never waits on a user).
#include <string>

namespace zt {

enum class TBoxKind { Information, Warning, Error, Confirmation };
enum class TBoxAnswer { Ok, Yes, No };

class INotifierPort {
public:
    virtual ~INotifierPort() = default;
    // Blocking in the GUI thread; a Confirmation asks Yes/No, the others show OK.
    // Called from another thread it behaves like QueueBox and answers No (or Ok).
    virtual TBoxAnswer ShowBox(TBoxKind kind, const std::string& text,
                               const std::string& caption = {}) = 0;
    // Never blocks, from any thread.
    virtual void QueueBox(TBoxKind kind, const std::string& text,
                          const std::string& caption = {}) = 0;
};

// The registered notifier; when none is registered boxes go to standard error.
INotifierPort& Notifier();
void SetNotifierPort(INotifierPort* port);

} // namespace zt
