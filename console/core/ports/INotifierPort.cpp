/*
 * The process-wide notifier: Notifier() answers the implementation the program registered with
 * SetNotifierPort, or a fallback that writes each box to standard error as "caption: text", or the
 * bare text when the caption is empty.
 */
#include "console/core/ports/INotifierPort.h"

#include "console/core/ports/PortSlot.h"

#include <cstdio>

namespace zt {

namespace {

// Until a program registers its notifier, boxes are printed rather than lost.
class StderrNotifier final : public INotifierPort {
public:
    TBoxAnswer ShowBox(TBoxKind kind, const std::string& text, const std::string& caption) override {
        QueueBox(kind, text, caption);
        // No user can answer the fallback, so a Confirmation is declined.
        return kind == TBoxKind::Confirmation ? TBoxAnswer::No : TBoxAnswer::Ok;
    }
    void QueueBox(TBoxKind, const std::string& text, const std::string& caption) override {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    }
};

StderrNotifier g_stderrNotifier;
PortSlot<INotifierPort> g_notifier("INotifierPort");

} // namespace

INotifierPort& Notifier() {
    INotifierPort* port = g_notifier.Get();
    // The slot is re-read on every call, so a port registered later takes over at once.
    return port ? *port : g_stderrNotifier;
}

void SetNotifierPort(INotifierPort* port) { g_notifier.Set(port); }

} // namespace zt
