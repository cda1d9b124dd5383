// The history viewer: readings written through a connection's history store are read back
// into the dialog (rows, chart, selection), the opening protocol's warnings, the chart time
// span and instance dialogs, and one opening served by a real refresh thread's pause loop.
#include "console/ui/history/ChartTimeSpan.h"
#include "console/ui/history/History.h"
#include "console/ui/history/HistoryInstanceList.h"
#include "console/ui/history/HistoryWait.h"
#include "console/widgets/ALProgressBar.h"

#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/forms/FormControls.h"
#include "tests/support/ConnectionRig.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"
#include "tests/ui/history/RecordedLoadTest.h"

#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zt {

namespace {

using test::ConnectionRig;
using test::ExecWith;
using test::FakeHolder;
using test::TypeText;

using test::kNow;
using test::Minute;

qint64 ChartX(TDateTime time) { return QDateTimeFromDateTime(time).toMSecsSinceEpoch(); }

struct TRowText {
    std::string Time, Value, Severity;
    bool operator==(const TRowText&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRowText& row) {
    return out << "{" << row.Time << " | " << row.Value << " | " << row.Severity << "}";
}

std::string Shown(TDateTime time) { return DateTimeDisplayText(time); }

class HistoryViewerTest : public test::RecordedLoadTest {
protected:
    void SetUp() override {
        RecordedLoadTest::SetUp();
        form_ = std::make_unique<TfrmHistory>(Hooks());
    }

    THistoryViewerHooks Hooks() {
        THistoryViewerHooks hooks;
        hooks.EnableMainWindow = [this](bool enabled) {
            steps_.push_back(enabled ? "enable" : "disable");
        };
        hooks.ShowHistoryDialog = [this] { steps_.push_back("show"); };
        hooks.SuspendFreezeDetection = [this](bool suspended) {
            steps_.push_back(suspended ? "suspend" : "resume");
        };
        hooks.ShowMetricReport = [this](TMetric& metric) { reported_.push_back(&metric); };
        return hooks;
    }

    THistoryData& Store() { return *live_->HistoryData; }

    // Opens the viewer for metric; without a refresh thread the read is served from the
    // event loop.
    void Open(TMetric* metric, TDateTime target = 0) {
        form_->Metric = metric;
        form_->TargetTime = target;
        form_->StartHistoryView();
        for (int i = 0; i < 50 && form_->RequestPending(); ++i)
            QCoreApplication::processEvents();
        ASSERT_FALSE(form_->RequestPending());
    }

    std::vector<TRowText> Rows() const {
        std::vector<TRowText> rows;
        for (int i = 0; i < form_->lvHistory->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = form_->lvHistory->topLevelItem(i);
            rows.push_back({item->text(hcTime).toStdString(), item->text(hcValue).toStdString(),
                            item->text(hcSeverity).toStdString()});
        }
        return rows;
    }
    int SelectedRow() const {
        return form_->lvHistory->indexOfTopLevelItem(form_->lvHistory->currentItem());
    }

    std::unique_ptr<TfrmHistory> form_;
    std::vector<std::string> steps_;
    std::vector<TMetric*> reported_;
};

// Readings from the archive's text file and the buffer, and one of another metric: the rows
// run oldest first with the metric's format, suffix and severity names; an ungraded reading
// shows no severity; the chart holds each reading once, in ascending time.
TEST_F(HistoryViewerTest, ListsTheMetricsReadingsOldestFirstAndChartsThem) {
    const int id = metric_->HistoryId;
    Add(id, 30, 12.5, 2);
    Add(id, 20, 80, 5);
    Add(id + 1000, 15, 1, 1); // another metric's
    Store().Flush();
    Add(id, 10, 99.999, 6);
    Add(id, 5, QVariant(), 0); // an ungraded, empty reading

    Open(metric_);
    const std::vector<TRowText> expected = {
        {Shown(kNow - 30 * Minute), "12.50 %", "2 - Low"},
        {Shown(kNow - 20 * Minute), "80.00 %", "5 - Higher"},
        {Shown(kNow - 10 * Minute), "100.00 %", "6 - Extreme"},
        {Shown(kNow - 5 * Minute), "0.00 %", "N/A"},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(steps_, (std::vector<std::string>{"disable", "suspend", "resume", "enable", "show"}));
    EXPECT_EQ(form_->ReadingWindow, nullptr);
    EXPECT_TRUE(rig_.Notifier.Texts().empty());

    const QList<QPointF> points = form_->series->points();
    ASSERT_EQ(points.size(), 4);
    const double minutes[] = {30, 20, 10, 5};
    const double values[] = {12.5, 80, 99.999, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(qint64(points[i].x()), ChartX(kNow - minutes[i] * Minute)) << i;
        EXPECT_DOUBLE_EQ(points[i].y(), values[i]) << i;
    }
    EXPECT_EQ(form_->chart->title().toStdString(), "Processor / Load");
    // The metric's bounds with round ticks: 0, 25, 50, 75, 100.
    EXPECT_DOUBLE_EQ(form_->axisLeft->min(), 0);
    EXPECT_DOUBLE_EQ(form_->axisLeft->max(), 100);
    EXPECT_DOUBLE_EQ(form_->axisLeft->tickAnchor(), 0);
    EXPECT_DOUBLE_EQ(form_->axisLeft->tickInterval(), 25);
    EXPECT_EQ(form_->axisLeft->titleText().toStdString(), "Percent");
    EXPECT_TRUE(form_->chtHistory->isVisibleTo(form_.get()));
    EXPECT_FALSE(form_->lblNoChart->isVisibleTo(form_.get()));
    EXPECT_TRUE(form_->sbChartTimeSpan->isEnabled());

    // The newest row is selected; the default span of 10 minutes ends at it, so the chart
    // opens on plotted readings.
    EXPECT_EQ(SelectedRow(), 3);
    EXPECT_EQ(form_->axisBottom->min(), QDateTimeFromDateTime(kNow - 15 * Minute));
    EXPECT_EQ(form_->axisBottom->max(), QDateTimeFromDateTime(kNow - 5 * Minute));
    const qint64 from = form_->axisBottom->min().toMSecsSinceEpoch(), to = form_->axisBottom->max().toMSecsSinceEpoch();
    EXPECT_EQ(std::count_if(points.begin(), points.end(),
                            [&](const QPointF& p) { return p.x() >= from && p.x() <= to; }),
              2);
}

TEST(HistoryAxis, TickStepsAreRound) {
    const struct {
        double Range;
        double Step;
    } cases[] = {{100, 25}, {1742, 500}, {1, 0.25}, {8, 2}, {40, 10}, {0, 1}, {3, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundTickStep(c.Range, 4), c.Step) << c.Range;
}

// A group member opens its master's history, which holds a former master's readings too.
TEST_F(HistoryViewerTest, AGroupMemberShowsItsMastersHistoryWithFormerMasters) {
    TMetric* member = AddGroupMemberWithFormerMaster();

    Open(member);
    EXPECT_EQ(form_->Metric, metric_);
    EXPECT_EQ(form_->HistoryMetric, metric_);
    const std::vector<TRowText> expected = {{Shown(kNow - 40 * Minute), "1.00 %", "1 - Lowest"},
                                            {Shown(kNow - 30 * Minute), "2.00 %", "1 - Lowest"}};
    EXPECT_EQ(Rows(), expected);
}

// A textual metric: the value text whole (blanks included), "N/A" as its severity, no chart
// and no time-span button.
TEST_F(HistoryViewerTest, ATextualMetricListsItsTextsWithoutAChart) {
    Describe(*metric_, "Status", true);
    metric_->Suffix = "!";
    Add(metric_->HistoryId, 3, QString("Service  is running"), 0, true);

    Open(metric_);
    EXPECT_EQ(Rows(), (std::vector<TRowText>{{Shown(kNow - 3 * Minute), "Service  is running!", "N/A"}}));
    EXPECT_TRUE(form_->series->points().isEmpty());
    EXPECT_TRUE(form_->lblNoChart->isVisibleTo(form_.get()));
    EXPECT_FALSE(form_->chtHistory->isVisibleTo(form_.get()));
    EXPECT_FALSE(form_->sbChartTimeSpan->isEnabled());
}

// A metric that records nothing, or has nothing recorded yet, is refused before any request.
// An empty chart once wrote "12:00 AM" under each of its five ticks: no reading, no times.
TEST_F(HistoryViewerTest, AnEmptyChartWritesNoTimes) {
    EXPECT_FALSE(form_->axisBottom->labelsVisible());
    Open(metric_);
    ASSERT_EQ(form_->lvHistory->topLevelItemCount(), 0);
    EXPECT_FALSE(form_->axisBottom->labelsVisible());
    form_->close();
    Add(metric_->HistoryId, 10, 50, 1);
    Open(metric_);
    EXPECT_TRUE(form_->axisBottom->labelsVisible());
}

TEST_F(HistoryViewerTest, AMetricWithoutHistoryIsRefusedWithAWarning) {
    struct TCase {
        bool RecordHistory, HasSample;
        std::string Warning;
    };
    const TCase cases[] = {
        {false, true, "This metric does not support history recording."},
        {true, false, "There is no recorded history for this metric yet."},
    };
    for (const TCase& c : cases) {
        rig_.Notifier.Clear();
        metric_->RecordHistory = c.RecordHistory;
        metric_->History.HasSample = c.HasSample;
        form_->Metric = metric_;
        form_->StartHistoryView();
        EXPECT_FALSE(form_->RequestPending());
        EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{c.Warning});
        EXPECT_TRUE(steps_.empty());
    }
}

// The alarm log's reading is selected when it is still there (to the second); once the
// cut-off has taken it, the viewer says so and does not open.
TEST_F(HistoryViewerTest, TheTargetReadingIsSelectedOrReportedMissing) {
    for (double ago : {30, 20, 10})
        Add(metric_->HistoryId, ago, ago, 1);

    Open(metric_, kNow - 20 * Minute + 0.2 / 86400);
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(steps_.back(), "show");

    steps_.clear();
    Open(metric_, kNow - 25 * Minute);
    EXPECT_EQ(rig_.Notifier.Texts(),
              std::vector<std::string>{"The history record cannot be found.\r\n\r\nThis record "
                                       "might have been automatically deleted."});
    EXPECT_EQ(steps_, (std::vector<std::string>{"disable", "suspend", "resume", "enable"}));
}

// First, Last, Next and Previous; both ends keep the selection; the chart follows.
TEST_F(HistoryViewerTest, NavigationButtonsMoveTheSelectionAndTheChartWindow) {
    for (double ago : {30, 20, 10})
        Add(metric_->HistoryId, ago, ago, 1);
    Open(metric_);

    form_->sbLastValue->click();
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_EQ(form_->axisBottom->max(), QDateTimeFromDateTime(kNow - 10 * Minute));
    form_->sbNextValue->click();
    EXPECT_EQ(SelectedRow(), 2);
    form_->sbPreviousValue->click();
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(form_->axisBottom->max(), QDateTimeFromDateTime(kNow - 20 * Minute));
    form_->sbFirstValue->click();
    EXPECT_EQ(SelectedRow(), 0);
    form_->sbPreviousValue->click();
    EXPECT_EQ(SelectedRow(), 0);
    form_->sbNextValue->click();
    EXPECT_EQ(SelectedRow(), 1);

    form_->sbReport->click();
    EXPECT_EQ(reported_, std::vector<TMetric*>{metric_});
}

// Shown, the caption carries the time; closed, the selection and the row times go.
TEST_F(HistoryViewerTest, ShowingSetsTheCaptionAndClosingDropsTheSelection) {
    Add(metric_->HistoryId, 10, 1, 1);
    Open(metric_);
    ExecWith(*form_, [this] {
        EXPECT_TRUE(form_->windowTitle().startsWith("History ("));
        EXPECT_TRUE(form_->windowTitle().endsWith(")"));
        form_->reject();
    });
    EXPECT_EQ(form_->lvHistory->currentItem(), nullptr);
    EXPECT_FALSE(form_->ReadingTimes.has_value());
}

// The time-span button: the dialog shows the setting, and OK stores the new span and moves
// the chart window.
TEST_F(HistoryViewerTest, ChangingTheChartTimeSpanStoresItAndRedrawsTheWindow) {
    ChangeSettings([](TSettings& s) { s.HistoryChartTimeSpan = MakeTimeSpan(10, tuMinutes); });
    Add(metric_->HistoryId, 10, 1, 1);
    Open(metric_);

    QTimer::singleShot(0, form_.get(), [this] {
        TfrmChartTimeSpan* dialog = form_->frmChartTimeSpan;
        EXPECT_EQ(dialog->edtValue->text(), "10");
        EXPECT_EQ(dialog->cbxValueType->currentText(), "minutes");
        dialog->edtValue->clear();
        TypeText(dialog->edtValue, "2");
        dialog->cbxValueType->setCurrentIndex(2);
        dialog->btnOK->click();
    });
    form_->sbChartTimeSpanClick();
    EXPECT_EQ(GetSettings().HistoryChartTimeSpan, MakeTimeSpan(2, tuHours));
    EXPECT_DOUBLE_EQ(form_->ChartSpanDays, 2.0 / 24);
    EXPECT_EQ(form_->axisBottom->min(), QDateTimeFromDateTime(kNow - 10 * Minute - 2.0 / 24));
}

// ---- The chart time span dialog ------------------------------------------------------------

TEST(ChartTimeSpanTest, ShowsTheSpanAndReadsTheChoice) {
    struct TCase {
        TPackedTimeSpan Shown;
        QString Count, Unit;        // as shown
        QString Typed;              // typed into the emptied edit ("" keeps the text)
        TPackedTimeSpan Result;
    };
    const TCase cases[] = {
        {MakeTimeSpan(45, tuSeconds), "45", "seconds", "", MakeTimeSpan(45, tuSeconds)},
        {MakeTimeSpan(3, tuHours), "3", "hours", "12", MakeTimeSpan(12, tuHours)},
        // A span in days shows no unit, and OK then reads the empty unit as minutes.
        {MakeTimeSpan(2, tuDays), "2", "", "", MakeTimeSpan(2, tuMinutes)},
        // The edit takes at most four digits.
        {MakeTimeSpan(1, tuMinutes), "1", "minutes", "123456", MakeTimeSpan(1234, tuMinutes)},
        // An empty count is taken as the lowest the up-down gives.
        {MakeTimeSpan(5, tuMinutes), "5", "minutes", "\b", MakeTimeSpan(1, tuMinutes)},
    };
    for (const TCase& c : cases) {
        TfrmChartTimeSpan dialog;
        EXPECT_EQ(dialog.windowTitle(), "Chart Time Span");
        dialog.TimeSpan = c.Shown;
        const int result = ExecWith(dialog, [&] {
            EXPECT_EQ(dialog.edtValue->text(), c.Count);
            EXPECT_EQ(dialog.cbxValueType->currentText(), c.Unit);
            if (!c.Typed.isEmpty()) {
                dialog.edtValue->selectAll();
                TypeText(dialog.edtValue, c.Typed);
            }
            dialog.btnOK->click();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(dialog.TimeSpan, c.Result) << c.Count.toStdString();
    }
}

TEST(ChartTimeSpanTest, CancelKeepsTheSpanAndLettersAreRefused) {
    TfrmChartTimeSpan dialog;
    dialog.TimeSpan = MakeTimeSpan(7, tuHours);
    const int result = ExecWith(dialog, [&] {
        EXPECT_FALSE(test::TypeChar(dialog.edtValue, 'x'));
        EXPECT_EQ(dialog.cbxValueType->count(), 3);
        dialog.btnCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog.TimeSpan, MakeTimeSpan(7, tuHours));
}

// ---- The instance chooser and the progress window --------------------------------------------

TEST(HistoryInstanceListTest, TheFirstEntryIsOfferedAndOkTakesTheSelection) {
    TfrmHistoryInstanceList dialog;
    EXPECT_EQ(dialog.windowTitle(), "View History - Instances");
    dialog.lbInstances->addItems({"C:", "D:", "_Total"});
    int result = ExecWith(dialog, [&] {
        EXPECT_EQ(dialog.lbInstances->currentRow(), 0);
        dialog.lbInstances->setCurrentRow(1);
        dialog.btnOK->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedInstance, "D:");

    // Nothing selected: OK closes and stores nothing.
    result = ExecWith(dialog, [&] {
        dialog.lbInstances->clearSelection();
        dialog.btnOK->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedInstance, "D:");

    result = ExecWith(dialog, [&] { dialog.btnCancel->click(); });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(ReadingHistoryTest, ShowsItsMessageAndProgressAsAPercentage) {
    TfrmReadingHistory window;
    EXPECT_EQ(window.windowTitle(), "Please Wait");
    window.ShowMessage("Reading history from disk...");
    window.pbReadingProgress->SetMax(8);
    window.SetProgress(2);
    EXPECT_EQ(window.lblMsg->text(), "Reading history from disk...");
    EXPECT_EQ(window.pbReadingProgress->PositionText(), "25%");
}

TEST(FormatMetricValueTest, WritesTheMetricsDecimals) {
    EXPECT_EQ(FormatMetricValue("0.00", 12.346), "12.35");
    EXPECT_EQ(FormatMetricValue("0.", 12.6), "13");
    EXPECT_EQ(FormatMetricValue("0.000", -1), "-1.000");
}

// ---- Through a real refresh thread ----------------------------------------------------------

// The viewer's request pauses a running refresh thread; its pause loop has the dialog read the
// readings the thread itself recorded, and the thread runs on afterwards.
TEST(HistoryViewerThreadTest, ThePauseLoopServesTheReadAndTheThreadResumes) {
    ConnectionRig rig;
    rig.Program.WriteFile("Data/.keep", "");
    rig.InstallDatasource("DS", "value * = 7");
    TLiveConnection& live = rig.AddServerA();
    std::string error;
    ASSERT_TRUE(live.ConnectAll(error)) << error;
    FakeHolder& holder = rig.AddHolder(live, "DS", {"Load"});
    TMetric& metric = *holder.Metrics->Get(0);

    int shown = 0;
    THistoryViewerHooks hooks;
    hooks.ShowHistoryDialog = [&] { ++shown; };
    TfrmHistory form(hooks);
    rig.Dialogs.OnAnswer = [&](const test::TReceivedAnswer& answer) {
        if (answer.Receiver == "LoadHistoryFromDisk")
            form.LoadHistoryFromDisk(*answer.Connection);
    };

    live.StartRefreshThread(rig.Clock.Timing());
    TRefreshThread& thread = *live.RefreshThread;
    // Let a few readings be recorded (the first flush comes with the eleventh cycle).
    ASSERT_TRUE(rig.Pump([&] { return rig.Window.Count("RepaintPageItems") >= 13; }));

    bool hasSample = false;
    {
        TLockGuard hold(holder.Lock);
        hasSample = metric.History.HasSample;
    }
    ASSERT_TRUE(hasSample);
    form.Metric = &metric;
    form.StartHistoryView();
    ASSERT_TRUE(form.RequestPending());
    EXPECT_EQ(thread.HistoryRefreshWanted, 1);
    ASSERT_TRUE(rig.Pump([&] { return shown == 1; }));
    EXPECT_EQ(rig.Dialogs.Count("LoadHistoryFromDisk"), 1);
    EXPECT_FALSE(thread.PauseRequested());
    ASSERT_GE(form.lvHistory->topLevelItemCount(), 10);
    for (int i = 0; i < form.lvHistory->topLevelItemCount(); ++i)
        EXPECT_EQ(form.lvHistory->topLevelItem(i)->text(hcValue), "7.00") << i;
    EXPECT_EQ(form.series->count(), form.lvHistory->topLevelItemCount());

    // The thread runs cycles again.
    const int cycles = rig.Window.Count("RepaintPageItems");
    EXPECT_TRUE(rig.Pump([&] { return rig.Window.Count("RepaintPageItems") > cycles + 1; }));
    EXPECT_TRUE(rig.Notifier.Texts().empty());
}

} // namespace

} // namespace zt
