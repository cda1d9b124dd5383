#pragma once
// TChartFuncts: the chart's value binder. One series per ordinary metric (made when the
// metrics are bound) and one per instance of an "<All Instances>" metric (made as instances
// appear); each value is appended with its band colour, and the running value range sets the
// Y axis after each refresh pass.
#include "console/widgets/ComponentBinder.h"

namespace zt {

class TALChartModel;

class TChartFuncts final : public TComponentBinder {
public:
    void InitComponent(TComponentHolder& holder) override;
    void BindMetrics(TComponentHolder& holder) override;
    void ApplyProperties(TComponentHolder& holder, bool skipRefresh, bool initializing) override;
    void ShowValue(TComponentHolder& holder, int metricIndex, const QVariant& value,
                   const std::vector<std::string>& instances, bool fresh, bool initializing) override;
    void ResetValueRange(TComponentHolder& holder, double min) override;
    void FinishRefresh(TComponentHolder& holder, bool anyData) override;
    void ApplyFontHeights(TComponentHolder& holder) override;

    // 0 without series; else the lowest (highest) value over all series, a series without
    // values counting as 0 (1).
    static double LowestSeriesValue(const TALChartModel& chart);
    static double HighestSeriesValue(const TALChartModel& chart);
    static bool AnySeriesHasValues(const TALChartModel& chart);
    // The value axis's end that follows the values: the next round value above the highest
    // reading (a multiple of half the power of ten below the range, of a tenth of it when the
    // range is under twice that power), so the reading lies under the axis's end and its
    // labels, never above the last label ("6000" under a reading of 6153.8); a reading on a
    // round value is the end itself. The highest reading itself when the range is empty.
    static double AutoAxisMaximum(double highest, double low);
    // The chart's legend click: the selected series' threshold bands, when the setting asks.
    static void LegendClick(TComponentHolder& holder);
    // The metric's bands as the chart's threshold areas, each a darker shade of its colour.
    static void ShowSeriesThresholds(TALChartModel& chart, const TMetric& metric);

    // The chart model of a chart holder; std::logic_error for any other widget.
    static TALChartModel& ChartOf(const TComponentHolder& holder);

private:
    static void ShowSingleValue(TComponentHolder& holder, TALChartModel& chart, TMetric& metric,
                                const QVariant& value,
                                const std::vector<std::string>& instances, bool fresh,
                                bool initializing, double time);
    static void ShowInstanceValues(TComponentHolder& holder, TALChartModel& chart, TMetric& metric,
                                   const QVariant& value, const std::vector<std::string>& instances,
                                   bool fresh, bool initializing, double time);
    static void NameSeries(TComponentHolder& holder, TALChartModel& chart);
};

} // namespace zt
