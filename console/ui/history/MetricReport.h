#pragma once
// The metric report: the recorded history of one metric over a chosen time range, printed as
// a line chart followed by a table of every reading with its time, value and severity. The
// "Generate Metric Report" dialog chooses the range, reads the history while the metric's
// refresh thread is paused and fills the report; ExecuteMetricReport runs the whole report up
// to the preview. Started from the history viewer's "Print history report".
#include "console/core/DateTime.h"
#include "console/forms/FormDialog.h"
#include "console/ui/history/History.h"
#include "console/ui/history/ReportEngine.h"
#include "console/ui/history/ReportPreview.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QChart;
class QGraphicsScene;
class QLabel;
class QPushButton;

namespace zt {

class TLiveConnection;
class TMetric;
class TfrmPleaseWait2;
class TfrmReadingHistory;
class TReportRangeGroup;

// The value axis of the report's chart: the range widened to round values at a round step
// (0, 25, 50, 75, 100 for 0 to 100), its labels with the step's decimals; a range of no height
// is widened by one either side (the chart ignores an empty range).
struct TReportValueAxis {
    double Min = 0, Max = 0, Step = 1;
    int Decimals = 0;
    int TickCount() const;
};
TReportValueAxis MetricReportValueAxis(double min, double max);

// A label of the report's time axis, at a time in milliseconds since the epoch.
struct TReportTimeTick {
    qint64 Ms = 0;
    QString Label;
};
// The time axis's labels for readings from firstMs to lastMs over width pixels: at round local
// times (every 1, 2, 5, 10, 15 or 30 seconds or minutes, 1, 2, 3, 6 or 12 hours, days), the
// smallest step whose labels stand apart, written as briefly as the span allows ("17:12",
// "17:12:39", "15/12 17:12"); a label that would run past either end of the axis is left out.
std::vector<TReportTimeTick> MetricReportTimeTicks(qint64 firstMs, qint64 lastMs, double width,
                                                   const std::function<double(const QString&)>& textWidth);

// The report: the rows, index for index, the texts of the page header and the chart.
class TfrmReportBasic {
public:
    // The chart's place in the title band, in report units.
    static constexpr double ChartLeft = 24, ChartTop = 8, ChartWidth = 669, ChartHeight = 297;

    TfrmReportBasic();
    ~TfrmReportBasic();
    TfrmReportBasic(const TfrmReportBasic&) = delete;
    TfrmReportBasic& operator=(const TfrmReportBasic&) = delete;

    THistoryRows Rows;
    bool Textual = false; // no chart
    std::string Title;        // the metric name over the report
    std::string DateTimeText; // the date and time line under it
    std::string AxisTitle;
    TReportValueAxis ValueAxis;
    int TotalPages = 0;

    void Clear();
    int RowCount() const { return Rows.Count(); }
    // Lays the rows out on pages; TotalPages takes the page count, which every footer shows.
    void Prepare();
    const TReport& Report() const { return report_; }
    // The report's chart, as Prepare set it up; null for a textual metric.
    QChart* Chart() const { return Textual ? nullptr : chart_; }

private:
    void BuildBands();
    void BuildChart();
    void PaintChart(QPainter& painter, const QRectF& bandRect) const;

    TReport report_;
    std::unique_ptr<QGraphicsScene> scene_;
    QChart* chart_ = nullptr; // owned by scene_
};

// What the dialog needs of the main window (GUI thread; what is left empty is skipped).
struct TMetricReportHooks {
    // The crash reporter's frozen-thread detection is suspended while the history is read.
    std::function<void(bool suspended)> SuspendFreezeDetection;
};

class TfrmReportGenerateMetric : public TOkCancelDialog {
public:
    // What the program plugged in (read by the test of the program's wiring).
    const TMetricReportHooks& Hooks() const { return hooks_; }
    explicit TfrmReportGenerateMetric(TMetricReportHooks hooks = {}, QWidget* parent = nullptr);
    ~TfrmReportGenerateMetric() override;

    TMetric* Metric = nullptr;         // the metric to report, set before the dialog shows
    TfrmReportBasic* Report = nullptr; // filled on OK

    QLabel* lblMetricName;
    TReportRangeGroup* grpFrom;
    TReportRangeGroup* grpTo;

    TfrmPleaseWait2* PleaseWait() const { return pleaseWait_.get(); }
    void FreePleaseWait();
    TfrmReadingHistory* ReadingWindow() const { return readingWindow_.get(); }

    // OK: reads the history and fills Report; the dialog then closes with OK. Public so tests
    // and the default button drive the same step.
    void btnOKClick() override;

private:
    void BuildControls();
    void FormShow() override;
    void FreeReadingWindow();

    TMetricReportHooks hooks_;
    bool firstShow_ = true;
    std::unique_ptr<TfrmPleaseWait2> pleaseWait_;
    std::unique_ptr<TfrmReadingHistory> readingWindow_;
};

// The metric report of metric from the history viewer: the output test (a printer, else a
// PDF file), the dialog, then the preview sized to the main window less 30 pixels and placed
// 15 pixels in.
void ExecuteMetricReport(QWidget* mainWindow, TfrmReportGenerateMetric& dialog, TMetric& metric,
                         const std::function<TReportOutput()>& availableOutput = AvailableReportOutput);

} // namespace zt
