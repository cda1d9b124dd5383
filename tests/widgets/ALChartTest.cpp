// The line chart's model and its rendered image.
#include "console/widgets/ALChart.h"

#include "TestPaths.h"
#include "common/TextFile.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/ChartFuncts.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/ComponentWidget.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/ui/QtTestApp.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

namespace zt {
namespace {

constexpr double Minute = 1.0 / 1440;
constexpr TDateTime Start = 45000.5;

TEST(ALChartModel, SeriesTakeTheLegendTextColourAndThePalette) {
    TALChartModel chart;
    chart.SetLegendTextColor(0x123456);
    EXPECT_EQ(chart.AddSeries("a"), 0);
    EXPECT_EQ(chart.AddSeries("b"), 1);
    EXPECT_EQ(chart.Series(1)->Color(), 0x123456u);
    EXPECT_EQ(chart.Series(1)->Chart(), &chart);
    EXPECT_EQ(TALChartModel::SeriesColor(0), 0xFFFF00u);
    EXPECT_EQ(TALChartModel::SeriesColor(15), 0xC0DCC0u);
    EXPECT_EQ(TALChartModel::SeriesColor(17), 0x5050FFu);
    EXPECT_THROW(chart.Series(2), std::out_of_range);
    EXPECT_THROW(chart.AddValue(-1, 1, Start), std::out_of_range);
}

TEST(ALChartModel, HighestAndLowestValues) {
    TALChartModel chart;
    chart.AddSeries("a");
    EXPECT_EQ(chart.Series(0)->HighestValue(), 1);
    EXPECT_EQ(chart.Series(0)->LowestValue(), 0);
    for (double v : {5.0, -2.0, 9.5})
        chart.AddValue(0, v, Start);
    EXPECT_EQ(chart.Series(0)->HighestValue(), 9.5);
    EXPECT_EQ(chart.Series(0)->LowestValue(), -2.0);
    EXPECT_EQ(chart.LastTime(), Start);
}

TEST(ALChartModel, DeleteOldValuesKeepsOneValueBeforeTheWindow) {
    TALChartModel chart;
    chart.SetTimeSpan(10 * Minute);
    chart.AddSeries("a");
    chart.AddSeries("b");
    chart.AddValue(1, 1, Start);
    for (int i = 0; i < 30; ++i)
        chart.AddValue(0, i, Start + i * Minute);
    chart.DeleteOldValues(); // window: minutes 19 to 29
    const auto values = chart.Series(0)->Values();
    ASSERT_EQ(values.size(), 12u);
    EXPECT_EQ(values.front().Value, 18);
    EXPECT_EQ(chart.Series(1)->ValueCount(), 1u); // a single value always stays
}

TEST(ALChartModel, PurgeRunsOnEvery31stValue) {
    TALChartModel chart;
    chart.SetTimeSpan(5 * Minute);
    chart.SetDeleteNonVisibleValues(true);
    chart.AddSeries("a");
    chart.AddSeries("b");
    for (int i = 0; i < 30; ++i)
        chart.AddValue(i % 2, i, Start + i * Minute);
    EXPECT_EQ(chart.Series(0)->ValueCount() + chart.Series(1)->ValueCount(), 30u);
    chart.AddValue(0, 30, Start + 30 * Minute);
    const TDateTime cutoff = chart.LastTime() - 5 * Minute;
    for (int s = 0; s < 2; ++s) {
        int older = 0;
        for (const auto& v : chart.Series(s)->Values())
            older += v.Time < cutoff;
        EXPECT_LE(older, 1) << s;
    }
}

TEST(ALChartModel, WritersPaintOnlyOnChange) {
    TALChartModel chart;
    int paints = 0;
    chart.SetPaintRequest([&] { ++paints; });
    chart.SetTitle("Title");
    chart.SetYAxisMin(0);
    chart.SetYRange(100, 0);
    EXPECT_EQ(paints, 0);
    chart.SetTitle("CPU");
    chart.SetYRange(50, 0);
    chart.SetLineWidth(3);
    EXPECT_EQ(paints, 3);
    chart.SetDeleteNonVisibleValues(true);
    chart.SetThresholdsVisibleOnSelect(true);
    chart.ClearThresholds(); // nothing to clear
    EXPECT_EQ(paints, 3);
    chart.AddSeries("a");
    chart.Series(0)->SetName("a");
    chart.Series(0)->SetName("b");
    chart.AddThreshold(clRed, 0, 10);
    chart.ClearThresholds();
    EXPECT_EQ(paints, 7);
    chart.SetPaintEnabled(false);
    chart.AddValue(0, 1, Start);
    chart.SetTitle("Off");
    EXPECT_EQ(paints, 7);
    chart.SetPaintRequest(nullptr);
}

TEST(ALChartModel, SelectionFollowsDeletedSeries) {
    TALChartModel chart;
    for (const char* name : {"a", "b", "c"})
        chart.AddSeries(name);
    chart.SetSelectedSeries(2);
    chart.DeleteSeries(0);
    EXPECT_EQ(chart.SelectedSeries(), 1);
    chart.DeleteSeries(1);
    EXPECT_EQ(chart.SelectedSeries(), -1);
    chart.SetSelectedSeries(5);
    EXPECT_EQ(chart.SelectedSeries(), -1);
}

// A chart on a parent, as a page holds it; the program's locks, which a page read from a pages
// file takes.
class ALChartView : public ::testing::Test {
protected:
    ALChartView() { SetProgramLocks(&locks_); }
    ~ALChartView() override { SetProgramLocks(nullptr); }
    void SetUp() override {
        page.resize(400, 300);
        chart = new TALChart(&page);
        chart->move(50, 40);
        Model().SetLegendSeriesSelectedColor(0x80FF00);
    }
    TALChartModel& Model() { return chart->Model(); }
    TColor32 At(int x, int y) const { return chart->Bitmap().Pixel(x, y); }
    // The picture of the fixture's chart, or of another, to look at.
    void Save(const char* name, const TALChart* which = nullptr) const {
        if (const char* folder = std::getenv("ZT_CHART_PNG_DIR"))
            (which ? which : chart)->Bitmap().Image().save(QString("%1/%2.png").arg(folder, name));
    }
    // Every pixel of the colour lies in the area or the legend's swatches.
    void ExpectOnlyInPlotOrSwatches(TColor32 color, int& found) const {
        const TALChartLayout& l = chart->Layout();
        const QRect plot(QPoint(l.ValueLeft, l.PlotTop), QPoint(l.ValueRight + 2, l.PlotBottom - 1));
        const TALLegendLayout& legend = chart->LegendLayout();
        const QRect swatches(QPoint(legend.ItemsLeft, legend.ItemsTop), QPoint(legend.ItemsLeft + 9, legend.ItemsBottom));
        found = 0;
        for (int y = 0; y < chart->Bitmap().Height(); ++y)
            for (int x = 0; x < chart->Bitmap().Width(); ++x) {
                if (At(x, y) != color)
                    continue;
                ASSERT_TRUE(plot.contains(x, y) || swatches.contains(x, y)) << x << "," << y;
                found += plot.contains(x, y);
            }
    }
    int CountInPlot(TColor32 color) const {
        const TALChartLayout& l = chart->Layout();
        int n = 0;
        for (int y = l.PlotTop; y < l.PlotBottom; ++y)
            for (int x = l.ValueLeft; x <= l.ValueRight; ++x)
                n += At(x, y) == color;
        return n;
    }
    void Click(int x, int y) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), chart->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &press);
    }
    void Move(int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), chart->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    }
    void AddWave(int series, double base) {
        for (int i = 0; i <= 20; ++i)
            Model().AddValue(series, base + 10 * std::sin(i / 3.0), Start + i * Minute);
    }
    // Series "one", "two" and "three", waving about 20, 50 and 80.
    void AddThreeWaves() {
        for (const char* name : {"one", "two", "three"})
            Model().AddSeries(name);
        for (int s = 0; s < 3; ++s)
            AddWave(s, 20 + 30 * s);
    }

    ProgramLocks locks_;
    QWidget page;
    TALChart* chart = nullptr;
};

TEST_F(ALChartView, RendersTheControlSizeAndSeriesInsideThePlot) {
    Model().SetTimeSpan(20 * Minute);
    Model().AddSeries("CPU");
    Model().AddSeries("Memory");
    AddWave(0, 30);
    AddWave(1, 70);
    Save("chart");
    EXPECT_EQ(chart->Bitmap().Width(), 300);
    EXPECT_EQ(chart->Bitmap().Height(), 200);
    for (int s = 0; s < 2; ++s) {
        int found = 0;
        ExpectOnlyInPlotOrSwatches(Color32(TALChartModel::SeriesColor(s)), found);
        EXPECT_GT(found, 100) << s;
    }
    // The page around the chart stays as it was.
    const QImage shown = page.grab().toImage();
    const QRgb pageColour = shown.pixel(5, 5);
    for (int x = 0; x < 400; ++x) {
        EXPECT_EQ(shown.pixel(x, 39), pageColour);
        EXPECT_EQ(shown.pixel(x, 240), pageColour);
    }
    EXPECT_EQ(shown.pixel(60, 50), QRgb(At(10, 10)));
}

TEST_F(ALChartView, SeriesBeforeTheWindowDrawNothing) {
    Model().SetTimeSpan(5 * Minute);
    Model().AddSeries("old");
    Model().AddSeries("new");
    Model().AddValue(0, 50, Start);
    Model().AddValue(0, 50, Start + Minute);
    Model().AddValue(1, 50, Start + 20 * Minute);
    EXPECT_EQ(CountInPlot(Color32(TALChartModel::SeriesColor(0))), 0);
}

// A series' first reading once drew nothing (a line through one point), so every chart stayed
// a bare grid until the second refresh: it is a dot in the series' colour, whole inside the plot.
TEST_F(ALChartView, ASingleReadingIsADotThatCanBeSeen) {
    Model().SetTimeSpan(20 * Minute);
    for (const int lineWidth : {1, 2, 5}) {
        SCOPED_TRACE(lineWidth);
        while (Model().SeriesCount() > 0)
            Model().DeleteSeries(0);
        Model().SetLineWidth(lineWidth);
        Model().AddSeries("first");
        Model().AddSeries("second");
        Model().AddValue(0, 50, Start);
        Model().AddValue(1, 0, Start); // on the axis's bottom
        Save("single-reading");
        const int diameter = SingleReadingDotDiameter(lineWidth);
        for (int s = 0; s < 2; ++s) {
            int found = 0;
            ExpectOnlyInPlotOrSwatches(Color32(TALChartModel::SeriesColor(s)), found);
            EXPECT_GE(found, diameter * diameter / 3) << s;
        }
    }
    EXPECT_EQ(SingleReadingDotDiameter(2), 6);
    EXPECT_EQ(SingleReadingDotDiameter(5), 10);
}

// The newest reading on a whole minute puts a time tick on the plot's right end: its label,
// centred on the tick, once ran past the chart's edge and was cut there ("00:2" for "00:25"),
// on a page that showed it or not by the clock. A label stays whole inside the chart.
TEST_F(ALChartView, TimeLabelsStayWholeInsideTheChart) {
    struct TCase {
        const char* Name;
        bool Legend;
        double SpanMinutes;
        double LastMinute; // the newest reading, minutes after Start
    };
    const TCase cases[] = {
        {"no legend, newest on a whole minute", false, 20, 25},
        {"no legend, newest just past a minute", false, 20, 25.02},
        {"no legend, short span", false, 5, 10},
        {"legend, newest on a whole minute", true, 20, 25},
    };
    Model().AddSeries("CPU");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Model().SetLegendVisible(c.Legend);
        Model().SetTimeSpan(c.SpanMinutes * Minute);
        std::vector<TTextDrawn> drawn;
        RecordTextsDrawn(&drawn);
        Model().AddValue(0, 40, Start + c.LastMinute * Minute);
        RecordTextsDrawn(nullptr);
        const TALChartLayout& l = chart->Layout();
        int timeLabels = 0;
        for (const TTextDrawn& text : drawn) {
            if (text.Bitmap != &chart->Bitmap() || text.Ink.isEmpty() || text.Ink.top() < l.PlotBottom)
                continue;
            ++timeLabels;
            EXPECT_GE(text.Ink.left(), 0) << text.Text;
            EXPECT_LT(text.Ink.right(), chart->Bitmap().Width()) << text.Text;
        }
        EXPECT_GT(timeLabels, 1);
        Save("time-labels");
    }
}

// The Memory chart of the shipped Windows pages, laid out by its page (its frame, title, text
// heights and legend share as the package gives them) on the page canvases of the console's
// window at 700x450, 1024x700 and 1600x1000, its axis up to 25000 MB as the binder sets it for
// the readings of a machine of 24 GB: the value labels never come within half a label's height
// of each other. At 700x450 the axis held 26 labels (0 to 25000 by 1000) 7.7 pixels apart, a
// column of digits; on a canvas two pixels lower it held 17, and no fault showed.
TEST_F(ALChartView, ValueLabelsKeepHalfALabelApartOnTheShippedMemoryChart) {
    std::string pagesText;
    ASSERT_TRUE(ReadFileBytes(test::kSourceDir + "/packages/windows/Pages.xml", pagesText, nullptr));
    TMonTemplateHolder canvas;
    TPageSetReader reader;
    reader.Canvas = &canvas;
    const std::unique_ptr<QTreeWidgetItem> root(LoadPageSetXml(reader, pagesText));
    ASSERT_TRUE(root);
    TComponentHolder* memory = nullptr;
    for (TVirtualTemplate* shipped : reader.Pages)
        for (const auto& component : shipped->Components)
            if (component->ID == "WINDOWS-MEMORY-RAM") {
                shipped->ShowPage();
                memory = component.get();
            }
    ASSERT_TRUE(memory);
    // What connecting does to the chart: its series made and named, its properties applied.
    memory->Binder().BindMetrics(*memory);
    memory->ApplyProperties(true, true);
    TALChart& shown = static_cast<TChartComponentWidget&>(*memory->Control).Chart();
    TALChartModel& model = shown.Model();
    ASSERT_EQ(model.SeriesCount(), 2);
    model.Series(0)->SetName("Free RAM"); // as the catalogue of a connection names them
    model.Series(1)->SetName("Used RAM");
    // The page canvas beside the page trees and splitter (164 pixels) and between the menu and
    // tool bars and the status bar (80 pixels) of the window's client area.
    struct TWindow {
        int Width, Height;
    };
    const TWindow windows[] = {{700, 450}, {1024, 700}, {1600, 1000}};
    canvas.show();
    for (const TWindow& window : windows) {
        const std::string where = std::to_string(window.Width) + "x" + std::to_string(window.Height);
        canvas.resize(window.Width - 164, window.Height - 80);
        QApplication::processEvents();
        memory->Binder().ApplyFontHeights(*memory); // as a connected chart's resize does
        model.SetYRange(TChartFuncts::AutoAxisMaximum(21921, 0), 0);
        model.AddValue(0, 21921, Start);
        std::vector<TTextDrawn> drawn;
        RecordTextsDrawn(&drawn);
        model.AddValue(1, 2183, Start);
        RecordTextsDrawn(nullptr);
        Save(("memory-axis-" + where).c_str(), &shown);
        const TALChartLayout& l = shown.Layout();
        const int axes = model.Snapshot().Props.AxesFontHeight;
        std::vector<QRect> labels; // the last paint's, top to bottom
        for (const TTextDrawn& text : drawn)
            if (text.Bitmap == &shown.Bitmap() && !text.Ink.isEmpty() && text.Ink.right() < l.PlotLeft &&
                text.Ink.top() >= l.PlotTop - axes && text.Ink.top() < l.PlotBottom)
                labels.push_back(text.Ink);
        labels.erase(labels.begin(), labels.end() - std::min(labels.size(), l.ValueTicks.size()));
        std::sort(labels.begin(), labels.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        ASSERT_GE(labels.size(), 2u) << where;
        for (size_t k = 1; k < labels.size(); ++k)
            EXPECT_GE(labels[k].top() - labels[k - 1].bottom() - 1, axes / 2)
                << where << ": labels " << l.ValueTicks.size() << ", at " << labels[k - 1].top() << " and "
                << labels[k].top();
    }
}

// The SQL Server pages' charts with a legend, as the package ships them, on the canvases of
// windows of 1024x700 and 1600x1000: every series' name shows whole ("Batc...sts/sec" told
// nothing of the rate) while the plot stays wider than the legend.
TEST_F(ALChartView, SqlServerLegendsShowWholeNamesBesideARoomyPlot) {
    std::string pagesText, catalogText;
    ASSERT_TRUE(ReadFileBytes(test::kSourceDir + "/packages/sqlserver/Pages.xml", pagesText, nullptr));
    ASSERT_TRUE(ReadFileBytes(test::kSourceDir + "/packages/sqlserver/datasources/Halvornex/Metrics.cfg",
                              catalogText, nullptr));
    pugi::xml_document pages, catalog;
    ASSERT_TRUE(pages.load_string(pagesText.c_str()));
    ASSERT_TRUE(catalog.load_string(catalogText.c_str()));
    struct TCanvas {
        int Width, Height;
    };
    const TCanvas canvases[] = {{858, 617}, {1434, 917}};
    int charts = 0;
    for (const pugi::xpath_node found : pages.select_nodes("//CHART[PROPERTIES/@LEGEND-VISIBLE='True']")) {
        const pugi::xml_node shipped = found.node(), props = shipped.child("PROPERTIES");
        const std::string object = shipped.child("DATA").attribute("OBJECT").value();
        std::vector<std::string> names;
        for (const pugi::xml_node metric : shipped.children("METRIC"))
            names.push_back(catalog
                                .select_node(("//OBJECT[@NAME='" + object + "']/METRIC[@ID='" +
                                              metric.attribute("ID").value() + "']")
                                                 .c_str())
                                .node()
                                .attribute("NAME")
                                .value());
        ++charts;
        while (Model().SeriesCount() > 0)
            Model().DeleteSeries(0);
        for (const std::string& name : names)
            Model().AddValue(Model().AddSeries(name), 10, Start);
        for (const TCanvas& canvas : canvases) {
            const std::string where = std::string(props.attribute("TITLE").value()) + " on " +
                                      std::to_string(canvas.Width) + "x" + std::to_string(canvas.Height);
            auto pixels = [&](const char* attribute) {
                return RoundPixel(canvas.Height * props.attribute(attribute).as_double() / 500);
            };
            page.resize(canvas.Width, canvas.Height);
            chart->resize(RoundPixel(canvas.Width * (shipped.attribute("RIGHT").as_double() -
                                                     shipped.attribute("LEFT").as_double())),
                          RoundPixel(canvas.Height * (shipped.attribute("BOTTOM").as_double() -
                                                      shipped.attribute("TOP").as_double())));
            Model().SetTitle(props.attribute("TITLE").value());
            Model().SetTitleFontHeight(pixels("TEXT-HEIGHT"));
            Model().SetAxesFontHeight(pixels("AXIS-VALUES-TEXT-HEIGHT"));
            Model().SetLegendFontHeight(pixels("LEGEND-TEXT-HEIGHT"));
            Model().SetLegendMaxWidth(
                RoundPixel(chart->width() * props.attribute("LEGEND-PERCENT-WIDTH").as_double() / 100));
            Model().AddValue(0, 20, Start + Minute);
            EXPECT_EQ(chart->LegendTexts(), names) << where;
            const TALChartLayout& l = chart->Layout();
            EXPECT_GT(l.ValueRight - l.ValueLeft, l.LegendRight - l.LegendLeft) << where;
        }
    }
    EXPECT_EQ(charts, 4);
}

TEST_F(ALChartView, NothingWithoutParentOrWhilePaintIsOff) {
    TALChart alone;
    alone.Model().AddSeries("a");
    EXPECT_TRUE(alone.Bitmap().Empty());
    Model().SetTimeSpan(20 * Minute);
    const QImage before = chart->Bitmap().Image().copy();
    Model().SetPaintEnabled(false);
    Model().AddSeries("a");
    AddWave(0, 50);
    EXPECT_EQ(chart->Bitmap().Image(), before);
    Model().SetPaintEnabled(true);
    chart->Paint();
    EXPECT_NE(chart->Bitmap().Image(), before);
    chart->resize(9, 100);
    EXPECT_EQ(chart->Bitmap().Width(), 300); // too narrow: the old image stays
}

TEST_F(ALChartView, ThresholdBandsShareTheValueMapping) {
    Model().SetYRange(60, 10);
    Model().AddSeries("a");
    Model().AddThreshold(0x0000C0, 20, 40);
    Model().AddThreshold(0x00C000, 50, 45); // end below start: not drawn
    Model().SetThresholdsVisible(true);
    Save("bands");
    const TALChartLayout& l = chart->Layout();
    const int top = RoundPixel(l.ValueToY(40, 10, 60)), bottom = RoundPixel(l.ValueToY(20, 10, 60));
    const TColor32 band = Color32(0x0000C0);
    const int x = l.ValueLeft + 2;
    // Rows top and bottom carry the dashed guide lines of the ticks at 40 and 20.
    EXPECT_EQ(At(x, top + 1), band);
    EXPECT_EQ(At(x, bottom - 1), band);
    EXPECT_NE(At(x, top - 1), band);
    EXPECT_NE(At(x, bottom + 1), band);
    EXPECT_EQ(CountInPlot(Color32(0x00C000)), 0);
    // A series at 40 is centred on the band's upper edge.
    Model().SetTimeSpan(2 * Minute);
    Model().AddValue(0, 40, Start - 3 * Minute);
    Model().AddValue(0, 40, Start);
    // The line's green ink (the band and the guides have little or none) centres on y(40).
    double weighted = 0, ink = 0;
    for (int y = top - 4; y <= top + 4; ++y) {
        const double green = At(l.ValueLeft + 20, y) >> 8 & 0xFF;
        weighted += (y + 0.5) * green;
        ink += green;
    }
    EXPECT_NEAR(weighted / ink, l.ValueToY(40, 10, 60), 0.25);
    EXPECT_EQ(At(l.ValueLeft + 20, top + 2), band);
}

TEST_F(ALChartView, LegendClickSelectsAndDeselects) {
    int clicks = 0;
    Model().SetOnLegendClick([&] { ++clicks; });
    Model().SetTimeSpan(20 * Minute);
    AddThreeWaves();
    const TALLegendLayout& legend = chart->LegendLayout();
    ASSERT_TRUE(legend.Visible);
    ASSERT_FALSE(legend.Overflow);
    const int x = legend.ItemsLeft + 10, secondRow = legend.ItemsTop + legend.ItemHeight + 1;
    Click(x, secondRow);
    EXPECT_EQ(Model().SelectedSeries(), 1);
    EXPECT_EQ(clicks, 1);
    Click(x, secondRow);
    EXPECT_EQ(Model().SelectedSeries(), -1);
    Click(5, 5); // outside the legend: no selection change
    EXPECT_EQ(clicks, 2);
}

TEST_F(ALChartView, ThresholdsOnSelectDrawOnlyTheSelectedSeries) {
    Model().SetThresholdsVisibleOnSelect(true);
    Model().SetTimeSpan(20 * Minute);
    AddThreeWaves();
    const TALLegendLayout& legend = chart->LegendLayout();
    Click(legend.ItemsLeft + 10, legend.ItemsTop + 2 * legend.ItemHeight + 1);
    ASSERT_EQ(Model().SelectedSeries(), 2);
    Save("selected");
    EXPECT_EQ(CountInPlot(Color32(TALChartModel::SeriesColor(0))), 0);
    EXPECT_EQ(CountInPlot(Color32(TALChartModel::SeriesColor(1))), 0);
    EXPECT_GT(CountInPlot(Color32(0x80FF00)), 100);
    // The other entries' swatches are grey.
    const int swatchY = legend.ItemsTop + legend.ItemHeight / 2;
    EXPECT_EQ(At(legend.ItemsLeft + 2, swatchY), 0xFF7F7F7Fu);
    EXPECT_EQ(At(legend.ItemsLeft + 2, swatchY + 2 * legend.ItemHeight), Color32(0x80FF00));
}

TEST_F(ALChartView, OverflowingLegendScrollsAndHighlights) {
    chart->resize(300, 120);
    for (int i = 0; i < 12; ++i)
        Model().AddSeries("series " + std::to_string(i));
    const TALLegendLayout& legend = chart->LegendLayout();
    ASSERT_TRUE(legend.Overflow);
    const int visible = legend.VisibleItemCount;
    ASSERT_GT(visible, 0);
    const int mid = (legend.Left + legend.Right) / 2;
    Click(mid, legend.Top + 3); // up at the top: stays
    EXPECT_EQ(chart->FirstVisibleItem(), 0);
    for (int i = 0; i < 20; ++i)
        Click(mid, legend.Bottom - 3);
    EXPECT_EQ(chart->FirstVisibleItem(), 12 - visible);
    Click(mid, legend.Top + 3);
    EXPECT_EQ(chart->FirstVisibleItem(), 11 - visible);
    Move(mid, legend.Bottom - 3);
    EXPECT_TRUE(chart->DownArrowHover());
    Move(legend.ItemsLeft + 3, legend.ItemsTop + 1);
    EXPECT_FALSE(chart->DownArrowHover());
    EXPECT_EQ(chart->HoverY(), legend.ItemsTop + 1);
    EXPECT_EQ(At(legend.Left + 2, legend.ItemsTop), Color32(0x404040));
    Save("overflow");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart, &leave);
    EXPECT_EQ(chart->HoverY(), -1);
}

TEST_F(ALChartView, MessageOnTopIsWhiteAcrossTheMiddle) {
    Model().SetTitle("");
    Model().SetYAxisTitle("");
    Model().SetMessageOnTop("[No data]");
    int white = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 100; x < 200; ++x)
            white += At(x, y) == clWhite32;
    EXPECT_GT(white, 20);
}

TEST_F(ALChartView, ValuesFromAnotherThreadArePaintedInTheGuiThread) {
    Model().SetTimeSpan(20 * Minute);
    Model().AddSeries("a");
    std::thread feeder([&] {
        for (int i = 0; i <= 20; ++i)
            Model().AddValue(0, 50, Start + i * Minute);
    });
    feeder.join();
    EXPECT_EQ(CountInPlot(Color32(TALChartModel::SeriesColor(0))), 0); // not painted yet
    QApplication::processEvents();
    EXPECT_GT(CountInPlot(Color32(TALChartModel::SeriesColor(0))), 100);
}

// A chart component's width, which sizes its legend, is asked by the refresh threads too: before
// its view is made, while the view lives and after a page that went first took the view with it.
TEST(ChartComponentWidth, AnswersForAViewNeverMadeLiveOrGone) {
    TChartComponentWidget widget;
    auto widthElsewhere = [&] {
        int width = -1;
        std::thread([&] { width = widget.Width(); }).join();
        return width;
    };
    EXPECT_EQ(widget.Width(), TALChartModel::NewViewWidth);
    EXPECT_EQ(widthElsewhere(), TALChartModel::NewViewWidth);
    EXPECT_FALSE(widget.ViewMade()) << "asking the width makes no view";

    auto* page = new QWidget;
    widget.View()->setParent(page);
    widget.View()->resize(240, 100);
    EXPECT_EQ(widget.Width(), 240) << "the view itself, resized while hidden";
    page->show();
    QApplication::processEvents();
    EXPECT_EQ(widthElsewhere(), 240) << "noted once its resize came";

    delete page;
    EXPECT_EQ(widget.Width(), 0);
    EXPECT_EQ(widthElsewhere(), 0);
}

} // namespace
} // namespace zt
