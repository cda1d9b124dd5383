/*
 * Keeps the chart's series, values, thresholds, selection and properties behind one recursive
 * lock, which every accessor takes, including series accessors that reach it through their chart
 * pointer. Changes that alter the picture end in Paint(), which calls the view's repaint request
 * only while painting is enabled and a request is set, still under the lock. AddValue records the
 * latest time and, with DeleteNonVisibleValues set, trims old values on a counter through
 * DeleteOldValuesLocked, the lock-held form that DeleteOldValues also uses. Snapshot copies
 * everything a paint needs in one locked step, so its parts agree with each other.
 */
#include "console/widgets/ALChartModel.h"

#include <algorithm>
#include <stdexcept>

namespace zt {

namespace {

// Colours handed out by SeriesColor, indexed mod 16.
constexpr TColor Palette[16] = {0xFFFF00, 0x5050FF, 0x00FF00, 0x00FFFF, 0xFF00FF, 0x0080FF, 0xFF0000, 0xC0C0C0,
                                0x008080, 0x008000, 0x800080, 0x808000, 0x000080, 0x808080, 0xF0CAA6, 0xC0DCC0};

// Purges run on every 31st value: the counter climbs to 30, then the purge resets it.
constexpr int PurgeEvery = 30;

// The negative test comes first, so the size_t cast never sees a negative index; on failure
// std::out_of_range names the routine and the index.
void CheckIndex(const char* routine, int index, size_t count) {
    if (index < 0 || size_t(index) >= count)
        throw std::out_of_range(std::string(routine) + ": List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

std::string TALChartSeries::Name() const {
    // A series has no lock of its own: it takes its chart's mutex, so its reads and writes are
    // ordered against Snapshot and every other model change.
    std::lock_guard guard(chart_->mutex_);
    return data_.Name;
}

void TALChartSeries::SetName(const std::string& name) {
    std::lock_guard guard(chart_->mutex_);
    // An unchanged name returns before Paint, so only a real change repaints.
    if (data_.Name == name)
        return;
    data_.Name = name;
    chart_->Paint();
}

TColor TALChartSeries::Color() const {
    std::lock_guard guard(chart_->mutex_);
    return data_.Color;
}

void TALChartSeries::SetColor(TColor color) {
    std::lock_guard guard(chart_->mutex_);
    // Stores without painting, unlike SetName; the colour appears whenever something else paints.
    data_.Color = color;
}

std::string TALChartSeries::InstanceName() const {
    std::lock_guard guard(chart_->mutex_);
    return instanceName_;
}

void TALChartSeries::SetInstanceName(const std::string& name) {
    std::lock_guard guard(chart_->mutex_);
    instanceName_ = name;
}

TMetric* TALChartSeries::Metric() const {
    std::lock_guard guard(chart_->mutex_);
    return metric_;
}

void TALChartSeries::SetMetric(TMetric* metric) {
    std::lock_guard guard(chart_->mutex_);
    metric_ = metric;
}

std::vector<TALChartValue> TALChartSeries::Values() const {
    std::lock_guard guard(chart_->mutex_);
    return data_.Values;
}

size_t TALChartSeries::ValueCount() const {
    std::lock_guard guard(chart_->mutex_);
    return data_.Values.size();
}

double TALChartSeries::HighestValue() const {
    std::lock_guard guard(chart_->mutex_);
    if (data_.Values.empty())
        return 1;
    // Starting from the first value rather than a fixed floor keeps all-negative series right:
    // {-5, -2} gives -2.
    double highest = data_.Values.front().Value;
    for (const TALChartValue& v : data_.Values)
        highest = std::max(highest, v.Value);
    return highest;
}

double TALChartSeries::LowestValue() const {
    std::lock_guard guard(chart_->mutex_);
    if (data_.Values.empty())
        return 0;
    double lowest = data_.Values.front().Value;
    for (const TALChartValue& v : data_.Values)
        lowest = std::min(lowest, v.Value);
    return lowest;
}

TALChartModel::TALChartModel() = default;
TALChartModel::~TALChartModel() = default;

// The double mod keeps negative indices in range: -1 % 16 is -1 in C++, +16 gives 15, and % 16
// leaves 15.
TColor TALChartModel::SeriesColor(int index) { return Palette[((index % 16) + 16) % 16]; }

void TALChartModel::Paint() {
    // Reads paintEnabled_ and paintRequest_ without locking; each caller here already holds
    // mutex_, so the request also runs under it.
    if (paintEnabled_ && paintRequest_)
        paintRequest_();
}

void TALChartModel::SetPaintRequest(std::function<void()> request) {
    std::lock_guard guard(mutex_);
    paintRequest_ = std::move(request);
}

int TALChartModel::AddSeries(const std::string& name) {
    std::lock_guard guard(mutex_);
    auto series = std::make_unique<TALChartSeries>(this);
    series->data_.Name = name;
    // A new series names itself in the legend text colour, not a palette colour; the returned
    // index is its position, which later deletions below it shift.
    series->data_.Color = props_.LegendTextColor;
    series_.push_back(std::move(series));
    Paint();
    return int(series_.size()) - 1;
}

void TALChartModel::DeleteSeries(int index) {
    std::lock_guard guard(mutex_);
    CheckIndex("TALChart.DeleteSeries", index, series_.size());
    // Every series after the erased one moves down by one index, which is why the selection is
    // adjusted below.
    series_.erase(series_.begin() + index);
    // The selection follows its series, and goes with it.
    if (selectedSeries_ == index)
        selectedSeries_ = -1;
    else if (selectedSeries_ > index)
        --selectedSeries_;
    Paint();
}

TALChartSeries* TALChartModel::Series(int index) const {
    std::lock_guard guard(mutex_);
    CheckIndex("TALChart.Series", index, series_.size());
    return series_[size_t(index)].get();
}

int TALChartModel::SeriesCount() const {
    std::lock_guard guard(mutex_);
    return int(series_.size());
}

void TALChartModel::AddValue(int index, double value, TDateTime time) {
    std::lock_guard guard(mutex_);
    CheckIndex("TALChart.AddValue", index, series_.size());
    // Values are appended as given, without sorting by time, and lastTime_ takes this call's time
    // whichever series it belongs to, so the window ends at the latest AddValue across all series.
    series_[size_t(index)]->data_.Values.push_back({value, time});
    lastTime_ = time;
    if (props_.DeleteNonVisibleValues) {
        // The counter only moves while purging is on; switching purging off leaves the count where
        // it stopped.
        if (purgeCounter_ < PurgeEvery) {
            ++purgeCounter_;
        } else {
            DeleteOldValuesLocked();
            purgeCounter_ = 0;
        }
    }
    Paint();
}

void TALChartModel::DeleteOldValues() {
    std::lock_guard guard(mutex_);
    DeleteOldValuesLocked();
}

void TALChartModel::DeleteOldValuesLocked() {
    // The window's left edge: with lastTime_ 10.0 and TimeSpan 0.25 the cutoff is 9.75.
    const TDateTime cutoff = lastTime_ - props_.TimeSpan;
    for (auto& series : series_) {
        auto& values = series->data_.Values;
        size_t drop = 0;
        // A value is dropped only when the next one also lies before the cutoff, so the newest
        // value before the window stays; with times 9.6, 9.7, 9.8 and cutoff 9.75 only 9.6 goes. A
        // series of zero or one value is never trimmed, and size() - drop cannot underflow since
        // drop stops at size() - 2.
        while (values.size() - drop >= 2 && values[drop].Time < cutoff && values[drop + 1].Time < cutoff)
            ++drop;
        // One erase of the whole leading run shifts the remaining values once.
        values.erase(values.begin(), values.begin() + std::ptrdiff_t(drop));
    }
}

TDateTime TALChartModel::LastTime() const {
    std::lock_guard guard(mutex_);
    return lastTime_;
}

void TALChartModel::AddThreshold(TColor color, double startValue, double endValue) {
    std::lock_guard guard(mutex_);
    // Bands are kept in call order; start and end are stored as given, with no check that start is
    // below end.
    thresholds_.push_back({startValue, endValue, color});
    Paint();
}

void TALChartModel::ClearThresholds() {
    std::lock_guard guard(mutex_);
    if (thresholds_.empty())
        return;
    thresholds_.clear();
    Paint();
}

std::vector<TALChartThreshold> TALChartModel::Thresholds() const {
    std::lock_guard guard(mutex_);
    return thresholds_;
}

void TALChartModel::SetYRange(double max, double min) {
    std::lock_guard guard(mutex_);
    // Exact comparison: writing the current range again returns without painting.
    if (max == props_.YAxisMax && min == props_.YAxisMin)
        return;
    props_.YAxisMin = min;
    props_.YAxisMax = max;
    Paint();
}

bool TALChartModel::PaintEnabled() const {
    std::lock_guard guard(mutex_);
    return paintEnabled_;
}

void TALChartModel::SetPaintEnabled(bool enabled) {
    std::lock_guard guard(mutex_);
    // Only stores the flag; turning painting back on does not paint by itself, the next change
    // that paints does.
    paintEnabled_ = enabled;
}

int TALChartModel::SelectedSeries() const {
    std::lock_guard guard(mutex_);
    return selectedSeries_;
}

void TALChartModel::SetSelectedSeries(int index) {
    std::lock_guard guard(mutex_);
    // Any index outside the series list, negative or too large, clears the selection to -1.
    selectedSeries_ = index >= 0 && size_t(index) < series_.size() ? index : -1;
}

float TALChartModel::RangeLow() const {
    std::lock_guard guard(mutex_);
    return rangeLow_;
}

float TALChartModel::RangeHigh() const {
    std::lock_guard guard(mutex_);
    return rangeHigh_;
}

void TALChartModel::SetRangeLow(float value) {
    std::lock_guard guard(mutex_);
    rangeLow_ = value;
}

void TALChartModel::SetRangeHigh(float value) {
    std::lock_guard guard(mutex_);
    rangeHigh_ = value;
}

TALChartProps TALChartModel::Props() const {
    std::lock_guard guard(mutex_);
    return props_;
}

template <typename T>
void TALChartModel::SetProp(T TALChartProps::*field, const T& value, bool paint) {
    std::lock_guard guard(mutex_);
    if (props_.*field == value)
        return;
    props_.*field = value;
    if (paint)
        Paint();
}

void TALChartModel::SetFont(const TALChartFont& font) { SetProp(&TALChartProps::Font, font); }
void TALChartModel::SetTimeSpan(double days) { SetProp(&TALChartProps::TimeSpan, days); }
void TALChartModel::SetBackColor(TColor color) { SetProp(&TALChartProps::BackColor, color); }
void TALChartModel::SetTitle(const std::string& title) { SetProp(&TALChartProps::Title, title); }
void TALChartModel::SetTitleFontHeight(int height) { SetProp(&TALChartProps::TitleFontHeight, height); }
void TALChartModel::SetAxesFontHeight(int height) { SetProp(&TALChartProps::AxesFontHeight, height); }
void TALChartModel::SetLegendFontHeight(int height) { SetProp(&TALChartProps::LegendFontHeight, height); }
void TALChartModel::SetAxesColor(TColor color) { SetProp(&TALChartProps::AxesColor, color); }
void TALChartModel::SetAntialiasedTitleText(bool on) { SetProp(&TALChartProps::AntialiasedTitleText, on); }
void TALChartModel::SetAntialiasedAxesText(bool on) { SetProp(&TALChartProps::AntialiasedAxesText, on); }
void TALChartModel::SetAntialiasedLegendText(bool on) { SetProp(&TALChartProps::AntialiasedLegendText, on); }
void TALChartModel::SetLegendVisible(bool visible) { SetProp(&TALChartProps::LegendVisible, visible); }
void TALChartModel::SetYAxisTitle(const std::string& title) { SetProp(&TALChartProps::YAxisTitle, title); }
void TALChartModel::SetYAxisMin(double value) { SetProp(&TALChartProps::YAxisMin, value); }
void TALChartModel::SetYAxisMax(double value) { SetProp(&TALChartProps::YAxisMax, value); }
void TALChartModel::SetLineWidth(int width) { SetProp(&TALChartProps::LineWidth, width); }
void TALChartModel::SetLegendMaxWidth(int width) { SetProp(&TALChartProps::LegendMaxWidth, width); }
void TALChartModel::SetLegendBorderColor(TColor color) { SetProp(&TALChartProps::LegendBorderColor, color); }
void TALChartModel::SetLegendBackColor(TColor color) { SetProp(&TALChartProps::LegendBackColor, color); }
void TALChartModel::SetLegendTextColor(TColor color) { SetProp(&TALChartProps::LegendTextColor, color); }
void TALChartModel::SetLegendMouseOverBackColor(TColor color) {
    SetProp(&TALChartProps::LegendMouseOverBackColor, color);
}
void TALChartModel::SetLegendSeriesSelectedColor(TColor color) {
    SetProp(&TALChartProps::LegendSeriesSelectedColor, color);
}
void TALChartModel::SetGuideLinesColor(TColor color) { SetProp(&TALChartProps::GuideLinesColor, color); }
void TALChartModel::SetMessageOnTop(const std::string& message) { SetProp(&TALChartProps::MessageOnTop, message); }
void TALChartModel::SetThresholdsVisible(bool visible) { SetProp(&TALChartProps::ThresholdsVisible, visible); }
void TALChartModel::SetDeleteNonVisibleValues(bool on) {
    // Stored without painting; it only changes what later AddValue calls do.
    SetProp(&TALChartProps::DeleteNonVisibleValues, on, false);
}
void TALChartModel::SetThresholdsVisibleOnSelect(bool on) {
    SetProp(&TALChartProps::ThresholdsVisibleOnSelect, on, false);
}

void TALChartModel::SetOnLegendClick(std::function<void()> handler) {
    std::lock_guard guard(mutex_);
    onLegendClick_ = std::move(handler);
}

void TALChartModel::SetOnResize(std::function<void()> handler) {
    std::lock_guard guard(mutex_);
    onResize_ = std::move(handler);
}

std::function<void()> TALChartModel::OnLegendClick() const {
    std::lock_guard guard(mutex_);
    // Returns a copy, so the caller can call the handler after the lock is released.
    return onLegendClick_;
}

std::function<void()> TALChartModel::OnResize() const {
    std::lock_guard guard(mutex_);
    return onResize_;
}

TALChartSnapshot TALChartModel::Snapshot() const {
    // Each series contributes its data_ only (name, colour, values); instance name and metric stay
    // behind.
    std::lock_guard guard(mutex_);
    TALChartSnapshot snapshot;
    snapshot.Props = props_;
    snapshot.Series.reserve(series_.size());
    for (const auto& series : series_)
        snapshot.Series.push_back(series->data_);
    snapshot.Thresholds = thresholds_;
    snapshot.LastTime = lastTime_;
    snapshot.SelectedSeries = selectedSeries_;
    return snapshot;
}

} // namespace zt
