/*
 * Tests the alarm gauge from the outside. A gauge is built, bands are added in order with
 * AddBand(colour, open, end), and the results are read back in one of four ways: as stored text
 * lines (Bands), as a numeric range (Scale), as pixel spans after resize (BandSpans), or as
 * painted pixels (PaintBuffer). The tests for spans and painting size the gauge first, because
 * both depend on its width.
 */
#include "console/widgets/MonAlarmGauge.h"
#include "tests/widgets/ControlTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace zt {
namespace {

using test::PixelAlpha;
using test::PixelColor;

// One table row for a band; an open band ignores End, so the tables give it 0.
struct TBandSpec {
    double End;
    bool Open;
    TColor Color;
};

// Bands are added in table order, and the spans later checked index by index against this same
// order.
void AddBands(TMonAlarmGuage& guage, const std::vector<TBandSpec>& bands) {
    for (const TBandSpec& band : bands)
        guage.AddBand(band.Color, band.Open, band.End);
}

TEST(MonAlarmGaugeTest, NewGuageHasItsDefaults) {
    TMonAlarmGuage guage;
    EXPECT_EQ(guage.Min(), 0.0f);
    EXPECT_FALSE(guage.UndefinedMin());
    EXPECT_EQ(guage.BackColor(), clBtnFace);
    EXPECT_EQ(guage.StartColor(), TColor(0x008000));
    EXPECT_FALSE(guage.Undefined());
    EXPECT_EQ(guage.UndefinedWidth(), 20);
    EXPECT_TRUE(guage.Bands().empty());
}

TEST(MonAlarmGaugeTest, BandsAreStoredAsEndAndColourLines) {
    TMonAlarmGuage guage;
    guage.AddBand(clRed, false, 50);
    guage.AddBand(clLime, true, 0);
    guage.AddBand(0x00FFBB, false, double(0.1f));
    guage.AddBand(clYellow, false, -2.5);
    // The open band is stored with the fixed end shown, not the 0 that was passed in. 0.1f is
    // written with its double digits, and a colour that has no name is written as $00BBGGRR hex.
    EXPECT_EQ(guage.Bands(), (std::vector<std::string>{"50=clRed", "-1234567.125=clLime",
                                                       "0.100000001490116=$0000FFBB", "-2.5=clYellow"}));
    guage.Clear();
    EXPECT_TRUE(guage.Bands().empty());
}

TEST(MonAlarmGaugeTest, ScaleFollowsTheBandsAndTheUndefinedMinimum) {
    struct TCase {
        std::vector<double> Ends; // the last one may be open (NAN)
        bool UndefinedMin;
        float Min;
        double Low, High;
    };
    const double open = NAN;
    // Taking the second case: with an open last band, the top is the last defined end plus 7% of
    // the range from Min, so 80 + 0.07 × (80 − 20) = 84.2. With the undefined minimum, the bottom
    // drops 7% of the range below the first end instead: 50 − 0.07 × 30 = 47.9.
    const TCase cases[] = {
        {{50, 80, open}, false, 0, 0, 85.6},
        {{50, 80, open}, false, 20, 0, 84.2},
        {{50, 80, open}, true, 0, 47.9, 82.1},
        {{50, open}, true, 0, 49, 51},
        {{50, open}, false, 0, 0, 50 + 50 * 0.07},
        {{10, 20, 30}, false, 0, 0, 30},
        {{10, 20, 30}, true, 0, 10 - 20 * 0.07, 30},
        {{10, 20}, true, 0, 10 - 10 * 0.07, 20},
        {{10}, false, 0, 0, 0},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.Ends.size() << " bands, undefined " << test.UndefinedMin
                                        << ", min " << test.Min);
        TMonAlarmGuage guage;
        guage.SetUndefinedMin(test.UndefinedMin);
        guage.SetMin(test.Min);
        for (double end : test.Ends)
            guage.AddBand(clLime, std::isnan(end), std::isnan(end) ? 0 : end);
        // The tolerance absorbs binary rounding in products such as 80 × 0.07.
        EXPECT_NEAR(guage.Scale().Low, test.Low, 1e-9);
        EXPECT_NEAR(guage.Scale().High, test.High, 1e-9);
    }
}

TEST(MonAlarmGaugeTest, BandsSpreadOverTheWidthWithOnePixelBetween) {
    struct TSpanCase {
        std::vector<TBandSpec> Bands;
        bool UndefinedMin;
        std::vector<std::tuple<int, int, bool>> Spans; // left, width, hatched
    };
    // In the first case the spans start at x=1 after the frame and are separated by one black
    // pixel, at 59 and 95. With the undefined minimum in the third case, the first band is
    // hatched.
    const TSpanCase cases[] = {
        // 100 pixels of scale: 50/85.6, 30/85.6 and 5.6/85.6 of them.
        {{{50, false, clLime}, {80, false, clYellow}, {0, true, clRed}},
         false,
         {{1, 58, false}, {60, 35, false}, {96, 7, true}}},
        {{{50, false, clLime}, {0, true, clRed}}, true, {{1, 50, false}, {52, 50, false}}},
        {{{10, false, clLime}, {20, false, clYellow}, {30, false, clRed}},
         true,
         // low 8.6: 1.4, 10 and 10 of 21.4
         {{1, 7, true}, {9, 47, false}, {57, 47, false}}},
        {{{10, false, clLime}}, false, {{1, 101, false}}},
        {{{10, false, clLime}, {10, false, clRed}}, true, {{1, 0, true}, {2, 0, false}}}, // no range
    };
    for (const TSpanCase& test : cases) {
        SCOPED_TRACE(testing::Message() << test.Bands.size() << " bands, undefined " << test.UndefinedMin);
        TMonAlarmGuage guage;
        // A width of 103 with the one-pixel frame gives the 100 pixels of scale used in the
        // comments below.
        guage.resize(103, 12);
        guage.SetUndefinedMin(test.UndefinedMin);
        AddBands(guage, test.Bands);
        const auto spans = guage.BandSpans();
        ASSERT_EQ(spans.size(), test.Spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].Left, std::get<0>(test.Spans[i])) << i;
            EXPECT_EQ(spans[i].Width, std::get<1>(test.Spans[i])) << i;
            EXPECT_EQ(spans[i].Hatched, std::get<2>(test.Spans[i])) << i;
            // Each span keeps the colour of the band at the same index.
            EXPECT_EQ(spans[i].Color, test.Bands[i].Color) << i;
        }
    }
}

TEST(MonAlarmGaugeTest, OneBandIsOneSolidColourInABlackFrame) {
    TMonAlarmGuage guage;
    guage.resize(60, 10);
    guage.AddBand(clLime, false, 10);
    const QImage& image = guage.PaintBuffer();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool frame = x == 0 || y == 0 || x == 59 || y == 9;
            EXPECT_EQ(PixelColor(image, x, y), frame ? clBlack : clLime) << x << "," << y;
            // Every pixel is opaque, whether it belongs to the frame or the band.
            EXPECT_EQ(PixelAlpha(image, x, y), 255);
        }
}

TEST(MonAlarmGaugeTest, WithoutBandsOnlyTheFrameShows) {
    TMonAlarmGuage guage;
    guage.resize(20, 8);
    const QImage& image = guage.PaintBuffer();
    // With no bands the inside stays transparent, while the frame is still painted opaque black.
    EXPECT_EQ(PixelAlpha(image, 10, 4), 0);
    EXPECT_EQ(PixelAlpha(image, 0, 4), 255);
    EXPECT_EQ(PixelColor(image, 19, 7), clBlack);
}

TEST(MonAlarmGaugeTest, OpenLastBandIsHatchedDarkerOverItsColour) {
    TMonAlarmGuage guage;
    guage.resize(103, 20);
    AddBands(guage, {{50, false, clLime}, {80, false, clYellow}, {0, true, clRed}});
    const QImage& image = guage.PaintBuffer();
    const auto spans = guage.BandSpans();
    // Collects the colours inside a span, skipping the top and bottom frame rows and the right
    // frame column at 102.
    auto coloursIn = [&](const TMonAlarmGuage::TBandSpan& span) {
        std::set<TColor> colours;
        for (int y = 1; y < 19; ++y)
            for (int x = span.Left; x < std::min(span.Left + span.Width, 102); ++x) // the frame is drawn last
                colours.insert(PixelColor(image, x, y));
        return colours;
    };
    EXPECT_EQ(coloursIn(spans[0]), std::set<TColor>{clLime});
    EXPECT_EQ(coloursIn(spans[1]), std::set<TColor>{clYellow});
    const std::set<TColor> hatched = coloursIn(spans[2]);
    ASSERT_EQ(hatched.size(), 2u);
    EXPECT_TRUE(hatched.count(clRed));
    // The hatched span holds exactly two colours, so the darker one is whichever is not clRed.
    TColor darker = *hatched.begin() == clRed ? *hatched.rbegin() : *hatched.begin();
    // The hatch is a darker red: red below 255 and no green.
    EXPECT_LT(RedOf(darker), 255);
    EXPECT_EQ(GreenOf(darker), 0);
    // Forward diagonals: each hatch pixel continues one down and one to the right.
    for (int y = 1; y < 17; ++y)
        for (int x = spans[2].Left; x < 100; ++x)
            if (PixelColor(image, x, y) == darker) {
                // The loop bounds keep x+1 and y+1 inside the hatched area and off the frame.
                EXPECT_EQ(PixelColor(image, x + 1, y + 1), darker) << x << "," << y;
            }
    // The pixel between two bands stays black.
    EXPECT_EQ(PixelColor(image, spans[1].Left - 1, 10), clBlack);
}

} // namespace
} // namespace zt
