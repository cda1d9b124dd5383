/*
 * Tests of the small speed button: its defaults, how many bitmaps it keeps, how the face colour
 * and glyph position follow its state, where its glyph comes from, what it paints and when it
 * clicks. Each test builds a fresh 18 by 18 button and drives it through the shared test helpers,
 * which deliver enter, leave and mouse events. Painted results are read back from PaintBuffer one
 * pixel at a time, by colour and by alpha.
 */
#include "console/widgets/MonLittleSpeedButton.h"
#include "tests/widgets/ControlTestUtil.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using test::PixelAlpha;
using test::PixelColor;

// Builds a premultiplied ARGB image of one colour, with every pixel opaque, for use as a glyph
// bitmap.
QImage Solid(int width, int height, Qt::GlobalColor color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(MonLittleSpeedButtonTest, NewButtonHasItsDefaults) {
    TMonLittleSpeedButton button;
    EXPECT_EQ(button.size(), QSize(18, 18));
    EXPECT_EQ(button.NumBitmaps(), 1);
    EXPECT_EQ(button.Color(), TColor(0x5A0000));
    EXPECT_EQ(button.EdgeColor(), TColor(0xFF9999));
    EXPECT_EQ(button.OverColor(), clBlack);
    EXPECT_EQ(button.DownColor(), TColor(0x300000));
    EXPECT_FALSE(button.Down());
    EXPECT_TRUE(button.ShowBorder());
    EXPECT_EQ(button.ImageIndex(), -1);
    EXPECT_TRUE(button.isEnabled());
}

TEST(MonLittleSpeedButtonTest, NumBitmapsIsOneOrTwo) {
    // Pairs of given and kept values: anything below 1 is kept as 1 and anything above 2 as 2, so
    // -5 keeps 1 and 99 keeps 2.
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {99, 2}};
    for (auto [given, kept] : cases) {
        TMonLittleSpeedButton button;
        button.SetNumBitmaps(given);
        EXPECT_EQ(button.NumBitmaps(), kept) << given;
    }
}

// Over colour beats the down colour, and pressing or Down moves the glyph from (3,3) to (4,4). A
// disabled or borderless button has no face (clNone); disabled, it also keeps its glyph at rest
// even while Down.
TEST(MonLittleSpeedButtonTest, FaceAndGlyphFollowTheState) {
    struct TCase {
        bool Border, Enabled, Over, Pressed, Down;
        TColor Face;
        QPoint Glyph;
    };
    // The over colour differs from both the face and the down colour, so each expected face shows
    // which of the three was picked.
    const TColor color = 0x5A0000, down = 0x300000, over = 0x123456;
    const TCase cases[] = {
        {true, true, false, false, false, color, {3, 3}},
        {true, true, true, false, false, over, {3, 3}},
        {true, true, false, false, true, down, {4, 4}},
        {true, true, true, false, true, over, {4, 4}},
        {true, true, true, true, false, over, {4, 4}},
        {true, false, false, false, true, clNone, {3, 3}},
        {false, true, true, true, true, clNone, {4, 4}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.Border << test.Enabled << test.Over << test.Pressed
                                        << test.Down);
        TMonLittleSpeedButton button;
        button.SetOverColor(over);
        button.SetShowBorder(test.Border);
        button.SetDown(test.Down);
        if (test.Over)
            test::SendEnter(button);
        if (test.Pressed)
            test::SendMouse(button, QEvent::MouseButtonPress, {5, 5});
        // Enabling is set after the events, so enter and press reach a button that is still
        // enabled.
        button.setEnabled(test.Enabled);
        EXPECT_EQ(button.MouseOver(), test.Over);
        EXPECT_EQ(button.FaceColor(), test.Face);
        EXPECT_EQ(button.GlyphOrigin(), test.Glyph);
    }
}

TEST(MonLittleSpeedButtonTest, TwoBitmapsSplitIntoEnabledAndDisabledGlyphs) {
    // An 8 by 4 strip: red on the left half and blue on the right, so each half is told apart by
    // its colour.
    QImage both = Solid(8, 4, Qt::red);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            both.setPixelColor(x, y, Qt::blue);
    TMonLittleSpeedButton button;
    button.SetBitmap(both);
    button.SetNumBitmaps(2);
    // With two bitmaps the strip is cut in half, 8 / 2 = 4 wide: left for enabled, right for
    // disabled.
    EXPECT_EQ(button.Glyph().size(), QSize(4, 4));
    EXPECT_EQ(PixelColor(button.Glyph(), 0, 0), clRed);
    button.setEnabled(false);
    EXPECT_EQ(PixelColor(button.Glyph(), 0, 0), clBlue);
    // The disabled glyph stays at the resting origin.
    EXPECT_EQ(button.GlyphOrigin(), QPoint(3, 3));

    button.SetNumBitmaps(1);
    // Back to one bitmap, the whole strip is the glyph again.
    EXPECT_EQ(button.Glyph().size(), QSize(8, 4));
}

TEST(MonLittleSpeedButtonTest, ImageListGivesTheGlyphWithoutABitmap) {
    std::vector<QImage> list{Solid(4, 4, Qt::red), Solid(4, 4, Qt::green)};
    TMonLittleSpeedButton button;
    button.SetImageList(&list);
    // The image index defaults to -1, so the list gives no glyph yet.
    EXPECT_TRUE(button.Glyph().isNull());
    button.SetImageIndex(1);
    EXPECT_EQ(PixelColor(button.Glyph(), 0, 0), clLime);
    button.SetImageIndex(2);
    // Index 2 is past the two-image list and gives no glyph.
    EXPECT_TRUE(button.Glyph().isNull());
    button.SetImageIndex(0);
    // A bitmap, once set, is used instead of the list entry.
    button.SetBitmap(Solid(4, 4, Qt::blue));
    EXPECT_EQ(PixelColor(button.Glyph(), 0, 0), clBlue);
}

TEST(MonLittleSpeedButtonTest, MouseOverGlyphIsDrawnOverTheGlyph) {
    TMonLittleSpeedButton button;
    button.SetBitmap(Solid(4, 4, Qt::red));
    button.SetBitmapMouseOver(Solid(4, 4, Qt::green));
    // The mouse-over glyph is only laid on while the mouse is over the button.
    EXPECT_TRUE(button.OverlayGlyph().isNull());
    test::SendEnter(button);
    EXPECT_EQ(button.OverlayOrigin(), QPoint(3, 3));
    const QImage& over = button.PaintBuffer();
    EXPECT_EQ(PixelColor(over, 3, 3), clLime);
    test::SendMouse(button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(button.OverlayOrigin(), QPoint(4, 4));
    const QImage& pressed = button.PaintBuffer();
    EXPECT_EQ(PixelColor(pressed, 4, 4), clLime);
    // Pressed, the red glyph and green overlay start at (4,4), so (3,3) shows the default black
    // over colour.
    EXPECT_EQ(PixelColor(pressed, 3, 3), clBlack); // the face under the mouse
}

TEST(MonLittleSpeedButtonTest, BorderLeavesTheCornersTransparent) {
    TMonLittleSpeedButton button;
    const QImage& image = button.PaintBuffer();
    // The four corner pixels stay fully transparent while the edge pixels next to them are opaque,
    // which rounds the border.
    for (QPoint corner : {QPoint(0, 0), QPoint(17, 0), QPoint(0, 17), QPoint(17, 17)})
        EXPECT_EQ(PixelAlpha(image, corner.x(), corner.y()), 0) << corner.x() << "," << corner.y();
    for (QPoint edge : {QPoint(1, 0), QPoint(16, 0), QPoint(0, 1), QPoint(17, 16), QPoint(8, 17)}) {
        EXPECT_EQ(PixelAlpha(image, edge.x(), edge.y()), 255);
        EXPECT_EQ(PixelColor(image, edge.x(), edge.y()), TColor(0xFF9999));
    }
    // No glyph is set, so the inside shows the default face colour.
    EXPECT_EQ(PixelColor(image, 9, 9), TColor(0x5A0000));
}

TEST(MonLittleSpeedButtonTest, WithoutBorderOnlyTheGlyphShows) {
    TMonLittleSpeedButton button;
    button.SetShowBorder(false);
    button.SetBitmap(Solid(5, 5, Qt::green));
    const QImage& image = button.PaintBuffer();
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            // The 5 by 5 glyph sits at (3,3), covering 3 to 7 on each axis; no border means no
            // face, so every other pixel stays transparent.
            const bool glyph = x >= 3 && x < 8 && y >= 3 && y < 8;
            EXPECT_EQ(PixelAlpha(image, x, y), glyph ? 255 : 0) << x << "," << y;
        }
}

TEST(MonLittleSpeedButtonTest, GlyphPixelsInTheKeyColourAreTransparent) {
    QImage glyph = Solid(4, 4, Qt::red);
    glyph.setPixelColor(1, 1, QColor(0xC0, 0xC0, 0xFF));
    TMonLittleSpeedButton button;
    button.SetShowBorder(false);
    button.SetBitmap(glyph);
    const QImage& image = button.PaintBuffer();
    // Glyph pixel (1,1) is painted at (3+1, 3+1) and takes the key colour, so it is left
    // transparent.
    EXPECT_EQ(PixelAlpha(image, 4, 4), 0);
    EXPECT_EQ(PixelAlpha(image, 3, 3), 255);
}

TEST(MonLittleSpeedButtonTest, ReleaseInsideClicks) {
    TMonLittleSpeedButton button;
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    test::SendMouse(button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_TRUE(button.MousePressed());
    test::SendMouse(button, QEvent::MouseButtonRelease, {6, 6});
    EXPECT_FALSE(button.MousePressed());
    EXPECT_EQ(clicks, 1);
    test::SendMouse(button, QEvent::MouseButtonPress, {5, 5});
    // A release at x = 30 is outside the 18 pixel button, so that press gives no click.
    test::SendMouse(button, QEvent::MouseButtonRelease, {30, 6});
    EXPECT_EQ(clicks, 1);
    test::SendMouse(button, QEvent::MouseButtonRelease, {6, 6}); // no press before it
    EXPECT_EQ(clicks, 1);
    test::SendLeave(button);
    EXPECT_FALSE(button.MouseOver());
}

} // namespace
} // namespace zt
