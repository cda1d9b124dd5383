/*
 * Tests TALProgressBar in two ways: the arithmetic of its bar and position text, and the pixels it
 * paints. Each test builds a fresh bar, applies setters, then reads BarLength, FilledLength and
 * PositionText, or the image returned by PaintBuffer. Pixels are read through PixelColor and
 * compared as TColor values. Border, position text and colour style are switched off or fixed
 * wherever they would otherwise cover the pixel being checked.
 */
#include "console/widgets/ALProgressBar.h"
#include "console/widgets/ControlPaint.h"
#include "tests/widgets/ControlTestUtil.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zt {
namespace {

using test::PixelColor;

TEST(ALProgressBarTest, NewBarHasItsDefaults) {
    TALProgressBar bar;
    EXPECT_EQ(bar.size(), QSize(200, 20));
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Direction(), TALProgressBar::dLeft);
    EXPECT_EQ(bar.BarColorStyle(), TALProgressBar::bcsThreeColors);
    EXPECT_EQ(bar.BarColor1(), TColor(0x008000));
    EXPECT_EQ(bar.BarColor2(), TColor(0x00FFFF));
    EXPECT_EQ(bar.BarColor3(), TColor(0x0000FF));
    EXPECT_EQ(bar.BackgroundColor(), clBtnFace);
    EXPECT_EQ(bar.BorderColor1(), clBtnShadow);
    EXPECT_EQ(bar.BorderColor2(), clBtnHighlight);
    EXPECT_TRUE(bar.ShowBorder());
    EXPECT_FALSE(bar.ShowBlocks());
    EXPECT_TRUE(bar.ShowPosText());
    EXPECT_FALSE(bar.Percentage());
    EXPECT_TRUE(bar.PosTextPrefix().isEmpty() && bar.PosTextSuffix().isEmpty());
}

// BarLength is the bar's run along its direction, and FilledLength is how much of that run the
// position covers. Directions 2 and 3 measure the height of a 20x200 bar. A border takes one pixel
// from each end, so 200 becomes 198 and half of that is 99.
TEST(ALProgressBarTest, PositionsFillTheBarLength) {
    struct TCase {
        int Width, Height;
        bool Border;
        int Direction, Min, Max, Position;
        bool Blocks;
        int Length, Filled;
    };
    // Worked rows: position 5 below Min 10 fills nothing, Min equal to Max fills nothing, and
    // -100..100 at 0 fills half of 200. In block mode, 8% of 140 is 11.2 pixels; that rounds to 2
    // blocks of 7, giving 14. On the 145-wide bar, 99% is about 144 pixels, or 21 blocks (147),
    // cut to 145. At height 2 the plain count of 11 is used.
    const TCase cases[] = {
        {200, 20, false, 0, 0, 100, 50, false, 200, 100},
        {200, 20, false, 1, 0, 100, 50, false, 200, 100},
        {200, 20, true, 0, 0, 100, 50, false, 198, 99},
        {20, 200, false, 2, 0, 100, 25, false, 200, 50},
        {20, 200, true, 3, 0, 100, 100, false, 198, 198},
        {200, 20, false, 0, 0, 100, 0, false, 200, 0},
        {200, 20, false, 0, 10, 100, 5, false, 200, 0},
        {200, 20, false, 0, 50, 50, 80, false, 200, 0},
        {200, 20, false, 0, 0, 100, 150, false, 200, 200}, // past Max: the whole bar
        {200, 20, false, 0, 100, 0, 50, false, 200, 0},    // reversed range: nothing
        {200, 20, false, 0, -100, 100, 0, false, 200, 100},
        {2, 20, false, 0, 0, 100, 25, false, 2, 0},  // 0.5 rounds to even
        {2, 20, false, 0, 0, 100, 75, false, 2, 2},  // 1.5 rounds to even
        {140, 9, false, 0, 0, 100, 8, true, 140, 14}, // 11 pixels: block 7, rounds up
        {140, 9, false, 0, 0, 100, 7, true, 140, 7},  // 10 pixels: rounds down
        {140, 9, false, 0, 0, 100, 99, true, 140, 140},
        {145, 9, false, 0, 0, 100, 99, true, 145, 145}, // a last block past the end is cut off
        {140, 2, false, 0, 0, 100, 8, true, 140, 11},   // no room for blocks
    };
    // The loop runs every case inside one test, so the trace labels any failure with that case's
    // size, direction and position.
    for (const TCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.Width << "x" << test.Height << " dir " << test.Direction
                                        << " pos " << test.Position);
        TALProgressBar bar;
        bar.resize(test.Width, test.Height);
        bar.SetShowBorder(test.Border);
        bar.SetDirection(test.Direction);
        bar.SetMin(test.Min);
        bar.SetMax(test.Max);
        bar.SetPosition(test.Position);
        bar.SetShowBlocks(test.Blocks);
        EXPECT_EQ(bar.BarLength(), test.Length);
        EXPECT_EQ(bar.FilledLength(), test.Filled);
    }
}

// The text is Position, or with Percentage the position as a rounded share of Max, wrapped in
// prefix and suffix. For example, 1 of 8 is 12.5 and shows 12, while 3 of 8 is 37.5 and shows 38.
// Max 0 yields "0" rather than a division by zero.
TEST(ALProgressBarTest, PositionTextShowsNumberOrPercentage) {
    struct TCase {
        int Position, Max;
        bool Percentage;
        const char* Prefix;
        const char* Suffix;
        const char* Text;
    };
    const TCase cases[] = {
        {250, 1000, true, "", "%", "25%"}, {50, 100, false, "Pos ", "", "Pos 50"},
        {5, 0, true, "", "", "0"},         {1, 8, true, "", "", "12"}, // 12.5 to even
        {3, 8, true, "", "", "38"},        {-20, 100, false, "", "", "-20"},
    };
    for (const TCase& test : cases) {
        TALProgressBar bar;
        bar.SetMax(test.Max);
        bar.SetPosition(test.Position);
        bar.SetPercentage(test.Percentage);
        bar.SetPosTextPrefix(test.Prefix);
        bar.SetPosTextSuffix(test.Suffix);
        EXPECT_EQ(bar.PositionText().toStdString(), test.Text);
    }
}

// Each direction fills from its own end. At position 50, the red fill is sampled 10 pixels from
// the start and the background 10 pixels from the far end: x 10 and 190 for directions 0 and 1, y
// 190 and 10 for directions 2 and 3.
TEST(ALProgressBarTest, BarFillsFromItsOriginInEveryDirection) {
    struct TCase {
        int Direction, Width, Height;
        QPoint Filled, Empty;
    };
    const TCase cases[] = {
        {0, 200, 20, {10, 10}, {190, 10}},
        {1, 200, 20, {190, 10}, {10, 10}},
        {2, 20, 200, {10, 190}, {10, 10}},
        {3, 20, 200, {10, 10}, {10, 190}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Direction);
        TALProgressBar bar;
        bar.resize(test.Width, test.Height);
        bar.SetDirection(test.Direction);
        bar.SetShowBorder(false);
        bar.SetShowPosText(false);
        bar.SetBarColorStyle(TALProgressBar::bcsOneColor);
        bar.SetBarColor1(clRed);
        bar.SetBackgroundColor(clBlack);
        bar.SetPosition(50);
        const QImage& image = bar.PaintBuffer();
        // A size check first, so the later pixel reads at up to 199 stay inside the image.
        ASSERT_EQ(image.size(), bar.size());
        EXPECT_EQ(PixelColor(image, test.Filled.x(), test.Filled.y()), clRed);
        EXPECT_EQ(PixelColor(image, test.Empty.x(), test.Empty.y()), clBlack);
        // The fill ends exactly at half the bar.
        const bool horizontal = test.Direction < 2;
        int redPixels = 0;
        for (int i = 0; i < 200; ++i)
            redPixels += PixelColor(image, horizontal ? i : 10, horizontal ? 10 : i) == clRed;
        EXPECT_EQ(redPixels, 100);
    }
}

// On the default 200x20 bar, the top row and left column take BorderColor1, and the bottom row and
// right column take BorderColor2. The inside shows the background because the position is still 0.
TEST(ALProgressBarTest, BorderIsSunken) {
    TALProgressBar bar;
    bar.SetShowPosText(false);
    bar.SetBorderColor1(clGray);
    bar.SetBorderColor2(clWhite);
    bar.SetBackgroundColor(clBlack);
    const QImage& image = bar.PaintBuffer();
    EXPECT_EQ(PixelColor(image, 50, 0), clGray);
    EXPECT_EQ(PixelColor(image, 0, 10), clGray);
    EXPECT_EQ(PixelColor(image, 50, 19), clWhite);
    EXPECT_EQ(PixelColor(image, 199, 10), clWhite);
    EXPECT_EQ(PixelColor(image, 50, 10), clBlack);
}

// At half position the filled run x 0..99 goes from BarColor1 to BarColor2 and never reaches
// BarColor3. The loop checks that blue stays 0, red never rises and green never falls along x.
// Pixel 100 is background.
TEST(ALProgressBarTest, ThreeColourBarAtHalfShowsOnlyTheFirstFadingIntoTheSecond) {
    TALProgressBar bar;
    bar.SetShowBorder(false);
    bar.SetShowPosText(false);
    bar.SetBarColor1(RGBColor(200, 0, 0));
    bar.SetBarColor2(RGBColor(0, 200, 0));
    bar.SetBarColor3(RGBColor(0, 0, 200));
    bar.SetBackgroundColor(clBlack);
    bar.SetPosition(50);
    const QImage& image = bar.PaintBuffer();
    EXPECT_EQ(PixelColor(image, 0, 5), RGBColor(200, 0, 0));
    EXPECT_EQ(PixelColor(image, 99, 5), RGBColor(0, 200, 0));
    // The start values lie outside 0..255, so the first pixel passes both checks.
    int lastRed = 256, lastGreen = -1;
    for (int x = 0; x < 100; ++x) {
        TColor color = PixelColor(image, x, 5);
        EXPECT_EQ(BlueOf(color), 0) << x;
        EXPECT_LE(RedOf(color), lastRed) << x;
        EXPECT_GE(GreenOf(color), lastGreen) << x;
        lastRed = RedOf(color);
        lastGreen = GreenOf(color);
    }
    EXPECT_EQ(PixelColor(image, 100, 5), clBlack);
}

// A full 20x101 bar filling toward dBottom has its first colour on the bottom row (y 100), half of
// blue 200 at y 50, and the second colour on the top row. Equal pixels at x 0 and x 19 show that
// each gradient line crosses the bar at right angles to the direction.
TEST(ALProgressBarTest, GradientsRunAlongTheDirection) {
    TALProgressBar bar;
    bar.resize(20, 101);
    bar.SetDirection(TALProgressBar::dBottom);
    bar.SetShowBorder(false);
    bar.SetShowPosText(false);
    bar.SetBarColorStyle(TALProgressBar::bcsTwoColors);
    bar.SetBarColor1(RGBColor(0, 0, 0));
    bar.SetBarColor2(RGBColor(0, 0, 200));
    bar.SetPosition(100);
    const QImage& image = bar.PaintBuffer();
    EXPECT_EQ(PixelColor(image, 5, 100), RGBColor(0, 0, 0));
    EXPECT_EQ(PixelColor(image, 5, 50), RGBColor(0, 0, 100));
    EXPECT_EQ(PixelColor(image, 5, 0), RGBColor(0, 0, 200));
    EXPECT_EQ(PixelColor(image, 0, 50), PixelColor(image, 19, 50));
}

// The index is 1-based: 1 gives First, Steps gives Last, and each channel in between moves by a
// truncated share. For example, 20 * 1/3 gives 6, and 10 + (-10/3 truncated to -3) gives 7. A
// single step yields First with no division by Steps - 1. A system colour comes back as its RGB
// value.
TEST(ALProgressBarTest, GradientLinesStepInWholeNumbers) {
    struct TCase {
        TColor First, Last;
        int Steps, Index;
        TColor Expected;
    };
    const TCase cases[] = {
        {RGBColor(0, 0, 0), RGBColor(10, 20, 30), 4, 1, RGBColor(0, 0, 0)},
        {RGBColor(0, 0, 0), RGBColor(10, 20, 30), 4, 2, RGBColor(3, 6, 10)},
        {RGBColor(0, 0, 0), RGBColor(10, 20, 30), 4, 4, RGBColor(10, 20, 30)},
        {RGBColor(10, 20, 30), RGBColor(0, 0, 0), 4, 2, RGBColor(7, 14, 20)},
        {RGBColor(9, 9, 9), RGBColor(200, 0, 0), 1, 1, RGBColor(9, 9, 9)},
        {clBtnFace, clBtnFace, 3, 2, ColorToRGB(clBtnFace)},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(LineGradientColor(test.First, test.Last, test.Steps, test.Index), test.Expected)
            << test.Steps << " " << test.Index;
    // Indexes 0 and 5 lie outside 1..4 and must throw std::out_of_range with this message;
    // ADD_FAILURE flags a call that returns instead.
    for (int index : {0, 5}) {
        try {
            LineGradientColor(clBlack, clWhite, 4, index);
            ADD_FAILURE() << index;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "ColorIndex can't be less than 1 or greater than 4");
        }
    }
}

// On a full 140x9 bar in block mode, the middle row is background at every 7th column and at the
// last column 139, and lime elsewhere. The top and bottom rows are background throughout.
TEST(ALProgressBarTest, BlocksAreSeparatedInTheBackgroundColour) {
    TALProgressBar bar;
    bar.resize(140, 9);
    bar.SetShowBorder(false);
    bar.SetShowPosText(false);
    bar.SetShowBlocks(true);
    bar.SetBarColorStyle(TALProgressBar::bcsOneColor);
    bar.SetBarColor1(clLime);
    bar.SetBackgroundColor(clBlack);
    bar.SetPosition(100);
    const QImage& image = bar.PaintBuffer();
    for (int x = 0; x < 140; ++x) {
        const bool separator = x % 7 == 0 || x == 139;
        EXPECT_EQ(PixelColor(image, x, 4), separator ? clBlack : clLime) << x;
        EXPECT_EQ(PixelColor(image, x, 0), clBlack) << x;
        EXPECT_EQ(PixelColor(image, x, 8), clBlack) << x;
    }
}

// A 3x2 tile, blue with one red pixel at (1, 1), repeats from the top-left corner. The next red
// pixel is therefore at (1 + 3, 1 + 2) = (4, 3), and (5, 3) stays blue.
TEST(ALProgressBarTest, BarBitmapIsTiledFromTheCorner) {
    QImage tile(3, 2, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::blue);
    tile.setPixelColor(1, 1, Qt::red);
    TALProgressBar bar;
    bar.SetShowBorder(false);
    bar.SetShowPosText(false);
    bar.SetBarBitmap(tile);
    bar.SetPosition(100);
    const QImage& image = bar.PaintBuffer();
    EXPECT_EQ(PixelColor(image, 1, 1), clRed);
    EXPECT_EQ(PixelColor(image, 4, 3), clRed);
    EXPECT_EQ(PixelColor(image, 5, 3), clBlue);
}

TEST(ALProgressBarTest, PositionTextIsDrawnInTheMiddle) {
    TALProgressBar bar;
    bar.resize(120, 30);
    bar.SetShowBorder(false);
    bar.SetBarColorStyle(TALProgressBar::bcsOneColor);
    bar.SetBarColor1(clBlack);
    bar.SetFontColor(clWhite);
    bar.SetPosition(100);
    QFont font = bar.font();
    font.setPixelSize(20);
    bar.setFont(font);
    // copy() detaches each snapshot from the buffer that PaintBuffer returns by reference, so the
    // second paint cannot change the first image.
    QImage with = bar.PaintBuffer().copy();
    bar.SetShowPosText(false);
    QImage without = bar.PaintBuffer().copy();
    // Any pixel that differs between the two images belongs to the text. It must lie between x 30
    // and 89, the middle half of the 120-pixel bar.
    int changedInside = 0, changedAtEnds = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            bool changed = with.pixel(x, y) != without.pixel(x, y);
            (x >= 30 && x < 90 ? changedInside : changedAtEnds) += changed;
        }
    EXPECT_GT(changedInside, 0);
    EXPECT_EQ(changedAtEnds, 0);
}

} // namespace
} // namespace zt
