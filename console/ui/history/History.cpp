/*
 * Shows the recorded history of one metric as a list of readings and, for numeric metrics, a line
 * chart. StartHistoryView checks the metric, shows a wait window and disables the main window. It
 * then asks the connection's refresh thread for a history read, or serves the read through a
 * zero-delay timer when no thread is running. LoadHistoryFromDisk clears the pending flag and
 * calls ReadAndList. That reads the files, lets the thread resume, builds the rows, sets the value
 * axis and selects the target row. FinishReading then restores the main window, and the dialog
 * opens only if the target was found. ReadingTimes runs parallel to the list rows; selecting a row
 * moves the chart's time window so it ends at that reading.
 */
#include "console/ui/history/History.h"

#include "console/core/MetricCatalog.h"
#include "console/core/HistoryData.h"
#include "console/core/HistoryIds.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/ui/history/ChartTimeSpan.h"
#include "console/forms/FormPosition.h"
#include "console/ui/history/HistoryWait.h"
#include "console/ui/program/RefreshPause.h"
#include "console/widgets/ALProgressBar.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QResizeEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <exception>

namespace zt {

namespace {

// Fixed height of the strip that holds the navigation buttons.
constexpr int kButtonStripHeight = 28;
const char kNotFound[] =
    "The history record cannot be found.\r\n\r\nThis record might have been automatically deleted.";

// Removes leading and trailing whitespace, as QString::trimmed does.
std::string Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Runs read with the metric's holder lock held: the refresh thread changes the metric's fields
// under it.
void ReadUnderHolderLock(const TMetric& metric, const std::function<void()>& read) {
    // A metric without a holder is read with no lock at all.
    if (IHolderPort* holder = metric.Component())
        WithHolderLock(*holder, read);
    else
        read();
}

// The object's text for its total instance; empty when the catalogue does not know it.
std::string TotalInstanceText(const IHolderPort& holder) {
    // The call fills several output values, but only the total text is used; an exception gives an
    // empty text.
    int kind = 0;
    std::string instanceName, prefix, suffix, total;
    try {
        Datasource_GetObjectType(holder.GetDatasourceName(), holder.GetDataset(), holder.GetAObject(),
                                 kind, instanceName, prefix, suffix, total);
    } catch (const std::exception&) {
        return {};
    }
    return total;
}

} // namespace

// Gives "object / caption", or " / name" when the metric has no holder.
std::string ChartTitle(const TMetric& metric) {
    const IHolderPort* holder = metric.Component();
    if (!holder)
        return " / " + Trimmed(metric.DisplayName);
    // The total text is looked up only for the total instance.
    const std::string total = IsTotalInstance(metric.Instance) ? TotalInstanceText(*holder) : "";
    const std::string caption =
        metric.DisplayName + InstanceCaption(metric.Instance, total, holder->GetInstancePrefix(),
                                             holder->GetInstanceSuffix());
    return Trimmed(holder->GetAObject()) + " / " + Trimmed(caption);
}

// Splits a line into time, severity and value at its first two spaces. The value is everything
// after the second space and may itself contain spaces; a line with no second space has an empty
// value.
bool ParseHistoryLine(const std::string& line, THistoryLine& parsed) {
    const size_t first = line.find(' ');
    if (first == std::string::npos || !DayNumberFromText(line.substr(0, first), parsed.Time))
        return false;
    const size_t second = line.find(' ', first + 1);
    const std::string severity = line.substr(first + 1, second == std::string::npos
                                                            ? std::string::npos
                                                            : second - first - 1);
    const auto [end, error] =
        std::from_chars(severity.data(), severity.data() + severity.size(), parsed.Severity);
    // The whole severity field must be an integer; "3x", or an empty field caused by two spaces in
    // a row, fails.
    if (error != std::errc() || end != severity.data() + severity.size())
        return false;
    parsed.Value = second == std::string::npos ? "" : line.substr(second + 1);
    return true;
}

// Succeeds only when the whole text is a number, so leading spaces or a trailing unit make it
// fail.
bool ParseNumber(const std::string& text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

namespace {

// Time as the console's own formats write it, to the second.
QString ProcessDateTimeText(TDateTime time) {
    // Used to compare times as text, to the second.
    return QDateTimeFromDateTime(time).toString("dd/MM/yyyy hh:mm:ss");
}

// Chart x values are milliseconds since the epoch, the scale a QDateTimeAxis uses.
qint64 ChartX(TDateTime time) { return QDateTimeFromDateTime(time).toMSecsSinceEpoch(); }

} // namespace

THistoryRows BuildHistoryRows(const std::vector<std::string>& lines, const THistoryRowFacts& facts,
                              const std::optional<TDateTime>& from,
                              const std::optional<TDateTime>& to,
                              const std::function<void(int)>& progress) {
    THistoryRows rows;
    int looked = 0;
    // Lines are taken from last to first. progress counts every line looked at, skipped ones
    // included, so it ends at lines.size().
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (progress)
            progress(++looked);
        THistoryLine reading;
        double value = 0;
        // A line is skipped if it will not parse, or if a numeric metric's value is not a number;
        // a textual metric keeps any value.
        if (!ParseHistoryLine(*line, reading) || (!facts.Textual && !ParseNumber(reading.Value, value)))
            continue;
        // Whole milliseconds: a file's time went through 15 digits of text, a bound through
        // the pickers, so the same moment may differ in its last bits.
        const auto ms = [](TDateTime time) { return std::llround(time * 86'400'000.0); };
        // Both bounds are exclusive here: a reading at exactly from or to is left out. Times in
        // days are scaled by 86,400,000, so 0.5 becomes 43,200,000 ms.
        if ((from && ms(reading.Time) <= ms(*from)) || (to && ms(reading.Time) >= ms(*to)))
            continue;
        // Times, TimeTexts, ValueTexts and SeverityTexts stay index-aligned; Points gets an entry
        // only for numeric metrics.
        rows.Times.push_back(reading.Time);
        rows.TimeTexts.push_back(DateTimeDisplayText(reading.Time));
        rows.ValueTexts.push_back(
            (facts.Textual ? reading.Value : FormatMetricValue(facts.Format, value)) + facts.Suffix);
        // 0 is an ungraded reading (an invalid one, or any textual one): no severity name.
        const bool graded = reading.Severity >= 1 && reading.Severity <= 6;
        // SeverityNames is indexed with 1 to 6 only; every other value shows "N/A".
        rows.SeverityTexts.push_back(graded ? SeverityNames[reading.Severity] : "N/A");
        if (!facts.Textual)
            rows.Points.emplace_back(ChartX(reading.Time), value);
    }
    return rows;
}

// The number of decimals is the count of characters after the first '.' in the format. "0.00"
// turns 3.14159 into "3.14"; a format with no '.' gives 0 decimals.
std::string FormatMetricValue(const std::string& format, double value) {
    const size_t point = format.find('.');
    const int decimals = point == std::string::npos ? 0 : int(format.size() - point - 1);
    return QString::number(value, 'f', decimals).toStdString();
}

// What LoadHistoryFromDisk takes from the metric while its refresh thread is paused.
struct TfrmHistory::TReadingFacts {
    // The extra ids come first and the metric's own id last; ReadHistory receives them in this
    // order.
    std::vector<int> Ids;
    THistoryRowFacts Rows;
    float Min = 0, Max = 0;
    std::string LeftAxisText;
};

TfrmHistory::TfrmHistory(THistoryViewerHooks hooks, QWidget* parent)
    : TFormDialog(parent), hooks_(std::move(hooks)) {
    setWindowTitle("History");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont tahoma("Tahoma");
    tahoma.setPointSize(8);
    setFont(tahoma);
    BuildControls();
    // Created once as a child dialog and reused by every click on the span button.
    frmChartTimeSpan = new TfrmChartTimeSpan(this);
    resize(408, 516);
    CenterOnScreen(this);
}

TfrmHistory::~TfrmHistory() = default;

QToolButton* TfrmHistory::FlatButton(const QString& hint, int icon) {
    auto* button = new QToolButton(panButtons);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    // The int is cast to a standard pixmap, and the icon comes from the current style.
    button->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    return button;
}

void TfrmHistory::BuildControls() {
    panTop = new QWidget(this);
    chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    // The series and both axes are added to the chart before attachAxis is called, because
    // attaching needs them in the chart.
    series = new QLineSeries(chart);
    series->setColor(Qt::red);
    chart->addSeries(series);
    axisBottom = new QDateTimeAxis(chart);
    axisBottom->setFormat("h:mm AP");
    axisBottom->setLabelsVisible(false); // until readings give it a window
    axisLeft = new QValueAxis(chart);
    chart->addAxis(axisBottom, Qt::AlignBottom);
    chart->addAxis(axisLeft, Qt::AlignLeft);
    series->attachAxis(axisBottom);
    series->attachAxis(axisLeft);
    chtHistory = new QChartView(chart, panTop);
    // With no rubber band, the user cannot drag to zoom the chart.
    chtHistory->setRubberBand(QChartView::NoRubberBand);
    lblNoChart = new QLabel("No chart for textual metrics.", panTop);
    lblNoChart->setAlignment(Qt::AlignCenter);
    lblNoChart->hide();
    auto* top = new QVBoxLayout(panTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(chtHistory);
    top->addWidget(lblNoChart);

    panBottom = new QWidget(this);
    panBottom->setMinimumSize(200, 100);
    auto* strip = new QWidget(panBottom);
    strip->setFixedHeight(kButtonStripHeight);
    panButtons = new QWidget(strip);
    sbFirstValue = FlatButton("First", QStyle::SP_MediaSkipBackward);
    sbPreviousValue = FlatButton("Previous", QStyle::SP_MediaSeekBackward);
    sbNextValue = FlatButton("Next", QStyle::SP_MediaSeekForward);
    sbLastValue = FlatButton("Last", QStyle::SP_MediaSkipForward);
    sbChartTimeSpan = FlatButton("Alter chart time span", QStyle::SP_FileDialogDetailedView);
    sbReport = FlatButton("Print history report", QStyle::SP_FileIcon);
    auto* buttons = new QHBoxLayout(panButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    for (QToolButton* button :
         {sbFirstValue, sbPreviousValue, sbNextValue, sbLastValue, sbChartTimeSpan, sbReport})
        buttons->addWidget(button);
    // Sized here so that its width is known when FormResize centres it.
    panButtons->adjustSize();

    lvHistory = new QTreeWidget(panBottom);
    lvHistory->setColumnCount(3);
    lvHistory->setHeaderLabels({"Time", "Value", "Severity"});
    lvHistory->setColumnWidth(hcTime, 150);
    lvHistory->setColumnWidth(hcValue, 100);
    lvHistory->setColumnWidth(hcSeverity, 100);
    lvHistory->setRootIsDecorated(false);
    lvHistory->setUniformRowHeights(true);
    lvHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    lvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* bottom = new QVBoxLayout(panBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(strip);
    bottom->addWidget(lvHistory, 1);

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(panTop);
    splitter->addWidget(panBottom);
    splitter->setChildrenCollapsible(false);
    // The chart keeps two fifths of the height, however the window is sized.
    splitter->setSizes({208, 516 - 208});
    // With stretch 2:3, growing the window by 100 pixels gives 40 of them to the chart and 60 to
    // the list.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // SelectRow only sets the current item; this signal then selects the row and moves the chart
    // window.
    connect(lvHistory, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { lvHistorySelectItem(item); });
    connect(sbFirstValue, &QToolButton::clicked, this, [this] { sbFirstValueClick(); });
    connect(sbPreviousValue, &QToolButton::clicked, this, [this] { sbPreviousValueClick(); });
    connect(sbNextValue, &QToolButton::clicked, this, [this] { sbNextValueClick(); });
    connect(sbLastValue, &QToolButton::clicked, this, [this] { sbLastValueClick(); });
    connect(sbChartTimeSpan, &QToolButton::clicked, this, [this] { sbChartTimeSpanClick(); });
    connect(sbReport, &QToolButton::clicked, this, [this] { sbReportClick(); });
}

// ---- Opening -------------------------------------------------------------------------------

void TfrmHistory::StartHistoryView() {
    // Does nothing while a read is pending, so a second request cannot start another one.
    if (!Metric || requestPending_)
        return;
    ReadUnderHolderLock(*Metric, [this] {
        // A grouped metric's history comes from its HistoryMaster, so Metric is switched to the
        // master before anything else is read.
        if (Metric->GroupIndex > 0 && Metric->HistoryMaster && Metric->HistoryMaster != Metric)
            Metric = Metric->HistoryMaster;
    });
    if (!ReadingTimes)
        ReadingTimes.emplace();
    ReadingTimes->clear();

    // The values are copied under the lock, and the checks run after the lock is released.
    bool recordHistory = false, hasSample = false;
    std::string title;
    ILiveConnectionPort* connection = nullptr;
    ReadUnderHolderLock(*Metric, [&] {
        recordHistory = Metric->RecordHistory;
        hasSample = Metric->History.HasSample;
        title = ChartTitle(*Metric);
        if (IHolderPort* holder = Metric->Component())
            connection = holder->GetLiveConnection();
    });
    if (!recordHistory) {
        Notifier().ShowBox(TBoxKind::Warning, "This metric does not support history recording.");
        return;
    }
    if (!hasSample) {
        Notifier().ShowBox(TBoxKind::Warning, "There is no recorded history for this metric yet.");
        return;
    }
    Connection = dynamic_cast<TLiveConnection*>(connection);
    if (!Connection)
        return; // a metric with readings always has its connection; nothing to read from

    // The old wait window is destroyed before a new one is made.
    ReadingWindow.reset();
    ReadingWindow = std::make_unique<TfrmReadingHistory>(this);
    ReadingWindow->SetProgress(0);
    ReadingWindow->show();
    ReadingWindow->ShowMessage("Waiting for refresh to halt...");
    // Lets the wait window paint before the request starts waiting.
    QCoreApplication::processEvents();
    if (hooks_.EnableMainWindow)
        hooks_.EnableMainWindow(false);

    chart->setTitle(QString::fromStdString(title));
    series->clear();
    ChartSpanDays = TimeSpanToDays(GetSettings().HistoryChartTimeSpan);
    lvHistory->clear();
    HistoryMetric = Metric;
    // The id is kept so that MetricStillExists can later check that this metric is still the one
    // registered under it.
    historyMetricId_ = Metric->HistoryId;
    // Set before the request is made; LoadHistoryFromDisk acts only while it is set.
    requestPending_ = true;

    TRefreshThread* thread = Connection->RefreshThread.get();
    if (!thread || thread->Finished) {
        ServeRequestDirectly();
        return;
    }
    // The hold is kept in readHold_ and released by ReadAndList once the files are read.
    readHold_ = thread->RequestHistoryRead();
    thread->SetPriority(TThreadPriority::Highest);
}

// A connection whose refresh thread has ended would never serve the read: nothing appends to
// its history any more, so it is read here and now.
void TfrmHistory::ServeRequestDirectly() {
    // Put off so that StartHistoryView returns first. Both flags are checked again because either
    // may have changed in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (requestPending_ && Connection)
            LoadHistoryFromDisk(*Connection);
    });
}

// Compares pointers, so an id that now belongs to another metric does not count as a match.
bool TfrmHistory::MetricStillExists() const {
    return HistoryMetric && HistoryIds().FindMetric(historyMetricId_) == HistoryMetric;
}

void TfrmHistory::LoadHistoryFromDisk(TLiveConnection& live) {
    // Calls for another connection, or with nothing pending, are ignored.
    if (!requestPending_ || &live != Connection)
        return;
    // Cleared before reading, so a call arriving during the processEvents inside ReadAndList
    // returns at once.
    requestPending_ = false;
    if (live.RefreshThread)
        live.RefreshThread->HistoryRefreshWanted = 0;
    bool found = false;
    try {
        // FinishReading runs on both the error path and the normal path before any message box
        // appears, so the wait window closes and the main window is enabled again.
        ReadAndList(live, found);
    } catch (const std::exception& e) {
        FinishReading();
        Notifier().ShowBox(TBoxKind::Error, e.what());
        return;
    }
    FinishReading();
    // found is false when the metric is gone, when there are no rows, or when the target time is
    // not among the rows; the dialog then does not open.
    if (!found) {
        Notifier().ShowBox(TBoxKind::Warning, kNotFound);
        return;
    }
    // With no hook, the dialog is opened modally once the event loop runs.
    if (hooks_.ShowHistoryDialog)
        hooks_.ShowHistoryDialog();
    else
        QTimer::singleShot(0, this, [this] { exec(); });
}

void TfrmHistory::ReadAndList(TLiveConnection& live, bool& found) {
    // The thread runs on whatever happens below, once the files have been read.
    struct TResume {
        // The destructor covers an early return and any exception; the explicit call after reading
        // lets the thread resume before the list is built.
        TPauseHold& Hold;
        void operator()() { Hold.Release(); }
        ~TResume() { Hold.Release(); }
    } resume{readHold_};

    // The metric may have gone while the request waited (an instance that disappeared).
    if (!MetricStillExists())
        return;
    // Created again in case FormClose reset it while the request was waiting.
    if (!ReadingTimes)
        ReadingTimes.emplace();
    TReadingFacts facts;
    facts.Ids = HistoryMetric->ExtraHistoryIds;
    facts.Ids.push_back(HistoryMetric->HistoryId);
    facts.Rows = {HistoryMetric->Textual, HistoryMetric->Format, HistoryMetric->Suffix};
    facts.Min = HistoryMetric->Min;
    facts.Max = HistoryMetric->Max;
    facts.LeftAxisText = HistoryMetric->LeftAxisText;

    // A textual metric shows the label instead of the chart, and its span button is disabled.
    lblNoChart->setVisible(facts.Rows.Textual);
    chtHistory->setVisible(!facts.Rows.Textual);
    sbChartTimeSpan->setEnabled(!facts.Rows.Textual);

    // Turned on again by FinishReading on every path.
    if (hooks_.SuspendFreezeDetection)
        hooks_.SuspendFreezeDetection(true);
    if (ReadingWindow)
        ReadingWindow->ShowMessage("Loading history from disk...");
    QCoreApplication::processEvents();

    std::vector<std::string> lines;
    if (live.HistoryData)
        live.HistoryData->ReadHistory(facts.Ids, lines);
    // Released before the rows are built, so the thread runs again while the list fills.
    resume();

    ListReadings(lines, facts);
    SetLeftAxis(facts);
    found = SelectTargetRow();
}

void TfrmHistory::ListReadings(const std::vector<std::string>& lines, const TReadingFacts& facts) {
    if (ReadingWindow) {
        ReadingWindow->pbReadingProgress->SetMin(0);
        // The maximum is at least 1, so an empty read still gives the bar a range.
        ReadingWindow->pbReadingProgress->SetMax(lines.empty() ? 1 : int(lines.size()));
        ReadingWindow->ShowMessage("Reading history from disk...");
    }
    const THistoryRows rows =
        BuildHistoryRows(lines, facts.Rows, std::nullopt, std::nullopt, [this](int looked) {
            if (ReadingWindow)
                ReadingWindow->SetProgress(looked);
        });
    // Without a reading the time axis has no window: its labels would all read midnight.
    axisBottom->setLabelsVisible(rows.Count() > 0);
    // List rows follow the order of rows.Times, which SelectTargetRow and ShowChartWindow index by
    // row.
    for (int i = 0; i < rows.Count(); ++i) {
        auto* row = new QTreeWidgetItem;
        row->setText(hcTime, QString::fromStdString(rows.TimeTexts[size_t(i)]));
        row->setText(hcValue, QString::fromStdString(rows.ValueTexts[size_t(i)]));
        row->setText(hcSeverity, QString::fromStdString(rows.SeverityTexts[size_t(i)]));
        lvHistory->addTopLevelItem(row);
    }
    ReadingTimes->insert(ReadingTimes->end(), rows.Times.begin(), rows.Times.end());
    QList<QPointF> points;
    for (const auto& [x, value] : rows.Points)
        points.append(QPointF(qreal(x), value));
    series->replace(points);
}

// Example: range 100 with 4 steps gives raw 25 and power 10; 1 and 2 are too small, and 2.5 gives
// 25. Range 7 gives raw 1.75, and the step is 2. The 1e-9 allows for rounding in raw.
double RoundTickStep(double range, int steps) {
    // A range that is zero, negative, NaN or infinite, or steps of 0 or fewer, gives a step of 1.
    if (!(range > 0) || steps <= 0 || !std::isfinite(range))
        return 1;
    const double raw = range / steps;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 2.5, 5.0})
        if (raw <= factor * power * (1 + 1e-9))
            return factor * power;
    // A raw step above 5 × power, for example 7, rounds up to 10 × power.
    return 10 * power;
}

void TfrmHistory::SetLeftAxis(const TReadingFacts& facts) {
    // The metric's own bounds, ticked at round steps from the lower one (0, 25, 50, 75, 100),
    // not at fractions of a widened range.
    double min = facts.Min, max = facts.Max;
    // Equal bounds, or a NaN, give a range of exactly one unit above min.
    if (!(max > min))
        max = min + 1;
    axisLeft->setRange(min, max);
    axisLeft->setTickType(QValueAxis::TicksDynamic);
    // Ticks fall at min + k × step.
    axisLeft->setTickAnchor(min);
    axisLeft->setTickInterval(RoundTickStep(max - min, 4));
    axisLeft->setTitleText(QString::fromStdString(facts.LeftAxisText));
}

bool TfrmHistory::SelectTargetRow() {
    const int rows = lvHistory->topLevelItemCount();
    // A TargetTime of 0 means no particular reading was asked for.
    if (TargetTime == 0) {
        // The newest reading: the chart window ends at it, so the recent readings show.
        if (rows > 0)
            SelectRow(rows - 1);
        return rows > 0;
    }
    // Compared as text to the second, so a target that differs only in milliseconds still matches;
    // the first matching row wins.
    const QString target = ProcessDateTimeText(TargetTime);
    for (int row = 0; row < rows; ++row)
        if (ProcessDateTimeText((*ReadingTimes)[size_t(row)]) == target) {
            SelectRow(row);
            lvHistory->setFocus();
            return true;
        }
    // When nothing matches, the first row is still selected, but the result is false.
    if (rows > 0)
        SelectRow(0);
    return false;
}

void TfrmHistory::FinishReading() {
    if (hooks_.SuspendFreezeDetection)
        hooks_.SuspendFreezeDetection(false);
    if (ReadingWindow)
        ReadingWindow->close();
    ReadingWindow.reset();
    if (hooks_.EnableMainWindow)
        hooks_.EnableMainWindow(true);
}

// ---- Showing and navigating ----------------------------------------------------------------

void TfrmHistory::FormShow() {
    setWindowTitle(QString::fromStdString("History (" + DateTimeDisplayText(Now()) + ")"));
    FormResize();
}

void TfrmHistory::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TfrmHistory::FormResize() {
    // Centres the buttons horizontally across the dialog's width and keeps their y position.
    panButtons->move(width() / 2 - panButtons->width() / 2, panButtons->y());
}

void TfrmHistory::done(int result) {
    // accept, reject and the close button all end here, so cleanup runs on every path.
    FormClose();
    QDialog::done(result);
}

void TfrmHistory::FormClose() {
    lvHistory->setCurrentItem(nullptr);
    lvHistory->clearSelection();
    // Once this is reset, ShowChartWindow returns early until the next read creates it again.
    ReadingTimes.reset();
}

int TfrmHistory::SelectedRow() const {
    QTreeWidgetItem* item = lvHistory->currentItem();
    return item ? lvHistory->indexOfTopLevelItem(item) : -1;
}

void TfrmHistory::SelectRow(int row) {
    // An out-of-range row is ignored, so Next on the last row, or Last on an empty list, does
    // nothing.
    if (row < 0 || row >= lvHistory->topLevelItemCount())
        return;
    lvHistory->setCurrentItem(lvHistory->topLevelItem(row));
}

void TfrmHistory::lvHistorySelectItem(QTreeWidgetItem* item) {
    if (!item)
        return;
    item->setSelected(true);
    lvHistory->scrollToItem(item);
    ShowChartWindow();
}

void TfrmHistory::ShowChartWindow() {
    const int row = SelectedRow();
    // Returns early when nothing is selected or the times list is gone.
    if (row < 0 || !ReadingTimes || size_t(row) >= ReadingTimes->size())
        return;
    // The window ends at the reading and reaches ChartSpanDays back; 10 minutes is 10/1440 of a
    // day.
    const TDateTime end = (*ReadingTimes)[size_t(row)];
    axisBottom->setRange(QDateTimeFromDateTime(end - ChartSpanDays), QDateTimeFromDateTime(end));
}

void TfrmHistory::sbFirstValueClick() { SelectRow(0); }

void TfrmHistory::sbLastValueClick() { SelectRow(lvHistory->topLevelItemCount() - 1); }

void TfrmHistory::sbNextValueClick() {
    const int row = SelectedRow();
    // Next with no selection does nothing, and Previous on row 0 does nothing.
    if (row >= 0)
        SelectRow(row + 1);
}

void TfrmHistory::sbPreviousValueClick() {
    const int row = SelectedRow();
    if (row > 0)
        SelectRow(row - 1);
}

void TfrmHistory::sbChartTimeSpanClick() {
    // The dialog starts from the stored setting.
    frmChartTimeSpan->TimeSpan = GetSettings().HistoryChartTimeSpan;
    if (frmChartTimeSpan->exec() != QDialog::Accepted)
        return;
    const TPackedTimeSpan span = frmChartTimeSpan->TimeSpan;
    // Stored in the settings, so later history views open with this span.
    ChangeSettings([span](TSettings& settings) { settings.HistoryChartTimeSpan = span; });
    ChartSpanDays = TimeSpanToDays(span);
    ShowChartWindow();
}

void TfrmHistory::sbReportClick() {
    // The metric may have gone since the dialog opened (an instance that disappeared).
    if (hooks_.ShowMetricReport && Metric == HistoryMetric && MetricStillExists())
        hooks_.ShowMetricReport(*Metric);
}

} // namespace zt
