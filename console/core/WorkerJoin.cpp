/*
 * Joins a worker from any thread. On the GUI thread it first pumps the bridge in 10 ms slices
 * until finished holds, so that a worker blocked in a synchronised call can complete.
 */
#include "console/core/WorkerJoin.h"

#include "console/core/ports/IGuiBridgePort.h"

#include <chrono>

namespace zt {

void JoinServingGui(std::thread& thread, const std::atomic<bool>& finished, std::mutex& mutex,
                    std::condition_variable& changed) {
    if (!thread.joinable())
        return;
    IGuiBridgePort* bridge = GuiBridgeOrNull();
    if (bridge && bridge->IsGuiThread()) {
        while (!finished) {
            bridge->ProcessEvents();
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return finished.load(); });
        }
    }
    thread.join();
}

} // namespace zt
