// Bezier paths, ellipses, pies and outside fills of the widgets' bitmap.
#include "console/widgets/draw/Bitmap32Ex.h"
#include "console/widgets/draw/MonPaintBox.h"
#include "tests/ui/QtTestApp.h"
#include "tests/widgets/BitmapTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numbers>

namespace zt {
namespace {

// Two distinct colours, so counting Back pixels tells how many a drawing left untouched.
constexpr TColor32 Back = 0xFF000000, Ink = 0xFF00FF00;

// Each test gets a 40x30 TBitmap32Ex cleared to Back; 40 * 30 below is that whole area.
class Bitmap32ExTest : public test::ClearedBitmapTest<TBitmap32Ex, 40, 30, Back> {};

// Counts include the start point appended by hand, and the rest come in threes. So 4 is a segment
// kept whole, 7 one split into two pieces and 13 four pieces. The case right of the 40-wide clip
// rectangle stays at 4.
TEST(FlattenBezier, PointCountsOfOneSegment) {
    const struct {
        const char* name;
        TFixedPoint p0, p1, p2, p3;
        size_t count;
    } cases[] = {
        {"straight", FixedPoint(0, 0), FixedPoint(0, 0), FixedPoint(10, 10), FixedPoint(10, 10), 4},
        {"within tolerance: one split", FixedPoint(0, 0), FixedPoint(2, 0), FixedPoint(4, 2), FixedPoint(4, 4), 7},
        {"20 pixels of control polygon", FixedPoint(0, 0), FixedPoint(20, 0), FixedPoint(20, 0),
         FixedPoint(20, 0), 13},
        {"beyond the clip rectangle's right", FixedPoint(50, 0), FixedPoint(60, 30), FixedPoint(90, 0),
         FixedPoint(99, 9), 4},
    };
    // The clip rectangle is state that the flatten functions share across calls, so it is cleared
    // again at the end for the tests that follow.
    SetFlattenClipRect({0, 0, Fixed(40), Fixed(40)});
    for (const auto& c : cases) {
        ResetFlattenBuffer();
        AppendFlattenPoint(c.p0);
        FlattenBezier(c.p0, c.p1, c.p2, c.p3);
        EXPECT_EQ(FlattenBufferCount(), c.count) << c.name;
        EXPECT_EQ(FlattenBufferPoints()[FlattenBufferCount() - 1], c.p3) << c.name;
    }
    SetFlattenClipRect({});
}

TEST(FlattenBezier, BufferGrowsBy512WhenHalfFull) {
    // Shrinking first makes the test start from the first 512-point block; shrinking at the end
    // leaves the buffer small for other tests.
    ShrinkFlattenBuffer();
    SetFlattenClipRect({});
    ResetFlattenBuffer();
    AppendFlattenPoint(FixedPoint(0, 0));
    FlattenBezier(FixedPoint(0, 0), FixedPoint(0, 100), FixedPoint(100, 100), FixedPoint(100, 0));
    EXPECT_EQ(FlattenBufferCapacity(), 512u); // a small curve fits the first 512 points

    ResetFlattenBuffer();
    AppendFlattenPoint(FixedPoint(0, 0));
    FlattenBezier(FixedPoint(0, 0), FixedPoint(0, 30000), FixedPoint(30000, 30000), FixedPoint(30000, 0));
    const size_t count = FlattenBufferCount(), capacity = FlattenBufferCapacity();
    EXPECT_GT(count, 1000u);
    EXPECT_EQ(capacity % 512, 0u);
    // Growing whenever half full keeps capacity near twice the count: with 1000 points the
    // capacity must exceed 1984.
    EXPECT_GT(capacity, 2 * count - 16); // grown while half full, not when full
    EXPECT_LE(capacity, 2 * count + 1024);
    // One start point plus whole groups of three, as in the cases above.
    EXPECT_EQ((count - 1) % 3, 0u);
    ShrinkFlattenBuffer();
}

TEST_F(Bitmap32ExTest, BezierPathOfWrongLengthDrawsNothing) {
    const TArrayOfFixedPoint five{FixedPoint(1, 1), FixedPoint(30, 1), FixedPoint(30, 20), FixedPoint(1, 20),
                                  FixedPoint(1, 1)};
    bitmap.DrawBezierPath(five, Ink, pfAlternate, true, dfFill);
    // Paths of five points and of one point must both leave every pixel Back.
    bitmap.DrawBezierPath({FixedPoint(3, 3)}, Ink, pfAlternate, true, dfFill);
    EXPECT_EQ(Count(Back), 40 * 30);
}

TEST_F(Bitmap32ExTest, EllipseBeyondTheRightEdgeLeavesTheFlattenBufferAlone) {
    ResetFlattenBuffer();
    AppendFlattenPoint(FixedPoint(7, 7));
    // The ellipse starts at x 41, past the 40-pixel width, so nothing is flattened: the buffer
    // still holds only the point appended before.
    bitmap.DrawEllipse({Fixed(41), Fixed(-5), Fixed(80), Fixed(50)}, Ink, dfFill | dfAntialiased);
    EXPECT_EQ(FlattenBufferCount(), 1u);
    EXPECT_EQ(FlattenBufferPoints()[0], FixedPoint(7, 7));
    EXPECT_EQ(Count(Back), 40 * 30);
}

TEST_F(Bitmap32ExTest, EllipseFillsAroundItsCentre) {
    // 13 points are the start plus four quarter arcs of three. The rectangle from (4,4) to (36,26)
    // has its centre at (20,15), so the path starts at the left middle (4,15), passes the top
    // (20,4) and bottom (20,26), and closes on its start.
    const TArrayOfFixedPoint path = EllipsePath({Fixed(4), Fixed(4), Fixed(36), Fixed(26)});
    ASSERT_EQ(path.size(), 13u);
    EXPECT_EQ(path.front(), FixedPoint(4, 15));
    EXPECT_EQ(path[3], FixedPoint(20, 4));
    EXPECT_EQ(path[9], FixedPoint(20, 26));
    EXPECT_EQ(path.back(), path.front());
    bitmap.DrawEllipse({Fixed(4), Fixed(4), Fixed(36), Fixed(26)}, Ink, dfFill);
    EXPECT_EQ(bitmap.Pixel(20, 15), Ink);
    EXPECT_EQ(bitmap.Pixel(5, 5), Back);   // corners stay empty
    EXPECT_EQ(bitmap.Pixel(35, 25), Back);
    // Columns 2 and 37 lie just outside the left edge at 4 and the right edge at 36.
    EXPECT_EQ(bitmap.Pixel(2, 15), Back);
    EXPECT_EQ(bitmap.Pixel(37, 15), Back);
}

TEST_F(Bitmap32ExTest, FillOutsideRectLeavesTheInsideUntouched) {
    for (int flags : {dfFill, dfFill | dfAntialiased}) {
        bitmap.Clear(Back);
        // QRect(5,6,20,10) covers x 5..24 and y 6..15, so (24,15) is its last inside pixel and
        // (25,15) the first outside. Its 200 pixels stay Back and the other 1000 turn Ink, with or
        // without antialiasing.
        bitmap.DrawOutsideIntRect(QRect(5, 6, 20, 10), Ink, flags);
        EXPECT_EQ(Count(Back), 20 * 10) << flags;
        EXPECT_EQ(Count(Ink), 40 * 30 - 200) << flags;
        EXPECT_EQ(bitmap.Pixel(5, 6), Back);
        EXPECT_EQ(bitmap.Pixel(24, 15), Back);
        EXPECT_EQ(bitmap.Pixel(25, 15), Ink);
        EXPECT_EQ(bitmap.Pixel(0, 0), Ink);
        EXPECT_EQ(bitmap.Pixel(39, 29), Ink);
    }
}

TEST(PiePath, HalfTurnIsTwoQuarterPiecesClosedToTheCentre) {
    const TFixedPoint centre = FixedPoint(20, 20);
    // The start point (10,20) at angle pi, then two quarter arcs of three points ending at
    // (30,20). Then a straight line to the centre, written as a cubic whose control points sit on
    // its two ends.
    const TArrayOfFixedPoint path = PiePath(centre, Fixed(10), Fixed(10), std::numbers::pi, 0);
    ASSERT_EQ(path.size(), 1u + 3 * 2 + 3);
    EXPECT_EQ(path[0], FixedPoint(10, 20));
    EXPECT_EQ(path[3], FixedPoint(20, 10)); // y points down: angle pi/2 is above the centre
    EXPECT_EQ(path[6], FixedPoint(30, 20));
    EXPECT_EQ(path[7], path[6]);
    EXPECT_EQ(path[8], centre);
    EXPECT_EQ(path[9], centre);
}

TEST(PiePath, ArcPiecesAndTinyArcs) {
    const struct {
        double start, end;
        size_t points;
    } cases[] = {{std::numbers::pi / 2, 0, 4},      {2 * std::numbers::pi, 0, 13}, {1.0, 0.2, 4},
                 {0, std::numbers::pi, 7},          {0, 0, 0},                     {0.0, 1e-9, 0}};
    for (const auto& c : cases) {
        TArrayOfFixedPoint path;
        ArcToBeziers(FixedPoint(20, 20), Fixed(10), Fixed(5), c.start, c.end, path);
        EXPECT_EQ(path.size(), c.points) << c.start << " " << c.end;
        if (!path.empty()) {
            // y points down, so the end lies at centre y minus ry times sin(end).
            const double ex = 20 + 10 * std::cos(c.end), ey = 20 - 5 * std::sin(c.end);
            EXPECT_NEAR(FloatFromFixed(path.back().X), ex, 1e-4);
            EXPECT_NEAR(FloatFromFixed(path.back().Y), ey, 1e-4);
        }
    }
    // Radii of raw 1, not Fixed(1), over 0.1 rad yield no pie path at all.
    EXPECT_TRUE(PiePath(FixedPoint(20, 20), 1, 1, 0.1, 0).empty());
}

TEST_F(Bitmap32ExTest, PieFromPiToZeroFillsTheUpperHalf) {
    // With radius 10 around (20,20), (20,15) and (14,18) lie inside the upper half, (20,22) below
    // the centre and (20,8) beyond the radius.
    bitmap.DrawPie(FixedPoint(20, 20), Fixed(10), Fixed(10), std::numbers::pi, 0, Ink, dfFill);
    EXPECT_EQ(bitmap.Pixel(20, 15), Ink);
    EXPECT_EQ(bitmap.Pixel(14, 18), Ink);
    EXPECT_EQ(bitmap.Pixel(20, 22), Back);
    EXPECT_EQ(bitmap.Pixel(20, 8), Back);
}

TEST_F(Bitmap32ExTest, DrawPolygonAtOriginShiftsByTheOrigin) {
    bitmap.OriginX = 5;
    bitmap.OriginY = 3;
    const TArrayOfFixedPoint square{FixedPoint(5, 3), FixedPoint(9, 3), FixedPoint(9, 7), FixedPoint(5, 7)};
    const TArrayOfFixedPoint copy = square;
    // The origin is subtracted, so the square (5,3)–(9,7) lands at (0,0)–(4,4). The fill uses
    // pixel edges, giving 4x4 = 16 pixels without (4,4), and the caller's array stays unchanged.
    bitmap.DrawPolygonAtOrigin(square, Ink, pfAlternate, true, dfFill);
    EXPECT_EQ(square, copy);
    EXPECT_EQ(Count(Ink), 16);
    EXPECT_EQ(bitmap.Pixel(0, 0), Ink);
    EXPECT_EQ(bitmap.Pixel(3, 3), Ink);
    EXPECT_EQ(bitmap.Pixel(4, 4), Back);
}

TEST_F(Bitmap32ExTest, FlagTable) {
    const TArrayOfFixedPoint square{FixedPoint(2, 2), FixedPoint(8, 2), FixedPoint(8, 6), FixedPoint(2, 6)};
    // Plain closed polyline: the ring of pixels named by the corners.
    bitmap.DrawPolygon(square, Ink, pfAlternate, true, 0);
    // The outline through corners (2,2) and (8,6) covers a ring 7 pixels wide and 5 high: 2 * (7 +
    // 5) - 4 = 20 pixels.
    EXPECT_EQ(Count(Ink), 2 * (7 + 5) - 4);
    EXPECT_EQ(bitmap.Pixel(8, 6), Ink);
    EXPECT_EQ(bitmap.Pixel(5, 4), Back);
    // Open: the closing side stays empty.
    bitmap.Clear(Back);
    bitmap.DrawPolygon(square, Ink, pfAlternate, false, 0);
    EXPECT_EQ(bitmap.Pixel(2, 4), Back);
    // Plain fill: pixel edges.
    bitmap.Clear(Back);
    bitmap.DrawPolygon(square, Ink, pfAlternate, true, dfFill);
    // A plain fill runs along pixel edges, giving 6 by 4 = 24 pixels.
    EXPECT_EQ(Count(Ink), 24);
    // Fill with an antialiased outline through the corner pixels' centres.
    bitmap.Clear(Back);
    bitmap.DrawPolygon(square, Ink, pfAlternate, true, dfFillAndOutline);
    // The outline runs through the corner pixels' centres, so column 8 and row 6 are inked, but
    // column 10 is not.
    EXPECT_EQ(bitmap.Pixel(5, 4), Ink);
    EXPECT_EQ(bitmap.Pixel(8, 4), Ink);
    EXPECT_EQ(bitmap.Pixel(5, 6), Ink);
    EXPECT_EQ(bitmap.Pixel(10, 4), Back);
}

TEST(MonPaintBox, ColourCoversTheBufferAndChildrenAreKept) {
    TMonPaintBox box;
    box.resize(30, 20);
    EXPECT_EQ(box.Color(), clNone);
    EXPECT_FALSE(box.MouseOver());
    box.OnPaintBuffer = [](TBitmap32& buffer) { buffer.FillRectS(0, 0, 10, 10, 0xFF0000FF); };
    QImage shown = box.grab().toImage();
    EXPECT_EQ(shown.pixel(2, 2), 0xFF0000FFu);
    // Once a colour is set, the grab shows it both at (2,2), where the callback drew its square,
    // and at the far corner (29,19).
    box.SetColor(clRed);
    shown = box.grab().toImage();
    EXPECT_EQ(shown.pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(shown.pixel(29, 19), 0xFFFF0000u);
    QWidget child(&box);
    EXPECT_EQ(child.parentWidget(), &box);
}

TEST(Bitmap32ExKeptEllipses, MatchTheEllipseDrawnAnew) {
    // A tank's ellipses come from masks kept per size; the same ellipse flattened and filled
    // anew, at every place and with every clip, may differ only by blends' rounding.
    const struct {
        const char* name;
        QRect rect;
        int flags;
        QRect clip;
    } cases[] = {
        {"antialiased fill", {6, 5, 30, 12}, dfAntialiased | dfSubPixel | dfFill, {0, 0, 60, 40}},
        {"the same fill moved down", {6, 19, 30, 12}, dfAntialiased | dfSubPixel | dfFill, {0, 0, 60, 40}},
        {"antialiased outline", {6, 5, 30, 12}, dfAntialiased | dfSubPixel, {0, 0, 60, 40}},
        {"outline moved right", {21, 25, 30, 12}, dfAntialiased | dfSubPixel, {0, 0, 60, 40}},
        {"outline through the clip", {6, 5, 30, 12}, dfAntialiased | dfSubPixel, {0, 0, 20, 40}},
        {"outline at the bitmap's edge", {0, 0, 30, 12}, dfAntialiased | dfSubPixel, {0, 0, 60, 40}},
        {"plain fill", {6, 5, 30, 12}, dfFill, {0, 0, 60, 40}},
    };
    for (const auto& c : cases) {
        TBitmap32Ex kept, anew;
        for (TBitmap32Ex* bitmap : {&kept, &anew}) {
            bitmap->SetSize(60, 40);
            // Both bitmaps get the same two-tone background, split at y 20, and the same clip. The
            // cases starting at y 19 and 25 therefore blend over the lower tone.
            bitmap->Clear(0xFF1E5A3C);
            bitmap->FillRectS(0, 20, 60, 40, 0xFFC8C8F0);
            bitmap->SetClipRect(c.clip);
        }
        // The right and bottom edges are left plus width and top plus height, not QRect::right()
        // and bottom(), which are one less.
        const TFixedRect rect{Fixed(c.rect.left()), Fixed(c.rect.top()), Fixed(c.rect.left() + c.rect.width()),
                              Fixed(c.rect.top() + c.rect.height())};
        kept.DrawEllipse(rect, 0xFFF0F0F0, c.flags);
        // The same rectangle is flattened through EllipsePath and drawn as a plain Bezier path
        // with the same flags.
        anew.DrawBezierPath(EllipsePath(rect), 0xFFF0F0F0, pfAlternate, true, c.flags);
        const test::TPictureDifference difference = test::ComparePictures(kept, anew, 0xFF1E5A3C, 0xFFC8C8F0);
        EXPECT_LE(difference.Largest, 2) << c.name;
        // Requiring more than 20 drawn pixels keeps two blank pictures from passing.
        EXPECT_GT(difference.Drawn, 20) << c.name;
    }
}

} // namespace
} // namespace zt
