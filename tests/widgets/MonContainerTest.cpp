#include "console/widgets/MonContainer.h"

#include "console/core/RegistrySettings.h"
#include "console/widgets/ControlPaint.h"
#include "tests/widgets/ControlTestUtil.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zt {
namespace {

constexpr TColor32 PageColor = 0xFF203040;

TEST(ContainerLayout, LiquidLevelFollowsTheValue) {
    struct TCase {
        double Position, Min, Max;
        int Height;
        bool Drawn, HasLiquid;
        int Level, LiquidTop;
    };
    // Height 100: 75 usable pixels between the caps; the liquid's ellipse starts at 76 - level.
    const TCase cases[] = {
        {50, 0, 100, 100, true, true, 38, 38},   // 37.5 to the even neighbour
        {100, 0, 100, 100, true, true, 75, 1},
        {10, 0, 100, 100, true, true, 8, 68},    // 7.5 -> 8
        {0, 0, 100, 100, true, false, 0, 76},
        {0, -50, 50, 100, true, false, 0, 76},   // Position 0 shows no liquid even above Min
        {-25, -50, 50, 100, true, true, 19, 57}, // 18.75
        {5, 5, 5, 100, true, false, 0, 76},      // Min = Max
        {5, 10, 0, 100, false, false, 0, 76},    // inverted bounds
        {150, 0, 100, 100, false, false, 0, 76}, // outside (only with bounds moved after it)
        {NAN, 0, 100, 100, false, false, 0, 76},
        {50, 0, 100, 200, true, true, 88, 88},   // 175 usable: 87.5 -> 88
    };
    for (const TCase& c : cases) {
        const TContainerLayout layout = ContainerLayout(c.Position, c.Min, c.Max, c.Height);
        const std::string name = std::to_string(c.Position) + " in " + std::to_string(c.Min) + ".." +
                                 std::to_string(c.Max);
        EXPECT_EQ(layout.Drawn, c.Drawn) << name;
        EXPECT_EQ(layout.HasLiquid, c.HasLiquid) << name;
        EXPECT_EQ(layout.Level, c.Level) << name;
        EXPECT_EQ(layout.LiquidTop, c.LiquidTop) << name;
    }
    EXPECT_EQ(ContainerLayout(50, 0, 100, 100).Usable, 75);
}

TEST(ContainerLayout, CaptionBlockIsCentredVertically) {
    EXPECT_EQ(ContainerTextTop(100, 1, 12), 50 - 7);
    EXPECT_EQ(ContainerTextTop(100, 2, 12), 50 - 13);
    EXPECT_EQ(ContainerTextTop(101, 3, 10), 50 - 16);
    EXPECT_EQ(ContainerTextTop(20, 4, 12), 10 - 25);
}

TEST(ContainerColors, DarkAndLightShades) {
    const TContainerColors enabled = ContainerColors(clGreen, true);
    EXPECT_EQ(enabled.Dark, ShiftLightness(clGreen, -40));
    EXPECT_EQ(enabled.Light, clGreen);
    const TContainerColors disabled = ContainerColors(clRed, false);
    EXPECT_EQ(disabled.Dark, TColor(0x656565));
    EXPECT_EQ(disabled.Light, ShiftLightness(0x656565, 40));
}

TEST(MonContainerModel, PositionIsLimitedToTheBounds) {
    struct TCase {
        double Min, Max, Value, Stored;
    };
    const TCase cases[] = {{0, 100, 150, 100}, {0, 100, -3, 0}, {0, 100, 42, 42}, {50, 0, 70, 0}};
    for (const TCase& c : cases) {
        TMonContainerModel tank;
        tank.SetMin(c.Min);
        tank.SetMax(c.Max);
        tank.SetPosition(c.Value);
        EXPECT_EQ(tank.Position(), c.Stored) << c.Value;
    }
    EXPECT_EQ(TMonContainerModel().Position(), 50);
}

class MonContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChangeSettings([](TSettings& s) { s.SmoothEdges = false; });
        holder_.resize(300, 200);
        page_.SetSize(300, 200);
        page_.Clear(PageColor);
        tank_.setGeometry(20, 10, 100, 100);
        OverPage(tank_);
    }
    // A green tank over the page, painted only when told.
    void OverPage(TMonContainer& tank) {
        tank.SetPageBackground([this] { return &page_; });
        tank.Model().SetNoPaint(true);
        tank.Model().SetEnabled(true);
        tank.Model().SetColor(clLime);
    }
    TColor32 At(int x, int y) const { return tank_.Bitmap().Pixel(x, y); }

    QWidget holder_;
    TBitmap32 page_;
    TMonContainer tank_{&holder_};
};

TEST_F(MonContainerTest, LiquidUpToItsLevelUnderAnEmptyTop) {
    tank_.Paint(); // Position 50: liquid surface from row 38 to 60
    const TColor32 dark = Color32(ShiftLightness(clLime, -40));
    EXPECT_EQ(At(50, 80), dark);        // liquid body
    EXPECT_EQ(At(50, 55), dark);        // inside the surface ellipse
    EXPECT_EQ(At(50, 30), PageColor);   // air between the surface and the top cap
    EXPECT_EQ(At(50, 12), PageColor);   // inside the top cap
    EXPECT_EQ(At(0, 50), PageColor);    // outside the walls
    EXPECT_EQ(At(99, 50), PageColor);
    // The walls are white lines just inside the margin.
    EXPECT_GT(At(1, 50) & 0xFF, PageColor & 0xFF);

    tank_.Model().SetPosition(0);
    tank_.Paint();
    EXPECT_EQ(At(50, 60), PageColor);
    EXPECT_EQ(At(50, 87), dark);        // the bottom cap stays filled
}

TEST_F(MonContainerTest, DisabledTankIsGrey) {
    tank_.Model().SetEnabled(false);
    tank_.Model().SetPosition(100);
    tank_.Paint();
    EXPECT_EQ(At(50, 50), Color32(0x656565));
}

TEST_F(MonContainerTest, InvertedBoundsKeepThePreviousPicture) {
    tank_.Paint();
    const QImage before = tank_.Bitmap().Image().copy();
    tank_.Model().SetMin(200);
    tank_.Model().SetPosition(50);
    tank_.Paint();
    EXPECT_EQ(tank_.Bitmap().Image(), before);
}

// The caption's fit is kept while the value changes within its class, and drawn as a tank
// painting it for the first time draws it; a new size fits it anew.
TEST_F(MonContainerTest, ACaptionFitIsKeptUntilTheSizeOrTheValueClassChanges) {
    tank_.Model().SetTemplateHeight(1000);
    tank_.Model().SetTextHeight(10);
    tank_.Model().SetText({"Data", "18.10 of 100.00%"});
    tank_.Paint();
    const int measured = tank_.MeasuredFits();
    tank_.Model().SetText({"Data", "61.25 of 100.00%"});
    tank_.Paint();
    EXPECT_EQ(tank_.MeasuredFits(), measured);
    TMonContainer fresh{&holder_};
    fresh.setGeometry(tank_.geometry());
    OverPage(fresh);
    fresh.Model().SetTemplateHeight(1000);
    fresh.Model().SetTextHeight(10);
    fresh.Model().SetText({"Data", "61.25 of 100.00%"});
    fresh.Paint();
    EXPECT_EQ(tank_.Bitmap().Image(), fresh.Bitmap().Image());

    tank_.Model().SetText({"Data", "161.25 of 100.00%"});
    tank_.Paint();
    EXPECT_EQ(tank_.MeasuredFits(), measured + 1) << "a longer value";
    tank_.resize(60, 100);
    tank_.Paint();
    EXPECT_EQ(tank_.MeasuredFits(), measured + 2) << "a new width";
}

TEST_F(MonContainerTest, CaptionIsOutlinedInTheMiddle) {
    tank_.Model().SetTemplateHeight(1000);
    tank_.Model().SetTextHeight(10); // 20 pixels
    tank_.Model().SetText({"Data"});
    tank_.Model().SetPosition(100);
    tank_.Paint();
    EXPECT_EQ(tank_.TextFontHeight(), 20);
    // White ink and its black outline lie in the caption's band only, inside the liquid.
    const int top = ContainerTextTop(100, 1, 20) - 1, bottom = top + 22;
    int white = 0, black = 0;
    for (int y = 30; y < 80; ++y)
        for (int x = 10; x < 90; ++x) {
            // Where the face does not shape its glyphs for the size the caption is averaged from
            // twice the size: its ink and ring
            // count where they are nearer white or black than the liquid is.
            const TColor32 c = At(x, y);
            const QColor shade = QColor::fromRgba(c);
            const bool inBand = y >= top && y < bottom;
            const bool isWhite = std::min({shade.red(), shade.green(), shade.blue()}) >= 0xC0;
            const bool isBlack = std::max({shade.red(), shade.green(), shade.blue()}) < 0x40;
            if (isWhite || isBlack) {
                EXPECT_TRUE(inBand) << x << "," << y;
                (isWhite ? white : black) += 1;
            }
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(black, white);
}

} // namespace
} // namespace zt
