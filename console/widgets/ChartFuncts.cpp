/*
 * Binds metric readings to a chart model. InitComponent sets the property defaults and hooks the
 * resize callback, and BindMetrics rebuilds one series per ordinary metric. ApplyProperties pushes
 * titles, series names, fonts, line width and time span, then can start a refresh. During a
 * refresh, ShowValue sends each metric either to a single-series path or to a per-instance path;
 * these append points with their band colours, widen the running value range and hand fresh
 * readings to the metric model. FinishRefresh then fits the Y axis to that range and to every
 * series' extremes, and LegendClick draws the selected series' threshold bands.
 */
#include "console/widgets/ChartFuncts.h"

#include "console/core/DateTime.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/ALChart.h"
#include "console/widgets/BinderRules.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/MonText.h"
#include "console/widgets/VirtualTemplate.h"
#include "console/widgets/draw/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zt {

namespace {

// Close to the largest single-precision value; it serves as the open end of a range, both for the
// inverted start range of instance metrics and for threshold bands with an automatic start or end.
constexpr float kMaxSingle = 3.4E38f;
// How far Darker lowers the lightness (on its 0..240 scale) of each severity colour drawn as a
// threshold area.
constexpr int kThresholdDarkening = 70;
// The page height a chart outside any page scales its fonts to.
constexpr int kFramelessCanvasHeight = 1000;

// Painting off for a scope; back as it was afterwards (the holder may have it off for a whole
// refresh pass).
class TPaintOff {
public:
    // The current paint state is read before painting is switched off, so a nested scope restores
    // the outer scope's "off" instead of switching painting on in the middle of a refresh pass.
    explicit TPaintOff(TALChartModel& chart) : chart_(chart), was_(chart.PaintEnabled()) {
        chart_.SetPaintEnabled(false);
    }
    // Runs on exceptions too, so a setter that throws cannot leave the chart unpainted.
    ~TPaintOff() { chart_.SetPaintEnabled(was_); }
    // Copying is forbidden so the saved state is restored exactly once.
    TPaintOff(const TPaintOff&) = delete;
    TPaintOff& operator=(const TPaintOff&) = delete;

private:
    TALChartModel& chart_;
    bool was_;
};

// Font heights scale with this value: on the 1000-pixel fallback, a text height of 12 becomes 1000
// * 12 / 500 = 24 pixels.
int CanvasHeight(const TComponentHolder& holder) {
    if (holder.Page && holder.Page->Canvas)
        return holder.Page->Canvas->height();
    return kFramelessCanvasHeight;
}

// The display name, cut at its first "(" when stripped, followed by the caption InstanceCaption
// builds from the metric's instance and the holder's total text, prefix and suffix.
std::string SeriesName(const TComponentHolder& holder, const TMetric& metric, bool stripped) {
    return (stripped ? TBinderRules::StripParenthesis(metric.DisplayName) : metric.DisplayName) +
           InstanceCaption(metric.Instance, holder.InstanceTotalText, holder.InstancePrefix,
                           holder.InstanceSuffix);
}

// The series that shows this instance of the metric (an ordinary metric's own series with an
// empty instance); -1 when none. Series are found by their metric, never by the metric's
// position: an "<All Instances>" metric's series come after every ordinary metric's.
int MetricSeries(const TALChartModel& chart, const TMetric& metric, const std::string& instance = {}) {
    // A linear scan where the first match wins; the index is valid only until the next AddSeries
    // or DeleteSeries, so callers look it up again after any change.
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        const TALChartSeries* series = chart.Series(s);
        if (series->Metric() == &metric && series->InstanceName() == instance)
            return s;
    }
    return -1;
}

} // namespace

// A null control also fails the dynamic_cast and throws, so every caller may assume a chart widget
// afterwards.
TALChartModel& TChartFuncts::ChartOf(const TComponentHolder& holder) {
    auto* widget = dynamic_cast<TChartComponentWidget*>(holder.Control.get());
    if (!widget)
        throw std::logic_error("TChartFuncts: the component has no chart");
    return widget->Model();
}

// ---- Set-up ----------------------------------------------------------------------------------

void TChartFuncts::InitComponent(TComponentHolder& holder) {
    // Defaults of the chart's property record: a 30-minute window, no title or left-axis label,
    // fixed (not autosized) value range, and the legend at 25% of the width.
    TChartProperties& props = holder.Properties.ChartProperties;
    props.TextHeight = 12;
    props.AxisValuesTextHeight = 10;
    props.LegendTextHeight = 10;
    props.TimeSpanValue = 30;
    props.TimeSpanUnit = tuMinutes;
    props.TitleVisible = false;
    props.LeftAxisLabelVisible = false;
    props.LineWidth = 2;
    props.LegendPercentWidth = 25;
    props.AutosizeMin = false;
    props.AutosizeMax = false;
    TALChartModel& chart = ChartOf(holder);
    chart.SetTitle("");
    chart.SetYAxisTitle("");
    chart.SetDeleteNonVisibleValues(true);
    chart.SetThresholdsVisibleOnSelect(true);
    // The callback captures the holder by reference, so the holder must outlive the chart model's
    // resize hook.
    chart.SetOnResize([&holder] { holder.ChartResized(); });
}

void TChartFuncts::ApplyFontHeights(TComponentHolder& holder) {
    TALChartModel& chart = ChartOf(holder);
    const TChartProperties& props = holder.Properties.ChartProperties;
    // Painting stays off for the many setter calls below and returns to its previous state when
    // the function ends.
    const TPaintOff paintOff(chart);
    const int canvasHeight = CanvasHeight(holder);
    const bool smooth = GetSettings().SmoothEdges;
    // Property heights are relative to a 500-pixel page: a height of 10 on an 800-pixel canvas
    // gives 16 pixels.
    auto pixels = [canvasHeight](int height) { return RoundPixel(double(canvasHeight) * height / 500); };
    const int title = pixels(props.TextHeight);
    chart.SetTitleFontHeight(title);
    // Antialiasing is used only when the setting asks for it and the font is at least 16 pixels
    // high.
    chart.SetAntialiasedTitleText(smooth && title >= 16);
    const int axes = pixels(props.AxisValuesTextHeight);
    chart.SetAxesFontHeight(axes);
    chart.SetAntialiasedAxesText(smooth && axes >= 16);
    const int legend = pixels(props.LegendTextHeight);
    chart.SetLegendFontHeight(legend);
    chart.SetAntialiasedLegendText(smooth && legend >= 16);
    // The static_cast relies on ChartOf having already thrown for any other widget kind.
    const int chartWidth = static_cast<const TChartComponentWidget&>(*holder.Control).Width(); // ChartOf checked the kind
    // The legend may take a percentage of the chart's width: 25% of 800 pixels gives 200.
    chart.SetLegendMaxWidth(RoundPixel(double(chartWidth) * props.LegendPercentWidth / 100));
}

void TChartFuncts::BindMetrics(TComponentHolder& holder) {
    TALChartModel& chart = ChartOf(holder);
    // Series are deleted from last to first, so the indexes still to be deleted do not shift.
    for (int s = chart.SeriesCount() - 1; s >= 0; --s)
        chart.DeleteSeries(s);
    for (int i = 0; i < holder.Metrics->Count(); ++i) {
        const TMetric& metric = *holder.Metrics->Get(i);
        // "<All Instances>" metrics get no series here; ShowInstanceValues adds one per instance
        // as instances appear. Each series keeps a pointer into the holder's metric list, which
        // must therefore outlive the series.
        if (!metric.AllInstances)
            chart.Series(chart.AddSeries(SeriesName(holder, metric, false)))->SetMetric(holder.Metrics->Get(i));
    }
}

void TChartFuncts::NameSeries(TComponentHolder& holder, TALChartModel& chart) {
    const TChartProperties& props = holder.Properties.ChartProperties;
    // A custom legend names series by position only: surplus lines are ignored, and series past
    // the last line keep their current names.
    if (props.CustomLegend) {
        const std::vector<std::string> lines = SplitTextLines(props.CustomLegendText);
        for (int s = 0; s < std::min(int(lines.size()), chart.SeriesCount()); ++s)
            chart.Series(s)->SetName(lines[size_t(s)]);
        return;
    }
    for (int i = 0; i < holder.Metrics->Count(); ++i) {
        const TMetric& metric = *holder.Metrics->Get(i);
        // Instance series take the bare instance name as their legend text.
        if (metric.AllInstances) {
            // Its series are found by instance: they come in the order the instances appeared.
            for (int s = 0; s < chart.SeriesCount(); ++s)
                if (TALChartSeries* series = chart.Series(s); series->Metric() == &metric)
                    series->SetName(series->InstanceName());
        } else if (const int s = MetricSeries(chart, metric); s >= 0) {
            // Legend names use the display name cut at "(", while BindMetrics creates the series
            // with the full name.
            chart.Series(s)->SetName(SeriesName(holder, metric, true));
        }
    }
}

void TChartFuncts::ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) {
    TALChartModel& chart = ChartOf(holder);
    const TChartProperties& props = holder.Properties.ChartProperties;
    chart.SetTitle(props.TitleVisible ? props.Title : std::string());
    chart.SetYAxisTitle(props.LeftAxisLabelVisible ? props.LeftAxisLabel : std::string());
    chart.SetLegendVisible(props.LegendVisible);
    NameSeries(holder, chart);
    ApplyFontHeights(holder);
    // The line width is applied only for style 0.
    if (props.Style == 0)
        chart.SetLineWidth(props.LineWidth);
    chart.SetTimeSpan(TimeSpanToDays(props.TimeSpan()));
    // -1 refreshes every metric, which runs ShowValue for each metric and then FinishRefresh.
    if (!skipRefresh)
        holder.RefreshValues(-1, true, initializing, true);
    // The legend-click handler is installed only on these calls; like the resize hook, it captures
    // the holder by reference.
    if (skipRefresh || initializing)
        chart.SetOnLegendClick([&holder] { LegendClick(holder); });
}

// ---- Values ----------------------------------------------------------------------------------

void TChartFuncts::ResetValueRange(TComponentHolder& holder, double min) {
    // Both ends collapse to min, so the first metric with data widens the range from a single
    // point; the cast matches the single-precision range.
    TALChartModel& chart = ChartOf(holder);
    chart.SetRangeLow(float(min));
    chart.SetRangeHigh(float(min));
}

void TChartFuncts::ShowValue(TComponentHolder& holder, int metricIndex, const QVariant& value,
                             const std::vector<std::string>& instances, bool fresh, bool initializing) {
    TALChartModel& chart = ChartOf(holder);
    TMetric& metric = *holder.Metrics->Get(metricIndex);
    // All instance points of one call share this time stamp and so line up on the time axis.
    const double time = Now(); // one time stamp for every value of the call
    if (metric.AllInstances)
        ShowInstanceValues(holder, chart, metric, value, instances, fresh, initializing, time);
    else
        ShowSingleValue(holder, chart, metric, value, instances, fresh, initializing, time);
}

void TChartFuncts::ShowSingleValue(TComponentHolder& holder, TALChartModel& chart, TMetric& metric,
                                   const QVariant& value,
                                   const std::vector<std::string>& instances, bool fresh,
                                   bool initializing, double time) {
    const bool starting = TBinderRules::IsInitializing(metric, initializing);
    const bool noData = TBinderRules::IsNoData(value);
    // One band slot, left at -1 when there is no data; ValueColor fills it otherwise.
    std::vector<int> bands(1, -1);
    // The band is read even while the widget shows "Initializing...", so the reading handed
    // over below carries its severity.
    const TColor color = noData ? clSilver : TBinderRules::ValueColor(holder, metric, value, bands[0]);
    const int seriesIndex = MetricSeries(chart, metric);
    // While the metric is starting, or when it has no series, nothing is drawn, but the message
    // and the hand-over below still run.
    if (!starting && seriesIndex >= 0) {
        double number = 0;
        // The colour is set even when no point is added, for example for a text value that
        // AsNumber rejects.
        chart.Series(seriesIndex)->SetColor(color);
        // A stored value shown again (the widget redrawn after an edit) is no new reading: it
        // adds a point only to a series that has none yet.
        if (!noData && TBinderRules::AsNumber(value, number) &&
            (fresh || chart.Series(seriesIndex)->ValueCount() == 0))
            chart.AddValue(seriesIndex, number, time);
        const TChartProperties& props = holder.Properties.ChartProperties;
        // Autosize takes the lowest value over every series. Otherwise the low end is only ever
        // lowered to metric.Min, and the negated test also replaces a NaN low end, because any
        // comparison with NaN is false.
        if (props.AutosizeMin)
            chart.SetRangeLow(float(LowestSeriesValue(chart)));
        else if (!(chart.RangeLow() <= metric.Min))
            chart.SetRangeLow(metric.Min);
        // Autosize rounds the highest series value up from the current low end (see
        // AutoAxisMaximum); otherwise the high end is only ever raised to metric.Max.
        if (props.AutosizeMax)
            chart.SetRangeHigh(float(AutoAxisMaximum(HighestSeriesValue(chart), chart.RangeLow())));
        else if (metric.Max > chart.RangeHigh())
            chart.SetRangeHigh(metric.Max);
    }
    // Every metric's call overwrites the message, so the last metric shown in a pass decides it.
    chart.SetMessageOnTop(starting ? InitializingText : "");
    // Only fresh readings with data reach the metric model, and they are graded unless the holder
    // shows an information object.
    if (fresh && !noData)
        TBinderRules::HandOver(holder, metric, !holder.IsInformationObject, {value}, instances, bands);
}

void TChartFuncts::ShowInstanceValues(TComponentHolder& holder, TALChartModel& chart, TMetric& metric,
                                      const QVariant& value, const std::vector<std::string>& instances,
                                      bool fresh, bool initializing, double time) {
    const bool noData = TBinderRules::IsNoData(value);
    // Series of instances that went away go; another metric's series stay.
    for (int s = chart.SeriesCount() - 1; s >= 0; --s) {
        const TALChartSeries* series = chart.Series(s);
        if (series->Metric() == &metric &&
            (noData || std::find(instances.begin(), instances.end(), series->InstanceName()) == instances.end()))
            chart.DeleteSeries(s);
    }
    const QVariantList values = noData ? QVariantList() : value.toList();
    std::vector<int> bands(size_t(values.size()), -1);
    bool starting = false;
    bool hadValues = false;
    // Values and instance names are paired by position, and the loop stops at the shorter list.
    for (size_t i = 0; i < size_t(values.size()) && i < instances.size(); ++i) {
        // An instance that has no sub-metric yet, or that is still initializing, stops the whole
        // loop, so later instances are not drawn in this call.
        TMetric* sub = metric.Instances ? metric.Instances->Find(metric.Name, instances[i]) : nullptr;
        if (!sub || TBinderRules::IsInitializing(*sub, initializing)) {
            starting = true;
            // If any series of any metric already holds points, the "Initializing..." message is
            // suppressed below.
            hadValues = AnySeriesHasValues(chart);
            break;
        }
        const QVariant& item = values[qsizetype(i)];
        double number = 0;
        const bool isNumber = TBinderRules::AsNumber(item, number);
        // The parent metric's thresholds are graded against each instance's own Max and Min. A
        // non-number stays silver with its band left at -1.
        const TColor color = isNumber ? ThresholdColor(metric.Thresholds, bands[i], number, sub->Max, sub->Min)
                                      : clSilver;
        int s = MetricSeries(chart, metric, instances[i]);
        if (s < 0) {
            // A new instance's series is appended at the end, after every ordinary metric's
            // series.
            s = chart.AddSeries(instances[i]);
            chart.Series(s)->SetInstanceName(instances[i]);
            chart.Series(s)->SetMetric(&metric);
        }
        if (isNumber && (fresh || chart.Series(s)->ValueCount() == 0)) // as for a single value
            chart.AddValue(s, number, time);
        chart.Series(s)->SetColor(color);
    }
    if (starting && !hadValues)
        chart.SetMessageOnTop(InitializingText);
    else
        chart.SetMessageOnTop(noData ? NoDataCaption : "");
    // The hand-over runs even while starting; instances the loop did not reach keep band -1.
    if (fresh && !noData)
        TBinderRules::HandOver(holder, metric, !holder.IsInformationObject,
                               std::vector<QVariant>(values.begin(), values.end()), instances, bands);
    // While starting, the value range stays as earlier calls left it.
    if (starting)
        return;
    const TChartProperties& props = holder.Properties.ChartProperties;
    // An inverted range, so the first sub-metric's Max and Min take over; this replaces whatever
    // range earlier metrics of the pass had set.
    chart.SetRangeHigh(-kMaxSingle);
    chart.SetRangeLow(kMaxSingle);
    const int subs = metric.Instances ? metric.Instances->Count() : 0;
    for (int i = 0; i < subs; ++i) {
        const TMetric& sub = *metric.Instances->Get(i);
        if (!props.AutosizeMax && sub.Max > chart.RangeHigh())
            chart.SetRangeHigh(sub.Max);
        if (!props.AutosizeMin && sub.Min < chart.RangeLow())
            chart.SetRangeLow(sub.Min);
    }
    // Autosizing applies only once sub-metrics exist; without any, the range stays inverted.
    if (subs > 0 && props.AutosizeMin)
        chart.SetRangeLow(float(LowestSeriesValue(chart)));
    if (subs > 0 && props.AutosizeMax)
        chart.SetRangeHigh(float(AutoAxisMaximum(HighestSeriesValue(chart), chart.RangeLow())));
}

void TChartFuncts::FinishRefresh(TComponentHolder& holder, bool anyData) {
    TALChartModel& chart = ChartOf(holder);
    // Without data only the message changes, and the axis keeps its last range.
    if (!anyData) {
        chart.SetMessageOnTop(NoDataCaption);
        return;
    }
    try {
        double low = chart.RangeLow();
        // The high end is never below the low end, even when the range is still inverted.
        double high = std::max(chart.RangeLow(), chart.RangeHigh());
        // The range is kept in single precision, where a reading rounds down (6153.8 to
        // 6153.7998...) and would lie above the axis's end: the axis covers every reading.
        for (int s = 0; s < chart.SeriesCount(); ++s)
            if (chart.Series(s)->ValueCount() > 0) {
                high = std::max(high, chart.Series(s)->HighestValue());
                low = std::min(low, chart.Series(s)->LowestValue());
            }
        // An all-zero range becomes 0..1, so the axis never has zero span. Note that SetYRange
        // takes the high end first.
        if (low != 0 || high != 0)
            chart.SetYRange(high, low);
        else
            chart.SetYRange(1, 0);
    } catch (...) {
        // An axis that cannot be set keeps its last range.
    }
}

// ---- Series ranges ---------------------------------------------------------------------------

double TChartFuncts::LowestSeriesValue(const TALChartModel& chart) {
    // With no series the result is 0; otherwise the first series seeds the minimum.
    double lowest = 0;
    bool first = true;
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        const double value = chart.Series(s)->LowestValue();
        lowest = first ? value : std::min(lowest, value);
        first = false;
    }
    return lowest;
}

double TChartFuncts::AutoAxisMaximum(double highest, double low) {
    const double span = highest - low;
    // An empty, negative or non-finite span returns the highest reading unchanged.
    if (!(span > 0) || !std::isfinite(span))
        return highest;
    // Example: highest 6153.8 and low 0 give span 6153.8, log10 3.79 and unit 1000; the ratio 6.15
    // is at least 2, so step is 500, steps is 12.31, and the result is 13 * 500 = 6500.
    const double unit = std::pow(10.0, std::floor(std::log10(span)));
    // A range just past a power of ten (a percentage at 100) steps in tenths, not to 150.
    const double step = span / unit < 2 ? unit / 10 : unit / 2;
    // A reading on a round value is the end itself (100 of a percentage, not 110).
    const double steps = highest / step;
    // The relative tolerance of 1e-9 absorbs floating-point noise, so highest 100 with step 10
    // gives exactly 10 steps and returns 100.
    if (std::abs(steps - std::round(steps)) <= 1e-9 * std::max(1.0, std::abs(steps)))
        return std::round(steps) * step;
    return (std::floor(steps) + 1) * step;
}

double TChartFuncts::HighestSeriesValue(const TALChartModel& chart) {
    // With no series the result is 0; otherwise the first series seeds the maximum.
    double highest = 0;
    bool first = true;
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        const double value = chart.Series(s)->HighestValue();
        highest = first ? value : std::max(highest, value);
        first = false;
    }
    return highest;
}

// True as soon as any series of any metric holds a point.
bool TChartFuncts::AnySeriesHasValues(const TALChartModel& chart) {
    for (int s = 0; s < chart.SeriesCount(); ++s)
        if (chart.Series(s)->ValueCount() > 0)
            return true;
    return false;
}

// ---- Threshold display -----------------------------------------------------------------------

void TChartFuncts::LegendClick(TComponentHolder& holder) {
    TLockGuard hold(holder.Lock); // the series' metric is the holder's
    TALChartModel& chart = ChartOf(holder);
    // Visibility follows the setting before the selection is checked, so turning the setting off
    // hides the bands even with no series selected.
    const bool show = GetSettings().ThresholdsOnCharts;
    chart.SetThresholdsVisible(show);
    const int selected = chart.SelectedSeries();
    // A selection outside the current series list is ignored.
    if (!show || selected < 0 || selected >= chart.SeriesCount())
        return;
    const TMetric* metric = chart.Series(selected)->Metric();
    if (!metric)
        return;
    // Unlike TPaintOff, this always switches painting back on afterwards, on the error path as
    // well, before rethrowing.
    chart.SetPaintEnabled(false);
    try {
        ShowSeriesThresholds(chart, *metric);
    } catch (...) {
        chart.SetPaintEnabled(true);
        throw;
    }
    chart.SetPaintEnabled(true);
}

void TChartFuncts::ShowSeriesThresholds(TALChartModel& chart, const TMetric& metric) {
    // Bands are contiguous: each starts where the previous one ended. The first starts at
    // StartValue, or at the negated maximum when StartAuto is set, and an automatic end is the
    // positive maximum.
    chart.ClearThresholds();
    const TThresholds& thresholds = metric.Thresholds;
    auto fromPercent = [&](double percent) {
        // Example: Min 0, Max 200 and a percentage of 50 give 100; the arithmetic is done in
        // double.
        return double(metric.Min) + percent / 100 * (double(metric.Max) - double(metric.Min));
    };
    double low = -double(kMaxSingle);
    if (!thresholds.StartAuto)
        low = thresholds.Percentage ? fromPercent(thresholds.StartValue) : thresholds.StartValue;
    for (const TThreshold& band : thresholds.Items) {
        double high = double(kMaxSingle);
        if (!band.EndAuto)
            high = thresholds.Percentage ? fromPercent(band.EndValue) : band.EndValue;
        chart.AddThreshold(TBinderRules::Darker(SeverityColor(band.Severity), kThresholdDarkening), low, high);
        low = high;
    }
}

} // namespace zt
