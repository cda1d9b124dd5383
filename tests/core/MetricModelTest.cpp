/*
 * Tests of the metric model, driven through TMetricFuncts against a fake holder, fake live
 * connection and fake alarm list: warm-up counts, how a reading is graded, recorded and checked,
 * history groups and how a group's master is handed over, the sub-metrics of "<All Instances>"
 * metrics, list helpers, bounds, alarm-link resets, error-log routing, and several threads working
 * at once. The fixture installs its ProgramLocks and TErrorLogs as the process-wide ones for each
 * test and removes them afterwards. A refresh cycle is marked by bumping the connection's
 * CycleCounter. What the history store received is read back from the fake connection as text
 * lines.
 */
#include "console/core/DateTime.h"
#include "console/core/HistoryIds.h"
#include "console/core/Logs.h"
#include "console/core/MetricFuncts.h"
#include "console/core/Metrics.h"
#include "console/core/MiscFuncts.h"
#include "console/core/ProgramLocks.h"
#include "console/core/ports/IErrorLogViewPort.h"
#include "tests/support/FakeAlarms.h"
#include "tests/support/FakeHolder.h"
#include "tests/support/FakeLiveConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zt {
namespace {

using test::FakeAlarms;
using test::FakeHolder;
using test::FakeLiveConnection;

// Shared fixture for most tests here. Members are destroyed in reverse order, so holder_ goes
// first, then funcs_, logs_, connection_, alarms_ and locks_.
class MetricModel : public ::testing::Test {
protected:
    // Installed by SetUp as the program's lock set; every metric call below expects one to be
    // installed.
    ProgramLocks locks_;
    // Records each alarm link, unlink and check the metric model makes, so tests can count them
    // and read the value checked.
    FakeAlarms alarms_;
    FakeLiveConnection connection_;
    TErrorLogs logs_{[] { return 100; }};
    // Bound to connection_, so its cycle counter, refresh flags and history store are the ones
    // every Feed and AcceptValue call reads and writes.
    TMetricFuncts funcs_{&connection_};
    // Declared last: holders (and their metrics) go before the partners they call.
    FakeHolder holder_{&connection_};

    // Locks are installed before the error logs, and TearDown removes them in the reverse order.
    void SetUp() override {
        SetProgramLocks(&locks_);
        SetErrorLogs(&logs_);
    }
    // Clears both globals so no later test reaches this fixture's members after they are
    // destroyed.
    void TearDown() override {
        SetErrorLogs(nullptr);
        SetProgramLocks(nullptr);
    }

    // Sets both warm-up counts to one value, so the connection's request flag makes no difference
    // unless a test changes one of them. The default 0 gives a metric whose first reading already
    // counts (the NoWarmUp case). The count is stored as std::uint8_t, so anything above 255
    // wraps.
    TMetric* NewMetric(FakeHolder& holder, const std::string& name = "M", int initial = 0) {
        TMetric* metric = holder.AddMetric(name);
        metric->InitialRefreshes = metric->InitialRefreshesOnConnection =
            static_cast<std::uint8_t>(initial);
        return metric;
    }
    // Feeds one reading as a plain metric gets it: a single value, no instance names, and one band
    // index, with the metric's own holder and thresholds.
    void Feed(TMetric* metric, const QVariant& value, int band = 0, bool valid = true) {
        funcs_.AcceptValues(metric->Component(), metric, metric->Thresholds, valid, {value}, {},
                            {band});
    }
    // AcceptValues records and checks a metric at most once per counter value, so tests call this
    // between readings that must each count.
    void NextCycle() { ++connection_.CycleCounter; }
    std::vector<std::string> History() const { return connection_.History.Lines(); }
    // Builds one history line as the fake store prints it. For example, HistoryId 12, severity 5
    // and value "95" give "12 5 95".
    std::string Line(const TMetric* metric, int severity, const std::string& value) const {
        return std::to_string(metric->HistoryId) + " " + std::to_string(severity) + " " + value;
    }
    // CopyTo(true, ...) reads the data-retrieval log; CopyTo(false, ...) reads the general one, as
    // the log-routing test does.
    std::vector<std::string> DataRetrievalLog() const {
        std::vector<std::string> lines;
        logs_.CopyTo(true, lines);
        return lines;
    }
};

// ---- Warm-up and the first alarm check --------------------------------------------------------

struct WarmUpCase {
    // Used as the parameter's printed name and, through the name generator, as the test name's
    // suffix.
    const char* name;
    // The warm-up counts for an ordinary refresh and for the refresh that follows a connection
    // request.
    int initial, onConnection;
    // Copied into ConnectionRefreshRequest, which chooses the count that applies.
    bool afterConnect;
    std::vector<bool> hasValue; // after each reading, one reading per refresh count
    // The number of history lines, in total, after each reading.
    std::vector<int> lines;
    // The number of alarm checks, in total, after each reading.
    std::vector<int> checks;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const WarmUpCase& c, std::ostream* os) { *os << c.name; }

class WarmUp : public MetricModel, public ::testing::WithParamInterface<WarmUpCase> {};

// Across the cases, a reading counts (HasValue and a history line) once RefreshCount reaches the
// warm-up count that applies. Alarms are checked only once RefreshCount passes InitialRefreshes.
// Traced for TwoReadings (2, 2): reading 1 gives no value; reading 2 gives a value and one line
// but no check; reading 3 gives the first check.
TEST_P(WarmUp, ReadingsCountAfterTheWarmUpAndAlarmsAfterInitialRefreshes) {
    const WarmUpCase& c = GetParam();
    TMetric* metric = NewMetric(holder_);
    metric->InitialRefreshes = static_cast<std::uint8_t>(c.initial);
    metric->InitialRefreshesOnConnection = static_cast<std::uint8_t>(c.onConnection);
    // With this set, InitialRefreshesOnConnection decides when a reading counts.
    // OnConnectionCountIgnoredLater shows the count is ignored otherwise.
    connection_.ConnectionRefreshRequest = c.afterConnect;
    for (size_t i = 0; i < c.hasValue.size(); ++i) {
        // Each reading gets its own value (10, 11, 12 and so on), so the lines differ from one
        // another.
        Feed(metric, 10.0 + static_cast<double>(i));
        // Each reading falls in its own cycle; without this the at-most-once rule would merge
        // them.
        NextCycle();
        SCOPED_TRACE("reading " + std::to_string(i + 1));
        EXPECT_EQ(metric->HasValue, c.hasValue[i]);
        EXPECT_EQ(static_cast<int>(History().size()), c.lines[i]);
        EXPECT_EQ(static_cast<int>(alarms_.Checks().size()), c.checks[i]);
        // Each reading raises RefreshCount by one, warm-up or not.
        EXPECT_EQ(metric->RefreshCount, i + 1);
    }
}

// NoneAfterConnect shows that the two counts are separate. After a connection request, the value
// counts from the first reading (count 0), yet alarms still wait for InitialRefreshes, here 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarmUp,
    ::testing::Values(
        WarmUpCase{"TwoReadings", 2, 2, false, {false, true, true}, {0, 1, 2}, {0, 0, 1}},
        WarmUpCase{"ThreeAfterConnect", 2, 3, true, {false, false, true}, {0, 0, 1}, {0, 0, 1}},
        WarmUpCase{"OnConnectionCountIgnoredLater", 2, 3, false, {false, true}, {0, 1}, {0, 0}},
        WarmUpCase{"NoWarmUp", 0, 0, false, {true, true}, {1, 2}, {1, 2}},
        WarmUpCase{"NoneAfterConnect", 2, 0, true, {true, true, true}, {1, 2, 3}, {0, 0, 1}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- Grading, validity and textual readings ---------------------------------------------------

struct ReadingCase {
    // Used as the printed name and as the test-name suffix.
    const char* name;
    bool valid, textual;
    // A number, or text for the textual and not-a-number cases.
    QVariant value;
    // The band index handed to AcceptValues. It refers to the two bands the test adds; -1 and 7
    // lie outside them.
    int band;
    // The severity expected on the history line and in History.Severity.
    int severity;
    // How many alarm checks are expected: 0 or 1.
    int checks;
};

// Prints the case's name when gtest reports a failure.
void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class Reading : public MetricModel, public ::testing::WithParamInterface<ReadingCase> {};

// Band 0 grades severity 2 and band 1 severity 5, as LowerBand and UpperBand show. Each case still
// writes one history line and sets HasValue. An invalid reading is stored with severity 0 and no
// check. A textual one gets severity 0 and no check. A band outside the list gives severity 0 but
// is still checked. Text that is not a number keeps its band's severity but is not checked.
TEST_P(Reading, IsGradedByItsBandAndTestsAlarmsOnlyWhenValid) {
    const ReadingCase& c = GetParam();
    TMetric* metric = NewMetric(holder_);
    metric->Textual = c.textual;
    metric->Thresholds.Add(false, 2, 50);
    metric->Thresholds.Add(true, 5, 0);
    Feed(metric, c.value, c.band, c.valid);
    // The value's text comes from QVariant::toString, so 95.0 appears as "95".
    EXPECT_EQ(History(), std::vector<std::string>{Line(metric, c.severity, c.value.toString().toStdString())});
    EXPECT_EQ(metric->History.Severity, c.severity);
    EXPECT_EQ(metric->History.Value, c.value);
    EXPECT_TRUE(metric->HasValue);
    EXPECT_EQ(static_cast<int>(alarms_.Checks().size()), c.checks);
    // Only the first check is compared, since at most one is expected.
    if (c.checks) {
        // Compared as a float, because the recorded check holds the value as a float.
        EXPECT_FLOAT_EQ(alarms_.Checks()[0].Value, c.value.toFloat());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(ReadingCase{"UpperBand", true, false, QVariant(95.0), 1, 5, 1},
                      ReadingCase{"LowerBand", true, false, QVariant(20.0), 0, 2, 1},
                      ReadingCase{"Invalid", false, false, QVariant(95.0), 1, 0, 0},
                      ReadingCase{"Textual", true, true, QVariant("running fine"), 1, 0, 0},
                      ReadingCase{"NoBand", true, false, QVariant(95.0), -1, 0, 1},
                      ReadingCase{"BandOutOfRange", true, false, QVariant(95.0), 7, 0, 1},
                      ReadingCase{"NotANumber", true, false, QVariant("n/a"), 0, 2, 0}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Two readings in one cycle give one line and one check, but History.Value takes the second. A new
// cycle records and checks again. The metric looks its alarms up only once and reuses the link
// afterwards.
TEST_F(MetricModel, RecordsAndChecksAtMostOncePerRefreshCount) {
    TMetric* metric = NewMetric(holder_);
    Feed(metric, 1.0);
    Feed(metric, 2.0);
    EXPECT_EQ(History().size(), 1u);
    EXPECT_EQ(alarms_.Checks().size(), 1u);
    EXPECT_EQ(metric->History.Value, QVariant(2.0)); // the last reading is kept all the same
    NextCycle();
    Feed(metric, 3.0);
    EXPECT_EQ(History().size(), 2u);
    EXPECT_EQ(alarms_.Checks().size(), 2u);
    EXPECT_EQ(alarms_.Linked().size(), 1u); // alarms are looked up once
}

// With ProbeAlarmListLock set, the fake records whether the alarm-list lock was held at each call.
// The check happens under the lock. So does the unlink triggered when Clear frees the holder's
// metrics.
TEST_F(MetricModel, AlarmStepRunsUnderAlarmListLock) {
    alarms_.ProbeAlarmListLock = true;
    TMetric* metric = NewMetric(holder_);
    Feed(metric, 1.0);
    ASSERT_EQ(alarms_.Checks().size(), 1u);
    EXPECT_TRUE(alarms_.Checks()[0].AlarmListLockHeld);
    holder_.Metrics->Clear();
    ASSERT_EQ(alarms_.UnlinkedUnderLock().size(), 1u);
    EXPECT_TRUE(alarms_.UnlinkedUnderLock()[0]);
}

// With no alarms to link, the metric is still marked linked, so it does not look them up again,
// and no check is made.
TEST_F(MetricModel, WithoutAlarmsNothingIsChecked) {
    alarms_.AlarmsPerMetric = 0;
    TMetric* metric = NewMetric(holder_);
    Feed(metric, 1.0);
    EXPECT_TRUE(metric->AlarmsLinked);
    EXPECT_TRUE(alarms_.Checks().empty());
}

// A metric nothing watches takes its values without waiting for the alarm list, until an
// alarm for it makes it link again.
TEST_F(MetricModel, AMetricWithoutAlarmsLeavesTheAlarmListAloneUntilItLinksAgain) {
    // Without alarms for the metric, the first Feed links it (finding none), and later readings
    // skip the alarm list.
    alarms_.AlarmsPerMetric = 0;
    holder_.Dataset = "DS";
    holder_.AObject = "Obj";
    // ClearAlarmLinks finds metrics through the connection's components, so the holder has to be
    // listed there.
    connection_.Components = {&holder_};
    TMetric* metric = NewMetric(holder_, "cpu");
    metric->DisplayName = "CPU";
    Feed(metric, 1.0);
    ASSERT_EQ(alarms_.Linked().size(), 1u);

    // Another thread holds the alarm list (the alarms view, say) while the next value comes.
    std::promise<void> held, done;
    // The promises order the steps. The view thread signals once it holds the list, and keeps it
    // until the main thread's Feed returns. A Feed that took the lock would therefore never
    // return.
    std::thread view([&] {
        const TAlarmListHold hold;
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    NextCycle();
    Feed(metric, 2.0); // would wait for the view for good if it took the lock
    done.set_value();
    view.join();
    // The second reading was still recorded, and no new link lookup happened.
    EXPECT_EQ(History().size(), 2u);
    EXPECT_EQ(alarms_.Linked().size(), 1u);

    alarms_.AlarmsPerMetric = 1; // an alarm for it is added
    // Marks the metric unlinked (found by dataset, object and display name "CPU"), so its next
    // reading links again and now finds one alarm to check.
    funcs_.ClearAlarmLinks("DS", "Obj", "CPU");
    NextCycle();
    Feed(metric, 3.0);
    EXPECT_EQ(alarms_.Linked().size(), 2u);
    ASSERT_EQ(alarms_.Checks().size(), 1u);
    EXPECT_EQ(alarms_.Checks()[0].Value, 3.0f);
    // The connection outlives holder_ in the fixture, so it is left holding no pointer to it.
    connection_.Components.clear();
}

// With RecordHistory false, the value is kept, but no sample is taken and no line is written.
TEST_F(MetricModel, UnrecordedAndInformationReadingsStayOutOfTheHistory) {
    TMetric* unrecorded = NewMetric(holder_);
    unrecorded->RecordHistory = false;
    Feed(unrecorded, 4.0);
    EXPECT_EQ(unrecorded->History.Value, QVariant(4.0));
    EXPECT_FALSE(unrecorded->History.HasSample);

    // A holder flagged as an information object takes a sample but counts none and sends no line
    // to the store.
    FakeHolder information(&connection_);
    information.IsInformationObject = true;
    TMetric* info = NewMetric(information);
    Feed(info, 5.0);
    EXPECT_TRUE(info->History.HasSample);
    EXPECT_EQ(info->History.SampleCount, 0);
    EXPECT_TRUE(History().empty());
}

// A holder's readings of one refresh carry the time read at the first of them, however the
// clock moves on meanwhile; a reading without a shared time reads the clock itself.
TEST_F(MetricModel, ReadingsOfOneRefreshShareTheTimeOfTheFirst) {
    TMetric* first = NewMetric(holder_, "A");
    TMetric* second = NewMetric(holder_, "B");
    TMetric* alone = NewMetric(holder_, "C");
    // The one refresh time that both first and second pass in. A call without it reads the clock.
    TReadingTime time;
    funcs_.AcceptValue(&holder_, first, true, 1.0, 0, &time);
    const TDateTime taken = first->History.Time;
    // Waits until the clock passes the first reading's time. A reading that read the clock again
    // would then get a later time than the first one.
    while (Now() <= taken)
        std::this_thread::yield();
    funcs_.AcceptValue(&holder_, second, true, 2.0, 0, &time);
    funcs_.AcceptValue(&holder_, alone, true, 3.0, 0);
    EXPECT_EQ(second->History.Time, taken);
    // alone was given no TReadingTime, so it reads the clock and lands after taken.
    EXPECT_GT(alone->History.Time, taken);
}

// A refresh of a holder with many metrics hands the store every line, in the order taken.
TEST_F(MetricModel, ALongRefreshHandsOverEveryLineInOrder) {
    std::vector<TMetric*> metrics;
    std::vector<std::string> expected;
    // 40 metrics, each expected to record severity 0 and its own index as its value, for example
    // "id 0 7" for M7.
    for (int i = 0; i < 40; ++i) {
        metrics.push_back(NewMetric(holder_, "M" + std::to_string(i)));
        expected.push_back(Line(metrics.back(), 0, std::to_string(i)));
    }
    {
        TReadingTime refresh;
        for (int i = 0; i < 40; ++i)
            funcs_.AcceptValue(&holder_, metrics[size_t(i)], true, double(i), 0, &refresh);
    }
    EXPECT_EQ(History(), expected);
}

// ---- History groups ---------------------------------------------------------------------------

struct GroupCase {
    const char* name;
    // Copied into the connection's RefreshInProgress. With it set, a member's reading may record
    // for the group; in a cycle, only the master's reading records.
    bool refreshInProgress;
    const char* order; // 'A' the master is fed (value 1), 'B' the member (value 2)
    std::vector<std::string> lines; // "A" + severity + value, under the master's id
    // The number of alarm checks one pass is expected to add.
    int checks;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class Group : public MetricModel, public ::testing::WithParamInterface<GroupCase> {};

// The master (value 1) and member (value 2) share group 5 but sit in different holders. Each
// recorded line carries the master's id. In a cycle, only the master's reading is written, and a
// member alone writes nothing. In a request, the first reading of the group is the one kept: "BA"
// writes the member's 2, "AB" the master's 1.
TEST_P(Group, RecordsOneReadingPerRefreshUnderTheMastersId) {
    const GroupCase& c = GetParam();
    FakeHolder other(&connection_);
    TMetric* master = NewMetric(holder_);
    TMetric* member = NewMetric(other);
    master->GroupIndex = member->GroupIndex = 5;
    // The group's master is set by hand, as the refresh code would have done.
    member->HistoryMaster = master;
    connection_.RefreshInProgress = c.refreshInProgress;
    std::vector<std::string> expected;
    for (const std::string& line : c.lines)
        expected.push_back(std::to_string(master->HistoryId) + line);
    // One by one, then as the readings of one refresh, whose lines the store gets at its end.
    for (const bool oneRefresh : {false, true}) {
        SCOPED_TRACE(oneRefresh ? "one refresh" : "one by one");
        // Clears the store so each pass is compared alone.
        connection_.History.Clear();
        // Checks add up across both passes, so only this pass's added checks are compared.
        const std::size_t checksBefore = alarms_.Checks().size();
        {
            TReadingTime refresh;
            for (const char* step = c.order; *step; ++step) {
                TMetric* metric = *step == 'A' ? master : member;
                const double value = *step == 'A' ? 1.0 : 2.0;
                if (oneRefresh)
                    funcs_.AcceptValue(metric->Component(), metric, true, value, 0, &refresh);
                else
                    Feed(metric, value);
            }
        }
        EXPECT_EQ(History(), expected);
        EXPECT_EQ(static_cast<int>(alarms_.Checks().size() - checksBefore), c.checks);
        // Starts a new cycle, so the second pass is not suppressed by the first pass's record.
        NextCycle();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Group,
    ::testing::Values(GroupCase{"CycleBoth", false, "AB", {" 0 1"}, 1},
                      GroupCase{"CycleMemberFirst", false, "BA", {" 0 1"}, 1},
                      GroupCase{"CycleMemberOnly", false, "B", {}, 0},
                      GroupCase{"RequestMemberOnly", true, "B", {" 0 2"}, 1},
                      GroupCase{"RequestMemberFirst", true, "BA", {" 0 2"}, 1},
                      GroupCase{"RequestMasterFirst", true, "AB", {" 0 1"}, 1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The master is deleted from its holder. The test follows where the group goes and what becomes of
// the master's ids and alarm links.
TEST_F(MetricModel, DestroyedMasterHandsTheGroupToTheFirstOtherMember) {
    alarms_.ProbeAlarmListLock = true;
    FakeHolder second(&connection_), third(&connection_);
    // A holder whose scope root is the address of second, not that of the default scope. The
    // foreign metric is outside the group despite sharing index 7.
    FakeHolder elsewhere(&connection_, &second); // another scope (a custom page root)
    TMetric* master = NewMetric(holder_);
    TMetric* sameHolder = NewMetric(holder_);
    TMetric* first = NewMetric(second);
    TMetric* next = NewMetric(third);
    TMetric* foreign = NewMetric(elsewhere);
    for (TMetric* metric : {master, sameHolder, first, next, foreign})
        metric->GroupIndex = 7;
    for (TMetric* metric : {sameHolder, first, next})
        metric->HistoryMaster = master;
    // An extra id the new master must inherit after the master's own id.
    master->AddExtraHistoryId(99);
    const int masterId = master->HistoryId;

    // Deletes and frees the master. Its members must be re-pointed before it goes.
    holder_.Metrics->Delete(holder_.Metrics->IndexOf(master));

    // The group passes to first, in second, not to sameHolder in the master's own holder. first
    // becomes its own master and takes the old id followed by 99.
    EXPECT_EQ(first->HistoryMaster, first);
    EXPECT_EQ(first->ExtraHistoryIds, (std::vector<int>{masterId, 99}));
    EXPECT_EQ(next->HistoryMaster, first);
    EXPECT_EQ(sameHolder->HistoryMaster, first); // never left pointing at a freed master
    EXPECT_EQ(foreign->HistoryMaster, foreign);
    EXPECT_TRUE(foreign->ExtraHistoryIds.empty());
    // The freed master's id is gone from the registry, and its alarm link was dropped under the
    // alarm-list lock.
    EXPECT_EQ(HistoryIds().FindMetric(masterId), nullptr);
    EXPECT_EQ(HistoryIds().FindMetric(first->HistoryId), first);
    ASSERT_EQ(alarms_.Unlinked().size(), 1u);
    EXPECT_EQ(alarms_.Unlinked()[0], master);
    EXPECT_TRUE(alarms_.UnlinkedUnderLock()[0]);

    // The new master records under its own id from now on; the old id is for reading back.
    Feed(next, 3.0);
    Feed(first, 4.0);
    EXPECT_EQ(History(), std::vector<std::string>{Line(first, 0, "4")});
}

// Lookup returns the other metrics with the same GroupIndex in the same scope, never the metric
// itself. GroupIndex 0 means no group. A metric in no holder's list finds none, even with a
// matching index.
TEST_F(MetricModel, GroupMembersAreLookedUpWithinTheScopeOnly) {
    FakeHolder second(&connection_);
    TMetric* metric = NewMetric(holder_);
    TMetric* member = NewMetric(second);
    TMetric* otherGroup = NewMetric(second);
    metric->GroupIndex = member->GroupIndex = 3;
    otherGroup->GroupIndex = 4;
    EXPECT_EQ(HistoryIds().FindGroupMembers(*metric), std::vector<TMetric*>{member});
    metric->GroupIndex = 0;
    EXPECT_TRUE(HistoryIds().FindGroupMembers(*metric).empty());
    TMetric loose; // in no holder's list
    loose.GroupIndex = 3;
    EXPECT_TRUE(HistoryIds().FindGroupMembers(loose).empty());
}

// A holder moved to another set takes the metrics it lists along; one handed to another
// holder before the move stays behind with that holder.
TEST_F(MetricModel, RescopingAHolderMovesTheMetricsItListsNow) {
    // Two separate objects of equal value. Scopes are told apart by the root's address, not by
    // what it holds.
    const int setA = 0, setB = 0;
    FakeHolder first(&connection_, &setA), second(&connection_, &setA), third(&connection_, &setA);
    TMetric* metric = NewMetric(first);
    TMetric* member = NewMetric(second);
    TMetric* handedOn = NewMetric(second);
    metric->GroupIndex = member->GroupIndex = handedOn->GroupIndex = 3;
    // Delete with false hands back the metric without freeing it, and third takes it. The group
    // lookup still finds it, now through third.
    third.Metrics->Add(second.Metrics->Delete(1, false));
    EXPECT_EQ(HistoryIds().FindGroupMembers(*metric), (std::vector<TMetric*>{member, handedOn}));

    second.GroupScope.Root = &setB;
    // Moves only what second lists now, which is member. handedOn stays in setA with third.
    HistoryIds().RescopeHolder(&second);
    EXPECT_EQ(HistoryIds().FindGroupMembers(*metric), std::vector<TMetric*>{handedOn});
    third.GroupScope.Root = &setB;
    HistoryIds().RescopeHolder(&third);
    EXPECT_TRUE(HistoryIds().FindGroupMembers(*metric).empty());
    // After both moves, member and handedOn share setB, and metric is alone in setA.
    EXPECT_EQ(HistoryIds().FindGroupMembers(*member), std::vector<TMetric*>{handedOn});
}

// ---- "<All Instances>" metrics ----------------------------------------------------------------

std::vector<std::string> InstanceNames(const TMetric* parent) {
    // The instance names of a parent's sub-metrics, in list order.
    std::vector<std::string> names;
    for (int i = 0; i < parent->Instances->Count(); ++i)
        names.push_back(parent->Instances->Get(i)->Instance);
    return names;
}

// Syncing keeps a sub-metric whose name is still listed, frees any whose name is not, and appends
// new names after the kept ones in list order. {"y","z"} followed by {"x","y"} keeps y at index 0,
// frees z (unlinking its alarms) and appends x.
TEST_F(MetricModel, SyncInstancesFreesUnnamedKeepsNamedAndAppendsNew) {
    // An unrelated metric ahead of the parent in the holder's list.
    NewMetric(holder_, "First");
    TMetric* parent = NewMetric(holder_, "Load");
    // Makes the metric an "<All Instances>" parent, which creates its Instances list.
    parent->SetInstance(AllInstancesName);
    parent->Min = 1;
    parent->Max = 9;
    parent->MaxAuto = true;
    parent->MinFromDatasource = true;
    parent->InitialRefreshes = 2;
    parent->RecordHistory = false;
    funcs_.SyncInstances(parent, {"y", "z"});
    TMetric* y = parent->Instances->Get(0);
    TMetric* z = parent->Instances->Get(1);

    funcs_.SyncInstances(parent, {"x", "y"});
    EXPECT_EQ(InstanceNames(parent), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(parent->Instances->Get(0), y);
    EXPECT_EQ(alarms_.Unlinked(), std::vector<const TMetric*>{z});

    // A new sub-metric belongs to the parent's Instances list, under the parent's holder, and
    // copies the parent's name, bounds, auto and datasource flags, warm-up count and
    // RecordHistory. Both bounds are marked stale and it gets no bands of its own.
    TMetric* x = parent->Instances->Get(1);
    EXPECT_TRUE(x->IsInstance);
    EXPECT_EQ(x->Name, "Load");
    EXPECT_EQ(x->Owner, parent->Instances.get());
    EXPECT_EQ(parent->Instances->OwnerComponent, &holder_);
    EXPECT_EQ(x->Parent(), parent);
    EXPECT_EQ(x->ParentIndex, 1);
    EXPECT_EQ(x->Min, 1);
    EXPECT_EQ(x->Max, 9);
    EXPECT_TRUE(x->MaxAuto);
    EXPECT_TRUE(x->MinFromDatasource);
    EXPECT_TRUE(x->MinStale && x->MaxStale);
    EXPECT_EQ(x->InitialRefreshes, 2);
    EXPECT_FALSE(x->RecordHistory);
    EXPECT_EQ(x->Thresholds.Count(), 0);

    // The same list again keeps every sub-metric; one name changed in place replaces its own.
    funcs_.SyncInstances(parent, {"y", "x"});
    EXPECT_EQ(parent->Instances->Get(0), y);
    EXPECT_EQ(parent->Instances->Get(1), x);
    // Replacing x by w frees x and appends w; y is untouched.
    funcs_.SyncInstances(parent, {"y", "w"});
    EXPECT_EQ(InstanceNames(parent), (std::vector<std::string>{"y", "w"}));
    EXPECT_EQ(parent->Instances->Get(0), y);
    funcs_.SyncInstances(parent, {"y", "x"});

    // A renamed parent replaces every sub-metric, under the same instances as under others (a
    // new one takes the parent's bounds again).
    for (int i = 0; i < 2; ++i)
        parent->Instances->Get(i)->Max = 77;
    parent->Name = "Other";
    // Under a new parent name, every sub-metric is rebuilt, even for instance names that are
    // unchanged.
    funcs_.SyncInstances(parent, {"y", "x"});
    ASSERT_EQ(parent->Instances->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(parent->Instances->Get(i)->Max, 9) << i;
        EXPECT_EQ(parent->Instances->Get(i)->Name, "Other") << i;
    }
    // The replaced sub-metrics are freed, so their addresses may come back: the new ones are told
    // apart by what they hold, and the one kept by the next list is the renamed parent's own.
    TMetric* renamedX = parent->Instances->Get(1);
    funcs_.SyncInstances(parent, {"x"});
    ASSERT_EQ(parent->Instances->Count(), 1);
    EXPECT_EQ(parent->Instances->Get(0), renamedX);
    EXPECT_EQ(parent->Instances->Get(0)->Name, "Other");
}

// The parent's bands grade each instance: C: in band 0 gets severity 2, D: in band 1 gets 6. E:
// has no sub-metric, so it is dropped. That leaves two lines and two checks. The parent's HasValue
// is set as well.
TEST_F(MetricModel, AllInstancesReadingsGoToTheirSubMetricsWithTheParentsBands) {
    TMetric* parent = NewMetric(holder_, "Disk", 0);
    parent->SetInstance(AllInstancesName);
    parent->Thresholds.Add(false, 2, 50);
    parent->Thresholds.Add(true, 6, 0);
    funcs_.SyncInstances(parent, {"C:", "D:"});
    TMetric* c = parent->Instances->Get(0);
    TMetric* d = parent->Instances->Get(1);
    funcs_.AcceptValues(&holder_, parent, parent->Thresholds, true, {1.0, 70.0, 5.0},
                        {"C:", "D:", "E:"}, {0, 1, 0});
    EXPECT_EQ(History(), (std::vector<std::string>{Line(c, 2, "1"), Line(d, 6, "70")}));
    EXPECT_TRUE(parent->HasValue);
    EXPECT_EQ(alarms_.Checks().size(), 2u);
}

// Each instance's answer reaches the alarm check only as a number read the one way the
// program reads numbers, as the widgets show it: no "nan", "inf" or "1,5"; beyond a 32-bit
// float it is held to the float's range.
TEST_F(MetricModel, AllInstancesAnswersReachTheAlarmCheckOnlyAsNumbers) {
    // One instance per case, named by the case, with the answer it gets and the value its check
    // should carry, or none if no check should happen.
    struct Case {
        const char* Instance;
        QVariant Answer;
        std::optional<float> Checked;
    };
    const Case cases[] = {
        {"number", QVariant(95.5), 95.5f},
        {"integer", QVariant(qlonglong(7)), 7.0f},
        {"text", QVariant("95.5"), 95.5f},
        {"text between blanks", QVariant(" 95 "), 95.0f},
        {"plus sign", QVariant("+5"), 5.0f},
        {"exponent", QVariant("1e3"), 1000.0f},
        {"beyond a float", QVariant("1e39"), std::numeric_limits<float>::max()},
        {"below a float", QVariant(-1e39), -std::numeric_limits<float>::max()},
        {"nan text", QVariant("nan"), std::nullopt},
        {"NaN text", QVariant("NaN"), std::nullopt},
        {"inf text", QVariant("inf"), std::nullopt},
        {"minus infinity text", QVariant("-Infinity"), std::nullopt},
        {"decimal comma", QVariant("1,5"), std::nullopt},
        {"with a unit", QVariant("95%"), std::nullopt},
        {"hexadecimal", QVariant("0x10"), std::nullopt},
        {"a word", QVariant("n/a"), std::nullopt},
        {"empty text", QVariant(""), std::nullopt},
        {"nan number", QVariant(std::nan("")), std::nullopt},
        {"infinite number", QVariant(HUGE_VAL), std::nullopt},
        {"no data", QVariant(), std::nullopt},
    };
    // The parent has no bands, and every band index passed below is -1.
    TMetric* parent = NewMetric(holder_, "Disk");
    parent->SetInstance(AllInstancesName);
    std::vector<std::string> instances;
    std::vector<QVariant> answers;
    for (const Case& c : cases) {
        instances.push_back(c.Instance);
        answers.push_back(c.Answer);
    }
    funcs_.SyncInstances(parent, instances);
    funcs_.AcceptValues(&holder_, parent, parent->Thresholds, true, answers, instances,
                        std::vector<int>(instances.size(), -1));
    const std::vector<test::TRecordedCheck> checks = alarms_.Checks();
    for (const Case& c : cases) {
        // Each sub-metric is found by the parent's name and the case's instance.
        const TMetric* sub = parent->Instances->Find("Disk", c.Instance);
        ASSERT_NE(sub, nullptr) << c.Instance;
        std::optional<float> checked;
        // The value of the sub-metric's last check counts, or none if it never was checked.
        for (const test::TRecordedCheck& check : checks)
            if (check.Metric == sub)
                checked = check.Value;
        EXPECT_EQ(checked, c.Checked) << c.Instance;
    }
}

// Setting a value on sub-metric 0 alone leaves the parent without one. Once sub-metric 1, the
// last, has a value, the parent has one too.
TEST_F(MetricModel, TheLastSubMetricWithAValueGivesTheParentOne) {
    TMetric* parent = NewMetric(holder_, "Disk");
    parent->SetInstance(AllInstancesName);
    funcs_.SyncInstances(parent, {"a", "b"});
    parent->Instances->Get(0)->SetHasValue(true);
    EXPECT_FALSE(parent->HasValue);
    parent->Instances->Get(1)->SetHasValue(true);
    EXPECT_TRUE(parent->HasValue);
}

// Two "<All Instances>" parents in one group, the member's master being the master's parent.
TEST_F(MetricModel, InstanceGroupsBindToTheMastersSubMetricsAndHandOver) {
    FakeHolder second(&connection_);
    TMetric* masterParent = NewMetric(holder_, "Disk");
    TMetric* memberParent = NewMetric(second, "Disk");
    for (TMetric* parent : {masterParent, memberParent}) {
        parent->SetInstance(AllInstancesName);
        parent->GroupIndex = 3;
    }
    memberParent->HistoryMaster = masterParent;
    funcs_.SyncInstances(masterParent, {"C:"});
    // Syncing the master twice leaves it with C: and D:. Its sub-metrics are their own masters,
    // and its parent is listed once as a group leader.
    funcs_.SyncInstances(masterParent, {"C:", "D:"});
    // The member's new sub-metric is queued on the connection to be bound to a master's sub-metric
    // later.
    funcs_.SyncInstances(memberParent, {"C:"});
    TMetric* masterSub = masterParent->Instances->Get(0);
    TMetric* memberSub = memberParent->Instances->Get(0);
    EXPECT_EQ(masterSub->HistoryMaster, masterSub);
    EXPECT_EQ(connection_.GroupLeaders, std::vector<TMetric*>{masterParent});
    EXPECT_EQ(connection_.PendingGroupMetrics, std::vector<TMetric*>{memberSub});
    memberSub->HistoryMaster = masterSub; // what the refresh thread does after the cycle
    connection_.PendingGroupMetrics.clear();

    // In a cycle only the master's sub-metric records; the member's parent is no master.
    funcs_.AcceptValues(&second, memberParent, memberParent->Thresholds, true, {2.0}, {"C:"}, {0});
    funcs_.AcceptValues(&holder_, masterParent, masterParent->Thresholds, true, {1.0}, {"C:"}, {0});
    EXPECT_EQ(History(), std::vector<std::string>{Line(masterSub, 0, "1")});

    const int masterSubId = masterSub->HistoryId;
    // Freeing masterSub hands its group to memberSub. memberSub becomes its own master, inherits
    // masterSub's id as an extra id, and the registry drops that id.
    funcs_.SyncInstances(masterParent, {"D:"}); // C: goes away on the master's side
    EXPECT_EQ(memberSub->HistoryMaster, memberSub);
    EXPECT_EQ(memberSub->ExtraHistoryIds, std::vector<int>{masterSubId});
    EXPECT_EQ(HistoryIds().FindMetric(masterSubId), nullptr);

    // A pending sub-metric that is freed leaves the connection's list.
    funcs_.SyncInstances(memberParent, {"C:", "E:"});
    ASSERT_EQ(connection_.PendingGroupMetrics.size(), 1u);
    // Dropping E: frees its sub-metric, which takes it off the pending list as well.
    funcs_.SyncInstances(memberParent, {"C:"});
    EXPECT_TRUE(connection_.PendingGroupMetrics.empty());
}

// ---- Lists, names and small routines -------------------------------------------------------------

TEST_F(MetricModel, ListsFindMoveInsertAndHandBack) {
    // FindByInstanceLabel matches the instance wrapped in these, so "1" is found as "[1]".
    holder_.InstancePrefix = "[";
    holder_.InstanceSuffix = "]";
    TMetric* a = holder_.AddMetric("A", "1");
    TMetric* b = holder_.AddMetric("B", "2");
    // Inserted into the list, which sets its Owner. It is deleted by hand below once handed back.
    auto* c = new TMetric;
    c->Name = "C";
    holder_.Metrics->Insert(c, 0);
    EXPECT_EQ(c->Owner, holder_.Metrics.get());
    EXPECT_EQ(c->GetIndex(), 0);
    EXPECT_EQ(holder_.Metrics->Find("B", "2"), b);
    EXPECT_EQ(holder_.Metrics->Find("B", "1"), nullptr);
    EXPECT_EQ(holder_.Metrics->FindByInstanceLabel("A", "[1]"), a);
    EXPECT_EQ(holder_.Metrics->FindByInstanceLabel("A", "1"), nullptr);
    // Moves the metric at index 0 to index 2, the end of the three-item list.
    holder_.Metrics->Move(0, 2);
    EXPECT_EQ(holder_.Metrics->Get(2), c);
    // With false, Delete removes the metric without freeing it and returns it to the caller.
    TMetric* handed = holder_.Metrics->Delete(2, false);
    EXPECT_EQ(handed, c);
    EXPECT_EQ(holder_.Metrics->Count(), 2);
    delete handed;
}

// A default metric shows 2 decimals, has both cycle markers at -1, is its own history master and
// is registered under its HistoryId. SetDecimals rebuilds Format: 4 gives "0.0000", and 0 gives
// "0." with the point kept.
TEST_F(MetricModel, NewMetricsAndTheirSetters) {
    TMetric metric;
    EXPECT_EQ(metric.Decimals, 2);
    EXPECT_EQ(metric.Format, "0.00");
    EXPECT_EQ(metric.LastHistoryCycle, -1);
    EXPECT_EQ(metric.LastAlarmCycle, -1);
    EXPECT_EQ(metric.HistoryMaster, &metric);
    EXPECT_EQ(metric.History.Metric, &metric);
    EXPECT_EQ(HistoryIds().FindMetric(metric.HistoryId), &metric);
    metric.SetDecimals(4);
    EXPECT_EQ(metric.Format, "0.0000");
    metric.SetDecimals(0);
    EXPECT_EQ(metric.Format, "0.");
    // Switching to "<All Instances>" creates a sub-metric list that points back at this metric.
    metric.SetInstance(AllInstancesName);
    ASSERT_TRUE(metric.AllInstances && metric.Instances);
    EXPECT_EQ(metric.Instances->ParentMetric, &metric);
    metric.SetInstance("C:");
    EXPECT_FALSE(metric.AllInstances);
    EXPECT_TRUE(metric.Instances); // switching off keeps the list
    metric.HasValue = true;
    // A rename drops the current value.
    metric.SetName("Other");
    EXPECT_FALSE(metric.HasValue);
}

// An instance list and what it should be after the call.
struct TotalCase {
    std::vector<std::string> names, expected;
};

void PrintTo(const TotalCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.names); }

class RemoveTotal : public ::testing::TestWithParam<TotalCase> {};

// Each case expects true. The last instance spelled exactly "<Total>", "_Total" or "_Total/_Total"
// is removed, and only that one. "_total" in lower case stays, and an empty list stays empty.
TEST_P(RemoveTotal, DropsOnlyTheLastTotalInstance) {
    std::vector<std::string> names = GetParam().names;
    EXPECT_TRUE(TMiscFuncts::RemoveTotalInstance(names));
    EXPECT_EQ(names, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveTotal,
    ::testing::Values(TotalCase{{"A", "<Total>", "B", "C"}, {"A", "B", "C"}},
                      TotalCase{{"_Total", "x", "_Total"}, {"_Total", "x"}},
                      TotalCase{{"a", "_Total/_Total"}, {"a"}},
                      TotalCase{{"a", "_total", "b"}, {"a", "_total", "b"}},
                      TotalCase{{}, {}}));

// The starting bounds, which of them are automatic, the value seen, and the expected bounds
// afterwards.
struct BoundsCase {
    bool minAuto, maxAuto;
    float min, max;
    double value;
    float newMin, newMax;
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
    *os << c.min << ".." << c.max << " auto " << c.minAuto << c.maxAuto << " value " << c.value;
}

class GrowBounds : public MetricModel, public ::testing::WithParamInterface<BoundsCase> {};

// Traced: with both bounds automatic on 0..10, 15 widens to 0..15 and -3 to -3..10, while 5
// changes nothing. With neither automatic, 15 leaves 0..10. With only Min automatic, -3 still
// moves Min.
TEST_P(GrowBounds, WidensOnlyAutomaticBounds) {
    const BoundsCase& c = GetParam();
    TMetric metric;
    metric.MinAuto = c.minAuto;
    metric.MaxAuto = c.maxAuto;
    metric.Min = c.min;
    metric.Max = c.max;
    funcs_.GrowBounds(&metric, c.value);
    EXPECT_EQ(metric.Min, c.newMin);
    EXPECT_EQ(metric.Max, c.newMax);
}

INSTANTIATE_TEST_SUITE_P(Cases, GrowBounds,
                         ::testing::Values(BoundsCase{true, true, 0, 10, 15, 0, 15},
                                           BoundsCase{true, true, 0, 10, -3, -3, 10},
                                           BoundsCase{false, false, 0, 10, 15, 0, 10},
                                           BoundsCase{true, false, 0, 10, -3, -3, 10},
                                           BoundsCase{true, true, 0, 10, 5, 0, 10}));

// With no datasource loaded under the holder's name, both bounds keep their values but stop being
// stale. One log line is written per bound, max first.
TEST_F(MetricModel, BoundsFromAMissingDatasourceStayAndAreLogged) {
    holder_.DatasourceName = "Nope";
    TMetric* metric = NewMetric(holder_);
    metric->Max = 10;
    metric->Min = 2;
    metric->MaxFromDatasource = metric->MaxStale = true;
    metric->MinFromDatasource = metric->MinStale = true;
    funcs_.RefreshBoundsFromDatasource(metric, &holder_);
    EXPECT_EQ(metric->Max, 10);
    EXPECT_EQ(metric->Min, 2);
    EXPECT_FALSE(metric->MaxStale);
    EXPECT_FALSE(metric->MinStale);
    const auto log = DataRetrievalLog();
    ASSERT_EQ(log.size(), 2u);
    // ";S1;" is the fake connection's name, between what precedes the first semicolon and the
    // message.
    EXPECT_NE(log[0].find(";S1;An error occured while retrieving metric bounds (max):\r\n"
                          "Datasource \"Nope\" is not loaded."),
              std::string::npos)
        << log[0];
    EXPECT_NE(log[1].find("(min):"), std::string::npos);
}

// The query passed to IsMetricShown and the expected answer.
struct ShownCase {
    const char *dataset, *object, *displayName, *instance;
    bool shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.dataset << "/" << c.object << "/" << c.displayName << "/" << c.instance;
}

class MetricShown : public MetricModel, public ::testing::WithParamInterface<ShownCase> {};

// The holder shows a plain "CPU" and a "Disk" parent with one sub-metric, C:. Metrics are matched
// by dataset, object and display name. A plain metric matches instance "N/A" or "". A parent
// matches only the instances it has sub-metrics for.
TEST_P(MetricShown, LooksAtEveryHolderAndSubMetric) {
    const ShownCase& c = GetParam();
    holder_.Dataset = "DS";
    holder_.AObject = "Obj";
    connection_.Components = {&holder_};
    NewMetric(holder_, "cpu")->DisplayName = "CPU";
    TMetric* disk = NewMetric(holder_, "disk");
    disk->DisplayName = "Disk";
    disk->SetInstance(AllInstancesName);
    funcs_.SyncInstances(disk, {"C:"});
    EXPECT_EQ(funcs_.IsMetricShown(c.dataset, c.object, c.displayName, c.instance), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, MetricShown,
                         ::testing::Values(ShownCase{"DS", "Obj", "CPU", "N/A", true},
                                           ShownCase{"DS", "Obj", "CPU", "", true},
                                           ShownCase{"DS", "Obj", "Disk", "C:", true},
                                           ShownCase{"DS", "Obj", "Disk", "D:", false},
                                           ShownCase{"DS", "Other", "CPU", "N/A", false},
                                           ShownCase{"XX", "Obj", "CPU", "N/A", false},
                                           ShownCase{"DS", "Obj", "Memory", "N/A", false}));

// Which metrics an edited alarm makes link again.
struct LinkResetCase {
    // The alarm edit's dataset, object and display name. Each flag says whether that metric (or
    // both sub-metrics) should come out unlinked.
    const char *dataset, *object, *displayName;
    bool cpu, disk, diskInstances, otherObject;
};

void PrintTo(const LinkResetCase& c, std::ostream* os) {
    *os << c.dataset << "/" << c.object << "/" << c.displayName;
}

class AlarmLinkReset : public MetricModel, public ::testing::WithParamInterface<LinkResetCase> {};

// Every metric starts linked. ClearAlarmLinks unlinks those matching dataset, object and display
// name, and a parent's sub-metrics with it. The internal name "cpu" matches nothing, and "Disk" on
// another object is left alone.
TEST_P(AlarmLinkReset, ClearsTheMatchingMetricsAndTheirInstances) {
    const LinkResetCase& c = GetParam();
    FakeHolder other(&connection_);
    holder_.Dataset = other.Dataset = "DS";
    holder_.AObject = "Obj";
    other.AObject = "Other";
    connection_.Components = {&holder_, &other};
    TMetric* cpu = NewMetric(holder_, "cpu");
    cpu->DisplayName = "CPU";
    TMetric* disk = NewMetric(holder_, "disk");
    disk->DisplayName = "Disk";
    disk->SetInstance(AllInstancesName);
    funcs_.SyncInstances(disk, {"C:", "D:"});
    TMetric* elsewhere = NewMetric(other, "disk");
    elsewhere->DisplayName = "Disk";
    std::vector<TMetric*> all{cpu, disk, elsewhere, disk->Instances->Get(0), disk->Instances->Get(1)};
    for (TMetric* metric : all)
        metric->AlarmsLinked = true;

    funcs_.ClearAlarmLinks(c.dataset, c.object, c.displayName);
    EXPECT_EQ(!cpu->AlarmsLinked, c.cpu);
    EXPECT_EQ(!disk->AlarmsLinked, c.disk);
    EXPECT_EQ(!disk->Instances->Get(0)->AlarmsLinked, c.diskInstances);
    EXPECT_EQ(!disk->Instances->Get(1)->AlarmsLinked, c.diskInstances);
    EXPECT_EQ(!elsewhere->AlarmsLinked, c.otherObject);

    // A cleared metric links again at its next value.
    if (c.cpu) {
        Feed(cpu, 1.0);
        EXPECT_TRUE(cpu->AlarmsLinked);
    }
    connection_.Components.clear();
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmLinkReset,
                         ::testing::Values(LinkResetCase{"DS", "Obj", "Disk", false, true, true, false},
                                           LinkResetCase{"DS", "Obj", "CPU", true, false, false, false},
                                           LinkResetCase{"DS", "Other", "Disk", false, false, false, true},
                                           LinkResetCase{"XX", "Obj", "CPU", false, false, false, false},
                                           LinkResetCase{"DS", "Obj", "cpu", false, false, false, false}));

// ---- Error-log routing ----------------------------------------------------------------------------

class FakeErrorLogView final : public IErrorLogViewPort {
public:
    // Registers itself as the program's error-log window for the test's duration and unregisters
    // on destruction.
    FakeErrorLogView() { SetErrorLogViewPort(this); }
    ~FakeErrorLogView() override { SetErrorLogViewPort(nullptr); }
    // Reports showing only one of the two logs: the general one by default, the data-retrieval one
    // when ShowsDataRetrieval is set.
    bool IsShowingLog(bool dataRetrieval) const override { return dataRetrieval == ShowsDataRetrieval; }
    // Keeps "connection|message" so tests can compare entries as plain strings; the number passed
    // is ignored.
    void AddNewError(const std::string& connection, const std::string& message, double) override {
        Entries.push_back(connection + "|" + message);
    }
    bool ShowsDataRetrieval = false;
    std::vector<std::string> Entries;
};

// A general error goes to the general log and to the window, which shows that log. A
// data-retrieval error goes to its own log only, since the window is not showing it.
TEST_F(MetricModel, LogsGoToTheirLogAndToTheWindowShowingIt) {
    FakeErrorLogView view;
    TMiscFuncts misc(&connection_);
    misc.LogGeneralError("general one");
    misc.LogDataRetrievalError("read failed; twice");
    std::vector<std::string> general;
    logs_.CopyTo(false, general);
    ASSERT_EQ(general.size(), 1u);
    // Drops what precedes the first semicolon, leaving the connection name and the message.
    EXPECT_EQ(general[0].substr(general[0].find(';')), ";S1;general one");
    ASSERT_EQ(DataRetrievalLog().size(), 1u);
    EXPECT_EQ(view.Entries, std::vector<std::string>{"S1|general one"});
}

// ---- Threads --------------------------------------------------------------------------------------

TEST(HistoryIdRegistry, HandsOutUniqueIdsFromManyThreads) {
    // 8 threads × 300 metrics: 2400 ids that must all differ.
    constexpr int kThreads = 8, kPerThread = 300;
    std::vector<std::vector<int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<std::unique_ptr<TMetric>> kept;
            for (int i = 0; i < kPerThread; ++i) {
                auto metric = std::make_unique<TMetric>();
                ids[t].push_back(metric->HistoryId);
                // Odd-numbered metrics are kept. Even-numbered ones are freed at the end of their
                // iteration, yet their ids must not be handed out again while the others are still
                // being created.
                if (i % 2)
                    kept.push_back(std::move(metric));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> all;
    for (const auto& list : ids) {
        // Within one thread, ids come out in increasing order.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

// Several connections' refresh threads create and free grouped sub-metrics at once.
TEST(MetricModelThreads, SubMetricsComeAndGoInManyRefreshThreads) {
    // One lock set for all threads, since each connection's refresh thread goes through the same
    // global.
    ProgramLocks locks;
    SetProgramLocks(&locks);
    FakeAlarms alarms;
    constexpr int kConnections = 4, kRounds = 150;
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element.
    std::vector<int> failures(kConnections, 0);
    for (int n = 0; n < kConnections; ++n)
        threads.emplace_back([&failures, n] {
            FakeLiveConnection connection("S" + std::to_string(n));
            TMetricFuncts funcs(&connection);
            FakeHolder first(&connection), second(&connection);
            TMetric* master = first.AddMetric("Disk", AllInstancesName);
            TMetric* member = second.AddMetric("Disk", AllInstancesName);
            master->GroupIndex = member->GroupIndex = 1;
            member->HistoryMaster = master;
            // Master and member take different sets each round (offset by one), so sub-metrics are
            // freed and created on both sides at once.
            const std::vector<std::vector<std::string>> sets{{"a", "b", "c"}, {"b", "d"}, {"c"}};
            for (int round = 0; round < kRounds; ++round) {
                ++connection.CycleCounter;
                const auto& masterNames = sets[static_cast<size_t>(round) % sets.size()];
                const auto& memberNames = sets[static_cast<size_t>(round + 1) % sets.size()];
                funcs.SyncInstances(master, masterNames);
                funcs.SyncInstances(member, memberNames);
                // Binds each pending member sub-metric to the master's sub-metric with the same
                // instance, as the refresh thread does after a cycle. Pending ones without a match
                // stay their own masters.
                for (TMetric* pending : connection.PendingGroupMetrics)
                    if (TMetric* bound = master->Instances->Find("Disk", pending->Instance))
                        pending->HistoryMaster = bound;
                connection.PendingGroupMetrics.clear();
                std::vector<QVariant> values(memberNames.size(), QVariant(1.0));
                std::vector<int> bands(memberNames.size(), 0);
                funcs.AcceptValues(&second, member, member->Thresholds, true, values, memberNames,
                                   bands);
                // Every sub-metric's master is alive: itself or one of the master's.
                for (int i = 0; i < member->Instances->Count(); ++i) {
                    TMetric* sub = member->Instances->Get(i);
                    if (sub->HistoryMaster != sub && master->Instances->IndexOf(sub->HistoryMaster) < 0)
                        ++failures[static_cast<size_t>(n)];
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    SetProgramLocks(nullptr);
    EXPECT_EQ(failures, std::vector<int>(kConnections, 0));
}

// The history viewer looks up an instance group in the GUI thread while a refresh thread
// changes the instance list of another member of the group.
TEST(MetricModelThreads, InstanceGroupLookupWhileAMembersInstancesChange) {
    ProgramLocks locks;
    SetProgramLocks(&locks);
    FakeAlarms alarms;
    FakeLiveConnection connection;
    TMetricFuncts funcs(&connection);
    FakeHolder first(&connection), second(&connection);
    TMetric* master = first.AddMetric("Disk", AllInstancesName);
    TMetric* member = second.AddMetric("Disk", AllInstancesName);
    master->GroupIndex = member->GroupIndex = 1;
    member->HistoryMaster = master;
    // Both sides start with "a", and the pending list is cleared without binding. The lookup still
    // finds member's "a" for the master's "a".
    funcs.SyncInstances(master, {"a"});
    funcs.SyncInstances(member, {"a"});
    connection.PendingGroupMetrics.clear();
    const TMetric& masterSub = *master->Instances->Get(0);
    ASSERT_EQ(HistoryIds().FindInstanceGroupMembers(masterSub),
              std::vector<TMetric*>{member->Instances->Get(0)});

    constexpr int kRounds = 2000;
    // The member's list changes 2000 times: "a" appears, goes and returns in another position.
    std::thread refresh([&] {
        const std::vector<std::vector<std::string>> sets{{"a", "b"}, {"c", "d", "e"}, {"b", "a"}};
        for (int round = 0; round < kRounds; ++round) {
            funcs.SyncInstances(member, sets[static_cast<size_t>(round) % sets.size()]);
            connection.PendingGroupMetrics.clear();
        }
    });
    size_t mostFound = 0;
    // The GUI-side lookup, run while the member's list is being rebuilt. It must never see more
    // than one member for "a".
    for (int round = 0; round < kRounds; ++round)
        mostFound = std::max(mostFound, HistoryIds().FindInstanceGroupMembers(masterSub).size());
    refresh.join();
    EXPECT_LE(mostFound, 1u);
    // After the churn, "a" sits at index 1 behind "x", and the lookup still finds it by instance.
    funcs.SyncInstances(member, {"x", "a"});
    EXPECT_EQ(HistoryIds().FindInstanceGroupMembers(masterSub),
              std::vector<TMetric*>{member->Instances->Find("Disk", "a")});
    SetProgramLocks(nullptr);
}

// The alarms view walks what a connection shows (the status column, an edited alarm's links)
// in the GUI thread, under AlarmListLock, while the refresh thread renews the sub-metrics of
// an "<All Instances>" metric and links their alarms.
TEST(MetricModelThreads, AlarmsViewWalksWhileInstancesComeAndGo) {
    ProgramLocks locks;
    SetProgramLocks(&locks);
    {
        // The inner block destroys the fixture objects before the lock set is removed.
        FakeAlarms alarms;
        FakeLiveConnection connection;
        TMetricFuncts funcs(&connection);
        FakeHolder holder(&connection);
        holder.Dataset = "DS";
        holder.AObject = "Obj";
        // The view side finds the metrics through the connection's components.
        connection.Components = {&holder};
        holder.AddMetric("cpu")->DisplayName = "CPU";
        TMetric* disk = holder.AddMetric("disk");
        disk->DisplayName = "Disk";
        disk->SetInstance(AllInstancesName);
        funcs.SyncInstances(disk, {"keep"});

        // Each side goes on until both have done their share, so the share overlaps.
        constexpr int kShare = 400;
        std::atomic<int> refreshRounds{0}, viewRounds{0};
        std::thread refresh([&] {
            const std::vector<std::vector<std::string>> sets{
                {"keep", "a", "b"}, {"c", "keep"}, {"keep"}, {"b", "keep", "a", "d"}};
            for (size_t round = 0; round < kShare || viewRounds.load() < kShare; ++round) {
                ++connection.CycleCounter;
                const std::vector<std::string>& names = sets[round % sets.size()];
                funcs.SyncInstances(disk, names);
                funcs.AcceptValues(&holder, disk, disk->Thresholds, true,
                                   std::vector<QVariant>(names.size(), QVariant(1.0)), names,
                                   std::vector<int>(names.size(), 0));
                ++refreshRounds;
            }
        });
        int keepMissed = 0, goneFound = 0;
        while (viewRounds.load() < kShare || refreshRounds.load() < kShare) {
            {
                // Held while looking up, as the status column does, while the refresh thread keeps
                // syncing and feeding.
                TAlarmListHold hold; // as the status column is filled
                keepMissed += !funcs.IsMetricShown("DS", "Obj", "Disk", "keep");
                goneFound += funcs.IsMetricShown("DS", "Obj", "Disk", "gone");
                (void)funcs.IsMetricShown("DS", "Obj", "Disk", "a");
            }
            // Clearing the links runs outside the hold, as an edited alarm does, racing the
            // refresh thread's re-linking.
            funcs.ClearAlarmLinks("DS", "Obj", "Disk");
            ++viewRounds;
        }
        refresh.join();
        EXPECT_EQ(keepMissed, 0);
        EXPECT_EQ(goneFound, 0);

        // Every instance there is now links again at its next value.
        funcs.ClearAlarmLinks("DS", "Obj", "Disk");
        ASSERT_GT(disk->Instances->Count(), 0);
        for (int i = 0; i < disk->Instances->Count(); ++i)
            EXPECT_FALSE(disk->Instances->Get(i)->AlarmsLinked) << i;
        // The holder is destroyed before the connection, so the connection is left without a
        // pointer to it.
        connection.Components.clear();
    }
    SetProgramLocks(nullptr);
}

} // namespace
} // namespace zt
