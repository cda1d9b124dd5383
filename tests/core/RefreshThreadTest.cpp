// The refresh thread against the scriptable test datasource and test pack, on a virtual clock:
// cycle spacing, the wait and its steps, warm-up passes and component refreshes, pausing,
// history reads, requests, lost and restored connections, the end of the thread and giving up
// a thread that hangs inside a plug-in. The test's thread is the GUI thread and serves the
// bridge while it waits. Timing is asserted on the virtual clock only.
#include "console/core/RefreshThread.h"

#include "console/core/Datasource.h"
#include "console/core/DateTime.h"
#include "console/core/Debug.h"
#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "tests/support/ConnectionRig.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace zt {
namespace {

using test::ConnectionRig;
using test::FakeHolder;
using test::TestDatasource;
using Lines = std::vector<std::string>;

// The virtual times of something that happens once per cycle (or pass), from any thread.
class TimeLog {
public:
    void Add(std::uint32_t time) {
        std::lock_guard hold(mutex_);
        times_.push_back(time);
    }
    std::vector<std::uint32_t> Times() const {
        std::lock_guard hold(mutex_);
        return times_;
    }
    size_t Size() const {
        std::lock_guard hold(mutex_);
        return times_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> times_;
};

// One connection "Server A" of package "Pack" served by one datasource "DS", connected, with
// one holder of the metric "Load" on its first page.
class RefreshThreadTest : public ::testing::Test {
protected:
    TLiveConnection& Connect(const std::string& script, const std::string& packControl = "Available=1") {
        datasource_.emplace(rig_.InstallDatasource("DS", script));
        rig_.InstallPack("Pack", packControl);
        rig_.LoadDatasources();
        TLiveConnection& live = rig_.AddConnection("Server A", "Pack", {"DS"});
        std::string error;
        EXPECT_TRUE(live.ConnectAll(error)) << error;
        holder_ = &rig_.AddHolder(live, "DS", {"Load"});
        return live;
    }
    TMetric& Load() { return *holder_->Metrics->Get(0); }
    TestDatasource& Ds() { return *datasource_; }
    void Start(TLiveConnection& live) { live.StartRefreshThread(rig_.Clock.Timing()); }
    bool Pump(const std::function<bool()>& done) { return rig_.Pump(done); }
    // Counts the cycles: each ends with one RepaintPageItems step.
    int Cycles() const { return rig_.Window.Count("RepaintPageItems"); }
    // The virtual time at the start of each cycle (when the holder is refreshed).
    void LogCycleStarts(TimeLog& log) {
        holder_->OnRefreshValues = [this, &log](int, bool) { log.Add(rig_.Clock.Now()); };
    }

    ConnectionRig rig_;
    std::optional<TestDatasource> datasource_;
    FakeHolder* holder_ = nullptr;
};

// A thread that was created but never started stops at once: nothing is given up.
TEST(RefreshStop, ThreadNeverStartedStopsAtOnce) {
    ConnectionRig rig;
    TLiveConnection& live = rig.AddConnection("C", "Pkg", {});
    live.RefreshThread = std::make_unique<TRefreshThread>(live);
    EXPECT_TRUE(StopRefreshThread(live));
    EXPECT_EQ(live.RefreshThread, nullptr);
}

// ---- Cycles and the wait -------------------------------------------------------------------

// The wait runs in 300 ms steps until the interval has passed since the cycle began, so the
// next cycle starts one interval later, rounded up to a whole step; the tick may wrap.
TEST(RefreshCycle, CyclesStartOneIntervalApartRoundedUpToAWholeStep) {
    struct Case {
        TPackedTimeSpan Interval;
        bool Slow;
        std::uint32_t Start;
        std::uint32_t Spacing;
    };
    const Case cases[] = {
        {MakeTimeSpan(15, tuSeconds), false, 0, 15000},
        {MakeTimeSpan(16, tuSeconds), false, 1000, 16200},
        {MakeTimeSpan(2, tuMinutes), true, 0xFFFFFFFFu - 200000u, 120000}, // wraps at 2^32
    };
    for (const Case& c : cases) {
        ConnectionRig rig;
        rig.InstallDatasource("DS", "value * = 1");
        rig.LoadDatasources();
        TLiveConnection& live = rig.AddConnection("S", "P", {"DS"});
        std::string error;
        ASSERT_TRUE(live.ConnectAll(error));
        FakeHolder& holder = rig.AddHolder(live, "DS", {"Load"});
        TimeLog starts;
        holder.OnRefreshValues = [&](int, bool) { starts.Add(rig.Clock.Now()); };
        (c.Slow ? live.SlowInterval : live.FastInterval) = c.Interval;
        live.SlowMode = c.Slow;
        rig.Clock.Set(c.Start);
        live.StartRefreshThread(rig.Clock.Timing());
        ASSERT_TRUE(rig.Pump([&] { return starts.Size() >= 8; }));
        ASSERT_TRUE(StopRefreshThread(live));
        const auto times = starts.Times();
        EXPECT_EQ(times[0], c.Start);
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_EQ(static_cast<std::uint32_t>(times[i] - times[i - 1]), c.Spacing)
                << "interval " << TimeSpanText(c.Interval) << ", cycle " << i;
    }
}

TEST_F(RefreshThreadTest, CycleLongerThanTheIntervalIsFollowedByExactlyOneStep) {
    TLiveConnection& live = Connect("value * = 1");
    live.SlowMode = false; // 15 s
    TimeLog starts;
    LogCycleStarts(starts);
    rig_.Window.OnStep = [&](const std::string& step) {
        if (step == "RepaintPageItems Server A" && Cycles() == 3)
            rig_.Clock.Advance(20000); // the third cycle takes 20 s
    };
    Start(live);
    ASSERT_TRUE(Pump([&] { return starts.Size() >= 5; }));
    ASSERT_TRUE(StopRefreshThread(live));
    const auto times = starts.Times();
    EXPECT_EQ(times[2] - times[1], 15000u);
    EXPECT_EQ(times[3] - times[2], 20000u + 300u);
    EXPECT_EQ(times[4] - times[3], 15000u);
    int stepsAfterLongCycle = 0;
    for (const auto& sleep : rig_.Clock.Sleeps())
        if (sleep.Start >= times[2] + 20000 && sleep.Start < times[3])
            ++stepsAfterLongCycle;
    EXPECT_EQ(stepsAfterLongCycle, 1);
}

// A change of interval is read at the next step, not only at the next cycle.
TEST_F(RefreshThreadTest, IntervalChangeTakesEffectInTheRunningWait) {
    TLiveConnection& live = Connect("value * = 1"); // slow: 2 minutes
    TimeLog starts;
    LogCycleStarts(starts);
    std::atomic<bool> switched{false};
    rig_.Clock.OnSleep = [&](std::uint32_t now) {
        if (now >= 3000 && !switched.exchange(true)) {
            live.SlowMode = false;
            live.RefreshThread->IntervalChanged = true;
        }
    };
    Start(live);
    ASSERT_TRUE(Pump([&] { return starts.Size() >= 2; }));
    ASSERT_TRUE(StopRefreshThread(live));
    const auto times = starts.Times();
    EXPECT_EQ(times[1] - times[0], 15000u);
}

// A quiet wait on the real clock is slept in one piece: a change of interval must still end it,
// or a thread asleep in a long interval would keep that interval until it ran out.
TEST_F(RefreshThreadTest, IntervalChangeWakesAThreadSleepingThroughALongInterval) {
    TLiveConnection& live = Connect("value * = 1");
    live.SlowInterval = MakeTimeSpan(1, tuHours);
    live.FastInterval = MakeTimeSpan(1, tuSeconds);
    live.StartRefreshThread(); // the real clock and sleeps
    ASSERT_TRUE(Pump([&] { return Cycles() >= 1; }));
    live.SlowMode = false;
    live.RefreshThread->NoteIntervalChanged();
    EXPECT_TRUE(rig_.Pump([&] { return Cycles() >= 3; }, std::chrono::seconds(60)))
        << "the thread slept on through the old interval";
    ASSERT_TRUE(StopRefreshThread(live));
}

// Each call into the GUI thread wakes both threads; a cycle makes one, whether or not the page
// on show is its connection's and also when the history is written out (every eleventh).
// A cycle calls the GUI thread at most once. A window that takes the tree rows without a
// call leaves it only the cycles that repaint a widget on show or write the history out.
TEST(RefreshCycle, EachCycleCallsTheGuiThreadAtMostOnce) {
    constexpr int kCycles = 13; // the eleventh writes the history out
    struct Case {
        const char* Name;
        bool VisualTab;
        bool OwnPageOnShow;
        bool WindowMarksRows;
        int Calls; // the cycles' calls into the GUI thread, each with RepaintPageItems
    };
    const Case cases[] = {{"its own page on show", true, true, false, kCycles},
                          {"another page on show", true, false, false, kCycles},
                          {"the alarms tab shown", false, false, false, kCycles},
                          {"its own page on show, rows marked", true, true, true, kCycles - 1},
                          {"another page on show, rows marked", true, false, true, 1},
                          {"the alarms tab shown, rows marked", false, true, true, 1}};
    for (const Case& c : cases) {
        ConnectionRig rig;
        rig.InstallDatasource("DS", "value * = 1");
        TLiveConnection& live = rig.AddServerA();
        std::string error;
        ASSERT_TRUE(live.ConnectAll(error)) << error;
        FakeHolder& holder = rig.AddHolder(live, "DS", {"Load"});
        holder.OnShow = c.OwnPageOnShow;
        TLiveConnection& other = rig.AddConnection("Server B", "Pack", {"DS"}); // never started
        FakeHolder& ofOther = rig.AddHolder(other, "DS", {"Load"});
        rig.Window.VisualTab = c.VisualTab;
        rig.Window.PageOnShow = c.OwnPageOnShow ? &rig.PageOf(live) : &rig.PageOf(other);
        rig.Window.MarksPageItems = c.WindowMarksRows;
        live.SlowMode = false;
        rig.TerminateAtCycle(live, kCycles);
        live.StartRefreshThread(rig.Clock.Timing());
        int calls = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!live.RefreshThread->Finished && std::chrono::steady_clock::now() < end)
            calls += rig.Bridge.WaitAndProcess(std::chrono::milliseconds(10));
        calls += rig.Bridge.ProcessPending();
        ASSERT_TRUE(live.RefreshThread->Finished) << c.Name;
        ASSERT_TRUE(StopRefreshThread(live));
        EXPECT_EQ(calls, c.Calls) << c.Name;
        EXPECT_EQ(rig.Window.Count("RepaintPageItems"), c.Calls) << c.Name;
        EXPECT_EQ(rig.Window.Count("MarkPageItemsDue"), c.WindowMarksRows ? kCycles - c.Calls : 0) << c.Name;
        const int ownRepaints = c.VisualTab && c.OwnPageOnShow ? kCycles - 1 : 0;
        EXPECT_EQ(holder.Calls("RepaintWidget"), ownRepaints) << c.Name;
        EXPECT_EQ(ofOther.Calls("RepaintWidget"), 0) << c.Name;
        ASSERT_TRUE(live.HistoryData) << c.Name;
        EXPECT_EQ(live.HistoryData->TickCount(), kCycles - 11) << c.Name; // counted on after the write
    }
}

// ---- Warm-up readings and component refreshes -----------------------------------------------

// INITIAL-REFRESHES 2 and ON-CONNECTION 3: one reading in the first cycle, then two passes
// 750 ms apart; the value is taken at the last of them.
TEST_F(RefreshThreadTest, MetricsNeedingSeveralReadingsGetThemInPassesRightAfterConnecting) {
    TLiveConnection& live = Connect("value * = 10 | 20 | 30 | 40");
    Load().InitialRefreshes = 2;
    Load().InitialRefreshesOnConnection = 3;
    FakeHolder& info = rig_.AddHolder(live, "DS", {"Info"});
    info.IsInformationObject = true;
    info.Metrics->Get(0)->InitialRefreshes = 3;

    struct Reading {
        std::uint32_t Time;
        bool AfterConnect;
        bool HadValue;
    };
    std::mutex mutex;
    std::vector<Reading> readings;
    holder_->OnRefreshValues = [&](int, bool) {
        std::lock_guard hold(mutex);
        readings.push_back(
            {rig_.Clock.Now(), live.RefreshThread->ConnectionRefreshRequest.load(), Load().HasValue});
    };
    struct AtEnd {
        bool HasValue = false;
        std::uint32_t RefreshCount = 0;
        int CycleCounter = 0;
        std::uint64_t RefreshAlls = 0, RefreshMetrics = 0;
    };
    std::optional<AtEnd> atEnd;
    rig_.Window.OnStep = [&](const std::string& step) {
        if (step.rfind("EndRefreshRequest", 0) == 0 && !atEnd)
            atEnd = AtEnd{Load().HasValue, Load().RefreshCount, live.RefreshThread->CycleCounter,
                          Ds().Count("RefreshAll"), Ds().Count("RefreshMetrics")};
    };
    Start(live);
    ASSERT_TRUE(Pump([&] { return atEnd.has_value(); }));
    ASSERT_TRUE(StopRefreshThread(live));

    EXPECT_TRUE(atEnd->HasValue);
    EXPECT_EQ(atEnd->RefreshCount, 3u);
    EXPECT_EQ(atEnd->CycleCounter, 4); // 1 + one RefreshAll + two RefreshMetrics
    EXPECT_EQ(atEnd->RefreshAlls, 1u);
    EXPECT_EQ(atEnd->RefreshMetrics, 2u);
    ASSERT_GE(readings.size(), 3u);
    EXPECT_FALSE(readings[0].AfterConnect);
    EXPECT_TRUE(readings[1].AfterConnect);
    EXPECT_TRUE(readings[2].AfterConnect);
    EXPECT_FALSE(readings[2].HadValue);
    EXPECT_EQ(readings[1].Time - readings[0].Time, 750u); // a pass spacing after the cycle's sample
    EXPECT_EQ(readings[2].Time - readings[1].Time, 750u);
    for (const auto& call : Ds().Calls("RefreshMetrics"))
        EXPECT_EQ(Lines(call.begin() + 3, call.end()), Lines{"Dataset;Object;Load"});
    EXPECT_EQ(rig_.Window.Count("EndRefreshRequest Server A up"), 1);
}

// The virtual time at which each refresh call (RefreshAll or RefreshMetrics) of the datasource
// began. The clock moves only in the thread's sleeps and in the test's own steps; each move
// first notes the calls made so far at the time it moves from.
class RefreshCallTimes {
public:
    RefreshCallTimes(ConnectionRig& rig, TestDatasource& ds) : rig_(rig), ds_(ds) {
        rig.Clock.OnSleep = [this](std::uint32_t) { NoteCallsAt(rig_.Clock.Sleeps().back().Start); };
    }
    // The test's own move of the clock.
    void Advance(std::uint32_t ms) {
        NoteCallsAt(rig_.Clock.Now());
        rig_.Clock.Advance(ms);
    }
    std::vector<std::uint32_t> Times() const {
        std::lock_guard hold(mutex_);
        return times_;
    }

private:
    void NoteCallsAt(std::uint32_t time) {
        std::lock_guard hold(mutex_);
        const std::uint64_t made = ds_.Count("RefreshAll") + ds_.Count("RefreshMetrics");
        times_.insert(times_.end(), made - times_.size(), time);
    }

    ConnectionRig& rig_;
    TestDatasource& ds_;
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> times_;
};

// What asks for readings between cycles: the after-connect passes, a run-mode Refresh (one
// reading) and the Metric Properties dialog's OK (two), each asked for 5 ms after a cycle. The
// plug-ins take their rates over the time between two samples of the connection, so no two
// refresh calls come closer than the pass spacing: the request waits for the rest of it.
TEST(RefreshSpacing, NoTwoRefreshCallsOfAConnectionComeCloserThanThePassSpacing) {
    struct Case {
        const char* Name;
        int AfterCycle; // the cycle 5 ms after whose end the request comes
        const char* Entry; // the request's line; none: the after-connect request
    };
    const Case cases[] = {
        {"the first screen after connecting", 1, nullptr},
        {"a run-mode Refresh", 2, "Dataset;Object;Load=1"},
        {"a Metric Properties OK", 2, "Dataset;Object;Load=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ConnectionRig rig;
        TestDatasource ds = rig.InstallDatasource("DS", "value * = 1");
        TLiveConnection& live = rig.AddServerA();
        std::string error;
        ASSERT_TRUE(live.ConnectAll(error)) << error;
        FakeHolder& holder = rig.AddHolder(live, "DS", {"Load"});
        if (!c.Entry) {
            holder.Metrics->Get(0)->InitialRefreshes = 2;
            holder.Metrics->Get(0)->InitialRefreshesOnConnection = 3;
        }
        live.FastInterval = MakeTimeSpan(1, tuSeconds); // the next cycle comes while passes run
        live.SlowMode = false;
        RefreshCallTimes calls(rig, ds);
        int cycles = 0;
        rig.Window.OnStep = [&](const std::string& step) {
            if (step != "RepaintPageItems Server A" || ++cycles != c.AfterCycle)
                return;
            calls.Advance(5);
            if (c.Entry)
                live.RefreshThread->RequestComponentRefresh({{"DS"}, {{c.Entry}}, {&holder}, false});
        };
        live.StartRefreshThread(rig.Clock.Timing());
        // The request has ended and a cycle has come after it.
        ASSERT_TRUE(rig.Pump([&] {
            return rig.Window.Count("EndRefreshRequest") == 1 &&
                   ds.Count("RefreshAll") >= static_cast<std::uint64_t>(c.AfterCycle) + 2;
        }));
        ASSERT_TRUE(StopRefreshThread(live));

        const std::vector<std::uint32_t> times = calls.Times();
        ASSERT_GE(times.size(), 4u);
        EXPECT_GE(ds.Count("RefreshMetrics"), 1u);
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], 750u) << "calls " << i - 1 << " and " << i << " of "
                                                     << testing::PrintToString(times);
    }
}

// A component refresh asked for while the first cycle runs (its RefreshAll held up) is served
// after it, with or without the after-connect request that the first cycle builds: the
// component's metrics are refreshed and read before the end is reported, and the end is
// reported once, when both have run.
TEST(RefreshFirstCycle, ComponentRefreshAskedForDuringItIsServed) {
    for (const bool afterConnect : {false, true}) {
        SCOPED_TRACE(afterConnect ? "with the after-connect request" : "alone");
        ConnectionRig rig;
        TestDatasource ds = rig.InstallDatasource("DS", "value * = 1\nhang RefreshAll#1");
        TLiveConnection& live = rig.AddServerA();
        std::string error;
        ASSERT_TRUE(live.ConnectAll(error)) << error;
        FakeHolder& load = rig.AddHolder(live, "DS", {"Load"});
        if (afterConnect) {
            load.Metrics->Get(0)->InitialRefreshes = 2;
            load.Metrics->Get(0)->InitialRefreshesOnConnection = 2;
        }
        FakeHolder& disk = rig.AddHolder(live, "DS", {"Disk"});
        std::optional<std::vector<Lines>> callsAtEnd;
        rig.Window.OnStep = [&](const std::string& step) {
            if (step.rfind("EndRefreshRequest", 0) == 0 && !callsAtEnd)
                callsAtEnd = ds.Calls();
        };
        live.StartRefreshThread(rig.Clock.Timing());
        ASSERT_TRUE(rig.Pump([&] { return ds.Count("RefreshAll") == 1; })); // inside the first cycle
        live.RefreshThread->RequestComponentRefresh(
            {{"DS"}, {{"Dataset;Object;Disk=1"}}, {&disk}, false});
        ds.Script("value * = 1"); // the first RefreshAll returns
        ASSERT_TRUE(rig.Pump([&] { return callsAtEnd.has_value(); }));
        // Both requests have run before the next cycle begins.
        ASSERT_TRUE(rig.Pump([&] { return ds.Count("RefreshAll") >= 2; }));
        ASSERT_TRUE(StopRefreshThread(live));

        std::vector<Lines> refreshed; // the metric keys of each RefreshMetrics, in order
        bool diskReadAfterItsRefresh = false;
        for (const Lines& call : *callsAtEnd) {
            if (call.at(1) == "RefreshMetrics")
                refreshed.emplace_back(call.begin() + 3, call.end());
            else if (call.at(1) == "GetValue" && call.at(5) == "Disk" && !refreshed.empty() &&
                     refreshed.back() == Lines{"Dataset;Object;Disk"})
                diskReadAfterItsRefresh = true;
        }
        std::vector<Lines> expected;
        if (afterConnect)
            expected.push_back({"Dataset;Object;Load"});
        expected.push_back({"Dataset;Object;Disk"});
        EXPECT_EQ(refreshed, expected);
        EXPECT_TRUE(diskReadAfterItsRefresh);
        EXPECT_EQ(rig.Window.Count("EndRefreshRequest"), 1);
    }
}

// A count of N gives N passes; 0 and 1 give one. Repeated lines are sent once.
TEST_F(RefreshThreadTest, ComponentRefreshRunsOnePassPerWantedReading) {
    TLiveConnection& live = Connect("value * = 1");
    Start(live);
    ASSERT_TRUE(Pump([&] { return !live.RefreshThread->FirstCycle; }));
    for (const auto& [count, passes] : std::vector<std::pair<int, std::uint64_t>>{{0, 1}, {1, 1}, {3, 3}}) {
        const auto before = Ds().Count("RefreshMetrics");
        const int ended = rig_.Window.Count("EndRefreshRequest");
        const std::string line = "Dataset;Object;Load=" + std::to_string(count);
        live.RefreshThread->RequestComponentRefresh({{"DS"}, {{line, line}}, {holder_}, false});
        ASSERT_TRUE(Pump([&] { return rig_.Window.Count("EndRefreshRequest") > ended; }));
        EXPECT_EQ(Ds().Count("RefreshMetrics") - before, passes) << "count " << count;
        const Lines last = Ds().Calls("RefreshMetrics").back();
        EXPECT_EQ(Lines(last.begin() + 3, last.end()), Lines{"Dataset;Object;Load"});
    }
    EXPECT_FALSE(live.RefreshThread->RefreshRequest);
}

// A request's passes count no cycle, and a dialog may ask for many: large readings taken in them
// are written before they fill the history's buffer, none dropped.
TEST_F(RefreshThreadTest, LargeReadingsOfARequestsPassesAreWrittenNotDropped) {
    TLiveConnection& live = Connect("value * = 1");
    std::filesystem::create_directories(rig_.Program.File("Data"));
    Start(live);
    ASSERT_TRUE(Pump([&] { return !live.RefreshThread->FirstCycle; }));
    const QString text(1 << 20, QChar(u't'));
    const TDateTime taken = Now();
    std::atomic<int> refreshes{0};
    holder_->OnRefreshValues = [&](int, bool) { // three widgets showing a 1 MB text each
        ++refreshes;
        for (int widget = 0; widget < 3; ++widget)
            live.HistoryData->Add(100 + widget, true, text, 0, taken);
    };
    live.RefreshThread->RequestComponentRefresh({{"DS"}, {{"Dataset;Object;Load=5"}}, {holder_}, false});
    ASSERT_TRUE(Pump([&] { return rig_.Window.Count("EndRefreshRequest") == 1; }));
    TPauseHold hold = live.RefreshThread->RequestPause();
    ASSERT_TRUE(Pump([&] { return live.RefreshThread->Paused.load(); }));
    holder_->OnRefreshValues = {};
    for (const test::TRecordedBox& box : rig_.Notifier.Boxes())
        EXPECT_EQ(box.Text.find("dropped"), std::string::npos) << box.Text;
    std::vector<std::string> readings;
    live.HistoryData->ReadHistory({100, 101, 102}, readings);
    EXPECT_GE(refreshes.load(), 5);
    EXPECT_EQ(readings.size(), size_t(3 * refreshes.load()));
}

TEST_F(RefreshThreadTest, AbortStopsTheRunningPassesAndIsReportedAtTheEnd) {
    TLiveConnection& live = Connect("value * = 1");
    Start(live);
    ASSERT_TRUE(Pump([&] { return !live.RefreshThread->FirstCycle; }));
    const auto before = Ds().Count("RefreshMetrics");
    int refreshed = 0;
    holder_->OnRefreshValues = [&](int, bool) {
        if (++refreshed == 2)
            live.RefreshThread->AbortRequest = true; // Cancel in the please-wait window
    };
    live.RefreshThread->RequestComponentRefresh({{"DS"}, {{"Dataset;Object;Load=5"}}, {holder_}, false});
    ASSERT_TRUE(Pump([&] { return rig_.Window.Count("EndRefreshRequest") == 1; }));
    EXPECT_EQ(Ds().Count("RefreshMetrics") - before, 2u);
    EXPECT_EQ(rig_.Window.Steps().back(), "EndRefreshRequest Server A up aborted");
    EXPECT_FALSE(live.RefreshThread->AbortRequest);
}

// A thread that stops on an error in the middle of a component refresh still reports its end:
// the requester (the window, disabled under the wait box) would otherwise wait for ever.
TEST_F(RefreshThreadTest, AThreadStoppingOnAnErrorInARequestReportsItsEnd) {
    TLiveConnection& live = Connect("value * = 1");
    Start(live);
    ASSERT_TRUE(Pump([&] { return !live.RefreshThread->FirstCycle; }));
    holder_->OnRefreshValues = [](int, bool) { throw std::runtime_error("broken holder"); };
    live.RefreshThread->RequestComponentRefresh({{"DS"}, {{"Dataset;Object;Load=5"}}, {holder_}, false});
    ASSERT_TRUE(Pump([&] { return live.RefreshThread->Finished.load(); }));
    EXPECT_EQ(rig_.Window.Count("EndRefreshRequest"), 1);
    holder_->OnRefreshValues = {};
}

// Opening a custom page set: its refresh ends by showing the set and releasing the holds the
// opening took, and only those: a pause someone else holds on the same thread stays.
TEST_F(RefreshThreadTest, RefreshOfLoadedCustomPagesShowsThemAndReleasesOnlyTheOpeningsHolds) {
    TLiveConnection& live = Connect("value * = 1");
    TLiveConnection& other = rig_.AddConnection("Server B", "Pack", {});
    TLiveConnection& third = rig_.AddConnection("Server C", "Pack", {});
    Start(live);
    other.StartRefreshThread(rig_.Clock.Timing());
    third.StartRefreshThread(rig_.Clock.Timing());
    TPauseHolds opening;
    opening.push_back(other.RefreshThread->RequestPause());
    opening.push_back(third.RefreshThread->RequestPause());
    TPauseHold historyRead = other.RefreshThread->RequestPause(); // someone else's
    ASSERT_TRUE(Pump([&] {
        return !live.RefreshThread->FirstCycle && other.RefreshThread->Paused &&
               third.RefreshThread->Paused;
    }));
    rig_.Window.Clear();
    live.RefreshThread->RequestComponentRefresh({{"DS"}, {{"Dataset;Object;Load=1"}}, {holder_}, true},
                                                std::move(opening));
    ASSERT_TRUE(Pump([&] { return rig_.Window.Count("EndRefreshRequest") == 1; }));
    Lines steps;
    for (const auto& step : rig_.Window.Steps()) // the other threads' cycles left out
        if (step.find("Server B") == std::string::npos && step.find("Server C") == std::string::npos)
            steps.push_back(step);
    const Lines expected{"RepaintPageItems Server A", "SelectLoadedCustomPageSet",
                         "HideConnectionScreen", "EndRefreshRequest Server A up"};
    EXPECT_EQ(Lines(steps.end() - 4, steps.end()), expected);
    EXPECT_FALSE(live.RefreshThread->CustomPagesJustLoaded);
    EXPECT_FALSE(third.RefreshThread->PauseRequested());
    EXPECT_TRUE(Pump([&] { return !third.RefreshThread->Paused; }));
    EXPECT_EQ(other.RefreshThread->PauseHoldCount(), 1);
    EXPECT_TRUE(other.RefreshThread->Paused);
    historyRead.Release();
    EXPECT_TRUE(Pump([&] { return !other.RefreshThread->Paused; }));
}

// A request that never runs (replaced by a newer one, or dropped with the thread's end) still
// releases the holds it was given.
TEST_F(RefreshThreadTest, HoldsOfARequestThatNeverRunsAreReleased) {
    TLiveConnection& live = Connect("value * = 1");
    TLiveConnection& other = rig_.AddConnection("Server B", "Pack", {});
    other.StartRefreshThread(rig_.Clock.Timing());
    live.RefreshThread = std::make_unique<TRefreshThread>(live, rig_.Clock.Timing());
    TRefreshThread& thread = *live.RefreshThread; // created, not started: nothing runs requests
    TPauseHolds first;
    first.push_back(other.RefreshThread->RequestPause());
    thread.RequestComponentRefresh({{"DS"}, {{"Dataset;Object;Load=1"}}, {holder_}, true}, std::move(first));
    EXPECT_EQ(other.RefreshThread->PauseHoldCount(), 1);
    TPauseHolds second;
    second.push_back(other.RefreshThread->RequestPause());
    thread.RequestComponentRefresh({{"DS"}, {{"Dataset;Object;Load=1"}}, {holder_}, true}, std::move(second));
    EXPECT_EQ(other.RefreshThread->PauseHoldCount(), 1); // the replaced request's went
    thread.Terminate();
    thread.Start();
    ASSERT_TRUE(Pump([&] { return live.RefreshThread->Finished.load(); }));
    EXPECT_EQ(other.RefreshThread->PauseHoldCount(), 0);
}

// ---- Pausing -------------------------------------------------------------------------------

TEST_F(RefreshThreadTest, PauseFromAnotherThreadTakesEffectWithinOneStepAndHolds) {
    TLiveConnection& live = Connect("value * = 1");
    live.SlowMode = false;
    Start(live);
    ASSERT_TRUE(Pump([&] { return Cycles() >= 2; }));
    TRefreshThread& thread = *live.RefreshThread;

    std::atomic<bool> done{false};
    std::uint32_t requestedAt = 0;
    std::uint64_t refreshesWhilePaused = 0;
    bool stayedPaused = true;
    std::thread requester([&] {
        TPauseHold hold = thread.RequestPause();
        requestedAt = rig_.Clock.Now(); // read after: the virtual clock runs on meanwhile
        while (!thread.Paused)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto refreshes = Ds().Count("RefreshAll");
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stayedPaused = stayedPaused && thread.Paused;
        }
        refreshesWhilePaused = Ds().Count("RefreshAll") - refreshes;
        hold.Release();
        while (thread.Paused)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        done = true;
    });
    ASSERT_TRUE(Pump([&] { return done.load(); }));
    requester.join();
    EXPECT_TRUE(stayedPaused);
    EXPECT_EQ(refreshesWhilePaused, 0u);

    std::optional<std::uint32_t> pausedAt;
    for (const auto& sleep : rig_.Clock.Sleeps())
        if (sleep.Ms == 200 && sleep.Start >= requestedAt) {
            pausedAt = sleep.Start;
            break;
        }
    ASSERT_TRUE(pausedAt);
    EXPECT_LE(*pausedAt - requestedAt, 300u);
    const int cycles = Cycles();
    EXPECT_TRUE(Pump([&] { return Cycles() > cycles; })); // cycling again
}

// Pauses are counted: the thread stays parked until the last hold goes, whichever order they
// go in, and a hold that outlives its thread is released harmlessly.
TEST_F(RefreshThreadTest, TwoHoldsKeepTheThreadParkedUntilBothGo) {
    TLiveConnection& live = Connect("value * = 1");
    Start(live);
    TRefreshThread& thread = *live.RefreshThread;
    TPauseHold first = thread.RequestPause();
    TPauseHold second = thread.RequestPause();
    ASSERT_TRUE(Pump([&] { return thread.Paused.load(); }));
    EXPECT_EQ(thread.PauseHoldCount(), 2);

    first.Release();
    first.Release(); // once only: a second release takes nothing from the other owner
    EXPECT_EQ(thread.PauseHoldCount(), 1);
    const auto refreshes = Ds().Count("RefreshAll");
    const auto sleeps = rig_.Clock.Sleeps().size();
    ASSERT_TRUE(Pump([&] { return rig_.Clock.Sleeps().size() > sleeps + 5; })); // parked steps
    EXPECT_TRUE(thread.Paused);
    EXPECT_EQ(Ds().Count("RefreshAll"), refreshes);

    TPauseHold moved = std::move(second);
    EXPECT_FALSE(second.Held());
    moved.Release();
    const int cycles = Cycles();
    ASSERT_TRUE(Pump([&] { return Cycles() > cycles; }));

    TPauseHold outliving = thread.RequestPause();
    ASSERT_TRUE(StopRefreshThread(live));
    outliving.Release();
}

// A history read left while paused is served by the pause loop within one pause step; the
// thread stays paused. The metric report's mark (2) makes the loop read nothing.
TEST_F(RefreshThreadTest, HistoryReadIsServedInThePauseLoopAndTheThreadStaysPaused) {
    TLiveConnection& live = Connect("value * = 1");
    Start(live);
    TRefreshThread& thread = *live.RefreshThread;
    TPauseHold hold = thread.RequestPause();
    ASSERT_TRUE(Pump([&] { return thread.Paused.load(); }));

    thread.HistoryRefreshWanted = 2;
    const auto sleeps = rig_.Clock.Sleeps().size();
    ASSERT_TRUE(Pump([&] { return rig_.Clock.Sleeps().size() > sleeps + 5; }));
    EXPECT_EQ(rig_.Dialogs.Count("LoadHistoryFromDisk"), 0);

    std::uint32_t servedAt = 0;
    rig_.Dialogs.OnAnswer = [&](const test::TReceivedAnswer&) { servedAt = rig_.Clock.Now(); };
    const std::uint32_t requestedAt = rig_.Clock.Now();
    TPauseHold read = thread.RequestHistoryRead();
    ASSERT_TRUE(Pump([&] { return rig_.Dialogs.Count("LoadHistoryFromDisk") == 1; }));
    EXPECT_LE(servedAt - requestedAt, 200u);
    EXPECT_EQ(rig_.Dialogs.Answers().back().Connection, &live);
    EXPECT_TRUE(Pump([&] { return thread.HistoryRefreshWanted == 0; }));
    EXPECT_TRUE(thread.Paused);
    EXPECT_EQ(rig_.Dialogs.Count("LoadHistoryFromDisk"), 1);
}

// ---- Requests from dialogs -----------------------------------------------------------------

TEST_F(RefreshThreadTest, InstanceAndBoundsRequestsAnswerTheirDialogAndAFailureAnswersEmpty) {
    TLiveConnection& live = Connect("instances Dataset;Object = C: | D: | <Total>\n"
                                    "min Dataset;Object;Load = 5\n"
                                    "max Dataset;Object;Load = fail:no maximum");
    StartDebugLog();
    Start(live);
    TRefreshThread& thread = *live.RefreshThread;
    auto answered = [&](int count) {
        return Pump([&] { return static_cast<int>(rig_.Dialogs.Answers().size()) >= count; });
    };

    // The alarm wizard asks as soon as the first answer is in (still inside the delivery):
    // that request is not lost when the first one's flag is cleared.
    rig_.Dialogs.OnAnswer = [&](const test::TReceivedAnswer& answer) {
        if (answer.Receiver == "ReceiveInstances" && rig_.Dialogs.Answers().size() == 1)
            thread.RequestInstances({"DS", "Dataset", "Object", "Server A", "AddAlarmSelectMetric"});
    };
    thread.RequestInstances({"DS", "Dataset", "Object", "Server A", "MetricProperties"});
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(rig_.Dialogs.Answers()[0].Receiver, "ReceiveInstances");
    EXPECT_EQ(rig_.Dialogs.Answers()[0].Instances, (Lines{"C:", "D:", "<Total>"}));
    EXPECT_EQ(rig_.Dialogs.Answers()[0].Connection, &live);
    EXPECT_EQ(rig_.Dialogs.Answers()[0].Object, "Object");
    EXPECT_EQ(rig_.Dialogs.Answers()[1].Receiver, "ReceiveAlarmInstances");
    EXPECT_EQ(rig_.Dialogs.Answers()[1].Instances, (Lines{"C:", "D:", "<Total>"}));
    EXPECT_EQ(rig_.Dialogs.Answers()[1].Connection, &live);

    // A tag nobody answers to: the request is served and dropped.
    thread.RequestInstances({"DS", "Dataset", "Object", "Server A", "SomebodyElse"});
    ASSERT_TRUE(Pump([&] { return !thread.InstancesRequest; }));

    // A failed call answers an empty list, never the last one.
    thread.RequestInstances({"DS", "Dataset", "Unknown", "Server A", "MetricProperties"});
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(rig_.Dialogs.Answers()[2].Instances, Lines{});
    EXPECT_EQ(thread.InstancesResult(), Lines{});

    thread.RequestBounds({true, true, "DS", "Dataset", "Object", "Server A", "Load", "_Total"});
    ASSERT_TRUE(answered(4));
    const auto bounds = rig_.Dialogs.Answers()[3];
    EXPECT_EQ(bounds.Receiver, "ReceiveMetricBounds");
    EXPECT_TRUE(bounds.WantMinimum && bounds.WantMaximum);
    EXPECT_EQ(bounds.Minimum, 5.0);
    EXPECT_EQ(bounds.Maximum, std::nullopt);
    EXPECT_TRUE(Pump([&] { return !thread.BoundsRequest; }));

    ASSERT_TRUE(StopRefreshThread(live));
    FlushDebugLog();
    StopDebugLog();
    std::ifstream file(rig_.Program.File("DebugLog.txt"));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("[GetAvailableInstances]; Server A; Dataset; Object =\r\n"
                              "   0. C:\r\n   1. D:\r\n   2. <Total>\r\n"),
              std::string::npos);
    EXPECT_NE(text.str().find("[GetBoundsValue:Min]; Server A; Dataset; Object; Load; _Total = 5\r\n"),
              std::string::npos);
}

// Bounds that come from the datasource are fetched before a metric's first value (and the
// widget's properties applied); a refreshed bound at every cycle. A failure is logged and the
// bound is not fetched again until it is stale again.
TEST_F(RefreshThreadTest, StaleAndRefreshedBoundsAreFetchedAndFailuresLogged) {
    TLiveConnection& live = Connect("value * = 50\nmin * = 3\nmax * = fail:no maximum here\n"
                                    "max Dataset;Object;Capacity = 200");
    Load().MinStale = Load().MaxStale = true;
    Load().Max = 80;
    FakeHolder& gauge = rig_.AddHolder(live, "DS", {"Level"});
    gauge.Metrics->Get(0)->MinRefreshed = true;
    // A fetched maximum beyond the closed last band moves the bands: the notice is queued,
    // the thread does not wait for anybody to read it.
    FakeHolder& disk = rig_.AddHolder(live, "DS", {"Capacity"});
    TMetric& capacity = *disk.Metrics->Get(0);
    capacity.MaxStale = true;
    capacity.Thresholds.Reset(false, false, 0, 100);
    live.SlowMode = false;
    EXPECT_TRUE(rig_.RunCycles(live, 3));

    EXPECT_EQ(Load().Min, 3.0f);
    EXPECT_EQ(Load().Max, 80.0f);
    EXPECT_FALSE(Load().MinStale);
    EXPECT_FALSE(Load().MaxStale);
    EXPECT_EQ(holder_->Calls("ApplyProperties"), 2); // once per fetched bound
    EXPECT_EQ(holder_->Calls("ApplyGaugeBounds"), 0);
    EXPECT_EQ(gauge.Calls("ApplyGaugeBounds"), 2); // from its second cycle, once it has a value
    EXPECT_EQ(gauge.Metrics->Get(0)->Min, 3.0f);
    int minFetches = 0, maxFetches = 0;
    for (const auto& call : Ds().Calls("GetBoundsValue"))
        (call.back() == "min" ? minFetches : maxFetches)++;
    EXPECT_EQ(minFetches, 1 + 2);
    EXPECT_EQ(maxFetches, 1 + 1);
    const Lines log = rig_.LogMessages(true);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "An error occured while retrieving metric bounds (max):\r\nno maximum here"),
              1);
    EXPECT_EQ(capacity.Max, 200.0f);
    EXPECT_EQ(capacity.Thresholds.Get(0).EndValue, 200.0f);
    int maximumNotices = 0;
    for (const auto& box : rig_.Notifier.Boxes()) {
        EXPECT_TRUE(box.Queued) << box.Text;
        maximumNotices += box.Text.find("maximum value") != std::string::npos;
    }
    EXPECT_EQ(maximumNotices, 1);
}

// A bound that is no finite number in a Single's range (NaN, an infinity, 1e39, a text that
// is not all one number) is a failed bound: never stored, the bands left as they were and no
// notice about them, cycle after cycle; logged once, not at every cycle.
TEST_F(RefreshThreadTest, ABoundThatIsNoFiniteSingleIsAFailedBound) {
    const std::vector<std::string> answers = {"nan", "inf", "-inf", "1e39", "-1e39", "text:nan",
                                              "text:1,5", "text:inf"};
    std::string tokens;
    for (const std::string& answer : answers)
        tokens += (tokens.empty() ? "" : " | ") + answer;
    TLiveConnection& live = Connect("value * = 50\nmax Dataset;Object;Capacity = " + tokens +
                                    "\nmin Dataset;Object;Capacity = " + tokens);
    FakeHolder& disk = rig_.AddHolder(live, "DS", {"Capacity"});
    TMetric& capacity = *disk.Metrics->Get(0);
    capacity.Min = 0;
    capacity.Max = 100;
    capacity.MinFromDatasource = capacity.MaxFromDatasource = true;
    capacity.MinStale = capacity.MaxStale = true;         // asked at the first cycle
    capacity.MinRefreshed = capacity.MaxRefreshed = true; // and again at every later one
    capacity.Thresholds.Reset(false, false, 0, 100);
    capacity.Thresholds.Add(false, 6, 200);
    live.SlowMode = false;
    EXPECT_TRUE(rig_.RunCycles(live, int(answers.size())));

    EXPECT_EQ(capacity.Min, 0.0f);
    EXPECT_EQ(capacity.Max, 100.0f);
    EXPECT_EQ(capacity.Thresholds.StartValue, 0.0f);
    ASSERT_EQ(capacity.Thresholds.Count(), 2);
    EXPECT_EQ(capacity.Thresholds.Get(0).EndValue, 100.0f);
    EXPECT_EQ(capacity.Thresholds.Get(1).EndValue, 200.0f);
    EXPECT_TRUE(rig_.Notifier.Boxes().empty());
    const Lines log = rig_.LogMessages(true);
    for (const char* side : {"(min)", "(max)"})
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& line) {
                                    return line.find(side) != std::string::npos &&
                                           line.find("The bound \"") != std::string::npos;
                                }),
                  1)
            << side;
}

// ---- Failed reads, lost and restored connections -------------------------------------------

// With the pack answering "available" a failed RefreshAll is only logged; the next cycle calls
// RefreshAll again. With the pack answering "not available", or a pack that cannot be asked,
// the connection is lost.
TEST(RefreshLostTest, PackDecidesWhetherAFailedRefreshIsALostConnection) {
    struct Case {
        const char* Name;
        bool InstallPack;
        const char* Available;
        bool Lost;
    };
    for (const Case& c : {Case{"available", true, "1", false}, Case{"gone", true, "0", true},
                          Case{"no pack", false, "", true}}) {
        ConnectionRig rig;
        TestDatasource ds = rig.InstallDatasource("DS", "value * = 1\nfail RefreshAll#2- = Timeout.\n"
                                                        "fail Connect#2- = Still gone.");
        if (c.InstallPack)
            rig.InstallPack("Pack", std::string("Available=") + c.Available);
        rig.LoadDatasources();
        TLiveConnection& live = rig.AddConnection("S", "Pack", {"DS"});
        std::string error;
        ASSERT_TRUE(live.ConnectAll(error));
        rig.AddHolder(live, "DS", {"Load"});
        live.SlowMode = false;
        EXPECT_TRUE(rig.RunCycles(live, 4));

        EXPECT_EQ(live.Connected, !c.Lost) << c.Name;
        EXPECT_EQ(ds.Count("RefreshAll"), c.Lost ? 2u : 4u) << c.Name;
        EXPECT_EQ(ds.Count("Connect"), c.Lost ? 3u : 1u) << c.Name; // the first, then every cycle
        EXPECT_EQ(rig.Window.Count("UpdateUnavailablePages S lost"), c.Lost ? 1 : 0) << c.Name;
        const Lines log = rig.LogMessages(true);
        EXPECT_EQ(log.front(), "An error occured while refreshing all metrics: Timeout.") << c.Name;
        if (!c.InstallPack) {
            EXPECT_EQ(rig.LogMessages(false).at(0), "Package_LoadLibrary: Library not found");
        }
    }
}

// Lost at the third cycle, two failed reconnections, back at the sixth: each enabled alarm
// that covers the connection logs once, the actions run and the counts are published; while
// the main window closes no lost-connection alarm is logged.
TEST(RefreshLostTest, LostThenRestoredLogsEachCoveringAlarmOnce) {
    for (const bool closing : {false, true}) {
        ConnectionRig rig;
        TestDatasource ds = rig.InstallDatasource(
            "DS", "value * = 7\nmax * = 100\nfail RefreshAll#3 = The server is gone.\n"
                  "fail Connect#2-3 = No answer.");
        rig.InstallPack("Pack", "Available=0");
        rig.LoadDatasources();
        TLiveConnection& live = rig.AddConnection("Server A", "Pack", {"DS"});
        std::string error;
        ASSERT_TRUE(live.ConnectAll(error));
        FakeHolder& holder = rig.AddHolder(live, "DS", {"Load"});
        TMetric& load = *holder.Metrics->Get(0);
        load.MaxFromDatasource = load.MaxStale = true;
        FakeHolder& custom = rig.AddHolder(live, "DS", {"Load"}, true);
        custom.OnCustomPage = true;
        rig.Window.PageOnShow = &rig.PageOf(live);
        rig.Alarms.ConnectionAlarms = {
            {2, true, false, "Pack", {}, 3},         {2, false, false, "Pack", {}, 3},
            {2, true, true, "", {"Server B"}, 3},    {3, true, true, "", {"Server A"}, 2},
            {3, true, false, "Other Pack", {}, 2},   {3, true, false, "Pack", {}, 1}};
        rig.Window.IsClosing = closing;
        live.SlowMode = false;
        EXPECT_TRUE(rig.RunCycles(live, 6));

        const Lines restored{"Connection was restored.", "Connection was restored."};
        Lines expected = closing ? Lines{} : Lines{"Connection was lost."};
        expected.insert(expected.end(), restored.begin(), restored.end());
        EXPECT_EQ(rig.Alarms.LoggedMessages(), expected) << closing;
        EXPECT_EQ(rig.AlarmActions.Popups().size(), expected.size());
        EXPECT_EQ(rig.Alarms.Totals(),
                  (std::array<std::uint32_t, 3>{1, 1, closing ? 0u : 1u}));
        for (const auto& count : live.NewAlarmCounts)
            EXPECT_EQ(count, 0u);
        EXPECT_TRUE(live.Connected);
        EXPECT_EQ(ds.Count("Connect"), 4u);    // the first and three in the lost cycles
        EXPECT_EQ(ds.Count("RefreshAll"), 4u); // cycles 1, 2, 3 and 6
        EXPECT_EQ(live.RefreshThread, nullptr);
        const Lines unavailable{"UpdateUnavailablePages Server A lost",
                                "UpdateUnavailablePages Server A connected"};
        Lines seen;
        for (const auto& step : rig.Window.Steps())
            if (step.rfind("UpdateUnavailablePages", 0) == 0)
                seen.push_back(step);
        EXPECT_EQ(seen, unavailable);
        EXPECT_EQ(rig.PageOf(live).Repaints, 1); // the page on show, after the reconnection
        // The bound is fetched again after the reconnection; the custom page's widget showed
        // no data while the connection was lost, the package page's was left alone.
        EXPECT_EQ(ds.Count("GetBoundsValue"), 2u);
        bool customBlanked = false, packageBlanked = false;
        for (const auto& shown : custom.Shown())
            customBlanked = customBlanked || (!shown.ConnectionUp && shown.Text == "~~@~~");
        for (const auto& shown : holder.Shown())
            packageBlanked = packageBlanked || !shown.ConnectionUp;
        EXPECT_TRUE(customBlanked);
        EXPECT_FALSE(packageBlanked);
        EXPECT_EQ(holder.LastShown(0), "7");
    }
}

// ---- The end of the thread -----------------------------------------------------------------

// A failure that escapes a step ends the thread as a bug report for the window; its end
// steps still run.
TEST_F(RefreshThreadTest, FailureInAStepEndsTheThreadAfterDisconnecting) {
    TLiveConnection& live = Connect("value * = 1");
    rig_.Window.OnStep = [](const std::string& step) {
        if (step.rfind("RepaintPageItems", 0) == 0)
            throw std::runtime_error("boom");
    };
    Start(live);
    ASSERT_TRUE(Pump([&] { return live.RefreshThread->Finished.load(); }));
    EXPECT_EQ(Ds().Count("Disconnect", "Server A"), 1u);
    EXPECT_EQ(rig_.LogMessages(false), Lines{"The refresh thread stopped on an error: boom"});
    EXPECT_EQ(rig_.Window.Count("ExceptionCallback"), 1) << "no bug report for the window";
    EXPECT_EQ(rig_.Window.Count("ExceptionCallback boom"), 1);
    EXPECT_TRUE(StopRefreshThread(live));
}

// After each cycle but the first, while the "Visual" tab is shown, the page on show is
// repainted: every holder whose lock is free at once, laid out anew when a binder asked.
TEST_F(RefreshThreadTest, PageOnShowIsRepaintedAfterEachCycleButTheFirstSkippingBusyHolders) {
    TLiveConnection& live = Connect("value * = 1");
    FakeHolder& busy = rig_.AddHolder(live, "DS", {});
    busy.MetricsRegistered = false; // not refreshed by the cycle either
    holder_->LayoutPending = true;
    rig_.Window.VisualTab = true;
    rig_.Window.PageOnShow = &rig_.PageOf(live);

    std::atomic<bool> release{false}, held{false};
    std::thread blocker([&] {
        busy.Lock.Enter();
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        busy.Lock.Leave();
    });
    while (!held)
        std::this_thread::yield();
    int repaintsAfterFirstCycle = -1;
    rig_.Window.OnStep = [&](const std::string& step) {
        if (step.rfind("RepaintPageItems", 0) == 0 && Cycles() == 1)
            repaintsAfterFirstCycle = holder_->Calls("RepaintWidget");
    };
    live.SlowMode = false;
    EXPECT_TRUE(rig_.RunCycles(live, 3));
    release = true;
    blocker.join();
    EXPECT_EQ(repaintsAfterFirstCycle, 0);
    EXPECT_EQ(holder_->Calls("RepaintWidget"), 2);
    EXPECT_EQ(holder_->Calls("UpdateLayout"), 1);
    EXPECT_FALSE(holder_->LayoutPending);
    EXPECT_EQ(busy.Calls("RepaintWidget"), 0);
    EXPECT_EQ(rig_.PageOf(live).StateUpdates, 3); // the page state, once per cycle
}

// A cycle paints only the widgets its own connection feeds: on a page that shows two
// connections (a custom page) or only another connection's widgets, the other connection's
// cycles paint none of them, however many run.
TEST_F(RefreshThreadTest, ACycleRepaintsOnlyTheWidgetsOfItsOwnConnection) {
    TLiveConnection& a = Connect("value * = 1");
    TLiveConnection& b = rig_.AddConnection("Server B", "Pack", {"DS"});
    std::string error;
    ASSERT_TRUE(b.ConnectAll(error)) << error;
    FakeHolder& ofB = rig_.AddHolder(b, "DS", {"Load"});
    test::FakePage& shown = rig_.PageOf(a);
    shown.Components.push_back(&ofB); // the page shows both connections
    FakeHolder& ofBElsewhere = rig_.AddHolder(b, "DS", {"Load"}, true);
    rig_.Window.VisualTab = true;
    rig_.Window.PageOnShow = &shown;
    b.SlowMode = false;

    EXPECT_TRUE(rig_.RunCycles(b, 4));
    EXPECT_EQ(holder_->Calls("RepaintWidget"), 0);
    EXPECT_EQ(ofB.Calls("RepaintWidget"), 3); // once a cycle, after the first
    EXPECT_EQ(ofBElsewhere.Calls("RepaintWidget"), 0); // not on show

    a.SlowMode = false;
    EXPECT_TRUE(rig_.RunCycles(a, 3));
    EXPECT_EQ(holder_->Calls("RepaintWidget"), 2);
    EXPECT_EQ(ofB.Calls("RepaintWidget"), 3);
}

// A plug-in call that hangs: the stop waits 16 times 50 ms, then gives the thread up. The
// datasource is poisoned, the call lock handed on, later calls answer "not responding" without
// entering the library, and the library stays loaded. The connection is kept.
TEST_F(RefreshThreadTest, ThreadHangingInAPluginIsGivenUpAndItsDatasourcePoisoned) {
    TLiveConnection& live = Connect("value * = 1\nhang RefreshAll#2-");
    std::atomic<int> polls{0};
    TRefreshTiming timing = rig_.Clock.Timing();
    timing.StopPollSleep = [&](std::chrono::milliseconds duration) {
        ++polls;
        std::this_thread::sleep_for(duration);
    };
    live.StartRefreshThread(timing);
    ASSERT_TRUE(Pump([&] { return Ds().Count("RefreshAll") == 2 &&
                                  rig_.Locks.DatasourceCallLock.CurrentDatasource() == "DS"; }));

    EXPECT_FALSE(StopRefreshThread(live));
    EXPECT_EQ(polls, TRefreshThread::StopPolls);
    EXPECT_TRUE(live.RefreshThreadGivenUp());
    ASSERT_NE(live.RefreshThread, nullptr);
    EXPECT_FALSE(live.RefreshThread->Finished);
    EXPECT_TRUE(rig_.Locks.DatasourceCallLock.IsPoisoned("DS"));
    EXPECT_EQ(rig_.LogMessages(false),
              Lines{"The refresh thread did not stop: it hangs in a call to datasource \"DS\", "
                    "which gets no further calls until the program ends."});

    bool otherTookTheLock = false;
    std::thread([&] {
        otherTookTheLock = rig_.Locks.DatasourceCallLock.TryEnter();
        if (otherTookTheLock)
            rig_.Locks.DatasourceCallLock.Leave();
    }).join();
    EXPECT_TRUE(otherTookTheLock);

    std::string error;
    EXPECT_FALSE(Datasource_Find("DS")->RefreshAll("Server A", &error));
    EXPECT_EQ(error, "Datasource \"DS\" is not responding.");
    EXPECT_EQ(Ds().Count("RefreshAll"), 2u); // the library was not entered
    const std::string library = Datasource_Find("DS")->LibraryPath;
    Datasource_Unload("DS");
    void* stillLoaded = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillLoaded, nullptr);
    if (stillLoaded)
        dlclose(stillLoaded);

    // Released, the thread runs on to its end without entering the poisoned library again.
    Ds().Script("value * = 1");
    TRefreshThread* givenUp = live.RefreshThread.get();
    ASSERT_TRUE(Pump([&] { return givenUp->Finished.load(); }));
    EXPECT_EQ(Ds().Count("Disconnect"), 0u);
    std::unique_ptr<TLiveConnection> removed = LiveConnections().Remove(&live);
    FreeLiveConnection(std::move(removed)); // kept for the rest of the run
    EXPECT_TRUE(givenUp->Finished);
}

// ---- The waiting threads and the component thread ------------------------------------------

TEST_F(RefreshThreadTest, CloseWaitsUntilEveryRefreshThreadIsPausedThenClosesOnce) {
    TLiveConnection& a = rig_.AddConnection("A", "P", {});
    TLiveConnection& b = rig_.AddConnection("B", "P", {});
    rig_.AddConnection("No thread", "P", {});
    a.StartRefreshThread(rig_.Clock.Timing());
    b.StartRefreshThread(rig_.Clock.Timing());
    auto fastPoll = [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    TFormCloseWaitForPauseThread closing(fastPoll);
    closing.Start();
    TPauseHold holdA = a.RefreshThread->RequestPause();
    ASSERT_TRUE(Pump([&] { return a.RefreshThread->Paused.load(); }));
    rig_.Pump([] { return false; }, std::chrono::milliseconds(100)); // B still runs
    EXPECT_EQ(rig_.Window.Count("DisconnectAllAndClose"), 0);
    EXPECT_FALSE(closing.Finished());

    TPauseHold holdB = b.RefreshThread->RequestPause();
    ASSERT_TRUE(Pump([&] { return closing.Finished(); }));
    EXPECT_EQ(rig_.Window.Count("DisconnectAllAndClose"), 1);

    TDisconnectAConnectionWaitForPauseThread disconnecting(b, fastPoll);
    disconnecting.Start();
    ASSERT_TRUE(Pump([&] { return disconnecting.Finished(); }));
    EXPECT_EQ(rig_.Window.Count("RemoveConnection B"), 1);
}

} // namespace
} // namespace zt
