/*
 * Checks the TMonTabs status-bar strip: how its tabs are laid out leftward from the right edge,
 * which mouse column maps to which tab, when clicks and hovers change state and fire OnChange,
 * which colours it paints, and how it shows a TPaintBoxPanel's buffer beneath itself. The fixture
 * gives every test the same 200×20 strip with two tabs, silver text and a fixed 11-pixel font, and
 * counts OnChange calls in changes. Geometry is checked against formulas built from TabTextWidth
 * rather than fixed pixel values, so the tests hold whatever the font measures.
 */
#include "console/widgets/MonTabs.h"
#include "console/widgets/PaintBoxPanel.h"
#include "tests/widgets/ControlTestUtil.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

using test::PixelColor;

// The status bar's strip: "Visual" and "Alarms", white selected, yellow hover, silver text.
class MonTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tabs.resize(200, 20);
        tabs.SetTabs({"Visual", "Alarms"});
        tabs.SetFontColor(clSilver);
        QFont font("DejaVu Sans");
        font.setPixelSize(11);
        tabs.setFont(font);
        tabs.OnChange = [this] { ++changes; };
    }

    TMonTabs tabs;
    int changes = 0;
};

TEST_F(MonTabsTest, NewStripHasItsDefaults) {
    TMonTabs fresh;
    EXPECT_TRUE(fresh.Tabs().isEmpty());
    EXPECT_EQ(fresh.ActiveTab(), 0);
    EXPECT_EQ(fresh.HoveredTab(), -1);
    EXPECT_EQ(fresh.SelectedColor(), TColor(0xFFFFFF));
    EXPECT_EQ(fresh.MouseOverColor(), TColor(0x00FFFF));
}

TEST_F(MonTabsTest, TabsAreLaidOutFromTheRightEdge) {
    const int w0 = tabs.TabTextWidth(0), w1 = tabs.TabTextWidth(1);
    ASSERT_GT(w0, 0);
    ASSERT_GT(w1, 0);
    EXPECT_EQ(tabs.TabRightOffset(1), 0);
    // Tab 1 sits at the right edge and tab 0 starts w1 + 28 further left. With w1 = 30, tab 1's
    // shape is (199,0), (193,19), (141,19), (135,0): a 6-pixel slant on the right, a bottom w1 +
    // 22 wide and a top reaching 13 more to the left. Its text starts at 200 − 52 + 5 = 153.
    EXPECT_EQ(tabs.TabRightOffset(0), w1 + 28);
    EXPECT_EQ(tabs.TabShape(1), QPolygon({QPoint(199, 0), QPoint(193, 19), QPoint(193 - (w1 + 22), 19),
                                          QPoint(200 - (w1 + 22) - 13, 0)}));
    const int d = w1 + 28;
    EXPECT_EQ(tabs.TabShape(0), QPolygon({QPoint(199 - d, 0), QPoint(193 - d, 19),
                                          QPoint(193 - d - (w0 + 22), 19), QPoint(200 - d - (w0 + 22) - 13, 0)}));
    EXPECT_EQ(tabs.TabTextOrigin(1).x(), 200 - (w1 + 22) + 5);
    EXPECT_EQ(tabs.TabTextOrigin(0).x(), 200 - d - (w0 + 22) + 5);
}

TEST_F(MonTabsTest, MouseColumnsFindTheirTab) {
    const int w0 = tabs.TabTextWidth(0), w1 = tabs.TabTextWidth(1);
    // Tab 1 owns the columns strictly between right1 and left1. The boundary columns, the two
    // rightmost columns and anything left of tab 0 give −1. With w1 = 30, left1 = 139, so columns
    // 140 to 196 are tab 1.
    const int right1 = 197, left1 = right1 - (w1 + 28), left0 = left1 - (w0 + 28);
    ASSERT_GT(left0, 0);
    const std::pair<int, int> cases[] = {
        {199, -1},       {right1, -1},     {right1 - 1, 1}, {left1 + 1, 1}, {left1, -1},
        {left1 - 1, 0},  {left0 + 1, 0},   {left0, -1},     {0, -1},        {-5, -1},
    };
    for (auto [x, tab] : cases)
        EXPECT_EQ(tabs.TabAt(x), tab) << "x " << x;
}

// Only a mouse press on a tab other than the active one fires OnChange. Pressing the active tab,
// pressing off every tab or calling SetActiveTab leaves changes at 1, and leaving the widget
// clears the hover to −1.
TEST_F(MonTabsTest, ClickingAnotherTabActivatesItAndTellsOnce) {
    const QPoint onVisual(tabs.TabTextOrigin(0).x() + 2, 10);
    const QPoint onAlarms(tabs.TabTextOrigin(1).x() + 2, 10);
    test::SendMouse(tabs, QEvent::MouseMove, onAlarms);
    EXPECT_EQ(tabs.HoveredTab(), 1);
    test::SendMouse(tabs, QEvent::MouseButtonPress, onAlarms);
    EXPECT_EQ(tabs.ActiveTab(), 1);
    EXPECT_EQ(changes, 1);
    test::SendMouse(tabs, QEvent::MouseButtonPress, onAlarms); // the active tab
    EXPECT_EQ(changes, 1);
    test::SendMouse(tabs, QEvent::MouseButtonPress, {0, 10}); // no tab
    EXPECT_EQ(tabs.ActiveTab(), 1);
    EXPECT_EQ(changes, 1);
    tabs.SetActiveTab(0); // from code: no event
    EXPECT_EQ(changes, 1);
    test::SendMouse(tabs, QEvent::MouseMove, onVisual);
    EXPECT_EQ(tabs.HoveredTab(), 0);
    test::SendLeave(tabs);
    EXPECT_EQ(tabs.HoveredTab(), -1);
}

TEST_F(MonTabsTest, ActiveTabIsDrawnLightWithTheSelectedColourAndHoverIsHighlighted) {
    // Counts exact-colour pixels in the shape's bounding box, which also takes in pixels just
    // outside the slanted sides.
    auto count = [](const QImage& image, const QPolygon& shape, TColor color) {
        int pixels = 0;
        const QRect box = shape.boundingRect();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                pixels += PixelColor(image, x, y) == color;
        return pixels;
    };
    const TColor activeFill = RGBColor(0x33, 0x33, 0x66), inactiveFill = RGBColor(0x11, 0x11, 0x44);
    QImage image = tabs.PaintBuffer().copy();
    const QPolygon visual = tabs.TabShape(0), alarms = tabs.TabShape(1);
    // Inside each shape, just above the bottom edge and clear of the text.
    EXPECT_EQ(PixelColor(image, visual.boundingRect().center().x(), 18), activeFill);
    EXPECT_EQ(PixelColor(image, alarms.boundingRect().center().x(), 18), inactiveFill);
    EXPECT_EQ(PixelColor(image, 2, 10), clBlack); // left of every tab
    EXPECT_GT(count(image, visual, clWhite), 0);
    EXPECT_GT(count(image, alarms, clSilver), 0);
    EXPECT_EQ(count(image, visual, clYellow), 0);

    test::SendMouse(tabs, QEvent::MouseMove, {tabs.TabTextOrigin(1).x() + 2, 10});
    image = tabs.PaintBuffer().copy();
    EXPECT_GT(count(image, alarms, clYellow), 0);
    EXPECT_EQ(count(image, alarms, clSilver), 0);
}

TEST_F(MonTabsTest, OnAPaintBoxPanelTheStripShowsThePanelUnderIt) {
    TPaintBoxPanel panel;
    panel.resize(300, 40);
    int paints = 0;
    panel.OnPaintBuffer = [&](QImage& buffer) {
        ++paints;
        EXPECT_EQ(buffer.size(), QSize(300, 40));
        EXPECT_EQ(PixelColor(buffer, 5, 5), clBlack);
        buffer.fill(Qt::red);
        buffer.setPixelColor(12, 25, Qt::green);
    };
    // As a child at (10, 20), the strip's pixel (2, 5) is the panel's (12, 25), so the green dot
    // set there shows as lime. The panel buffer is still black when OnPaintBuffer receives it.
    tabs.setParent(&panel);
    tabs.move(10, 20);
    const QImage& image = tabs.PaintBuffer();
    EXPECT_EQ(PixelColor(image, 0, 0), clRed);
    EXPECT_EQ(PixelColor(image, 2, 5), clLime);
    tabs.PaintBuffer();
    EXPECT_EQ(paints, 1); // the panel's buffer is painted again only when invalidated
    panel.Invalidate();
    panel.UpdateBuffer();
    EXPECT_EQ(paints, 2);
    // After a resize, the next UpdateBuffer paints a buffer of the new width.
    panel.resize(320, 40);
    panel.OnPaintBuffer = [&](QImage& buffer) {
        ++paints;
        EXPECT_EQ(buffer.width(), 320);
    };
    panel.UpdateBuffer();
    EXPECT_EQ(paints, 3);
    // Qt deletes a widget's children along with it; unparenting keeps the local panel from
    // deleting the fixture's member when the test ends.
    tabs.setParent(nullptr);
}

} // namespace
} // namespace zt
