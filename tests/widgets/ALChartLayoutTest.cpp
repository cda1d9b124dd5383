// The line chart's calculations: value ticks, labels, time ticks, layout and legend boxes.
#include "console/widgets/ALChartLayout.h"
#include "console/widgets/draw/Bitmap32.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zt {
namespace {

using Ticks = std::vector<double>;

// A length mismatch stops the test before the loop could index past the shorter vector. Ticks are
// compared within 1e-9, since steps such as 0.2 are not exact in binary.
void ExpectTicks(const Ticks& actual, const Ticks& expected, const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << name << " tick " << i;
}

// Each row gives CalcValueTicks a pixel height, a spacing, max and min. Ticks are the step's
// multiples inside [min, max]: 16..97 by 10 gives 20 to 90, and 3..97 in 100 pixels gives only 50.
// Empty and reversed ranges give no ticks.
TEST(ALChartValueTicks, Table) {
    const struct {
        const char* name;
        int height, spacing;
        double max, min;
        Ticks ticks;
    } cases[] = {
        {"300 pixels, 0..100: step 10", 300, 32, 100, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {"100 pixels, 0..100: step 50", 100, 32, 100, 0, {0, 50, 100}},
        {"10..60 picks step 10 over 7.5", 250, 32, 60, 10, {10, 20, 30, 40, 50, 60}},
        {"0..1: fewest decimals", 200, 32, 1, 0, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {"symmetric about zero", 300, 32, 50, -50, {-50, -40, -30, -20, -10, 0, 10, 20, 30, 40, 50}},
        {"ends between ticks", 300, 32, 97, 16, {20, 30, 40, 50, 60, 70, 80, 90}},
        {"one tick fits the range", 100, 32, 97, 3, {50}},
        {"no tick fits", 20, 32, 100, 0, {}},
        {"empty range", 300, 32, 5, 5, {}},
        {"reversed range", 300, 32, 0, 100, {}},
    };
    for (const auto& c : cases)
        ExpectTicks(CalcValueTicks(c.height, c.spacing, c.max, c.min, 18), c.ticks, c.name);
}

// Seven significant digits: 12345678 rounds to 1.234568 and switches to exponent form. The binary
// error of 0.1 + 0.2 vanishes in the rounding, so it shows as "0.3".
TEST(ALChartValueTicks, LabelsUseSevenSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"},           {10, "10"},           {0.25, "0.25"},          {-2.5, "-2.5"},
                 {1234567, "1234567"}, {12345678, "1.234568E7"}, {0.00001, "1E-5"}, {0.1 + 0.2, "0.3"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatTickValue(c.value), c.text) << c.value;
}

// Each row is a span in minutes, the number of labels that fit, and the expected minute interval.
// For 60 minutes the interval widens as room shrinks: 4 labels give 15, 2 give 30, 1 gives 60 and
// 0 gives 120.
TEST(ALChartTimeTicks, MinuteIntervals) {
    const struct {
        int64_t minutes;
        int fit, interval;
    } cases[] = {{90, 10, 10}, {15, 20, 1}, {15, 15, 1}, {15, 10, 2}, {30, 5, 10}, {60, 4, 15},
                 {60, 2, 30},  {60, 1, 60}, {60, 0, 120}, {1440, 12, 120}};
    for (const auto& c : cases)
        EXPECT_EQ(TimeTickInterval(c.minutes, c.fit), c.interval) << c.minutes << " minutes, " << c.fit;
}

// A TDateTime here is days, with the time of day as the fraction. At(10, 37, 20) is 45000 + 38240
// / 86400.
TDateTime At(int hours, int minutes, int seconds) {
    return 45000 + (hours * 3600 + minutes * 60 + seconds) / 86400.0;
}

// Turns ticks into their HH:MM texts, so the expectations read as clock times.
std::vector<std::string> Texts(const std::vector<TDateTime>& ticks) {
    std::vector<std::string> texts;
    for (TDateTime t : ticks)
        texts.push_back(ShortTimeText(t));
    return texts;
}

// A span of 90 minutes ending 10:37:20 starts at 09:07:20. Its 10-minute marks run from 09:10 to
// 10:30, nine ticks. With fewer labels allowed, hourly ticks are thinned: every third for 12 hours
// with 4 labels.
TEST(ALChartTimeTicks, Table) {
    using Texts_ = std::vector<std::string>;
    const struct {
        const char* name;
        double spanMinutes;
        TDateTime last;
        int fit;
        Texts_ ticks;
    } cases[] = {
        {"90 minutes, 10 labels: every 10 minutes", 90, At(10, 37, 20), 10,
         {"09:10", "09:20", "09:30", "09:40", "09:50", "10:00", "10:10", "10:20", "10:30"}},
        {"15 minutes, room for all", 15, At(10, 3, 0), 20,
         {"09:49", "09:50", "09:51", "09:52", "09:53", "09:54", "09:55", "09:56", "09:57", "09:58", "09:59", "10:00",
          "10:01", "10:02", "10:03"}},
        {"3 hours: hourly", 180, At(10, 37, 20), 10, {"08:00", "09:00", "10:00"}},
        {"3 hours ending on the hour", 180, At(10, 0, 0), 10, {"08:00", "09:00", "10:00"}},
        {"3 hours, one label: every second tick", 180, At(10, 37, 20), 1, {"09:00"}},
        {"12 hours, 4 labels: thinned by 3", 720, At(23, 30, 0), 4, {"14:00", "17:00", "20:00", "23:00"}},
        {"a day: minute ticks of 2 hours", 1440, At(23, 30, 0), 20,
         {"00:00", "02:00", "04:00", "06:00", "08:00", "10:00", "12:00", "14:00", "16:00", "18:00", "20:00",
          "22:00"}},
        {"no room: no hourly ticks", 180, At(10, 37, 20), 0, {}},
    };
    // CalcTimeTicks takes its span in days, so minutes are divided by 1440.
    for (const auto& c : cases)
        EXPECT_EQ(Texts(CalcTimeTicks(c.spanMinutes / 1440, c.last, c.fit)), c.ticks) << c.name;
    // A zero span gives no ticks at all.
    EXPECT_TRUE(CalcTimeTicks(0, At(10, 0, 0), 10).empty());
}

// Each character is 10 pixels wide. "Processor" (90) fits 90 exactly; at 89 it becomes the
// 80-pixel "Pr...sor". At 10 pixels nothing fits, yet "abc" stays whole while "abcd" becomes
// "a...cd".
TEST(ALChartLegend, TruncatedNames) {
    const auto width = [](const std::string& t) { return int(t.size()) * 10; };
    const struct {
        const char* name;
        int space;
        const char* shown;
    } cases[] = {{"Processor", 90, "Processor"},
                 {"Processor", 89, "Pr...sor"},
                 {"Processor", 60, "P...or"},
                 {"Processor", 10, "P...or"},
                 {"abc", 10, "abc"},
                 {"abcd", 10, "a...cd"},
                 // Series of one metric keep their instance.
                 {"% Processor Time (CPU 3)", 150, "% Pr... (CPU 3)"},
                 {"% Processor Time (CPU 12)", 150, "% Pr...(CPU 12)"}};
    for (const auto& c : cases)
        EXPECT_EQ(TruncateLegendText(c.name, c.space, width), c.shown) << c.name << " in " << c.space;
}

// Half the height per character, the height itself as the text's height.
QSize FakeMeasure(const std::string& text, int height, bool) {
    // Empty text or a height of zero or less measures as nothing.
    if (height <= 0 || text.empty())
        return {0, 0};
    // Each character is half the height wide. "100" at height 18 is 3 * 18 / 2 = 27 pixels.
    return {int(text.size()) * height / 2, height};
}

// Entries once read the same ("SQL ...ns/sec" for both compilation rates) or told nothing apart
// ("Lock...ts/sec" beside "Lock...its/sec"): each cut keeps the characters where its name parts
// from every other, and fits.
TEST(ALChartLegend, EntriesCutWhereTheirNamesDiffer) {
    // Each character is 6 pixels wide. 78 pixels hold 13 characters, as in "SQL Co.../sec", and 60
    // pixels hold 10, as in "Fre...(C:)".
    const auto width = [](const std::string& text) { return int(text.size()) * 6; };
    const struct {
        const char* name;
        int space;
        std::vector<std::string> names, shown;
    } cases[] = {
        {"compilations", 78, {"SQL Compilations/sec", "SQL Re-Compilations/sec"}, {"SQL Co.../sec", "SQL Re.../sec"}},
        {"lock rates", 78, {"Lock Requests/sec", "Lock Timeouts/sec", "Lock Waits/sec"},
         {"Lock Re...sec", "Lock Ti...sec", "Lock Wa...sec"}},
        {"instances keep their ends", 60, {"Free Space (C:)", "Free Space (D:)"}, {"Fre...(C:)", "Fre...(D:)"}},
        {"names that fit stay whole", 200, {"SQL Compilations/sec", "SQL Re-Compilations/sec"},
         {"SQL Compilations/sec", "SQL Re-Compilations/sec"}},
        {"one name twice stays cut alike", 60, {"Total Processor Time", "Total Processor Time"},
         {"Tot...Time", "Tot...Time"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> shown = TruncateLegendTexts(c.names, c.space, width);
        EXPECT_EQ(shown, c.shown);
        // Besides matching the table, every shown text must fit its space.
        for (const std::string& text : shown)
            EXPECT_LE(width(text), c.space) << text;
    }
}

// The step once ignored the height: 0..25000 came out by 1000, 26 labels 7 pixels apart on a
// small window, each touching the next. Labels of a chart of any height and range lie at least
// their text's height apart, and two show wherever two fit.
TEST(ALChartLayout, ValueLabelsNeverCloserThanTheirHeight) {
    // A face whose text is a little taller than its cell, as small sizes of real faces are.
    const auto measure = [](const std::string& text, int height, bool) {
        // Text is one pixel taller than the requested height, so labels need more than the font
        // height between them.
        return text.empty() || height <= 0 ? QSize(0, 0) : QSize(int(text.size()) * height / 2, height + 1);
    };
    // The loops cover 6 chart heights × 4 font heights × 8 axis maxima, 192 layouts in all.
    for (const int chartHeight : {90, 140, 228, 300, 380, 520})
        for (const int fontHeight : {6, 7, 10, 14})
            for (const double max : {7.5, 100.0, 149.0, 1000.0, 14900.0, 25000.0, 32768.0, 1e6}) {
                SCOPED_TRACE("height " + std::to_string(chartHeight) + ", font " + std::to_string(fontHeight) +
                             ", 0.." + std::to_string(max));
                TALChartSnapshot chart;
                chart.Props.AxesFontHeight = fontHeight;
                chart.Props.YAxisMax = max;
                const TALChartLayout l = LayoutChart(chart, 300, chartHeight, measure);
                // Label height as this measure reports it: fontHeight + 1.
                const int labelHeight = measure("0123456789", fontHeight, false).height();
                // Ticks run upward, so each Y is smaller than the one before. The difference must
                // be at least a label's height.
                for (size_t i = 1; i < l.ValueTicks.size(); ++i)
                    EXPECT_GE(l.ValueTicks[i - 1].Y - l.ValueTicks[i].Y, labelHeight)
                        << l.ValueTicks[i - 1].Label << " and " << l.ValueTicks[i].Label;
                // Room for two labels apart: at least two show.
                if (l.ValueBottom - l.ValueTop > 2 * RoundPixel(fontHeight * 1.75)) {
                    // Only checked when the value area spans more than two rounded 1.75 font
                    // heights.
                    EXPECT_GE(l.ValueTicks.size(), 2u);
                }
            }
}

// Each row changes a default snapshot and checks where a 300×200 layout puts its parts. Wherever a
// legend shows, LegendLeft is PlotRight + 8, for example 241 + 8 = 249. Dropping the title moves
// PlotTop from 28 to 9. Dropping the value-axis title moves PlotLeft from 57 to 32.
TEST(ALChartLayout, Table) {
    const struct {
        const char* name;
        std::function<void(TALChartSnapshot&)> change;
        int titleBottom, plotLeft, plotTop, plotRight, plotBottom, legendLeft;
    } cases[] = {
        {"defaults, no series", [](TALChartSnapshot&) {}, 20, 57, 28, 289, 176, 297},
        {"one series", [](TALChartSnapshot& c) { c.Series.push_back({"CPU", 0, {}}); }, 20, 57, 28, 241, 176, 249},
        {"legend capped by its maximum width",
         [](TALChartSnapshot& c) {
             c.Series.push_back({"A very long series name", 0, {}});
             c.Props.LegendMaxWidth = 30;
         },
         20, 57, 28, 259, 176, 267},
        {"legend hidden",
         [](TALChartSnapshot& c) {
             c.Series.push_back({"CPU", 0, {}});
             c.Props.LegendVisible = false;
         },
         20, 57, 28, 297, 176, 0},
        {"no title", [](TALChartSnapshot& c) { c.Props.Title.clear(); }, 9, 57, 9, 289, 176, 297},
        {"no value-axis title", [](TALChartSnapshot& c) { c.Props.YAxisTitle.clear(); }, 20, 32, 28, 289, 176, 297},
        {"legend pushed right of the plot",
         [](TALChartSnapshot& c) { c.Series.push_back({std::string(60, 'x'), 0, {}}); c.Props.LegendMaxWidth = 400; },
         20, 57, 28, 54, 176, 62},
    };
    for (const auto& c : cases) {
        TALChartSnapshot chart;
        c.change(chart);
        const TALChartLayout l = LayoutChart(chart, 300, 200, FakeMeasure);
        EXPECT_EQ(l.TitleBottom, c.titleBottom) << c.name;
        EXPECT_EQ(l.PlotLeft, c.plotLeft) << c.name;
        EXPECT_EQ(l.PlotTop, c.plotTop) << c.name;
        EXPECT_EQ(l.PlotRight, c.plotRight) << c.name;
        EXPECT_EQ(l.PlotBottom, c.plotBottom) << c.name;
        EXPECT_EQ(l.LegendLeft, c.legendLeft) << c.name;
        // The value area sits at fixed offsets inside the plot: 1 right of its left edge, 2 below
        // its top and 3 above its bottom.
        EXPECT_EQ(l.ValueLeft, l.PlotLeft + 1) << c.name;
        EXPECT_EQ(l.ValueTop, l.PlotTop + 2) << c.name;
        EXPECT_EQ(l.ValueBottom, l.PlotBottom - 3) << c.name;
        // The time tick marks once ran into the labels ("16:55"): two clear rows between them.
        EXPECT_EQ(l.TimeTickBottom, l.PlotBottom + 2) << c.name;
        EXPECT_EQ(l.TimeLabelTop, l.TimeTickBottom + 3) << c.name;
        // The time labels must end within the 200-pixel height.
        EXPECT_LE(l.TimeLabelBottom, 200) << c.name;
    }
}

TEST(ALChartLayout, TitleCentringAndValueLabels) {
    TALChartSnapshot chart;
    const TALChartLayout l = LayoutChart(chart, 300, 200, FakeMeasure);
    EXPECT_EQ(l.TitleX, 128); // 150 - 22.5 = 127.5, rounded to even
    EXPECT_EQ(l.TimeLabelTop, 181);
    ASSERT_EQ(l.ValueTicks.size(), 3u); // 143 pixels / 32: 0, 50, 100
    // The lowest tick lies on ValueBottom (176 - 3 = 173). The highest lies on ValueTop (28 + 2 =
    // 30).
    EXPECT_EQ(l.ValueTicks[0].Y, 173);
    EXPECT_EQ(l.ValueTicks[1].Y, 102); // 101.5 rounded to even
    EXPECT_EQ(l.ValueTicks[2].Y, 30);
    EXPECT_EQ(l.ValueTicks[2].Label, "100");
    // "100" measures 27 pixels, plus 5.
    EXPECT_EQ(l.LabelWidth, 27 + 5);
    // With max equal to min there are no ticks, and the label column shrinks to 4 pixels.
    chart.Props.YAxisMax = chart.Props.YAxisMin = 3;
    const TALChartLayout flat = LayoutChart(chart, 300, 200, FakeMeasure);
    EXPECT_TRUE(flat.ValueTicks.empty());
    EXPECT_EQ(flat.LabelWidth, 4);
    // A flat range maps to the middle of the value area, (30 + 173) / 2.
    EXPECT_DOUBLE_EQ(flat.ValueToY(3, 3, 3), (flat.ValueTop + flat.ValueBottom) / 2.0);
}

// Values map linearly from ValueBottom at min to ValueTop at max: 35 is halfway through 10..60, so
// it lands at 70. Times map from ValueLeft at last - span to ValueRight at last. Clamped mapping
// pins huge values to the area's edges.
TEST(ALChartLayout, Mapping) {
    TALChartLayout l;
    l.ValueLeft = 10, l.ValueRight = 110, l.ValueTop = 20, l.ValueBottom = 120;
    EXPECT_DOUBLE_EQ(l.ValueToY(10, 10, 60), 120);
    EXPECT_DOUBLE_EQ(l.ValueToY(60, 10, 60), 20);
    EXPECT_DOUBLE_EQ(l.ValueToY(35, 10, 60), 70);
    EXPECT_DOUBLE_EQ(l.ClampedValueToY(3.4e38, 10, 60), 20);
    EXPECT_DOUBLE_EQ(l.ClampedValueToY(-3.4e38, 10, 60), 120);
    EXPECT_DOUBLE_EQ(l.TimeToX(1.0, 1.0, 0.5), 110);
    EXPECT_DOUBLE_EQ(l.TimeToX(0.5, 1.0, 0.5), 10);
    EXPECT_DOUBLE_EQ(l.TimeToX(0.75, 1.0, 0.5), 60);
}

// Items are 18 pixels high in a legend 150 pixels tall (28 to 178). Seven items need 126 + 8 = 134
// pixels and fit; eight need 152 and overflow. An overflowing legend shows 6 items (108 pixels)
// between 28 extra pixels, so its items start at 42 instead of 32.
TEST(ALChartLegend, FittingAndOverflowingBoxes) {
    TALChartLayout chart;
    chart.LegendLeft = 200, chart.LegendRight = 297, chart.LegendTop = 28, chart.LegendBottom = 178;
    const struct {
        const char* name;
        int count;
        bool visible, overflow;
        int visibleItems, bottom, itemsTop, itemsBottom;
    } cases[] = {
        {"three fit", 3, true, false, 3, 28 + 54 + 8, 32, 28 + 54 + 4},
        {"seven fit", 7, true, false, 7, 28 + 126 + 8, 32, 28 + 126 + 4},
        {"eight overflow", 8, true, true, 6, 28 + 28 + 108, 42, 28 + 28 + 108 - 14},
        {"nine overflow", 9, true, true, 6, 28 + 28 + 108, 42, 28 + 28 + 108 - 14},
        {"no series", 0, false, false, 0, 178, 0, 0},
    };
    for (const auto& c : cases) {
        // A count of zero gives an invisible legend.
        const TALLegendLayout l = LayoutLegend(chart, true, c.count, 18);
        EXPECT_EQ(l.Visible, c.visible) << c.name;
        if (!c.visible)
            continue;
        EXPECT_EQ(l.Overflow, c.overflow) << c.name;
        EXPECT_EQ(l.VisibleItemCount, c.visibleItems) << c.name;
        EXPECT_EQ(l.Bottom, c.bottom) << c.name;
        EXPECT_EQ(l.ItemsTop, c.itemsTop) << c.name;
        EXPECT_EQ(l.ItemsBottom, c.itemsBottom) << c.name;
        // Items are inset 4 pixels from each side: 200 + 4 and 297 - 4.
        EXPECT_EQ(l.ItemsLeft, 204) << c.name;
        EXPECT_EQ(l.ItemsRight, 293) << c.name;
    }
    // Passing false for the visibility flag hides the legend, whatever the count.
    EXPECT_FALSE(LayoutLegend(chart, false, 3, 18).Visible);
    chart.LegendRight = chart.LegendLeft + 15;
    // A legend only 15 pixels wide is not shown.
    EXPECT_FALSE(LayoutLegend(chart, true, 3, 18).Visible);
}

} // namespace
} // namespace zt
