#include "console/core/ProgramLocks.h"

#include <atomic>

namespace zt {

namespace {
std::atomic<ProgramLocks*> g_locks{nullptr};
}

ProgramLocks* Locks() { return g_locks.load(std::memory_order_acquire); }

void SetProgramLocks(ProgramLocks* locks) { g_locks.store(locks, std::memory_order_release); }

} // namespace zt
