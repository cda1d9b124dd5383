// The add/edit alarm wizard, offscreen, over a real pack and catalogue: walking it to a finished
// alarm of each type, its description in both modes, the wizard's and every page's checks with
// their messages, editing a working copy (Cancel leaves the alarm alone), the metric page's
// catalogue cascade with presets, and instance lists served by a real refresh thread.
#include "console/ui/alarms/AddAlarm.h"
#include "console/ui/alarms/AddAlarmSelectMetric.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/ConnectionRig.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QAbstractItemView>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace zt {
namespace {

using Lines = std::vector<std::string>;
using Step = std::function<void(QDialog&)>;

// One dataset with four objects. Processor and LogicalDisk have instances; Memory has none and
// yields "N/A". System Info is of the Information type, which the metric page refuses. The
// suffixes feed the condition label and the stored MetricRecord.Suffix.
const char kCatalogue[] = R"(<DATASOURCE NAME="DS" VERSION="1.0">
  <DATASET NAME="Performance">
    <OBJECT NAME="Processor" TYPE="Performance" HAS-INSTANCES="true">
      <METRIC ID="Pct" NAME="% Processor Time" SUFFIX="%"/>
      <METRIC ID="Int" NAME="Interrupts/sec"/>
    </OBJECT>
    <OBJECT NAME="LogicalDisk" TYPE="Performance" HAS-INSTANCES="true">
      <METRIC ID="Free" NAME="% Free Space" SUFFIX="%"/>
    </OBJECT>
    <OBJECT NAME="Memory" TYPE="Performance" HAS-INSTANCES="false">
      <METRIC ID="Avail" NAME="Available MB" SUFFIX=" MB"/>
    </OBJECT>
    <OBJECT NAME="System Info" TYPE="Information" HAS-INSTANCES="false">
      <METRIC ID="Os" NAME="Operating System"/>
    </OBJECT>
  </DATASET>
</DATASOURCE>)";

// Runs each modal page with the next scripted step; a page the step leaves open (a failed
// check) is cancelled, as a user would after the warning.
class PageScript {
public:
    // Steps are taken first in, first out, in the order pages open across the wizard and its
    // action form.
    void Then(Step step) { steps_.push_back(std::move(step)); }
    int operator()(QDialog& page) {
        // A page that opens with no step left is recorded as a failure and rejected, instead of
        // waiting for input.
        if (steps_.empty())
            ADD_FAILURE() << "no step left for " << page.windowTitle().toStdString();
        Step step = steps_.empty() ? Step([](QDialog& p) { p.reject(); }) : steps_.front();
        if (!steps_.empty())
            steps_.pop_front();
        // Returns the page's exec result. A page left open by its step, after a refused check, is
        // rejected here, so the caller sees Cancel.
        return test::ExecWith(page, [&] {
            step(page);
            if (page.isVisible())
                page.reject();
        });
    }
    size_t Left() const { return steps_.size(); }

private:
    std::deque<Step> steps_;
};

template <class Page>
Page& As(QDialog& page) {
    // The pointer form of dynamic_cast gives null on a mismatch; the exception names the page that
    // opened instead.
    auto* typed = dynamic_cast<Page*>(&page);
    if (!typed)
        throw std::runtime_error("unexpected page " + page.windowTitle().toStdString());
    return *typed;
}

void Choose(QComboBox* box, const QString& text) {
    // A text that is not in the box gives index -1, which leaves the box with no selection.
    box->setCurrentIndex(box->findText(text));
}

// The request an answer recorded by the fake dialogs port answered, as far as the page reads it.
TInstancesRequest RequestOf(const test::TReceivedAnswer& answer) {
    TInstancesRequest request;
    request.Object = answer.Object;
    request.RequestId = answer.RequestId;
    request.RequesterTag = AlarmWizardRequester;
    return request;
}

Lines Entries(const QComboBox* box) {
    Lines entries;
    for (int i = 0; i < box->count(); ++i)
        entries.push_back(box->itemText(i).toStdString());
    return entries;
}

void Tick(QListWidget* list, const QString& name) {
    // Precondition: the name must be listed, because first() on an empty list is undefined.
    list->findItems(name, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
}

class AlarmWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds_.emplace(rig_.InstallDatasource("DS", "instances Performance;Processor = 1 | <Total> | 0\n"
                                                  "instances Performance;LogicalDisk = C: | D:\n"));
        rig_.Program.WriteFile("Datasources/DS/Metrics.cfg", kCatalogue);
        rig_.InstallPack("Windows", "Map=[DS]\\r\\nComputer=Server");
        rig_.InstallPack("Linux", "Map=[DS]\\r\\nComputer=Server");
        rig_.LoadDatasources();
        for (const char* name : {"Server B", "Server A"})
            ASSERT_TRUE(CreateConnectionKey(name, "Windows", {"Computer=X"}));
        ASSERT_TRUE(CreateConnectionKey("Box", "Linux", {"Computer=Y"}));
        // The wizard and its action form open pages through the same script object, so one queue
        // covers both.
        wizard_.ExecPage = std::ref(script_);
        wizard_.frmAlarmActions->ExecPage = std::ref(script_);
    }
    void TearDown() override { EXPECT_EQ(script_.Left(), 0u); }

    // The wizard's step: follows the links in turn (each runs its own scripted page), then
    // presses OK.
    void Links(const Lines& targets) {
        // targets is captured by value because the step runs later, inside Execute.
        script_.Then([this, targets](QDialog& page) {
            auto& wizard = As<TfrmAddAlarm>(page);
            for (const std::string& target : targets)
                wizard.FollowLink(target);
            wizard.btnOK->click();
        });
    }
    void PickConnections(bool individual, const QString& type, const QStringList& ticks) {
        script_.Then([=](QDialog& page) {
            auto& p = As<TfrmAddAlarmSelectConnections>(page);
            (individual ? p.rbIndividual : p.rbAllOfType)->setChecked(true);
            Choose(individual ? p.cbxConnectionType : p.cbxAllOfType, type);
            // QComboBox emits activated only on user interaction, not on setCurrentIndex, so it is
            // emitted here to make the page refill its check list.
            if (individual)
                emit p.cbxConnectionType->activated(p.cbxConnectionType->currentIndex());
            for (const QString& name : ticks)
                Tick(p.clbConnections, name);
            p.btnOK->click();
        });
    }
    void PickMetric(const QString& object, const QString& metric, const QString& instance = {}) {
        // For the same reason, the cascade is driven by calling DatasetChosen and ObjectChosen
        // after each choice; an instance, when given, is typed as edit text.
        script_.Then([=](QDialog& page) {
            auto& p = As<TfrmAddAlarmSelectMetric>(page);
            Choose(p.cbxDataset, "Performance");
            p.DatasetChosen();
            Choose(p.cbxObject, object);
            p.ObjectChosen();
            Choose(p.cbxMetric, metric);
            if (!instance.isEmpty())
                p.cbxInstance->setEditText(instance);
            p.btnOK->click();
        });
    }
    void SetCondition(int entry, const QString& value) {
        script_.Then([=](QDialog& page) {
            auto& p = As<TfrmAddAlarmSetCondition>(page);
            // entry is a combo index. As the tests show, index 4 is LessThanOrEqualTo, 1 is
            // LessThan and 2 is EqualTo.
            p.cbxCondition->setCurrentIndex(entry);
            p.edtValue->setText(value);
            p.btnOK->click();
        });
    }
    void SetTime(bool timed, const QString& count, const QString& unit, bool once) {
        script_.Then([=](QDialog& page) {
            auto& p = As<TfrmAddAlarmSetTime>(page);
            (timed ? p.rbAfterTime : p.rbImmediately)->setChecked(true);
            p.edtTime->setText(count);
            Choose(p.cbxTimeUnit, unit);
            p.chkTriggerOnce->setChecked(once);
            p.btnOK->click();
        });
    }
    void SetPriority(int row) {
        script_.Then([=](QDialog& page) {
            auto& p = As<TfrmAddAlarmSetPriority>(page);
            p.lbPriority->setCurrentRow(row);
            p.btnOK->click();
        });
    }
    void AddPopupAction() {
        script_.Then([](QDialog& page) {
            auto& p = As<TfrmAlarmActions>(page);
            p.AddPopupAction();
            p.btnOK->click();
        });
    }

    // A live Windows connection over DS, connected, its refresh thread past its first cycle.
    TLiveConnection& RunningConnection(const std::string& name) {
        // Connects, starts the refresh thread and pumps until Connected, so an instance request
        // from the page finds a live connection to answer it.
        TLiveConnection& live = rig_.AddConnection(name, "Windows", {"DS"});
        std::string error;
        EXPECT_TRUE(live.ConnectAll(error)) << error;
        live.StartRefreshThread(rig_.Clock.Timing());
        EXPECT_TRUE(rig_.Pump([&] { return live.Connected.load(); }));
        return live;
    }
    // The metric page preset to Processor's "% Processor Time" for those connections, the
    // instance answers of the refresh threads handed to the wizard.
    TfrmAddAlarmSelectMetric& ProcessorPage(const TMetricValueAlarmConnections& connections) {
        // Forwards each instance answer that the fake dialogs port records to the wizard, rebuilt
        // into a request by RequestOf.
        rig_.Dialogs.OnAnswer = [this](const test::TReceivedAnswer& answer) {
            if (answer.Receiver == "ReceiveAlarmInstances")
                wizard_.ReceiveAlarmInstances(*answer.Connection, RequestOf(answer), answer.Instances);
        };
        // The presets make show() select Processor / "% Processor Time" and ask the listed
        // connections for instances.
        auto& page = *wizard_.frmSelectMetric;
        page.PackageName = "Windows";
        page.Connections = connections;
        page.PresetDataset = "Performance";
        page.PresetObject = "Processor";
        page.PresetMetric = "% Processor Time";
        return page;
    }

    // rig_ is declared first, so ds_, script_ and wizard_ are built after it and destroyed before
    // it.
    test::ConnectionRig rig_;
    std::optional<test::TestDatasource> ds_;
    PageScript script_;
    TfrmAddAlarm wizard_;
};

// ---- Walking the wizard --------------------------------------------------------------------

TEST_F(AlarmWizardTest, MetricValueAlarmWalkedToTheEndHasEveryPartChosen) {
    TAlarm alarm;
    // Each link opens its page, and that page consumes the next queued step, so the steps below
    // follow the order of these links.
    Links({"Connections", "Metric", "Condition", "Time", "Priority", "Actions"});
    PickConnections(true, "Windows", {"Server B", "Server A"});
    PickMetric("Memory", "Available MB");
    SetCondition(4, "512.5");
    SetTime(true, "5", "Minutes", false);
    SetPriority(0);
    AddPopupAction();
    ASSERT_TRUE(wizard_.Execute(alarm, true, "Add Metric Value Alarm"));

    EXPECT_EQ(wizard_.windowTitle(), "Add Metric Value Alarm");
    EXPECT_TRUE(alarm.Connections.Individual);
    EXPECT_EQ(alarm.Connections.ConnectionType, "Windows");
    // The stored list keeps the ticking order (B, then A), not the order of the list.
    EXPECT_EQ(alarm.Connections.Connections, (Lines{"Server B", "Server A"})); // ticking order
    EXPECT_EQ(alarm.MetricRecord.Datasource, "DS");
    EXPECT_EQ(alarm.MetricRecord.Dataset, "Performance");
    EXPECT_EQ(alarm.MetricRecord.Object, "Memory");
    EXPECT_EQ(alarm.MetricRecord.Metric, "Available MB");
    // Memory has no instances, so the page stores "N/A"; the suffix " MB" comes from the
    // catalogue.
    EXPECT_EQ(alarm.MetricRecord.Instance, "N/A");
    EXPECT_EQ(alarm.MetricRecord.Suffix, " MB");
    EXPECT_EQ(alarm.Condition, TAlarmConditionType::LessThanOrEqualTo);
    EXPECT_EQ(alarm.Value, 512.5f);
    EXPECT_TRUE(alarm.TimeBased);
    EXPECT_EQ(alarm.Time, MakeTimeSpan(5, tuMinutes));
    EXPECT_FALSE(alarm.TriggerOnce);
    // Row 0 of the priority list is Low.
    EXPECT_EQ(alarm.Priority, TAlarmPriority::Low);
    ASSERT_EQ(alarm.Actions.Count(), 1);
    EXPECT_EQ(alarm.Actions.Get(0)->Kind, TAlarmActionKind::PopupMessage);
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
}

TEST_F(AlarmWizardTest, ConnectionAlarmsNeedOnlyConnectionsAndPriority) {
    // The same title serves both kinds. Only the connections and priority pages are needed, here
    // with all Linux connections.
    for (TAlarmType kind : {atLostConnection, atRestoredConnection}) {
        TAlarm alarm;
        alarm.Kind = kind;
        Links({"Connections", "Priority"});
        PickConnections(false, "Linux", {});
        SetPriority(1);
        ASSERT_TRUE(wizard_.Execute(alarm, true, "Add Lost Connection Alarm"));
        EXPECT_EQ(alarm.Kind, kind);
        EXPECT_FALSE(alarm.Connections.Individual);
        EXPECT_EQ(alarm.Connections.ConnectionType, "Linux");
        EXPECT_TRUE(alarm.Connections.Connections.empty());
        EXPECT_EQ(alarm.Priority, TAlarmPriority::Medium);
        EXPECT_EQ(alarm.Actions.Count(), 0); // actions are optional
    }
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
}

TEST_F(AlarmWizardTest, EditingWorksOnACopyAndCancelLeavesTheAlarm) {
    TAlarm alarm;
    alarm.Connections = {true, "Windows", {"Server A"}};
    alarm.MetricRecord = {"", "Performance", "Memory", "Available MB", "N/A", ""};
    alarm.Condition = TAlarmConditionType::GreaterThanOrEqualTo;
    alarm.Value = 10;
    alarm.Priority = TAlarmPriority::Medium;
    alarm.Actions.Add(TAlarmActionKind::PopupMessage);
    const std::string id = alarm.Actions.Get(0)->ID;

    // The condition page preselects the stored condition; the change is dropped by Cancel.
    script_.Then([](QDialog& page) {
        auto& wizard = As<TfrmAddAlarm>(page);
        // Execute with false marks time and priority as already chosen, because the alarm being
        // edited has them.
        EXPECT_TRUE(wizard.TimeChosen);
        EXPECT_TRUE(wizard.PriorityChosen);
        wizard.FollowLink("Condition");
        EXPECT_EQ(wizard.Alarm.Condition, TAlarmConditionType::LessThan);
        wizard.btnCancel->click();
    });
    script_.Then([](QDialog& page) {
        auto& p = As<TfrmAddAlarmSetCondition>(page);
        EXPECT_EQ(p.cbxCondition->currentText(), "Greater than or equal to");
        EXPECT_EQ(p.lblSuffix->text(), " MB"); // looked up first, the alarm had none
        p.cbxCondition->setCurrentIndex(1);
        p.btnOK->click();
    });
    EXPECT_FALSE(wizard_.Execute(alarm, false, "Edit Metric Value Alarm"));
    EXPECT_EQ(alarm.Condition, TAlarmConditionType::GreaterThanOrEqualTo);
    EXPECT_EQ(alarm.Actions.Get(0)->ID, id);

    // The metric link opens with the alarm's package at once; OK copies the result back.
    script_.Then([](QDialog& page) {
        auto& wizard = As<TfrmAddAlarm>(page);
        wizard.FollowLink("Metric");
        wizard.btnOK->click();
    });
    // The metric page opens straight away because the edited alarm already names a connection
    // package.
    script_.Then([](QDialog& page) {
        auto& p = As<TfrmAddAlarmSelectMetric>(page);
        EXPECT_EQ(p.PackageName, "Windows");
        EXPECT_EQ(p.Object(), "Memory");
        EXPECT_EQ(p.Metric(), "Available MB");
        Choose(p.cbxDataset, "Performance");
        p.DatasetChosen();
        Choose(p.cbxObject, "Processor");
        p.ObjectChosen(); // no live connection: only "<All Instances>"
        EXPECT_EQ(p.cbxInstance->count(), 1);
        Choose(p.cbxMetric, "% Processor Time");
        p.cbxInstance->setCurrentIndex(0);
        p.btnOK->click();
    });
    ASSERT_TRUE(wizard_.Execute(alarm, false, "Edit Metric Value Alarm"));
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
    EXPECT_EQ(alarm.MetricRecord.Object, "Processor");
    EXPECT_EQ(alarm.MetricRecord.Instance, "<All Instances>");
    EXPECT_EQ(alarm.MetricRecord.Suffix, "%");
    // After OK the actions carry new IDs, so the wizard stored copies, not the originals.
    EXPECT_NE(alarm.Actions.Get(0)->ID, id); // the actions are copies
}

// ---- Description ---------------------------------------------------------------------------

TEST(AlarmDescription, ListAndSentenceShowEveryPart) {
    TAlarm alarm;
    // Judging by the output, false as the first flag gives the list form: each part is a
    // placeholder link whose href is the name FollowLink takes, with 8-pixel Shim images between
    // parts.
    const std::string empty = BuildAlarmDescription(alarm, false, false, false);
    EXPECT_EQ(empty,
              "Connection(s):<BR>&nbsp;&nbsp;<a href=\"Connections\">&lt;Select connection(s)&gt;</a><BR>"
              "<img src=\"Shim\" height=\"8\"><BR>Metric:<BR>&nbsp;&nbsp;<a href=\"Metric\">&lt;Select metric&gt;</a><BR>"
              "<img src=\"Shim\" height=\"8\"><BR>Condition:<BR>&nbsp;&nbsp;<a href=\"Condition\">&lt;Set condition&gt;</a><BR>"
              "<img src=\"Shim\" height=\"8\"><BR>Time:<BR>&nbsp;&nbsp;<a href=\"Time\">&lt;Set time&gt;</a><BR>"
              "<img src=\"Shim\" height=\"8\"><BR>Priority:<BR>&nbsp;&nbsp;<a href=\"Priority\">&lt;Set priority&gt;</a><BR>"
              "<img src=\"Shim\" height=\"8\"><BR>Actions:<BR>&nbsp;&nbsp;<a href=\"Actions\">&lt;Set actions&gt;</a>");

    alarm.Connections = {true, "Windows", {"Server A"}};
    alarm.MetricRecord = {"DS", "Performance", "Processor", "% Processor Time", "<Total>", "%"};
    alarm.Condition = TAlarmConditionType::LessThan;
    alarm.Value = 10;
    alarm.TimeBased = true;
    alarm.Time = MakeTimeSpan(5, tuMinutes);
    alarm.Priority = TAlarmPriority::High;
    alarm.Actions.Add(TAlarmActionKind::SendEmail);
    alarm.Actions.Add(TAlarmActionKind::PopupMessage);
    // The sentence form escapes "<Total>" and appends the suffix to the value, giving "less than
    // 10%"; the actions are listed in the order they were added.
    EXPECT_EQ(BuildAlarmDescription(alarm, true, true, true),
              "For connection <a href=\"Connections\">Server A</a>, when the value of metric "
              "<a href=\"Metric\">Processor/% Processor Time (&lt;Total&gt;)</a> is "
              "<a href=\"Condition\">less than 10%</a> for <a href=\"Time\">5 minutes (only trigger once)</a> "
              "then trigger a <a href=\"Priority\">high priority</a> alarm.<BR><BR>Actions:<BR>"
              "&nbsp;&nbsp;<a href=\"Actions\">Send Email, Popup Message</a>");

    struct Case {
        bool Individual;
        Lines Names;
        bool TimeBased, Once;
        std::string Expected; // a piece of the sentence
    };
    // One name gives "connection" and several give "connections". All-of-type names the package.
    // Without a time the text says "immediately", and connection names are HTML-escaped.
    const Case cases[] = {
        {true, {"A", "B"}, false, true, "For connections <a href=\"Connections\">A, B</a>"},
        {false, {}, false, true, "For <a href=\"Connections\">all active Windows connections</a>"},
        {false, {}, false, true, "then <a href=\"Time\">immediately (only trigger once)</a> trigger"},
        {false, {}, false, false, "then <a href=\"Time\">immediately</a> trigger"},
        {true, {"<b>x</b>"}, false, false, "&lt;b&gt;x&lt;/b&gt;"}, // outside text is escaped
    };
    for (const Case& c : cases) {
        alarm.Connections = {c.Individual, "Windows", c.Names};
        alarm.TimeBased = c.TimeBased;
        alarm.TriggerOnce = c.Once;
        EXPECT_NE(BuildAlarmDescription(alarm, true, true, true).find(c.Expected), std::string::npos)
            << c.Expected;
    }
    alarm.TimeBased = false;
    // The list form words a time of "immediately" as "Trigger immediately".
    EXPECT_NE(BuildAlarmDescription(alarm, false, true, true).find(">Trigger immediately</a>"),
              std::string::npos);
}

TEST(AlarmDescription, ConnectionAlarmSentences) {
    struct Case {
        TAlarmType Kind;
        TMetricValueAlarmConnections Connections;
        std::string Expected;
    };
    // One name gives "connection"; several, or none, give "one of connections"; all-of-type gives
    // "any active ... connection". No form of a connection alarm mentions a metric.
    const Case cases[] = {
        {atLostConnection, {true, "Windows", {"A"}}, "When connection <a href=\"Connections\">A</a> is lost then"},
        {atLostConnection, {true, "Windows", {"A", "B"}}, "When one of connections <a href=\"Connections\">A, B</a> is lost then"},
        {atRestoredConnection, {false, "Windows", {}}, "When <a href=\"Connections\">any active Windows connection</a> is restored then"},
        {atLostConnection, {true, "", {}}, "When one of connections <a href=\"Connections\">&lt;select connection(s)&gt;</a>"},
    };
    for (const Case& c : cases) {
        TAlarm alarm;
        alarm.Kind = c.Kind;
        alarm.Connections = c.Connections;
        alarm.Connections.Individual = c.Connections.Individual;
        const std::string html = BuildAlarmDescription(alarm, true, false, false);
        // rfind with a position of 0 is a starts-with test.
        EXPECT_EQ(html.rfind(c.Expected, 0), 0u) << html;
        EXPECT_NE(html.find("trigger a <a href=\"Priority\">&lt;set priority&gt;</a> alarm."), std::string::npos);
        EXPECT_EQ(html.find("Metric"), std::string::npos);
        EXPECT_EQ(BuildAlarmDescription(alarm, false, false, false).find("Metric"), std::string::npos);
    }
}

// ---- Checks ---------------------------------------------------------------------------------

TEST_F(AlarmWizardTest, WizardOkNamesTheFirstMissingPart) {
    struct Case {
        TAlarmType Kind;
        TMetricValueAlarmConnections Connections;
        std::string Metric;
        TAlarmConditionType Condition;
        bool TimeChosen, PriorityChosen;
        std::string Expected; // empty: accepted
    };
    const auto gt = TAlarmConditionType::GreaterThan;
    const auto none = TAlarmConditionType::NotSet;
    const TMetricValueAlarmConnections one{true, "Windows", {"A"}};
    // The checks run in the order connections, metric, condition, time, priority, and the first
    // one missing is named. An individual pick with no names, and all-of-type with no package,
    // both count as no connections. Connection alarms skip the metric, condition and time checks.
    const Case cases[] = {
        {atMetricValue, {true, "Windows", {}}, "M", gt, true, true, "You have not selected any connections."},
        {atMetricValue, {false, "", {}}, "M", gt, true, true, "You have not selected any connections."},
        {atMetricValue, one, "", gt, true, true, "You have not selected a metric."},
        {atMetricValue, one, "M", none, true, true, "You have not selected a condition."},
        {atMetricValue, one, "M", gt, false, true, "You have not selected a time."},
        {atMetricValue, one, "M", gt, true, false, "You have not selected a priority."},
        {atMetricValue, one, "M", gt, true, true, ""},
        {atLostConnection, one, "", none, false, false, "You have not selected a priority."},
        {atRestoredConnection, {false, "Windows", {}}, "", none, false, true, ""},
    };
    for (const Case& c : cases) {
        rig_.Notifier.Clear();
        wizard_.Alarm.Kind = c.Kind;
        wizard_.Alarm.Connections = c.Connections;
        wizard_.Alarm.MetricRecord.Metric = c.Metric;
        wizard_.Alarm.Condition = c.Condition;
        wizard_.TimeChosen = c.TimeChosen;
        wizard_.PriorityChosen = c.PriorityChosen;
        // The result is reset each round, so an Accepted left over from an earlier case cannot
        // hide a refusal.
        wizard_.setResult(QDialog::Rejected);
        wizard_.btnOK->click();
        EXPECT_EQ(rig_.Notifier.Texts(), c.Expected.empty() ? Lines{} : Lines{c.Expected}) << c.Expected;
        EXPECT_EQ(wizard_.result() == QDialog::Accepted, c.Expected.empty()) << c.Expected;
    }
}

TEST_F(AlarmWizardTest, MetricLinkNeedsAConnectionFirst) {
    // With no connections chosen the link only warns; no page opens, and TearDown would catch one
    // because no step is queued.
    wizard_.FollowLink("Metric");
    EXPECT_EQ(rig_.Notifier.Texts(), Lines{"You must select a connection before selecting a metric."});
}

TEST_F(AlarmWizardTest, ConditionTimeAndPriorityPagesRefuseWhatIsMissing) {
    struct Case {
        std::function<void()> Act;
        std::string Expected; // empty: closes with OK
    };
    auto& cond = *wizard_.frmSetCondition;
    auto& time = *wizard_.frmSetTime;
    auto& prio = *wizard_.frmSetPriority;
    // The lambdas capture the pages by reference and the values by copy, because each case runs
    // after the table has been built.
    auto condition = [&](int entry, QString value) {
        return [&, entry, value] {
            cond.show();
            cond.cbxCondition->setCurrentIndex(entry);
            cond.edtValue->setText(value);
            cond.btnOK->click();
        };
    };
    auto timing = [&](bool timed, QString count) {
        return [&, timed, count] {
            time.show();
            (timed ? time.rbAfterTime : time.rbImmediately)->setChecked(true);
            time.edtTime->setText(count);
            time.btnOK->click();
        };
    };
    // Values that are empty, have two dots, are a lone minus, or exceed float range (1e99) are
    // refused. Times that are empty, zero in any spelling or above 65535 are refused, with either
    // radio button. A priority is refused only by its PriorityChosen flag.
    const Case cases[] = {
        {condition(-1, "5"), "A condition has not been set."},
        {condition(0, ""), "The value entered is not valid."},
        {condition(0, "1.2.3"), "The value entered is not valid."},
        {condition(0, "-"), "The value entered is not valid."},
        {condition(0, "1e99"), "The value entered is not valid."},
        {condition(2, "-0.5"), ""},
        {timing(true, ""), "The time value is not valid."},
        {timing(true, "0"), "The time value cannot be '0'."},
        {timing(false, "0"), "The time value cannot be '0'."}, // checked with either radio
        {timing(true, "00"), "The time value cannot be '0'."},
        {timing(true, "70000"), "The time value is not valid."},
        {timing(true, "65535"), ""},
        {[&] { prio.PriorityChosen = false; prio.show(); prio.btnOK->click(); },
         "A valid priority have not been selected."},
        {[&] { prio.PriorityChosen = true; prio.Priority = TAlarmPriority::Medium; prio.show(); prio.btnOK->click(); },
         ""},
    };
    for (const Case& c : cases) {
        rig_.Notifier.Clear();
        for (QDialog* page : std::initializer_list<QDialog*>{&cond, &time, &prio})
            page->setResult(QDialog::Rejected);
        c.Act();
        EXPECT_EQ(rig_.Notifier.Texts(), c.Expected.empty() ? Lines{} : Lines{c.Expected}) << c.Expected;
        for (QDialog* page : std::initializer_list<QDialog*>{&cond, &time, &prio})
            page->hide();
    }
    // The last accepted entries remain on the pages: index 2 with "-0.5", and 65535 in the unit
    // left as shown, minutes.
    EXPECT_EQ(cond.Condition, TAlarmConditionType::EqualTo);
    EXPECT_EQ(cond.Value, -0.5f);
    EXPECT_EQ(time.Time, MakeTimeSpan(65535, tuMinutes));
    EXPECT_EQ(prio.Priority, TAlarmPriority::Medium);
}

TEST_F(AlarmWizardTest, ValueAndTimeBoxesTakeOnlyTheirKeys) {
    // TypeChar reports whether the key was taken. The value box takes a minus, digits, a dot and
    // backspace but not 'e', so an exponent can only arrive through setText, as in the 1e99 case.
    EXPECT_TRUE(test::TypeChar(wizard_.frmSetCondition->edtValue, '-'));
    EXPECT_TRUE(test::TypeChar(wizard_.frmSetCondition->edtValue, '1'));
    EXPECT_TRUE(test::TypeChar(wizard_.frmSetCondition->edtValue, '.'));
    EXPECT_FALSE(test::TypeChar(wizard_.frmSetCondition->edtValue, 'e'));
    EXPECT_TRUE(test::TypeChar(wizard_.frmSetCondition->edtValue, '\b'));
    EXPECT_FALSE(test::TypeChar(wizard_.frmSetTime->edtTime, '-'));
    EXPECT_TRUE(test::TypeChar(wizard_.frmSetTime->edtTime, '7'));
}

TEST_F(AlarmWizardTest, ConnectionsPageChecksAndShowsTheStoredChoice) {
    // On show the page restores the stored choice: the Windows package, its two connections, and
    // Server B ticked in row 1, with the all-of-type box disabled while individual is chosen.
    auto& page = *wizard_.frmSelectConnections;
    page.Connections = {true, "Windows", {"Server B"}};
    page.show();
    EXPECT_EQ(page.cbxConnectionType->currentText(), "Windows");
    ASSERT_EQ(page.clbConnections->count(), 2); // Windows connections only, in store order
    EXPECT_EQ(page.clbConnections->item(0)->text(), "Server A");
    EXPECT_EQ(page.clbConnections->item(1)->checkState(), Qt::Checked);
    EXPECT_FALSE(page.cbxAllOfType->isEnabled());

    // Another package drops the ticks.
    Choose(page.cbxConnectionType, "Linux");
    emit page.cbxConnectionType->activated(page.cbxConnectionType->currentIndex());
    page.btnOK->click();
    EXPECT_EQ(rig_.Notifier.Texts(), Lines{"You have not selected any connections."});
    page.hide();

    // A package that is gone.
    rig_.Notifier.Clear();
    // A package that is gone is reported at show. The page falls back to all-of-type with the
    // package box enabled and the check list disabled; clearing that box then gives the no-type
    // message.
    page.Connections = {false, "Gone", {}};
    page.show();
    EXPECT_EQ(rig_.Notifier.Texts(), Lines{"The original connection type selected (Gone) is no longer installed."});
    EXPECT_TRUE(page.rbAllOfType->isChecked());
    EXPECT_TRUE(page.cbxAllOfType->isEnabled());
    EXPECT_FALSE(page.clbConnections->isEnabled());
    page.cbxAllOfType->setCurrentIndex(-1);
    rig_.Notifier.Clear();
    page.btnOK->click();
    EXPECT_EQ(rig_.Notifier.Texts(), Lines{"You have not selected a connection type."});
    page.hide();
}

// A connection name may hold "=": the check list shows it under its package, and a metric page
// for all connections of the package asks it for instances.
TEST_F(AlarmWizardTest, NameHoldingAnEqualsSignIsListedAndAskedForInstances) {
    ASSERT_TRUE(CreateConnectionKey("Server=C", "Windows", {"Computer=X"}));
    auto& connections = *wizard_.frmSelectConnections;
    connections.Connections = {true, "Windows", {"Server=C"}};
    connections.show();
    QStringList listed;
    for (int i = 0; i < connections.clbConnections->count(); ++i)
        listed << connections.clbConnections->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"Server A", "Server B", "Server=C"}));
    ASSERT_EQ(connections.clbConnections->count(), 3);
    EXPECT_EQ(connections.clbConnections->item(2)->checkState(), Qt::Checked);
    connections.hide();

    // The page is set for all Windows connections, so the live "Server=C" must be asked exactly
    // once and must answer.
    RunningConnection("Server=C");
    auto& page = ProcessorPage({false, "Windows", {}});
    page.show();
    EXPECT_EQ(page.AskedCount, 1);
    ASSERT_TRUE(rig_.Pump([&] { return page.AnsweredCount == 1; }));
    page.hide();
}

// ---- The metric page -----------------------------------------------------------------------

TEST_F(AlarmWizardTest, MetricPageWarnsOfPresetsThatAreGone) {
    auto& page = *wizard_.frmSelectMetric;
    struct Case {
        std::string Dataset, Object, Metric;
        std::string Expected;
    };
    const Case cases[] = {
        {"Old", "Processor", "x", "The dataset chosen (Old) is no longer installed."},
        {"Performance", "Disk", "x", "The object chosen (Disk) no longer exists."},
        {"Performance", "Memory", "Free", "The metric chosen (Free) no longer exists."},
        {"Performance", "System Info", "Operating System",
         "You cannot define an alarm from any metrics from this object because\r\n"
         "it contains metrics that are information based."},
    };
    // Each preset that is gone is reported once at show and leaves the page incomplete, so OK is
    // refused with the generic message.
    for (const Case& c : cases) {
        rig_.Notifier.Clear();
        page.PackageName = "Windows";
        page.Connections = {true, "Windows", {"Server A"}};
        page.PresetDataset = c.Dataset;
        page.PresetObject = c.Object;
        page.PresetMetric = c.Metric;
        page.show();
        EXPECT_EQ(rig_.Notifier.Texts(), Lines{c.Expected});
        rig_.Notifier.Clear();
        page.btnOK->click();
        EXPECT_EQ(rig_.Notifier.Texts(), Lines{"All of the fields have not been entered."});
        page.hide();
    }
    // An object without instances: "N/A", and the page is complete.
    rig_.Notifier.Clear();
    page.PresetDataset = "Performance";
    page.PresetObject = "Memory";
    page.PresetMetric = "Available MB";
    // The result is reset so that Accepted can only come from this OK.
    page.setResult(QDialog::Rejected);
    page.show();
    EXPECT_EQ(page.Instance(), "N/A");
    EXPECT_FALSE(page.cbxInstance->isEnabled());
    page.btnOK->click();
    EXPECT_EQ(page.result(), QDialog::Accepted);
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
}

// The instance list comes from the refresh thread of every listed live connection; one that
// is not live is not asked. Until the answer is in, the page is not complete.
TEST_F(AlarmWizardTest, InstancesComeFromTheRefreshThreadOfTheLiveConnection) {
    TLiveConnection& live = RunningConnection("Server A");
    // Server B has no live connection, so only one request goes out. Until it is answered the
    // instance box shows a placeholder, the object box is locked and OK is refused.
    auto& page = ProcessorPage({true, "Windows", {"Server A", "Server B"}});
    page.PresetInstance = "1";
    page.show();
    EXPECT_EQ(page.AskedCount, 1);
    EXPECT_EQ(page.cbxInstance->currentText(), "Retrieving instances...");
    EXPECT_FALSE(page.cbxObject->isEnabled());
    page.btnOK->click();
    EXPECT_EQ(rig_.Notifier.Texts(), Lines{"All of the fields have not been entered."});

    ASSERT_TRUE(rig_.Pump([&] { return page.AnsweredCount == 1; }));
    QStringList items;
    for (int i = 0; i < page.cbxInstance->count(); ++i)
        items << page.cbxInstance->itemText(i);
    // The answers "1", "<Total>", "0" come back sorted, with "<All Instances>" appended last; the
    // preset "1" is then selected.
    EXPECT_EQ(items, (QStringList{"0", "1", "<Total>", "<All Instances>"}));
    EXPECT_EQ(page.cbxInstance->currentText(), "1");
    EXPECT_TRUE(page.cbxInstance->isEnabled());
    EXPECT_TRUE(page.cbxObject->isEnabled());

    // An answer nobody asked for is not counted.
    wizard_.ReceiveAlarmInstances(live, RequestOf(rig_.Dialogs.Answers().back()), {"stray"});
    EXPECT_EQ(page.AnsweredCount, 1);
    page.hide();
}

// Each of the page's four lists takes its entry from a click of the mouse in its open list, the
// Instance list (which also takes typed text) as the others.
TEST_F(AlarmWizardTest, EveryMetricListTakesAClickInItsOpenList) {
    TLiveConnection& live = rig_.AddConnection("Server A", "Windows", {"DS"});
    std::string error;
    ASSERT_TRUE(live.ConnectAll(error)) << error;
    live.StartRefreshThread(rig_.Clock.Timing());
    ASSERT_TRUE(rig_.Pump([&] { return live.Connected.load(); }));
    rig_.Dialogs.OnAnswer = [&](const test::TReceivedAnswer& answer) {
        wizard_.ReceiveAlarmInstances(*answer.Connection, RequestOf(answer), answer.Instances);
    };
    auto& page = *wizard_.frmSelectMetric;
    page.PackageName = "Windows";
    page.Connections = {true, "Windows", {"Server A"}};
    page.show();
    // Waits until the page is exposed, so the dropdown lists have real geometry to click in.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    // Opens the list, points at the entry and clicks it.
    const auto clickEntry = [](QComboBox* box, const QString& entry) {
        box->showPopup();
        QAbstractItemView* view = box->view();
        const int row = box->findText(entry);
        EXPECT_GE(row, 0) << entry.toStdString();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        // The centre of the entry's row, in viewport coordinates.
        const QPoint at = view->visualRect(view->model()->index(row, box->modelColumn())).center();
        QTest::mouseMove(view->viewport(), at);
        // The hover must highlight the intended row; otherwise the click would land on another
        // entry.
        EXPECT_EQ(view->currentIndex().row(), row) << "the pointer over " << entry.toStdString()
                                                   << " highlights another entry";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(box->currentText(), entry);
    };
    clickEntry(page.cbxDataset, "Performance");
    clickEntry(page.cbxObject, "Processor");
    clickEntry(page.cbxMetric, "% Processor Time");
    // The instance list holds only the placeholder until the answer is in, so the test waits
    // before opening it.
    ASSERT_TRUE(rig_.Pump([&] { return page.AnsweredCount == 1; }));
    clickEntry(page.cbxInstance, "<Total>");
    EXPECT_EQ(page.Instance(), "<Total>");
    page.btnOK->click();
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
    EXPECT_EQ(page.result(), QDialog::Accepted);
    page.hide();
}

// The user picks an object, and before its instances are in picks the dataset again and another
// object: the connection, asked twice, answers the first request last of all too late. Each
// answer counts for its own request only: the first object's instances never fill the list of
// the second, and the second's own answer is taken.
TEST_F(AlarmWizardTest, AnInstanceAnswerCountsOnlyForItsOwnRequest) {
    TLiveConnection& live = rig_.AddConnection("Server A", "Windows", {"DS"});
    std::string error;
    ASSERT_TRUE(live.ConnectAll(error)) << error;
    live.StartRefreshThread(rig_.Clock.Timing());
    ASSERT_TRUE(rig_.Pump([&] { return live.Connected.load(); }));

    auto& page = *wizard_.frmSelectMetric;
    page.PackageName = "Windows";
    page.Connections = {true, "Windows", {"Server A"}};
    page.show();
    // OnAnswer is not set in this test, so recorded answers are held back instead of being
    // forwarded; this counts them.
    const auto answers = [&] { return rig_.Dialogs.Count("ReceiveAlarmInstances"); };
    const auto pick = [&](const QString& object) {
        Choose(page.cbxDataset, "Performance");
        page.DatasetChosen();
        Choose(page.cbxObject, object);
        page.ObjectChosen();
    };
    // The answers are held back, as if still under way, and handed over in the bad order.
    pick("Processor");
    ASSERT_TRUE(rig_.Pump([&] { return answers() == 1; }));
    pick("LogicalDisk");
    ASSERT_TRUE(rig_.Pump([&] { return answers() == 2; }));
    // A copy is taken so the answers can be delivered by hand, oldest last.
    const std::vector<test::TReceivedAnswer> held = rig_.Dialogs.Answers();
    ASSERT_EQ(held.back().Object, "LogicalDisk");
    EXPECT_EQ(page.cbxInstance->currentText(), "Retrieving instances...");

    // The Processor answer arrives after the LogicalDisk request went out. It must be ignored:
    // nothing is counted and the placeholder stays.
    wizard_.ReceiveAlarmInstances(live, RequestOf(held[held.size() - 2]), held[held.size() - 2].Instances);
    EXPECT_EQ(page.AnsweredCount, 0) << "the processor's answer was taken for the disk";
    EXPECT_EQ(Entries(page.cbxInstance), Lines{"Retrieving instances..."});
    // The matching answer fills "C:", "D:" and "<All Instances>" and unlocks the box.
    wizard_.ReceiveAlarmInstances(live, RequestOf(held.back()), held.back().Instances);
    EXPECT_EQ(page.AnsweredCount, 1);
    EXPECT_EQ(Entries(page.cbxInstance), (Lines{"C:", "D:", "<All Instances>"}));
    EXPECT_TRUE(page.cbxInstance->isEnabled());
    page.hide();
}

} // namespace
} // namespace zt
