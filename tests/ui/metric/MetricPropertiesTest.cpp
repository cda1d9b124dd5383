// "Metric Properties" against a real live connection: the test datasource's catalogue and
// scripted instances and bounds, served by the real refresh thread, the answers routed
// through the program's request-dialog port.
#include "console/ui/metric/MetricProperties.h"
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/program/PleaseWait.h"
#include "console/ui/main/RequestDialogs.h"
#include "tests/widgets/BinderRefreshRig.h"
#include "tests/widgets/GalleryFrames.h"
#include "console/core/Misc.h"
#include "console/widgets/ALChartModel.h"
#include "console/widgets/ChartFuncts.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace zt {
namespace {

// Checks the metric properties dialog against a live connection. A plain table test pins how
// ArrangeInstances orders instance names. The MetricPropertiesTest fixture registers a table
// holder on Disk/Free@C:, starts the refresh thread, and hands bounds and instance answers from
// the request port to dialog_. Its tests open the dialog without a modal loop and wait until the
// instance request clears. HoldThread pauses the thread so a request stays unanswered while OK,
// Cancel or a stale answer is tried. ThresholdsOkRedrawTest draws an edited widget beside a
// reference widget that already has the target bands, and compares the two pictures after a
// thresholds-only OK.
TEST(MetricPropertiesInstances, AreSortedWithTheTotalLastAndAllInstancesAppended) {
    // Each row maps a Given list to the Shown list. For example, {"D:","<Total>","C:"} becomes C:,
    // D:, then <Total> moved last, then AllInstancesName appended. Empty names are dropped.
    const struct {
        const char* Name;
        Lines Given, Shown;
    } cases[] = {
        {"sorted, total last", {"D:", "<Total>", "C:"}, {"C:", "D:", "<Total>", AllInstancesName}},
        {"empty names dropped", {"", "B", ""}, {"B", AllInstancesName}},
        {"no instances", {}, {AllInstancesName}},
        {"no total", {"b", "a"}, {"a", "b", AllInstancesName}},
    };
    // The case name goes into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(ArrangeInstances(c.Given), c.Shown) << c.Name;
}

// CPU has no instances and fixed 0..100 bounds. Disk has instances and two metrics. Size's MAX is
// "Datasource", so its maximum must be asked of the datasource, and the tests expect the script's
// 500 to arrive.
const char kPropertiesCatalog[] = R"xml(<?xml version="1.0"?>
<DATASOURCE NAME="DS" VERSION="1.0">
  <DATASET NAME="Data">
    <OBJECT NAME="CPU" TYPE="Performance" HAS-INSTANCES="false">
      <METRIC ID="Load" NAME="Load (percent)" SUFFIX="%"><BOUNDS MIN="0" MAX="100"/>
        <DESCRIPTION> How busy. </DESCRIPTION></METRIC>
    </OBJECT>
    <OBJECT NAME="Disk" TYPE="Performance" HAS-INSTANCES="true" INSTANCE-NAME="Drive">
      <METRIC ID="Free" NAME="Free"><BOUNDS MIN="0" MAX="100"/></METRIC>
      <METRIC ID="Size" NAME="Size"><BOUNDS MIN="0" MAX="Datasource"/></METRIC>
    </OBJECT>
  </DATASET>
</DATASOURCE>)xml";

// The Disk instances are listed unsorted, with <Total> in the middle, so the dialog's reordering
// shows. The max line is the bound the thread answers for Size.
const char kPropertiesScript[] = R"(
value Data;CPU;Load = 10
value Data;Disk;Free@C: = 40
value Data;Disk;Size@C: = 300
instances Data;Disk = D: | <Total> | C:
max Data;Disk;Size = 500
)";

// Each band as "<end>/<severity>", "Max" for an open end.
Lines Bands(const TMetric& metric) {
    Lines bands;
    // An EndAuto band prints "Max" whatever its EndValue holds. An open last band of severity 6
    // gives "Max/6".
    for (const TThreshold& band : metric.Thresholds.Items)
        bands.push_back((band.EndAuto ? std::string("Max") : std::to_string(int(band.EndValue))) + "/" +
                        std::to_string(band.Severity));
    return bands;
}

// These are the pcMetrics page indices the tests pass to SelectTab and compare with currentIndex.
enum { kMetricTab = 0, kThresholdsTab = 1, kMiscTab = 2 };

// A table on Disk with Free of C:, registered, the refresh thread running.
class MetricPropertiesTest : public BinderRefreshRig {
protected:
    MetricPropertiesTest() : BinderRefreshRig(kPropertiesScript, kPropertiesCatalog) {}

    void SetUp() override {
        // These lambdas carry the refresh thread's answers into dialog_. Open's wait for
        // InstancesRequestPending to clear, and every bounds wait below, depend on
        // ReceiveInstances and ReceiveMetricBounds being reached this way.
        requests_.Instances = [this](TLiveConnection& live, const TInstancesRequest& request,
                                     const Lines& instances) { dialog_.ReceiveInstances(live, request, instances); };
        requests_.MetricBounds = [this](TLiveConnection& live, const TBoundsRequest& request,
                                        const std::optional<double>& minimum,
                                        const std::optional<double>& maximum) {
            dialog_.ReceiveMetricBounds(live, request, minimum, maximum);
        };
        // The holder is registered here, before the thread starts. That registration is the first
        // "Data;Disk;Free" in every AddMetric list the tests expect.
        holder_ = &AddHolder(ckTable, "Disk", "Free@C:");
        holder_->RegisterMetrics(true);
        live_->StartRefreshThread(rig_.Clock.Timing());
    }
    // The pause is released even when no test held it, so a test that fails between HoldThread and
    // ReleaseThread does not leave the thread stopped.
    void TearDown() override {
        dialog_.reject();
        ReleaseThread();
    }

    // Opens the dialog (not modally) and waits for the instance list.
    void Open(bool thresholdsOnly = false) {
        // All three settings are made before show(). The thresholds-only test expects the
        // Thresholds tab to be current as soon as Open returns.
        dialog_.Component = holder_;
        dialog_.ThresholdsOnly = thresholdsOnly;
        dialog_.SetMetricListVisible(true);
        dialog_.show();
        // Qt events are processed inside the pump so answers queued to the GUI thread are
        // delivered. A failed ASSERT here only returns from Open.
        ASSERT_TRUE(rig_.Pump([&] {
            QApplication::processEvents();
            return !dialog_.InstancesRequestPending();
        }));
    }
    // Holds the refresh thread paused, so requests stay unanswered.
    void HoldThread() {
        // The pump waits for the Paused flag, not just the request. Until the thread has really
        // stopped, a request made now could still be answered.
        held_ = live_->RefreshThread->RequestPause();
        ASSERT_TRUE(rig_.Pump([&] { return live_->RefreshThread->Paused.load(); }));
    }
    void ReleaseThread() { held_.Release(); }
    // This returns the recorded argument string of each call of the named operation, such as
    // "Data;Disk;Free", in call order.
    Lines PluginCalls(const std::string& operation) const { return datasource_->CallArguments(operation); }
    QStringList Items(const QComboBox* box) const {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    // The dialog gets the shared groupDialog_ and looks up group members among the templates of
    // page_.
    TMetricPropertiesHooks Hooks() {
        TMetricPropertiesHooks hooks;
        hooks.GroupIndexDialog = [this] { return &groupDialog_; };
        hooks.FindGroupMembers = GroupMemberLookup([this] { return std::vector<TVirtualTemplate*>{page_}; });
        return hooks;
    }

    TRequestDialogs requests_;
    // groupDialog_ is declared before dialog_, so it is built first and destroyed last, and Hooks
    // can hand out its address.
    TfrmGroupIndex groupDialog_{{[this] { return std::vector<TVirtualTemplate*>{page_}; }, {}}};
    TfrmMetricProperties dialog_{Hooks()};
    TComponentHolder* holder_ = nullptr;
    TPauseHold held_; // HoldThread's pause
};

TEST_F(MetricPropertiesTest, ShowsTheComponentsMetricWithItsInstancesFromTheRefreshThread) {
    Open();
    EXPECT_EQ(dialog_.windowTitle(), "Table Metric Properties");
    EXPECT_EQ(dialog_.cbxDataset->currentText(), "Data");
    EXPECT_EQ(dialog_.cbxObject->currentText(), "Disk");
    EXPECT_FALSE(dialog_.cbxConnection->isEnabled()); // a package page's component
    EXPECT_EQ(Items(dialog_.cbxCounter), (QStringList{"Free", "Size"}));
    // The order matches ArrangeInstances: sorted names, <Total> last, then AllInstancesName.
    EXPECT_EQ(Items(dialog_.cbxInstance), (QStringList{"C:", "D:", "<Total>", AllInstancesName}));
    EXPECT_EQ(dialog_.cbxInstance->currentText(), "C:");
    EXPECT_EQ(dialog_.cbxCounter->currentText(), "Free");
    ASSERT_EQ(dialog_.lvMetrics->topLevelItemCount(), 1);
    EXPECT_EQ(dialog_.lvMetrics->topLevelItem(0)->text(1), "C:");
    EXPECT_EQ(dialog_.asgThresholds->rowCount(), 3);
    // Opening the dialog raises no message.
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
}

TEST_F(MetricPropertiesTest, DatasourceBoundsArriveAndResetTheBands) {
    Open();
    // Size's maximum is "Datasource", so choosing it sends a bounds request at once.
    dialog_.ChooseCounter("Size");
    ASSERT_TRUE(dialog_.BoundsRequestPending());
    ASSERT_TRUE(rig_.Pump([&] { return !dialog_.BoundsRequestPending(); }));
    const TMetric& metric = *dialog_.SelectedMetric();
    EXPECT_EQ(metric.Name, "Size");
    EXPECT_FLOAT_EQ(metric.Max, 500);
    // The answer resets the bands to a single band ending at the new maximum 500, with severity 1.
    EXPECT_EQ(Bands(metric), Lines{"500/1"});
    EXPECT_EQ(dialog_.asgThresholds->item(0, 1)->text(), "500");
    // Nothing changed on the component yet.
    EXPECT_EQ(holder_->Metrics->Get(0)->Name, "Free");
}

// OK while the bounds are outstanding does not close the dialog. A modal please-wait appears, and
// once the thread answers, the dialog accepts on its own with Size and Max 500 copied to the
// holder.
TEST_F(MetricPropertiesTest, OkPressedBeforeTheBoundsArriveCompletesByItself) {
    Open();
    HoldThread();
    dialog_.ChooseCounter("Size");
    dialog_.btnOKClick();
    EXPECT_TRUE(dialog_.isVisible());
    auto* wait = dynamic_cast<TfrmPleaseWait*>(QApplication::activeModalWidget());
    ASSERT_NE(wait, nullptr);
    ReleaseThread();
    ASSERT_TRUE(rig_.Pump([&] {
        QApplication::processEvents();
        return !dialog_.isVisible();
    }));
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    ASSERT_EQ(holder_->Metrics->Count(), 1);
    EXPECT_EQ(holder_->Metrics->Get(0)->Name, "Size");
    EXPECT_FLOAT_EQ(holder_->Metrics->Get(0)->Max, 500);
}

// Cancel on the please-wait abandons the request and leaves both the dialog and the holder as they
// were. After the release the thread still handles the request, and its answer is ignored.
TEST_F(MetricPropertiesTest, CancelOnTheBoundsWaitLeavesEverythingAsItWas) {
    Open();
    HoldThread();
    dialog_.ChooseCounter("Size");
    dialog_.btnOKClick();
    auto* wait = dynamic_cast<TfrmPleaseWait*>(QApplication::activeModalWidget());
    ASSERT_NE(wait, nullptr);
    wait->btnCancel->click();
    QApplication::processEvents();
    EXPECT_FALSE(dialog_.BoundsRequestPending());
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(holder_->Metrics->Get(0)->Name, "Free");
    // The late answer is dropped.
    ReleaseThread();
    // The wait is for the thread's BoundsRequest to go null, meaning it has handled the request,
    // so the checks that follow see any answer it delivered.
    EXPECT_TRUE(rig_.Pump([&] { return !live_->RefreshThread->BoundsRequest.load(); }));
    QApplication::processEvents();
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(holder_->Metrics->Get(0)->Name, "Free");
}

TEST_F(MetricPropertiesTest, AnswersToAnEarlierObjectOrMetricAreDropped) {
    Open();
    HoldThread();
    dialog_.ChooseCounter("Size");
    ASSERT_TRUE(dialog_.BoundsRequestPending());
    TMetric& metric = *dialog_.SelectedMetric();
    TDatasourceConnection& connection = *live_->GetDatasourceConnection(0);
    // These fields describe exactly what the dialog asked: two flags, then datasource, dataset,
    // object, connection, metric and instance. The variants below differ from it in one field.
    const TBoundsRequest asked{true, false, "DS", "Data", "Disk", connection.Name, "Size", "C:"};
    TBoundsRequest other = asked;
    other.Metric = "Free";
    dialog_.ReceiveMetricBounds(*live_, other, std::nullopt, 900.0);
    other = asked;
    other.Object = "CPU";
    dialog_.ReceiveMetricBounds(*live_, other, std::nullopt, 900.0);
    EXPECT_TRUE(dialog_.BoundsRequestPending());
    // Neither mismatched answer was taken. The request stays pending and the working Max stays 0.
    EXPECT_FLOAT_EQ(metric.Max, 0);
    // Instances for another object never fill the box.
    dialog_.ReceiveInstances(*live_, {"DS", "Data", "CPU", connection.Name, MetricPropertiesRequester},
                             {"X:"});
    // The answer names CPU while the dialog shows Disk, so X: is not added.
    EXPECT_FALSE(Items(dialog_.cbxInstance).contains("X:"));

    // The matching answer says 750, not the script's 500, which shows the value comes from the
    // answer itself.
    dialog_.ReceiveMetricBounds(*live_, asked, std::nullopt, 750.0);
    EXPECT_FALSE(dialog_.BoundsRequestPending());
    EXPECT_FLOAT_EQ(metric.Max, 750);
}

// Choosing D: also sends a bounds request, so the test waits for it before OK. OK deletes Free
// once and adds it again, giving the setup registration plus the new one. The thread is left
// unpaused, and a later GetValue asks for D:.
TEST_F(MetricPropertiesTest, OkRegistersTheNewMetricsAndAsksForTheirRefresh) {
    Open();
    dialog_.ChooseInstance("D:");
    ASSERT_TRUE(rig_.Pump([&] { return !dialog_.BoundsRequestPending(); }));
    dialog_.btnOKClick();
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(holder_->Metrics->Get(0)->Instance, "D:");
    EXPECT_EQ(PluginCalls("DeleteMetric"), (Lines{"Data;Disk;Free"}));
    EXPECT_EQ(PluginCalls("AddMetric"), (Lines{"Data;Disk;Free", "Data;Disk;Free"}));
    EXPECT_FALSE(live_->RefreshThread->PauseRequested());
    // In a recorded GetValue call, index 6 holds the instance, the same index firstRound reads.
    EXPECT_TRUE(rig_.Pump([&] { return datasource_->Count("GetValue") > 0 &&
                                       !datasource_->Calls("GetValue").empty() &&
                                       datasource_->Calls("GetValue").back()[6] == "D:"; }));
}

// Another table of the connection shows Free of C: in group 5 with its own settings.
TEST_F(MetricPropertiesTest, SetGroupIndexTakesOverACompatibleMembersSettingsWhenAsked) {
    // A second holder on the same key sits in group 5 with its own Max, decimals and two bands (60
    // of severity 2, then open of severity 5).
    TMetric& grouped = *AddHolder(ckTable, "Disk", "Free@C:").Metrics->Get(0);
    grouped.GroupIndex = 5;
    grouped.Max = 90;
    grouped.SetDecimals(3);
    grouped.Thresholds.Clear();
    grouped.Thresholds.Add(false, 2, 60);
    grouped.Thresholds.Add(true, 5, 0);
    Open();
    ASSERT_TRUE(dialog_.btnSetGroupIndex->isEnabled());
    // The posted lambda runs only once an event loop turns after the click below. By the time the
    // click returns, the group dialog has been filled in and confirmed, as the checks after it
    // show.
    QTimer::singleShot(0, &groupDialog_, [&] {
        EXPECT_EQ(groupDialog_.Mode, TGroupIndexMode::MetricPackage);
        EXPECT_EQ(groupDialog_.ConnectionName, "Server A");
        EXPECT_EQ(groupDialog_.ObjectName, "Disk");
        groupDialog_.edtGroupIndex->setText("5");
        groupDialog_.btnOK->click();
    });
    dialog_.btnSetGroupIndex->click();
    // The dialog asks whether to take over the grouped metric. The following checks show the
    // member's settings were taken.
    EXPECT_EQ(rig_.Notifier.Texts(), Lines{"Replace current metric with grouped one?"});
    const TMetric& working = *dialog_.SelectedMetric();
    EXPECT_EQ(working.GroupIndex, 5);
    EXPECT_EQ(working.Max, 90);
    EXPECT_EQ(working.Decimals, 3);
    EXPECT_EQ(Bands(working), (Lines{"60/2", "Max/5"}));
    EXPECT_EQ(dialog_.lblGroupIndex->text(), "Package group index: 5");
    EXPECT_EQ(dialog_.edtMax->text(), "90");

    // OK carries the group index and the copied bands over to the holder.
    dialog_.btnOKClick();
    EXPECT_EQ(holder_->Metrics->Get(0)->GroupIndex, 5);
    EXPECT_EQ(Bands(*holder_->Metrics->Get(0)), (Lines{"60/2", "Max/5"}));
}

// Another table of the connection shows Free of C: in the edited metric's group 5. OK on Size
// puts a copy in the member's place: the datasource hears of it (Free, shown by nobody now,
// deleted; Size added for each), and each round of the component refresh fetches the member's
// value beside the edited one's.
TEST_F(MetricPropertiesTest, OkPutsTheMetricInEachGroupMembersPlaceRegisteredAgainAndRefreshed) {
    // The edited holder and the member share group 5. The member is registered while the thread is
    // paused and then released.
    holder_->Metrics->Get(0)->GroupIndex = 5;
    TComponentHolder& member = AddHolder(ckTable, "Disk", "Free@C:");
    member.Metrics->Get(0)->GroupIndex = 5;
    HoldThread();
    member.RegisterMetrics(true);
    ReleaseThread();
    Open();
    dialog_.ChooseCounter("Size");
    ASSERT_TRUE(rig_.Pump([&] { return !dialog_.BoundsRequestPending(); }));
    // The number of calls recorded before OK. firstRound only searches after it.
    const size_t before = datasource_->Calls().size();
    dialog_.btnOKClick();
    ASSERT_FALSE(dialog_.isVisible());

    ASSERT_EQ(member.Metrics->Count(), 1);
    const TMetric& replaced = *member.Metrics->Get(0);
    EXPECT_EQ(replaced.Name, "Size");
    EXPECT_EQ(replaced.Instance, "C:");
    EXPECT_EQ(replaced.GroupIndex, 5);
    EXPECT_TRUE(member.GetMetricsRegistered());
    EXPECT_EQ(PluginCalls("DeleteMetric"), (Lines{"Data;Disk;Free"}));
    // In order: the setup's Free, the member's Free, then Size once for each of the two holders.
    EXPECT_EQ(PluginCalls("AddMetric"), (Lines{"Data;Disk;Free", "Data;Disk;Free", "Data;Disk;Size", "Data;Disk;Size"}));

    // The GetValue calls of the first refresh round after OK, up to the next refresh call.
    auto firstRound = [&]() -> std::optional<Lines> {
        const auto calls = datasource_->Calls();
        size_t i = before;
        while (i < calls.size() && calls[i][1] != "RefreshMetrics")
            ++i;
        Lines round;
        for (++i; i < calls.size(); ++i) {
            if (calls[i][1] == "RefreshMetrics" || calls[i][1] == "RefreshAll")
                return round;
            if (calls[i][1] == "GetValue")
                round.push_back(calls[i][5] + "@" + calls[i][6]);
        }
        return std::nullopt;
    };
    ASSERT_TRUE(rig_.Pump([&] { return firstRound().has_value(); }));
    // Two Size@C: readings, one for the edited holder and one for the member, and none for Free.
    EXPECT_EQ(*firstRound(), (Lines{"Size@C:", "Size@C:"}));
}

// Thresholds-only opens on the Thresholds tab with the object locked. Each refused tab change
// shows the same message. OK changes the bands without touching the registration: no DeleteMetric,
// and only the setup's AddMetric.
TEST_F(MetricPropertiesTest, ThresholdsOnlyChangesOnlyTheBandsAndRefusesTheOtherTabs) {
    Open(true);
    EXPECT_EQ(dialog_.pcMetrics->currentIndex(), kThresholdsTab);
    EXPECT_FALSE(dialog_.cbxObject->isEnabled());
    EXPECT_FALSE(dialog_.SelectTab(kMiscTab));
    EXPECT_FALSE(dialog_.SelectTab(kMetricTab));
    EXPECT_EQ(rig_.Notifier.Texts(), (Lines{"You can only edit the thresholds for this visual component.",
                                            "You can only edit the thresholds for this visual component."}));
    dialog_.btnDelete->click(); // the selected first band
    dialog_.btnOKClick();
    EXPECT_FALSE(dialog_.isVisible());
    const TMetric& metric = *holder_->Metrics->Get(0);
    EXPECT_EQ(Bands(metric), (Lines{"80/3", "Max/6"}));
    EXPECT_EQ(metric.Instance, "C:");
    EXPECT_EQ(PluginCalls("DeleteMetric"), Lines{});
    EXPECT_EQ(PluginCalls("AddMetric"), Lines{"Data;Disk;Free"});
}

// A band's end typed into its cell and taken with Return, as a user does: the band takes it,
// the grid shows it, and the view never hears of an editor it no longer holds.
TEST_F(MetricPropertiesTest, ReturnInAnEditedEndCellTakesTheBandWithoutAWarning) {
    // The list is static because a QtMessageHandler is a plain function pointer, so the lambda
    // cannot capture locals.
    static std::vector<std::string> warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        warnings.push_back(text.toStdString());
    });
    Open(true);
    QTableWidget* grid = dialog_.asgThresholds;
    dialog_.activateWindow();
    grid->setFocus();
    grid->setCurrentCell(0, 1);
    // The editor appears only after events are processed, hence the processEvents before looking
    // for it.
    grid->editItem(grid->item(0, 1));
    QApplication::processEvents();
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "40");
    QTest::keyClick(editor, Qt::Key_Return);
    // The wait ends when the cell shows 40, no persistent editor is open and the line edit is
    // gone.
    ASSERT_TRUE(rig_.Pump([&] {
        QApplication::processEvents();
        return grid->item(0, 1) && grid->item(0, 1)->text() == "40" && !grid->isPersistentEditorOpen(grid->model()->index(0, 1)) &&
               !grid->viewport()->findChild<QLineEdit*>();
    }));
    // A few more event rounds let any warning posted after the editor's deletion reach the handler
    // before it is replaced.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // The previous handler comes back before the checks, so later output is not swallowed.
    qInstallMessageHandler(previous);
    for (const std::string& warning : warnings)
        EXPECT_EQ(warning.find("commitData"), std::string::npos) << warning;
    EXPECT_TRUE(dialog_.isVisible()) << "Return in the cell is the cell's, not the OK button's";
    dialog_.btnOKClick();
    EXPECT_EQ(Bands(*holder_->Metrics->Get(0)).front().substr(0, 3), "40/");
}

TEST_F(MetricPropertiesTest, OkWithAnIncompleteMetricIsRefused) {
    Open();
    // Adding a metric without a name or instance makes OK refuse with the "not complete" message.
    dialog_.btnAddMetricClick();
    dialog_.btnOKClick();
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(rig_.Notifier.Texts(), (Lines{"One of the metrics you have defined is not complete.\r\n\r\n"
                                            "Please select a metric name and an instance for each metric."}));
    // Two deletes remove the new metric and the original, so OK is refused again, this time for
    // having no metric.
    dialog_.btnDeleteMetricClick();
    dialog_.btnDeleteMetricClick();
    dialog_.btnOKClick();
    EXPECT_EQ(rig_.Notifier.Texts().back(), "You have not defined a metric.\r\n\r\nPlease define a metric before continuing.");
}

// "Edit Thresholds..." > OK draws the edited widget at once, with its last reading in the new
// band's colour: no refresh runs in between (the refresh thread has ended), and each widget then
// looks as one of its kind that had the new bands from the start and showed the same reading
// (a chart: its series takes the new colour and no point).
const char kSteadyScript[] = R"(
value Data;CPU;Load = 60
value Data;Disk;Free@C: = 60
value Data;Disk;Free@D: = 70
instances Data;Disk = C: | D:
)";

class ThresholdsOkRedrawTest : public BinderRefreshRig {
protected:
    ThresholdsOkRedrawTest() : BinderRefreshRig(kSteadyScript) {}

    // The middle band goes, its end passing to the first: bands to 80 (severity 1) and above (6).
    static void DropMiddleBand(TMetric& metric) {
        metric.Thresholds.Clear();
        metric.Thresholds.Add(false, 1, 80);
        metric.Thresholds.Add(true, 6, 0);
    }
    // The holder's place on the page as the page draws it now (what the window's repaint
    // queue would show: the page and the holder's view painted from their models).
    QImage Shown(TComponentHolder& holder) {
        page_->RepaintPage();
        rig_.Bridge.ProcessEvents();
        holder.Control->Repaint();
        rig_.Bridge.ProcessEvents();
        test::WaitForFirstFrames(canvas_, [this] { rig_.Bridge.ProcessEvents(); });
        const QWidget* view = holder.Control->View();
        // Only the view's rectangle of the canvas is grabbed, in RGB32, so the before, reference
        // and after pictures compare pixel for pixel.
        return canvas_.grab(QRect(view->mapTo(&canvas_, QPoint(0, 0)), view->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(ThresholdsOkRedrawTest, TheEditedWidgetIsDrawnAtOnceWithItsLastValueInTheNewBandsColour) {
    const struct Case {
        const char* Name;
        TComponentKind Kind;
        const char* Object;
        std::string Key;
    } cases[] = {
        {"bar", ckContainer, "CPU", "Load"},
        {"gauge", ckGauge, "CPU", "Load"},
        {"needle gauge", ckSpeedometer, "CPU", "Load"},
        {"text", ckText, "CPU", "Load"},
        {"list", ckList, "Disk", std::string("Free@") + AllInstancesName},
        {"table", ckTable, "Disk", "Free@C:"},
        {"chart", ckChart, "CPU", "Load"},
    };
    // Each case gets one horizontal strip of the 160-pixel-per-row canvas.
    const int rows = int(std::size(cases));
    canvas_.resize(800, 160 * rows);
    std::vector<std::pair<TComponentHolder*, TComponentHolder*>> pairs; // edited, reference
    for (int i = 0; i < rows; ++i) {
        const Case& c = cases[i];
        TComponentHolder& edited = AddHolder(c.Kind, c.Object, c.Key);
        TComponentHolder& reference = AddHolder(c.Kind, c.Object, c.Key);
        // The reference starts with the bands the edit will produce, so it shows the picture the
        // edited widget should match.
        DropMiddleBand(*reference.Metrics->Get(0));
        for (TComponentHolder* holder : {&edited, &reference}) {
            // The edited widget sits on the left and the reference on the right, each 40% wide.
            // Rows keep a 5% margin, so with 7 rows, row 1 spans (1.05)/7 to (1.95)/7.
            holder->Left = holder == &edited ? 0.02 : 0.52;
            holder->Right = holder->Left + 0.4;
            holder->Top = (i + 0.05) / rows;
            holder->Bottom = (i + 0.95) / rows;
            holder->RegisterMetrics(true);
        }
        pairs.emplace_back(&edited, &reference);
    }
    canvas_.show();
    page_->ShowPage();
    // Two refresh cycles give every widget its steady reading before anything is compared.
    RunCycles(2);
    for (int i = 0; i < rows; ++i) {
        SCOPED_TRACE(cases[i].Name);
        auto [edited, reference] = pairs[size_t(i)];
        const bool chart = edited->Kind == ckChart;
        const QImage before = Shown(*edited), wanted = Shown(*reference);
        if (!chart)
            ASSERT_TRUE(before != wanted) << "the reading is drawn in another band's colour before the edit";
        // The chart's point count is taken before the edit, to show the redraw adds no point.
        const size_t points = chart ? TChartFuncts::ChartOf(*edited).Series(0)->ValueCount() : 0;

        TfrmMetricProperties dialog;
        dialog.Component = edited;
        dialog.ThresholdsOnly = true;
        // The list kind is opened without the metric list.
        dialog.SetMetricListVisible(edited->Kind != ckList);
        dialog.show();
        rig_.Bridge.ProcessEvents();
        // Row 1 is the middle band. Deleting it leaves 80/1 and Max/6, the same bands as
        // DropMiddleBand.
        dialog.asgThresholds->setCurrentCell(1, 0);
        dialog.btnDelete->click();
        dialog.btnOKClick();
        ASSERT_FALSE(dialog.isVisible());
        EXPECT_EQ(Bands(*edited->Metrics->Get(0)), (Lines{"80/1", "Max/6"}));
        if (chart) {
            // Its line is drawn against a clock that moves between two pictures: the series is
            // looked at instead. Its colour is the new band's, and the redraw added no reading.
            const TALChartSeries& series = *TChartFuncts::ChartOf(*edited).Series(0);
            EXPECT_EQ(series.Color(), SeverityColor(1));
            EXPECT_EQ(series.ValueCount(), points);
            continue;
        }
        const QImage after = Shown(*edited);
        EXPECT_TRUE(after == wanted) << "drawn as the reference is";
    }
}

} // namespace
} // namespace zt
