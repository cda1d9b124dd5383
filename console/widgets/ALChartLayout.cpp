#include "console/widgets/ALChartLayout.h"

#include "console/widgets/draw/Bitmap32.h"
#include "console/widgets/draw/TextWidth.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zt {

namespace {

// The time labels lie TimeLabelGap clear pixels under the tick marks, which hang TimeTickLength
// pixels under the plot.
constexpr int TimeTickLength = 2, TimeLabelGap = 2;
constexpr int OuterMargin = 2, TitleGap = 8, LegendGap = 8, ValueLabelGap = 5,
              YTitleGap = 5, LegendInner = 4, LegendSwatch = 10;
constexpr int64_t MsPerMinute = 60'000, MsPerHour = 3'600'000;

double Round(double value) { return std::nearbyint(value); }

bool Near(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a)); }
bool IsWhole(double value) { return Near(value, Round(value)); }

// Decimals of a value: the text of its fractional part, less "0.".
int Decimals(double value) {
    char text[64];
    double whole;
    std::snprintf(text, sizeof text, "%.15g", std::abs(std::modf(value, &whole)));
    return int(std::string(text).size()) - 2;
}

int MaxDecimals(const std::vector<double>& values) {
    int most = -1;
    for (double v : values)
        most = std::max(most, Decimals(v));
    return most;
}

int64_t MsOf(TDateTime time) { return std::llround(time * MsPerDay); }
TDateTime TimeOfMs(int64_t ms) { return double(ms) / MsPerDay; }
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

std::vector<int64_t> MinuteTicks(int64_t startMs, int64_t lastMs, int64_t spanMs, int labelsFit) {
    const int64_t minutes = (spanMs + MsPerMinute - 1) / MsPerMinute;
    const int64_t interval = TimeTickInterval(minutes, labelsFit);
    int64_t first = FloorDiv(startMs, MsPerMinute) * MsPerMinute + MsPerMinute;
    while (first <= lastMs && FloorDiv(first, MsPerMinute) % 60 % interval != 0)
        first += MsPerMinute;
    std::vector<int64_t> ticks;
    for (int64_t t = first; t <= lastMs; t += interval * MsPerMinute)
        ticks.push_back(t);
    return ticks;
}

std::vector<int64_t> HourTicks(int64_t startMs, int64_t lastMs, int labelsFit) {
    std::vector<int64_t> ticks;
    for (int64_t k = 1; startMs + k * MsPerHour < lastMs + MsPerHour; ++k) {
        const int64_t tick = FloorDiv(startMs + k * MsPerHour, MsPerHour) * MsPerHour;
        if (tick <= lastMs)
            ticks.push_back(tick);
    }
    const int64_t count = int64_t(ticks.size());
    if (count <= labelsFit)
        return ticks;
    int64_t d = 2;
    while (count / d > labelsFit)
        ++d;
    std::vector<int64_t> thinned;
    for (int64_t i = 1; i <= count; ++i)
        if (i % d == 0)
            thinned.push_back(ticks[size_t(i - 1)]);
    return thinned;
}

} // namespace

double TALChartLayout::ValueToY(double value, double min, double max) const {
    if (max == min)
        return (ValueTop + ValueBottom) / 2.0;
    return ValueBottom - (value - min) / (max - min) * (ValueBottom - ValueTop);
}

double TALChartLayout::ClampedValueToY(double value, double min, double max) const {
    if (value >= max)
        return ValueTop;
    if (value <= min)
        return ValueBottom;
    return ValueToY(value, min, max);
}

double TALChartLayout::TimeToX(TDateTime time, TDateTime lastTime, double span) const {
    const TDateTime start = lastTime - span;
    return ValueLeft + (time - start) / span * (ValueRight - ValueLeft);
}

int SingleReadingDotDiameter(int lineWidth) { return std::max(2 * lineWidth, 6); }

std::vector<double> CalcValueTicks(int height, int spacing, double max, double min, int labelHeight) {
    if (max <= min || spacing <= 0 || !std::isfinite(max - min))
        return {};
    const int n = height / spacing;
    if (n <= 0)
        return {};
    const double unit = std::pow(10.0, std::floor(std::log10(max - min)));
    double low = Round(min / unit) * unit;
    double span = Round(max / unit) * unit - low;
    if (span <= 0) // both ends rounded onto one value: use the range itself
        low = min, span = max - min;
    // A count's round step can come out well below span / count (the span rounded down, then
    // the step): such a candidate holds more ticks than the height has room for (26 labels where
    // 14 fit), their labels a pixel or two apart and reading as one column of digits. It is
    // passed over unless half a label's height stays free between neighbouring labels; when
    // every count down to the last one the choice weighs would be, fewer are tried until one
    // fits. A candidate passed over still lowers low, as the candidates after it expect.
    const double pixelsPerValue = height / (max - min);
    const int closest = labelHeight + labelHeight / 2;
    auto fits = [&](double step) { return step * pixelsPerValue >= closest; };
    const int last = n <= 2 ? n : n <= 6 ? 2 : n - 5;
    std::vector<std::vector<double>> candidates;
    for (int count = n; count >= 1 && (count >= last || candidates.empty()); --count) {
        const double raw = span / count;
        const double power = std::pow(10.0, Round(std::log10(raw)));
        const double m = raw / power;
        const double step = m > 1 ? power * Round(m * 2) / 2 : power * Round(m * 4) / 4;
        const double slack = step * 1e-9;
        if (low > min + slack)
            low -= std::ceil((low - min) / step - 1e-9) * step;
        if (!fits(step))
            continue;
        const int64_t k = int64_t(std::ceil((max - low) / step - 1e-9));
        std::vector<double> values;
        for (int64_t j = 0; j <= k; ++j) {
            const double v = low + double(j) * step;
            if (v >= min - slack && v <= max + slack)
                values.push_back(v);
        }
        candidates.push_back(std::move(values));
    }
    if (candidates.empty())
        return {};
    for (const auto& c : candidates)
        if (std::all_of(c.begin(), c.end(), [](double v) { return IsWhole(v / 10); }))
            return c;
    for (const auto& c : candidates)
        if (std::all_of(c.begin(), c.end(), IsWhole))
            return c;
    const auto fewest = std::min_element(candidates.begin(), candidates.end(),
                                         [](const auto& a, const auto& b) { return MaxDecimals(a) < MaxDecimals(b); });
    return *fewest;
}

std::string FormatTickValue(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.7g", value);
    std::string result(text);
    const size_t e = result.find('e');
    if (e == std::string::npos)
        return result;
    const std::string mantissa = result.substr(0, e);
    const int exponent = std::atoi(result.c_str() + e + 1);
    return mantissa + "E" + std::to_string(exponent);
}

std::string ShortTimeText(TDateTime time) {
    int64_t day = 0, ms = 0;
    DecodeDayNumber(time, day, ms);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", int(ms / MsPerHour), int(ms / MsPerMinute % 60));
    return text;
}

int TimeTickInterval(int64_t spanMinutes, int labelsFit) {
    const int64_t fit = labelsFit;
    for (int interval : {1, 2, 5, 10, 15, 30, 60})
        if (fit >= (spanMinutes + interval - 1) / interval)
            return interval;
    return 120;
}

std::vector<TDateTime> CalcTimeTicks(double span, TDateTime lastTime, int labelsFit) {
    if (!(span > 0))
        return {};
    const int64_t lastMs = MsOf(lastTime), spanMs = MsOf(span);
    const int64_t startMs = lastMs - spanMs;
    const double hours = span * 24;
    const std::vector<int64_t> ticks = hours >= 2 && hours < 24 ? HourTicks(startMs, lastMs, labelsFit)
                                                                : MinuteTicks(startMs, lastMs, spanMs, labelsFit);
    std::vector<TDateTime> times;
    times.reserve(ticks.size());
    for (int64_t t : ticks)
        times.push_back(TimeOfMs(t));
    return times;
}

std::string TruncateLegendText(const std::string& name, int space, const std::function<int(const std::string&)>& width) {
    const QString whole = QString::fromStdString(name);
    if (whole.size() <= 3 || BoundedWidth(name, space, width) <= space)
        return name;
    // Cut in the middle, keeping twice as much of the end: series of one metric differ only in
    // their instance, which ends the name.
    auto shortened = [&](qsizetype keep) {
        const qsizetype head = (keep + 2) / 3;
        return (whole.left(head) + "..." + whole.right(keep - head)).toStdString();
    };
    // The longest cut that fits, else three characters kept.
    const size_t keep = LargestFitting(4, size_t(whole.size() - 1),
                                       [&](size_t n) { return width(shortened(qsizetype(n))) <= space; });
    return shortened(qsizetype(std::max<size_t>(keep, 3)));
}

namespace {

// The characters a name shares with another at its start and at its end, and how many of the
// characters between (two, or one where there are fewer) a cut must show to tell them apart.
struct TSharedEnds {
    qsizetype Start = 0, End = 0, Needed = 1;
    bool ShownBy(qsizetype head, qsizetype tail) const { return head >= Start + Needed || tail >= End + Needed; }
};

TSharedEnds SharedEnds(const QString& a, const QString& b) {
    TSharedEnds ends;
    while (ends.Start < a.size() && ends.Start < b.size() && a[ends.Start] == b[ends.Start])
        ++ends.Start;
    while (ends.End < a.size() - ends.Start && ends.End < b.size() - ends.Start &&
           a[a.size() - 1 - ends.End] == b[b.size() - 1 - ends.End])
        ++ends.End;
    ends.Needed = std::clamp<qsizetype>(a.size() - ends.Start - ends.End, 1, 2);
    return ends;
}

} // namespace

std::vector<std::string> TruncateLegendTexts(const std::vector<std::string>& names, int space,
                                             const std::function<int(const std::string&)>& width) {
    std::vector<std::string> texts;
    for (const std::string& name : names)
        texts.push_back(TruncateLegendText(name, space, width));
    std::vector<QString> wholes;
    for (const std::string& name : names)
        wholes.push_back(QString::fromStdString(name));
    for (size_t i = 0; i < names.size(); ++i) {
        if (texts[i] == names[i])
            continue;
        const QString& whole = wholes[i];
        // Where this name parts from each other one (their shared start and end): a cut tells
        // them apart when it shows two characters (one when there is no more) past either.
        std::vector<TSharedEnds> shared;
        for (size_t j = 0; j < names.size(); ++j)
            if (j != i && names[j] != names[i])
                shared.push_back(SharedEnds(whole, wholes[j]));
        qsizetype sharedStart = 0, sharedEnd = 0;
        for (const TSharedEnds& s : shared) {
            sharedStart = std::max(sharedStart, s.Start);
            sharedEnd = std::max(sharedEnd, s.End);
        }
        auto tellsApart = [&](qsizetype head, qsizetype tail) {
            return std::all_of(shared.begin(), shared.end(),
                               [&](const TSharedEnds& s) { return s.ShownBy(head, tail); });
        };
        auto fits = [&](qsizetype head, qsizetype keep) {
            if (head < 1 || head >= keep || !tellsApart(head, keep - head))
                return false;
            const std::string cut = (whole.left(head) + "..." + whole.right(keep - head)).toStdString();
            if (width(cut) > space)
                return false;
            texts[i] = cut;
            return true;
        };
        const qsizetype usualKeep = QString::fromStdString(texts[i]).size() - 3;
        if (tellsApart((usualKeep + 2) / 3, usualKeep - (usualKeep + 2) / 3))
            continue;
        // The longest cut that fits and tells the name from every other: best with two
        // characters past the start the names share ("Lock Wa...sec"), else two before the end
        // they share, else any split, as near the usual one as it can be. From a little longer
        // than the usual cut: longer ones cannot fit.
        bool found = false;
        for (qsizetype keep = std::min(whole.size() - 1, usualKeep + 2); keep >= 3 && !found; --keep) {
            const qsizetype usual = (keep + 2) / 3;
            found = fits(std::min(sharedStart + 2, keep - 3), keep) || fits(sharedStart + 2, keep) ||
                    fits(sharedStart + 1, keep) || fits(keep - std::min(sharedEnd + 2, keep - 1), keep) ||
                    fits(usual, keep);
            for (qsizetype offset = 1; offset < keep && !found; ++offset)
                found = fits(usual + offset, keep) || fits(usual - offset, keep);
        }
    }
    return texts;
}

TALChartLayout LayoutChart(const TALChartSnapshot& chart, int width, int height, const TALTextMeasure& measure) {
    const TALChartProps& p = chart.Props;
    TALChartLayout l;
    const QSize digits = measure("0123456789", p.AxesFontHeight, p.AntialiasedAxesText);
    if (!p.Title.empty()) {
        const QSize s = measure(p.Title, p.TitleFontHeight, p.AntialiasedTitleText);
        l.TitleX = RoundPixel(width / 2.0 - s.width() / 2.0);
        l.TitleTop = OuterMargin;
        l.TitleBottom = OuterMargin + s.height();
        l.TitleGap = TitleGap;
    } else {
        l.TitleBottom = digits.height() / 2;
    }
    if (!p.YAxisTitle.empty()) {
        const QSize s = measure(p.YAxisTitle, p.AxesFontHeight, p.AntialiasedAxesText);
        l.YTitleLeft = OuterMargin;
        l.YTitleRight = OuterMargin + s.height();
        l.YTitleGap = YTitleGap;
    }
    l.TimeLabelBottom = height - 1;
    l.TimeLabelTop = l.TimeLabelBottom - digits.height();
    l.PlotTop = l.TitleGap + l.TitleBottom;
    l.PlotBottom = l.TimeLabelTop - TimeLabelGap - TimeTickLength - 1;
    l.TimeTickBottom = l.PlotBottom + TimeTickLength;
    l.ValueTop = l.PlotTop + 2;
    l.ValueBottom = l.PlotBottom - 3;

    int widest = -1;
    if (l.ValueBottom - l.ValueTop > 20 && p.YAxisMax != p.YAxisMin) {
        const int spacing = RoundPixel(p.AxesFontHeight * 1.75);
        for (double v :
             CalcValueTicks(l.ValueBottom - l.ValueTop, spacing, p.YAxisMax, p.YAxisMin, digits.height())) {
            TALValueTick tick{v, RoundPixel(l.ValueToY(v, p.YAxisMin, p.YAxisMax)), FormatTickValue(v), 0};
            tick.LabelWidth = measure(tick.Label, p.AxesFontHeight, p.AntialiasedAxesText).width();
            widest = std::max(widest, tick.LabelWidth);
            l.ValueTicks.push_back(std::move(tick));
        }
    }
    l.LabelWidth = l.ValueTicks.empty() ? 4 : widest + ValueLabelGap;
    l.PlotLeft = l.YTitleRight + l.YTitleGap + l.LabelWidth;

    if (p.LegendVisible) {
        int legendWidth = 0;
        for (const TALChartSeriesData& s : chart.Series)
            legendWidth = std::max(legendWidth, measure(s.Name, p.LegendFontHeight, p.AntialiasedLegendText).width() +
                                                    LegendInner * 2 + LegendSwatch + 3);
        legendWidth = std::min(legendWidth, p.LegendMaxWidth);
        l.LegendRight = width - 3;
        l.LegendLeft = std::max(l.LegendRight - legendWidth, l.PlotLeft + 5);
        l.LegendTop = l.PlotTop;
        l.LegendBottom = l.TimeTickBottom;
        l.PlotRight = l.LegendLeft - LegendGap;
    } else {
        l.PlotRight = width - 3;
    }
    l.ValueLeft = l.PlotLeft + 1;
    l.ValueRight = l.PlotRight;
    return l;
}

TALLegendLayout LayoutLegend(const TALChartLayout& chart, bool legendVisible, int seriesCount, int itemHeight) {
    TALLegendLayout l;
    l.Left = chart.LegendLeft;
    l.Top = chart.LegendTop;
    l.Right = chart.LegendRight;
    l.Bottom = chart.LegendBottom;
    l.ItemHeight = std::max(1, itemHeight);
    l.Visible = legendVisible && l.Right - l.Left > 15 && l.Bottom - l.Top > 15 && seriesCount > 0;
    if (!l.Visible)
        return l;
    const int boxHeight = l.Bottom - l.Top;
    l.Overflow = boxHeight < seriesCount * l.ItemHeight + 8;
    l.ItemsLeft = l.Left + LegendInner;
    l.ItemsRight = l.Right - LegendInner;
    if (!l.Overflow) {
        l.VisibleItemCount = seriesCount;
        l.Bottom = l.Top + seriesCount * l.ItemHeight + 8;
        l.ItemsTop = l.Top + LegendInner;
        l.ItemsBottom = l.Bottom - LegendInner;
    } else {
        l.VisibleItemCount = std::max(0, (boxHeight - 29) / l.ItemHeight); // 28 + n * height < box height
        l.Bottom = l.Top + 28 + l.VisibleItemCount * l.ItemHeight;
        l.ItemsTop = l.Top + 14;
        l.ItemsBottom = l.Bottom - 14;
    }
    return l;
}

} // namespace zt
