// The PANEL widget: its 40-point rounded outline, the lightened background and what it paints.
#include "console/core/RegistrySettings.h"
#include "console/widgets/MonPanel.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(MonPanelShape, FortyPointsOfFourQuarterCircles) {
    const TArrayOfFixedPoint points = RoundedPanelPolygon(100, 60);
    ASSERT_EQ(points.size(), 40u);
    const struct {
        size_t Index;
        double X, Y;
    } cases[] = {
        {0, 10, 1},   // top-left, i = 0: straight above the corner centre
        {9, 1, 10 - std::sqrt(81.0 - 81.0)},
        {10, 1, 49},  // bottom-left, i = 9
        {19, 10, 58}, // bottom-left, i = 0
        {20, 89, 58}, // bottom-right, i = 0
        {29, 98, 49},
        {30, 98, 10}, // top-right, i = 9
        {39, 89, 1},
        {3, 10 - 3, 10 - std::sqrt(81.0 - 9.0)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(FloatFromFixed(points[c.Index].X), c.X, 1e-4) << c.Index;
        EXPECT_NEAR(FloatFromFixed(points[c.Index].Y), c.Y, 1e-4) << c.Index;
    }
    // A tiny panel keeps all forty points; its arcs overlap.
    EXPECT_EQ(RoundedPanelPolygon(20, 20).size(), 40u);
}

TEST(MonPanelBackground, BrightnessBlendsTowardWhite) {
    const struct {
        int Brightness, Alpha;
    } cases[] = {{0, 255}, {10, 229}, {50, 127}, {100, 0}, {-5, 255}, {150, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PanelBackgroundAlpha(c.Brightness), c.Alpha) << c.Brightness;

    TBitmap32 page;
    page.SetSize(4, 4);
    page.Clear(0xFF000000 | 0x204060);
    TBitmap32 lightened;
    BuildPanelBackground(page, 0, lightened);
    EXPECT_EQ(lightened.Pixel(1, 1), page.Pixel(1, 1));
    BuildPanelBackground(page, 100, lightened);
    EXPECT_EQ(lightened.Pixel(1, 1), clWhite32);
    BuildPanelBackground(page, 10, lightened);
    const auto mix = [](unsigned c) { return (c * 229 + 255 * 26) / 255; };
    EXPECT_EQ(lightened.Pixel(2, 3), 0xFF000000 | mix(0x20) << 16 | mix(0x40) << 8 | mix(0x60));
}

TEST(MonPanelPaint, LightenedInsideEdgeAroundBackgroundInTheCorners) {
    const TSettings saved = GetSettings();
    ChangeSettings([](TSettings& s) { s.PanelBrightness = 50; });
    QWidget parent;
    TBitmap32 page;
    page.SetSize(80, 60);
    page.Clear(Color32(clBlack));
    TMonPanel panel(&parent);
    panel.resize(80, 60);
    panel.SetBackgroundBitmap(&page);
    panel.Paint();
    SetSettings(saved);

    const TBitmap32& bitmap = panel.Bitmap();
    ASSERT_EQ(bitmap.Width(), 80);
    const TColor32 lightened = 0xFF000000 | 0x808080; // black half way to white
    EXPECT_EQ(bitmap.Pixel(40, 30), lightened);
    EXPECT_EQ(bitmap.Pixel(10, 30), lightened);
    // Outside the rounded corners the page stays as it was.
    for (QPoint corner : {QPoint(0, 0), QPoint(1, 1), QPoint(79, 0), QPoint(0, 59), QPoint(79, 59)})
        EXPECT_EQ(bitmap.Pixel(corner.x(), corner.y()), clBlack32) << corner.x() << "," << corner.y();
    // The edge runs along the straight sides in the edge colour.
    const TColor32 edge = Color32(PanelEdgeColor);
    EXPECT_EQ(bitmap.Pixel(40, 1), edge);
    EXPECT_EQ(bitmap.Pixel(1, 30), edge);
    EXPECT_EQ(bitmap.Pixel(78, 30), edge);
    EXPECT_EQ(bitmap.Pixel(40, 58), edge);
}

TEST(MonPanelPaint, GivenPanelFillIsUsedAndTinyPanelsPaint) {
    QWidget parent;
    TBitmap32 page, fill;
    page.SetSize(20, 20);
    page.Clear(clBlack32);
    fill.SetSize(20, 20);
    fill.Clear(Color32(clTeal));
    TMonPanel panel(&parent);
    panel.resize(20, 20);
    panel.SetBackgroundBitmap(&page);
    panel.SetPanelFill(&fill);
    panel.Paint();
    EXPECT_EQ(panel.Bitmap().Pixel(10, 10), Color32(clTeal));
    EXPECT_EQ(panel.Bitmap().Pixel(0, 0), clBlack32);
}

} // namespace
} // namespace zt
