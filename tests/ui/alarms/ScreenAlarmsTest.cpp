// The alarms view, offscreen: the rows and texts of both grids from a fixture alarm list and
// log, the filters, the alarm and log commands with their confirmations, entries logged from
// another thread showing once the GUI thread serves its events, and the command rules.
#include "console/ui/alarms/ScreenAlarms.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/FakeHolder.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/Gallery.h"
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace zt {
namespace {

using test::FakeHolder;
using test::FakeNotifier;
using test::TempProgramFolder;

// Tests drive the alarms view through the fixture: the constructor sets program locks, registers
// two live "Pack" connections and a fake metric on the first, and only then builds the view, so
// the view starts with the program folder, locks and connections in place. Tests put alarms into
// the view's own list with AddAlarm and entries into its log with Log, then read the grids back
// through Cell, AlarmCell, LogCell and LogColumn. SavedAlarms reads the alarms file into a
// separate list, so persistence is checked apart from the view's memory. Three helper classes
// watch from outside: an event filter counts log-rebuild events, a model observer counts row
// changes, and a notifier port runs code while a confirmation is open. Every log entry is stamped
// with the fixed kTime, so date cells compare against DayNumberText(kTime).
constexpr TDateTime kTime = 45000.5;

// The defaults make an enabled, individual metric-value alarm on "Server A" for Pack Load of
// "_Total", greater than 90, high priority, triggering once with no actions; each case overrides
// only the fields it names through designated initializers.
struct TAlarmSpec {
    TAlarmType Kind = atMetricValue;
    bool Individual = true;
    std::vector<std::string> Connections = {"Server A"};
    std::string Type = "Pack";
    std::string Metric = "Load";
    std::string Instance = "_Total";
    TAlarmConditionType Condition = TAlarmConditionType::GreaterThan;
    float Value = 90;
    bool TimeBased = false;
    bool TriggerOnce = true;
    TAlarmPriority Priority = TAlarmPriority::High;
    std::vector<TAlarmActionKind> Actions{};
    bool Enabled = true;
};

// Counts the view's log rebuild events as they arrive.
class TLoggedEventCounter : public QObject {
public:
    int Count = 0;
    // Counts only the view's AlarmLoggedEvent type, and returning false lets every event go on to
    // the view, so counting does not change what the view does.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Type(TfrmScreenAlarms::AlarmLoggedEvent))
            ++Count;
        return false;
    }
};

// Program locks and folder, and two live connections of package "Pack": "Server A", whose one
// component (dataset "Dataset", object "Object") shows "Load" for instance "_Total", and
// "Server B", which shows nothing.
class ScreenAlarmsTest : public ::testing::Test {
protected:
    // The locks are set and both connections exist before the view is built, because building the
    // view loads the alarms file and fills its grids from what is live at that moment.
    ScreenAlarmsTest() {
        SetProgramLocks(&locks_);
        serverA_ = AddLive("Server A");
        AddLive("Server B");
        auto datasource = std::make_unique<TDatasourceConnection>("Server A");
        auto* holder = new FakeHolder(serverA_); // freed by its datasource connection
        // The metric is registered on Server A's datasource only, so Server B shows nothing, which
        // the "partly active" statuses depend on.
        holder->Register(*datasource);
        load_ = holder->AddMetric("Load", "_Total");
        load_->DisplayName = "Load";
        serverA_->AddDatasourceConnection(std::move(datasource));
        // The 1200 by 700 size is what the scroll bar test measures against: one alarm fits,
        // forty-one do not.
        view_ = std::make_unique<TfrmScreenAlarms>();
        view_->resize(1200, 700);
    }
    ~ScreenAlarmsTest() override {
        // The view is destroyed first, while the connections and locks it was built with still
        // exist; members are then destroyed in reverse declaration order, so program_ goes last.
        view_.reset();
        LiveConnections().Clear();
        SetProgramLocks(nullptr);
    }

    // The registry returned by LiveConnections() takes ownership; the raw pointer handed back
    // stays usable until the destructor clears that registry.
    static TLiveConnection* AddLive(const std::string& name) {
        auto live = std::make_unique<TLiveConnection>(name);
        live->PackageName = "Pack";
        TLiveConnection* raw = live.get();
        LiveConnections().Add(std::move(live));
        return raw;
    }

    // Holds a TAlarmListHold for all the writes and returns a reference into the view's list; the
    // hold is released on return, so a caller that takes its own hold afterwards never nests the
    // two.
    TAlarm& AddAlarm(const TAlarmSpec& spec) {
        TAlarmListHold hold;
        TAlarm& alarm = *view_->Alarms().Get(view_->Alarms().Add());
        alarm.Kind = spec.Kind;
        alarm.Connections.Individual = spec.Individual;
        alarm.Connections.Connections = spec.Connections;
        alarm.Connections.ConnectionType = spec.Type;
        // The record's first field is left empty and its suffix is "%", which is why the grid
        // shows conditions such as "Greater than 90%".
        alarm.MetricRecord = {"", "Dataset", "Object", spec.Metric, spec.Instance, "%"};
        alarm.Condition = spec.Condition;
        alarm.Value = spec.Value;
        alarm.TimeBased = spec.TimeBased;
        // Every alarm gets a five-minute time span, which appears as "5 minutes" only for
        // time-based alarms.
        alarm.Time = MakeTimeSpan(5, tuMinutes);
        alarm.TriggerOnce = spec.TriggerOnce;
        alarm.Priority = spec.Priority;
        alarm.Enabled = spec.Enabled;
        for (TAlarmActionKind kind : spec.Actions)
            alarm.Actions.Add(kind);
        return alarm;
    }

    // Logs one entry of the priority on a connection that is not live (nothing is queued).
    int Log(const std::string& message, TAlarmPriority priority, TMetric* metric = nullptr) {
        // The local alarm only lends its priority to the entry; the index returned is the entry's
        // slot in the log, which tests pass to Delete.
        TAlarm alarm;
        alarm.Priority = priority;
        return view_->AlarmLog().Add("Elsewhere", message, &alarm, metric, kTime);
    }

    // An absent item reads as an empty string, so cells that were never filled compare equal to
    // "".
    static std::string Cell(const QTableWidget* grid, int row, int column) {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text().toStdString() : std::string();
    }
    std::string AlarmCell(int row, int column) const {
        return Cell(view_->asgAlarmsSettings, row, column);
    }
    std::string LogCell(int row, int column) const { return Cell(view_->asgAlarmLog, row, column); }
    // Reads rows top to bottom, so the vector follows the display order; in this view that means
    // newest entry first.
    std::vector<std::string> LogColumn(int column) const {
        std::vector<std::string> texts;
        for (int row = 0; row < view_->asgAlarmLog->rowCount(); ++row)
            texts.push_back(LogCell(row, column));
        return texts;
    }

    // The grids lay their rows and scroll bars out in events of their own (a zero timer, posted
    // layout requests); a few rounds of the event loop serve them all.
    static void Settle() {
        for (int round = 0; round < 5; ++round)
            QApplication::processEvents();
    }

    // Loads a fresh TAlarms from the alarms file, so a check passes only if the view actually
    // saved, not just changed its own list.
    static std::unique_ptr<TAlarms> SavedAlarms() {
        auto saved = std::make_unique<TAlarms>();
        saved->Load();
        return saved;
    }

    // Declared first, so the temporary program folder exists before the constructor body and
    // outlives every other member.
    TempProgramFolder program_;
    ProgramLocks locks_;
    // Records every box shown, with its kind and text, and gives the answer queued by AnswerNext
    // to the next confirmation.
    FakeNotifier notifier_;
    TLiveConnection* serverA_ = nullptr;
    TMetric* load_ = nullptr;
    std::unique_ptr<TfrmScreenAlarms> view_;
};

// ---- Alarms grid ---------------------------------------------------------------------------

TEST_F(ScreenAlarmsTest, WithoutAlarmsOrEntriesBothGridsSayTheyAreEmpty) {
    // False asks for no getting-started hint; with no alarms and no entries each grid shows one
    // placeholder row, and the log's index column stays hidden.
    view_->RefreshAlarmsView(false);
    ASSERT_EQ(view_->asgAlarmsSettings->rowCount(), 1);
    EXPECT_EQ(AlarmCell(0, 0), "<No alarms>");
    EXPECT_EQ(AlarmCell(0, 1), "");
    EXPECT_EQ(view_->asgAlarmsSettings->horizontalHeaderItem(7)->text(), "Status");
    ASSERT_EQ(view_->asgAlarmLog->rowCount(), 1);
    EXPECT_EQ(LogCell(0, 0), "<No entries>");
    EXPECT_TRUE(view_->asgAlarmLog->isColumnHidden(TfrmScreenAlarms::colIndex));
    EXPECT_EQ(view_->LogTitle(), "Alarms Log");
}

TEST_F(ScreenAlarmsTest, RowsShowEachAlarmsTexts) {
    using A = TAlarmActionKind;
    struct Case {
        TAlarmSpec Spec;
        std::vector<std::string> Cells; // the eight columns
    };
    // The shared start of the two statuses for a metric that no selected or active connection
    // provides.
    const std::string all = "Enabled but inactive: This metric is not available for all the ";
    // Worked cases: "Gone" and "Lost" are not live, so they are greyed in #D6D6D6; actions RunExe,
    // SendEmail and PopupMessage become pictures idx:3, idx:4 and idx:5, each followed by a space;
    // 0.1f widened to double prints as 0.100000001490116; an instance of "N/A" drops the
    // "(instance)" part; and Server B lacks Load, which makes the whole-package and two-server
    // alarms only partly active.
    const Case cases[] = {
        {{.Connections = {"Server A", "Gone"}, .TimeBased = true,
          .Priority = TAlarmPriority::Medium, .Actions = {A::RunExe, A::SendEmail}},
         {"Metric Value Alarm", "Server A, <font color=\"#D6D6D6\">Gone</font>",
          "Object/Load (_Total)", "Greater than 90%", "5 minutes (trigger once)", "Medium",
          "<IMG SRC=\"idx:3\" ALIGN=\"center\"> <IMG SRC=\"idx:4\" ALIGN=\"center\"> ",
          "Enabled and active"}},
        {{.Kind = atLostConnection, .Individual = false, .Actions = {A::PopupMessage}},
         {"Lost Connection Alarm", "All active Pack connections", "N/A", "N/A", "N/A", "High",
          "<IMG SRC=\"idx:5\" ALIGN=\"center\"> ", "Enabled and active"}},
        {{.Kind = atRestoredConnection, .Connections = {"Gone"}, .Priority = TAlarmPriority::Low},
         {"Restored Connection Alarm", "<font color=\"#D6D6D6\">Gone</font>", "N/A", "N/A", "N/A",
          "Low", "None", "Enabled but inactive: The selected connection is not currently active."}},
        {{.Kind = atRestoredConnection, .Connections = {"Gone", "Lost"}},
         {"Restored Connection Alarm",
          "<font color=\"#D6D6D6\">Gone</font>, <font color=\"#D6D6D6\">Lost</font>", "N/A", "N/A",
          "N/A", "High", "None",
          "Enabled but inactive: None of the selected connections are currently active."}},
        {{.Individual = false, .Type = "Other", .Instance = "N/A",
          .Condition = TAlarmConditionType::NotSet, .Value = 0.1f, .TriggerOnce = false},
         {"Metric Value Alarm", "All active Other connections", "Object/Load", "0.100000001490116%",
          "Trigger immediately", "High", "None",
          "Enabled but inactive: No Other connections are currently active."}},
        {{.Metric = "Missing", .Condition = TAlarmConditionType::LessThanOrEqualTo},
         {"Metric Value Alarm", "Server A", "Object/Missing (_Total)", "Less than or equal to 90%",
          "Trigger immediately (once only)", "High", "None",
          all + "selected active connection(s)."}},
        {{.Individual = false, .Metric = "Missing"},
         {"Metric Value Alarm", "All active Pack connections", "Object/Missing (_Total)",
          "Greater than 90%", "Trigger immediately (once only)", "High", "None",
          all + "active Pack connections."}},
        {{.Individual = false},
         {"Metric Value Alarm", "All active Pack connections", "Object/Load (_Total)",
          "Greater than 90%", "Trigger immediately (once only)", "High", "None",
          "Enabled but partly active: This metric is not available for active connection(s) "
          "Server B."}},
        {{.Connections = {"Server A", "Server B"}, .TimeBased = true, .TriggerOnce = false},
         {"Metric Value Alarm", "Server A, Server B", "Object/Load (_Total)", "Greater than 90%",
          "5 minutes", "High", "None",
          "Enabled but partly active: This metric is not available for active connection(s) "
          "Server B."}},
        {{.Enabled = false},
         {"Metric Value Alarm", "Server A", "Object/Load (_Total)", "Greater than 90%",
          "Trigger immediately (once only)", "High", "None", "Disabled"}},
    };
    // Alarms are listed in the order added, so row n of the grid matches cases[n].
    for (const Case& c : cases)
        AddAlarm(c.Spec);
    view_->FillAlarmsGrid(-1);
    ASSERT_EQ(view_->asgAlarmsSettings->rowCount(), static_cast<int>(std::size(cases)));
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        for (int column = 0; column < TfrmScreenAlarms::AlarmColumnCount; ++column)
            EXPECT_EQ(AlarmCell(row, column), cases[row].Cells[static_cast<size_t>(column)])
                << "column " << column;
        // Only the first cell's foreground is checked: white for enabled alarms, the grey #D6D6D6
        // for disabled ones.
        const QColor expected = cases[row].Spec.Enabled ? QColor(Qt::white) : QColor(0xD6, 0xD6, 0xD6);
        EXPECT_EQ(view_->asgAlarmsSettings->item(row, 0)->foreground().color(), expected);
    }
    EXPECT_FALSE(view_->grab().isNull()); // the cells' HTML renders, pictures made on the way
}

// What is drawn, not only what the items hold: unselected rows show light text on the black
// grid (a style sheet set beside a palette once left them white on white), the selected one too.
// Neither grid shows a scroll bar while all it holds is in sight; the alarms grid's columns
// take the grid's width (the last one what the others leave), and enough alarms to pass its
// bottom bring the vertical bar.
TEST_F(ScreenAlarmsTest, ScrollBarsShowOnlyWhenThereIsSomethingToScroll) {
    // One alarm and one entry both fit in the 1200 by 700 view, so neither grid has anything to
    // scroll.
    AddAlarm({});
    Log("one entry", TAlarmPriority::High);
    view_->show();
    view_->RefreshAlarmsView(false);
    Settle();
    for (QTableWidget* grid : {view_->asgAlarmsSettings, view_->asgAlarmLog})
        for (QScrollBar* bar : {grid->horizontalScrollBar(), grid->verticalScrollBar()})
            EXPECT_FALSE(bar->isVisible()) << grid->objectName().toStdString() << " "
                                           << (bar == grid->horizontalScrollBar() ? "horizontal" : "vertical");
    QHeaderView* header = view_->asgAlarmsSettings->horizontalHeader();
    // The header spans exactly the viewport's width, so the columns neither leave a gap nor push
    // out a horizontal bar.
    EXPECT_EQ(header->length(), view_->asgAlarmsSettings->viewport()->width());

    // Forty more alarms, forty-one in all, pass the grid's bottom at this height and bring the
    // vertical bar while the width stays the same.
    for (int i = 0; i < 40; ++i)
        AddAlarm({});
    view_->FillAlarmsGrid(-1);
    Settle();
    EXPECT_TRUE(view_->asgAlarmsSettings->verticalScrollBar()->isVisible());
    EXPECT_FALSE(view_->asgAlarmsSettings->horizontalScrollBar()->isVisible());
}

TEST_F(ScreenAlarmsTest, UnselectedRowsShowTheirTextOnTheBlackGrid) {
    AddAlarm({});
    AddAlarm({.Enabled = false});
    // Rows are enabled, disabled and lost-connection; the disabled row 1 is the one selected, so
    // its grey text is also drawn on the highlight.
    AddAlarm({.Kind = atLostConnection, .Individual = false});
    view_->resize(1000, 560);
    view_->show();
    view_->RefreshAlarmsView(false);
    QTableWidget* grid = view_->asgAlarmsSettings;
    grid->setCurrentCell(1, 0);
    QApplication::processEvents();
    // Keeps a picture of the view in the test gallery.
    test::SaveForGallery(*view_, "alarms-view");
    // The viewport is grabbed as an image so the test counts drawn pixels rather than item
    // properties.
    const QImage image = grid->viewport()->grab().toImage();
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Each row's region spans columns 0 to 2 and is clipped to the image, so rows drawn past
        // the bottom are not read outside it.
        QRect cells = grid->visualItemRect(grid->item(row, 0));
        cells = cells.united(grid->visualItemRect(grid->item(row, 2))).intersected(image.rect());
        int light = 0, dark = 0;
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            for (int x = cells.left(); x <= cells.right(); ++x) {
                // Grey above 150 counts as light text and below 60 as dark background; more than
                // 20 light pixels means text was drawn.
                const int grey = qGray(image.pixel(x, y));
                light += grey > 150;
                dark += grey < 60;
            }
        EXPECT_GT(light, 20) << "row " << row << ": no text drawn";
        // The selected row is left out of the dark check because its background is the highlight,
        // not the black grid.
        if (row != 1) {
            EXPECT_GT(dark, light) << "row " << row << ": not on black";
        }
    }
}

// "<b>x</b>" is not a live connection, so it is greyed, and its brackets are escaped so the cell
// shows them as text instead of making the x bold.
TEST_F(ScreenAlarmsTest, OutsideTextInCellsIsEscaped) {
    TAlarmSpec spec;
    spec.Connections = {"<b>x</b>"};
    AddAlarm(spec);
    view_->FillAlarmsGrid(-1);
    EXPECT_EQ(AlarmCell(0, 1), "<font color=\"#D6D6D6\">&lt;b&gt;x&lt;/b&gt;</font>");
}

TEST_F(ScreenAlarmsTest, AlarmOfAPackageNotInstalledShowsWithoutSuffix) {
    // Two alarms, one of type "Pack" and one with an empty type, each with its suffix cleared
    // afterwards under a hold of its own.
    for (const std::string& type : {std::string("Pack"), std::string()}) {
        TAlarm& alarm = AddAlarm({.Type = type});
        TAlarmListHold hold;
        alarm.MetricRecord.Suffix.clear();
    }
    view_->FillAlarmsGrid(-1);
    for (int row : {0, 1}) {
        // With no suffix the condition shows as "Greater than 90", and the empty datasource is
        // left as it was.
        EXPECT_EQ(AlarmCell(row, TfrmScreenAlarms::colCondition), "Greater than 90");
        EXPECT_EQ(view_->Alarms().Get(row)->MetricRecord.Datasource, "");
    }
}

TEST_F(ScreenAlarmsTest, AlarmsFileIsLoadedAtCreation) {
    {
        TAlarms alarms;
        TAlarm& alarm = *alarms.Get(alarms.Add());
        alarm.Kind = atLostConnection;
        alarm.Connections.Connections = {"Server A"};
        alarms.Save();
    }
    TfrmScreenAlarms view;
    EXPECT_EQ(view.Alarms().Count(), 1);
    EXPECT_EQ(Cell(view.asgAlarmsSettings, 0, 0), "Lost Connection Alarm");
    EXPECT_TRUE(notifier_.Boxes().empty());
}

TEST_F(ScreenAlarmsTest, DamagedAlarmsFileIsReportedAndTheViewStillComes) {
    // A truncated document makes the file damaged; the box must name the file, say it is damaged
    // and say where it was kept, and the view still comes up with an empty grid.
    program_.WriteFile("Alarms.dat", "<ALARMS><ALARM");
    TfrmScreenAlarms view;
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(notifier_.Boxes()[0].Text.rfind("The alarms file \"" + program_.File("Alarms.dat") + "\" is damaged: ", 0),
              0u)
        << notifier_.Boxes()[0].Text;
    EXPECT_NE(notifier_.Boxes()[0].Text.find("It was kept as \"" + program_.File("Alarms.dat.bad") + "\"."),
              std::string::npos);
    EXPECT_EQ(Cell(view.asgAlarmsSettings, 0, 0), "<No alarms>");
}

TEST_F(ScreenAlarmsTest, UnreadableAlarmsFileIsReportedWithWhereItWasKeptAndNotOverwritten) {
    // A directory stands where the file should be, so opening succeeds but reading fails, which
    // gives the "cannot be read" message.
    std::filesystem::create_directory(program_.File("Alarms.dat")); // opens, but reads fail
    TfrmScreenAlarms view;
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(notifier_.Boxes()[0].Text.rfind("The alarms file \"" + program_.File("Alarms.dat") + "\" cannot be read: ", 0),
              0u)
        << notifier_.Boxes()[0].Text;
    EXPECT_NE(notifier_.Boxes()[0].Text.find("It was kept as \"" + program_.File("Alarms.dat.bad") + "\"."),
              std::string::npos)
        << notifier_.Boxes()[0].Text;
    // The wizard stub accepts at once, so adding an alarm saves the list; afterwards the kept
    // ".bad" is still a directory, proving the save wrote a new file rather than over the kept
    // one.
    view.RunAlarmWizard = [](TAlarm&, const TAlarmWizardRequest&) { return true; };
    view.AddAlarmOfType(atLostConnection); // saves
    EXPECT_TRUE(std::filesystem::is_directory(program_.File("Alarms.dat.bad")));
    EXPECT_EQ(SavedAlarms()->Count(), 1);
}

// ---- Alarm commands ------------------------------------------------------------------------

TEST_F(ScreenAlarmsTest, AlarmEnabledTogglesRowColourStatusAndFileButKeepsTriggerOnceState) {
    TAlarm& alarm = AddAlarm({});
    {
        TAlarmListHold hold;
        // Gives the alarm a status entry under key 7 that has fired, so the test can check that
        // toggling Enabled twice does not reset it.
        alarm.StatusList.Add(7, true, false, kTime);
    }
    view_->FillAlarmsGrid(-1);
    view_->ToggleAlarmEnabled();
    EXPECT_FALSE(alarm.Enabled);
    EXPECT_FALSE(view_->actAlarmEnabled->isChecked());
    EXPECT_EQ(AlarmCell(0, 7), "Disabled");
    EXPECT_EQ(view_->asgAlarmsSettings->item(0, 0)->foreground().color(), QColor(0xD6, 0xD6, 0xD6));
    // The grid palette's highlighted text follows the selected alarm, so a disabled alarm stays
    // grey even when selected.
    EXPECT_EQ(view_->asgAlarmsSettings->palette().color(QPalette::HighlightedText),
              QColor(0xD6, 0xD6, 0xD6));
    EXPECT_FALSE(SavedAlarms()->Get(0)->Enabled);

    view_->ToggleAlarmEnabled();
    EXPECT_TRUE(alarm.Enabled);
    EXPECT_TRUE(view_->actAlarmEnabled->isChecked());
    EXPECT_EQ(AlarmCell(0, 7), "Enabled and active");
    EXPECT_EQ(view_->asgAlarmsSettings->item(0, 0)->foreground().color(), QColor(Qt::white));
    EXPECT_EQ(view_->asgAlarmsSettings->palette().color(QPalette::HighlightedText), QColor(Qt::white));
    ASSERT_NE(alarm.StatusList.Find(7), nullptr);
    EXPECT_TRUE(alarm.StatusList.Find(7)->Fired);
    EXPECT_TRUE(SavedAlarms()->Get(0)->Enabled);
    EXPECT_TRUE(notifier_.Boxes().empty());
}

TEST_F(ScreenAlarmsTest, DeleteAlarmAsksAndOnYesLeavesItsMetricsAndSaves) {
    // A low-priority metric alarm and a lost-connection alarm; linking the Load metric gives it
    // exactly one alarm, the metric one.
    AddAlarm({.Priority = TAlarmPriority::Low});
    AddAlarm({.Kind = atLostConnection});
    view_->Engine().LinkMetricAlarms(*load_);
    ASSERT_EQ(load_->Alarms.size(), 1u);
    view_->FillAlarmsGrid(-1);
    view_->asgAlarmsSettings->setCurrentCell(0, 0);

    // The first confirmation is answered No and nothing is deleted; the next is answered Yes and
    // removes the selected first row, unlinks the metric and saves.
    notifier_.AnswerNext(TBoxAnswer::No);
    view_->DeleteAlarm();
    EXPECT_EQ(view_->Alarms().Count(), 2);

    view_->DeleteAlarm();
    EXPECT_EQ(notifier_.Texts(),
              std::vector<std::string>(2, "Are you sure you want to delete this alarm?"));
    EXPECT_EQ(notifier_.Boxes()[1].Kind, TBoxKind::Confirmation);
    ASSERT_EQ(view_->Alarms().Count(), 1);
    EXPECT_TRUE(load_->Alarms.empty());
    EXPECT_EQ(AlarmCell(0, 0), "Lost Connection Alarm");
    EXPECT_EQ(view_->asgAlarmsSettings->rowCount(), 1);
    EXPECT_EQ(SavedAlarms()->Count(), 1);

    // Deleting the last alarm leaves the placeholder row and disables editing, and the saved file
    // then holds no alarms.
    view_->DeleteAlarm();
    EXPECT_EQ(AlarmCell(0, 0), "<No alarms>");
    EXPECT_FALSE(view_->actEditAlarm->isEnabled());
    EXPECT_EQ(SavedAlarms()->Count(), 0);
}

TEST_F(ScreenAlarmsTest, AddRunsTheWizardWithTheKindsCaptionAndKeepsTheAlarmOnlyOnOk) {
    struct Case {
        TAlarmType Kind;
        std::string Caption;
        TAlarmType Stored;
    };
    // Adding from a widget asks for a plain metric-value alarm but fills its metric from the
    // preset; the other kinds are stored as asked.
    const Case cases[] = {{atMetricValue, "Add Metric Value Alarm", atMetricValue},
                          {atMetricValueFromWidget, "Add Metric Value Alarm", atMetricValue},
                          {atLostConnection, "Add Lost Connection Alarm", atLostConnection},
                          {atRestoredConnection, "Add Restored Connection Alarm", atRestoredConnection}};
    TWidgetAlarmPreset preset;
    preset.Connections.Individual = true;
    preset.Connections.ConnectionType = "Pack";
    preset.Connections.Connections = {"Server A"};
    preset.Metric = {"DS", "Dataset", "Object", "Load", "_Total", "%"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        // Each kind is cancelled once and then accepted once, so before rises by one per kind: 0,
        // 1, 2 and 3.
        for (bool ok : {false, true}) {
            const int before = view_->Alarms().Count();
            TAlarmWizardRequest seen;
            TAlarm seenAlarm;
            // While the wizard runs, the new alarm is already in the list; cancelling takes it out
            // again, and accepting keeps it with the priority the wizard set.
            view_->RunAlarmWizard = [&](TAlarm& working, const TAlarmWizardRequest& request) {
                seen = request;
                seenAlarm.Assign(working);
                EXPECT_EQ(view_->Alarms().Count(), before + 1); // the new alarm is listed
                working.Priority = TAlarmPriority::Medium;
                return ok;
            };
            view_->AddAlarmOfType(c.Kind, &preset);
            EXPECT_TRUE(seen.Adding);
            EXPECT_EQ(seen.Caption, c.Caption);
            EXPECT_EQ(seen.FromWidget, c.Kind == atMetricValueFromWidget);
            EXPECT_EQ(seenAlarm.Kind, c.Stored);
            EXPECT_EQ(seenAlarm.MetricRecord.Metric, c.Kind == atMetricValueFromWidget ? "Load" : "");
            if (!ok) {
                EXPECT_EQ(view_->Alarms().Count(), before);
                continue;
            }
            ASSERT_EQ(view_->Alarms().Count(), before + 1);
            const TAlarm& added = *view_->Alarms().Get(before);
            EXPECT_EQ(added.Kind, c.Stored);
            EXPECT_EQ(added.Priority, TAlarmPriority::Medium);
            EXPECT_EQ(added.Owner, &view_->Alarms());
            // An accepted alarm becomes the current row, its priority shows in column 5, and it is
            // saved.
            EXPECT_EQ(view_->asgAlarmsSettings->currentRow(), before);
            EXPECT_EQ(AlarmCell(before, 5), "Medium");
            EXPECT_EQ(SavedAlarms()->Count(), before + 1);
        }
    }
}

TEST_F(ScreenAlarmsTest, EditCopiesTheResultBackKeepsStateClearsFiredAndRelinksMetrics) {
    // A disabled alarm with a fired status and a metric already marked as linked, so the edit can
    // be seen keeping Enabled, clearing Fired and dropping the links.
    TAlarm& alarm = AddAlarm({.Enabled = false});
    {
        TAlarmListHold hold;
        alarm.StatusList.Add(7, true, true, kTime);
        load_->AlarmsLinked = true;
    }
    view_->Engine().LinkMetricAlarms(*load_);
    ASSERT_EQ(alarm.LinkedMetrics.size(), 1u);
    view_->FillAlarmsGrid(-1);

    TAlarmWizardRequest seen;
    view_->RunAlarmWizard = [&](TAlarm& working, const TAlarmWizardRequest& request) {
        seen = request;
        working.Condition = TAlarmConditionType::LessThan;
        working.Value = 5;
        return true;
    };
    // The wizard turns "Greater than 90" into "Less than 5"; after copying back, the grid shows
    // "Less than 5%" and the file holds the new condition.
    view_->EditAlarm();
    EXPECT_FALSE(seen.Adding);
    EXPECT_EQ(seen.Caption, "Edit Metric Value Alarm");
    EXPECT_EQ(alarm.Condition, TAlarmConditionType::LessThan);
    EXPECT_FALSE(alarm.Enabled);
    ASSERT_EQ(alarm.StatusList.Count(), 1);
    EXPECT_FALSE(alarm.StatusList.Get(0)->Fired);
    EXPECT_TRUE(alarm.LinkedMetrics.empty());
    EXPECT_TRUE(load_->Alarms.empty());
    EXPECT_FALSE(load_->AlarmsLinked); // links again at its next value
    EXPECT_EQ(AlarmCell(0, 3), "Less than 5%");
    EXPECT_EQ(SavedAlarms()->Get(0)->Condition, TAlarmConditionType::LessThan);

    // The lost-connection alarm is row 1; its priority is changed straight in the list after
    // filling, and a cancelled wizard must not overwrite it.
    TAlarm& lost = AddAlarm({.Kind = atLostConnection});
    view_->FillAlarmsGrid(-1);
    view_->asgAlarmsSettings->setCurrentCell(1, 0);
    view_->RunAlarmWizard = [&](TAlarm&, const TAlarmWizardRequest& request) {
        seen = request;
        return false;
    };
    lost.Priority = TAlarmPriority::Low;
    view_->EditAlarm();
    EXPECT_EQ(seen.Caption, "Edit Lost Connection Alarm");
    EXPECT_EQ(lost.Priority, TAlarmPriority::Low);
}

TEST_F(ScreenAlarmsTest, CommandsFollowTheTabTheAlarmsAndTheLog) {
    bool tabShown = false;
    // The view asks this callback whether its tab is shown; with the tab hidden, adding and the
    // log filters are disabled while the report stays enabled.
    view_->AlarmsTabShown = [&] { return tabShown; };
    view_->UpdateActions();
    EXPECT_FALSE(view_->actAddMetricValueAlarm->isEnabled());
    EXPECT_FALSE(view_->actViewPriorityLow->isEnabled());
    EXPECT_TRUE(view_->actAlarmsReport->isEnabled());

    tabShown = true;
    view_->UpdateActions();
    // With the tab shown but the list and log empty, adding is enabled while editing and deleting
    // an entry are not.
    EXPECT_TRUE(view_->actAddLostConnectionAlarm->isEnabled());
    EXPECT_TRUE(view_->actViewHistory->isEnabled());
    EXPECT_FALSE(view_->actEditAlarm->isEnabled());
    EXPECT_FALSE(view_->actDeleteEntry->isEnabled());

    AddAlarm({});
    const int index = Log("Fired", TAlarmPriority::Low);
    view_->UpdateActions();
    EXPECT_TRUE(view_->actDeleteAlarm->isEnabled());
    EXPECT_TRUE(view_->actDeleteAllEntries->isEnabled());

    // Deleting the only entry keeps its slot, and Delete Entry stays enabled because the slot
    // count is still one; pressing it then gives the "no entries" box seen in the deletion test.
    view_->AlarmLog().Delete(index); // the slot stays
    view_->UpdateActions();
    EXPECT_TRUE(view_->actDeleteEntry->isEnabled());
}

TEST_F(ScreenAlarmsTest, GettingStartedHintShowsOnceUntilReshownAndOnlyWhenTheSettingSaysSo) {
    int shown = 0;
    view_->ShowGettingStartedHint = [&] { ++shown; };
    // False never shows the hint; the first true shows it and the second does not, because the
    // view remembers it was shown.
    view_->RefreshAlarmsView(false);
    EXPECT_EQ(shown, 0);
    view_->RefreshAlarmsView(true);
    view_->RefreshAlarmsView(true);
    EXPECT_EQ(shown, 1);
    // After the flag is cleared, the setting alone decides: off shows nothing, and on shows the
    // hint once more.
    view_->ClearHintShown();
    ChangeSettings([](TSettings& settings) { settings.GettingStarted_Alarms = false; });
    view_->RefreshAlarmsView(true);
    EXPECT_EQ(shown, 1);
    ChangeSettings([](TSettings& settings) { settings.GettingStarted_Alarms = true; });
    view_->RefreshAlarmsView(true);
    EXPECT_EQ(shown, 2);
}

// ---- Alarm log -----------------------------------------------------------------------------

TEST_F(ScreenAlarmsTest, LogShowsNewestFirstAndEachFilterOnlyItsPriority) {
    // Slots 0 to 3 hold low, high, the deleted high and medium; deleting slot 2 leaves indexes
    // "3", "1" and "0", newest first, so log indexes are not renumbered.
    Log("low one", TAlarmPriority::Low);
    Log("high one", TAlarmPriority::High);
    const int deleted = Log("gone", TAlarmPriority::High);
    Log("medium one", TAlarmPriority::Medium);
    view_->AlarmLog().Delete(deleted);
    struct Case {
        TLogFilter Filter;
        std::vector<std::string> Messages;
        std::vector<std::string> Indexes;
        std::string Title;
    };
    const Case cases[] = {
        {TLogFilter::All, {"medium one", "high one", "low one"}, {"3", "1", "0"}, "Alarms Log"},
        {TLogFilter::Low, {"low one"}, {"0"}, "Alarms Log (Showing low priority alarms)"},
        {TLogFilter::Medium, {"medium one"}, {"3"}, "Alarms Log (Showing medium priority alarms)"},
        {TLogFilter::High, {"high one"}, {"1"}, "Alarms Log (Showing high priority alarms)"},
    };
    for (const Case& c : cases) {
        view_->SetLogFilter(c.Filter);
        EXPECT_EQ(LogColumn(TfrmScreenAlarms::colDescription), c.Messages);
        EXPECT_EQ(LogColumn(TfrmScreenAlarms::colIndex), c.Indexes);
        EXPECT_EQ(view_->LogTitle().toStdString(), c.Title);
    }
    // The last filter chosen was High, so only its action is checked.
    EXPECT_TRUE(view_->actViewPriorityHigh->isChecked());
    EXPECT_FALSE(view_->actViewPriorityAll->isChecked());
    view_->SetLogFilter(TLogFilter::All);
    EXPECT_EQ(LogColumn(TfrmScreenAlarms::colLogPriority),
              (std::vector<std::string>{"Medium", "High", "Low"}));
    EXPECT_EQ(LogColumn(TfrmScreenAlarms::colConnection), std::vector<std::string>(3, "Elsewhere"));
    EXPECT_EQ(LogCell(0, TfrmScreenAlarms::colDateTime), DayNumberText(kTime));
    view_->asgAlarmLog->setCurrentCell(1, 0);
    EXPECT_FALSE(view_->grab().isNull()); // the times render as dates
}

TEST_F(ScreenAlarmsTest, EmptyFilterSaysWhichEntriesAreMissing) {
    Log("high one", TAlarmPriority::High);
    // A filter with no entries names its own priority in the placeholder row.
    const std::pair<TLogFilter, std::string> cases[] = {
        {TLogFilter::Low, "<No low priority entries>"},
        {TLogFilter::Medium, "<No medium priority entries>"}};
    for (const auto& [filter, text] : cases) {
        view_->SetLogFilter(filter);
        ASSERT_EQ(view_->asgAlarmLog->rowCount(), 1);
        EXPECT_EQ(LogCell(0, 0), text);
    }
    view_->SetLogFilter(TLogFilter::High);
    // Clearing the log and rebuilding under the High filter gives the high placeholder.
    view_->AlarmLog().Clear();
    view_->RebuildAlarmLog();
    EXPECT_EQ(LogCell(0, 0), "<No high priority entries>");
}

TEST_F(ScreenAlarmsTest, EntriesLoggedByAnotherThreadShowOnceTheGuiThreadServesEvents) {
    // The counter sees only events sent to the view, since sendPostedEvents below is given the
    // view as receiver.
    TLoggedEventCounter counter;
    view_->installEventFilter(&counter);
    view_->RebuildAlarmLog();
    view_->asgAlarmLog->setCurrentCell(0, 0);
    // The worker thread's Log only posts an event; the grid keeps its placeholder until the GUI
    // thread delivers it.
    std::thread([&] { Log("from a refresh thread", TAlarmPriority::Low); }).join();
    EXPECT_EQ(LogCell(0, 0), "<No entries>"); // nothing touched the grid from the worker
    QCoreApplication::sendPostedEvents(view_.get());
    EXPECT_EQ(counter.Count, 1);
    ASSERT_EQ(view_->asgAlarmLog->rowCount(), 1);
    EXPECT_EQ(LogCell(0, TfrmScreenAlarms::colDescription), "from a refresh thread");
    EXPECT_EQ(view_->asgAlarmLog->currentRow(), 0);

    // Under the High filter a low entry posts no event at all, so the count stays 1 and the
    // placeholder stays.
    view_->SetLogFilter(TLogFilter::High);
    std::thread([&] { Log("low again", TAlarmPriority::Low); }).join();
    QCoreApplication::sendPostedEvents(view_.get());
    EXPECT_EQ(counter.Count, 1); // the high filter does not show it: nothing was posted
    EXPECT_EQ(LogCell(0, 0), "<No high priority entries>");

    std::thread([&] { Log("high", TAlarmPriority::High); }).join();
    QCoreApplication::sendPostedEvents(view_.get());
    EXPECT_EQ(counter.Count, 2);
    EXPECT_EQ(LogCell(0, TfrmScreenAlarms::colDescription), "high");
    view_->removeEventFilter(&counter);
}

// What the log grid's model went through: a rebuild removes every row and writes them again.
class TGridChanges : public QObject {
public:
    // A model reset counts as a removal as well, so a full rebuild shows up as one or more
    // removals.
    int Removals = 0, Insertions = 0, InsertedRows = 0;
    explicit TGridChanges(QAbstractItemModel* model) {
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { ++Removals; });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { ++Removals; });
        // Inserted rows are summed from each range: rows 0 to 99 in one signal add 100.
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
            ++Insertions;
            InsertedRows += last - first + 1;
        });
    }
};

// A refresh cycle in which an "<All Instances>" alarm fires for a hundred processes.
TEST_F(ScreenAlarmsTest, ABurstOfEntriesIsOneUpdateThatAddsOnlyItsRowsAndAHiddenTabCostsNothing) {
    // A hundred low entries logged from a worker thread, named "name 0" to "name 99" in logging
    // order.
    auto logBurst = [this](const std::string& name) {
        std::thread([&] {
            for (int i = 0; i < 100; ++i)
                Log(name + " " + std::to_string(i), TAlarmPriority::Low);
        }).join();
    };
    // Two hundred medium entries fill slots 0 to 199; their posted events are dropped before the
    // refresh, which shows them all, so none arrives later.
    for (int i = 0; i < 200; ++i)
        Log("old " + std::to_string(i), TAlarmPriority::Medium);
    QCoreApplication::removePostedEvents(view_.get(), TfrmScreenAlarms::AlarmLoggedEvent);
    bool tabShown = true;
    view_->AlarmsTabShown = [&] { return tabShown; };
    view_->RefreshAlarmsView(false);
    view_->asgAlarmLog->setCurrentCell(3, 0);
    TLoggedEventCounter events;
    view_->installEventFilter(&events);
    TGridChanges changes(view_->asgAlarmLog->model());

    // The burst brings one event and one insertion of 100 rows at the top, leaving the 200 old
    // rows untouched; "burst 0" lands in slot 200.
    logBurst("burst");
    QCoreApplication::sendPostedEvents(view_.get());
    EXPECT_EQ(events.Count, 1);
    EXPECT_EQ(changes.Removals, 0); // the rows already there were left alone
    EXPECT_EQ(changes.Insertions, 1);
    EXPECT_EQ(changes.InsertedRows, 100);
    ASSERT_EQ(view_->asgAlarmLog->rowCount(), 300);
    EXPECT_EQ(LogCell(0, TfrmScreenAlarms::colDescription), "burst 99"); // newest first
    EXPECT_EQ(LogCell(99, TfrmScreenAlarms::colDescription), "burst 0");
    EXPECT_EQ(LogCell(99, TfrmScreenAlarms::colIndex), "200");
    EXPECT_EQ(LogCell(100, TfrmScreenAlarms::colDescription), "old 199");
    // The current row number stays 3 after rows are inserted above it.
    EXPECT_EQ(view_->asgAlarmLog->currentRow(), 3);

    // With the tab hidden, nothing reaches the view; showing it takes in what was logged.
    tabShown = false;
    // UpdateActions reads the callback, now false, so the view stops taking events from the log.
    view_->UpdateActions();
    logBurst("hidden");
    QCoreApplication::sendPostedEvents(view_.get());
    EXPECT_EQ(events.Count, 1);
    EXPECT_EQ(changes.Insertions, 1);
    EXPECT_EQ(view_->asgAlarmLog->rowCount(), 300);
    tabShown = true;
    // Showing the tab again with a refresh rebuilds the grid, 300 plus the 100 hidden entries, 400
    // rows.
    view_->RefreshAlarmsView(false);
    ASSERT_EQ(view_->asgAlarmLog->rowCount(), 400);
    EXPECT_EQ(LogCell(0, TfrmScreenAlarms::colDescription), "hidden 99");

    // The next burst after the rebuild is added on its own again.
    const int removals = changes.Removals, insertions = changes.Insertions;
    // After the rebuild, a new burst again becomes a single event and a single insertion, with no
    // further removals: 500 rows, with "hidden 99" pushed down to row 100.
    logBurst("after");
    QCoreApplication::sendPostedEvents(view_.get());
    EXPECT_EQ(events.Count, 2);
    EXPECT_EQ(changes.Removals, removals);
    EXPECT_EQ(changes.Insertions, insertions + 1);
    EXPECT_EQ(view_->asgAlarmLog->rowCount(), 500);
    EXPECT_EQ(LogCell(100, TfrmScreenAlarms::colDescription), "hidden 99");
    view_->removeEventFilter(&events);
}

TEST_F(ScreenAlarmsTest, DeleteEntryAsksLowersItsTotalAndKeepsTheSelectionRow) {
    Log("first", TAlarmPriority::Low);
    Log("second", TAlarmPriority::Medium);
    Log("third", TAlarmPriority::High);
    // Totals are per priority in low, medium, high order; high starts at 0, so deleting the high
    // entry leaves all three as they were.
    view_->Engine().AlarmTotals = {1, 1, 0};
    int countersChanged = 0;
    view_->OnCountersChanged = [&] { ++countersChanged; };
    view_->RebuildAlarmLog();
    view_->asgAlarmLog->setCurrentCell(0, 0);

    // A No answer deletes nothing; the Yes that follows deletes the newest row, the high entry.
    notifier_.AnswerNext(TBoxAnswer::No);
    view_->DeleteEntry();
    EXPECT_EQ(view_->asgAlarmLog->rowCount(), 3);

    view_->DeleteEntry(); // the newest, high: its total stays at 0
    EXPECT_EQ(notifier_.Texts().back(), "Delete selected alarm log entry?");
    EXPECT_EQ(LogColumn(TfrmScreenAlarms::colDescription),
              (std::vector<std::string>{"second", "first"}));
    // Deleting row 0 keeps the selection at row 0, and the deleted slot then reads as null.
    EXPECT_EQ(view_->asgAlarmLog->currentRow(), 0);
    EXPECT_EQ(view_->AlarmLog().Get(2), nullptr);
    EXPECT_EQ(view_->Engine().AlarmTotals, (std::array<std::uint32_t, 3>{1, 1, 0}));
    // The counters callback fires for the delete even though no total changed.
    EXPECT_EQ(countersChanged, 1);

    view_->asgAlarmLog->setCurrentCell(1, 0); // "first", the last row: the one above follows
    view_->DeleteEntry();
    EXPECT_EQ(LogColumn(TfrmScreenAlarms::colDescription), std::vector<std::string>{"second"});
    EXPECT_EQ(view_->asgAlarmLog->currentRow(), 0);
    // Deleting the low entry lowers the low total from 1 to 0.
    EXPECT_EQ(view_->Engine().AlarmTotals, (std::array<std::uint32_t, 3>{0, 1, 0}));

    view_->DeleteEntry();
    EXPECT_EQ(LogCell(0, 0), "<No entries>");
    // With all three entries deleted the slot count stays 3; Delete Entry and Delete All then only
    // show an information box.
    EXPECT_EQ(view_->AlarmLog().Count(), 3); // every slot stays, empty
    notifier_.Clear();
    view_->DeleteEntry();
    view_->DeleteAllEntries();
    EXPECT_EQ(notifier_.Texts(),
              std::vector<std::string>(2, "There are no alarm log entries to delete."));
    EXPECT_EQ(notifier_.Boxes()[1].Kind, TBoxKind::Information);
}

// A confirmation during which a refresh thread logs and the GUI thread serves its events.
class TLoggingWhileAsked final : public INotifierPort {
public:
    // Installs itself as the notifier port for its lifetime, in place of the fixture's notifier,
    // and sets the port to null when destroyed.
    explicit TLoggingWhileAsked(std::function<void()> duringBox) : duringBox_(std::move(duringBox)) {
        SetNotifierPort(this);
    }
    ~TLoggingWhileAsked() override { SetNotifierPort(nullptr); }
    // Runs the supplied code while the box is "open", then answers Yes.
    TBoxAnswer ShowBox(TBoxKind, const std::string&, const std::string&) override {
        duringBox_();
        return TBoxAnswer::Yes;
    }
    void QueueBox(TBoxKind, const std::string&, const std::string&) override {}

private:
    std::function<void()> duringBox_;
};

TEST_F(ScreenAlarmsTest, DeleteEntryDeletesTheEntryConfirmedEvenWhenNewOnesArriveMeanwhile) {
    Log("confirmed", TAlarmPriority::Low);
    view_->RebuildAlarmLog();
    view_->asgAlarmLog->setCurrentCell(0, 0);
    // While the confirmation is open, a new entry is logged and delivered, so it becomes row 0 and
    // the confirmed entry moves down to row 1.
    TLoggingWhileAsked notifier([&] {
        std::thread([&] { Log("arrived meanwhile", TAlarmPriority::Low); }).join();
        QCoreApplication::sendPostedEvents(view_.get());
    });
    // The delete must remove the entry that was selected when asked, not whatever sits in row 0
    // when the answer comes.
    view_->DeleteEntry();
    EXPECT_EQ(LogColumn(TfrmScreenAlarms::colDescription),
              std::vector<std::string>{"arrived meanwhile"});
}

TEST_F(ScreenAlarmsTest, DeleteAllEntriesAsksThenClearsTheLogAndTheTotals) {
    Log("one", TAlarmPriority::Low);
    Log("two", TAlarmPriority::High);
    // Totals that differ from the two entries' priorities show that Delete All zeroes them rather
    // than subtracting per entry.
    view_->Engine().AlarmTotals = {3, 2, 1};
    int countersChanged = 0;
    view_->OnCountersChanged = [&] { ++countersChanged; };
    // No keeps the log; the Yes that follows empties every slot, zeroes all three totals and fires
    // the counters callback once.
    notifier_.AnswerNext(TBoxAnswer::No);
    view_->DeleteAllEntries();
    EXPECT_NE(view_->AlarmLog().Get(0), nullptr);
    view_->DeleteAllEntries();
    EXPECT_EQ(notifier_.Texts(),
              std::vector<std::string>(2, "Are you sure you want to delete all alarm log entries?"));
    EXPECT_EQ(view_->AlarmLog().Get(0), nullptr);
    EXPECT_EQ(view_->AlarmLog().Get(1), nullptr);
    EXPECT_EQ(LogCell(0, 0), "<No entries>");
    EXPECT_EQ(view_->Engine().AlarmTotals, (std::array<std::uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(countersChanged, 1);
}

TEST_F(ScreenAlarmsTest, ViewHistoryOpensTheMetricsHistoryOrSaysWhyNot) {
    std::vector<std::pair<TMetric*, TDateTime>> opened;
    // The callback records which metric and time would open the history, so no window is needed.
    view_->ViewHistory = [&](TMetric* metric, TDateTime time) { opened.emplace_back(metric, time); };
    view_->RebuildAlarmLog();
    // With no entries there is no selection, so the view says so instead of calling the callback.
    view_->ViewHistoryOfEntry();
    EXPECT_EQ(notifier_.Texts().back(), "There is no alarm log entry selected.");

    // No cell is set after this rebuild, yet the answer is about the entry itself: it has no
    // metric.
    Log("Connection was lost.", TAlarmPriority::High);
    view_->RebuildAlarmLog();
    view_->ViewHistoryOfEntry();
    EXPECT_EQ(notifier_.Texts().back(),
              "This alarm log entry is not based on a metric, therefore no\r\nhistory can be shown.");

    // An entry carrying the Load metric opens its history at the entry's time, kTime, and shows no
    // box, so the count stays at two.
    Log("Metric 'Object/Load' was greater than 90.", TAlarmPriority::High, load_);
    view_->RebuildAlarmLog();
    view_->asgAlarmLog->setCurrentCell(0, 0);
    view_->ViewHistoryOfEntry();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, load_);
    EXPECT_EQ(opened[0].second, kTime);
    EXPECT_EQ(notifier_.Boxes().size(), 2u);
}

} // namespace
} // namespace zt
