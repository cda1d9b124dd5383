#pragma once
// The line chart's geometry: layout rectangles, value and time mapping, value-axis ticks,
// time-axis ticks and the legend's boxes. Pure calculations over a snapshot and a text
// measurer, so they can be checked without painting.
#include "console/widgets/ALChartModel.h"

#include <QSize>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zt {

// The size of a text at a font height: (0, 0) for an empty text or a height of 0 or less;
// with antialiased set measured as antialiasing level 1 draws it (twice the height, halved).
using TALTextMeasure = std::function<QSize(const std::string& text, int height, bool antialiased)>;

struct TALValueTick {
    double Value = 0;
    int Y = 0;
    std::string Label;
    int LabelWidth = 0;
};

struct TALChartLayout {
    int TitleX = 0, TitleTop = 0, TitleBottom = 0, TitleGap = 0;
    int YTitleLeft = 0, YTitleRight = 0, YTitleGap = 0;
    // Time tick marks run from under the plot's bottom line to TimeTickBottom; the labels
    // start clear of them, at TimeLabelTop.
    int TimeTickBottom = 0, TimeLabelTop = 0, TimeLabelBottom = 0;
    int PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
    int ValueLeft = 0, ValueTop = 0, ValueRight = 0, ValueBottom = 0;
    int LegendLeft = 0, LegendTop = 0, LegendRight = 0, LegendBottom = 0;
    int LabelWidth = 0;
    std::vector<TALValueTick> ValueTicks;

    bool PlotEmpty() const { return ValueRight <= ValueLeft || ValueBottom <= ValueTop; }
    // A value's y; with an empty value range every value lies in the middle.
    double ValueToY(double value, double min, double max) const;
    // A value's y clamped to the value area (top at or above max, bottom at or below min).
    double ClampedValueToY(double value, double min, double max) const;
    // A time's x in a window of span days ending at lastTime.
    double TimeToX(TDateTime time, TDateTime lastTime, double span) const;
};

TALChartLayout LayoutChart(const TALChartSnapshot& chart, int width, int height, const TALTextMeasure& measure);

// The diameter of the dot that shows a series' only reading: twice the line's width, at least 6.
int SingleReadingDotDiameter(int lineWidth);

// Tick values for a value area of the given height and tick spacing: the most ticks that fit,
// of a round step, with neighbouring ticks never closer than one and a half labelHeight pixels
// (half a label free between labels); none when not even two fit so.
std::vector<double> CalcValueTicks(int height, int spacing, double max, double min, int labelHeight);
// "%1.7g" as the labels show it: up to 7 significant digits, "1E7" style exponents.
std::string FormatTickValue(double value);

// The short time format of the time-axis labels.
std::string ShortTimeText(TDateTime time);
// Minutes between minute ticks for a span of spanMinutes with room for labelsFit labels.
int TimeTickInterval(int64_t spanMinutes, int labelsFit);
// The time-axis ticks of a window of span days ending at lastTime.
std::vector<TDateTime> CalcTimeTicks(double span, TDateTime lastTime, int labelsFit);

// The name shortened in the middle with "..." to fit space pixels, keeping at least three
// characters (a third from the start, the rest from the end, where the instance is); a name of
// three characters or fewer comes back as it is.
std::string TruncateLegendText(const std::string& name, int space, const std::function<int(const std::string&)>& width);

// The legend's entries cut as TruncateLegendText cuts one, except that an entry keeps a
// character of the place where its name parts from every other name ("SQL C...s/sec" beside
// "SQL R...s/sec", never "SQL ...ns/sec" twice), where such a cut fits.
std::vector<std::string> TruncateLegendTexts(const std::vector<std::string>& names, int space,
                                             const std::function<int(const std::string&)>& width);

struct TALLegendLayout {
    bool Visible = false;
    int ItemHeight = 0;
    bool Overflow = false;
    int VisibleItemCount = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int ItemsLeft = 0, ItemsTop = 0, ItemsRight = 0, ItemsBottom = 0;

    bool InItems(int x, int y) const {
        return Visible && x >= ItemsLeft && x < ItemsRight && y >= ItemsTop && y < ItemsBottom;
    }
    bool InUpZone(int x, int y) const {
        return Visible && Overflow && x >= Left && x <= Right && y >= Top && y < Top + 10;
    }
    bool InDownZone(int x, int y) const {
        return Visible && Overflow && x >= Left && x <= Right && y > Bottom - 10 && y <= Bottom;
    }
};

TALLegendLayout LayoutLegend(const TALChartLayout& chart, bool legendVisible, int seriesCount, int itemHeight);

} // namespace zt
