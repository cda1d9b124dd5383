/*
 * Wraps PauseAndWait with three callbacks: one makes a parentless wait box when the wait first
 * needs it, one hides it, and one serves events while waiting.
 */
#include "console/ui/program/PauseWaitBox.h"

#include "console/core/ports/IGuiBridgePort.h"
#include "console/ui/program/PleaseWait.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>

namespace zt {

std::optional<TPauseHolds> PauseAndWaitWithBox(const std::vector<TLiveConnection*>& connections,
                                               const QString& message, TPauseWaitSetup setup) {
    // Owned here and captured by reference, so the box is destroyed only after PauseAndWait has
    // returned and stopped using the callbacks.
    std::unique_ptr<TfrmPleaseWait> box; // made when it is first needed
    setup.ShowBox = [&](std::function<void()> cancel) {
        box = std::make_unique<TfrmPleaseWait>(nullptr);
        box->ShowMessage(message, std::move(cancel));
    };
    setup.CloseBox = [&] {
        if (box)
            box->HideMessage();
    };
    // Excludes user input until the box is shown; a GUI bridge is also served when the call is on
    // its GUI thread.
    setup.ServeEvents = [](bool boxShown) {
        QCoreApplication::processEvents(boxShown ? QEventLoop::AllEvents
                                                 : QEventLoop::ExcludeUserInputEvents);
        if (IGuiBridgePort* bridge = GuiBridgeOrNull(); bridge && bridge->IsGuiThread())
            bridge->ProcessEvents(); // a bridge of its own (tools, tests) is served too
    };
    return PauseAndWait(connections, setup);
}

} // namespace zt
