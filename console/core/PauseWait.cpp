/*
 * Takes a pause hold on each connection's refresh thread, then polls until all of them are parked,
 * serving GUI work between looks and offering a cancellable wait box after BoxDelay. Empty setup
 * hooks fall back to a steady clock, a real sleep and the GUI bridge.
 */
#include "console/core/PauseWait.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/core/ports/IGuiBridgePort.h"

#include <algorithm>
#include <thread>

namespace zt {

namespace {

std::int64_t SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A connection without a refresh thread needs no waiting and counts as parked.
bool EveryThreadParked(const std::vector<TLiveConnection*>& connections) {
    for (const TLiveConnection* live : connections)
        if (live->RefreshThread && !live->RefreshThread->PausedOrFinished())
            return false;
    return true;
}

} // namespace

std::optional<TPauseHolds> PauseAndWait(const std::vector<TLiveConnection*>& connections,
                                        const TPauseWaitSetup& setup) {
    TPauseHolds holds;
    for (TLiveConnection* live : connections)
        if (live->RefreshThread)
            holds.push_back(live->RefreshThread->RequestPause());

    const auto now = setup.NowMs ? setup.NowMs : SteadyNowMs;
    const std::int64_t start = now();
    bool boxShown = false;
    bool cancelled = false;
    // Closes the box on every return, the cancelled one included, but only if it was shown.
    struct TCloseBox {
        const TPauseWaitSetup& Setup;
        const bool& Shown;
        ~TCloseBox() {
            if (Shown && Setup.CloseBox)
                Setup.CloseBox();
        }
    } closeBox{setup, boxShown};

    // A thread between cycles parks well within a millisecond of the hold, one inside a plug-in
    // call only when the call returns: the first looks come soon, later ones a poll step apart.
    std::chrono::milliseconds step = std::min(std::chrono::milliseconds(1), setup.PollStep);
    while (!EveryThreadParked(connections)) {
        if (!boxShown && setup.ShowBox && now() - start >= setup.BoxDelay.count()) {
            boxShown = true;
            setup.ShowBox([&cancelled] { cancelled = true; });
        }
        // A cancel run from inside ShowBox is seen here, before any sleep.
        if (cancelled)
            return std::nullopt; // the holds go with this frame
        if (setup.Sleep)
            setup.Sleep(step);
        else
            std::this_thread::sleep_for(step);
        // With PollStep 10 the sleeps run 1, 2, 4, 8, then 10 ms each.
        step = std::min(step * 2, setup.PollStep);
        if (setup.ServeEvents)
            setup.ServeEvents(boxShown);
        else if (IGuiBridgePort* bridge = GuiBridgeOrNull(); bridge && bridge->IsGuiThread())
            bridge->ProcessEvents();
        // ServeEvents may run the box's Cancel, so the flag is read again before the next look.
        if (cancelled)
            return std::nullopt;
    }
    return holds;
}

} // namespace zt
