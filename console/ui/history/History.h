#pragma once
// "History": the recorded readings of one metric of a live connection, as a line chart over
// a chosen time span ending at the selected reading and as a list of every reading with its
// time, value and severity.
//
// Opening it is a small protocol, because the history files may only be read while the
// connection's refresh thread is paused: StartHistoryView shows the "Please Wait" window,
// disables the main window and asks the refresh thread to pause and hand over; the paused
// thread has LoadHistoryFromDisk run in the GUI thread (through IRequestDialogPort, which the
// main window forwards here); it reads the lines, resumes the thread, fills the list and the
// chart and finally has the main window show this dialog modally. The dialog is made once
// and reused.
#include "console/core/DateTime.h"
#include "console/core/Misc.h"
#include "console/core/PauseHold.h"
#include "console/forms/FormDialog.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QValueAxis;

namespace zt {

class TLiveConnection;
class TMetric;
class TfrmChartTimeSpan;
class TfrmReadingHistory;

// The value axis' tick step for a range cut into about steps parts: the smallest of 1, 2, 2.5
// and 5 times a power of ten that is at least range / steps (1 for an empty range).
double RoundTickStep(double range, int steps);

// What the viewer needs of the main window (all GUI thread; what is left empty is skipped).
struct THistoryViewerHooks {
    // Disabled while a viewer request is pending, so no second one can start.
    std::function<void(bool enabled)> EnableMainWindow;
    // The readings are listed: the main window shows the dialog modally (WM_SHOW_HISTORY).
    // Empty: the dialog opens itself from the event loop.
    std::function<void()> ShowHistoryDialog;
    // The crash reporter's frozen-thread detection is suspended while the history is read.
    std::function<void(bool suspended)> SuspendFreezeDetection;
    // "Print history report": the metric report of the metric.
    std::function<void(TMetric& metric)> ShowMetricReport;
};

// The value as a metric's Format ("0." and its decimals' zeros) writes it, "." as the
// decimal point.
std::string FormatMetricValue(const std::string& format, double value);

// "<object> / <display name><instance caption>", each part trimmed: what the history chart
// and the metric report call the metric.
std::string ChartTitle(const TMetric& metric);

// One history line as read back: "<time> <severity> <value text>".
struct THistoryLine {
    TDateTime Time = 0;
    int Severity = 0;
    std::string Value;
};
// False for a torn or damaged line.
bool ParseHistoryLine(const std::string& line, THistoryLine& parsed);
// The whole text as one number, "." as the decimal point.
bool ParseNumber(const std::string& text, double& value);

// What the rows of a history read need of the metric.
struct THistoryRowFacts {
    bool Textual = false;
    std::string Format = "0.00";
    std::string Suffix;
};
// The readings as the viewer and the metric report list them, oldest first, index for index.
struct THistoryRows {
    std::vector<TDateTime> Times;
    std::vector<std::string> TimeTexts;
    std::vector<std::string> ValueTexts;     // formatted, with the suffix
    std::vector<std::string> SeverityTexts;  // "1 - Lowest" to "6 - Extreme"; "N/A" ungraded
    std::vector<std::pair<qint64, double>> Points; // numeric readings: (ms since the epoch, value)
    int Count() const { return static_cast<int>(Times.size()); }
};
// Rows from the lines of a history read (newest first, as THistoryData::ReadHistory gives
// them). Only readings strictly after from and strictly before to are kept, where given; a
// torn line, or a numeric reading whose value is no number, is left out. progress runs after
// each line with the count of lines looked at.
THistoryRows BuildHistoryRows(const std::vector<std::string>& lines, const THistoryRowFacts& facts,
                              const std::optional<TDateTime>& from = std::nullopt,
                              const std::optional<TDateTime>& to = std::nullopt,
                              const std::function<void(int)>& progress = {});

// Columns of lvHistory.
enum THistoryColumn { hcTime = 0, hcValue = 1, hcSeverity = 2 };

class TfrmHistory : public TFormDialog {
public:
    // What the program plugged in (read by the test of the program's wiring).
    const THistoryViewerHooks& Hooks() const { return hooks_; }
    explicit TfrmHistory(THistoryViewerHooks hooks = {}, QWidget* parent = nullptr);
    ~TfrmHistory() override;

    TMetric* Metric = nullptr;         // set by the caller; its group's master once started
    TDateTime TargetTime = 0;          // the reading to select; 0: none in particular
    TMetric* HistoryMetric = nullptr;  // the metric whose history is read
    TLiveConnection* Connection = nullptr;
    std::unique_ptr<TfrmReadingHistory> ReadingWindow; // while reading
    // The time of each row of lvHistory; made by StartHistoryView, gone when the dialog closes.
    std::optional<std::vector<TDateTime>> ReadingTimes;
    double ChartSpanDays = 0;

    // Begins opening the viewer for Metric.
    void StartHistoryView();
    // GUI thread, while live's refresh thread waits in its pause loop for the call to return.
    // Does nothing unless this viewer's request for live is pending.
    void LoadHistoryFromDisk(TLiveConnection& live);
    // The chart's time axis ends at the selected reading and spans ChartSpanDays.
    void ShowChartWindow();
    bool RequestPending() const { return requestPending_; }

    QChartView* chtHistory;
    QChart* chart;
    QLineSeries* series;
    QDateTimeAxis* axisBottom;
    QValueAxis* axisLeft;
    QLabel* lblNoChart;
    QSplitter* splitter;
    QWidget* panTop;
    QWidget* panBottom;
    QWidget* panButtons;
    QToolButton* sbFirstValue;
    QToolButton* sbPreviousValue;
    QToolButton* sbNextValue;
    QToolButton* sbLastValue;
    QToolButton* sbChartTimeSpan;
    QToolButton* sbReport;
    QTreeWidget* lvHistory;
    TfrmChartTimeSpan* frmChartTimeSpan;

    // Handlers, public so the main window's keys and tests can drive them.
    void sbFirstValueClick();
    void sbPreviousValueClick();
    void sbNextValueClick();
    void sbLastValueClick();
    void sbChartTimeSpanClick();
    void sbReportClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    struct TReadingFacts;

    void BuildControls();
    QToolButton* FlatButton(const QString& hint, int icon);
    void FormShow() override;
    void FormClose();
    void FormResize();
    void lvHistorySelectItem(QTreeWidgetItem* item);
    void SelectRow(int row);
    int SelectedRow() const;
    bool MetricStillExists() const;
    void ServeRequestDirectly();
    void ReadAndList(TLiveConnection& live, bool& found);
    void ListReadings(const std::vector<std::string>& lines, const TReadingFacts& facts);
    void SetLeftAxis(const TReadingFacts& facts);
    bool SelectTargetRow();
    void FinishReading();

    THistoryViewerHooks hooks_;
    bool requestPending_ = false;
    TPauseHold readHold_; // the pause of the read under way
    int historyMetricId_ = 0; // HistoryMetric's identifier, to tell it still exists
};

} // namespace zt
