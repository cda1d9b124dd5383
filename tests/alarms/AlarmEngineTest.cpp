// The alarm engine on its own: which metrics an alarm watches, when a condition fires (at once
// or after holding for a time, on explicit sample times), what a firing logs and queues, the
// connection alarms a connection collects, the totals, and the links between alarms, metrics
// and log entries, which never outlive either partner.
#include "console/alarms/AlarmEngine.h"

#include "console/core/LiveConnection.h"
#include "console/core/MetricFuncts.h"
#include "console/core/ProgramLocks.h"
#include "tests/support/FakeHolder.h"
#include "tests/support/FakeLiveConnection.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <thread>

namespace zt {
namespace {

using test::FakeHolder;
using test::FakeLiveConnection;
using test::TempProgramFolder;

constexpr TDateTime kStart = 45000.25; // a day number; samples are seconds after it

// Converts whole seconds to the day-fraction clock, e.g. At(60) is kStart + 60 / 86400, about
// 45000.250694, so one second of wall time is 1/86400 of a day.
TDateTime At(int seconds) { return kStart + seconds / 86400.0; }

// Reverses At by rounding to the nearest second, so a day fraction that lands a hair below 60
// seconds after floating-point arithmetic still reads back as 60 rather than 59.
int SecondsOf(TDateTime time) { return static_cast<int>(std::lround((time - kStart) * 86400)); }

// Whether the calling thread holds AlarmListLock: another thread cannot take it then.
bool AlarmListLockHeldHere() { return test::HeldHere(LocksOrNull()->AlarmListLock); }

// Brace lists fill the fields in this order (condition, limit, timed, once, metric, instance), so
// {} gives the default alarm: greater than 90 on "Load", firing at once and only once, with no
// instance.
struct TAlarmSpec {
    TAlarmConditionType Condition = TAlarmConditionType::GreaterThan;
    float Value = 90;
    bool TimeBased = false;
    bool TriggerOnce = true;
    std::string Metric = "Load";
    std::string Instance;
};

// The program's locks and folder, a live connection "Server A" of package "Pack" (listed, with
// no refresh thread) and a stand-in connection "S1" whose refresh count a test sets.
class AlarmEngineTest : public ::testing::Test {
protected:
    // The locks are installed before anything else so the engine and connection code can take
    // them. "Server A" is added to the program's list, which owns it; live_ only points into it so
    // tests can read its alarm counts and queued actions.
    AlarmEngineTest() {
        SetProgramLocks(&locks_);
        auto live = std::make_unique<TLiveConnection>("Server A");
        live->PackageName = "Pack";
        live_ = live.get();
        LiveConnections().Add(std::move(live));
    }
    // Teardown runs in reverse of setup: holders and their metrics go before the connections they
    // name, and the locks are unset last, after everything built under them is gone.
    ~AlarmEngineTest() override {
        holders_.clear();
        LiveConnections().Clear();
        SetProgramLocks(nullptr);
    }

    TAlarm& AddAlarm(TAlarmEngine& engine, const TAlarmSpec& spec,
                     std::vector<std::string> connections = {"Server A", "S1"}) {
        TAlarmListHold hold;
        TAlarm& alarm = *engine.Alarms.Get(engine.Alarms.Add());
        alarm.Connections.Connections = std::move(connections);
        alarm.MetricRecord.Dataset = "Dataset";
        alarm.MetricRecord.Object = "Object";
        alarm.MetricRecord.Metric = spec.Metric;
        alarm.MetricRecord.Instance = spec.Instance;
        alarm.Condition = spec.Condition;
        alarm.Value = spec.Value;
        alarm.TimeBased = spec.TimeBased;
        alarm.TriggerOnce = spec.TriggerOnce;
        return alarm;
    }

    // Each holder sits behind a unique_ptr, so the returned reference stays valid as holders_
    // grows.
    FakeHolder& AddHolder(ILiveConnectionPort* connection) {
        holders_.push_back(std::make_unique<FakeHolder>(connection));
        return *holders_.back();
    }

    // A metric of the holder with the catalogue's display name "Load" (or name).
    TMetric& AddMetric(FakeHolder& holder, const std::string& instance = {},
                       const std::string& name = "Load") {
        // The display name is set to the name because linking compares the alarm's metric with the
        // display name, case-sensitively, as the "metric case differs" case shows.
        TMetric* metric = holder.AddMetric(name, instance);
        metric->DisplayName = name;
        return *metric;
    }

    // Links the metric, then checks each (second, value) sample in order; wall clock and
    // steady clock agree.
    void Feed(TAlarmEngine& engine, TMetric& metric,
              const std::vector<std::pair<int, float>>& samples) {
        // Linking a second time adds nothing, so Feed can be called again on the same metric to
        // continue a sequence. The steady time is second * 1000 ms, so both clocks advance
        // together.
        engine.LinkMetricAlarms(metric);
        for (const auto& [second, value] : samples)
            Check(engine, metric, At(second), second * 1000LL, value);
    }
    // One check of the metric's reading in a refresh cycle of its own.
    void Check(TAlarmEngine& engine, TMetric& metric, TDateTime time, std::int64_t steadyMs,
               float value) {
        // Each check gets a fresh refresh count; without this the engine would treat later samples
        // as repeats within one cycle and skip them.
        ++cycles_.CycleCounter;
        engine.CheckAlarmConditions(cycles_, metric, time, steadyMs, value);
    }

    // Deleted entries leave null slots, which are skipped; each remaining entry's time is turned
    // back into seconds after kStart.
    static std::vector<int> FiringSeconds(const TAlarmEngine& engine) {
        std::vector<int> seconds;
        for (int i = 0; i < engine.AlarmLog.Count(); ++i)
            if (const TAlarmLogEntry* entry = engine.AlarmLog.Get(i))
                seconds.push_back(SecondsOf(entry->Time));
        return seconds;
    }

    // Same walk as FiringSeconds, collecting the log text instead of the time.
    static std::vector<std::string> Messages(const TAlarmEngine& engine) {
        std::vector<std::string> messages;
        for (int i = 0; i < engine.AlarmLog.Count(); ++i)
            if (const TAlarmLogEntry* entry = engine.AlarmLog.Get(i))
                messages.push_back(entry->Message);
        return messages;
    }

    // Declared first, so the temporary program folder exists before the locks and connections and
    // is destroyed after them.
    TempProgramFolder program_;
    ProgramLocks locks_;
    // Not owned: the program's connection list owns "Server A" and clears it in the destructor.
    TLiveConnection* live_ = nullptr;
    // "Server A"'s refresh thread as the checks see it: Check counts its cycles.
    FakeLiveConnection cycles_{"Server A"};
    // Owns every holder a test adds; the destructor clears it before the connections go.
    std::vector<std::unique_ptr<FakeHolder>> holders_;
};

// ---- Conditions and timing -----------------------------------------------------------------

TEST_F(AlarmEngineTest, EachConditionComparesTheValueWithTheLimitAsFloats) {
    using C = TAlarmConditionType;
    // One row per comparison: the alarm's condition and limit, the reading fed, and whether a
    // firing is expected.
    struct Case {
        C Condition;
        float Limit;
        float Value;
        bool Fires;
    };
    // Each condition is tried on both sides of its limit. 0.1f against the next float up differs
    // by one unit in the last place and does not count as equal, while the double 0.1 cast to
    // float gives exactly 0.1f and does. NotSet never fires, even at 1e30.
    const Case cases[] = {
        {C::GreaterThan, 90, 90.5f, true},          {C::GreaterThan, 90, 90, false},
        {C::LessThan, 10, 9.99f, true},             {C::LessThan, 10, 10, false},
        {C::EqualTo, 0.1f, 0.1f, true},             {C::EqualTo, 0.1f, std::nextafter(0.1f, 1.0f), false},
        {C::EqualTo, 0.1f, static_cast<float>(0.1), true},
        {C::GreaterThanOrEqualTo, 5, 5, true},      {C::GreaterThanOrEqualTo, 5, 4.999f, false},
        {C::LessThanOrEqualTo, -3, -3, true},       {C::LessThanOrEqualTo, -3, -2.5f, false},
        {C::NotSet, 0, 0, false},                   {C::NotSet, 0, 1e30f, false},
    };
    // Each case gets its own engine, but the holders pile up in the fixture, all on "Server A".
    for (const Case& c : cases) {
        TAlarmEngine engine;
        AddAlarm(engine, {c.Condition, c.Limit, false, true, "Load", ""});
        FakeHolder& holder = AddHolder(live_);
        Feed(engine, AddMetric(holder), {{0, c.Value}});
        // The log count from a real check and the static ConditionHolds must agree for every row.
        EXPECT_EQ(engine.AlarmLog.Count(), c.Fires ? 1 : 0)
            << ConditionName(c.Condition) << " " << c.Limit << " vs " << c.Value;
        EXPECT_EQ(TAlarmEngine::ConditionHolds(c.Condition, c.Value, c.Limit), c.Fires);
    }
}

// At once or after the condition has held for a minute, once per metric or every time.
TEST_F(AlarmEngineTest, FiresAtOnceOrAfterHoldingForTheTime) {
    // Samples are (second, value) pairs against the default limit of 90; Fired lists the seconds
    // of the expected log entries.
    struct Case {
        const char* Name;
        bool TimeBased;
        bool TriggerOnce;
        std::vector<std::pair<int, float>> Samples;
        std::vector<int> Fired;
    };
    // Traces: "at once, once" fires at 0 only, even after the drop at 120. In "every time", the
    // drop at 120 is skipped and 180 fires again. A timed alarm starts timing at 0 and fires at 60
    // but not at 59. A low value at 30 restarts the timing at 60, so it fires at 120. Repeating
    // timed alarms restart after each firing: 60, 120, 180.
    const Case cases[] = {
        {"at once, once", false, true, {{0, 95}, {60, 96}, {120, 80}, {180, 97}}, {0}},
        {"at once, every time", false, false, {{0, 95}, {60, 96}, {120, 80}, {180, 97}}, {0, 60, 180}},
        {"held a minute, once", true, true, {{0, 95}, {30, 95}, {60, 95}, {90, 95}, {150, 99}}, {60}},
        {"a low value restarts the timing", true, true,
         {{0, 95}, {30, 80}, {60, 95}, {90, 95}, {120, 95}}, {120}},
        {"held a minute, every time", true, false,
         {{0, 95}, {30, 95}, {60, 95}, {90, 95}, {120, 95}, {150, 95}, {180, 95}}, {60, 120, 180}},
        {"never held long enough", true, false, {{0, 95}, {59, 95}, {60, 80}, {61, 95}}, {}},
    };
    // Every case adds its holder on "Server A", so each alarm's default connection list covers the
    // metric.
    for (const Case& c : cases) {
        TAlarmEngine engine;
        TAlarmSpec spec;
        spec.TimeBased = c.TimeBased;
        spec.TriggerOnce = c.TriggerOnce;
        AddAlarm(engine, spec);
        Feed(engine, AddMetric(AddHolder(live_)), c.Samples);
        EXPECT_EQ(FiringSeconds(engine), c.Fired) << c.Name;
    }
}

// Span checks use 64-bit milliseconds. Starting at 5,000,000,000 ms, past 4,294,967,296, shows
// that large values need no wraparound handling. A minute is exactly 60000 ms, so 59999 falls
// short. Sixty days is 5,184,000,000 ms, more than 2^32, and is still measured exactly.
TEST_F(AlarmEngineTest, SpanIsMeasuredToTheMillisecondOnTheSteadyClock) {
    const std::int64_t since = 5'000'000'000; // past 2^32: the tick has wrapped
    EXPECT_TRUE(TAlarmEngine::SpanHasPassed(since, since + 60000, MakeTimeSpan(1, tuMinutes)));
    EXPECT_FALSE(TAlarmEngine::SpanHasPassed(since, since + 59999, MakeTimeSpan(1, tuMinutes)));
    EXPECT_TRUE(TAlarmEngine::SpanHasPassed(since, since + 7'200'000, MakeTimeSpan(2, tuHours)));
    // Longer than the 32-bit tick can span.
    EXPECT_FALSE(TAlarmEngine::SpanHasPassed(0, 59 * MsPerDay, MakeTimeSpan(60, tuDays)));
    EXPECT_TRUE(TAlarmEngine::SpanHasPassed(0, 60 * MsPerDay, MakeTimeSpan(60, tuDays)));
}

// The wall clock set back or forward while a condition holds (the fall-back hour, a time
// sync, the user) neither delays nor hastens a timed alarm: the steady clock measures the
// span, and the log keeps showing the wall clock's times.
TEST_F(AlarmEngineTest, HeldForATimeIgnoresJumpsOfTheWallClock) {
    // Each sample gives separate steady and wall seconds, so the two clocks can disagree.
    constexpr int Hour = 3600;
    struct Sample {
        int Steady; // seconds on the steady clock
        int Wall;   // seconds on the wall clock
    };
    struct Case {
        const char* Name;
        std::vector<Sample> Samples; // all above the limit
        int FiresAtWall;             // the log entry's wall-clock second
    };
    const Case cases[] = {
        {"steady", {{0, 0}, {30, 30}, {60, 60}}, 60},
        {"set back an hour in between", {{0, 0}, {30, 30 - Hour}, {60, 60 - Hour}}, 60 - Hour},
        {"set forward an hour in between", {{0, 0}, {30, 30 + Hour}, {60, 60 + Hour}}, 60 + Hour},
        {"back, then forward again",
         {{0, 0}, {20, 20 - Hour}, {40, 40}, {60, 60}}, 60},
        {"forward, then back again",
         {{0, 0}, {20, 20 + Hour}, {40, 40}, {60, 60}}, 60},
    };
    for (const Case& c : cases) {
        TAlarmEngine engine;
        TAlarmSpec spec;
        spec.TimeBased = true; // for 1 minute
        TAlarm& alarm = AddAlarm(engine, spec);
        // The span is set explicitly to one minute, so firing is due at steady second 60 in every
        // case.
        alarm.Time = MakeTimeSpan(1, tuMinutes);
        TMetric& metric = AddMetric(AddHolder(live_));
        engine.LinkMetricAlarms(metric);
        std::vector<int> firedAtSteady;
        for (const Sample& sample : c.Samples) {
            const int before = engine.AlarmLog.Count();
            // Wall time goes to At and steady time to milliseconds. In "set back an hour", the
            // last sample has steady 60 but wall 60 - 3600 = -3540, which is the second the log
            // entry shows.
            Check(engine, metric, At(sample.Wall), sample.Steady * 1000LL, 95);
            if (engine.AlarmLog.Count() > before)
                firedAtSteady.push_back(sample.Steady);
        }
        // Firing always happens at steady second 60, whatever the wall clock did.
        EXPECT_EQ(firedAtSteady, std::vector<int>{60}) << c.Name;
        EXPECT_EQ(FiringSeconds(engine), std::vector<int>{c.FiresAtWall}) << c.Name;
    }
}

// Message layout: "Metric '<object>/<metric> (<instance>)' was <condition> <limit><suffix>", plus
// " for <span>" when timed, and a full stop.
TEST_F(AlarmEngineTest, MessageNamesObjectMetricInstanceConditionLimitSuffixAndTime) {
    TAlarmEngine engine;
    TAlarmSpec spec;
    spec.Metric = "% Processor Time";
    spec.Instance = "_Total";
    spec.TimeBased = true;
    TAlarm& timed = AddAlarm(engine, spec);
    timed.Time = MakeTimeSpan(5, tuMinutes);
    FakeHolder& holder = AddHolder(live_);
    holder.AObject = "Processor";
    TMetric& metric = AddMetric(holder, "_Total", "% Processor Time");
    metric.Suffix = "%";
    // The object comes from the argument and the suffix from the metric, so 90 is printed as "90%"
    // and the five-minute span as "for 5 minutes".
    EXPECT_EQ(TAlarmEngine::FiringMessage(timed, "Processor", metric),
              "Metric 'Processor/% Processor Time (_Total)' was greater than 90% for 5 minutes.");

    holder.AObject = "Object";
    // The limit is the float 0.1f. Widened to double it is about 0.10000000149011612, which the
    // message prints to fifteen significant digits.
    TAlarm& low = AddAlarm(engine, {TAlarmConditionType::LessThan, 0.1f, false, true, "Load", ""});
    TMetric& plain = AddMetric(holder);
    // No instance gives no parentheses, and an untimed alarm gives no "for" clause.
    Feed(engine, plain, {{0, 0.05f}});
    EXPECT_EQ(Messages(engine),
              std::vector<std::string>{"Metric 'Object/Load' was less than 0.100000001490116."});
    // Only substrings are checked, so "0.1" also matches the longer printed limit; what matters is
    // each condition's wording.
    for (auto [condition, text] :
         {std::pair{TAlarmConditionType::EqualTo, "was equal to 0.1"},
          std::pair{TAlarmConditionType::GreaterThanOrEqualTo, "was greater than or equal to 0.1"},
          std::pair{TAlarmConditionType::LessThanOrEqualTo, "was less than or equal to 0.1"}}) {
        low.Condition = condition;
        EXPECT_NE(TAlarmEngine::FiringMessage(low, "Object", plain).find(text), std::string::npos)
            << text;
    }
}

// A disabled alarm stays linked and is skipped; enabled again it goes on from its old state.
TEST_F(AlarmEngineTest, DisabledAlarmStaysLinkedAndResumesWithItsState) {
    // Timing starts at 0. While the alarm is disabled, the low value at 30 is never seen, so it
    // does not restart the timing. Once the alarm is enabled again, the check at 100 finds the
    // condition held for 100 s, more than the minute, and fires.
    TAlarmEngine engine;
    TAlarmSpec spec;
    spec.TimeBased = true;
    TAlarm& alarm = AddAlarm(engine, spec);
    TMetric& metric = AddMetric(AddHolder(live_));
    Feed(engine, metric, {{0, 95}});
    alarm.Enabled = false;
    Feed(engine, metric, {{30, 50}, {60, 95}, {90, 95}});
    EXPECT_EQ(engine.AlarmLog.Count(), 0);
    EXPECT_EQ(metric.Alarms, std::vector<TAlarm*>{&alarm});
    alarm.Enabled = true;
    Feed(engine, metric, {{100, 95}});
    EXPECT_EQ(FiringSeconds(engine), std::vector<int>{100}); // timed from 0
}

// ---- Linking -------------------------------------------------------------------------------

TEST_F(AlarmEngineTest, LinksOnlyTheMetricsAnAlarmWatches) {
    // Each row sets the alarm's scope (named connections or a whole package by type), its metric
    // path and instance, and the metric's instance, and states whether the two must link.
    struct Case {
        const char* Name;
        bool Individual;
        std::string ConnectionType;
        std::vector<std::string> Connections;
        std::string Dataset, Object, Metric, AlarmInstance;
        std::string MetricInstance;
        bool SubMetric; // an instance of an "<All Instances>" metric
        bool Links;
    };
    const std::vector<std::string> serverA{"Server A"};
    // Rules shown: an empty or "N/A" instance takes any instance of a plain metric, but no
    // instance of an "<All Instances>" metric. "<All Instances>" takes only such sub-metrics. A
    // named instance must match exactly. Package names and metric names are compared
    // case-sensitively.
    const Case cases[] = {
        {"named connection", true, "", serverA, "Dataset", "Object", "Load", "", "", false, true},
        {"other connection", true, "Pack", {"Server B"}, "Dataset", "Object", "Load", "", "", false, false},
        {"whole package", false, "Pack", {}, "Dataset", "Object", "Load", "", "", false, true},
        {"other package", false, "Other", serverA, "Dataset", "Object", "Load", "", "", false, false},
        {"other dataset", true, "", serverA, "Set", "Object", "Load", "", "", false, false},
        {"other object", true, "", serverA, "Dataset", "Obj", "Load", "", "", false, false},
        {"metric case differs", true, "", serverA, "Dataset", "Object", "load", "", "", false, false},
        {"N/A takes any", true, "", serverA, "Dataset", "Object", "Load", "N/A", "C:", false, true},
        {"empty takes any", true, "", serverA, "Dataset", "Object", "Load", "", "C:", false, true},
        {"same instance", true, "", serverA, "Dataset", "Object", "Load", "C:", "C:", false, true},
        {"other instance", true, "", serverA, "Dataset", "Object", "Load", "D:", "C:", false, false},
        {"all instances, plain metric", true, "", serverA, "Dataset", "Object", "Load",
         "<All Instances>", "C:", false, false},
        {"sub-metric, all instances", true, "", serverA, "Dataset", "Object", "Load",
         "<All Instances>", "C:", true, true},
        {"sub-metric, same instance", true, "", serverA, "Dataset", "Object", "Load", "C:", "C:", true, true},
        {"sub-metric, other instance", true, "", serverA, "Dataset", "Object", "Load", "D:", "C:", true, false},
        {"sub-metric, N/A", true, "", serverA, "Dataset", "Object", "Load", "N/A", "C:", true, false},
        {"sub-metric, no instance", true, "", serverA, "Dataset", "Object", "Load", "", "C:", true, false},
    };
    for (const Case& c : cases) {
        TAlarmEngine engine;
        TAlarmSpec spec;
        spec.Metric = c.Metric;
        spec.Instance = c.AlarmInstance;
        TAlarm& alarm = AddAlarm(engine, spec, c.Connections);
        alarm.Connections.Individual = c.Individual;
        alarm.Connections.ConnectionType = c.ConnectionType;
        alarm.MetricRecord.Dataset = c.Dataset;
        alarm.MetricRecord.Object = c.Object;
        FakeHolder& holder = AddHolder(live_);
        TMetric* metric = nullptr;
        // A sub-metric is made by syncing one instance into a parent named AllInstancesName. The
        // instance then gets the display name that linking compares.
        if (c.SubMetric) {
            TMetric& parent = AddMetric(holder, AllInstancesName);
            TMetricFuncts(live_).SyncInstances(&parent, {c.MetricInstance});
            metric = parent.Instances->Get(0);
            metric->DisplayName = "Load";
        } else {
            metric = &AddMetric(holder, c.MetricInstance);
        }
        engine.LinkMetricAlarms(*metric);
        // A second link must not duplicate the entry on either side, so both the metric's alarm
        // list and the alarm's linked metrics are compared.
        engine.LinkMetricAlarms(*metric); // linking again adds nothing
        EXPECT_EQ(metric->Alarms, c.Links ? std::vector<TAlarm*>{&alarm} : std::vector<TAlarm*>{})
            << c.Name;
        EXPECT_EQ(alarm.LinkedMetrics, c.Links ? std::vector<TMetric*>{metric} : std::vector<TMetric*>{})
            << c.Name;
    }
}

// The plain alarm links only to the plain metric. The lost-connection alarm links to nothing, not
// even the plain metric.
TEST_F(AlarmEngineTest, TextualMetricsInformationObjectsAndConnectionAlarmsAreNeverLinked) {
    TAlarmEngine engine;
    AddAlarm(engine, {});
    TAlarm& lost = AddAlarm(engine, {});
    lost.Kind = atLostConnection;
    TMetric& textual = AddMetric(AddHolder(live_));
    textual.Textual = true;
    FakeHolder& information = AddHolder(live_);
    information.IsInformationObject = true;
    TMetric& fixed = AddMetric(information);
    TMetric& plain = AddMetric(AddHolder(live_));
    for (TMetric* metric : {&textual, &fixed, &plain})
        engine.LinkMetricAlarms(*metric);
    EXPECT_TRUE(textual.Alarms.empty());
    EXPECT_TRUE(fixed.Alarms.empty());
    EXPECT_EQ(plain.Alarms, std::vector<TAlarm*>{engine.Alarms.Get(0)});
}

// ---- The metric model drives it --------------------------------------------------------------

// Readings reach the engine through the metric model: at most one check per refresh count, and
// an "<All Instances>" metric fires separately for each instance, naming it.
TEST_F(AlarmEngineTest, MetricModelChecksOncePerRefreshCountAndPerInstance) {
    // Alarm 0 has no instance and so takes only the plain "Load". Alarm 1 takes "<All Instances>"
    // and so takes only the instances A and B. Both fire every time.
    TAlarmEngine engine;
    TAlarmSpec every;
    every.TriggerOnce = false;
    AddAlarm(engine, every);
    every.Instance = AllInstancesName;
    AddAlarm(engine, every);
    FakeLiveConnection connection("S1");
    FakeHolder& holder = AddHolder(&connection);
    TMetric& load = AddMetric(holder);
    TMetric& each = AddMetric(holder, AllInstancesName);
    TMetricFuncts functs(&connection);
    functs.SyncInstances(&each, {"A", "B"});
    for (int i = 0; i < each.Instances->Count(); ++i)
        each.Instances->Get(i)->DisplayName = "Load";

    // Feeds one value to the plain metric and the same value to both instances through the model's
    // own entry point, rather than calling the engine directly.
    auto read = [&](double value, bool valid = true) {
        functs.AcceptValues(&holder, &load, load.Thresholds, valid, {QVariant(value)}, {}, {-1});
        functs.AcceptValues(&holder, &each, each.Thresholds, valid,
                            {QVariant(value), QVariant(value)}, {"A", "B"}, {-1, -1});
    };
    // The first read logs three entries: the plain metric, A and B.
    read(95);
    read(96); // the same refresh count: no second check
    EXPECT_EQ(Messages(engine), (std::vector<std::string>{"Metric 'Object/Load' was greater than 90.",
                                                          "Metric 'Object/Load (A)' was greater than 90.",
                                                          "Metric 'Object/Load (B)' was greater than 90."}));
    // At count 2 the invalid read checks nothing and does not use up the count, so the valid
    // read(97) that follows still fires three times, giving six entries. At count 3 the value 50
    // is below the limit.
    connection.CycleCounter = 2;
    read(97, false); // an invalid reading checks nothing
    read(97);
    connection.CycleCounter = 3;
    read(50);
    EXPECT_EQ(engine.AlarmLog.Count(), 6);
    // Entry 3 is the plain metric's second firing; it keeps a pointer to the metric and the name
    // of its connection.
    EXPECT_EQ(engine.AlarmLog.Get(3)->Metric, &load);
    EXPECT_EQ(engine.AlarmLog.Get(3)->ConnectionName, "S1");
    // The holders name the stack connection, so they must go before it leaves scope.
    holders_.clear(); // before the connection they name
}

// One counter shown by two components of a connection is one reading per refresh count: one
// check, one status, one timing. A trigger-once alarm fires once for the counter, and again
// only when the user connects again (a new live connection of the same name).
TEST_F(AlarmEngineTest, ACounterIsCheckedOncePerRefreshCountAndConnectingAgainStartsAnew) {
    // Fired lists the expected seconds: "Server A" is checked at 0, 30, 60 and 90, and its second
    // connection at 120, 150 and 180.
    struct Case {
        const char* Name;
        bool TimeBased;
        bool TriggerOnce;
        std::vector<int> Fired; // seconds; samples every 30 s, the second connection's from 120
    };
    // Traces: "every time" fires once per cycle despite two metrics. "Once" fires at 0, then again
    // at 120 on the new connection. The timed alarm fires at 60, is only 30 s into a new span at
    // 90, and its new connection starts timing at 120, firing at 180.
    const Case cases[] = {
        {"at once, every time", false, false, {0, 30, 60, 90, 120, 150, 180}},
        {"at once, once", false, true, {0, 120}},
        {"held a minute, every time", true, false, {60, 180}},
    };
    for (const Case& c : cases) {
        TAlarmEngine engine;
        TAlarmSpec spec;
        spec.TimeBased = c.TimeBased;
        spec.TriggerOnce = c.TriggerOnce;
        TAlarm& alarm = AddAlarm(engine, spec);
        // Two distinct connection objects share one name, standing for connecting twice.
        FakeLiveConnection first("Server A"), again("Server A");
        TMetric& page = AddMetric(AddHolder(&first));
        TMetric& otherPage = AddMetric(AddHolder(&first));
        TMetric& afterwards = AddMetric(AddHolder(&again));
        for (TMetric* metric : {&page, &otherPage, &afterwards})
            engine.LinkMetricAlarms(*metric);
        for (int second : {0, 30, 60, 90}) {
            ++first.CycleCounter;
            for (TMetric* metric : {&page, &otherPage})
                engine.CheckAlarmConditions(first, *metric, At(second), second * 1000LL, 95);
        }
        for (int second : {120, 150, 180}) {
            ++again.CycleCounter;
            engine.CheckAlarmConditions(again, afterwards, At(second), second * 1000LL, 95);
        }
        EXPECT_EQ(FiringSeconds(engine), c.Fired) << c.Name;
        // The alarm keeps one status per connection object, so there are two.
        EXPECT_EQ(alarm.StatusList.Count(), 2) << c.Name; // one per connecting
        holders_.clear(); // before the connections they name
    }
}

// ---- The log -------------------------------------------------------------------------------

// A firing raises the live connection's count of its priority, marks actions pending, queues
// each action with copies of its texts, and tells the view, all under AlarmListLock.
TEST_F(AlarmEngineTest, FiringLogsCountsAndQueuesTheActionsInOrder) {
    // Records each notice the view gets, with its priority and whether AlarmListLock was held at
    // that moment.
    TAlarmEngine engine;
    std::vector<std::pair<TAlarmPriority, bool>> told;
    engine.AlarmLog.OnLogged = [&](TAlarmPriority priority) {
        told.emplace_back(priority, AlarmListLockHeldHere());
    };
    TAlarm& alarm = AddAlarm(engine, {});
    // A medium alarm with three actions: e-mail, pop-up and program, added in that order.
    alarm.Priority = TAlarmPriority::Medium;
    auto& mail = static_cast<TEmailAlarmAction&>(
        *alarm.Actions.Get(alarm.Actions.Add(TAlarmActionKind::SendEmail)));
    mail.EmailAddresses = "ops@example.org";
    mail.Message = "Call Joe.";
    alarm.Actions.Add(TAlarmActionKind::PopupMessage);
    auto& exe = static_cast<TExeAlarmAction&>(
        *alarm.Actions.Get(alarm.Actions.Add(TAlarmActionKind::RunExe)));
    exe.ExeToRun = "/usr/local/bin/page";

    Feed(engine, AddMetric(AddHolder(live_)), {{0, 95}});
    // Only the Medium slot, index 1, of the live connection's three counts goes up.
    EXPECT_EQ(live_->NewAlarmCounts[0], 0u);
    EXPECT_EQ(live_->NewAlarmCounts[1], 1u);
    EXPECT_EQ(live_->NewAlarmCounts[2], 0u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, TAlarmPriority::Medium);
    EXPECT_TRUE(told[0].second);
    // One queued entry per action.
    ASSERT_EQ(live_->AlarmActionsStack->Count(), 3);

    // The actions carry their own copies: editing the alarm afterwards changes nothing.
    mail.EmailAddresses = "changed";
    mail.Message = "changed";
    exe.ExeToRun = "changed";
    // Read after editing the actions, so the queued texts must be the values from when the alarm
    // fired.
    const TAlarmActionLists queued = live_->AlarmActionsStack->Lists();
    const std::string message = "Metric 'Object/Load' was greater than 90.";
    // Pop-ups and e-mails carry the display text of the firing's wall time, At(0).
    const std::string timeText = DateTimeDisplayText(At(0));
    using Texts = std::vector<std::string>;
    EXPECT_EQ(queued.PopupMessages, Texts{message});
    EXPECT_EQ(queued.PopupTimes, Texts{timeText});
    EXPECT_EQ(queued.Programs, Texts{"/usr/local/bin/page"});
    EXPECT_EQ(queued.EmailMessages, Texts{message});
    EXPECT_EQ(queued.EmailTimes, Texts{timeText});
    EXPECT_EQ(queued.EmailRecipients, Texts{"ops@example.org"});
    EXPECT_EQ(queued.EmailAdditional, Texts{"Call Joe."});

    // The entry keeps the priority it fired with.
    alarm.Priority = TAlarmPriority::Low;
    // Lowering the alarm's priority afterwards leaves the logged priority unchanged.
    EXPECT_EQ(engine.AlarmLog.Get(0)->Priority, TAlarmPriority::Medium);
}

// Add returns each entry's index and logs even without a live connection; an entry added directly
// gets High priority.
TEST_F(AlarmEngineTest, DeletedEntriesLeaveEmptySlotsSoIndexesStay) {
    TAlarmEngine engine;
    TAlarmLog& log = engine.AlarmLog;
    EXPECT_EQ(log.Add("Gone", "one", nullptr, nullptr, At(0)), 0); // no live connection: just logged
    EXPECT_EQ(log.Add("Gone", "two", nullptr, nullptr, At(1)), 1);
    EXPECT_EQ(log.Add("Gone", "three", nullptr, nullptr, At(2)), 2);
    EXPECT_EQ(log.Get(0)->Priority, TAlarmPriority::High);
    // Deleting leaves a null slot without shifting indexes, so Count stays 3 and entry 2 stays at
    // 2. Index 3, past the end, also gives null.
    log.Delete(1);
    EXPECT_EQ(log.Count(), 3);
    EXPECT_EQ(log.Get(1), nullptr);
    EXPECT_EQ(log.Get(2)->Message, "three");
    EXPECT_EQ(log.Get(3), nullptr);
    // Clear empties every slot but keeps Count, so the next entry gets index 3 and no old index is
    // reused.
    log.Clear();
    EXPECT_EQ(log.Count(), 3);
    EXPECT_EQ(log.Get(0), nullptr);
    EXPECT_EQ(log.Add("Gone", "four", nullptr, nullptr, At(3)), 3);
}

TEST_F(AlarmEngineTest, ConnectionAlarmsCollectedAreTheEnabledOnesOfTheKindThatCoverIt) {
    TAlarmEngine engine;
    struct Spec {
        TAlarmType Kind;
        bool Enabled;
        bool Individual;
        std::string ConnectionType;
        std::vector<std::string> Connections;
    };
    // Expected for "Server A" of "Pack": lost gives 0 and 4. Entry 1 is disabled, 2 names another
    // connection, 5 has a package whose case differs, and 6 is a metric alarm. Restored gives only
    // 3.
    const Spec specs[] = {
        {atLostConnection, true, false, "Pack", {}},         // 0: whole package
        {atLostConnection, false, false, "Pack", {}},        // 1: disabled
        {atLostConnection, true, true, "Pack", {"Server B"}}, // 2: other connection
        {atRestoredConnection, true, true, "", {"Server A"}}, // 3: named
        {atLostConnection, true, true, "", {"B", "Server A"}}, // 4: named among others
        {atLostConnection, true, false, "pack", {}},          // 5: package case differs
        {atMetricValue, true, false, "Pack", {}},             // 6: not a connection alarm
    };
    for (const Spec& spec : specs) {
        TAlarm& alarm = AddAlarm(engine, {}, spec.Connections);
        alarm.Kind = spec.Kind;
        alarm.Enabled = spec.Enabled;
        alarm.Connections.Individual = spec.Individual;
        alarm.Connections.ConnectionType = spec.ConnectionType;
    }
    // Maps each collected alarm back to its list position while holding the lock, so the result
    // shows both which alarms came back and in what order.
    auto indexes = [&](int kind) {
        std::vector<int> found;
        TAlarmListHold hold;
        for (TAlarm* alarm : engine.CollectConnectionAlarms(*live_, kind))
            for (int i = 0; i < engine.Alarms.Count(); ++i)
                if (engine.Alarms.Get(i) == alarm)
                    found.push_back(i);
        return found;
    };
    EXPECT_EQ(indexes(AlarmKindLostConnection), (std::vector<int>{0, 4}));
    EXPECT_EQ(indexes(AlarmKindRestoredConnection), std::vector<int>{3});
}

// Each call adds per-priority counts to the totals. A call of all zeros changes nothing and fires
// no notice. The sums are {1,0,2} + {0,3,1} = {1,3,3}, with two notices.
TEST_F(AlarmEngineTest, TotalsAddUpAndTellTheCountersOnlyWhenTheyChange) {
    TAlarmEngine engine;
    int changes = 0;
    engine.OnTotalsChanged = [&] { ++changes; };
    engine.AddToAlarmTotals({1, 0, 2});
    engine.AddToAlarmTotals({0, 0, 0});
    engine.AddToAlarmTotals({0, 3, 1});
    EXPECT_EQ(engine.AlarmTotals, (std::array<std::uint32_t, 3>{1, 3, 3}));
    EXPECT_EQ(changes, 2);
}

// ---- Unlinking -----------------------------------------------------------------------------

TEST_F(AlarmEngineTest, DestroyedMetricLeavesItsAlarmsAndLogEntries) {
    // The "D:" metric is added before the one on "C:", so the metric fed first sits at index 1 of
    // the holder.
    TAlarmEngine engine;
    TAlarm& alarm = AddAlarm(engine, {});
    FakeHolder& holder = AddHolder(live_);
    TMetric& kept = AddMetric(holder, "D:");
    Feed(engine, AddMetric(holder, "C:"), {{0, 95}});
    Feed(engine, kept, {{0, 95}});
    ASSERT_EQ(alarm.LinkedMetrics.size(), 2u);
    ASSERT_EQ(engine.AlarmLog.Count(), 2);

    // Deleting the metric removes it from its alarm and clears the log entry's pointer, while the
    // entry's message is kept.
    holder.Metrics->Delete(1); // the first metric fed
    EXPECT_EQ(alarm.LinkedMetrics, std::vector<TMetric*>{&kept});
    EXPECT_EQ(engine.AlarmLog.Get(0)->Metric, nullptr);
    EXPECT_EQ(engine.AlarmLog.Get(0)->Message, "Metric 'Object/Load (C:)' was greater than 90.");
    EXPECT_EQ(engine.AlarmLog.Get(1)->Metric, &kept);
}

// Deleting alarm 0 under the lock removes it from the metric's list; only the remaining alarm
// fires afterwards.
TEST_F(AlarmEngineTest, DeletedAlarmLeavesItsMetrics) {
    TAlarmEngine engine;
    AddAlarm(engine, {});
    TAlarm& second = AddAlarm(engine, {});
    TMetric& metric = AddMetric(AddHolder(live_));
    engine.LinkMetricAlarms(metric);
    ASSERT_EQ(metric.Alarms.size(), 2u);
    {
        TAlarmListHold hold;
        engine.Alarms.Delete(0);
    }
    EXPECT_EQ(metric.Alarms, std::vector<TAlarm*>{&second});
    Feed(engine, metric, {{0, 95}});
    EXPECT_EQ(engine.AlarmLog.Count(), 1);
}

// The engine may go before the metrics (or after): neither side keeps the other.
TEST_F(AlarmEngineTest, EngineGoingFirstLeavesNoLinkInTheMetrics) {
    // The metric outlives the engine, which lives only in the inner scope.
    FakeHolder& holder = AddHolder(live_);
    TMetric& metric = AddMetric(holder);
    {
        TAlarmEngine engine;
        AddAlarm(engine, {});
        Feed(engine, metric, {{0, 95}});
        ASSERT_EQ(metric.Alarms.size(), 1u);
    }
    // When the engine is destroyed, its links are removed from the metric and the program's alarm
    // port is cleared.
    EXPECT_TRUE(metric.Alarms.empty());
    EXPECT_EQ(AlarmPortOrNull(), nullptr);
    // The metrics are removed while no engine exists, which must not touch any alarm.
    holder.Metrics->Clear();
}

} // namespace
} // namespace zt
