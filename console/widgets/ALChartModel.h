#pragma once
// The line chart's state: properties, series with their values, threshold bands and the
// selection. Binders write it from the refresh thread under the holder's lock; the view
// (TALChart) paints a snapshot of it in the GUI thread. Its own lock is a leaf: held only for
// copies and small changes, never while calling out to binders.
#include "console/core/ColorNames.h"
#include "console/core/DateTime.h"

#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zt {

class TMetric;
class TALChartModel;

struct TALChartValue {
    double Value = 0;
    TDateTime Time = 0;
};

// What the view paints of one series.
struct TALChartSeriesData {
    std::string Name;
    TColor Color = clBlack; // colour of the name in the legend
    std::vector<TALChartValue> Values;
};

class TALChartSeries {
public:
    explicit TALChartSeries(TALChartModel* chart) : chart_(chart) {}

    TALChartModel* Chart() const { return chart_; }
    std::string Name() const;
    // Stores a different name and paints the chart.
    void SetName(const std::string& name);
    TColor Color() const;
    void SetColor(TColor color);
    // For the binder only.
    std::string InstanceName() const;
    void SetInstanceName(const std::string& name);
    TMetric* Metric() const;
    void SetMetric(TMetric* metric);

    std::vector<TALChartValue> Values() const;
    size_t ValueCount() const;
    // 1 without values.
    double HighestValue() const;
    // 0 without values.
    double LowestValue() const;

private:
    friend class TALChartModel;
    TALChartModel* chart_;
    TALChartSeriesData data_;
    std::string instanceName_;
    TMetric* metric_ = nullptr;
};

struct TALChartThreshold {
    double StartValue = 0;
    double EndValue = 0;
    TColor Color = clBlack;
};

struct TALChartFont {
    std::string Name = "Tahoma";
    TColor Color = clWhite;
    bool Bold = false;
    friend bool operator==(const TALChartFont&, const TALChartFont&) = default;
};

// The published properties, at their values of a new chart.
struct TALChartProps {
    TALChartFont Font;
    double TimeSpan = 15.0 / (24 * 60); // days
    TColor BackColor = clBlack;
    std::string Title = "Title";
    int TitleFontHeight = 18, AxesFontHeight = 18, LegendFontHeight = 18;
    TColor AxesColor = 0xFFFFFF;
    bool AntialiasedTitleText = true, AntialiasedAxesText = true, AntialiasedLegendText = true;
    bool LegendVisible = true;
    std::string YAxisTitle = "Y Axis";
    double YAxisMin = 0, YAxisMax = 100;
    int LineWidth = 2;
    int LegendMaxWidth = 120;
    TColor LegendBorderColor = 0x808080;
    TColor LegendBackColor = 0;
    TColor LegendTextColor = 0xD0D0D0;
    TColor LegendMouseOverBackColor = 0x404040;
    TColor LegendSeriesSelectedColor = 0xFFFFFF;
    TColor GuideLinesColor = 0x808080;
    std::string MessageOnTop;
    bool DeleteNonVisibleValues = false;
    bool ThresholdsVisible = false;
    bool ThresholdsVisibleOnSelect = false;
};

// Everything one paint needs, copied out under the model's lock.
struct TALChartSnapshot {
    TALChartProps Props;
    std::vector<TALChartSeriesData> Series;
    std::vector<TALChartThreshold> Thresholds;
    TDateTime LastTime = -1;
    int SelectedSeries = -1;
};

class TALChartModel {
public:
    TALChartModel();
    ~TALChartModel();
    TALChartModel(const TALChartModel&) = delete;
    TALChartModel& operator=(const TALChartModel&) = delete;

    // Series. Series() pointers stay valid until the series is deleted.
    int AddSeries(const std::string& name);
    void DeleteSeries(int index);
    TALChartSeries* Series(int index) const;
    int SeriesCount() const;
    void AddValue(int index, double value, TDateTime time);
    // Drops, per series, leading values while both the first and the second lie before the window.
    void DeleteOldValues();
    TDateTime LastTime() const;

    void AddThreshold(TColor color, double startValue, double endValue);
    void ClearThresholds();
    std::vector<TALChartThreshold> Thresholds() const;

    void SetYRange(double max, double min);

    // Painting is switched off while false (the refresh thread sets it around a refresh).
    bool PaintEnabled() const;
    void SetPaintEnabled(bool enabled);
    int SelectedSeries() const;
    void SetSelectedSeries(int index);
    // The binder's running value range; the chart never reads it.
    float RangeLow() const;
    float RangeHigh() const;
    void SetRangeLow(float value);
    void SetRangeHigh(float value);

    // Properties: every writer paints when the value changes, except where noted.
    TALChartProps Props() const;
    void SetFont(const TALChartFont& font);
    void SetTimeSpan(double days);
    void SetBackColor(TColor color);
    void SetTitle(const std::string& title);
    void SetTitleFontHeight(int height);
    void SetAxesFontHeight(int height);
    void SetLegendFontHeight(int height);
    void SetAxesColor(TColor color);
    void SetAntialiasedTitleText(bool on);
    void SetAntialiasedAxesText(bool on);
    void SetAntialiasedLegendText(bool on);
    void SetLegendVisible(bool visible);
    void SetYAxisTitle(const std::string& title);
    void SetYAxisMin(double value);
    void SetYAxisMax(double value);
    void SetLineWidth(int width);
    void SetLegendMaxWidth(int width);
    void SetLegendBorderColor(TColor color);
    void SetLegendBackColor(TColor color);
    void SetLegendTextColor(TColor color);
    void SetLegendMouseOverBackColor(TColor color);
    void SetLegendSeriesSelectedColor(TColor color);
    void SetGuideLinesColor(TColor color);
    void SetMessageOnTop(const std::string& message);
    void SetThresholdsVisible(bool visible);
    void SetDeleteNonVisibleValues(bool on);    // no paint
    void SetThresholdsVisibleOnSelect(bool on); // no paint

    // Events, called in the GUI thread without the model's lock held.
    void SetOnLegendClick(std::function<void()> handler);
    void SetOnResize(std::function<void()> handler);
    std::function<void()> OnLegendClick() const;
    std::function<void()> OnResize() const;

    TALChartSnapshot Snapshot() const;

    // The width of the model's view, kept here by the view for any thread: before a view is
    // made, the width a new one has; once it is gone, none.
    static constexpr int NewViewWidth = 300;
    int ViewWidth() const { return viewWidth_.load(std::memory_order_relaxed); }
    void SetViewWidth(int width) { viewWidth_.store(width, std::memory_order_relaxed); }

    // The view's repaint request, called under the model's lock on every change that paints.
    // Its owner clears it before it goes.
    void SetPaintRequest(std::function<void()> request);

    // Palette entry index mod 16.
    static TColor SeriesColor(int index);

private:
    friend class TALChartSeries;
    template <typename T>
    void SetProp(T TALChartProps::*field, const T& value, bool paint = true);
    void Paint();
    void DeleteOldValuesLocked();

    mutable std::recursive_mutex mutex_;
    TALChartProps props_;
    std::vector<std::unique_ptr<TALChartSeries>> series_;
    std::vector<TALChartThreshold> thresholds_;
    TDateTime lastTime_ = -1;
    int selectedSeries_ = -1;
    bool paintEnabled_ = true;
    float rangeLow_ = 0, rangeHigh_ = 0;
    int purgeCounter_ = 0;
    std::function<void()> onLegendClick_, onResize_, paintRequest_;
    std::atomic<int> viewWidth_{NewViewWidth};
};

} // namespace zt
