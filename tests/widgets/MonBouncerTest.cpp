// Bouncer items: speed to interval and run state, the bar's path from side to side, the
// flagged changes, stopping while animating, and the rendered track, titles and bar.
#include "console/widgets/MonBouncer.h"

#include "console/core/Misc.h"
#include "console/widgets/ControlPaint.h"
#include "tests/widgets/ControlTestUtil.h"
#include "tests/widgets/ManualAnimationClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <limits>
#include <thread>

namespace zt {
namespace {

using test::PixelColor;
using test::TManualAnimationClock;

void StepOnce(TManualAnimationClock& clock) {
    const size_t count = clock.SleepCount();
    clock.Advance(clock.Sleeps().back());
    ASSERT_TRUE(clock.WaitForSleeps(count + 1));
}

// A visible, enabled bouncer on the manual clock, painted once; its thread sleeps until the
// test moves the clock, so NextFrame can be called directly.
std::shared_ptr<TMonBouncer> ShownBouncer(const std::shared_ptr<TManualAnimationClock>& clock, QSize size,
                                          float speed) {
    auto bouncer = std::make_shared<TMonBouncer>(clock);
    bouncer->SetSize(size);
    bouncer->SetInFrame(true);
    bouncer->SetColor(clRed);
    bouncer->SetVisible(true);
    bouncer->SetEnabled(true);
    bouncer->SetSpeed(speed);
    bouncer->ApplyPending(); // the holder's pass
    bouncer->Paint();
    return bouncer;
}

// An infinite or NaN bound still gives an interval the animation thread can keep: 10 to 110 ms
// between bounds, 120 where they make no range.
TEST(MonBouncer, AnyBoundsGiveAnIntervalOfTenToOneHundredTwentyMilliseconds) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float big = std::numeric_limits<float>::max();
    const struct {
        float min, max, value;
    } cases[] = {{-inf, 100, 50}, {0, inf, 50}, {-inf, inf, 1}, {nan, 100, 50}, {0, 100, nan}, {-big, big, big}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value);
        TMonBouncer bouncer;
        bouncer.SetMinSpeed(c.min);
        bouncer.SetMaxSpeed(c.max);
        bouncer.SetSpeed(c.value);
        if (bouncer.PendingRun() == 0)
            continue; // standing still
        EXPECT_GE(bouncer.TimerThread().Interval(), 10);
        EXPECT_LE(bouncer.TimerThread().Interval(), 120);
    }
}

TEST(MonBouncer, SpeedGivesIntervalOrStandsStill) {
    struct Case {
        float value;
        int interval; // -1: stands still
    };
    const Case cases[] = {{100, 10}, {50, 60}, {1, 109}, {0, -1}, {-5, -1}, {250, 10}, {0.5f, 110}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TMonBouncer bouncer;
        bouncer.SetSpeed(c.value);
        if (c.interval < 0) {
            EXPECT_EQ(bouncer.PendingRun(), 0);
            EXPECT_EQ(bouncer.PendingInterval(), -1);
        } else {
            EXPECT_EQ(bouncer.PendingRun(), 1);
            EXPECT_EQ(bouncer.PendingInterval(), c.interval);
            EXPECT_EQ(bouncer.TimerThread().Interval(), c.interval);
        }
    }
    TMonBouncer level;
    level.SetMaxSpeed(0); // no range: always at the minimum
    level.SetSpeed(10);
    EXPECT_EQ(level.Speed(), 0);
    EXPECT_EQ(level.PendingRun(), 0);
}

TEST(MonBouncer, BarRunsFromSideToSide) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto bouncer = ShownBouncer(clock, {120, 80}, 50);
    struct Case {
        int steps, direction, rightX, leftX;
    };
    // Width 120, margin 1: the right-moving bar turns when its right end reaches the track's
    // inner edge; the left-moving one when it reaches the left inner edge.
    const Case cases[] = {{0, 1, 2, -49},   {1, 1, 3, -50},   {115, 1, 117, -164},
                          {116, 0, 118, 116}, {117, 0, 119, 115}, {230, 1, 4, 2},
                          {231, 1, 5, 1}};
    int done = 0;
    for (const Case& c : cases) {
        for (; done < c.steps; ++done)
            bouncer->NextFrame();
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(bouncer->Direction(), c.direction);
        EXPECT_EQ(bouncer->RightX(), c.rightX);
        EXPECT_EQ(bouncer->LeftX(), c.leftX);
    }
}

TEST(MonBouncer, AtMinimumOrDisabledTheBarStaysPut) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto still = ShownBouncer(clock, {120, 80}, 0);
    EXPECT_FALSE(still->TimerThread().Running());
    still->NextFrame();
    EXPECT_EQ(still->RightX(), 2);

    auto disabled = ShownBouncer(clock, {120, 80}, 50);
    disabled->SetEnabled(false);
    disabled->NextFrame();
    EXPECT_EQ(disabled->RightX(), 2);
    EXPECT_EQ(disabled->Color(), clSilver);
}

TEST(MonBouncer, MovesOnePixelPerIntervalOfInjectedTime) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto bouncer = ShownBouncer(clock, {120, 80}, 100);
    ASSERT_TRUE(bouncer->TimerThread().Running());
    ASSERT_TRUE(clock->WaitForSleeps(1));
    StepOnce(*clock); // the first sleep may have begun before the speed arrived
    EXPECT_EQ(clock->Sleeps().back(), 10);
    const int start = bouncer->RightX();
    for (int i = 1; i <= 5; ++i) {
        StepOnce(*clock);
        EXPECT_EQ(bouncer->RightX(), start + i);
    }
    // Down to the minimum with painting on: stopped at once.
    bouncer->SetSpeed(0);
    EXPECT_FALSE(bouncer->TimerThread().Running());
}

TEST(MonBouncer, WithPaintingOffAVisibleItemOnlyFlags) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto bouncer = ShownBouncer(clock, {120, 80}, 50);
    bouncer->ApplyPending();
    ASSERT_TRUE(bouncer->TimerThread().Running());
    bouncer->SetNoPaint(true);
    bouncer->SetSpeed(0);
    EXPECT_TRUE(bouncer->TimerThread().Running());
    bouncer->SetSpeed(100);
    EXPECT_EQ(bouncer->TimerThread().Interval(), 60);
    bouncer->SetPosText("100 %");
    bouncer->SetNoPaint(false);
    bouncer->ApplyPending();
    EXPECT_EQ(bouncer->TimerThread().Interval(), 10);
    EXPECT_TRUE(bouncer->TimerThread().Running());
}

// Whether the item's picture shows light ink (the value's white letters) inside rect.
bool InkedIn(const QImage& image, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) > 0xC0)
                return true;
    return false;
}

// Refresh after refresh, as the binders write (painting off) and the holder's pass applies: the
// value is drawn over the track whether the bar runs or stands still.
TEST(MonBouncer, EveryValueWrittenIsDrawnWhetherTheBarRunsOrRests) {
    struct Case {
        const char* name;
        float speed;
        bool enabled;
        std::vector<std::string> values;
    };
    const Case cases[] = {{"at the minimum, the same value again", 0, true, {"0 B/s", "0 B/s", "0 B/s"}},
                          {"at the minimum, a new value each time", 0, true, {"0 B/s", "1 B/s", "12 B/s"}},
                          {"disabled above the minimum", 50, false, {"[No data]", "[No data]"}},
                          {"running", 50, true, {"50 %", "50 %", "51 %"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<TManualAnimationClock>();
        auto bouncer = ShownBouncer(clock, {120, 80}, c.speed);
        bouncer->SetEnabled(c.enabled);
        bouncer->ApplyPending();
        for (size_t refresh = 0; refresh < c.values.size(); ++refresh) {
            SCOPED_TRACE(refresh);
            bouncer->SetNoPaint(true);
            bouncer->SetSpeed(c.speed);
            bouncer->SetPosText(c.values[refresh]);
            bouncer->SetNoPaint(false);
            bouncer->ApplyPending();
            if (bouncer->TimerThread().Running())
                bouncer->NextFrame(); // the thread's step
            const std::vector<QRect> rects = bouncer->CaptionRects();
            ASSERT_FALSE(rects.empty());
            EXPECT_TRUE(InkedIn(bouncer->ItemImage(), rects.back())) << c.values[refresh];
        }
    }
}

TEST(MonBouncer, StopsFromAnotherThreadWhileAnimating) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto bouncer = ShownBouncer(clock, {120, 80}, 100);
    bouncer->ApplyPending();
    std::atomic<bool> stop{false};
    std::thread timeDriver([&] {
        while (!stop) {
            clock->Advance(10);
            std::this_thread::yield();
        }
    });
    std::thread refresh([&] {
        for (int i = 0; i < 100; ++i) {
            bouncer->SetSpeed(float(i % 2 ? 0 : 100)); // stops at the minimum
            bouncer->TimerThread().SetRunning(true);
        }
    });
    for (int i = 0; i < 100; ++i) {
        (void)bouncer->ItemImage();
        QCoreApplication::processEvents();
    }
    refresh.join();
    std::thread stopper([&] { bouncer->StopTimerThread(); });
    stopper.join();
    stop = true;
    timeDriver.join();
    EXPECT_TRUE(bouncer->TimerThread().Done());
}

// ---- Rendered item ----------------------------------------------------------------------------

TEST(MonBouncer, TrackTitlesAndBarStayInTheirPlaces) {
    auto clock = std::make_shared<TManualAnimationClock>();
    const QSize size(120, 80);
    auto bouncer = ShownBouncer(clock, size, 50);
    bouncer->SetText({"Disk"});
    bouncer->SetTextHeight(8); // 16 px on the default template
    bouncer->ApplyPending();    // the taller title rebuilds sprites and layout
    bouncer->Paint();
    for (int i = 0; i < 60; ++i)
        bouncer->NextFrame();
    const QImage image = bouncer->ItemImage();
    ASSERT_EQ(image.size(), size);
    const int t = bouncer->TitleHeight();
    ASSERT_GT(t, 10);
    const int y0 = 1 + t + 2, y1 = size.height() - 2;
    const TColor outline = ShiftLightness(clRed, -40);
    // The track's outline in the darkened colour.
    EXPECT_EQ(PixelColor(image, 1, y0 + 5), outline);
    EXPECT_EQ(PixelColor(image, size.width() - 2, y0 + 5), outline);
    EXPECT_EQ(PixelColor(image, 40, y0), outline);
    EXPECT_EQ(PixelColor(image, 40, y1), outline); // the outline lies on the excluded edges
    // The bar: bright at its leading (right) end, black behind, only inside the track.
    const int barRight = bouncer->RightX() - 1;
    const int row = y0 + 3;
    EXPECT_EQ(PixelColor(image, barRight, row), GradientColor(clBlack, clRed, 50, 50));
    EXPECT_EQ(PixelColor(image, barRight + 1, row), clBlack);
    const TColor sprite = GradientColor(clBlack, clRed, 50, 30);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool inside = x >= 2 && x <= size.width() - 3 && y >= t + 4 && y <= size.height() - 3;
            if (!inside) {
                EXPECT_NE(PixelColor(image, x, y), sprite) << x << "," << y;
            }
        }
    // White title ink lies above the track.
    int titleInk = 0;
    for (int y = 0; y < t; ++y)
        for (int x = 0; x < size.width(); ++x)
            titleInk += PixelColor(image, x, y) == clWhite;
    EXPECT_GT(titleInk, 10);
}

// A bouncer sized and recoloured while hidden renders no sprites until it is shown, and then
// holds and draws what one shown throughout does.
TEST(MonBouncer, AHiddenBouncerRendersItsSpritesWhenShownAsIfShownThroughout) {
    TMonBouncer shown, hidden;
    shown.SetVisible(true);
    for (TMonBouncer* bouncer : {&shown, &hidden}) {
        bouncer->SetText({"Title"});
        bouncer->Resize();
        bouncer->SetColor(clRed);
        bouncer->SetSize({90, 60});
        bouncer->Resize();
    }
    ASSERT_EQ(shown.SpriteImage(true).width(), TMonBouncer::SpriteWidth);
    EXPECT_TRUE(hidden.SpriteImage(true).isNull() || hidden.SpriteImage(true).width() == 0);
    hidden.SetVisible(true);
    for (bool right : {true, false})
        EXPECT_EQ(hidden.SpriteImage(right), shown.SpriteImage(right)) << (right ? "right" : "left");
    EXPECT_EQ(PixelColor(hidden.SpriteImage(true), 49, 0), clSilver); // disabled
    shown.Paint();
    hidden.Paint();
    EXPECT_EQ(hidden.ItemImage(), shown.ItemImage());
}

// A value text written while the bouncer is hidden waits for its showing, and then sits and
// draws where one shown throughout puts it.
TEST(MonBouncer, AHiddenBouncerRendersItsValueTextWhenShownAsIfShownThroughout) {
    TMonBouncer shown, hidden;
    shown.SetVisible(true);
    for (TMonBouncer* bouncer : {&shown, &hidden}) {
        bouncer->SetText({"Title"});
        bouncer->SetSize({90, 60});
        bouncer->Resize();
        bouncer->SetPosText("61.50 of 100.00 %");
        bouncer->ApplyPending(); // the holder's pass
    }
    ASSERT_FALSE(shown.CaptionRects().empty());
    EXPECT_TRUE(hidden.CaptionRects().empty());
    hidden.SetVisible(true);
    EXPECT_EQ(hidden.CaptionRects(), shown.CaptionRects());
    EXPECT_EQ(hidden.TextPos(), shown.TextPos());
    shown.Paint();
    hidden.Paint();
    EXPECT_EQ(hidden.ItemImage(), shown.ItemImage());
}

TEST(MonBouncer, ADisabledBouncerShowsItsBarInSilverAtRest) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto bouncer = ShownBouncer(clock, {120, 80}, 50);
    for (int i = 0; i < 30; ++i)
        bouncer->NextFrame();
    bouncer->SetEnabled(false);
    bouncer->ApplyPending(); // the silver colour is rendered with the bar kept in place
    bouncer->Paint();
    EXPECT_EQ(bouncer->RightX(), 32);
    const QImage sprite = bouncer->SpriteImage(true);
    ASSERT_EQ(sprite.width(), TMonBouncer::SpriteWidth);
    EXPECT_EQ(PixelColor(sprite, 49, 0), clSilver);
    EXPECT_EQ(PixelColor(sprite, 0, 0), clBlack);
    EXPECT_EQ(PixelColor(bouncer->SpriteImage(false), 0, 0), clSilver);
    EXPECT_FALSE(bouncer->TimerThread().Running());
    const QImage image = bouncer->ItemImage();
    EXPECT_EQ(PixelColor(image, bouncer->RightX() - 1, bouncer->TitleHeight() + 5), clSilver);

    // At the minimum no bar at all.
    auto still = ShownBouncer(clock, {120, 80}, 0);
    still->SetEnabled(false);
    still->Resize();
    still->Paint();
    const QImage plain = still->ItemImage();
    for (int x = 2; x < 118; ++x)
        EXPECT_EQ(PixelColor(plain, x, still->TitleHeight() + 5), clBlack) << x;
}

} // namespace
} // namespace zt
