/*
 * Keeps the program's locks behind one atomic pointer; the release store pairs with the acquire
 * load so readers on other threads see fully built locks.
 */
#include "console/core/ProgramLocks.h"

#include <atomic>
#include <stdexcept>

namespace zt {

namespace {
std::atomic<ProgramLocks*> g_locks{nullptr};
}

ProgramLocks* LocksOrNull() { return g_locks.load(std::memory_order_acquire); }

ProgramLocks& Locks() {
    ProgramLocks* locks = LocksOrNull();
    if (!locks)
        throw std::logic_error("The program locks are not created");
    return *locks;
}

void SetProgramLocks(ProgramLocks* locks) { g_locks.store(locks, std::memory_order_release); }

} // namespace zt
