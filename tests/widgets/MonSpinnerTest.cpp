// Spinner items: speed to interval, frames stepped over injected time, the flagged changes of
// a visible item with painting off, stopping from other threads, and the rendered disc.
#include "console/widgets/MonSpinner.h"

#include "console/core/Misc.h"
#include "tests/widgets/ControlTestUtil.h"
#include "tests/widgets/ManualAnimationClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace zt {
namespace {

using test::PixelAlpha;
using test::PixelColor;
using test::TManualAnimationClock;

// Ends the sleep under way and waits until the thread has stepped and sleeps again.
void StepOnce(TManualAnimationClock& clock) {
    const size_t count = clock.SleepCount();
    clock.Advance(clock.Sleeps().back());
    ASSERT_TRUE(clock.WaitForSleeps(count + 1));
}

// A visible, enabled spinner animating on the manual clock.
std::shared_ptr<TMonSpinner> RunningSpinner(const std::shared_ptr<TManualAnimationClock>& clock) {
    auto spinner = std::make_shared<TMonSpinner>(clock);
    spinner->SetSize({61, 51});
    spinner->SetVisible(true);
    spinner->SetEnabled(true);
    return spinner;
}

struct IntervalCase {
    float min, max, value;
    float speed;
    int interval;
};

TEST(MonSpinner, SpeedGivesTheIntervalAndIsLimited) {
    const IntervalCase cases[] = {
        {0, 100, 50, 50, 70},     {0, 100, 100, 100, 20}, {0, 100, 0, 0, 120},
        {5, 5, 5, 5, 120},        {0, 100, 150, 100, 20}, {0, 100, -10, 0, 120},
        {10, 20, 15, 15, 70},     {0, 100, 12.5f, 12.5f, 108}, // 107.5: halves to even
        {0, 100, 37.5f, 37.5f, 82},                             // 82.5 likewise
        {50, 10, 30, 50, 120},                                  // bounds crossed: the minimum wins
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value);
        TMonSpinner spinner;
        spinner.SetMinSpeed(c.min);
        spinner.SetMaxSpeed(c.max);
        spinner.SetSpeed(c.value);
        EXPECT_EQ(spinner.Speed(), c.speed);
        EXPECT_EQ(spinner.TimerThread().Interval(), c.interval); // hidden: applied at once
        EXPECT_EQ(spinner.PendingInterval(), c.interval);
    }
}

// Bounds come from files and plug-ins: infinite, NaN or as far apart as a Single goes. Each
// still gives an interval the animation thread can keep, from 20 to 120 ms; an infinite bound
// leaves no place between the bounds, and the spinner turns at its slowest.
TEST(MonSpinner, AnyBoundsGiveAnIntervalOfTwentyToOneHundredTwentyMilliseconds) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float big = std::numeric_limits<float>::max();
    const struct {
        float min, max, value;
        int interval; // -1: any in range
    } cases[] = {
        {-inf, 100, 50, 120}, {0, inf, 50, 120},   {-inf, inf, 0, 120}, {-inf, inf, inf, 120},
        {nan, 100, 50, -1},   {0, nan, 50, -1},     {0, 100, nan, -1},   {-big, big, big, 20},
        {-big, big, -big, 120}, {-big, big, 0, 70}, {0, 1e-38f, 5e-39f, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value);
        TMonSpinner spinner;
        spinner.SetMinSpeed(c.min);
        spinner.SetMaxSpeed(c.max);
        spinner.SetSpeed(c.value);
        const int interval = spinner.TimerThread().Interval();
        EXPECT_GE(interval, 20);
        EXPECT_LE(interval, 120);
        if (c.interval >= 0)
            EXPECT_EQ(interval, c.interval);
    }
}

TEST(MonSpinner, BoundsWriteSpeedAgain) {
    TMonSpinner spinner;
    spinner.SetSpeed(80);
    spinner.SetMaxSpeed(40);
    EXPECT_EQ(spinner.Speed(), 40);
    EXPECT_EQ(spinner.TimerThread().Interval(), 20);
    spinner.SetMinSpeed(60); // above the new maximum: limited to it, then to the minimum
    EXPECT_EQ(spinner.Speed(), 60);
    EXPECT_EQ(spinner.TimerThread().Interval(), 120);
}

TEST(MonSpinner, StepsAFrameEveryIntervalOfInjectedTime) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto spinner = std::make_shared<TMonSpinner>(clock);
    spinner->SetSpeed(50);
    spinner->SetVisible(true);
    spinner->SetEnabled(true);
    ASSERT_TRUE(spinner->TimerThread().Running());
    ASSERT_TRUE(clock->WaitForSleeps(1));
    EXPECT_EQ(clock->Sleeps().front(), 70);
    EXPECT_EQ(spinner->FrameIndex(), 0);

    StepOnce(*clock);
    EXPECT_EQ(spinner->FrameIndex(), 1);
    EXPECT_EQ(clock->Sleeps().back(), 70);
    spinner->SetSpeed(100);
    StepOnce(*clock);
    EXPECT_EQ(clock->Sleeps().back(), 20);
    // 24 frames make half a turn; the index then starts again.
    for (int i = 2; i < TMonSpinner::FrameCount; ++i)
        StepOnce(*clock);
    EXPECT_EQ(spinner->FrameIndex(), 0);
    StepOnce(*clock);
    EXPECT_EQ(spinner->FrameIndex(), 1);
    EXPECT_EQ(spinner->TimerThread().StepCount(), 25u);
}

TEST(MonSpinner, WithPaintingOffAVisibleItemOnlyFlagsUntilApplyPending) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto spinner = RunningSpinner(clock);
    spinner->SetNoPaint(true);
    spinner->SetSpeed(100);
    EXPECT_EQ(spinner->TimerThread().Interval(), 120);
    EXPECT_EQ(spinner->PendingInterval(), 20);
    spinner->SetEnabled(false);
    EXPECT_TRUE(spinner->TimerThread().Running());
    EXPECT_EQ(spinner->PendingRun(), 0);

    spinner->SetNoPaint(false); // as after the refresh pass
    spinner->ApplyPending();    // the holder's pass, GUI thread
    EXPECT_EQ(spinner->TimerThread().Interval(), 20);
    EXPECT_FALSE(spinner->TimerThread().Running());
    EXPECT_EQ(spinner->Color(), clSilver);
    EXPECT_FALSE(spinner->RenderPending());
    EXPECT_EQ(spinner->PendingRun(), -1);

    // Enabled again under NoPaint: the rebuilt frames flag the run, the next pass starts it.
    spinner->SetNoPaint(true);
    spinner->SetEnabled(true);
    EXPECT_FALSE(spinner->TimerThread().Running());
    spinner->SetNoPaint(false);
    spinner->ApplyPending();
    EXPECT_TRUE(spinner->TimerThread().Running());
}

TEST(MonSpinner, HidingStopsTheThreadAndShowingRunsItAgain) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto spinner = RunningSpinner(clock);
    ASSERT_TRUE(spinner->TimerThread().Running());
    ASSERT_TRUE(clock->WaitForSleeps(1));
    spinner->SetVisible(false);
    EXPECT_FALSE(spinner->TimerThread().Running());
    // Stopped, the thread sleeps no more and steps no more.
    const uint64_t steps = spinner->TimerThread().StepCount();
    const size_t sleeps = clock->SleepCount();
    clock->Advance(10000);
    EXPECT_EQ(spinner->TimerThread().StepCount(), steps);
    spinner->SetVisible(true);
    EXPECT_TRUE(spinner->TimerThread().Running());
    // The new run sleeps its interval, then steps.
    ASSERT_TRUE(clock->WaitForSleeps(sleeps + 1));
    StepOnce(*clock);
    EXPECT_GT(spinner->TimerThread().StepCount(), steps);
}

TEST(MonSpinner, ANeverRunThreadIsDoneAndAStoppedOneCannotRunAgain) {
    TMonSpinner spinner;
    EXPECT_TRUE(spinner.TimerThread().Done());
    spinner.SetVisible(true); // disabled: not run
    EXPECT_FALSE(spinner.TimerThread().Running());
    spinner.StopTimerThread();
    spinner.SetEnabled(true);
    EXPECT_FALSE(spinner.TimerThread().Running());
    EXPECT_TRUE(spinner.TimerThread().Done());
}

TEST(MonSpinner, StopsFromOtherThreadsWhileAnimating) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto spinner = RunningSpinner(clock);
    spinner->SetInFrame(true);
    spinner->SetSpeed(100);
    std::atomic<bool> stop{false};
    std::thread timeDriver([&] {
        while (!stop) {
            clock->Advance(20);
            std::this_thread::yield();
        }
    });
    // Run and stop from a second thread, as the refresh thread's setters do; after each stop
    // no step may follow until the next run.
    std::thread switcher([&] {
        for (int i = 0; i < 200; ++i) {
            spinner->TimerThread().SetRunning(false);
            const uint64_t steps = spinner->TimerThread().StepCount();
            EXPECT_FALSE(spinner->TimerThread().Composing());
            std::this_thread::yield();
            EXPECT_EQ(spinner->TimerThread().StepCount(), steps);
            spinner->TimerThread().SetRunning(true);
            std::this_thread::yield();
        }
    });
    // Meanwhile the GUI thread repaints from the item bitmap.
    for (int i = 0; i < 200; ++i) {
        (void)spinner->ItemImage();
        QCoreApplication::processEvents();
    }
    switcher.join();
    // The holder's stop, from its own thread while the clock runs on.
    std::thread stopper([&] { spinner->StopTimerThread(); });
    stopper.join();
    stop = true;
    timeDriver.join();
    EXPECT_TRUE(spinner->TimerThread().Done());
    EXPECT_FALSE(spinner->TimerThread().Composing());
}

// ---- Rendered disc ----------------------------------------------------------------------------

// The pixel in the direction of angle (radians, counter-clockwise with y up), at a share of
// the smaller radius.
QPoint DiscPoint(QSize size, double angle, double share) {
    const double cx = (size.width() - 1) / 2.0, cy = (size.height() - 1) / 2.0;
    const double r = std::min(cx - 1, cy) * share;
    return {int(std::lround(cx + std::cos(angle) * r)), int(std::lround(cy - std::sin(angle) * r))};
}

TEST(MonSpinner, FramesAreTwoSweepsFromBlackToTheColourTurningByASegment) {
    TMonSpinner spinner(std::make_shared<TManualAnimationClock>());
    const QSize size(101, 101); // round, so the sample angles need no correction for the ellipse
    spinner.SetSize(size);
    spinner.SetEnabled(true);
    spinner.SetVisible(true); // a hidden spinner renders no frames
    spinner.Resize();
    ASSERT_EQ(spinner.FramesBuilt(), TMonSpinner::FrameCount);
    const double segment = std::numbers::pi / 24;
    for (int frame : {0, 5, 12, 23}) {
        SCOPED_TRACE(frame);
        const QImage image = spinner.FrameImage(frame);
        ASSERT_EQ(image.size(), size);
        const double offset = frame * segment;
        for (double half : {0.0, std::numbers::pi}) {
            const QPoint dark = DiscPoint(size, offset + half + 0.5 * segment, 0.8);
            const QPoint bright = DiscPoint(size, offset + half + 23.5 * segment, 0.8);
            EXPECT_EQ(PixelColor(image, dark.x(), dark.y()), GradientColor(clBlack, clLime, 24, 1));
            EXPECT_EQ(PixelColor(image, bright.x(), bright.y()), GradientColor(clBlack, clLime, 24, 24));
            EXPECT_EQ(PixelAlpha(image, bright.x(), bright.y()), 255);
        }
        // Outside the ellipse the frame stays transparent.
        for (QPoint corner : {QPoint(0, 0), QPoint(100, 0), QPoint(0, 100), QPoint(100, 100)})
            EXPECT_EQ(PixelAlpha(image, corner.x(), corner.y()), 0);
    }
}

TEST(MonSpinner, ADisabledSpinnerShowsItsSilverFrameOneAtRest) {
    TMonSpinner spinner;
    spinner.SetSize({61, 51});
    spinner.SetInFrame(true);
    spinner.SetVisible(true); // disabled and visible: frames rendered in silver
    spinner.Paint();
    EXPECT_FALSE(spinner.TimerThread().Running());
    EXPECT_EQ(spinner.FrameIndex(), 1);
    const QImage image = spinner.ItemImage();
    ASSERT_EQ(image.size(), QSize(61, 51));
    const QPoint bright = DiscPoint({61, 51}, std::numbers::pi / 24 + 23.5 * std::numbers::pi / 24, 0.7);
    EXPECT_EQ(PixelColor(image, bright.x(), bright.y()), clSilver);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const TColor c = PixelColor(image, x, y);
            ASSERT_TRUE(RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c)) << x << "," << y;
            ASSERT_EQ(PixelAlpha(image, x, y), 255);
        }
    // The background outside the disc is the cleared item bitmap.
    EXPECT_EQ(PixelColor(image, 0, 0), clBlack);
}

// Spinners share the frames of their size and colour: each still holds the frames of its own,
// and a spinner drawn after the others are gone holds the same pictures.
TEST(MonSpinner, AlikeSpinnersHoldTheSameFramesAndOthersTheirOwn) {
    struct TLooks {
        QSize Size;
        TColor Colour;
    };
    const TLooks looks[] = {{{61, 51}, clLime}, {{61, 51}, clLime}, {{61, 51}, clRed}, {{71, 51}, clLime}};
    auto clock = std::make_shared<TManualAnimationClock>();
    std::vector<std::unique_ptr<TMonSpinner>> spinners;
    for (const TLooks& l : looks) {
        auto spinner = std::make_unique<TMonSpinner>(clock);
        spinner->SetSize(l.Size);
        spinner->SetColor(l.Colour);
        spinner->SetEnabled(true);
        spinner->SetVisible(true);
        spinner->Resize();
        spinners.push_back(std::move(spinner));
    }
    const QImage limeFrame = spinners[0]->FrameImage(5);
    ASSERT_EQ(limeFrame.size(), QSize(61, 51));
    EXPECT_EQ(spinners[1]->FrameImage(5), limeFrame);
    EXPECT_EQ(spinners[2]->FrameImage(5).size(), QSize(61, 51));
    EXPECT_NE(spinners[2]->FrameImage(5), limeFrame);
    EXPECT_EQ(spinners[3]->FrameImage(5).size(), QSize(71, 51));
    // Frame 5 is frame 4 turned by a segment: not the same picture.
    EXPECT_NE(spinners[0]->FrameImage(4), limeFrame);
    spinners.clear();
    TMonSpinner alone(clock);
    alone.SetSize({61, 51});
    alone.SetColor(clLime);
    alone.SetEnabled(true);
    alone.SetVisible(true);
    alone.Resize();
    EXPECT_EQ(alone.FrameImage(5), limeFrame);
}

// A spinner sized and recoloured while hidden renders nothing until it is shown, and then
// holds and draws what one shown throughout does: all 24 frames when enabled, the resting one
// (the only one it shows) when disabled.
TEST(MonSpinner, AHiddenSpinnerRendersItsFramesWhenShownAsIfShownThroughout) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        auto clock = std::make_shared<TManualAnimationClock>();
        TMonSpinner shown(clock), hidden(clock);
        shown.SetVisible(true);
        for (TMonSpinner* spinner : {&shown, &hidden}) {
            spinner->SetEnabled(enabled);
            spinner->SetSize({120, 100});
            spinner->Resize();
            spinner->SetColor(clRed);
            spinner->SetSize({61, 51});
            spinner->Resize();
        }
        const int held = enabled ? TMonSpinner::FrameCount : 1;
        ASSERT_EQ(shown.FramesBuilt(), held);
        EXPECT_EQ(hidden.FramesBuilt(), 0);
        hidden.SetVisible(true);
        ASSERT_EQ(hidden.FramesBuilt(), held);
        for (int frame = 0; frame < TMonSpinner::FrameCount; ++frame)
            EXPECT_EQ(hidden.FrameImage(frame), shown.FrameImage(frame)) << "frame " << frame;
        EXPECT_FALSE(hidden.FrameImage(TMonSpinner::RestingFrame).isNull());
        // The disabled one shows its resting frame; the enabled one's thread draws the same
        // frames in turn.
        shown.Paint();
        hidden.Paint();
        EXPECT_EQ(hidden.ItemImage(), shown.ItemImage());
        // Enabled later, it renders the frames it will turn through, in the colour it shows.
        if (!enabled) {
            hidden.SetEnabled(true);
            EXPECT_EQ(hidden.FramesBuilt(), TMonSpinner::FrameCount);
            EXPECT_EQ(hidden.FrameImage(TMonSpinner::RestingFrame), shown.FrameImage(TMonSpinner::RestingFrame));
        }
    }
}

// A spinner whose caption, text height, font and size change while it is hidden renders no
// caption until it is shown, and then holds and draws the one a spinner shown throughout does;
// a change after that is rendered again.
TEST(MonSpinner, AHiddenSpinnerRendersItsCaptionWhenShownAsIfShownThroughout) {
    auto clock = std::make_shared<TManualAnimationClock>();
    TMonSpinner shown(clock), hidden(clock);
    shown.SetVisible(true);
    TFont32 bold;
    bold.Bold = true;
    for (TMonSpinner* spinner : {&shown, &hidden}) {
        spinner->SetSize({120, 100});
        spinner->Resize();
        spinner->SetText({"CPU", "42 %"});
        spinner->SetTextHeight(40);
        spinner->SetFont(bold);
        spinner->SetSize({81, 61});
        spinner->Resize();
        spinner->SetText({"Processor time of every core", "42.50 of 100.00 %"});
    }
    ASSERT_FALSE(shown.TextImage().isNull());
    EXPECT_TRUE(hidden.TextImage().isNull());
    EXPECT_TRUE(hidden.CaptionRects().empty());
    hidden.SetVisible(true);
    EXPECT_EQ(hidden.TextImage(), shown.TextImage());
    EXPECT_EQ(hidden.TextPos(), shown.TextPos());
    EXPECT_EQ(hidden.CaptionRects(), shown.CaptionRects());
    shown.Paint();
    hidden.Paint(); // disabled: the resting frame under the caption
    EXPECT_EQ(hidden.ItemImage(), shown.ItemImage());

    const QImage before = shown.TextImage();
    for (TMonSpinner* spinner : {&shown, &hidden})
        spinner->SetText({"CPU", "7 %"});
    EXPECT_NE(shown.TextImage(), before);
    EXPECT_EQ(hidden.TextImage(), shown.TextImage());
    EXPECT_EQ(hidden.CaptionRects(), shown.CaptionRects());
}

TEST(MonSpinner, CaptionIsCentredOutlinedTextOverTheDisc) {
    auto clock = std::make_shared<TManualAnimationClock>();
    auto spinner = RunningSpinner(clock);
    spinner->SetSize({120, 100});
    spinner->SetText({"42 %", "CPU"});
    spinner->SetTextHeight(60); // 120 px on the default template: a 24 px caption
    spinner->Resize();
    const QImage text = spinner->TextImage();
    ASSERT_FALSE(text.isNull());
    const QPoint at = spinner->TextPos();
    EXPECT_EQ(at.x(), RoundPixel(60 - text.width() / 2.0));
    EXPECT_EQ(at.y(), RoundPixel(50 - text.height() / 2.0));
    int white = 0, black = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            if (PixelAlpha(text, x, y) != 255)
                continue;
            const TColor c = PixelColor(text, x, y);
            white += c == clWhite;
            black += c == clBlack;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 20); // the outline around the white text
    // The white ink keeps a pixel from the bitmap's sides, where its outline goes.
    for (int y = 0; y < text.height(); ++y)
        for (int x : {0, text.width() - 1})
            EXPECT_FALSE(PixelAlpha(text, x, y) == 255 && PixelColor(text, x, y) == clWhite) << x << "," << y;
}

TEST(MonSpinner, ViewShowsTheItemBitmapAndFollowsItsVisibility) {
    QWidget parent;
    parent.resize(200, 200);
    auto spinner = std::make_shared<TMonSpinner>(std::make_shared<TManualAnimationClock>());
    TMonSpinnerView view(&parent, spinner);
    spinner->SetInFrame(true);
    parent.show();
    spinner->SetVisible(true);
    view.ServiceNow();
    EXPECT_TRUE(view.isVisible());
    view.resize(61, 51);
    QCoreApplication::processEvents();
    EXPECT_EQ(spinner->Size(), QSize(61, 51));
    const QImage shown = view.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(61, 51));
    const QPoint bright = DiscPoint({61, 51}, std::numbers::pi / 24 + 23.5 * std::numbers::pi / 24, 0.7);
    EXPECT_EQ(PixelColor(shown, bright.x(), bright.y()), clSilver);
    spinner->SetVisible(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.isVisible());
}

} // namespace
} // namespace zt
