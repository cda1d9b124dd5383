#include "console/ui/program/RefreshPause.h"

#include "console/core/LiveConnection.h"
#include "console/core/ports/IGuiBridgePort.h"
#include "console/core/ports/IHolderPort.h"
#include "console/ui/program/PauseWaitBox.h"

#include <QCoreApplication>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace zt {

namespace {

// The window's events and the jobs workers left with the GUI bridge: a thread asked to pause
// may be waiting for one of them before it gets to its pause point.
void ServeEvents() {
    QCoreApplication::processEvents();
    if (IGuiBridgePort* bridge = GuiBridgeOrNull())
        bridge->ProcessEvents();
}

} // namespace

std::unique_ptr<TRefreshPause> PauseRefreshAndWait(TLiveConnection& live) {
    std::optional<TPauseHolds> holds = PauseAndWaitWithBox({&live});
    if (!holds)
        return nullptr;
    return std::make_unique<TRefreshPause>(std::move(*holds));
}

void WithHolderLock(IHolderPort& holder, const std::function<void()>& run) {
    TLock& lock = holder.GetLock();
    std::unique_lock hold(lock, std::try_to_lock);
    while (!hold.owns_lock()) {
        ServeEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hold = std::unique_lock(lock, std::try_to_lock);
    }
    run();
}

} // namespace zt
