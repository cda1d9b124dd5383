/*
 * Edits one metric's threshold bands as a chain: the first band starts at the list's own start
 * (StartAuto/StartValue) and each later band starts just above the previous band's end, so only
 * ends are stored. Add, Insert and Delete split or merge bands by moving a neighbour's end.
 * EditEnd only accepts an end that stays strictly between its neighbours. SetPercentage rescales
 * the ends between absolute values and percentages of Min..Max. ApplyMin and ApplyMax pull the
 * ends into the metric's bounds, and every change is made on metric_ directly.
 */
#include "console/ui/metric/ThresholdBands.h"

#include "console/alarms/Alarms.h"
#include "console/core/Metrics.h"
#include "console/core/Misc.h"
#include "common/TextUtil.h"

namespace zt {

namespace {

std::string BandNumber(float value) { return AlarmValueText(value); }

} // namespace

// Split point for a band, where an open side stands for Min or Max: start 10 and end 30 give 20,
// an open start with end 30 gives 29, an open end with start 10 gives 11, and both open give 1.
float BandBoundary(bool startOpen, float start, bool endOpen, float end) {
    if (startOpen && endOpen)
        return 1;
    if (startOpen)
        return end - 1;
    if (endOpen)
        return start + 1;
    return (start + end) / 2;
}

int TThresholdBandEditor::Count() const { return metric_.Thresholds.Count(); }

// Row 0 shows the list start, while row i shows ">" and band i-1's end because bands touch; a
// severity outside 1..6 shows as empty text.
std::vector<TBandRow> TThresholdBandEditor::Rows() const {
    const TThresholds& bands = metric_.Thresholds;
    std::vector<TBandRow> rows;
    for (int i = 0; i < bands.Count(); ++i) {
        const TThreshold& band = bands.Get(i);
        TBandRow row;
        if (i == 0)
            row.Start = bands.StartAuto ? "Min" : BandNumber(bands.StartValue);
        else
            row.Start = ">" + BandNumber(bands.Get(i - 1).EndValue);
        row.End = band.EndAuto ? "Max" : BandNumber(band.EndValue);
        row.Severity = band.Severity >= 1 && band.Severity <= 6 ? SeverityNames[band.Severity] : "";
        rows.push_back(std::move(row));
    }
    return rows;
}

void TThresholdBandEditor::Add() {
    TThresholds& bands = metric_.Thresholds;
    if (bands.Count() == 0)
        return;
    const int last = bands.Count() - 1;
    const bool startOpen = last == 0 && bands.StartAuto;
    const float start = last == 0 ? bands.StartValue : bands.Get(last - 1).EndValue;
    TThreshold& old = bands.Get(last);
    const bool endOpen = old.EndAuto;
    const float end = old.EndValue;
    const float boundary = BandBoundary(startOpen, start, endOpen, end);
    old.EndValue = boundary;
    old.EndAuto = false;
    bands.Add(endOpen || metric_.MaxAuto, 5, end);
}

// Row 0 puts a new band in front, ending at the first band's midpoint. Otherwise the previous
// band's end moves to its midpoint and the new band takes the former end: start 0 with ends 10,30
// and Insert(1) gives ends 5,10,30.
void TThresholdBandEditor::Insert(int row) {
    TThresholds& bands = metric_.Thresholds;
    if (row < 0 || row >= bands.Count())
        return;
    if (row == 0) {
        const TThreshold& first = bands.Get(0);
        bands.Insert(0, 1, BandBoundary(bands.StartAuto, bands.StartValue, first.EndAuto,
                                        first.EndValue));
        return;
    }
    TThreshold& previous = bands.Get(row - 1);
    const bool startOpen = row == 1 && bands.StartAuto;
    const float start = row == 1 ? bands.StartValue : bands.Get(row - 2).EndValue;
    const float formerEnd = previous.EndValue;
    previous.EndValue = BandBoundary(startOpen, start, previous.EndAuto, previous.EndValue);
    // Only the last band is open, and the previous band is not the last one.
    bands.Insert(row, 1, formerEnd);
}

// At least one band always remains. Deleting row 0 leaves the list start as it is, so the next
// band now begins there.
bool TThresholdBandEditor::Delete(int row) {
    TThresholds& bands = metric_.Thresholds;
    if (bands.Count() <= 1 || row < 0 || row >= bands.Count())
        return false;
    if (row > 0) {
        // The band before takes over the deleted band's end; the start stays with the list.
        TThreshold& previous = bands.Get(row - 1);
        previous.EndValue = bands.Get(row).EndValue;
        previous.EndAuto = bands.Get(row).EndAuto;
    }
    bands.Delete(row);
    return true;
}

// The last band's end cannot be edited here. With ends 10,20,30, row 1 accepts only values
// strictly between 10 and 30; an open neighbour counts as MinSingleValue or MaxSingleValue.
bool TThresholdBandEditor::EditEnd(int row, const std::string& text) {
    TThresholds& bands = metric_.Thresholds;
    if (row < 0 || row >= bands.Count() - 1)
        return false;
    float value = 0;
    if (!AlarmValueFromText(Trim(text), value))
        return false;
    const float lower = row == 0 ? (bands.StartAuto ? MinSingleValue : bands.StartValue)
                                 : bands.Get(row - 1).EndValue;
    const TThreshold& next = bands.Get(row + 1);
    const float upper = next.EndAuto ? MaxSingleValue : next.EndValue;
    if (!(value > lower && value < upper))
        return false;
    bands.Get(row).EndValue = value;
    bands.Get(row).EndAuto = false;
    return true;
}

void TThresholdBandEditor::SetSeverity(int row, int severity) {
    if (row >= 0 && row < Count() && severity >= 1 && severity <= 6)
        metric_.Thresholds.Get(row).Severity = static_cast<std::uint8_t>(severity);
}

bool TThresholdBandEditor::PercentageAvailable() const {
    return !metric_.MinAuto && !metric_.MaxAuto && metric_.Max > metric_.Min;
}

// Asking for the current mode succeeds unchanged. With Min 50 and Max 150, an end of 100 becomes
// 50%, and 50% converts back to 100; open ends are not touched.
bool TThresholdBandEditor::SetPercentage(bool percentage) {
    TThresholds& bands = metric_.Thresholds;
    if (percentage == bands.Percentage)
        return true;
    if (!PercentageAvailable())
        return false;
    const float min = metric_.Min, range = metric_.Max - metric_.Min;
    bands.Percentage = percentage;
    if (!bands.StartAuto)
        bands.StartValue = percentage ? 0 : min;
    for (TThreshold& band : bands.Items)
        if (!band.EndAuto)
            band.EndValue = percentage ? (band.EndValue - min) / range * 100
                                       : min + band.EndValue / 100 * range;
    return true;
}

// Percentage bands are relative to the bounds, so they are left alone. A fixed Min becomes the
// start, and ends below it are raised to it.
void TThresholdBandEditor::ApplyMin() {
    TThresholds& bands = metric_.Thresholds;
    if (bands.Count() == 0 || bands.Percentage)
        return;
    if (metric_.MinAuto) {
        bands.StartAuto = true;
        bands.StartValue = MinSingleValue;
        return;
    }
    bands.StartAuto = false;
    bands.StartValue = metric_.Min;
    for (TThreshold& band : bands.Items)
        if (!band.EndAuto && band.EndValue < metric_.Min)
            band.EndValue = metric_.Min;
}

// The last band's end follows Max, and a fixed Max also lowers any end above it.
void TThresholdBandEditor::ApplyMax() {
    TThresholds& bands = metric_.Thresholds;
    if (bands.Count() == 0 || bands.Percentage)
        return;
    TThreshold& last = bands.Items.back();
    if (metric_.MaxAuto) {
        last.EndAuto = true;
        last.EndValue = MaxSingleValue;
        return;
    }
    last.EndAuto = false;
    last.EndValue = metric_.Max;
    for (TThreshold& band : bands.Items)
        if (band.EndValue > metric_.Max)
            band.EndValue = metric_.Max;
}

// In percentage mode the fixed bounds read 0% and 100%.
std::string TThresholdBandEditor::MinLabel() const {
    if (metric_.MinAuto)
        return "Min";
    return metric_.Thresholds.Percentage ? "0%" : BandNumber(metric_.Min);
}

std::string TThresholdBandEditor::MaxLabel() const {
    if (metric_.MaxAuto)
        return "Max";
    return metric_.Thresholds.Percentage ? "100%" : BandNumber(metric_.Max);
}

} // namespace zt
