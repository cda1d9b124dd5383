#pragma once
// Who holds a lock, asked from outside: another thread tries to take it (and gives back what
// it took). For the tests that check a call is made with, or without, a lock held.
#include <gtest/gtest.h>

#include <thread>

namespace zt::test {

template <class TLockable>
bool OtherThreadCanTake(TLockable& lock) {
    bool took = false;
    std::thread([&] {
        took = lock.TryEnter();
        if (took)
            lock.Leave();
    }).join();
    return took;
}

// Whether the calling thread holds lock: another thread cannot take it then.
template <class TLockable>
bool HeldHere(TLockable& lock) {
    return !OtherThreadCanTake(lock);
}

// A reentrant lock: its holder enters again, and another thread cannot take it until every
// entry has left.
template <class TLockable>
void ExpectReentrantAndExclusive() {
    TLockable lock;
    lock.Enter();
    EXPECT_TRUE(lock.TryEnter()); // same thread again
    EXPECT_FALSE(OtherThreadCanTake(lock));
    lock.Leave();
    lock.Leave();
    EXPECT_TRUE(OtherThreadCanTake(lock));
}

} // namespace zt::test
