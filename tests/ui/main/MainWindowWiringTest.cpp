// The program as RunConsole builds it (TConsoleProgram, through the main window rig): every hook
// a user's command can reach is set, every command of the window has a handler and a rule, and
// the alarm commands reach the wizard and the report.
#include "console/ui/alarms/AddAlarm.h"
#include "console/ui/alarms/AlarmActions.h"
#include "console/ui/alarms/AlarmCounters.h"
#include "console/ui/alarms/AlarmPopup.h"
#include "console/ui/alarms/ScreenAlarms.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RegistrySettings.h"
#include "console/ui/program/About.h"
#include "console/ui/history/AlarmReport.h"
#include "console/ui/connections/ConnectionDialogs.h"
#include "console/ui/connections/EditRefreshInterval.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/options/GeneralOptions.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/history/History.h"
#include "console/ui/options/InterfaceOptions.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/MainActions.h"
#include "console/ui/metric/MetricProperties.h"
#include "console/ui/history/MetricReport.h"
#include "console/ui/main/Program.h"
#include "console/ui/connections/RefreshIntervals.h"
#include "console/ui/main/RequestDialogs.h"
#include "console/widgets/Balloon.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/ui/MainWindowRig.h"
#include "tests/ui/main/StartedWindowTest.h"
// The macro has to be defined before the include below, or that header is read without it.
#define ZT_TEST_APPLICATION zt::TConsoleApplication
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zt {
namespace {

using test::MainWindowRig;

// One hook: its name, whether the program set it, and why it may stay empty ("" when it must
// be set).
struct THook {
    std::string Name;
    bool Set;
    // Defaults to empty, so an entry written with only a name and a flag counts as required; any
    // entry with a reason is skipped by ExpectSet whatever its flag says.
    std::string WhyOptional = {};
};

// Every std::function has one size, so a struct of hooks that has grown a member no longer
// matches its table below.
template <class THooks>
constexpr bool ListsEvery(size_t listed) {
    // Example: TMainWindowSeams with four hooks passes ListsEvery<TMainWindowSeams>(4). Once a
    // fifth hook is added, sizeof grows by one more std::function and the static_assert fails at
    // compile time until the table lists it too.
    return sizeof(THooks) == listed * sizeof(std::function<void()>);
}

// Uses a non-fatal EXPECT for each entry, so one run reports every unset hook under "owner::name"
// instead of stopping at the first.
void ExpectSet(const std::string& owner, const std::vector<THook>& hooks) {
    for (const THook& hook : hooks)
        if (hook.WhyOptional.empty())
            EXPECT_TRUE(hook.Set) << owner << "::" << hook.Name << " is not set";
}

// Reads QObject's protected receiver count of a signal (named through a subclass, called on
// the object itself).
struct TSignalPeek : QObject {
    // Returns how many connections the named signal has; a result above zero means some slot runs
    // when it fires.
    static int Receivers(const QObject* object, const char* signal) {
        // Naming the member through TSignalPeek is allowed from inside the subclass, but the
        // pointer's type is still QObject's member type. So it can be applied to any QObject,
        // which a direct call on a foreign object could not do.
        const auto receivers = &TSignalPeek::receivers;
        return (object->*receivers)(signal);
    }
};

// An action counts as handled when anything listens to its triggered or toggled signal, or to its
// group's triggered signal. For example, a priority choice inside a QActionGroup with no
// connection of its own passes through the group.
bool Handled(const QAction* action) {
    if (TSignalPeek::Receivers(action, SIGNAL(triggered(bool))) > 0 ||
        TSignalPeek::Receivers(action, SIGNAL(toggled(bool))) > 0)
        return true;
    // A group's member runs through the group's signal.
    const QActionGroup* group = action->actionGroup();
    return group && TSignalPeek::Receivers(group, SIGNAL(triggered(QAction*))) > 0;
}

class MainWindowWiring : public test::StartedWindowTest {
protected:
    // The registry belongs to the program the rig built, so forms fetched here are the ones the
    // window's commands open.
    TFormRegistry& Forms() { return rig_.Program().Forms(); }
    // Dereferences AlarmsView() without a check, so every test relies on the started window having
    // created the alarms view.
    TfrmScreenAlarms& View() { return *Main().AlarmsView(); }
    // A live connection "A" with the tabs live, as a connect run leaves them.
    TLiveConnection& Connect() {
        // The names "A", "Windows" and "T" are the ones FillWizard writes and the preset checks
        // further down expect.
        TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
        Main().SetTabsEnabledLook(true);
        return live;
    }

    // Runs command while answer(dialog) handles the first modal dialog of kind T that opens;
    // answers whether one opened.
    template <class T>
    bool WithModal(const std::function<void()>& command, const std::function<void(T&)>& answer) {
        // Captured by reference in the timer lambda and read after command() returns.
        bool opened = false;
        QTimer poll;
        // A modal dialog runs its own event loop inside command(), and the timer keeps firing in
        // that loop. That is how the answer runs while command() is still blocked.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The cast skips other modal kinds, such as a message box; those are left open and
            // polling continues.
            auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopping first keeps the poll from firing again while the answer closes the dialog
            // or opens another one of the same kind.
            poll.stop();
            opened = true;
            answer(*dialog);
        });
        poll.start(10);
        command();
        // Needed for the case where no dialog opened: the timer would otherwise stay live and fire
        // until it is destroyed.
        poll.stop();
        return opened;
    }

};

// ---- Hooks ---------------------------------------------------------------------------------

TEST_F(MainWindowWiring, EveryHookTheWindowOffersIsSet) {
    const TMainWindowSeams& s = Main().Seams;
    const std::vector<THook> seams = {
        {"RepaintPageItems", bool(s.RepaintPageItems), "empty: the page trees are redrawn"},
        {"ShowConnections", bool(s.ShowConnections), "empty: the Connections dialog"},
        {"ShowMetricReport", bool(s.ShowMetricReport)},
        {"ShowMetricProperties", bool(s.ShowMetricProperties)},
    };
    static_assert(ListsEvery<TMainWindowSeams>(4), "a seam of the window is missing from the table");
    // The first two seams carry reasons, so only ShowMetricReport and ShowMetricProperties must be
    // set here.
    ExpectSet("TfrmMain::Seams", seams);

    TfrmScreenAlarms& view = View();
    ExpectSet("TfrmScreenAlarms", {
        {"AlarmsTabShown", bool(view.AlarmsTabShown)},
        {"RunAlarmWizard", bool(view.RunAlarmWizard)},
        {"ViewHistory", bool(view.ViewHistory)},
        {"ShowAlarmsReport", bool(view.ShowAlarmsReport)},
        {"ShowGettingStartedHint", bool(view.ShowGettingStartedHint)},
        {"OnCountersChanged", bool(view.OnCountersChanged)},
    });
    // The "Action(s)" cells have a picture for every action kind.
    for (TAlarmActionKind kind : {TAlarmActionKind::RunExe, TAlarmActionKind::SendEmail,
                                  TAlarmActionKind::PopupMessage}) {
        // ASSERT_LT comes before the indexing so that a bad index ends the test instead of reading
        // past GridImages.
        const size_t index = size_t(TAlarmActions::ImageIndex(kind, true));
        ASSERT_LT(index, view.GridImages().size());
        EXPECT_FALSE(view.GridImages()[index].isNull()) << TAlarmActions::KindName(kind);
    }
    // Checked with ASSERT because the two lookups below dereference the result directly.
    ASSERT_NE(Main().findChild<TAlarmCounters*>("pbAlarmCountBack2"), nullptr);
    ExpectSet("TAlarmCounters", {
        {"OnCounterClick", bool(Main().findChild<TAlarmCounters*>("pbAlarmCountBack2")->OnCounterClick)},
        {"AnyConnectionLive", bool(Main().findChild<TAlarmCounters*>("pbAlarmCountBack2")->AnyConnectionLive)},
    });
    auto& popups = Forms().Get<TAlarmPopupHost>();
    // Both entries carry reasons, so nothing here can fail; the list only records that these hooks
    // may stay empty.
    ExpectSet("TAlarmPopupHost", {
        {"TimeoutMs", bool(popups.TimeoutMs), "empty: the setting PopupMessageSecs"},
        {"OnClicked", bool(popups.OnClicked), "empty: the program comes to the front"},
    });

    const TRequestDialogs& requests = rig_.Program().Requests();
    ExpectSet("TRequestDialogs", {
        {"Instances", bool(requests.Instances)},
        {"AlarmInstances", bool(requests.AlarmInstances)},
        {"MetricBounds", bool(requests.MetricBounds)},
        {"HistoryRead", bool(requests.HistoryRead)},
    });

    auto* balloon = Main().findChild<TfrmBalloon*>("frmBalloon");
    ASSERT_NE(balloon, nullptr);
    const TBalloonActions& b = balloon->Actions;
    // Six hooks must stay in step with the six entries below; a new action in TBalloonActions
    // breaks the build here.
    static_assert(ListsEvery<TBalloonActions>(6));
    ExpectSet("TfrmBalloon::Actions", {
        {"ShowAssistance", bool(b.ShowAssistance)},
        {"StartHistoryView", bool(b.StartHistoryView)},
        {"ChooseHistoryInstance", bool(b.ChooseHistoryInstance)},
        {"EditThresholds", bool(b.EditThresholds)},
        {"LinkedPageCaption", bool(b.LinkedPageCaption)},
        {"OpenLinkedPage", bool(b.OpenLinkedPage)},
    });
}

TEST_F(MainWindowWiring, EveryHookOfTheDialogsIsSet) {
    const TMetricPropertiesHooks& m = Forms().Get<TfrmMetricProperties>().Hooks();
    // Each static_assert in this test ties the count in its call to the number of entries in the
    // ExpectSet that follows.
    static_assert(ListsEvery<TMetricPropertiesHooks>(5));
    ExpectSet("TfrmMetricProperties", {
        {"ShowHelp", bool(m.ShowHelp)},
        {"GettingStarted", bool(m.GettingStarted)},
        {"MarkCustomPagesModified", bool(m.MarkCustomPagesModified)},
        {"FindGroupMembers", bool(m.FindGroupMembers)},
        {"GroupIndexDialog", bool(m.GroupIndexDialog)},
    });
    const THistoryViewerHooks& h = Forms().Get<TfrmHistory>().Hooks();
    static_assert(ListsEvery<THistoryViewerHooks>(4));
    ExpectSet("TfrmHistory", {
        {"EnableMainWindow", bool(h.EnableMainWindow)},
        {"ShowHistoryDialog", bool(h.ShowHistoryDialog)},
        {"SuspendFreezeDetection", bool(h.SuspendFreezeDetection)},
        {"ShowMetricReport", bool(h.ShowMetricReport)},
    });
    const TConnectionsHost& c = Forms().Get<TfrmConnections>().Host();
    static_assert(ListsEvery<TConnectionsHost>(5));
    ExpectSet("TfrmConnections", {
        {"Connect", bool(c.Connect)},
        {"IsLive", bool(c.IsLive)},
        {"RenameAlarms", bool(c.RenameAlarms)},
        {"ShowHint", bool(c.ShowHint)},
        {"CloseHint", bool(c.CloseHint)},
    });
    const TGroupIndexHooks& g = Forms().Get<TfrmGroupIndex>().Hooks();
    static_assert(ListsEvery<TGroupIndexHooks>(2));
    ExpectSet("TfrmGroupIndex", {{"Pages", bool(g.Pages)}, {"GroupIndexes", bool(g.GroupIndexes)}});
    const TMetricReportHooks& r = Forms().Get<TfrmReportGenerateMetric>().Hooks();
    static_assert(ListsEvery<TMetricReportHooks>(1));
    ExpectSet("TfrmReportGenerateMetric", {{"SuspendFreezeDetection", bool(r.SuspendFreezeDetection)}});

    // These are read through Has… queries rather than as members, so no size check guards this
    // list against new hooks.
    ExpectSet("constructor hooks", {
        {"TfrmGeneralOptions applyShowAlarmTotals", Forms().Get<TfrmGeneralOptions>().HasApplyShowAlarmTotals()},
        {"TfrmAbout showPackages", Forms().Get<TfrmAbout>().HasShowPackages()},
        {"TfrmInterfaceOptions applyBackground", Forms().Get<TfrmInterfaceOptions>().HasApplyBackground()},
        {"TfrmGettingStarted showHelp", Forms().Get<TfrmGettingStarted>().HasShowHelp()},
        {"TfrmGettingStarted clearShownOnce", Forms().Get<TfrmGettingStarted>().HasClearShownOnce()},
        {"TfrmRefreshIntervals onIntervalsChanged", Forms().Get<TfrmRefreshIntervals>().HasOnIntervalsChanged()},
        {"TfrmEditRefreshInterval onIntervalsChanged", Forms().Get<TfrmEditRefreshInterval>().HasOnIntervalsChanged()},
    });

    TfrmAddAlarm& wizard = Forms().Get<TfrmAddAlarm>();
    ExpectSet("TfrmAddAlarm", {
        {"ExecPage", bool(wizard.ExecPage)},
        {"frmAlarmActions->ExecPage", bool(wizard.frmAlarmActions->ExecPage)},
        {"frmAlarmActions->frmRunExe->ChooseFile", bool(wizard.frmAlarmActions->frmRunExe->ChooseFile)},
    });
    // Compares addresses: the report and the view must share one log object, not two logs with the
    // same content.
    EXPECT_EQ(Forms().Get<TfrmReportGenerateAlarms>().AlarmLog, &View().AlarmLog())
        << "the alarm report reads another log than the view's";
}

// ---- Commands --------------------------------------------------------------------------------

TEST_F(MainWindowWiring, EveryCommandOfTheTableHasAHandlerAndARule) {
    // Walks the window's whole command table; every command needs a handler, but only commands
    // owned by a seam are checked for a rule.
    for (const TMainActionInfo& info : MainActions()) {
        const std::string name(info.Name);
        QAction* action = Main().Action(info.Name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(Handled(action)) << name << " runs nothing";
        if (info.Owner == TActionOwner::Seam) {
            auto rule = Main().ActionRules.find(info.Name);
            // The rule must be present and non-empty; a missing rule leaves the action disabled
            // forever.
            EXPECT_TRUE(rule != Main().ActionRules.end() && rule->second)
                << name << " has no rule: it is never enabled";
        }
    }
    // The alarms view's commands are registered under an "alarm:" prefix, and only their handlers
    // are checked here, not any rule.
    for (const char* name : {"actAddMetricValueAlarm", "actAddLostConnectionAlarm",
                             "actAddRestoredConnectionAlarm", "actEditAlarm", "actDeleteAlarm",
                             "actAlarmEnabled", "actViewPriorityAll", "actViewPriorityLow",
                             "actViewPriorityMed", "actViewPriorityHigh", "actViewHistory",
                             "actDeleteEntry", "actDeleteAllEntries", "actAlarmsReport"}) {
        QAction* action = Main().Action(std::string("alarm:") + name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(Handled(action)) << name << " runs nothing";
    }
}

TEST_F(MainWindowWiring, AlarmsReportIsEnabledWhileAConnectionIsLiveAndReachesTheReport) {
    // The enabled state is read only after an explicit UpdateActions, both before and after
    // connecting.
    Main().UpdateActions();
    EXPECT_FALSE(Main().Action("actAlarmReport")->isEnabled());
    Connect();
    Main().UpdateActions();
    ASSERT_TRUE(Main().Action("actAlarmReport")->isEnabled());
    // Without a printer the report stops at its warning; with one its dialog opens. Either is
    // the report running.
    const char* noPrinter = "There are currently no printers installed on your system.\r\n\r\n"
                            "The report will not be printed.";
    // Both the main menu's command and the alarms view's own command must reach the report.
    for (QAction* command : {Main().Action("actAlarmReport"), View().actAlarmsReport}) {
        // Cleared per command so the comparison below sees only this trigger's messages.
        rig_.Notifier.Clear();
        const bool opened = WithModal<TfrmReportGenerateAlarms>(
            [&] { command->trigger(); }, [](TfrmReportGenerateAlarms& dialog) { dialog.reject(); });
        // Counts as warned only when exactly one message was shown and it is the no-printer text.
        const bool warned = rig_.Notifier.Texts() == std::vector<std::string>{noPrinter};
        EXPECT_TRUE(opened || warned) << command->text().toStdString() << " reached no report";
    }
}

// ---- The wizard from the window's commands ---------------------------------------------------

// Fills the wizard as its pages would: a metric value alarm on A's Data;CPU;Load above 50 for
// 2 seconds, high priority, one pop-up action.
void FillWizard(TfrmAddAlarm& wizard) {
    TAlarm& alarm = wizard.Alarm;
    alarm.Connections.Individual = true;
    alarm.Connections.ConnectionType = "Windows";
    alarm.Connections.Connections = {"A"};
    alarm.MetricRecord.Datasource = "T";
    alarm.MetricRecord.Dataset = "Data";
    alarm.MetricRecord.Object = "CPU";
    alarm.MetricRecord.Metric = "Load";
    alarm.MetricRecord.Instance = "N/A";
    alarm.Condition = TAlarmConditionType::GreaterThan;
    alarm.Value = 50;
    alarm.TimeBased = true;
    alarm.Time = MakeTimeSpan(2, tuSeconds);
    alarm.Priority = TAlarmPriority::High;
    alarm.Actions.Add(TAlarmActionKind::PopupMessage);
    // Both flags are set next to their fields, as picking time and priority on the pages would do,
    // before OK is clicked.
    wizard.TimeChosen = wizard.PriorityChosen = true;
    // Clicking OK closes the modal wizard, which lets WithModal's command() return.
    wizard.btnOK->click();
}

TEST_F(MainWindowWiring, TheEditMenusAddAndEditAlarmRunTheWizardAndSaveTheAlarmsFile) {
    Connect();
    Main().SelectTab(tabAlarms);
    // Selecting the alarms tab must leave the visual tab hidden, or the alarm commands would act
    // on another view.
    ASSERT_FALSE(Main().VisualTabShown());
    QAction* add = Main().Action("alarm:actAddMetricValueAlarm");
    ASSERT_TRUE(add->isEnabled());
    std::string caption;
    ASSERT_TRUE(WithModal<TfrmAddAlarm>([&] { add->trigger(); }, [&](TfrmAddAlarm& wizard) {
        caption = wizard.windowTitle().toStdString();
        FillWizard(wizard);
    }));
    EXPECT_EQ(caption, "Add Metric Value Alarm");
    ASSERT_EQ(View().Alarms().Count(), 1);
    const std::string file = rig_.Folder.File("Alarms.dat");
    // OK must both add the alarm and write Alarms.dat into the rig's folder; the saved text must
    // contain the metric name "Load".
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(saved.find("Load"), std::string::npos) << saved;

    // Edit Alarm opens the same wizard on it; Cancel changes nothing.
    QAction* edit = Main().Action("alarm:actEditAlarm");
    ASSERT_TRUE(edit->isEnabled());
    float shownValue = 0;
    ASSERT_TRUE(WithModal<TfrmAddAlarm>([&] { edit->trigger(); }, [&](TfrmAddAlarm& wizard) {
        caption = wizard.windowTitle().toStdString();
        // Records the value the wizard shows, which should be the 50 that FillWizard saved.
        shownValue = wizard.Alarm.Value;
        wizard.Alarm.Value = 60;
        wizard.btnOK->click();
    }));
    EXPECT_EQ(caption, "Edit Metric Value Alarm");
    EXPECT_EQ(shownValue, 50);
    // The edit goes through OK, so the stored alarm now holds 60, not 50.
    EXPECT_EQ(View().Alarms().Get(0)->Value, 60);

    // The alarms grid's pop-up menu runs the same commands.
    QAction* lost = View().pmAlarms->actions().value(1);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->text(), "Add Lost Connection Alarm...");
    ASSERT_TRUE(WithModal<TfrmAddAlarm>([&] { lost->trigger(); }, [&](TfrmAddAlarm& wizard) {
        caption = wizard.windowTitle().toStdString();
        // Reject plays the part of Cancel; the count check below makes sure it left no alarm
        // behind.
        wizard.reject();
    }));
    EXPECT_EQ(caption, "Add Lost Connection Alarm");
    EXPECT_EQ(View().Alarms().Count(), 1) << "Cancel left a new alarm";
}

// A component's "Add Alarm..." presets the wizard with its connection and metric, and the tab
// change it makes does not open the alarms hint beside the wizard.
TEST_F(MainWindowWiring, AComponentsAddAlarmPresetsItsMetricAndOpensNoHint) {
    // Turns the alarms hint setting on, so that the hint staying hidden during the wizard comes
    // from the component path and not from the setting.
    ChangeSettings([](TSettings& s) { s.GettingStarted_Alarms = true; });
    TLiveConnection& live = Connect();
    TVirtualTemplate& page = AddPackagePage(live);
    TComponentHolder& component = page.AddComponent();
    component.SetKind(ckText);
    // The component shows A's Load metric from datasource "T", which becomes the wizard's preset.
    MainWindowRig::ShowLoad(component, live, "T").DisplayName = "Load";
    Main().PageTrees().SetCurrentPage(&page);
    Main().RunModeMenu().ShowRunModeMenu(component, QPoint(10, 10));
    QMenu* menu = Main().findChild<QMenu*>("popComponentNonDesign");
    // Pump waits for the menu to become visible before its items are looked up.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return menu->isVisible(); }));
    QAction* addAlarm = menu->findChild<QAction*>("miAddAlarm");
    ASSERT_TRUE(addAlarm && addAlarm->isEnabled());
    // Hidden before the trigger so the pop-up is not left open under the modal wizard.
    menu->hide();

    TAlarm shown;
    // Starts true, so the hint check passes only if the answer actually ran and saw no visible
    // hint.
    bool hintShown = true;
    ASSERT_TRUE(WithModal<TfrmAddAlarm>([&] { addAlarm->trigger(); }, [&](TfrmAddAlarm& wizard) {
        shown.Assign(wizard.Alarm);
        auto* hint = Forms().Find<TfrmGettingStarted>();
        hintShown = hint && hint->isVisible();
        wizard.reject();
    }));
    // The preset path moved to the alarms tab, so the visual tab is no longer shown.
    EXPECT_EQ(Main().VisualTabShown(), false);
    EXPECT_FALSE(hintShown) << "the alarms hint opened beside the wizard";
    EXPECT_TRUE(Main().AlarmViewHint) << "the hint is back for the next tab change";
    EXPECT_EQ(shown.Kind, atMetricValue);
    EXPECT_TRUE(shown.Connections.Individual);
    EXPECT_EQ(shown.Connections.ConnectionType, "Windows");
    EXPECT_EQ(shown.Connections.Connections, std::vector<std::string>{"A"});
    EXPECT_EQ(shown.MetricRecord.Datasource, "T");
    EXPECT_EQ(shown.MetricRecord.Dataset, "Data");
    EXPECT_EQ(shown.MetricRecord.Object, "CPU");
    EXPECT_EQ(shown.MetricRecord.Metric, "Load");
    // The wizard was rejected, so no alarm was added.
    EXPECT_EQ(View().Alarms().Count(), 0);

    // The same tab change by the user shows the hint.
    Main().SelectTab(tabVisual);
    // The visual tab is selected first so that the next selection is a real change; the cleared
    // flag lets the hint show again.
    View().ClearHintShown();
    Main().SelectTab(tabAlarms);
    auto* hint = Forms().Find<TfrmGettingStarted>();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->HintKind, ghAlarms);
    // Closed so the hint window does not stay open after the test ends.
    hint->close();
}

} // namespace
} // namespace zt
