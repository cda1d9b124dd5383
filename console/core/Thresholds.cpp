/*
 * Keeps a metric's threshold bands, grades values against them and fits them to datasource bounds.
 * TBandList stores bands inline up to InlineBands, moves all of them to heap_ when one more
 * arrives, and moves them back when the count falls to InlineBands again; TThresholds edits that
 * list by index. The Adjust functions move band ends and the start to a bound, rescaling
 * proportionally where a finite span exists. They then show or queue a warning through the
 * notifier, depending on whether the caller is on the GUI thread.
 */
#include "console/core/Thresholds.h"

#include "console/core/ports/IGuiBridgePort.h"
#include "console/core/ports/INotifierPort.h"

#include <algorithm>

namespace zt {

const char ThresholdNoticeCaption[] = "Zentharion Threshold Bounds Warning";

TBandList::iterator TBandList::insert(const_iterator at, const TThreshold& band) {
    // The index is taken before anything moves, since at points into the storage that is about to
    // change.
    const std::size_t index = static_cast<std::size_t>(at - begin());
    if (size_ < InlineBands) {
        std::copy_backward(inline_.begin() + index, inline_.begin() + size_,
                           inline_.begin() + size_ + 1);
        inline_[index] = band;
    } else {
        // At the seventh band all six inline bands are copied to heap_ first; from then on heap_
        // holds every band and inline_ is stale.
        if (size_ == InlineBands)
            heap_.assign(inline_.begin(), inline_.end());
        heap_.insert(heap_.begin() + static_cast<std::ptrdiff_t>(index), band);
    }
    ++size_;
    return begin() + index;
}

TBandList::iterator TBandList::erase(const_iterator at) {
    const std::size_t index = static_cast<std::size_t>(at - begin());
    if (OnHeap()) {
        heap_.erase(heap_.begin() + static_cast<std::ptrdiff_t>(index));
        // Back at six bands the list returns inline, so OnHeap, which reads only size_, again
        // matches where the bands live.
        if (--size_ == InlineBands) {
            std::copy(heap_.begin(), heap_.end(), inline_.begin());
            heap_.clear();
        }
    } else {
        std::copy(inline_.begin() + index + 1, inline_.begin() + size_, inline_.begin() + index);
        --size_;
    }
    return begin() + index;
}

int TThresholds::Add(bool endAuto, std::uint8_t severity, float endValue) {
    Items.push_back({endAuto ? MaxSingleValue : endValue, endAuto, severity});
    return Count() - 1;
}

void TThresholds::Insert(int index, std::uint8_t severity, float endValue) {
    index = std::clamp(index, 0, Count());
    Items.insert(Items.begin() + index, TThreshold{endValue, false, severity});
}

void TThresholds::Delete(int index) {
    if (index >= 0 && index < Count())
        Items.erase(Items.begin() + index);
}

void TThresholds::Reset(bool startAuto, bool endAuto, float startValue, float endValue) {
    Clear();
    StartValue = startAuto ? MinSingleValue : startValue;
    Add(endAuto, 1, endValue);
}

TColor ThresholdColor(const TThresholds& thresholds, int& bandIndex, double value, double max,
                      double min) {
    if (thresholds.Percentage)
        value = max - min > 0 ? (value - min) / (max - min) * 100 : 0;
    for (int i = 0; i < thresholds.Count(); ++i)
        if (thresholds.Get(i).EndValue >= value) {
            bandIndex = i;
            return SeverityColor(thresholds.Get(i).Severity);
        }
    if (thresholds.Count() == 0)
        return clNone;
    bandIndex = thresholds.Count() - 1;
    // A value above every band end gets the last band.
    return SeverityColor(thresholds.Items.back().Severity);
}

std::string ThresholdNoticeText(bool forMaximum, const TThresholdNotice& notice) {
    return std::string("The following metric has had its thresholds automatically altered because the\r\n") +
           "threshold ranges were outside the bounds of the metric's " +
           (forMaximum ? "maximum" : "minimum") + " value.\r\n\r\n" +
           "   Metric: \"" + notice.MetricCaption + "\"\r\n" +
           "   Object: \"" + notice.ObjectName + "\"\r\n" +
           "   Page: \"" + notice.PageCaption + "\"";
}

namespace {

// A bound as a band value: bands are single precision, so equal means equal as stored.
float AsBandValue(double bound) {
    // Clamped before the cast so that a double beyond float range cannot overflow, and so that it
    // compares equal to a band end stored from the same bound.
    return static_cast<float>(std::clamp(bound, double(MinSingleValue), double(MaxSingleValue)));
}

void ShowNotice(bool forMaximum, const TThresholdNotice& notice) {
    std::string text = ThresholdNoticeText(forMaximum, notice);
    IGuiBridgePort* bridge = GuiBridgeOrNull();
    if (bridge && bridge->IsGuiThread())
        Notifier().ShowBox(TBoxKind::Warning, text, ThresholdNoticeCaption);
    else
        Notifier().QueueBox(TBoxKind::Warning, text, ThresholdNoticeCaption);
}

// Maps the ends of bands 0..lastBand from the span from..to onto newFrom..newTo, keeping their
// proportions: e := (newTo - newFrom) * ((e - from) / (to - from)) + newFrom.
void Rescale(TThresholds& thresholds, int lastBand, double from, double to, double newFrom,
             double newTo) {
    for (int i = 0; i <= lastBand; ++i) {
        TThreshold& band = thresholds.Get(i);
        band.EndValue = static_cast<float>((newTo - newFrom) * ((band.EndValue - from) / (to - from)) + newFrom);
    }
}

} // namespace

bool AdjustThresholdsToMax(TThresholds& thresholds, double max, const TThresholdNotice& notice) {
    if (thresholds.Percentage || thresholds.Count() == 0 || thresholds.Items.back().EndAuto)
        return false;
    const float top = AsBandValue(max);
    TThreshold& last = thresholds.Items.back();
    if (last.EndValue == top)
        return false;
    if (last.EndValue < top) {
        // A maximum above the last end only grows the last band: ends 50, 100 with max 120 become
        // 50, 120.
        last.EndValue = top;
    } else if (thresholds.StartAuto || thresholds.StartValue >= last.EndValue ||
               thresholds.StartValue >= top) {
        // No finite span to keep the proportions of: only what lies above the maximum moves.
        for (TThreshold& band : thresholds.Items)
            band.EndValue = std::min(band.EndValue, top);
    } else {
        // Start 0, ends 50, 100, max 80: the factor is 80 / 100, giving 40 and 80.
        Rescale(thresholds, thresholds.Count() - 1, thresholds.StartValue, last.EndValue,
                thresholds.StartValue, top);
        // Set exactly, so that rounding in Rescale cannot leave the last end a hair off the
        // maximum and fail the equality test on the next fit.
        last.EndValue = top;
    }
    ShowNotice(true, notice);
    return true;
}

bool AdjustThresholdsToMin(TThresholds& thresholds, double min, const TThresholdNotice& notice) {
    if (thresholds.Percentage || thresholds.StartAuto)
        return false;
    const float bottom = AsBandValue(min);
    if (thresholds.StartValue == bottom)
        return false;
    // A minimum below the start only lowers the start; the bands stay put.
    if (thresholds.StartValue < bottom) {
        // The span to keep ends at the last closed band; an open band stays open.
        int anchor = thresholds.Count() - 1;
        while (anchor >= 0 && thresholds.Get(anchor).EndAuto)
            --anchor;
        if (anchor >= 0) {
            const float anchorEnd = thresholds.Get(anchor).EndValue;
            if (anchorEnd <= bottom || anchorEnd <= thresholds.StartValue) {
                for (int i = 0; i <= anchor; ++i)
                    thresholds.Get(i).EndValue = std::max(thresholds.Get(i).EndValue, bottom);
            } else {
                // Start 0, ends 20 and 60, then an open band, min 10: bands 0 and 1 map 0..60 onto
                // 10..60, so 20 becomes 50 * (20 / 60) + 10, about 26.7.
                Rescale(thresholds, anchor, thresholds.StartValue, anchorEnd, bottom, anchorEnd);
                thresholds.Get(anchor).EndValue = anchorEnd;
            }
        }
    }
    // Also reached when there is no closed band (anchor -1); then only the start moves.
    thresholds.StartValue = bottom;
    ShowNotice(false, notice);
    return true;
}

} // namespace zt
