#pragma once
// The program-wide locks, created together by whoever owns the program's life (the main
// window, or a test fixture) in this order and destroyed in reverse.
//
// Lock order (a lock on the left may be held while taking one on its right, never the reverse):
//   widget holder's own lock -> DatasourceCallLock, AlarmListLock, MetricDefinitionsLock
//   table widget's lock after its holder's lock
//   history store's own lock -> HistoryArchiveLock
//   AlarmListLock holders take no widget holder lock and not DatasourceCallLock
//   RepaintQueueLock holders take no other lock at all
#include "console/core/DatasourceCallLock.h"
#include "console/core/Lock.h"

#include <mutex>

namespace zt {

struct ProgramLocks {
    TDatasourceCallLock DatasourceCallLock; // every call into a datasource plug-in
    TLock AlarmListLock;                    // the alarm list and the alarm log
    TLock RepaintQueueLock;                 // the widget repaint queue
    TLock MetricDefinitionsLock;            // queries on the loaded metric catalogues
    TLock HistoryCutOffLock;                // one trimming pass of the history cut-off thread
    TLock HistoryArchiveLock;               // the zip archive layer every history store shares
    TLock WidgetItemLock;                   // spare item lists of the item holders
};

// The locks of the running program; null before they are created and after they are gone.
ProgramLocks* LocksOrNull();
// The same for code that cannot run without them: throws std::logic_error when there are none.
ProgramLocks& Locks();
// Installed by the owner of the program's life; pass nullptr when it destroys them.
void SetProgramLocks(ProgramLocks* locks);

// Holds one of the program's locks for a scope while the program has its locks, nothing
// otherwise (a test of one unit alone, a tool or a benchmark may run without them):
//   const auto hold = HoldProgramLock(&ProgramLocks::AlarmListLock);
// With std::try_to_lock the hold answers owns_lock(); without the locks it owns nothing.
template <class L>
[[nodiscard]] std::unique_lock<L> HoldProgramLock(L ProgramLocks::*lock) {
    ProgramLocks* locks = LocksOrNull();
    return locks ? std::unique_lock<L>(locks->*lock) : std::unique_lock<L>();
}
template <class L>
[[nodiscard]] std::unique_lock<L> HoldProgramLock(L ProgramLocks::*lock, std::try_to_lock_t) {
    ProgramLocks* locks = LocksOrNull();
    return locks ? std::unique_lock<L>(locks->*lock, std::try_to_lock) : std::unique_lock<L>();
}

// The commonest hold: the alarm list's, for a scope. Re-entrant, like the lock.
class TAlarmListHold {
public:
    TAlarmListHold() : hold_(HoldProgramLock(&ProgramLocks::AlarmListLock)) {}

private:
    std::unique_lock<TLock> hold_;
};

} // namespace zt
