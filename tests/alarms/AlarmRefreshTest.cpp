// The alarm engine behind a real refresh thread and the scriptable test datasource, on the
// virtual refresh clock: a metric crossing its limit is logged, its action runs at the end of
// the cycle and the count reaches the totals; a lost and restored connection logs once for each
// enabled alarm that covers it.
#include "console/alarms/AlarmEngine.h"

#include "common/TextUtil.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/SendEmailThread.h"
#include "tests/support/ConnectionRig.h"
#include "tests/support/LocalSmtpServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

namespace zt {
namespace {

using test::ConnectionRig;
using test::FakeHolder;
using test::TestDatasource;
using Lines = std::vector<std::string>;

// The engine replaces the rig's stand-in alarm port; the pop-ups its actions show reach the
// rig's stand-in alarm-actions form.
class AlarmRefreshTest : public ::testing::Test {
protected:
    // "Server A" of package "Pack", connected to datasource "DS" with that script, and a holder
    // of its metric "Load", displayed as "CPU Load" with the suffix given.
    FakeHolder& ConnectWithLoad(const std::string& script, const std::string& suffix) {
        rig_.InstallDatasource("DS", script);
        TLiveConnection& live = rig_.AddServerA();
        std::string error;
        EXPECT_TRUE(live.ConnectAll(error)) << error;
        FakeHolder& holder = rig_.AddHolder(live, "DS", {"Load"});
        holder.Metrics->Get(0)->DisplayName = "CPU Load";
        holder.Metrics->Get(0)->Suffix = suffix;
        return holder;
    }
    // A metric-value alarm of the package on "CPU Load", greater than 90.
    TAlarm& AddLoadAlarm(const std::string& suffix) {
        TAlarm& alarm = AddAlarm(atMetricValue, true, false, "Pack", {}, TAlarmPriority::High);
        alarm.MetricRecord = {"DS", "Dataset", "Object", "CPU Load", "N/A", suffix};
        alarm.Condition = TAlarmConditionType::GreaterThan;
        alarm.Value = 90;
        return alarm;
    }

    TAlarm& AddAlarm(TAlarmType kind, bool enabled, bool individual, const std::string& type,
                     const Lines& connections, TAlarmPriority priority) {
        TAlarmListHold hold;
        TAlarm& alarm = *engine_.Alarms.Get(engine_.Alarms.Add());
        alarm.Kind = kind;
        alarm.Enabled = enabled;
        alarm.Connections.Individual = individual;
        alarm.Connections.ConnectionType = type;
        alarm.Connections.Connections = connections;
        alarm.Priority = priority;
        alarm.Actions.Add(TAlarmActionKind::PopupMessage);
        return alarm;
    }

    Lines Entries() const {
        Lines lines;
        TAlarmListHold hold;
        for (int i = 0; i < engine_.AlarmLog.Count(); ++i)
            if (const TAlarmLogEntry* entry = engine_.AlarmLog.Get(i))
                lines.push_back(entry->ConnectionName + ": " + entry->Message);
        return lines;
    }
    // "<connection>: <message>" of every pop-up shown, from its text's second and last lines.
    Lines Actions() const {
        Lines shown;
        for (const std::string& text : rig_.AlarmActions.Popups()) {
            const Lines lines = SplitLines(text);
            const std::string connection = lines.at(1).substr(std::string("Connection: ").size());
            shown.push_back(connection + ": " + lines.back());
        }
        return shown;
    }

    ConnectionRig rig_;
    // Registered after the rig's stand-in, so it is the port; it goes before the rig frees the
    // metrics (the threads have stopped by then) and unlinks them as it goes.
    TAlarmEngine engine_;
};

TEST_F(AlarmRefreshTest, MetricCrossingItsLimitIsLoggedOnceAndItsActionRuns) {
    FakeHolder& holder = ConnectWithLoad("value * = 50 | 95 | 97 | 20", "%");
    TLiveConnection& live = *LiveConnections().Find("Server A");
    TMetric& load = *holder.Metrics->Get(0);
    TAlarm& alarm = AddLoadAlarm("%");
    live.SlowMode = false;
    EXPECT_TRUE(rig_.RunCycles(live, 4));

    EXPECT_EQ(Entries(), Lines{"Server A: Metric 'Object/CPU Load' was greater than 90%."});
    EXPECT_EQ(Actions(), Lines{"Server A: Metric 'Object/CPU Load' was greater than 90%."});
    EXPECT_EQ(engine_.AlarmTotals, (std::array<std::uint32_t, 3>{0, 0, 1}));
    for (const auto& count : live.NewAlarmCounts)
        EXPECT_EQ(count, 0u);
    TAlarmListHold hold;
    EXPECT_EQ(engine_.AlarmLog.Get(0)->Metric, &load);
    EXPECT_EQ(alarm.LinkedMetrics, std::vector<TMetric*>{&load});
    EXPECT_EQ(alarm.StatusList.Count(), 1);
    EXPECT_TRUE(alarm.StatusList.Get(0)->Fired);
}

// "Held for a minute" is measured on the refresh thread's clock: with cycles 15 s apart on the
// virtual clock it fires in the fifth cycle, although only moments pass on the wall clock,
// which is what the log entry shows.
TEST_F(AlarmRefreshTest, TimedAlarmFiresAfterItsSpanOnTheRefreshClock) {
    FakeHolder& holder = ConnectWithLoad("value * = 95", "");
    TLiveConnection& live = *LiveConnections().Find("Server A");
    TAlarm& alarm = AddLoadAlarm("");
    alarm.TimeBased = true;
    alarm.Time = MakeTimeSpan(1, tuMinutes);
    live.SlowMode = false; // 15 s
    std::mutex mutex;
    std::vector<std::uint32_t> cycleStarts;
    holder.OnRefreshValues = [&](int, bool) {
        std::lock_guard hold(mutex);
        cycleStarts.push_back(rig_.Clock.Now());
    };
    std::optional<size_t> firedInCycle;
    rig_.Window.OnStep = [&](const std::string& step) {
        if (step != "RepaintPageItems Server A")
            return;
        const int cycles = rig_.Window.Count(step);
        if (!firedInCycle && !Entries().empty())
            firedInCycle = static_cast<size_t>(cycles);
        if (cycles == 6)
            live.RefreshThread->Terminate();
    };
    const TDateTime before = Now();
    live.StartRefreshThread(rig_.Clock.Timing());
    ASSERT_TRUE(rig_.Pump([&] { return live.RefreshThread->Finished.load(); }));
    ASSERT_TRUE(StopRefreshThread(live));
    const TDateTime after = Now();

    ASSERT_TRUE(firedInCycle.has_value());
    EXPECT_EQ(*firedInCycle, 5u);
    EXPECT_EQ(cycleStarts.at(4) - cycleStarts.at(0), 60000u);
    EXPECT_EQ(Entries(), Lines{"Server A: Metric 'Object/CPU Load' was greater than 90 for 1 minute."});
    TAlarmListHold hold;
    const TDateTime logged = engine_.AlarmLog.Get(0)->Time;
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, after);
}

// The same crossing with an e-mail action: the refresh thread sends exactly one mail, to a real
// SMTP server on 127.0.0.1, with the logged sentence in it.
TEST_F(AlarmRefreshTest, MetricCrossingItsLimitSendsOneMail) {
    test::LocalSmtpServer server;
    ChangeSettings([&](TSettings& s) {
        s.SMTPServer = "127.0.0.1";
        s.SMTPServerPort = server.Port();
        s.FromEmailAddress = "zentharion@example.org";
    });
    ConnectWithLoad("value * = 50 | 95 | 97 | 20", "%");
    TLiveConnection& live = *LiveConnections().Find("Server A");
    TAlarm& alarm = AddLoadAlarm("%");
    alarm.Actions.Clear();
    auto& mail = static_cast<TEmailAlarmAction&>(
        *alarm.Actions.Get(alarm.Actions.Add(TAlarmActionKind::SendEmail)));
    mail.EmailAddresses = "ops@example.org";
    live.SlowMode = false;
    EXPECT_TRUE(rig_.RunCycles(live, 4));
    SendEmailThreads().WaitForAll();
    ChangeSettings([](TSettings& s) { s.SMTPServer = s.FromEmailAddress = ""; s.SMTPServerPort = 25; });

    ASSERT_TRUE(server.WaitForMails(1));
    const std::vector<test::TReceivedMail> mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].RcptTo, Lines{"ops@example.org"});
    const std::string& data = mails[0].Data;
    EXPECT_NE(data.find("\r\nConnection: Server A\r\n\r\nMetric 'Object/CPU Load' was greater "
                        "than 90%.\r\n"),
              std::string::npos)
        << data;
    EXPECT_EQ(rig_.LogMessages(false), Lines{});
}

// Lost at the third cycle, back at the sixth: one entry per enabled alarm of the right kind that
// covers the connection, in list order; while the main window closes no lost entry is logged.
TEST_F(AlarmRefreshTest, LostAndRestoredConnectionLogOncePerCoveringEnabledAlarm) {
    rig_.InstallDatasource("DS", "value * = 7\nfail RefreshAll#3 = The server is gone.\n"
                                 "fail Connect#2-3 = No answer.");
    rig_.InstallPack("Pack", "Available=0");
    rig_.LoadDatasources();
    TLiveConnection& live = rig_.AddConnection("Server A", "Pack", {"DS"});
    std::string error;
    ASSERT_TRUE(live.ConnectAll(error)) << error;
    rig_.AddHolder(live, "DS", {"Load"});
    AddAlarm(atLostConnection, true, false, "Pack", {}, TAlarmPriority::High);
    AddAlarm(atLostConnection, false, false, "Pack", {}, TAlarmPriority::High);
    AddAlarm(atLostConnection, true, true, "Pack", {"Server B"}, TAlarmPriority::High);
    AddAlarm(atRestoredConnection, true, true, "", {"Server A"}, TAlarmPriority::Medium);
    AddAlarm(atRestoredConnection, true, false, "Other Pack", {}, TAlarmPriority::Medium);
    AddAlarm(atRestoredConnection, true, false, "Pack", {}, TAlarmPriority::Low);
    AddAlarm(atMetricValue, true, false, "Pack", {}, TAlarmPriority::Low);
    live.SlowMode = false;
    EXPECT_TRUE(rig_.RunCycles(live, 6));

    const Lines expected{"Server A: Connection was lost.", "Server A: Connection was restored.",
                         "Server A: Connection was restored."};
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Actions(), expected);
    EXPECT_EQ(engine_.AlarmTotals, (std::array<std::uint32_t, 3>{1, 1, 1}));
    TAlarmListHold hold;
    EXPECT_EQ(engine_.AlarmLog.Get(0)->Priority, TAlarmPriority::High);
    EXPECT_EQ(engine_.AlarmLog.Get(1)->Priority, TAlarmPriority::Medium);
    EXPECT_EQ(engine_.AlarmLog.Get(2)->Metric, nullptr);
}

TEST_F(AlarmRefreshTest, NoLostConnectionEntryWhileTheProgramCloses) {
    rig_.InstallDatasource("DS", "value * = 7\nfail RefreshAll#2 = The server is gone.\n"
                                 "fail Connect#2 = No answer.");
    rig_.InstallPack("Pack", "Available=0");
    rig_.LoadDatasources();
    TLiveConnection& live = rig_.AddConnection("Server A", "Pack", {"DS"});
    std::string error;
    ASSERT_TRUE(live.ConnectAll(error)) << error;
    AddAlarm(atLostConnection, true, false, "Pack", {}, TAlarmPriority::High);
    AddAlarm(atRestoredConnection, true, false, "Pack", {}, TAlarmPriority::High);
    rig_.Window.IsClosing = true;
    live.SlowMode = false;
    EXPECT_TRUE(rig_.RunCycles(live, 4));
    EXPECT_EQ(Entries(), Lines{"Server A: Connection was restored."});
}

} // namespace
} // namespace zt
