/*
 * Tests the bar gauge and the needle gauge at two levels: pure layout functions (bar columns,
 * bound captions, needle angle, dial, needle triangle) are checked against worked numbers, and
 * real widgets are painted and their bitmap pixels sampled. The fixture turns smooth edges off so
 * drawn pixels carry exact colours, and fills a page bitmap that every placed item paints over, so
 * a pixel equal to PageColor is one the gauge left unpainted. Widget tests call Place, set model
 * properties, then paint either through an explicit Paint or through setters that paint at once,
 * and read back Layout or Dial and pixels. Setters run on another thread leave the picture
 * unchanged until the GUI thread's events are processed.
 */
#include "console/widgets/MonGauge.h"

#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/ControlPaint.h"
#include "tests/widgets/ControlTestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <thread>

namespace zt {
namespace {

// Fill of the page bitmap; tests compare pixels against it to find where a gauge left the page
// showing.
constexpr TColor32 PageColor = 0xFF203040;

class MonGaugeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without anti-aliasing, edges and text are drawn in pure colours, so exact pixel
        // comparisons such as clWhite32 or the gradient rows can hold.
        ChangeSettings([](TSettings& s) { s.SmoothEdges = false; });
        holder_.resize(400, 300);
        // The page has the holder's size, so any item placed inside the holder reads page pixels
        // within range.
        page_.SetSize(400, 300);
        page_.Clear(PageColor);
    }
    // Item at (10, 5) in the holder, over the page copy, 500-pixel template (12 -> 12 pixels).
    template <typename TItem>
    void Place(TItem& item, int width, int height) {
        item.setGeometry(10, 5, width, height);
        // The callback captures the fixture, so it stays valid only while the fixture lives; the
        // gauges are test locals and are destroyed first.
        item.SetPageBackground([this] { return &page_; });
        item.Model().SetTemplateHeight(500);
    }
    QWidget holder_;
    TBitmap32 page_;
};

// The item's bitmap is as large as its geometry (asserted in the shading test), so x and y are
// item-local coordinates.
TColor32 At(const TMonItemView& item, int x, int y) { return item.Bitmap().Pixel(x, y); }

// ---- Bar gauge -------------------------------------------------------------------------------

TEST(GaugeBarLayout, BarEndFollowsTheValueBetweenTheBounds) {
    struct TCase {
        double Position, Min, Max;
        bool HasBar;
        int BarEnd;
    };
    // width 100: the bar spans columns 2 .. 1 + round(f x 97).
    const TCase cases[] = {
        {50, 0, 100, true, 1 + 48},   // 48.5 to the even neighbour
        {100, 0, 100, true, 98},
        {1, 0, 100, true, 2},         // 0.97 -> 1
        {0, 0, 100, false, 1},        // at Min nothing is filled
        {150, 0, 100, true, 98},      // a value beyond Max (bounds moved after it) stays inside
        {-20, 0, 100, false, 1},
        {5, 5, 5, false, 1},          // Min = Max: no bar
        {-5, -10, 10, true, 1 + 24},  // 24.25
        {NAN, 0, 100, false, 1},
    };
    // The expected BarEnd values follow 1 + round(f x 97) with f the clamped fraction: 50 gives
    // 48.5, which rounds to 48, and -5 in -10..10 gives 0.25 x 97 = 24.25, which rounds to 24.
    // Empty cases (at or below Min, Min = Max, NaN) report BarEnd 1.
    for (const TCase& c : cases) {
        const TGaugeBarLayout layout = GaugeBarLayout(c.Position, c.Min, c.Max, 100, 60, 0, 12, 10);
        EXPECT_EQ(layout.HasBar, c.HasBar) << c.Position << " in " << c.Min << ".." << c.Max;
        EXPECT_EQ(layout.BarEnd, c.BarEnd) << c.Position << " in " << c.Min << ".." << c.Max;
    }
}

// The bounds of two gauges side by side once read "24104" + "0" as "241040": each bound sits
// half a character in from its edge, and a narrow gauge lowers their font until both fit with a
// character between them. Ten pixels a character at height 10, in proportion at other heights.
TEST(GaugeBoundsLayout, BoundsKeepHalfACharacterFromTheEdgesAndACharacterBetween) {
    // Fake measurer: each byte is as wide as the font height, so at height 10 "24104" takes 50
    // pixels.
    const auto ink = [](const std::string& text, int height) { return int(text.size()) * height; };
    const struct {
        const char *Min, *Max;
        int Width, Height, MinX, MaxX;
    } cases[] = {
        {"0", "24104", 100, 10, 5, 45},
        {"0.00", "100.00", 60, 4, 2, 34}, // at 5: 20 + 5 + 30 + 2 x 3 = 61
        {"0", "100", 200, 10, 5, 165},
    };
    for (const auto& c : cases) {
        // 10 is the starting font height; the function may only lower it.
        const TGaugeBoundsLayout layout = GaugeBoundsLayout(c.Min, c.Max, c.Width, 10, ink);
        EXPECT_EQ(layout.FontHeight, c.Height) << c.Max;
        EXPECT_EQ(layout.MinX, c.MinX) << c.Max;
        EXPECT_EQ(layout.MaxX, c.MaxX) << c.Max;
        const int character = ink("0", layout.FontHeight);
        // Gap between the end of the minimum caption and the start of the maximum within one
        // gauge.
        EXPECT_GE(layout.MaxX - (layout.MinX + ink(c.Min, layout.FontHeight)), character) << c.Max;
        // This gauge's maximum and the minimum of the same gauge to its right.
        EXPECT_GE(c.Width - (layout.MaxX + ink(c.Max, layout.FontHeight)) + layout.MinX, character) << c.Max;
    }
}

TEST(GaugeBarLayout, RowsBetweenTitleAndBoundCaptions) {
    // height 60, two title lines of 12, captions of 10.
    const TGaugeBarLayout layout = GaugeBarLayout(50, 0, 100, 100, 60, 2, 12, 10);
    // TitleHeight is 2 x 12. The outline starts one row below it, and captions sit at 60 - 10 - 1
    // = 49, the outline's bottom row; the bar fill stops two rows above that, and OutlineRight is
    // width - 1.
    EXPECT_EQ(layout.TitleHeight, 24);
    EXPECT_EQ(layout.BarTop, 25);
    EXPECT_EQ(layout.BarBottom, 47);
    EXPECT_EQ(layout.OutlineTop, 25);
    EXPECT_EQ(layout.OutlineBottom, 49);
    EXPECT_EQ(layout.OutlineRight, 99);
    EXPECT_EQ(layout.MinMaxY, 49);
    EXPECT_EQ(layout.PosTextY, 31); // bar area 60 - 24 - 10 = 26: 13 + 24 - 6
}

TEST(GaugeColors, ShadesOfTheColourOrGreysWhenDisabled) {
    // Each of the six severity colours is checked; shading is relative to the colour, while
    // disabled greys ignore it.
    for (int severity = 1; severity <= 6; ++severity) {
        const TColor color = SeverityColor(severity);
        const TGaugeColors colors = GaugeColors(color, true);
        EXPECT_EQ(colors.Top, ShiftLightness(color, -20)) << severity;
        EXPECT_EQ(colors.Bottom, ShiftLightness(color, -70)) << severity;
        EXPECT_EQ(colors.Outline, ShiftLightness(color, 30)) << severity;
        const TGaugeColors grey = GaugeColors(color, false);
        EXPECT_EQ(grey.Top, TColor(0x656565));
        // A grey means equal red, green and blue channels.
        for (TColor c : {grey.Top, grey.Bottom, grey.Outline})
            EXPECT_TRUE(RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c)) << std::hex << c;
    }
}

TEST(MonGaugeModel, PositionIsLimitedToTheBounds) {
    struct TCase {
        double Min, Max, Value, Stored;
    };
    // Both models clamp the stored position into [Min, Max]; with Min = Max = 10, a value of 3 is
    // stored as 10.
    const TCase cases[] = {{0, 100, 150, 100}, {0, 100, -3, 0}, {0, 100, 42.5, 42.5}, {10, 10, 3, 10}};
    for (const TCase& c : cases) {
        TMonGaugeModel gauge;
        gauge.SetMin(c.Min);
        gauge.SetMax(c.Max);
        gauge.SetPosition(c.Value);
        EXPECT_EQ(gauge.Position(), c.Stored) << c.Value;
        TMonGauge2Model needle;
        needle.SetMin(c.Min);
        needle.SetMax(c.Max);
        needle.SetPosition(c.Value);
        EXPECT_EQ(needle.Position(), c.Stored) << c.Value;
    }
    TMonGaugeModel fresh;
    // Fresh models differ: the bar starts at 20 and the needle at 0.
    EXPECT_EQ(fresh.Props().Position, 20);
    EXPECT_EQ(TMonGauge2Model().Props().Position, 0);
}

TEST_F(MonGaugeTest, BarShadesFromTopToBottomOverThePage) {
    TMonGauge gauge(&holder_);
    Place(gauge, 120, 60);
    // NoPaint stops the following setters from repainting, so the one explicit Paint renders the
    // final state.
    gauge.Model().SetNoPaint(true);
    gauge.Model().SetEnabled(true);
    gauge.Model().SetColor(SeverityColor(3));
    gauge.Model().SetPosition(60);
    gauge.Paint();
    ASSERT_EQ(gauge.Bitmap().Width(), 120);
    ASSERT_EQ(gauge.Bitmap().Height(), 60);
    const TGaugeBarLayout& l = gauge.Layout();
    const TGaugeColors colors = GaugeColors(SeverityColor(3), true);
    const int steps = l.BarBottom - l.BarTop;
    ASSERT_GT(steps, 2);
    // Row y takes gradient step y - BarTop of BarBottom - BarTop steps, so the first filled row is
    // Top and the last is Bottom.
    for (int y = l.BarTop + 1; y <= l.BarBottom; ++y)
        EXPECT_EQ(At(gauge, l.BarLeft, y), Color32(GradientColor(colors.Top, colors.Bottom, steps, y - l.BarTop)))
            << y;
    EXPECT_EQ(At(gauge, l.BarLeft, l.BarTop + 1), Color32(colors.Top));
    EXPECT_EQ(At(gauge, l.BarLeft, l.BarBottom), Color32(colors.Bottom));
    // Outline, the empty part of the bar shows the page, and so does the title row.
    EXPECT_EQ(At(gauge, l.OutlineLeft, l.BarTop + 3), Color32(colors.Outline));
    EXPECT_EQ(At(gauge, l.OutlineRight - 1, l.BarTop + 3), Color32(colors.Outline));
    // Two columns past BarEnd lies the unfilled part inside the outline, which shows the page.
    EXPECT_EQ(At(gauge, l.BarEnd + 2, l.BarTop + 1), PageColor);
    EXPECT_EQ(At(gauge, 0, 0), PageColor);
}

TEST_F(MonGaugeTest, DisabledOrBoundlessGauges) {
    TMonGauge gauge(&holder_);
    Place(gauge, 120, 60);
    gauge.Model().SetColor(clRed);
    gauge.Model().SetPosition(100);
    gauge.Paint(); // disabled by default
    const TGaugeBarLayout l = gauge.Layout();
    // Channels are pulled from the 32-bit pixel by shifts: every filled row must be grey while the
    // model is disabled.
    for (int y = l.BarTop + 1; y <= l.BarBottom; ++y) {
        const TColor32 c = At(gauge, l.BarLeft + 5, y);
        EXPECT_TRUE((c >> 16 & 0xFF) == (c >> 8 & 0xFF) && (c >> 8 & 0xFF) == (c & 0xFF)) << std::hex << c;
    }
    gauge.Model().SetEnabled(true);
    gauge.Model().SetMax(0);
    gauge.Model().SetMin(0);
    gauge.Paint();
    EXPECT_FALSE(gauge.Layout().HasBar);
    // With no bar, the inside of the outline shows the page, yet the outline column is still drawn
    // in the enabled outline shade.
    EXPECT_EQ(At(gauge, gauge.Layout().BarLeft + 5, gauge.Layout().BarTop + 2), PageColor);
    EXPECT_EQ(At(gauge, gauge.Layout().OutlineLeft, gauge.Layout().BarTop + 2),
              Color32(GaugeColors(clRed, true).Outline));
}

// Scans rows [top, bottom) of the whole width for any pure white pixel; gauge texts here are drawn
// in white.
bool RowsHaveWhite(const TMonItemView& item, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < item.Bitmap().Width(); ++x)
            if (At(item, x, y) == clWhite32)
                return true;
    return false;
}

TEST_F(MonGaugeTest, TitleLinesStackFromTheTop) {
    TMonGauge gauge(&holder_);
    Place(gauge, 160, 100);
    gauge.Model().SetText({"Alpha", "Beta", "Gamma"});
    gauge.Paint();
    // The title area is split into three equal bands, and each band must hold ink from its own
    // line.
    const int hT = gauge.Layout().TitleHeight / 3;
    ASSERT_GT(hT, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(RowsHaveWhite(gauge, k * hT, (k + 1) * hT)) << k;
    // Bound captions sit under the outline; the value text is empty.
    EXPECT_TRUE(RowsHaveWhite(gauge, gauge.Layout().MinMaxY, 100));
    // Between the outline rows there is no white because no position text was set.
    EXPECT_FALSE(RowsHaveWhite(gauge, gauge.Layout().OutlineTop + 1, gauge.Layout().OutlineBottom - 1));
}

TEST_F(MonGaugeTest, WritesPaintAtOnceUnlessNoPaint) {
    TMonGauge gauge(&holder_);
    Place(gauge, 120, 60);
    gauge.Model().SetEnabled(true);
    const int barEnd = gauge.Layout().BarEnd;
    gauge.Model().SetPosition(90);
    // With NoPaint off, SetPosition repaints at once: at width 120 the default 20 gives BarEnd 1 +
    // round(23.4) = 24, and 90 gives 1 + round(105.3) = 106.
    EXPECT_GT(gauge.Layout().BarEnd, barEnd);
    gauge.Model().SetNoPaint(true);
    gauge.Model().SetPosition(10);
    EXPECT_GT(gauge.Layout().BarEnd, 90); // unchanged until the next paint
    gauge.Paint();
    // Position 10 gives 1 + round(11.7) = 13.
    EXPECT_LT(gauge.Layout().BarEnd, 20);
}

TEST_F(MonGaugeTest, ValuesFromAnotherThreadPaintInTheGuiThread) {
    TMonGauge gauge(&holder_);
    Place(gauge, 120, 60);
    gauge.Model().SetEnabled(true);
    // Painted on the GUI thread, so BarEnd starts at 1.
    gauge.Model().SetPosition(0);
    std::thread writer([&] {
        // 101 setter calls from a non-GUI thread; none of them may render directly.
        for (int i = 0; i <= 100; ++i)
            gauge.Model().SetPosition(i);
    });
    writer.join();
    EXPECT_EQ(gauge.Layout().BarEnd, 1); // nothing rendered off the GUI thread
    // The queued paint runs here and uses the last value, 100: at width 120 the full bar ends at 1
    // + 117 = 118, as 98 is 1 + 97 at width 100.
    QCoreApplication::processEvents();
    EXPECT_EQ(gauge.Layout().BarEnd, 118);
}

// ---- Needle gauge ----------------------------------------------------------------------------

TEST(NeedleAngle, FromLeftOverTopToRight) {
    struct TCase {
        double Position, Min, Max, Angle;
    };
    // The angle runs linearly from -180 at Min to 0 at Max, so 25 in 0..100 gives -135 and -5 in
    // -10..0 gives -90; out-of-range, inverted, empty and NaN inputs all give -180.
    const TCase cases[] = {
        {0, 0, 100, -180}, {50, 0, 100, -90}, {100, 0, 100, 0},   {25, 0, 100, -135},
        {-10, 0, 100, -180}, {110, 0, 100, -180}, // outside the bounds: at the left
        {5, 5, 5, -180},    {5, 10, 0, -180},     // no scale
        {-5, -10, 0, -90},  {NAN, 0, 100, -180},
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(NeedleAngle(c.Position, c.Min, c.Max), c.Angle) << c.Position;
}

TEST(NeedleDial, GeometryAndRoom) {
    // Arguments: width 200, height 120, one title line, text height 12.
    const TNeedleDial dial = NeedleDial(200, 120, 1, 12);
    EXPECT_EQ(dial.L, 16);
    EXPECT_DOUBLE_EQ(dial.Rx, 98);
    // The centre sits the needle's half base (4) above the value's row (120 - 16 + 3).
    EXPECT_DOUBLE_EQ(dial.Cy, 103);
    EXPECT_DOUBLE_EQ(dial.Ry, 103 - 1 - 16);
    EXPECT_DOUBLE_EQ(dial.Cx, 99.5);
    EXPECT_TRUE(dial.Room);
    // Room while the centre is at least 4 below the title lines.
    EXPECT_TRUE(NeedleDial(100, 40, 0, 12).Room);  // 24
    EXPECT_TRUE(NeedleDial(100, 36, 1, 12).Room);  // 4
    EXPECT_FALSE(NeedleDial(100, 35, 1, 12).Room); // 3
}

TEST(NeedleDial, PointsOnTheHalfEllipse) {
    const TNeedleDial dial = NeedleDial(200, 120, 0, 12); // rx 98, ry 102, centre (99.5, 103)
    struct TCase {
        double Angle;
        double X, Y;
        int Dx, Dy;
    };
    const TCase cases[] = {
        {-180, 1.5, 103, -98, 0},
        {-90, 99.5, 1, 0, -102},
        {0, 197.5, 103, 98, 0},
    };
    // X and Y follow Cx + Rx cos(angle) and Cy + Ry sin(angle): at -90, X = 99.5 and Y = 103 - 102
    // = 1; Dx and Dy are the integer offsets from the centre.
    for (const TCase& c : cases) {
        const std::optional<TDialPoint> p = DialPoint(dial, c.Angle);
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->X, c.X) << c.Angle;
        EXPECT_DOUBLE_EQ(p->Y, c.Y) << c.Angle;
        EXPECT_EQ(p->Dx, c.Dx) << c.Angle;
        EXPECT_EQ(p->Dy, c.Dy) << c.Angle;
    }
    TNeedleDial flat = dial;
    // A zero horizontal radius gives neither a dial point nor a needle.
    flat.Rx = 0;
    EXPECT_FALSE(DialPoint(flat, -90));
    EXPECT_FALSE(NeedlePolygon(flat, -90, 4, 120));
}

TEST(NeedleDial, NeedleTriangle) {
    const TNeedleDial dial = NeedleDial(200, 120, 0, 12);
    // Pointing left: base corners above and below the centre, tip 0.89 of the way out.
    const auto left = NeedlePolygon(dial, -180, 200, 120);
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)[0], QPoint(100, 99));
    EXPECT_EQ((*left)[1], QPoint(100, 107));
    EXPECT_EQ((*left)[2], QPoint(12, 103));
    const auto up = NeedlePolygon(dial, -90, 200, 120);
    ASSERT_TRUE(up);
    EXPECT_EQ((*up)[0], QPoint(104, 103));
    EXPECT_EQ((*up)[1], QPoint(95, 103));
    EXPECT_EQ((*up)[2], QPoint(100, 12));
}

// Colour of the pixel halfway along the needle.
TColor32 NeedleMiddle(const TMonGauge2& gauge, double angle) {
    // Corners 0 and 1 are the needle's base and corner 2 its tip; the sampled point is halfway
    // from the base midpoint to the tip, floored to a pixel.
    const auto corners = NeedlePolygon(gauge.Dial(), angle, gauge.width(), gauge.height());
    const QPointF base = (QPointF((*corners)[0]) + QPointF((*corners)[1])) / 2;
    const QPointF middle = base + (QPointF((*corners)[2]) - base) / 2;
    return At(gauge, int(std::floor(middle.x())), int(std::floor(middle.y())));
}

TEST_F(MonGaugeTest, NeedlePointsAtTheValue) {
    TMonGauge2 gauge(&holder_);
    Place(gauge, 200, 120);
    gauge.Model().SetEnabled(true);
    gauge.Model().SetColor(clRed);
    struct TCase {
        double Position;
        double Angle;
    };
    // At each position only the needle's own direction is red, so a needle drawn at a wrong angle
    // fails one of the other two checks.
    for (const TCase& c : {TCase{0, -180}, TCase{50, -90}, TCase{100, 0}}) {
        gauge.Model().SetPosition(c.Position);
        ASSERT_TRUE(gauge.Dial().Room);
        EXPECT_EQ(NeedleMiddle(gauge, c.Angle), Color32(clRed)) << c.Position;
        for (double other : {-180.0, -90.0, 0.0}) {
            if (other != c.Angle) {
                EXPECT_NE(NeedleMiddle(gauge, other), Color32(clRed)) << c.Position << " at " << other;
            }
        }
    }
    gauge.Model().SetEnabled(false);
    EXPECT_EQ(NeedleMiddle(gauge, 0), 0xFF7F7F7Fu);
    // The end ticks are white and reach the rim.
    EXPECT_EQ(At(gauge, 3, 103), clWhite32);
    EXPECT_EQ(At(gauge, 196, 103), clWhite32);
}

TEST_F(MonGaugeTest, NeedleGaugeTooSmallShowsOnlyItsTexts) {
    TMonGauge2 gauge(&holder_);
    // Height 35 is the no-room case of the dial test, so no dial or needle is drawn.
    Place(gauge, 100, 35);
    gauge.Model().SetEnabled(true);
    gauge.Model().SetColor(clRed);
    gauge.Model().SetText({"Disk"});
    gauge.Model().SetPosText("75 %");
    ASSERT_FALSE(gauge.Dial().Room);
    bool red = false;
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 100; ++x)
            red = red || At(gauge, x, y) == Color32(clRed);
    EXPECT_FALSE(red);
    EXPECT_TRUE(RowsHaveWhite(gauge, 0, gauge.Dial().L - 4));     // title
    EXPECT_TRUE(RowsHaveWhite(gauge, 35 - gauge.Dial().L + 3, 35)); // value text
}

TEST_F(MonGaugeTest, HiddenItemsDoNotPaint) {
    TMonGauge2 gauge(&holder_);
    Place(gauge, 100, 60);
    gauge.hide();
    // The setter repaints only a visible item, so the bitmap of a hidden one stays empty.
    gauge.Model().SetPosition(50);
    EXPECT_TRUE(gauge.Bitmap().Empty());
}

} // namespace
} // namespace zt
