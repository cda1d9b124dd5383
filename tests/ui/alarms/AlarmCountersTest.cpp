// The priority counters, offscreen: totals from the engine, each box as wide as its text and
// the margin, the layout that follows, the colours and the outlined text, clicks and the
// setting that hides them.
#include "console/ui/alarms/AlarmCounters.h"

#include "console/alarms/AlarmEngine.h"
#include "console/core/Misc.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/draw/MonPaintBox.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"
#include "tests/widgets/BitmapTestUtil.h"

#include <QFrame>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace zt {
namespace {

using test::CountPixels;

// Total changes from the engine reach the counters through OnTotalsChanged, and live_ answers
// whether any connection is live, which the counters ask while painting.
class AlarmCountersTest : public ::testing::Test {
protected:
    AlarmCountersTest() {
        // Points the lock access at locks_ for this test. The destructor clears the pointer again
        // because locks_ dies with the fixture.
        SetProgramLocks(&locks_);
        // Each AddToAlarmTotals therefore re-measures and lays out the boxes at once; the width
        // and layout tests depend on this.
        engine_.OnTotalsChanged = [this] { counters_.TotalsChanged(); };
        counters_.AnyConnectionLive = [this] { return live_; };
    }
    ~AlarmCountersTest() override { SetProgramLocks(nullptr); }

    // The box painted into a buffer of its size.
    void Paint(int tag, TBitmap32& buffer) {
        TMonPaintBox* box = counters_.Box(tag);
        // The buffer takes the box's size, so pixel coordinates are box coordinates; for example,
        // (1,1) lies just inside the edge.
        buffer.SetSize(box->width(), box->height());
        counters_.PaintAlarmCounter(box, buffer);
    }

    test::TempProgramFolder program_;
    ProgramLocks locks_;
    TAlarmEngine engine_;
    // counters_ is declared after engine_, so engine_.AlarmTotals already exists when counters_ is
    // constructed.
    TAlarmCounters counters_{engine_.AlarmTotals};
    bool live_ = true;
};

TEST_F(AlarmCountersTest, TotalsAddUpAndEachBoxIsItsTextWidthAndTheMargin) {
    EXPECT_EQ(counters_.CounterText(1), "0");
    // Totals add up per position: {1234,0,7} and then {0,0,3} give tag 1 "1234", tag 2 "0" and tag
    // 3 "10".
    engine_.AddToAlarmTotals({1234, 0, 7});
    engine_.AddToAlarmTotals({0, 0, 3});
    EXPECT_EQ(counters_.CounterText(1), "1234");
    EXPECT_EQ(counters_.CounterText(2), "0");
    EXPECT_EQ(counters_.CounterText(3), "10");
    TBitmap32 measure;
    // The measuring bitmap uses the counters' own font, so each expected width is exactly the text
    // width plus TextMargin.
    measure.Font = counters_.CounterFont;
    for (int tag = 1; tag <= 3; ++tag)
        EXPECT_EQ(counters_.Box(tag)->width(),
                  measure.TextWidth(counters_.CounterText(tag)) + TAlarmCounters::TextMargin);
}

TEST_F(AlarmCountersTest, LayoutPutsABevelBeforeEachBoxAndSizesBothPanels) {
    // Taken before the totals change: widening the low box to "1234" must push the medium box to
    // the right.
    const int mediumBefore = counters_.pbMed->x();
    engine_.AddToAlarmTotals({1234, 0, 0});
    EXPECT_GT(counters_.pbMed->x(), mediumBefore); // a wider low box moves the others
    EXPECT_EQ(counters_.bevPan1->x(), 0);
    EXPECT_EQ(counters_.pbLow->x(), TAlarmCounters::BevelWidth);
    // The boxes are packed without gaps: a bevel starts at the previous box's right() + 1, and
    // QRect::right() is x + width - 1, so that equals x + width.
    EXPECT_EQ(counters_.bevPan2->x(), counters_.pbLow->geometry().right() + 1);
    EXPECT_EQ(counters_.pbMed->x(), counters_.bevPan2->x() + TAlarmCounters::BevelWidth);
    EXPECT_EQ(counters_.bevPan3->x(), counters_.pbMed->geometry().right() + 1);
    EXPECT_EQ(counters_.pbHigh->x(), counters_.bevPan3->x() + TAlarmCounters::BevelWidth);
    // Three boxes and three bevels; every bevel is taken to be as wide as bevPan1. Both the
    // background panel and the widget get this total width.
    const int expected = counters_.pbLow->width() + counters_.pbMed->width() +
                         counters_.pbHigh->width() + 3 * counters_.bevPan1->width();
    EXPECT_EQ(counters_.pbAlarmCountBack->width(), expected);
    EXPECT_EQ(counters_.width(), expected);
    EXPECT_EQ(counters_.pbAlarmCountBack->x(), 0);
}

TEST_F(AlarmCountersTest, CaptionImagesAndDividerFollowTheBoxes) {
    QWidget window;
    window.resize(800, 100);
    counters_.setParent(&window);
    counters_.move(500, 10);
    QWidget topRight(&window), divider1(&window), low(&window), medium(&window), high(&window);
    topRight.resize(120, 40);
    for (QWidget* image : {&low, &medium, &high})
        image->resize(10, 12);
    counters_.MainWindow = &window;
    counters_.imgTopRight = &topRight;
    counters_.pbDivider1 = &divider1;
    counters_.imgPriorityLow = &low;
    counters_.imgPriorityMed = &medium;
    counters_.imgPriorityHigh = &high;
    engine_.AddToAlarmTotals({5, 66, 777});
    // A window 800 wide with a top-right image 120 wide puts the divider at x 680.
    EXPECT_EQ(divider1.x(), 800 - 120);
    const std::pair<QWidget*, TMonPaintBox*> pairs[] = {
        {&low, counters_.pbLow}, {&medium, counters_.pbMed}, {&high, counters_.pbHigh}};
    for (const auto& [image, box] : pairs) {
        EXPECT_EQ(image->x(), 500 + box->x());
        EXPECT_EQ(image->width(), box->width());
        // Each caption image sits 2 pixels below the background panel: the counters' y of 10, plus
        // the panel height, plus 2.
        EXPECT_EQ(image->y(), 10 + counters_.pbAlarmCountBack->height() + 2);
    }
    // Unparented before the stack window is destroyed; otherwise the window would delete counters_
    // as its child while the fixture still owns it.
    counters_.setParent(nullptr);
}

TEST_F(AlarmCountersTest, BoxesArePriorityColouredOrGreyWithOutlinedWhiteText) {
    engine_.AddToAlarmTotals({8, 8, 8});
    TBitmap32 buffer;
    for (int tag = 1; tag <= 3; ++tag) {
        SCOPED_TRACE(tag);
        Paint(tag, buffer);
        // Pixel (1,1) is face colour, not frame or text, so it shows the tag's priority colour.
        EXPECT_EQ(buffer.Pixel(1, 1), Color32(PriorityColor(tag)));
        // White text and its black outline must both be present.
        EXPECT_GT(CountPixels(buffer, clWhite32), 0);
        EXPECT_GT(CountPixels(buffer, clBlack32), 0);
        // Unsmoothed where the face shapes its glyphs for the size: every pixel is the
        // background, black or white. Elsewhere the text is averaged from twice the size.
        const TFont32& font = counters_.CounterFont;
        // When this holds, the three pixel counts must add up to every pixel of the buffer.
        if (TextRenderLevel(font.Name, font.Height, font.Bold, 0) == 0)
            EXPECT_EQ(CountPixels(buffer, Color32(PriorityColor(tag))) + CountPixels(buffer, clWhite32) +
                          CountPixels(buffer, clBlack32),
                      buffer.Width() * buffer.Height());
    }
    // Without a live connection, and separately with the counters paused, the face is grey; each
    // case uses a different box.
    live_ = false;
    Paint(2, buffer);
    EXPECT_EQ(buffer.Pixel(1, 1), Color32(clGray));
    live_ = true;
    counters_.AlarmCountersPaused = true;
    Paint(3, buffer);
    EXPECT_EQ(buffer.Pixel(1, 1), Color32(clGray));
}

// The box under the mouse shows a white frame along its edge and a black one inside it, while a
// connection is live: it takes a click then.
TEST_F(AlarmCountersTest, TheBoxUnderTheMouseIsFramedWhileAConnectionIsLive) {
    engine_.AddToAlarmTotals({1, 2, 3});
    TMonPaintBox* box = counters_.Box(2);
    // The Enter event is sent straight to the box, so no real pointer is needed offscreen;
    // HoveredTag follows Enter and Leave.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(box, &enter);
    EXPECT_EQ(counters_.HoveredTag(), 2);
    TBitmap32 buffer;
    Paint(2, buffer);
    const int right = buffer.Width() - 1, bottom = buffer.Height() - 1;
    // The corners and the top middle are the outer white frame.
    for (const auto& [x, y] : {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {right / 2, 0}})
        EXPECT_EQ(buffer.Pixel(x, y), clWhite32) << x << "," << y;
    // One pixel in from the edge is the inner black frame.
    for (const auto& [x, y] : {std::pair{1, 1}, {right - 1, bottom - 1}, {1, bottom / 2}})
        EXPECT_EQ(buffer.Pixel(x, y), clBlack32) << x << "," << y;
    Paint(1, buffer);
    // Box 1 is not hovered, so even its edge pixel keeps the face colour.
    EXPECT_EQ(buffer.Pixel(0, 0), Color32(PriorityColor(1))) << "only the box under the mouse";

    live_ = false;
    Paint(2, buffer);
    // A hovered box without a live connection is painted grey to its very edge, with no frame.
    EXPECT_EQ(buffer.Pixel(0, 0), Color32(clGray)) << "no frame without a live connection";
    live_ = true;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(box, &leave);
    EXPECT_EQ(counters_.HoveredTag(), 0);
    Paint(2, buffer);
    EXPECT_EQ(buffer.Pixel(0, 0), Color32(PriorityColor(2)));
}

TEST_F(AlarmCountersTest, ClickReportsTheBoxTag) {
    std::vector<int> clicked;
    counters_.OnCounterClick = [&](int tag) { clicked.push_back(tag); };
    // The tags are clicked out of order to show that each reported tag comes from the box, not
    // from the click sequence.
    for (int tag : {2, 3, 1}) {
        QWidget* box = counters_.Box(tag);
        // (2,2) lies inside every box; the global position is mapped from it for the event.
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
        QCoreApplication::sendEvent(box, &release);
    }
    EXPECT_EQ(clicked, (std::vector<int>{2, 3, 1}));
}

// The window is shown because a child of a hidden window never reports isVisible() as true.
TEST_F(AlarmCountersTest, SettingShowsOrHidesTheTotalsAndTheDivider) {
    QWidget window;
    counters_.setParent(&window);
    counters_.move(300, 0);
    QWidget divider(&window);
    counters_.pbDivider2 = &divider;
    window.show();
    ChangeSettings([](TSettings& settings) { settings.ShowAlarmTotals = false; });
    // ApplyShowAlarmTotals is called after each change; the test does not depend on the setting
    // being watched.
    counters_.ApplyShowAlarmTotals();
    EXPECT_FALSE(counters_.isVisible());
    EXPECT_FALSE(divider.isVisible());
    ChangeSettings([](TSettings& settings) { settings.ShowAlarmTotals = true; });
    counters_.ApplyShowAlarmTotals();
    EXPECT_TRUE(counters_.isVisible());
    EXPECT_TRUE(divider.isVisible());
    // The counters sit at x 300, and the divider is put one pixel to their left.
    EXPECT_EQ(divider.x(), 299);
    counters_.setParent(nullptr);
}

} // namespace
} // namespace zt
