/*
 * Produces the metric report. btnOKClick pauses the connection's refresh thread and copies what
 * the report needs of the metric while the pause object lives. It reads the history lines, turns
 * them into rows limited by the From and To groups, and works out the value axis. TfrmReportBasic
 * then builds a page header, a chart band for numeric metrics, one detail band per reading and a
 * page-number footer. The chart is a Qt chart in an off-screen scene; MetricReportTimeTicks places
 * its time labels, and it is painted through an image. ExecuteMetricReport sets the dialog's
 * Metric for a single ExecuteReport run.
 */
#include "console/ui/history/MetricReport.h"

#include "console/core/HistoryData.h"
#include "console/core/HistoryIds.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/Misc.h"
#include "console/core/RefreshThread.h"
#include "console/core/ports/IHolderPort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/ButtonRow.h"
#include "console/forms/FormControls.h"
#include "console/forms/FormPosition.h"
#include "console/ui/history/ReportWait.h"
#include "console/ui/history/HistoryWait.h"
#include "console/ui/program/RefreshPause.h"
#include "console/ui/history/ReportRange.h"
#include "console/widgets/ALProgressBar.h"

#include <QChart>
#include <QCoreApplication>
#include <QCategoryAxis>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace zt {

namespace {

const char kRecordGone[] = "The history record cannot be found.";

// Columns in report units from the left margin: left edge and width.
struct TReadingColumn {
    double Left, Width;
};
// Side by side in report units: time 4 to 225, value 228 to 449, severity 452 to 713, with a gap
// of 3 between columns.
constexpr TReadingColumn kReadingTimeColumn{4, 221};
constexpr TReadingColumn kReadingValueColumn{228, 221};
constexpr TReadingColumn kReadingSeverityColumn{452, 261};

TReportText ReadingCell(TReadingColumn column, const std::string& text) {
    return MakeReportText(column.Left, column.Width, QString::fromStdString(text));
}

// The chart is drawn at most at this many times its size in report units: enough for a
// printer, and a bounded image.
constexpr double kMostChartScale = 4;

// Suspends the frozen-thread detection for its life.
class TFreezeSuspension {
public:
    explicit TFreezeSuspension(const std::function<void(bool)>& suspend) : suspend_(suspend) {
        // An empty hook makes both construction and destruction do nothing.
        if (suspend_)
            suspend_(true);
    }
    ~TFreezeSuspension() {
        if (suspend_)
            suspend_(false);
    }
    TFreezeSuspension(const TFreezeSuspension&) = delete;
    TFreezeSuspension& operator=(const TFreezeSuspension&) = delete;

private:
    // A reference, not a copy: the function it was made from must outlive the suspension, as
    // hooks_ does in btnOKClick.
    const std::function<void(bool)>& suspend_;
};

// What the report takes from the metric while its refresh thread is paused.
struct TReportFacts {
    // The extra history ids followed by the reported metric's own id: every id whose lines
    // ReadHistory collects.
    std::vector<int> Ids;
    THistoryRowFacts Rows;
    float Min = 0, Max = 0;
    bool MinAuto = false, MaxAuto = false;
    std::string AxisTitle;
    std::string Title;
};

} // namespace

TReportValueAxis MetricReportValueAxis(double min, double max) {
    // A flat or reversed range is widened by one on each side. For example, min 5 and max 5 give 4
    // to 6; min 7 and max 3 give 2 to 8.
    if (!(max > min)) {
        const double low = std::min(min, max), high = std::max(min, max);
        min = low - 1;
        max = high + 1;
    }
    TReportValueAxis axis;
    // For 4 to 6: the range is 2, and 2 / 4 = 0.5, so the step is 0.5. The ends stay at 4 and 6,
    // there is one decimal and there are five ticks.
    axis.Step = RoundTickStep(max - min, 4);
    // Ends on the step's multiples, so every tick is a round value.
    axis.Min = std::floor(min / axis.Step + 1e-9) * axis.Step;
    axis.Max = std::ceil(max / axis.Step - 1e-9) * axis.Step;
    // As many decimals as the step has (none for 25, one for 2.5 or 0.5).
    while (axis.Decimals < 15) {
        const double scaled = axis.Step * std::pow(10.0, axis.Decimals);
        if (std::abs(scaled - std::round(scaled)) <= 1e-6 * scaled)
            break;
        ++axis.Decimals;
    }
    return axis;
}

// Rounded because Min and Max are multiples of Step only up to floating error. For example, 2 to
// 10 by 2 gives 5 ticks.
int TReportValueAxis::TickCount() const { return int(std::lround((Max - Min) / Step)) + 1; }

namespace {

constexpr qint64 kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;
// The candidate label steps, from one second to a year. MetricReportTimeTicks tries them smallest
// first.
constexpr qint64 kTimeSteps[] = {kSecond,     2 * kSecond,  5 * kSecond,  10 * kSecond, 15 * kSecond,
                                 30 * kSecond, kMinute,      2 * kMinute,  5 * kMinute,  10 * kMinute,
                                 15 * kMinute, 30 * kMinute, kHour,        2 * kHour,    3 * kHour,
                                 6 * kHour,    12 * kHour,   kDay,         2 * kDay,     7 * kDay,
                                 14 * kDay,    30 * kDay,    91 * kDay,    182 * kDay,   365 * kDay};
// Room between two labels, in pixels.
constexpr double kTimeLabelGap = 10;

// Steps of a day or more show only the date. Shorter steps show seconds below a minute, and gain a
// "dd/MM " prefix when the first and last readings fall on different local dates.
QString TimeTickFormat(qint64 firstMs, qint64 lastMs, qint64 step) {
    const bool oneDay = QDateTime::fromMSecsSinceEpoch(firstMs).date() == QDateTime::fromMSecsSinceEpoch(lastMs).date();
    if (step >= kDay)
        return "dd/MM/yyyy";
    const QString time = step < kMinute ? "hh:mm:ss" : "hh:mm";
    return oneDay ? time : "dd/MM " + time;
}

} // namespace

// Picks the smallest step whose spacing in pixels exceeds the widest label plus the gap. If none
// does, it returns the ticks of the last step that passed the first check, or none at all.
std::vector<TReportTimeTick> MetricReportTimeTicks(qint64 firstMs, qint64 lastMs, double width,
                                                   const std::function<double(const QString&)>& textWidth) {
    // BuildChart widens a single reading to one second on each side, so it never passes an empty
    // span.
    if (lastMs <= firstMs || !(width > 0))
        return {};
    // Round in local time: the offset of the first reading's moment.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(firstMs).offsetFromUtc()) * kSecond;
    // Maps a moment linearly onto the plot: firstMs to 0, lastMs to width.
    auto x = [&](qint64 ms) { return double(ms - firstMs) / double(lastMs - firstMs) * width; };
    std::vector<TReportTimeTick> ticks;
    for (const qint64 step : kTimeSteps) {
        const QString format = TimeTickFormat(firstMs, lastMs, step);
        // Too close for even one label: not worth writing them all.
        if (x(firstMs + step) < textWidth(QDateTime::fromMSecsSinceEpoch(firstMs).toString(format)) + kTimeLabelGap)
            continue;
        ticks.clear();
        double widest = 0;
        const qint64 firstLocal = firstMs + offset;
        // Rounds the local start up to the step. For example, with 5-minute steps, 12:03:10
        // becomes 12:05:00. Each tick is turned back into UTC milliseconds and the loop stops past
        // lastMs.
        for (qint64 local = (firstLocal + step - 1) / step * step; local - offset <= lastMs; local += step) {
            const qint64 ms = local - offset;
            const QString label = QDateTime::fromMSecsSinceEpoch(ms).toString(format);
            const double half = textWidth(label) / 2;
            widest = std::max(widest, 2 * half);
            // Labels that would overhang either end of the plot are dropped, but their width still
            // counts toward widest.
            if (x(ms) - half >= 0 && x(ms) + half <= width)
                ticks.push_back({ms, label});
        }
        // For example, a 600-pixel plot spanning one hour puts 5 minutes at 50 px. Labels 30 px
        // wide need 40 px, so this step is accepted. A 1-minute step, at 10 px, was already
        // skipped.
        if (x(firstMs + step) >= widest + kTimeLabelGap)
            return ticks;
    }
    return ticks;
}

// ---- The report ----------------------------------------------------------------------------

TfrmReportBasic::TfrmReportBasic() = default;
TfrmReportBasic::~TfrmReportBasic() = default;

// Called by btnOKClick before each read, so no rows or page count carry over from the previous
// report.
void TfrmReportBasic::Clear() {
    Rows = {};
    TotalPages = 0;
}

void TfrmReportBasic::BuildChart() {
    // The scene deletes the chart it holds, so replacing scene_ frees the previous chart, and
    // chart_ only borrows it.
    scene_ = std::make_unique<QGraphicsScene>();
    chart_ = new QChart;
    scene_->addItem(chart_);
    chart_->legend()->hide();
    chart_->setBackgroundRoundness(0);
    auto* series = new QLineSeries;
    series->setPen(QPen(Qt::black, 1));
    QList<QPointF> points;
    for (const auto& [x, value] : Rows.Points)
        points.append(QPointF(qreal(x), value));
    series->replace(points);
    chart_->addSeries(series);

    // Rows are oldest first, so front and back are the ends of the span. With no points both are
    // 0.
    qint64 first = points.isEmpty() ? 0 : qint64(points.front().x());
    qint64 last = points.isEmpty() ? 0 : qint64(points.back().x());
    // A single reading, or none, gets a two-second span. For example, first = last = t gives t -
    // 1000 to t + 1000.
    if (last <= first) { // one reading: a second either side
        first -= 1000;
        last += 1000;
    }
    auto* left = new QValueAxis;
    left->setRange(ValueAxis.Min, ValueAxis.Max);
    left->setTickCount(ValueAxis.TickCount());
    // Decimals 1 gives "%.1f", matching the round ticks MetricReportValueAxis chose.
    left->setLabelFormat("%." + QString::number(ValueAxis.Decimals) + "f");
    left->setTitleText(QString::fromStdString(AxisTitle));
    chart_->addAxis(left, Qt::AlignLeft);
    series->attachAxis(left);
    // The exact first and last times, so the last point is not clipped; labelled at round
    // times once the plot's width is known.
    auto* bottom = new QCategoryAxis;
    bottom->setRange(qreal(first), qreal(last));
    bottom->setStartValue(qreal(first));
    bottom->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart_->addAxis(bottom, Qt::AlignBottom);
    series->attachAxis(bottom);
    // The layout is activated so that plotArea() has its real width before the ticks are fitted to
    // it. It is activated again after the labels are appended.
    chart_->setGeometry(0, 0, ChartWidth, ChartHeight);
    if (QGraphicsLayout* layout = chart_->layout())
        layout->activate();
    const QFontMetricsF metrics(bottom->labelsFont());
    for (const TReportTimeTick& tick :
         MetricReportTimeTicks(first, last, chart_->plotArea().width(),
                               [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }))
        bottom->append(tick.Label, qreal(tick.Ms));
    if (QGraphicsLayout* layout = chart_->layout())
        layout->activate();
}

void TfrmReportBasic::PaintChart(QPainter& painter, const QRectF& bandRect) const {
    if (!scene_)
        return;
    // Device units per report unit. For example, a 2400-unit band for 800-unit content gives 3.
    // The image scale is then held between 1 and 4, so a screen at 0.8 still renders at 1.
    const double scale = bandRect.width() / report_.ContentRect().width();
    const QRectF target(bandRect.left() + ChartLeft * scale, bandRect.top() + ChartTop * scale,
                        ChartWidth * scale, ChartHeight * scale);
    // Drawn through an image of report resolution times the scale: the chart's fonts are in
    // points, which a printer's painter would resolve at its own resolution and the scaling
    // would then enlarge a second time.
    const double imageScale = std::clamp(scale, 1.0, kMostChartScale);
    QImage image(QSize(int(ChartWidth * imageScale), int(ChartHeight * imageScale)),
                 QImage::Format_ARGB32_Premultiplied);
    // ReportDpi dots per inch divided by 0.0254 metres per inch gives dots per metre, so the
    // chart's point-sized fonts resolve at report resolution.
    image.setDotsPerMeterX(int(ReportDpi / 0.0254));
    image.setDotsPerMeterY(int(ReportDpi / 0.0254));
    image.fill(Qt::white);
    {
        QPainter chartPainter(&image);
        chartPainter.setRenderHint(QPainter::Antialiasing);
        scene_->render(&chartPainter, QRectF(QPointF(0, 0), QSizeF(image.size())),
                       QRectF(0, 0, ChartWidth, ChartHeight));
    }
    painter.drawImage(target, image);
}

void TfrmReportBasic::BuildBands() {
    const double width = report_.ContentRect().width();
    report_.PageHeader = TitledPageHeader(width, Title, DateTimeText);

    report_.Title = {};
    // Textual metrics get no chart. Clearing scene_ makes PaintChart return early, and the reset
    // Title band has no height or painter.
    if (!Textual) {
        BuildChart();
        report_.Title.Height = ChartTop + ChartHeight + 8;
        report_.Title.Paint = [this](QPainter& painter, const QRectF& rect) { PaintChart(painter, rect); };
    } else {
        scene_.reset();
        chart_ = nullptr;
    }

    report_.ColumnHeader = {};
    report_.ColumnHeader.Font = ReportFont(10, true);
    report_.ColumnHeader.Height = 20;
    report_.ColumnHeader.Texts = {ReadingCell(kReadingTimeColumn, "Date & Time"), ReadingCell(kReadingValueColumn, "Value"),
                                  ReadingCell(kReadingSeverityColumn, "Severity")};

    // One band per reading, in row order, 18 units tall and word-wrapped so long value texts stay
    // in their column.
    report_.Details.clear();
    report_.Details.reserve(size_t(Rows.Count()));
    for (size_t row = 0; row < size_t(Rows.Count()); ++row) {
        TReportBand band;
        band.Font = ReportFont(10);
        band.Height = 18;
        band.WordWrap = true;
        band.Texts = {ReadingCell(kReadingTimeColumn, Rows.TimeTexts[row]), ReadingCell(kReadingValueColumn, Rows.ValueTexts[row]),
                      ReadingCell(kReadingSeverityColumn, Rows.SeverityTexts[row])};
        report_.Details.push_back(std::move(band));
    }

    // At this point TotalPages holds what the previous Prepare counted, which is 0 right after
    // Clear.
    report_.PageFooter = PageNumberFooter(width, TotalPages);
}

// The bands must exist before report_.Prepare lays them out, and the pages can only be counted
// after that.
void TfrmReportBasic::Prepare() {
    BuildBands();
    report_.Prepare();
    TotalPages = report_.PageCount();
}

// ---- The dialog ----------------------------------------------------------------------------

TfrmReportGenerateMetric::TfrmReportGenerateMetric(TMetricReportHooks hooks, QWidget* parent)
    : TOkCancelDialog(parent), hooks_(std::move(hooks)) {
    setWindowTitle("Generate Metric Report");
    SetDialogBorder(this);
    BuildControls();
    FixClientSize(this, 301, 189);
}

TfrmReportGenerateMetric::~TfrmReportGenerateMetric() = default;

void TfrmReportGenerateMetric::BuildControls() {
    lblMetricName = new QLabel(this);
    QFont bold = lblMetricName->font();
    bold.setBold(true);
    lblMetricName->setFont(bold);
    grpFrom = new TReportRangeGroup(" From ", "Start", this);
    grpTo = new TReportRangeGroup(" To ", "Now", this);
    auto* buttons = MakeOkCancelRow();

    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel("Metric:", this));
    name->addWidget(lblMetricName, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addWidget(grpFrom);
    layout->addWidget(grpTo);
    layout->addWidget(buttons);

}

void TfrmReportGenerateMetric::FormShow() {
    CenterOnScreen(this);
    // Any Please Wait window left from the previous report is freed once the dialog is shown
    // again.
    FreePleaseWait();
    if (!Metric || !Metric->History.HasSample) {
        Notifier().ShowBox(TBoxKind::Warning, "There is no recorded history for this metric yet.");
        // The reject is posted through a zero timer, so the dialog closes from the event loop
        // after the show handling finishes.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    lblMetricName->setText(QString::fromStdString(ChartTitle(*Metric)));
    // Both bounds start at now only on the first show. Later shows keep the user's last choice.
    if (firstShow_) {
        firstShow_ = false;
        grpFrom->SetToNow();
        grpTo->SetToNow();
    }
}

void TfrmReportGenerateMetric::FreePleaseWait() { pleaseWait_.reset(); }

void TfrmReportGenerateMetric::FreeReadingWindow() { readingWindow_.reset(); }

void TfrmReportGenerateMetric::btnOKClick() {
    if (!Metric || !Report)
        return;
    // Taken before any event runs: from then on the metric is only found again by its id.
    const int historyId = Metric->HistoryId;
    IHolderPort* holder = Metric->Component();
    // No holder, or a connection that is not a TLiveConnection, leaves live null. Then found stays
    // false and the dialog warns that the record is gone.
    auto* live = holder ? dynamic_cast<TLiveConnection*>(holder->GetLiveConnection()) : nullptr;
    Report->Clear();
    readingWindow_ = std::make_unique<TfrmReadingHistory>(this);
    readingWindow_->SetProgress(0);
    readingWindow_->show();
    readingWindow_->ShowMessage("Waiting for refresh to halt...");
    // Lets the reading window paint before the wait for the refresh thread blocks.
    QCoreApplication::processEvents();
    TReportFacts facts;
    std::vector<std::string> lines;
    bool found = false;
    try {
        if (live)
            if (const std::unique_ptr<TRefreshPause> pause = PauseRefreshAndWait(*live)) {
                // The metric may have gone while the thread was asked to pause (an instance
                // that disappeared); a group member reports its master, which holds the
                // group's readings.
                TMetric* metric = HistoryIds().FindMetric(historyId);
                // Only counts if the id still leads to the very object the dialog was opened for.
                if (metric == Metric) {
                    found = true;
                    TMetric& reported = metric->GroupIndex > 0 && metric->HistoryMaster.Get()
                                            ? *metric->HistoryMaster.Get()
                                            : *metric;
                    facts.Ids = reported.ExtraHistoryIds;
                    facts.Ids.push_back(reported.HistoryId);
                    facts.Rows = {reported.Textual, reported.Format, reported.Suffix};
                    facts.Min = reported.Min;
                    facts.Max = reported.Max;
                    facts.MinAuto = reported.MinAuto;
                    facts.MaxAuto = reported.MaxAuto;
                    facts.AxisTitle = reported.LeftAxisText;
                    facts.Title = live->Name + ": " + ChartTitle(reported);
                    // Declared inside the pause's scope, so detection resumes just before the
                    // pause object is released.
                    const TFreezeSuspension suspension(hooks_.SuspendFreezeDetection);
                    readingWindow_->ShowMessage("Loading history from disk...");
                    QCoreApplication::processEvents();
                    if (live->HistoryData)
                        live->HistoryData->ReadHistory(facts.Ids, lines);
                }
            }
    } catch (const std::exception& e) {
        FreeReadingWindow();
        Notifier().ShowBox(TBoxKind::Error, e.what());
        return;
    }
    if (!found) {
        FreeReadingWindow();
        Notifier().ShowBox(TBoxKind::Warning, kRecordGone);
        reject();
        return;
    }

    readingWindow_->pbReadingProgress->SetMin(0);
    // At least 1, so an empty read still gives the bar a non-empty range.
    readingWindow_->pbReadingProgress->SetMax(lines.empty() ? 1 : int(lines.size()));
    readingWindow_->ShowMessage("Reading history from disk...");
    // Readings exactly at a From or To bound are left out. The bar advances once per line looked
    // at.
    Report->Rows = BuildHistoryRows(lines, facts.Rows, grpFrom->Bound(), grpTo->Bound(),
                                    [this](int looked) { readingWindow_->SetProgress(looked); });
    // With no readings in the range, the dialog accepts with an empty Report and leaves no wait
    // window open.
    if (Report->RowCount() == 0) {
        FreeReadingWindow();
        FreePleaseWait();
        accept();
        return;
    }
    Report->Textual = facts.Rows.Textual;
    Report->Title = facts.Title;
    Report->DateTimeText = DateTimeDisplayText(Now());
    Report->AxisTitle = facts.AxisTitle;
    // An automatic bound has no number of its own: the readings' extreme stands for it.
    double lower = facts.Min, upper = facts.Max;
    // For example, with MinAuto set, readings from 3.2 to 8.9 and a fixed Max of 10, the axis runs
    // from 2 to 10 by 2. Textual metrics have no points, so their fixed bounds are used.
    if (!Report->Rows.Points.empty()) {
        const auto [low, high] = std::minmax_element(
            Report->Rows.Points.begin(), Report->Rows.Points.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
        if (facts.MinAuto)
            lower = low->second;
        if (facts.MaxAuto)
            upper = high->second;
    }
    Report->ValueAxis = MetricReportValueAxis(lower, upper);
    FreeReadingWindow();
    // The Please Wait window is reused if still present. It stays up after accept until the next
    // FormShow frees it.
    if (!pleaseWait_)
        pleaseWait_ = std::make_unique<TfrmPleaseWait2>();
    pleaseWait_->ShowMessage("Generating metric report...");
    accept();
}

// ---- Running a report ----------------------------------------------------------------------

void ExecuteMetricReport(QWidget* mainWindow, TfrmReportGenerateMetric& dialog, TMetric& metric,
                         const std::function<TReportOutput()>& availableOutput) {
    // Metric is set only for this run, so the reused dialog holds no metric pointer between
    // reports.
    dialog.Metric = &metric;
    ExecuteReport<TfrmReportBasic>(mainWindow, dialog, "history", availableOutput);
    dialog.Metric = nullptr;
}

} // namespace zt
