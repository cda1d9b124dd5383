// The freeze watchdog with an injected clock and notifier starter: one report and one
// notifier per freeze, none while suspended or while a notifier shows.
#include "common/FreezeToken.h"
#include "console/core/FreezeWatchdog.h"
#include "console/core/ProgramLocks.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempProgramFolder.h"

#include <sys/stat.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zt::test {
namespace {

// One recorded notifier start: the program path and its arguments.
struct Started {
    std::string Program;
    std::vector<std::string> Args;
};

class FreezeWatchdogTest : public ::testing::Test {
protected:
    // The watchdog gets a fake millisecond clock, a three-second threshold and a starter that
    // records instead of launching. Tests drive it by moving now_ and calling CheckOnce.
    FreezeWatchdogTest() {
        TFreezeWatchdogSetup setup;
        setup.Folder = folder_.Path();
        setup.NotifierPath = "/opt/zt/Kelvaris";
        setup.ThresholdSeconds = 3;
        // now_ is atomic because the watchdog's own thread reads it while the test writes it.
        setup.Clock = [this] { return now_.load(); };
        setup.StartNotifier = [this](const std::string& program, const std::vector<std::string>& args) {
            // Starts may come from the watchdog thread, so the list is guarded by mutex_.
            std::lock_guard lock(mutex_);
            started_.push_back({program, args});
            return true;
        };
        // Adds the datasource the call lock names, or an empty name when no program locks are
        // registered.
        setup.ExtraReport = [] {
            const ProgramLocks* locks = LocksOrNull();
            return "Datasource being called: " +
                   (locks ? locks->DatasourceCallLock.CurrentDatasource() : std::string()) + "\n";
        };
        watchdog_ = std::make_unique<TFreezeWatchdog>(setup);
    }

    size_t StartCount() {
        std::lock_guard lock(mutex_);
        return started_.size();
    }
    std::string Report() const { return folder_.ReadFile("ErrorOutput.txt"); }

    TempProgramFolder folder_;
    std::atomic<std::int64_t> now_{1000};
    std::mutex mutex_;
    std::vector<Started> started_;
    std::unique_ptr<TFreezeWatchdog> watchdog_;
};

TEST_F(FreezeWatchdogTest, AStalledHeartbeatWritesTheReportAndStartsOneNotifier) {
    watchdog_->Beat();
    now_ += 3000;
    // The threshold is strict: exactly 3000 ms without a beat is not a freeze, while 3001 ms is.
    EXPECT_FALSE(watchdog_->CheckOnce()) << "not older than the threshold yet";
    now_ += 1;
    EXPECT_TRUE(watchdog_->CheckOnce());
    ASSERT_EQ(StartCount(), 1u);
    EXPECT_EQ(started_[0].Program, "/opt/zt/Kelvaris");
    EXPECT_EQ(started_[0].Args,
              (std::vector<std::string>{FreezeStartToken, std::to_string(getpid())}));
    const std::string report = Report();
    EXPECT_NE(report.find("stopped responding.\r\n"), std::string::npos) << report;
    // The report counts whole seconds, so 3001 ms is written as 3.
    EXPECT_NE(report.find("Seconds without answer: 3\r\n"), std::string::npos) << report;
    // No ErrorOutput.txt.tmp may remain once the check returns.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("ErrorOutput.txt.tmp")));

    now_ += 10000;
    EXPECT_FALSE(watchdog_->CheckOnce()) << "one notifier per freeze";
    watchdog_->Beat();
    // A beat ends the freeze, and no new one is reported until the threshold passes again.
    EXPECT_FALSE(watchdog_->CheckOnce());
    now_ += 5000;
    EXPECT_TRUE(watchdog_->CheckOnce()) << "a new freeze after the heartbeat came back";
    EXPECT_EQ(StartCount(), 2u);
}

// What the console needs most when frozen is to be ended, which the notifier does: a report
// that cannot be kept starts it all the same, with the reason as its third argument, and
// leaves whatever stands in the report's place as it was.
TEST_F(FreezeWatchdogTest, AReportThatCannotBeKeptStillStartsTheNotifierSayingWhy) {
    namespace fs = std::filesystem;
    const std::string report = folder_.File("ErrorOutput.txt"), outside = folder_.File("outside.txt");
    struct Case {
        const char* Name;
        std::function<bool()> Place; // false: cannot be placed here
        std::string Reason;
    };
    const Case cases[] = {
        {"a fifo", [&] { return ::mkfifo(report.c_str(), 0600) == 0; }, "Not a regular file"},
        {"a folder", [&] { return fs::create_directory(report); }, "Is a directory"},
        {"a link another user owns",
         [&] {
             fs::create_symlink(outside, report);
             return ::lchown(report.c_str(), 65534, 65534) == 0; // root only
         },
         "\"" + report + "\" is a link to \"" + outside + "\" that another user owns; the save does not follow it"},
        {"a full disk", [] { return true; }, "File too large"},
    };
    // Each case first removes what the previous one left, then places its obstacle. A case that
    // cannot be placed, like the owner change without root, is skipped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(report);
        folder_.WriteFile("outside.txt", "not the report");
        if (!c.Place()) {
            std::cout << "skipped: " << c.Name << "\n";
            continue;
        }
        started_.clear();
        watchdog_->Beat();
        now_ += 4000;
        bool started = false;
        {
            // TFullDisk is held only around CheckOnce, so the report write fails for lack of space
            // while the rest of the test writes normally.
            std::optional<TFullDisk> full;
            if (c.Reason == "File too large")
                full.emplace();
            started = watchdog_->CheckOnce();
        }
        EXPECT_TRUE(started);
        ASSERT_EQ(StartCount(), 1u);
        EXPECT_EQ(started_[0].Args,
                  (std::vector<std::string>{FreezeStartToken, std::to_string(getpid()), c.Reason}));
        // outside.txt is where a followed link would lead, so its unchanged text shows nothing was
        // written through it.
        EXPECT_EQ(folder_.ReadFile("outside.txt"), "not the report");
        watchdog_->Beat();
        EXPECT_FALSE(watchdog_->CheckOnce()); // the heartbeat back: the next freeze is new
    }
    fs::remove_all(report);
}

// Two Suspends need two Resumes. The last Resume also restarts the heartbeat, so the minute spent
// suspended is not counted.
TEST_F(FreezeWatchdogTest, NothingWhileSuspendedAndSuspensionsNest) {
    watchdog_->Suspend();
    watchdog_->Suspend();
    now_ += 60000;
    EXPECT_FALSE(watchdog_->CheckOnce());
    watchdog_->Resume();
    EXPECT_FALSE(watchdog_->CheckOnce()) << "still suspended once";
    watchdog_->Resume();
    EXPECT_FALSE(watchdog_->CheckOnce()) << "resuming counts as a heartbeat";
    now_ += 4000;
    EXPECT_TRUE(watchdog_->CheckOnce());
    EXPECT_EQ(StartCount(), 1u);
}

TEST_F(FreezeWatchdogTest, NothingWhileANotifierHoldsItsLock) {
    auto notifier = std::make_unique<TFreezeNotifierLock>();
    // A held notifier lock means a notifier already shows, so the check neither reports nor starts
    // one. Once the lock is released, the same stalled heartbeat fires at once.
    ASSERT_EQ(notifier->Acquire(folder_.Path()), TFreezeNotifierLock::TResult::Acquired);
    now_ += 10000;
    EXPECT_FALSE(watchdog_->CheckOnce());
    EXPECT_FALSE(std::filesystem::exists(folder_.File("ErrorOutput.txt")));
    notifier.reset();
    EXPECT_TRUE(watchdog_->CheckOnce());
}

TEST_F(FreezeWatchdogTest, TheReportIsWrittenWhileTheGuiThreadHoldsTheCallLock) {
    ProgramLocks locks;
    SetProgramLocks(&locks);
    std::atomic<bool> inside{false}, release{false};
    // The GUI thread stays inside DatasourceCallLock.Run, and the test expects the report to be
    // written anyway and to name that datasource.
    std::thread gui([&] {
        locks.DatasourceCallLock.Run("Hung", [&] {
            inside = true;
            while (!release)
                std::this_thread::yield();
        });
    });
    // Waits until the GUI thread is inside the call before the freeze is checked.
    while (!inside)
        std::this_thread::yield();
    now_ += 10000;
    EXPECT_TRUE(watchdog_->CheckOnce());
    EXPECT_NE(Report().find("Datasource being called: Hung"), std::string::npos) << Report();
    release = true;
    gui.join();
    // Cleared so that a later ExtraReport finds no locks instead of a destroyed object.
    SetProgramLocks(nullptr);
}

TEST_F(FreezeWatchdogTest, TheWatchdogThreadWakesByItself) {
    // Start runs the watchdog's own thread. The loop waits up to sixty seconds for it to notice
    // the stalled clock, and Stop ends the thread before the count is checked.
    watchdog_->Start();
    now_ += 10000;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (StartCount() == 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    watchdog_->Stop();
    EXPECT_EQ(StartCount(), 1u);
}

TEST(FreezeSeconds, OnlyOneTo3600Counts) {
    // Anything but a whole number from 1 to 3600 gives the default of 60, including a missing
    // text, zero, negatives and trailing letters.
    const std::pair<const char*, int> cases[] = {
        {nullptr, 60}, {"", 60}, {"3", 3}, {"1", 1}, {"3600", 3600}, {"0", 60},
        {"3601", 60}, {"-5", 60}, {"5s", 60}, {"abc", 60}};
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(FreezeSecondsFromText(text), seconds) << (text ? text : "(none)");
}

} // namespace
} // namespace zt::test
