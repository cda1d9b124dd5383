#include "console/core/DatasourceCallLock.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace zt {
namespace {

using namespace std::chrono_literals;

// A gate a thread can wait at until the test opens it.
class TGate {
public:
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(DatasourceCallLock, IsReentrantAndExcludesOtherThreads) {
    test::ExpectReentrantAndExclusive<TDatasourceCallLock>();
}

TEST(DatasourceCallLock, RecordsTheDatasourceBeingCalledForTheCallOnly) {
    TDatasourceCallLock lock;
    std::string during, nested;
    EXPECT_TRUE(lock.Run("WMI", [&] {
        during = lock.CurrentDatasource();
        lock.Run("Halvornex", [&] { nested = lock.CurrentDatasource(); });
        EXPECT_EQ(lock.CurrentDatasource(), "WMI");
    }));
    EXPECT_EQ(during, "WMI");
    EXPECT_EQ(nested, "Halvornex");
    EXPECT_EQ(lock.CurrentDatasource(), "");
    EXPECT_EQ(lock.Holder(), std::thread::id{});
}

TEST(DatasourceCallLock, ALeavingExceptionReleasesTheHold) {
    TDatasourceCallLock lock;
    EXPECT_THROW(lock.Run("WMI", [] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_TRUE(test::OtherThreadCanTake(lock));
}

TEST(DatasourceCallLock, GivingUpAHungCallPoisonsItsDatasourceAndHandsTheLockOn) {
    TDatasourceCallLock lock;
    TGate insideLibrary, release;
    std::atomic<bool> hungReturned{false};
    std::string hungLateAnswer;

    std::thread hung([&] {
        TDatasourceCallGuard outer(lock); // a refresh cycle's hold around its calls
        lock.Run("Stuck", [&] {
            insideLibrary.Open();
            release.Wait(); // the plug-in hangs here
        });
        // Back after being given up: its next call to the datasource must not enter.
        std::string error;
        bool entered = lock.Run("Stuck", [] { ADD_FAILURE() << "entered a poisoned datasource"; }, &error);
        hungLateAnswer = entered ? "entered" : error;
        hungReturned = true;
    });
    insideLibrary.Wait();
    EXPECT_EQ(lock.CurrentDatasource(), "Stuck");
    const auto generation = lock.Generation();

    // Another datasource's caller is blocked until the hung thread is given up.
    std::atomic<bool> otherRan{false};
    std::thread other([&] { lock.Run("Healthy", [&] { otherRan = true; }); });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(otherRan);

    EXPECT_EQ(lock.GiveUp(std::this_thread::get_id()), ""); // not the holder: nothing happens
    EXPECT_FALSE(lock.AnyPoisoned());
    EXPECT_EQ(lock.GiveUp(hung.get_id()), "Stuck");
    other.join();
    EXPECT_TRUE(otherRan);
    EXPECT_TRUE(lock.IsPoisoned("Stuck"));
    EXPECT_FALSE(lock.IsPoisoned("Healthy"));
    EXPECT_GT(lock.Generation(), generation);

    // Later callers of the poisoned datasource are answered without entering it.
    std::string error = "old";
    EXPECT_FALSE(lock.Run("Stuck", [] { ADD_FAILURE() << "entered a poisoned datasource"; }, &error));
    EXPECT_EQ(error, "Datasource \"Stuck\" is not responding.");

    // Another thread holds the lock when the hung one finally returns: its late leaves are
    // ignored and the holder keeps its hold.
    TGate holding, letGo;
    std::thread holder([&] {
        TDatasourceCallGuard hold(lock);
        holding.Open();
        letGo.Wait();
    });
    holding.Wait();
    const auto holderId = holder.get_id();
    release.Open();
    std::this_thread::sleep_for(20ms); // the hung thread's leaves happen now (or wait for the lock)
    EXPECT_EQ(lock.Holder(), holderId);
    letGo.Open();
    holder.join();
    hung.join();
    EXPECT_TRUE(hungReturned);
    EXPECT_EQ(hungLateAnswer, "Datasource \"Stuck\" is not responding.");
    EXPECT_EQ(lock.Holder(), std::thread::id{});
    EXPECT_EQ(lock.PoisonedDatasources(), std::vector<std::string>{"Stuck"});
}

TEST(DatasourceCallLock, PoisoningByNameTakesTheHoldOnlyFromACallToThatDatasource) {
    TDatasourceCallLock lock;
    TGate inside, release;
    std::thread caller([&] {
        lock.Run("A", [&] {
            inside.Open();
            release.Wait();
        });
    });
    inside.Wait();
    lock.Poison("B"); // someone else's datasource: A's caller keeps the lock
    EXPECT_EQ(lock.Holder(), caller.get_id());
    lock.Poison("A");
    EXPECT_EQ(lock.Holder(), std::thread::id{});
    bool got = lock.TryEnter();
    EXPECT_TRUE(got);
    release.Open();
    caller.join();
    EXPECT_EQ(lock.Holder(), std::this_thread::get_id()); // the late leave did not take it
    lock.Leave();
    EXPECT_TRUE(lock.IsPoisoned("A"));
    EXPECT_TRUE(lock.IsPoisoned("B"));
}

// Several calls in one hold: one take of the lock, each call inside it recorded as the
// datasource's; once a hung call is given up, the calls left must not enter the library and
// are answered as any later call is.
TEST(DatasourceCallLock, SeveralCallsShareOneHoldUntilItIsTakenAway) {
    TDatasourceCallLock lock;
    const auto holdsBefore = lock.Holds();
    std::vector<std::string> seen;
    lock.RunSeveral("WMI", 3, [&](size_t i) {
        seen.push_back(std::to_string(i) + lock.CurrentDatasource());
        EXPECT_EQ(lock.Holder(), std::this_thread::get_id());
    }, [&](size_t i) { ADD_FAILURE() << "call " << i << " made alone"; });
    EXPECT_EQ(seen, (std::vector<std::string>{"0WMI", "1WMI", "2WMI"}));
    EXPECT_EQ(lock.Holds(), holdsBefore + 1);
    EXPECT_EQ(lock.Holder(), std::thread::id{});
    EXPECT_EQ(lock.CurrentDatasource(), "");

    TGate insideLibrary, release;
    std::vector<size_t> inHold, alone;
    std::vector<std::string> aloneAnswers;
    std::thread hung([&] {
        lock.RunSeveral("Stuck", 4, [&](size_t i) {
            inHold.push_back(i);
            if (i == 1) {
                insideLibrary.Open();
                release.Wait(); // the plug-in hangs in the second call
            }
        }, [&](size_t i) {
            alone.push_back(i);
            std::string error;
            if (lock.Run("Stuck", [] { ADD_FAILURE() << "entered a poisoned datasource"; }, &error))
                error = "entered";
            aloneAnswers.push_back(error);
        });
    });
    insideLibrary.Wait();
    EXPECT_EQ(lock.GiveUp(hung.get_id()), "Stuck");
    EXPECT_TRUE(test::OtherThreadCanTake(lock));
    release.Open();
    hung.join();
    EXPECT_EQ(inHold, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(alone, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(aloneAnswers, std::vector<std::string>(2, "Datasource \"Stuck\" is not responding."));
    EXPECT_EQ(lock.Holder(), std::thread::id{});

    // A poisoned datasource's calls are all made alone, none in a hold.
    std::vector<size_t> later;
    lock.RunSeveral("Stuck", 2, [&](size_t) { ADD_FAILURE() << "entered a poisoned datasource"; },
                    [&](size_t i) { later.push_back(i); });
    EXPECT_EQ(later, (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(test::OtherThreadCanTake(lock));
}

TEST(DatasourceCallLock, ManyThreadsNeverOverlapInsideCalls) {
    TDatasourceCallLock lock;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                lock.Run(t % 2 ? "A" : "B", [&] {
                    if (inside.fetch_add(1) != 0)
                        overlapped = true;
                    inside.fetch_sub(1);
                });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
}

// Whether a thread of this process sleeps (as one waiting for a lock does).
bool Sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

// A release wakes one waiter; one that takes nothing, its datasource poisoned meanwhile, must
// pass the wake-up on, or a plain caller behind it would wait for good.
TEST(DatasourceCallLock, AWaiterOfAPoisonedDatasourcePassesTheReleaseOn) {
    TDatasourceCallLock lock;
    lock.Poison("Stuck");
    lock.Enter();
    std::vector<std::atomic<pid_t>> tids(7);
    std::atomic<int> answeredFalse{0};
    std::atomic<bool> called{false};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < tids.size(); ++t)
        threads.emplace_back([&, t] {
            tids[t] = pid_t(::gettid());
            const bool plain = t + 1 == tids.size();
            if (!lock.Run(plain ? "A" : "Stuck", [&] { called = true; }))
                ++answeredFalse;
        });
    for (auto& tid : tids)
        while (tid == 0 || !Sleeping(tid))
            std::this_thread::yield();
    lock.Leave();
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(called);
    EXPECT_EQ(answeredFalse, 6);
}

} // namespace
} // namespace zt
