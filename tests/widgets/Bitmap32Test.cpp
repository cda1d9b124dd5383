// The drawing conventions the widgets' geometry relies on, checked pixel by pixel.
#include "console/widgets/draw/Bitmap32.h"
#include "console/widgets/draw/TextWidth.h"
#include "tests/ui/QtTestApp.h"
#include "tests/widgets/BitmapTestUtil.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zt {
namespace {

constexpr TColor32 Back = 0xFF000000, Ink = 0xFFFF0000;

class Bitmap32Test : public test::ClearedBitmapTest<TBitmap32, 20, 20, Back> {};

TEST(Bitmap32Colours, TColorIsBlueGreenRed) {
    EXPECT_EQ(Color32(clRed), 0xFFFF0000u);
    EXPECT_EQ(Color32(clBlue), 0xFF0000FFu);
    EXPECT_EQ(Color32(RGBColor(0x12, 0x34, 0x56)), 0xFF123456u);
    EXPECT_EQ(Color32(clBtnFace), Color32(ColorToRGB(clBtnFace)));
}

TEST(Bitmap32Rounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double value;
        int rounded;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {7, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundPixel(c.value), c.rounded) << c.value;
    EXPECT_EQ(FixedFromFloat(1.5), 98304);
    EXPECT_EQ(FixedFromFloat(-0.25), -16384);
}

TEST_F(Bitmap32Test, FillRectLeavesTheRightColumnAndBottomRowUntouched) {
    bitmap.FillRectS(2, 3, 7, 9, Ink);
    EXPECT_EQ(Count(Ink), 5 * 6);
    EXPECT_EQ(bitmap.Pixel(2, 3), Ink);
    EXPECT_EQ(bitmap.Pixel(6, 8), Ink);
    for (int y = 3; y < 9; ++y)
        EXPECT_EQ(bitmap.Pixel(7, y), Back) << y;
    for (int x = 2; x < 7; ++x)
        EXPECT_EQ(bitmap.Pixel(x, 9), Back) << x;
}

TEST_F(Bitmap32Test, FrameRectExcludesTheRightAndBottomEdge) {
    bitmap.FrameRectS(2, 2, 6, 5, Ink);
    EXPECT_EQ(Count(Ink), 4 + 4 + 1 + 1);
    EXPECT_EQ(bitmap.Pixel(5, 4), Ink);
    EXPECT_EQ(bitmap.Pixel(6, 4), Back);
    EXPECT_EQ(bitmap.Pixel(5, 5), Back);
    EXPECT_EQ(bitmap.Pixel(3, 3), Back);
}

TEST_F(Bitmap32Test, LinesIncludeBothEnds) {
    const struct {
        int x1, y1, x2, y2, pixels;
    } cases[] = {{1, 1, 10, 1, 10}, {3, 12, 3, 2, 11}, {0, 0, 9, 9, 10}, {2, 2, 2, 2, 1}, {1, 15, 13, 18, 13}};
    for (const auto& c : cases) {
        bitmap.Clear(Back);
        bitmap.LineS(c.x1, c.y1, c.x2, c.y2, Ink);
        EXPECT_EQ(bitmap.Pixel(c.x1, c.y1), Ink);
        EXPECT_EQ(bitmap.Pixel(c.x2, c.y2), Ink);
        EXPECT_EQ(Count(Ink), c.pixels);
    }
    bitmap.Clear(Back);
    bitmap.HorzLineS(4, 7, 1, Ink);
    bitmap.VertLineS(10, 3, 5, Ink);
    EXPECT_EQ(Count(Ink), 4 + 3);
}

TEST_F(Bitmap32Test, AntialiasedLinesTakeIntegerCoordinatesAsPixelCentres) {
    bitmap.LineFS(2, 5, 12, 5, Ink);
    for (int x = 2; x <= 12; ++x)
        EXPECT_EQ(bitmap.Pixel(x, 5), Ink) << x; // whole pixels, not two half-covered rows
    EXPECT_EQ(bitmap.Pixel(7, 4), Back);
    EXPECT_EQ(bitmap.Pixel(7, 6), Back);
}

TEST_F(Bitmap32Test, FixedPointPolygonCoverage) {
    // A square on pixel edges covers whole pixels, aliased or antialiased.
    const TArrayOfFixedPoint square{FixedPoint(2, 2), FixedPoint(8, 2), FixedPoint(8, 6), FixedPoint(2, 6)};
    bitmap.PolygonTS(square, Ink, pfAlternate);
    EXPECT_EQ(Count(Ink), 24);
    bitmap.Clear(Back);
    bitmap.PolygonXS(square, Ink, pfAlternate);
    EXPECT_EQ(Count(Ink), 24);
    EXPECT_EQ(Count(Back), 400 - 24);
    // Half a pixel off: the border pixels are partly covered.
    bitmap.Clear(Back);
    const TArrayOfFixedPoint shifted{{FixedFromFloat(2.5), Fixed(2)}, {FixedFromFloat(8.5), Fixed(2)},
                                     {FixedFromFloat(8.5), Fixed(6)}, {FixedFromFloat(2.5), Fixed(6)}};
    bitmap.PolygonXS(shifted, Ink, pfAlternate);
    EXPECT_EQ(Count(Ink), 20);
    const TColor32 half = bitmap.Pixel(2, 3);
    EXPECT_NEAR(int(half >> 16 & 0xFF), 128, 3);
    EXPECT_EQ(half & 0xFFFF, 0u);
}

TEST_F(Bitmap32Test, FillRulesOfSelfOverlappingPolygons) {
    // Two overlapping squares as one polygon walk: the overlap is a hole only by the alternate rule.
    const TArrayOfArrayOfFixedPoint twice{
        {FixedPoint(2, 2), FixedPoint(10, 2), FixedPoint(10, 10), FixedPoint(2, 10)},
        {FixedPoint(6, 6), FixedPoint(14, 6), FixedPoint(14, 14), FixedPoint(6, 14)}};
    bitmap.PolyPolygonTS(twice, Ink, pfAlternate);
    EXPECT_EQ(bitmap.Pixel(8, 8), Back);
    EXPECT_EQ(Count(Ink), 2 * 64 - 2 * 16);
    bitmap.Clear(Back);
    bitmap.PolyPolygonTS(twice, Ink, pfWinding);
    EXPECT_EQ(bitmap.Pixel(8, 8), Ink);
    EXPECT_EQ(Count(Ink), 2 * 64 - 16);
}

TEST_F(Bitmap32Test, ClipRectBoundsEveryRoutine) {
    bitmap.SetClipRect(QRect(5, 5, 4, 4));
    bitmap.FillRectS(0, 0, 20, 20, Ink);
    bitmap.LineS(0, 0, 19, 19, 0xFF00FF00);
    bitmap.PolygonXS({FixedPoint(0, 0), FixedPoint(20, 0), FixedPoint(20, 20)}, 0xFF0000FF, pfAlternate);
    bitmap.RenderText(0, 0, "WWWW", 1, clWhite32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            if (!QRect(5, 5, 4, 4).contains(x, y)) {
                ASSERT_EQ(bitmap.Pixel(x, y), Back) << x << "," << y;
            }
        }
}

TEST_F(Bitmap32Test, StippleStepOfOneHalfGivesTwoPixelsPerColour) {
    bitmap.SetStipple({Ink, 0xFF0000FF});
    bitmap.StippleStep = 0.5;
    bitmap.HorzLineTSP(0, 0, 9);
    const TColor32 expected[] = {Ink, Ink, 0xFF0000FF, 0xFF0000FF, Ink, Ink, 0xFF0000FF, 0xFF0000FF, Ink, Ink};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(bitmap.Pixel(x, 0), expected[x]) << x;
    EXPECT_EQ(bitmap.Pixel(10, 0), Back);
}

TEST_F(Bitmap32Test, BinaryTextHasNoIntermediateShades) {
    bitmap.SetSize(120, 40);
    bitmap.Clear(Back);
    bitmap.Font.Height = 16; // a size the face draws binary (its own bitmaps)
    bitmap.RenderText(2, 2, "Agxy 42", 0, clWhite32);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const TColor32 p = bitmap.Pixel(x, y);
            ASSERT_TRUE(p == Back || p == clWhite32) << std::hex << p;
            inked += p == clWhite32;
        }
    EXPECT_GT(inked, 20);
}

TEST_F(Bitmap32Test, LevelOneTextIsAveragedFromTwiceTheSize) {
    bitmap.SetSize(120, 40);
    bitmap.Clear(Back);
    bitmap.Font.Height = 20;
    bitmap.RenderText(2, 2, "Agxy 42", 1, clWhite32);
    bool shaded = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const unsigned red = bitmap.Pixel(x, y) >> 16 & 0xFF;
            // Averages of four binary samples only.
            ASSERT_TRUE(red == 0 || red == 64 || red == 128 || red == 191 || red == 255) << red;
            shaded |= red > 0 && red < 255;
        }
    EXPECT_TRUE(shaded);
}

TEST_F(Bitmap32Test, OutlinedTextIsWhiteOverABlackRing) {
    bitmap.SetSize(60, 40);
    bitmap.Clear(0xFF0000FF);
    bitmap.Font.Height = 16;
    bitmap.RenderOutlinedText(5, 5, "I", 0);
    int white = 0, black = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const TColor32 p = bitmap.Pixel(x, y);
            white += p == clWhite32;
            black += p == clBlack32;
            if (p != clWhite32)
                continue;
            // Every white pixel's ring is white or black, never the background.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    ASSERT_NE(bitmap.Pixel(x + dx, y + dy), 0xFF0000FFu);
                }
        }
    EXPECT_GT(white, 5);
    EXPECT_GT(black, white);
}

TEST(Bitmap32OutlinedText, OneRingBlendMatchesEightBlackCopies) {
    // The ring is blended once where eight copies were blended in turn: only the rounding of
    // the steps between may differ, at antialiased edges, clipped or not.
    const struct {
        const char* name;
        int aaLevel;
        QRect clip;
    } cases[] = {
        {"binary", 0, {0, 0, 90, 40}},
        {"antialiased", 1, {0, 0, 90, 40}},
        {"antialiased, clipped through the text", 1, {12, 9, 30, 14}},
    };
    for (const auto& c : cases) {
        TBitmap32 one, eight;
        for (TBitmap32* bitmap : {&one, &eight}) {
            bitmap->SetSize(90, 40);
            bitmap->Clear(0xFF3C8AD2);
            bitmap->FillRectS(0, 20, 90, 40, 0xFFE0C020);
            bitmap->Font.Height = 20;
            bitmap->SetClipRect(c.clip);
        }
        one.RenderOutlinedText(4, 8, "12.5 %", c.aaLevel);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    eight.RenderText(4 + dx, 8 + dy, "12.5 %", c.aaLevel, clBlack32);
        eight.RenderText(4, 8, "12.5 %", c.aaLevel, clWhite32);
        const test::TPictureDifference difference = test::ComparePictures(one, eight, 0xFF3C8AD2, 0xFFE0C020);
        EXPECT_LE(difference.Largest, 2) << c.name;
        EXPECT_GT(difference.Drawn, 30) << c.name;
    }
}

TEST(Bitmap32Fonts, FontHeightIsTheCellHeight) {
    TBitmap32 bitmap;
    for (int height : {10, 16, 24, 40}) {
        bitmap.Font.Height = height;
        EXPECT_NEAR(bitmap.TextHeight("Xg"), height, 1) << height;
    }
}

// The size search's answer, for the faces the widgets use (a missing one falls back): the
// largest pixel size whose cell still fits the height.
TEST(Bitmap32Fonts, CellHeightTakesTheLargestPixelSizeThatFits) {
    for (const char* family : {"Tahoma", "Arial", "Courier New", "No Such Face"})
        for (bool bold : {false, true})
            for (int height = 1; height <= 48; ++height) {
                SCOPED_TRACE(std::string(family) + (bold ? " bold, " : ", ") + std::to_string(height));
                QFont font = FontForCellHeight(family, height, bold);
                const int size = font.pixelSize();
                if (size > 1)
                    EXPECT_LE(QFontMetrics(font).height(), height);
                font.setPixelSize(size + 1);
                if (size < height * 2)
                    EXPECT_GT(QFontMetrics(font).height(), height);
            }
}

// A value is drawn whole at every height a caption fit may come down to: each digit, point and
// per cent sign leaves ink when drawn alone, in both weights, with the binary level the small
// heights ask for. (The hinted Tahoma face drops the point at cells of 4, 5 and 7 pixels and in
// bold at 8; "2.30 of 100.00%" then read "230 of 100.0096".)
TEST(Bitmap32Fonts, EveryValueGlyphLeavesInkAtEveryHeight) {
    TBitmap32 bitmap;
    for (bool bold : {false, true})
        for (int height = 1; height <= 40; ++height)
            for (const char glyph : std::string(ValueGlyphs)) {
                bitmap.Font = {"Tahoma", height, bold, clWhite};
                bitmap.SetSize(3 * height + 8, 3 * height + 8);
                bitmap.Clear(clBlack32);
                bitmap.RenderText(height, height, std::string(1, glyph), 0, clWhite32);
                int inked = 0;
                for (int y = 0; y < bitmap.Height(); ++y)
                    for (int x = 0; x < bitmap.Width(); ++x)
                        inked += bitmap.Pixel(x, y) != clBlack32;
                EXPECT_GT(inked, 0) << "'" << glyph << "' at " << height << (bold ? " bold" : "");
            }
    // Small cells are drawn from a face at least 12 pixels tall; from there, where the binary
    // face is whole and shaped for the size, the text stays binary.
    for (int height : {3, 6, 9, 11})
        EXPECT_GE(height << TextRenderLevel("Tahoma", height, false, 0), 12) << height;
    for (int height : {12, 13, 15, 16})
        EXPECT_EQ(TextRenderLevel("Tahoma", height, false, 0), 0) << height;
}

TEST(TextWidthObject, WidthsGrowWithTextAndHeight) {
    TTextWidthObject measure;
    EXPECT_EQ(measure.TextWidth("", 12, 0), 0);
    EXPECT_EQ(measure.TextWidth("ab", 0, 0), 0);
    EXPECT_EQ(measure.TextWidth("ab", -3, 2), 0);
    EXPECT_EQ(measure.TextWidth("ab ", 14, 0), measure.TextWidth("ab-", 14, 0));
    EXPECT_EQ(measure.TextWidth("ab ", 14, 2), measure.TextWidth("ab-", 14, 2));
    int last = 0;
    for (const char* text : {"1", "12", "123", "1234", "12345"}) {
        const int width = measure.TextWidth(text, 16, 0);
        EXPECT_GT(width, last) << text;
        last = width;
    }
    last = 0;
    for (int height : {8, 12, 16, 24, 32}) {
        const int width = measure.TextWidth("Monitor", height, 0);
        EXPECT_GE(width, last) << height;
        last = width;
    }
    // A shifted measure stays close to the plain one.
    EXPECT_NEAR(measure.TextWidth("Monitor", 16, 2), measure.TextWidth("Monitor", 16, 0), 3);
}

TEST(TextWidthObject, InkedWidthFitsTheAdvance) {
    TTextWidthObject measure;
    EXPECT_EQ(measure.InkWidth("", 16, 0), 0);
    EXPECT_EQ(measure.InkWidth("   ", 16, 0), measure.InkWidth("  -", 16, 0));
    for (const char* text : {"Hello", "1234", "Monitor", "ABC"})
        for (int level : {0, 1}) {
            const int ink = measure.InkWidth(text, 18, level);
            EXPECT_GT(ink, 0) << text;
            EXPECT_LE(ink, measure.TextWidth(text, 18, 0)) << text << " level " << level;
        }
    EXPECT_LT(measure.InkWidth("1", 18, 0), measure.InkWidth("11", 18, 0));
}

} // namespace
} // namespace zt
