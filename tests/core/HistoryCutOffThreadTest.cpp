/*
 * Checks the cut-off thread against real history stores in a temporary program folder. Each pass
 * walks the stores through the WalkStores callback, drops archive entries wholly before the
 * recording window, and starts the update check when the last check is more than a day old. The
 * fixture installs program locks and a GUI bridge in SetUp and removes them in TearDown. The
 * stores and the thread read the same atomic clock now_, so a test moves time by assigning it.
 * Tests replace TickCount and Sleep to drive the thread's own loop without real waiting.
 */
#include "console/core/HistoryCutOffThread.h"

#include "console/core/HistoryData.h"
#include "console/core/ProgramLocks.h"
#include "console/core/StdGuiBridge.h"
#include "console/core/ZipArchive.h"
#include "tests/support/FakeUpdateCheck.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

namespace zt {

namespace fs = std::filesystem;

namespace {

// One hour as a fraction of a day, the unit of every time here; a window of 2 * Hour keeps the
// last two hours.
constexpr double Hour = 1.0 / 24;

class HistoryCutOffThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramLocks(&locks_);
        SetGuiBridgePort(&bridge_);
        fs::create_directories(folder_.File("Data"));
    }
    void TearDown() override {
        SetGuiBridgePort(nullptr);
        SetProgramLocks(nullptr);
    }

    std::unique_ptr<THistoryData> MakeStore(const std::string& name) {
        THistorySetup setup;
        setup.DataFolder = folder_.File("Data");
        // Reads the atomic clock, so a store and a thread running elsewhere see the same time a
        // test sets.
        setup.Now = [this] { return now_.load(); };
        setup.RecordingWindow = [] { return 2 * Hour; };
        return std::make_unique<THistoryData>(name, setup);
    }

    // Two archive entries: 0.dat wholly before the window, 1.dat inside it.
    void FillArchive(THistoryData& store) {
        // Each 2097792-character reading makes its flush pass the roll-over size, so each step
        // yields one archive entry: 0.dat at five hours ago, outside the two-hour window, and
        // 1.dat at one hour ago, inside it.
        for (double hoursAgo : {5.0, 1.0}) {
            store.Add(1, true, QString(2097792, QChar(u'x')), 0, now_ - hoursAgo * Hour);
            store.Flush();
        }
        ASSERT_EQ(store.LastChunk(), 1);
    }

    static std::vector<std::string> EntryNames(const THistoryData& store) {
        ZipArchive archive;
        archive.Open(store.DatFileName(), ZipArchive::TOpenMode::ReadOnly);
        std::vector<std::string> names;
        for (const TZipEntryInfo& entry : archive.ListEntries())
            names.push_back(entry.Name);
        return names;
    }

    THistoryCutOffSetup Setup(std::vector<THistoryData*> stores = {}) {
        THistoryCutOffSetup setup;
        // The walk holds its own copy of the store list and stops early when visit returns false;
        // it records the bridge's thread check, so a test can tell whether the pass walked on the
        // GUI thread.
        setup.WalkStores = [this, stores](const std::function<bool(THistoryData&)>& visit) {
            walkedInGuiThread_ = bridge_.IsGuiThread();
            ++walks_;
            for (THistoryData* store : stores)
                if (!visit(*store))
                    break;
        };
        setup.Now = [this] { return now_.load(); };
        setup.RecordingWindow = [] { return 2 * Hour; };
        return setup;
    }

    test::TempProgramFolder folder_;
    ProgramLocks locks_;
    StdGuiBridge bridge_;
    std::atomic<double> now_{45000.5};
    std::atomic<int> walks_{0};
    std::atomic<bool> walkedInGuiThread_{false};
};

TEST_F(HistoryCutOffThreadTest, APassTrimsEveryStoreAndStartsTheDailyUpdateCheck) {
    auto first = MakeStore("First");
    auto second = MakeStore("Second");
    FillArchive(*first);
    FillArchive(*second);
    // A last check 1.5 days ago is more than a day old, so the first pass starts one check and
    // stamps it with now_.
    test::FakeUpdateCheck updateCheck(now_ - 1.5);
    THistoryCutOffThread thread(Setup({first.get(), second.get()}));

    thread.RunPass();
    EXPECT_EQ(EntryNames(*first), std::vector<std::string>{"1.dat"});
    EXPECT_EQ(EntryNames(*second), std::vector<std::string>{"1.dat"});
    EXPECT_EQ(updateCheck.Started(), 1);
    EXPECT_EQ(updateCheck.LastUpdateCheck(), now_);

    // Half a day later the last check is only 0.5 days old, so the second pass starts none while
    // the pass count still rises.
    now_ = now_ + 0.5;
    thread.RunPass();
    EXPECT_EQ(updateCheck.Started(), 1);
    EXPECT_EQ(thread.PassCount(), 2);
}

TEST_F(HistoryCutOffThreadTest, WithoutLiveConnectionsAPassStillChecksTheUpdateDate) {
    // Each case pairs a last check date with whether a pass with no stores starts a check; the
    // day-old boundary does not.
    const std::pair<double, bool> cases[] = {
        {0, true},          // never checked
        {45000.5 - 1.5, true},
        {45000.5 - 1.0, false}, // exactly a day: not more than one
        {45000.5 - 0.25, false},
    };
    for (const auto& [last, starts] : cases) {
        test::FakeUpdateCheck updateCheck(last);
        THistoryCutOffThread thread(Setup());
        thread.RunPass();
        EXPECT_EQ(updateCheck.Started(), starts ? 1 : 0) << last;
        EXPECT_EQ(updateCheck.LastUpdateCheck(), starts ? now_.load() : last) << last;
    }
}

TEST_F(HistoryCutOffThreadTest, TheThreadPassesEveryTenMinutesOfItsClockAcrossTheWrap) {
    test::FakeUpdateCheck updateCheck(now_ - 2);
    std::atomic<std::uint32_t> tick{0xFFFFFFFFu - 5000}; // wraps during the first wait
    std::vector<std::uint32_t> passTicks;
    THistoryCutOffSetup setup = Setup();
    const auto walk = setup.WalkStores;
    // Wraps the walk to log the tick of each pass, so the spacing of passes is measured in the
    // thread's own clock.
    setup.WalkStores = [&](const std::function<bool(THistoryData&)>& visit) {
        passTicks.push_back(tick);
        walk(visit);
    };
    setup.TickCount = [&] { return tick.load(); };
    // Each sleep step moves the fake clock on by one second; yielding lets the test thread run
    // between steps.
    setup.Sleep = [&](std::chrono::milliseconds step) {
        EXPECT_EQ(step.count(), 1000);
        tick += 1000;
        std::this_thread::yield();
    };
    // Unsigned subtraction from this start gives the right distance even after tick wraps past
    // 0xFFFFFFFF.
    const std::uint32_t start = tick;
    THistoryCutOffThread thread(setup);
    thread.Start();
    // Passes are run through the GUI bridge, so the test thread must keep processing its queue
    // until two passes have walked.
    while (passTicks.size() < 2)
        bridge_.WaitAndProcess(std::chrono::milliseconds(5));
    thread.Stop();
    ASSERT_GE(passTicks.size(), 2u);
    // The first step after more than 600000 ms: 601 steps of one second.
    EXPECT_EQ(static_cast<std::uint32_t>(passTicks[0] - start), 601000u);
    EXPECT_EQ(static_cast<std::uint32_t>(passTicks[1] - passTicks[0]), 601000u);
    EXPECT_TRUE(walkedInGuiThread_);
    EXPECT_EQ(updateCheck.Started(), 1);
}

TEST_F(HistoryCutOffThreadTest, StoppingFromTheGuiThreadServesAPassWaitingForIt) {
    std::atomic<bool> slept{false};
    THistoryCutOffSetup setup = Setup();
    std::atomic<std::uint32_t> tick{0};
    setup.TickCount = [&] { return tick.load(); };
    setup.Sleep = [&](std::chrono::milliseconds) {
        tick += 700000; // every step is due for a pass
        slept = true;
    };
    THistoryCutOffThread thread(setup);
    thread.Start();
    while (!slept || bridge_.PendingCount() == 0) // until it waits for its GUI call
        std::this_thread::yield();
    thread.Stop(); // would never return if it did not serve that call
    EXPECT_TRUE(thread.Terminated());
    // Only the pass that was already waiting may have walked the stores; no further pass follows
    // the stop.
    EXPECT_LE(walks_.load(), 1);
}

} // namespace
} // namespace zt
