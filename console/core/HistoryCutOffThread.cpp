/*
 * Runs a worker loop that wakes every SleepStep and, once more than PassIntervalMs have passed
 * since the last pass ended, trims every store inside GuiBridge().Synchronize under
 * HistoryCutOffLock. It then starts the update check if the last one is over a day old. The
 * constructor fills the setup's empty hooks with the defaults.
 */
#include "console/core/HistoryCutOffThread.h"

#include "console/core/CrashReport.h"
#include "console/core/HistoryData.h"
#include "console/core/Logs.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/IGuiBridgePort.h"
#include "console/core/ports/IUpdateCheckPort.h"

#include <stdexcept>

namespace zt {

namespace {

// Only the low 32 bits of steady milliseconds are kept, so the count wraps about every 49.7 days.
std::uint32_t SteadyTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TLock& CutOffLock() { return Locks().HistoryCutOffLock; }

} // namespace

THistoryCutOffThread::THistoryCutOffThread(THistoryCutOffSetup setup) : setup_(std::move(setup)) {
    // WalkStores has no default, so a setup without it throws.
    if (!setup_.WalkStores)
        throw std::logic_error("THistoryCutOffThread.Create: the store walk is required");
    if (!setup_.RecordingWindow)
        setup_.RecordingWindow = HistoryRecordingWindow;
    if (!setup_.Now)
        setup_.Now = [] { return zt::Now(); };
    if (!setup_.TickCount)
        setup_.TickCount = SteadyTickCount;
}

THistoryCutOffThread::~THistoryCutOffThread() { Stop(); }

void THistoryCutOffThread::Execute() {
    // The first pass comes a full interval after start, not at once.
    std::uint32_t noted = setup_.TickCount();
    while (!Terminated()) {
        SleepStepOrStop();
        if (Terminated())
            break;
        // Unsigned subtraction: the tick count's wrap does not disturb the interval.
        if (static_cast<std::uint32_t>(setup_.TickCount() - noted) <= PassIntervalMs)
            continue;
        try {
            RunPass();
        } catch (const std::exception& e) {
            Log(std::string("THistoryCutOffThread.Execute: ") + e.what());
            ReportUnexpectedException("history cut-off thread");
        }
        // Taken even after a failed pass, so a pass that throws is retried only an interval later.
        noted = setup_.TickCount();
    }
}

void THistoryCutOffThread::SleepStepOrStop() {
    // An injected Sleep does not see Terminate; the Terminated check after each step ends the
    // loop.
    if (setup_.Sleep) {
        setup_.Sleep(SleepStep);
        return;
    }
    worker_.Sleep(SleepStep);
}

void THistoryCutOffThread::RunPass() {
    TrimAllStores();
    // A stop asked for during trimming skips the update check, but the pass is still counted.
    if (!Terminated())
        CheckForUpdates();
    ++passCount_;
}

void THistoryCutOffThread::TrimAllStores() {
    TLockGuard guard(CutOffLock());
    GuiBridge().Synchronize([this] {
        setup_.WalkStores([this](THistoryData& store) {
            // Answering false ends the walk, so a stop request takes effect between stores.
            if (Terminated())
                return false;
            // Example: now 45000.5 and a 30-day window give 44970.5.
            store.CutOff(setup_.Now() - setup_.RecordingWindow());
            return true;
        });
    });
}

void THistoryCutOffThread::CheckForUpdates() {
    GuiBridge().Synchronize([this] {
        IUpdateCheckPort* updateCheck = UpdateCheckOrNull();
        if (!updateCheck)
            return;
        const TDateTime now = setup_.Now();
        // Day numbers count days, so 1.0 is 24 hours. A last check at 45000.25 with now 45001.25
        // is not yet due.
        if (now - updateCheck->LastUpdateCheck() <= 1.0)
            return;
        // Stored before the check starts, so passes within the next day skip it whatever the check
        // does.
        updateCheck->SetLastUpdateCheck(now);
        updateCheck->StartUpdateCheck();
    });
}

void THistoryCutOffThread::Log(const std::string& message) const {
    if (setup_.LogGeneralError)
        setup_.LogGeneralError(message);
    else if (TErrorLogs* logs = ErrorLogsOrNull())
        logs->Add("", message, false, setup_.Now());
}

} // namespace zt
