// The metric report: the rows made of a history read, the report's layout and print, the
// "Generate Metric Report" dialog reading a connection's history (directly, or with its refresh
// thread paused) and the whole run up to the preview.
#include "console/ui/history/MetricReport.h"
#include "console/ui/history/ReportWait.h"
#include "console/ui/history/ReportRange.h"

#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "tests/support/ConnectionRig.h"
#include "tests/ui/QtTestApp.h"
#include "tests/ui/ReportTestUtil.h"
#include "tests/ui/history/RecordedLoadTest.h"
#include "console/ui/history/History.h"

#include <QChart>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

using test::ConnectionRig;
using test::FakeHolder;

using test::kNow;
using test::Minute;

// Builds one raw history line the way BuildHistoryRows reads it: the day-number text of the time,
// the severity and the value, each separated by one space. For example, Line(10, 6, "99.999")
// gives the day-number text of kNow minus ten minutes, followed by "6 99.999".
std::string Line(double minutesAgo, int severity, const std::string& value) {
    return DayNumberText(kNow - minutesAgo * Minute) + " " + std::to_string(severity) + " " + value;
}

// Expected row times come from the same display formatter the rows use, so a case never depends on
// the local date format.
std::string Shown(double minutesAgo) { return DateTimeDisplayText(kNow - minutesAgo * Minute); }

// Joins each row's time, value and severity texts with " | ", so a whole case compares as one
// vector. It reads Count() entries from each of the three text vectors.
std::vector<std::string> RowTexts(const THistoryRows& rows) {
    std::vector<std::string> texts;
    for (int i = 0; i < rows.Count(); ++i)
        texts.push_back(rows.TimeTexts[size_t(i)] + " | " + rows.ValueTexts[size_t(i)] + " | " +
                        rows.SeverityTexts[size_t(i)]);
    return texts;
}

// ---- Rows ----------------------------------------------------------------------------------

TEST(MetricReportRows, KeepReadingsStrictlyInsideTheRangeOldestFirst) {
    // Newest first, as a history read gives them.
    const std::vector<std::string> numeric = {Line(10, 6, "99.999"), Line(20, 0, "0"),
                                              Line(30, 2, "12.5")};
    // A numeric metric with two decimals and a " %" suffix. With these facts, 12.5 is shown as
    // "12.50 %" and 99.999 rounds to "100.00 %".
    const THistoryRowFacts percent{false, "0.00", " %"};
    // From and To left empty mean open ends (Start and Now). Points is how many chart points the
    // rows must carry, which is zero for a textual metric.
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        THistoryRowFacts Facts;
        std::optional<TDateTime> From, To;
        std::vector<std::string> Expected;
        size_t Points;
    };
    // Both bounds are exclusive: a reading exactly at From or To is dropped. Severity 0 is shown
    // as "N/A". In the damaged case, the lines without a value, with a non-numeric severity or
    // value, or that are empty, garbage or a bare day number are all dropped. Only the readings 4
    // and 1 minutes ago are kept, and they come out oldest first.
    const Case cases[] = {
        {"Start and Now: every reading", numeric, percent, {}, {},
         {Shown(30) + " | 12.50 % | 2 - Low", Shown(20) + " | 0.00 % | N/A",
          Shown(10) + " | 100.00 % | 6 - Extreme"}, 3},
        {"a reading exactly at the lower bound is left out", numeric, percent,
         kNow - 30 * Minute, {},
         {Shown(20) + " | 0.00 % | N/A", Shown(10) + " | 100.00 % | 6 - Extreme"}, 2},
        {"a reading exactly at the upper bound is left out", numeric, percent, {},
         kNow - 10 * Minute, {Shown(30) + " | 12.50 % | 2 - Low", Shown(20) + " | 0.00 % | N/A"}, 2},
        {"both bounds", numeric, percent, kNow - 25 * Minute, kNow - 15 * Minute,
         {Shown(20) + " | 0.00 % | N/A"}, 1},
        {"a range with no reading", numeric, percent, kNow - 9 * Minute, {}, {}, 0},
        {"torn and damaged lines are skipped",
         {Line(1, 1, "5"), "45000.4 1", "45000.4 x 5", Line(2, 1, "five"), "garbage", "",
          DayNumberText(kNow - 3 * Minute), Line(4, 3, "4")},
         {false, "0", ""}, {}, {}, {Shown(4) + " | 4 | 3 - Medium", Shown(1) + " | 5 | 1 - Lowest"}, 2},
        {"textual: the texts whole, severity names, no chart",
         {Line(5, 0, "Service  is running"), Line(6, 4, "Stopped")},
         {true, "0.00", "!"}, {}, {},
         {Shown(6) + " | Stopped! | 4 - High", Shown(5) + " | Service  is running! | N/A"}, 0},
    };
    // The progress callback keeps the last count it is given. The test expects that count to equal
    // every input line, damaged ones included, so progress counts lines looked at, not rows kept.
    for (const Case& c : cases) {
        int looked = 0;
        const THistoryRows rows =
            BuildHistoryRows(c.Lines, c.Facts, c.From, c.To, [&](int n) { looked = n; });
        EXPECT_EQ(RowTexts(rows), c.Expected) << c.Name;
        EXPECT_EQ(rows.Points.size(), c.Points) << c.Name;
        EXPECT_EQ(looked, int(c.Lines.size())) << c.Name;
        // The input runs newest first, so strictly rising point times prove the builder reverses
        // it and keeps no duplicate time.
        for (size_t i = 1; i < rows.Points.size(); ++i)
            EXPECT_LT(rows.Points[i - 1].first, rows.Points[i].first) << c.Name;
    }
}

// The axis once ran from -2.0 to 102.0 with ticks at 24.0, 50.0 and 76.0.
TEST(MetricReportAxis, ValueAxisTicksAtRoundValuesAndNeverHasAnEmptyRange) {
    // Min and Max are the data range; Lower, Upper and Step are the expected axis; Decimals is the
    // label precision. For example, 3.7..96.2 widens to 0..100 in steps of 25. A flat 5..5 becomes
    // 4..6 in steps of 0.5 with one decimal, and 0..0 becomes -1..1.
    const struct {
        double Min, Max, Lower, Upper, Step;
        int Decimals;
    } cases[] = {
        {0, 100, 0, 100, 25, 0},   {10, 60, 0, 60, 20, 0},  {3.7, 96.2, 0, 100, 25, 0},
        {0, 250, 0, 300, 100, 0},  {0, 1, 0, 1, 0.25, 2},    {0, 8, 0, 8, 2, 0},
        {5, 5, 4, 6, 0.5, 1},      {0, 0, -1, 1, 0.5, 1},    {-40, 40, -40, 40, 20, 0},
        {0, 0.012, 0, 0.015, 0.005, 3},
    };
    // Beyond the exact numbers, every case must hold the same rules: the axis covers the data, its
    // range is never empty, and it has at most seven ticks.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Min) + ".." + std::to_string(c.Max));
        const TReportValueAxis axis = MetricReportValueAxis(c.Min, c.Max);
        EXPECT_DOUBLE_EQ(axis.Step, c.Step);
        EXPECT_NEAR(axis.Min, c.Lower, 1e-12);
        EXPECT_NEAR(axis.Max, c.Upper, 1e-12);
        EXPECT_EQ(axis.Decimals, c.Decimals);
        EXPECT_LE(axis.Min, std::min(c.Min, c.Max));
        EXPECT_GE(axis.Max, std::max(c.Min, c.Max));
        EXPECT_GT(axis.Max, axis.Min);
        EXPECT_LE(axis.TickCount(), 7);
    }
}

// The time labels once read "15/12/2026 17:12:39" at four evenly cut places: they ran into
// each other and the last past the chart's edge.
TEST(MetricReportAxis, TimeLabelsSitAtRoundTimesApartAndInsideTheAxis) {
    // Gives epoch milliseconds for a local time on the given day of the month that every case
    // uses.
    auto at = [](int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
    };
    // The label width model is 7 units per character. So "16:45" is 35 wide and may sit no closer
    // than 17.5 to either edge.
    auto textWidth = [](const QString& text) { return 7.0 * double(text.size()); };
    // Step is the expected gap between neighbouring ticks, and FirstLabel is the leftmost label.
    // In the narrow case, 150 units over thirty minutes make a 5-minute gap only 25 units wide,
    // less than a 35-wide label. The step therefore grows to 10 minutes, which gives 50 units. In
    // the two-second case, a tick at 17:12:38 would sit at x = 0 and its 56-wide label would spill
    // past the left edge, so the first tick is 17:12:39.
    const struct {
        const char* Name;
        qint64 First, Last;
        double Width;
        qint64 Step;
        QString FirstLabel;
    } cases[] = {
        {"half an hour", at(15, 16, 42, 39), at(15, 17, 12, 39), 600, 5 * 60'000, "16:45"},
        {"two minutes", at(15, 17, 10, 39), at(15, 17, 12, 39), 600, 15'000, "17:10:45"},
        {"two seconds", at(15, 17, 12, 38), at(15, 17, 12, 40), 600, 1'000, "17:12:39"},
        {"a day and a half", at(14, 5, 0, 7), at(15, 17, 12, 39), 600, 6 * 3'600'000, "14/12 12:00"},
        {"ten days", at(5, 5, 0, 7), at(15, 17, 12, 39), 600, 2 * 86'400'000, "07/12/2026"},
        {"a narrow chart", at(15, 16, 42, 39), at(15, 17, 12, 39), 150, 10 * 60'000, "16:50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Text width is passed in as a function, so the tick choice can be checked without fonts.
        const std::vector<TReportTimeTick> ticks = MetricReportTimeTicks(c.First, c.Last, c.Width, textWidth);
        ASSERT_GE(ticks.size(), 1u);
        EXPECT_EQ(ticks[0].Label, c.FirstLabel);
        // Maps a time linearly onto the axis: First goes to 0 and Last goes to Width.
        auto x = [&](qint64 ms) { return double(ms - c.First) / double(c.Last - c.First) * c.Width; };
        for (size_t i = 0; i < ticks.size(); ++i) {
            const double half = textWidth(ticks[i].Label) / 2;
            // Each label is centred on its tick and must lie wholly between 0 and the chart width.
            EXPECT_GE(x(ticks[i].Ms) - half, 0) << ticks[i].Label.toStdString();
            EXPECT_LE(x(ticks[i].Ms) + half, c.Width) << ticks[i].Label.toStdString();
            if (i == 0)
                continue;
            // Ticks are evenly spaced, exactly Step apart.
            EXPECT_EQ(ticks[i].Ms - ticks[i - 1].Ms, c.Step);
            // Neighbouring labels must leave a strictly positive gap between them; touching labels
            // fail.
            EXPECT_GT(x(ticks[i].Ms) - half, x(ticks[i - 1].Ms) + textWidth(ticks[i - 1].Label) / 2)
                << "overlaps " << ticks[i - 1].Label.toStdString();
        }
    }
    // A span whose first and last times are equal yields no ticks at all.
    EXPECT_TRUE(MetricReportTimeTicks(5, 5, 600, textWidth).empty());
}

// ---- Layout and print ----------------------------------------------------------------------

void FillReport(TfrmReportBasic& report, int rows, bool textual) {
    // Lines are built newest first, from one minute ago to rows minutes ago. The severity cycles 1
    // + i % 6, so it covers 1 to 6. Numeric values run i % 50, which stays within the 0..50 axis
    // set below.
    std::vector<std::string> lines;
    for (int i = 1; i <= rows; ++i) // newest first
        lines.push_back(Line(i, 1 + i % 6, textual ? "Running" : std::to_string(i % 50)));
    // One decimal and no suffix. The range is left open, so every line becomes a row.
    report.Rows = BuildHistoryRows(lines, {textual, "0.0", ""});
    report.Textual = textual;
    report.Title = "Server A: Processor / Load";
    report.DateTimeText = "15/03/2023 12:00:00";
    report.AxisTitle = "Percent";
    report.ValueAxis = MetricReportValueAxis(0, 50);
}

// The share of pixels in rect of the page image that are not white.
double InkShare(const QImage& page, const QRect& rect) {
    // Counts every non-white pixel of the rectangle, edges included. The rectangle must lie inside
    // the image, and a zero-area rectangle would divide by zero.
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (page.pixelColor(x, y) != QColor(Qt::white))
                ++ink;
    return double(ink) / (rect.width() * rect.height());
}

TEST(MetricReportLayout, ColumnsChartAndEveryFooterWithThePageCount) {
    TfrmReportBasic report;
    FillReport(report, 150, false);
    report.Prepare();
    const TReport& layout = report.Report();
    // 150 rows must overflow onto more than two pages, so the page count in the footer is
    // exercised over several pages.
    ASSERT_GT(layout.PageCount(), 2);
    EXPECT_EQ(report.TotalPages, layout.PageCount());

    // The left edges of the columns, in layout units. The header and the first detail row must
    // line up on them.
    const std::pair<const char*, double> columns[] = {{"Date & Time", 4}, {"Value", 228}, {"Severity", 452}};
    ASSERT_EQ(layout.ColumnHeader.Texts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layout.ColumnHeader.Texts[i].Text, columns[i].first);
        EXPECT_EQ(layout.ColumnHeader.Texts[i].Left, columns[i].second);
        EXPECT_EQ(layout.Details[0].Texts[i].Left, columns[i].second);
    }
    // The first detail row is the oldest reading, 150 minutes ago, because the rows run oldest
    // first.
    EXPECT_EQ(layout.Details[0].Texts[0].Text.toStdString(), Shown(150));
    EXPECT_EQ(layout.PageHeader.Texts[0].Text, "Server A: Processor / Load");
    EXPECT_EQ(layout.PageHeader.Texts[1].Text, "15/03/2023 12:00:00");

    // The chart on the first page only, with the readings' exact first and last times.
    ASSERT_NE(report.Chart(), nullptr);
    // Band 1 of the first page is the title band, which holds the chart. No later page repeats it.
    EXPECT_EQ(layout.Page(0).Bands[1].Band, &layout.Title);
    for (int page = 1; page < layout.PageCount(); ++page)
        EXPECT_NE(layout.Page(page).Bands[1].Band, &layout.Title) << page;
    int rows = 0;
    for (int page = 0; page < layout.PageCount(); ++page) {
        // The footer is copied because BeforePrint rewrites its texts. Each page then gets its own
        // "Page: n of total" without one page's text leaking into the next.
        TReportBand footer = layout.PageFooter;
        footer.BeforePrint(footer, page + 1, layout.PageCount());
        EXPECT_EQ(footer.Texts[0].Text.toStdString(), "Page: " + std::to_string(page + 1) + " of " +
                                                          std::to_string(layout.PageCount()));
        // The first page has four bands besides detail rows, the title among them, and later pages
        // have three. Summed over all pages, the remaining bands must be exactly the 150 readings.
        rows += int(layout.Page(page).Bands.size()) - (page == 0 ? 4 : 3);
    }
    EXPECT_EQ(rows, 150);

    // The chart band is drawn (axes, labels and the line).
    const double scale = 96.0 / ReportDpi;
    const QRectF content = layout.ContentRect();
    const QRect chart = QRectF(content.left() + TfrmReportBasic::ChartLeft,
                               layout.Page(0).Bands[1].Top + TfrmReportBasic::ChartTop,
                               TfrmReportBasic::ChartWidth, TfrmReportBasic::ChartHeight)
                            .toRect();
    const QImage first = layout.RenderImage(0, 96 * scale);
    EXPECT_GT(InkShare(first, chart), 0.01);

    // Printed to a PDF through the engine: one page per laid-out page.
    QTemporaryDir dir;
    const QString name = dir.filePath("metric.pdf");
    {
        QPdfWriter pdf(name);
        ASSERT_TRUE(layout.Print(pdf));
    }
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Page objects are counted under each way "/Type /Page" can be followed. A newline, space,
    // slash or '>' excludes "/Type /Pages", whose next character is 's'.
    EXPECT_EQ(int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") + bytes.count("/Type /Page/") +
                  bytes.count("/Type /Page>")),
              layout.PageCount());
}

// A textual report gets no chart and a zero-height title band. Its value text is written as
// recorded, without a number format.
TEST(MetricReportLayout, ATextualMetricHasNoChart) {
    TfrmReportBasic report;
    FillReport(report, 5, true);
    report.Prepare();
    EXPECT_EQ(report.Chart(), nullptr);
    EXPECT_EQ(report.Report().Title.Height, 0);
    EXPECT_EQ(report.Report().Details[0].Texts[1].Text, "Running");
}

// ---- The dialog ----------------------------------------------------------------------------

// One connection "Server A" with a history store whose clock stands at kNow, and a holder on
// object "Processor" with the metric "Load" (0 to 100 %).
class MetricReportDialog : public test::RecordedLoadTest {
protected:
    // The dialog writes its results into report_ through this pointer, so each OK fills the
    // fixture's report.
    void SetUp() override {
        RecordedLoadTest::SetUp();
        dialog_.Report = &report_;
    }

    // Shows the dialog for metric and presses OK; answers the dialog's result.
    int RunOk(TMetric* metric, const std::function<void()>& beforeOk = {}) {
        // The queued call runs once exec has started its event loop. beforeOk runs first, and OK
        // is pressed only if the dialog is still shown, since showing it may already have refused
        // and closed it. exec blocks until the dialog closes, which keeps the captured references
        // in scope.
        dialog_.Metric = metric;
        QTimer::singleShot(0, &dialog_, [&] {
            if (beforeOk)
                beforeOk();
            if (dialog_.isVisible())
                dialog_.btnOK->click();
        });
        return dialog_.exec();
    }

    // The dialog under test. Its results land in report_ below.
    TfrmReportGenerateMetric dialog_;
    TfrmReportBasic report_;
};

TEST_F(MetricReportDialog, OkReadsTheHistoryAndFillsTheReport) {
    const int id = metric_->HistoryId;
    Add(id, 30, 12.5, 2);
    // Flushing puts the 30-minute reading in the file while the later ones stay buffered, so the
    // report must merge both sources.
    live_->HistoryData->Flush();
    Add(id, 10, 80, 5);
    // This reading belongs to another metric's history id and must not appear among the rows.
    Add(id + 1000, 20, 1, 1); // another metric's

    EXPECT_EQ(RunOk(metric_), QDialog::Accepted);
    EXPECT_EQ(dialog_.lblMetricName->text(), "Processor / Load");
    EXPECT_EQ(RowTexts(report_.Rows), (std::vector<std::string>{Shown(30) + " | 12.50 % | 2 - Low",
                                                                 Shown(10) + " | 80.00 % | 5 - Higher"}));
    EXPECT_EQ(report_.Title, "Server A: Processor / Load");
    EXPECT_DOUBLE_EQ(report_.ValueAxis.Min, 0);
    EXPECT_DOUBLE_EQ(report_.ValueAxis.Max, 100);
    EXPECT_EQ(report_.AxisTitle, "Percent");
    EXPECT_FALSE(report_.Textual);
    // The reading window is freed once the read ends. The please-wait window stays until
    // FreePleaseWait is called.
    EXPECT_EQ(dialog_.ReadingWindow(), nullptr);
    ASSERT_NE(dialog_.PleaseWait(), nullptr);
    EXPECT_EQ(dialog_.PleaseWait()->lblMessage->text(), "Generating metric report...");
    EXPECT_TRUE(rig_.Notifier.Texts().empty());

    // A second report keeps the pickers' values; the range leaves the older reading out.
    dialog_.FreePleaseWait();
    // From is set 20 minutes back, so the 30-minute reading falls outside the range and only the
    // 10-minute one remains.
    dialog_.grpFrom->rbDateTime->setChecked(true);
    const QDateTime from = QDateTimeFromDateTime(kNow - 20 * Minute);
    dialog_.grpFrom->dtpDate->setDate(from.date());
    dialog_.grpFrom->dtpTime->setTime(from.time());
    EXPECT_EQ(RunOk(metric_), QDialog::Accepted);
    // The pickers still hold the chosen time after the run, so a following report starts from
    // them.
    EXPECT_EQ(dialog_.grpFrom->dtpTime->time(), from.time());
    EXPECT_EQ(RowTexts(report_.Rows), (std::vector<std::string>{Shown(10) + " | 80.00 % | 5 - Higher"}));
}

TEST_F(MetricReportDialog, AGroupMemberReportsItsMastersReadings) {
    // The expected rows at 40 and 30 minutes are the master's history, readings of a former master
    // included.
    TMetric* member = AddGroupMemberWithFormerMaster();

    EXPECT_EQ(RunOk(member), QDialog::Accepted);
    EXPECT_EQ(RowTexts(report_.Rows), (std::vector<std::string>{Shown(40) + " | 1.00 % | 1 - Lowest",
                                                                 Shown(30) + " | 2.00 % | 1 - Lowest"}));
}

TEST_F(MetricReportDialog, AnAutomaticBoundTakesTheReadingsExtreme) {
    // With an automatic maximum, the axis follows the readings. The highest reading of 250 becomes
    // 0..300 with steps of 100, as in the axis table above.
    metric_->MaxAuto = true;
    metric_->Max = 0;
    Add(metric_->HistoryId, 30, 250, 1);
    Add(metric_->HistoryId, 20, 50, 1);
    EXPECT_EQ(RunOk(metric_), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(report_.ValueAxis.Min, 0);
    EXPECT_DOUBLE_EQ(report_.ValueAxis.Max, 300);
}

TEST_F(MetricReportDialog, AMetricGoneWhileWaitingIsReportedMissing) {
    Add(metric_->HistoryId, 30, 12.5, 2);
    // The nested shot is queued behind OK's click, so it runs while OK waits. It deletes the
    // metric mid-read, and the dialog then rejects with a warning and leaves the report empty.
    const int result = RunOk(metric_, [&] {
        // Runs while OK waits for the refresh to halt.
        QTimer::singleShot(0, [&] { holder_->Metrics->Delete(0); });
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{"The history record cannot be found."});
    EXPECT_EQ(report_.RowCount(), 0);
    EXPECT_EQ(dialog_.ReadingWindow(), nullptr);
}

TEST_F(MetricReportDialog, AMetricWithoutReadingsIsRefusedOnShow) {
    // With no sample, the dialog refuses as it is shown. exec returns Rejected and no OK is ever
    // pressed.
    metric_->History.HasSample = false;
    dialog_.Metric = metric_;
    EXPECT_EQ(dialog_.exec(), QDialog::Rejected);
    EXPECT_EQ(rig_.Notifier.Texts(),
              std::vector<std::string>{"There is no recorded history for this metric yet."});
}

// ---- With a refresh thread -----------------------------------------------------------------

class MetricReportThread : public ::testing::Test {
protected:
    // A live connection with a datasource and a holder for one metric. Once its refresh thread
    // runs, every recorded reading is expected to show as "7.00".
    void SetUp() override {
        rig_.Program.WriteFile("Data/.keep", "");
        rig_.InstallDatasource("DS", "value * = 7");
        live_ = &rig_.AddServerA();
        std::string error;
        ASSERT_TRUE(live_->ConnectAll(error)) << error;
        holder_ = &rig_.AddHolder(*live_, "DS", {"Load"});
        metric_ = holder_->Metrics->Get(0);
        dialog_.Report = &report_;
        dialog_.Metric = metric_;
        // The thread starts only after the dialog is wired to the report and the metric.
        live_->StartRefreshThread(rig_.Clock.Timing());
        // A few readings recorded (the first flush comes with the eleventh cycle).
        ASSERT_TRUE(rig_.Pump([&] { return rig_.Window.Count("RepaintPageItems") >= 13; }));
    }

    ConnectionRig rig_;
    TLiveConnection* live_ = nullptr;
    FakeHolder* holder_ = nullptr;
    TMetric* metric_ = nullptr;
    TfrmReportGenerateMetric dialog_;
    TfrmReportBasic report_;
};

TEST_F(MetricReportThread, OkPausesTheThreadReadsAndResumesIt) {
    TRefreshThread& thread = *live_->RefreshThread;
    // OK's handler is called directly, without exec. It must pause the running thread, read and
    // return.
    dialog_.btnOKClick();
    ASSERT_GE(report_.RowCount(), 10);
    for (const std::string& value : report_.Rows.ValueTexts)
        EXPECT_EQ(value, "7.00");
    // After the read, the pause is lifted and no history refresh is still asked of the thread.
    EXPECT_FALSE(thread.PauseRequested());
    EXPECT_EQ(thread.HistoryRefreshWanted, 0);
    // The thread must complete at least two more cycles, which shows it truly resumed.
    const int cycles = rig_.Window.Count("RepaintPageItems");
    EXPECT_TRUE(rig_.Pump([&] { return rig_.Window.Count("RepaintPageItems") > cycles + 1; }));
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
}

TEST_F(MetricReportThread, AFinishedThreadsHistoryIsReadDirectly) {
    TRefreshThread& thread = *live_->RefreshThread;
    // Once the thread has finished, there is nothing to pause. OK reads the history directly and
    // still gets all rows.
    thread.Terminate();
    ASSERT_TRUE(rig_.Pump([&] { return bool(thread.Finished); }));
    dialog_.btnOKClick();
    EXPECT_GE(report_.RowCount(), 10);
    EXPECT_FALSE(thread.PauseRequested());
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
}

// ---- The whole run -------------------------------------------------------------------------

using MetricReportRun = MetricReportDialog;

TEST_F(MetricReportRun, WithoutPrinterOrFileWarnsAndShowsNoDialog) {
    // With no printer and no file output, the run warns, and the dialog is never shown.
    EXPECT_FALSE(test::ShownWhileRunning(dialog_, [&] { ExecuteMetricReport(nullptr, dialog_, *metric_, [] { return TReportOutput::None; }); }));
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>({
                                         "There are currently no printers installed on your system."
                                         "\r\n\r\nThe report will not be printed."}));
    // Drains events the refused run left posted, before the fixture is torn down.
    QApplication::processEvents();
}

TEST_F(MetricReportRun, AnEmptyRangeIsReportedAndFreesTheWaitWindows) {
    Add(metric_->HistoryId, 30, 12.5, 2);
    QTimer::singleShot(0, &dialog_, [&] {
        // To is set 40 minutes back, before the only reading at 30 minutes, so the range holds
        // nothing.
        dialog_.grpTo->rbDateTime->setChecked(true);
        const QDateTime to = QDateTimeFromDateTime(kNow - 40 * Minute);
        dialog_.grpTo->dtpDate->setDate(to.date());
        dialog_.grpTo->dtpTime->setTime(to.time());
        dialog_.btnOK->click();
    });
    ExecuteMetricReport(nullptr, dialog_, *metric_, [] { return TReportOutput::Printer; });
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>({
                                         "The parameters you specified did not return any history."
                                         "\r\n\r\nThe report will not be generated."}));
    // After the empty-range warning, both wait windows must be freed, not left on screen.
    EXPECT_EQ(dialog_.PleaseWait(), nullptr);
    EXPECT_EQ(dialog_.ReadingWindow(), nullptr);
}

TEST_F(MetricReportRun, ShowsThePreviewSizedToTheMainWindow) {
    Add(metric_->HistoryId, 30, 12.5, 2);
    Add(metric_->HistoryId, 20, 40, 3);
    const test::TPreviewShown shown =
        test::RunToPreview(*dialog_.btnOK, [&] { return dialog_.PleaseWait() == nullptr; },
                           [&](QWidget* mainWindow) { ExecuteMetricReport(mainWindow, dialog_, *metric_, [] { return TReportOutput::Printer; }); });
    EXPECT_EQ(shown.Pages, 1);
    // The preview's size, taken when it is shown from the main window that RunToPreview supplies.
    EXPECT_EQ(shown.Size, QSize(870, 670));
    EXPECT_TRUE(shown.WaitFreed);
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
    // The run clears the dialog's metric once it has finished.
    EXPECT_EQ(dialog_.Metric, nullptr);
}

// With no printer queue (most machines here) the preview still opens with its pages, and
// Print offers a PDF file that shows the report.
TEST_F(MetricReportRun, WithoutAPrinterQueuePrintWritesAPdfOfTheReport) {
    Add(metric_->HistoryId, 30, 12.5, 2);
    Add(metric_->HistoryId, 20, 40, 3);
    QTemporaryDir folder;
    // The test's own output path. The dialog proposes a different default name, checked below.
    const std::string file = folder.filePath("History.pdf").toStdString();
    QTimer::singleShot(0, &dialog_, [&] { dialog_.btnOK->click(); });
    const test::TPreviewPdfRun run = test::RunReportToPdf(file, [&] {
        ExecuteMetricReport(nullptr, dialog_, *metric_, [] { return TReportOutput::PdfFile; });
    });
    EXPECT_EQ(run.Pages, 1);
    // The name proposed for saving ends in "Report.pdf", whatever file is then chosen.
    EXPECT_TRUE(run.Proposed.ends_with("/Report.pdf")) << run.Proposed;
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
    const std::string text = test::PdfText(file);
    // The extracted PDF text collapses its spacing, so the expected title is normalised the same
    // way before it is searched for.
    const std::string title = test::OneSpaced("Server A: " + ChartTitle(*metric_));
    EXPECT_NE(text.find(title), std::string::npos) << title << "\nin: " << text;
    EXPECT_NE(text.find("Page: 1 of 1"), std::string::npos) << text;
}

// A PDF chosen over an existing file replaces it whole through a temp file beside it, which
// does not stay behind.
TEST_F(MetricReportRun, APdfSavedOverAnOldFileReplacesItAndLeavesNoTempFile) {
    Add(metric_->HistoryId, 30, 12.5, 2);
    QTemporaryDir folder;
    const std::string file = folder.filePath("History.pdf").toStdString();
    {
        QFile old(QString::fromStdString(file));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content must not survive anywhere in the new file.
        old.write("not the report");
    }
    QTimer::singleShot(0, &dialog_, [&] { dialog_.btnOK->click(); });
    test::RunReportToPdf(file, [&] {
        ExecuteMetricReport(nullptr, dialog_, *metric_, [] { return TReportOutput::PdfFile; });
    });
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
    const std::string text = test::PdfText(file);
    EXPECT_NE(text.find("Page: 1 of 1"), std::string::npos) << text;
    // Only the report remains in the folder, which shows the temp file written beside it was
    // removed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"History.pdf"});
}

// The warning stays for a file that cannot be written: it names the file and the reason.
TEST_F(MetricReportRun, APdfFileThatCannotBeWrittenIsSaidWithItsReason) {
    Add(metric_->HistoryId, 30, 12.5, 2);
    QTemporaryDir folder;
    // The parent folder does not exist, so writing must fail.
    const std::string file = folder.filePath("no such folder/History.pdf").toStdString();
    QTimer::singleShot(0, &dialog_, [&] { dialog_.btnOK->click(); });
    test::RunReportToPdf(file, [&] {
        ExecuteMetricReport(nullptr, dialog_, *metric_, [] { return TReportOutput::PdfFile; });
    });
    // The warning names the full path and the system's reason, and no file is left behind.
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{"The report could not be saved to \"" + file +
                                                              "\": No such file or directory."});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

} // namespace
} // namespace zt
