// Every widget kind on a live page (the test datasource and the real refresh thread, values in
// green, yellow and red bands, five processor instances), rendered at three page sizes and
// checked for what a user must be able to read: each value whole inside its item, the text
// widget's value and unit whole, legend entries that tell the instances apart, table cells
// inside their columns, the needle off the value. With ZT_GALLERY_DIR set each page is saved as
// a PNG to look at.
#include "tests/widgets/BinderRefreshRig.h"

#include "console/widgets/ALChart.h"
#include "console/widgets/ChartFuncts.h"
#include "console/widgets/ComponentFrame.h"
#include "console/widgets/ComponentWidget.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/ItemFuncts.h"
#include "console/widgets/MonBouncer.h"
#include "console/widgets/MonContainer.h"
#include "console/widgets/MonGauge.h"
#include "console/widgets/MonList.h"
#include "console/widgets/MonSpinner.h"
#include "console/widgets/MonStringGrid.h"
#include "console/widgets/MonText.h"
#include "console/widgets/TextFuncts.h"
#include "tests/ui/Gallery.h"
#include "tests/widgets/GalleryFrames.h"

#include <QCoreApplication>
#include <QImage>

#include <set>

namespace zt {
namespace {

const char kGalleryCatalog[] = R"xml(<?xml version="1.0"?>
<DATASOURCE NAME="DS" VERSION="1.0">
  <DATASET NAME="Data">
    <OBJECT NAME="Processor" TYPE="Performance" HAS-INSTANCES="true" INSTANCE-NAME="Processor">
      <METRIC ID="Time" NAME="% Processor Time" SUFFIX="%"><BOUNDS MIN="0" MAX="100"/></METRIC>
    </OBJECT>
    <OBJECT NAME="Memory" TYPE="Performance" HAS-INSTANCES="false">
      <METRIC ID="Available" NAME="Available MBytes" SUFFIX=" MB"><BOUNDS MIN="0" MAX="4096"/></METRIC>
    </OBJECT>
    <OBJECT NAME="System" TYPE="Information" HAS-INSTANCES="false">
      <METRIC ID="Os" NAME="Operating System" TYPE="TEXTUAL"/>
    </OBJECT>
  </DATASET>
</DATASOURCE>)xml";

const char kGalleryScript[] = R"(
value Data;Processor;Time@0 = 12.5 | 15.0 | 18.1
value Data;Processor;Time@1 = 55.0 | 60.4 | 63.1
value Data;Processor;Time@2 = 1.2 | 4.0 | 2.3
value Data;Processor;Time@3 = 88.0 | 93.2 | 91.5
value Data;Processor;Time@4 = 40.0 | 42.0 | 44.0
value Data;Processor;Time@<Total> = 39.3 | 42.9 | 43.8
instances Data;Processor = 0 | 1 | 2 | 3 | 4 | <Total>
value Data;Memory;Available = 1790.5 | 1755.0 | 1742.0
value Data;System;Os = Microsoft Windows Server 2019 Standard Evaluation | Microsoft Windows Server 2019 Standard Evaluation | Microsoft Windows Server 2019 Standard Evaluation
)";

const std::string kAllProcessors = std::string("Time@") + AllInstancesName;

struct TPageSize {
    const char* Name;
    int Width, Height;
};
const TPageSize kSizes[] = {{"1000x640", 1000, 640}, {"1400x900", 1400, 900}, {"700x450", 700, 450}};

class WidgetGalleryTest : public BinderRefreshRig {
protected:
    explicit WidgetGalleryTest(const char* script = kGalleryScript) : BinderRefreshRig(script, kGalleryCatalog) {}

    TComponentHolder& Place(TComponentKind kind, const std::string& object, const std::string& key, double left,
                            double top, double right, double bottom) {
        TComponentHolder& holder = AddHolder(kind, object, key);
        holder.Left = left, holder.Top = top, holder.Right = right, holder.Bottom = bottom;
        holder.InstanceTotalText = "Total";
        holder.InstancePrefix = "CPU ";
        return holder;
    }

    // The live page: every widget kind, bound and refreshed (three times unless told).
    void BuildPage(int cycles = 3) {
        chart_ = &Place(ckChart, "Processor", kAllProcessors, 0, 0, 0.5, 0.45);
        chart_->Properties.ChartProperties.LegendVisible = true;
        table_ = &Place(ckTable, "Processor", kAllProcessors, 0.5, 0, 1, 0.3);
        memory_ = &Place(ckText, "Memory", "Available", 0.5, 0.3, 0.8, 0.375);
        memory_->Metrics->Get(0)->Max = 4096;
        system_ = &Place(ckText, "System", "Os", 0.5, 0.375, 0.8, 0.45);
        for (TComponentHolder* text : {memory_, system_})
            text->Properties.TextProperties.ShowDescriptiveText = true;
        container_ = &Place(ckContainer, "Processor", kAllProcessors, 0, 0.45, 0.34, 0.75);
        container_->Properties.ContainerProperties.ShowMaxValue = true;
        container_->Properties.ContainerProperties.ShowInstanceText = true;
        container_->Properties.ContainerProperties.MaxContainers = 5;
        spinner_ = &Place(ckSpinner, "Processor", kAllProcessors, 0.34, 0.45, 0.67, 0.75);
        spinner_->Properties.SpinnerProperties.ShowInstanceText = true;
        spinner_->Properties.SpinnerProperties.MaxSpinners = 5;
        bouncer_ = &Place(ckBouncer, "Processor", kAllProcessors, 0.67, 0.45, 1, 0.75);
        bouncer_->Properties.BouncerProperties.ShowInstanceText = true;
        bouncer_->Properties.BouncerProperties.MaxBouncers = 5;
        gauge_ = &Place(ckGauge, "Processor", kAllProcessors, 0, 0.75, 0.34, 1);
        gauge_->Properties.GaugeProperties.ShowInstanceText = true;
        needle_ = &Place(ckSpeedometer, "Processor", kAllProcessors, 0.34, 0.75, 0.67, 1);
        needle_->Properties.SpeedometerProperties.ShowInstanceText = true;
        needle_->Properties.SpeedometerProperties.ShowMaxValue = true;
        list_ = &Place(ckList, "Processor", kAllProcessors, 0.67, 0.75, 1, 1);
        canvas_.resize(kSizes[0].Width, kSizes[0].Height);
        canvas_.show();
        page_->ShowPage();
        for (const auto& holder : page_->Components)
            holder->RegisterMetrics(true);
        if (cycles > 0)
            RunCycles(cycles);
        rig_.Bridge.ProcessEvents();
    }

    void ShowAt(const TPageSize& size) {
        canvas_.resize(size.Width, size.Height);
        for (const auto& holder : page_->Components)
            holder->PlaceFrame();
        page_->RepaintPage();
        rig_.Bridge.ProcessEvents();
        for (const auto& holder : page_->Components)
            holder->Control->Repaint();
        rig_.Bridge.ProcessEvents();
        test::WaitForFirstFrames(canvas_, [this] { rig_.Bridge.ProcessEvents(); });
    }

    TComponentHolder *chart_ = nullptr, *table_ = nullptr, *memory_ = nullptr, *system_ = nullptr,
                     *container_ = nullptr, *spinner_ = nullptr, *bouncer_ = nullptr, *gauge_ = nullptr,
                     *needle_ = nullptr, *list_ = nullptr;
    TTextWidthObject measure_;
};

// The smallest cell height item text is read at: the page's own item font at 700x450 (Tahoma's
// 7-pixel face). The tanks' captions once shrank to 4 pixels, where digits blur together.
constexpr int kReadableFontHeight = 9;

// Every value line is drawn inside its item, at the font height it is drawn with, and together
// they read the whole value (a caption may break it before its maximum).
void ExpectValueFits(TTextWidthObject& measure, const std::string& kind, int index, const std::string& value,
                     const TFittedLines& shown, int itemWidth) {
    SCOPED_TRACE(kind + " item " + std::to_string(index));
    ASSERT_GE(shown.ValueLines, 1u);
    ASSERT_LE(shown.ValueLines, shown.Lines.size());
    std::string drawn;
    for (size_t k = shown.Lines.size() - shown.ValueLines; k < shown.Lines.size(); ++k) {
        drawn += (drawn.empty() ? "" : " ") + shown.Lines[k];
        EXPECT_LE(measure.TextWidth(shown.Lines[k], shown.FontHeight, WidgetTextAALevel(shown.FontHeight)) + 2,
                  itemWidth)
            << shown.Lines[k];
    }
    EXPECT_EQ(drawn, value) << "the value is drawn whole";
}

TEST_F(WidgetGalleryTest, EveryValueIsReadableAtEachPageSize) {
    BuildPage();
    for (const TPageSize& size : kSizes) {
        SCOPED_TRACE(size.Name);
        ShowAt(size);
        test::SaveForGallery(canvas_, std::string("page-") + size.Name);

        // Containers, spinners, bouncers and both gauges: the value whole inside the item.
        TMonContainerHolder& containers = TContainerFuncts::ItemsOf(*container_);
        ASSERT_EQ(containers.ItemCount(), 5);
        for (int i = 0; i < containers.ItemCount(); ++i) {
            TMonContainer& item = containers.Item(i);
            const TMonContainerProps props = item.Model().Props();
            const TFittedLines shown = item.FittedText(props);
            ExpectValueFits(measure_, "container", i, props.Text.back(), shown, item.width());
            // The caption stays readable: the titles are cut before the font goes below it.
            EXPECT_GE(shown.FontHeight, kReadableFontHeight) << "container item " << i;
        }
        TMonSpinnerHolder& spinners = TSpinnerFuncts::ItemsOf(*spinner_);
        ASSERT_EQ(spinners.ItemCount(), 5);
        for (int i = 0; i < spinners.ItemCount(); ++i) {
            TMonSpinner& item = spinners.Item(i).Spinner();
            const std::vector<std::string> text = item.Text();
            ExpectValueFits(measure_, "spinner", i, text.back(), item.FittedLines(text, 1, item.Size().width()),
                            item.Size().width());
        }
        TMonBouncerHolder& bouncers = TBouncerFuncts::ItemsOf(*bouncer_);
        ASSERT_EQ(bouncers.ItemCount(), 5);
        for (int i = 0; i < bouncers.ItemCount(); ++i) {
            TMonBouncer& item = bouncers.Item(i).Bouncer();
            ExpectValueFits(measure_, "bouncer", i, item.PosText(), item.FittedLines({item.PosText()}, 1, item.Size().width()),
                            item.Size().width());
        }
        TMonGaugeHolder& gauges = TGaugeFuncts::ItemsOf(*gauge_);
        for (int i = 0; i < gauges.ItemCount(); ++i) {
            TMonGauge& item = gauges.Item(i);
            const TMonGaugeProps props = item.Model().Props();
            ExpectValueFits(measure_, "gauge", i, props.PosText,
                            item.FittedLines({props.PosText}, 1, ItemFontHeight(props.TemplateHeight, props.TextHeight)),
                            item.width());
        }

        // The needle gauge: no needle pixel inside the value's text rectangle.
        TMonGauge2Holder& needles = TSpeedometerFuncts::ItemsOf(*needle_);
        ASSERT_GE(needles.ItemCount(), 1);
        for (int i = 0; i < needles.ItemCount(); ++i) {
            TMonGauge2& item = needles.Item(i);
            const TMonGauge2Props props = item.Model().Props();
            const int fontHeight = ItemFontHeight(props.TemplateHeight, props.TextHeight);
            const TFittedLines value = item.FittedLines({props.PosText}, 1, fontHeight);
            ExpectValueFits(measure_, "needle gauge", i, props.PosText, value, item.width());
            const auto corners = NeedlePolygon(item.Dial(), NeedleAngle(props.Position, props.Min, props.Max),
                                               item.width(), item.height());
            ASSERT_TRUE(corners);
            int lowest = 0;
            for (const QPoint& corner : *corners)
                lowest = std::max(lowest, corner.y());
            EXPECT_LE(lowest, item.ValueTop()) << "needle item " << i;
        }

        // The text widget: value and unit whole, the label cut first.
        for (TComponentHolder* holder : {memory_, system_}) {
            auto& view = static_cast<TMonText&>(*static_cast<TTextComponentWidget&>(*holder->Control).View());
            const std::string text = TTextFuncts::TextOf(*holder).Text();
            const std::string value(SplitColorTags(SplitTextLines(text).front()).back().Text);
            std::string drawn;
            for (const TTextLineLayout& line : view.LaidOut())
                for (const TTextRun& run : line.Runs)
                    if (run.Segment + 1 == SplitColorTags(SplitTextLines(text).front()).size())
                        drawn += (drawn.empty() ? "" : " ") + run.Text;
            EXPECT_EQ(drawn, value) << holder->AObject;
        }

        // The legend: five instances, five different texts.
        auto& chart = static_cast<TChartComponentWidget&>(*chart_->Control).Chart();
        const std::vector<std::string> legend = chart.LegendTexts();
        EXPECT_EQ(legend.size(), 5u);
        EXPECT_EQ(std::set<std::string>(legend.begin(), legend.end()).size(), legend.size());

        // The table: each cell's text inside its column.
        TMonStringGrid& grid = static_cast<TGridComponentWidget&>(*table_->Control).Grid();
        const TMonGridCells cells = TGridFuncts::GridOf(*table_).Cells();
        const std::vector<int> widths = grid.Model().ColWidths();
        for (int column = 0; column < cells.ColCount(); ++column)
            for (int row = 1; row < cells.RowCount(); ++row)
                EXPECT_LT(measure_.TextWidth(cells.Text(column, row), grid.FontHeight(), 0) + 2,
                          widths[size_t(column)])
                    << cells.Text(column, row);
        // Column titles: whole or cut with an ellipsis, never clipped at the grid line (no
        // title ink in the cell's last pixel but one).
        grid.Render();
        for (int column = 0; column < grid.ColCount(); ++column) {
            const TGridRect rect = grid.CellRect(column, 0);
            if (rect.IsEmpty())
                continue;
            const std::string title = grid.Grid().Text(column, 0);
            const std::string shown = grid.ShownCell(column, 0, rect, grid.Antialiased());
            const std::string ellipsis = "\u2026";
            if (shown != title) {
                ASSERT_TRUE(shown.ends_with(ellipsis)) << shown;
                EXPECT_TRUE(title.starts_with(shown.substr(0, shown.size() - ellipsis.size()))) << shown;
            }
            for (int y = rect.Top; y < rect.Bottom; ++y) {
                const TColor32 pixel = grid.Canvas().Pixel(rect.Right - 2, y);
                const bool light = ((pixel >> 16) & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 && (pixel & 0xFF) > 0xC0;
                EXPECT_FALSE(light) << "title " << title << " at row " << y;
            }
        }
    }
}

// Readings over ten refreshes, as a user's machine gives them: a processor that stays at the
// minimum (the same value again and again: a bouncer at rest), one at the maximum, one that
// changes every time, one that goes between the minimum and a middle value, one that never
// changes; a memory value that changes now and then and a text that stays.
const char kRefreshScript[] = R"(
value Data;Processor;Time@0 = 0
value Data;Processor;Time@1 = 100
value Data;Processor;Time@2 = 5 | 12.5 | 20 | 27.5 | 35 | 42.5 | 50 | 57.5 | 65 | 72.5 | 80 | 87.5 | 95
value Data;Processor;Time@3 = 0 | 50 | 0 | 50 | 0 | 50 | 0 | 50 | 0 | 50 | 0 | 50 | 0
value Data;Processor;Time@4 = 42
value Data;Processor;Time@<Total> = 39.4 | 42.9 | 43.8 | 43.8 | 40.1 | 40.1 | 44.5 | 45.0 | 45.0 | 41.2 | 39.9 | 40.0 | 41.0
instances Data;Processor = 0 | 1 | 2 | 3 | 4 | <Total>
value Data;Memory;Available = 1790.5 | 1790.5 | 1755 | 1755 | 1755 | 1742 | 1742 | 1801 | 1801 | 1801 | 1790.5 | 1790.5 | 1790.5
value Data;System;Os = Microsoft Windows Server 2019 Standard Evaluation
)";

class WidgetGalleryRefreshTest : public WidgetGalleryTest {
protected:
    WidgetGalleryRefreshTest() : WidgetGalleryTest(kRefreshScript) {}
    void ExpectEveryValueDrawn();
};

// Whether the widget shows ink inside rect on the screen: more than one colour there (an empty
// track, cell or frame is one colour).
bool ShowsInk(QWidget& widget, const QRect& rect) {
    const QImage shot = widget.grab().toImage();
    std::set<QRgb> colours;
    const QRect inside = rect.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(shot.pixel(x, y));
    return colours.size() > 1;
}

// The text is in the widget's record of what its picture shows, and its place there shows ink.
void ExpectDrawn(QWidget& widget, const std::vector<TBitmap32::TDrawnText>& drawn, const std::string& text,
                 const std::string& what) {
    const auto found = std::find_if(drawn.begin(), drawn.end(), [&](const auto& one) { return one.Text == text; });
    std::string all;
    for (const auto& one : drawn)
        all += "[" + one.Text + "]";
    ASSERT_TRUE(found != drawn.end()) << what << ": \"" << text << "\" is not drawn, of " << all;
    EXPECT_TRUE(ShowsInk(widget, found->Rect)) << what << ": \"" << text << "\" left no ink";
}

// Every value each widget kind shows is in its picture: what its record of drawn texts holds,
// with ink where the record puts it.
void WidgetGalleryRefreshTest::ExpectEveryValueDrawn() {
    TMonBouncerHolder& bouncers = TBouncerFuncts::ItemsOf(*bouncer_);
    // The speed items: at rest (the minimum), running (the maximum) and in between.
    ASSERT_EQ(bouncers.ItemCount(), 5);
    for (int i = 0; i < bouncers.ItemCount(); ++i) {
        TMonBouncerView& view = bouncers.Item(i);
        TMonBouncer& item = view.Bouncer();
        ExpectDrawn(view, item.DrawnTexts(), item.PosText(),
                    "bouncer " + std::to_string(i) + " at speed " + std::to_string(item.Speed()));
    }
    TMonSpinnerHolder& spinners = TSpinnerFuncts::ItemsOf(*spinner_);
    for (int i = 0; i < spinners.ItemCount(); ++i) {
        TMonSpinnerView& view = spinners.Item(i);
        ExpectDrawn(view, view.Item().DrawnTexts(), view.Item().Text().back(), "spinner " + std::to_string(i));
    }
    // The painted items: each value line as fitted.
    TMonContainerHolder& containers = TContainerFuncts::ItemsOf(*container_);
    for (int i = 0; i < containers.ItemCount(); ++i) {
        TMonContainer& item = containers.Item(i);
        const TFittedLines shown = item.FittedText(item.Model().Props());
        for (size_t k = shown.Lines.size() - shown.ValueLines; k < shown.Lines.size(); ++k)
            ExpectDrawn(item, item.Bitmap().DrawnTexts(), shown.Lines[k], "container " + std::to_string(i));
    }
    const auto gaugeValues = [](auto& gauges, const std::string& what) {
        for (int i = 0; i < gauges.ItemCount(); ++i) {
            auto& item = gauges.Item(i);
            const auto props = item.Model().Props();
            const TFittedLines shown =
                item.FittedLines({props.PosText}, 1, ItemFontHeight(props.TemplateHeight, props.TextHeight));
            ExpectDrawn(item, item.Bitmap().DrawnTexts(), shown.Lines.back(), what + " " + std::to_string(i));
        }
    };
    gaugeValues(TGaugeFuncts::ItemsOf(*gauge_), "gauge");
    gaugeValues(TSpeedometerFuncts::ItemsOf(*needle_), "needle gauge");
    // The text widgets: every run of the value.
    for (TComponentHolder* holder : {memory_, system_}) {
        auto& view = static_cast<TMonText&>(*static_cast<TTextComponentWidget&>(*holder->Control).View());
        for (const TTextLineLayout& line : view.LaidOut())
            for (const TTextRun& run : line.Runs)
                if (run.Segment + 1 == line.Segments.size() && !run.Text.empty())
                    ExpectDrawn(view, view.Bitmap().DrawnTexts(), run.Text, holder->AObject);
    }
    // The list: its first line's value.
    auto& list = static_cast<TMonList&>(*list_->Control->MadeView());
    const std::vector<std::string> lines = list.Model().Props().Lines;
    ASSERT_FALSE(lines.empty());
    ExpectDrawn(list, list.Bitmap().DrawnTexts(), SplitListLine(lines.front()).Value, "list");
    // The table: every value cell on show (its paint renders the grid).
    TMonStringGrid& grid = static_cast<TGridComponentWidget&>(*table_->Control).Grid();
    grid.viewport()->grab();
    const TMonGridCells cells = TGridFuncts::GridOf(*table_).Cells();
    for (int column = 1; column < cells.ColCount(); ++column)
        for (int row = 1; row < cells.RowCount(); ++row)
            if (!grid.CellRect(column, row).IsEmpty())
                ExpectDrawn(*grid.viewport(), grid.Canvas().DrawnTexts(), cells.Text(column, row), "table");
    // The chart: its legend, one entry an instance.
    auto& chart = static_cast<TChartComponentWidget&>(*chart_->Control).Chart();
    for (const std::string& entry : chart.LegendTexts())
        ExpectDrawn(chart, chart.Bitmap().DrawnTexts(), entry, "chart legend");
}

TEST_F(WidgetGalleryRefreshTest, EveryKindStillDrawsItsValueAfterEachOfTenRefreshes) {
    TBitmap32::RecordDrawnTexts(true);
    BuildPage(0);
    ShowAt(kSizes[0]);
    // Each cycle repaints the page on show, as the window's does; the page is looked at in the
    // GUI thread right after that repaint, once what it queued is served and the running items
    // have taken a step (their thread blends the value over the bar), from the fourth cycle on
    // (the first ones show "Initializing" and the instances coming in).
    rig_.Window.VisualTab = true;
    rig_.Window.PageOnShow = page_;
    constexpr int kSettling = 3, kRefreshes = 10;
    int cycle = 0;
    rig_.Window.OnStep = [&](const std::string& step) {
        if (step != "RepaintPageItems " + live_->Name || ++cycle <= kSettling)
            return;
        SCOPED_TRACE("refresh " + std::to_string(cycle - kSettling));
        // What the repaint queued for the views (their service steps, the copies to the screen).
        const auto serve = [this] {
            rig_.Bridge.ProcessEvents();
            QCoreApplication::processEvents();
        };
        serve();
        test::WaitForFirstFrames(canvas_, serve);
        ExpectEveryValueDrawn();
    };
    RunCycles(kSettling + kRefreshes);
    rig_.Window.OnStep = nullptr;
    EXPECT_EQ(cycle, kSettling + kRefreshes);
    TBitmap32::RecordDrawnTexts(false);
}

} // namespace
} // namespace zt
