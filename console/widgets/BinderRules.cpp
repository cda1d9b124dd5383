/*
 * Turns a metric reading into the text and colour a component shows, and passes readings on to the
 * live connection's metric functions. ValueText and ValueColor share one choice: an information
 * object or a textual metric shows the raw value, and so does any value that AsNumber cannot read
 * as a finite number. Otherwise the number is formatted with the metric's Format, or coloured
 * through its thresholds. Darker converts a colour to hue, lightness and saturation, lowers the
 * lightness and converts it back.
 */
#include "console/widgets/BinderRules.h"

#include "console/core/MetricFuncts.h"
#include "console/core/LiveConnection.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/FormatFloat.h"

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;

struct THls {
    int Hue = 0, Lightness = 0, Saturation = 0;
};

// The colour model of the classic colour dialog: hue, lightness and saturation 0..240.
THls RgbToHls(TColor color) {
    // TColor holds red in the low byte, green in the next and blue in the third; higher bits are
    // ignored.
    const int r = int(color & 0xFF), g = int((color >> 8) & 0xFF), b = int((color >> 16) & 0xFF);
    const int maxC = std::max({r, g, b}), minC = std::min({r, g, b});
    THls hls;
    // Rounded to the nearest step: white gives (510*240+255)/510 = 240, and pure red gives
    // (255*240+255)/510 = 120.
    hls.Lightness = ((maxC + minC) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    if (maxC == minC) {
        // A grey keeps saturation 0 and gets hue 160.
        hls.Hue = kHlsMax * 2 / 3; // undefined hue: the dialog's convention
        return hls;
    }
    const int delta = maxC - minC;
    if (hls.Lightness <= kHlsMax / 2)
        hls.Saturation = (delta * kHlsMax + (maxC + minC) / 2) / (maxC + minC);
    else
        hls.Saturation = (delta * kHlsMax + (2 * kRgbMax - maxC - minC) / 2) / (2 * kRgbMax - maxC - minC);
    // Each delta is the channel's distance below the maximum, scaled to one sixth of the hue
    // circle (40) and rounded.
    const int rDelta = ((maxC - r) * (kHlsMax / 6) + delta / 2) / delta;
    const int gDelta = ((maxC - g) * (kHlsMax / 6) + delta / 2) / delta;
    const int bDelta = ((maxC - b) * (kHlsMax / 6) + delta / 2) / delta;
    if (r == maxC)
        hls.Hue = bDelta - gDelta;
    else if (g == maxC)
        hls.Hue = kHlsMax / 3 + rDelta - bDelta;
    else
        hls.Hue = 2 * kHlsMax / 3 + gDelta - rDelta;
    // Wraps a negative hue into 0..239: (255,0,128) gives bDelta 20 and gDelta 40, so hue -20
    // becomes 220.
    hls.Hue = (hls.Hue % kHlsMax + kHlsMax) % kHlsMax;
    return hls;
}

int HueToRgb(int n1, int n2, int hue) {
    // Callers pass the hue plus or minus 80, so it is wrapped first.
    hue = (hue % kHlsMax + kHlsMax) % kHlsMax;
    // The channel rises from n1 to n2 over the first sixth, stays at n2 until half, falls back
    // over the next sixth and stays at n1 after that.
    if (hue < kHlsMax / 6)
        return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
    if (hue < kHlsMax / 2)
        return n2;
    if (hue < kHlsMax * 2 / 3)
        return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
    return n1;
}

TColor HlsToRgb(const THls& hls) {
    int r, g, b;
    if (hls.Saturation == 0) {
        // A grey scales lightness straight back to 0..255 with no rounding.
        r = g = b = hls.Lightness * kRgbMax / kHlsMax;
    } else {
        const int n2 = hls.Lightness <= kHlsMax / 2
                           ? (hls.Lightness * (kHlsMax + hls.Saturation) + kHlsMax / 2) / kHlsMax
                           : hls.Lightness + hls.Saturation -
                                 (hls.Lightness * hls.Saturation + kHlsMax / 2) / kHlsMax;
        const int n1 = 2 * hls.Lightness - n2;
        auto channel = [&](int hue) {
            return std::clamp((HueToRgb(n1, n2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
        };
        r = channel(hls.Hue + kHlsMax / 3);
        g = channel(hls.Hue);
        b = channel(hls.Hue - kHlsMax / 3);
    }
    // Packed in the same byte order that RgbToHls reads.
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

// Strips spaces only; tabs stay, and an all-space text becomes empty.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// "Disk (C:)" gives "Disk". A text without '(' comes back untouched, outer spaces included.
std::string TBinderRules::StripParenthesis(const std::string& text) {
    const size_t open = text.find('(');
    if (open == std::string::npos)
        return text;
    return Trim(text.substr(0, open));
}

// With InitialRefreshes 3, RefreshCount 0 and 1 still count as initialising; at 2 they no longer
// do. A value of 0 turns the check off.
bool TBinderRules::IsInitializing(const TMetric& metric, bool initializing) {
    return initializing ||
           (metric.InitialRefreshes > 0 && metric.RefreshCount + 1 < metric.InitialRefreshes);
}

// Matches only a string value equal to NoDataText.
bool TBinderRules::IsNoData(const QVariant& value) {
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String(NoDataText);
}

bool TBinderRules::ShowsText(const TComponentHolder& holder, const TMetric& metric) {
    return holder.IsInformationObject || metric.Textual;
}

// Strings are trimmed first. NaN, infinity and any type not listed count as not numeric.
bool TBinderRules::AsNumber(const QVariant& value, double& number) {
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: number = value.toDouble(&ok); break;
    case QMetaType::QString: number = value.toString().trimmed().toDouble(&ok); break;
    default: return false;
    }
    return ok && std::isfinite(number);
}

std::string TBinderRules::ValueText(const TComponentHolder& holder, const TMetric& metric,
                                    const QVariant& value) {
    double number = 0;
    if (ShowsText(holder, metric) || !AsNumber(value, number))
        return value.toString().toStdString() + metric.Suffix;
    return FormatFloat(metric.Format, number) + metric.Suffix;
}

TColor TBinderRules::ValueColor(const TComponentHolder& holder, const TMetric& metric,
                                const QVariant& value, int& bandIndex) {
    // Textual display always gets the severity-1 colour, whatever the value is.
    if (ShowsText(holder, metric))
        return SeverityColor(1);
    double number = 0;
    // A value that is not a number is drawn silver.
    if (!AsNumber(value, number))
        return clSilver;
    return ThresholdColor(metric.Thresholds, bandIndex, number, metric.Max, metric.Min);
}

void TBinderRules::HandOver(TComponentHolder& holder, TMetric& metric, bool graded,
                            const std::vector<QVariant>& values,
                            const std::vector<std::string>& instances, const std::vector<int>& bands) {
    // A fresh TMetricFuncts is built over the holder's live connection for each hand-over.
    TMetricFuncts(holder.LiveConnection)
        .AcceptValues(&holder, &metric, metric.Thresholds, graded, values, instances, bands);
}

void TBinderRules::HandOver(TComponentHolder& holder, TMetric& metric, bool graded,
                            const QVariant& value, int band, TReadingTime* time) {
    TMetricFuncts(holder.LiveConnection).AcceptValue(&holder, &metric, graded, value, band, time);
}

// The amount is in lightness steps of 0..240, and the lightness floors at 0, which is black.
TColor TBinderRules::Darker(TColor color, int amount) {
    THls hls = RgbToHls(color);
    hls.Lightness = std::max(0, hls.Lightness - amount);
    return HlsToRgb(hls);
}

} // namespace zt
