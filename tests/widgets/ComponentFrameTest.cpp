// The component frame on a page canvas: its copy of the page under it (plain or lightened over
// a panel) and how its widget gets it, the selection fill, the sizing handles with their
// cursors, resizing rules and snapping, and the outline that stands in for the frame.
#include "console/widgets/ComponentFrame.h"

#include "console/core/RegistrySettings.h"
#include "console/widgets/ALChart.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/GridFuncts.h"
#include "console/widgets/ItemFuncts.h"
#include "console/widgets/ListFuncts.h"
#include "console/widgets/MonLabel.h"
#include "console/widgets/MonList.h"
#include "console/widgets/MonPanel.h"
#include "console/widgets/MonStringGridModel.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/MonText.h"
#include "console/widgets/TextFuncts.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/widgets/ControlTestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zt {
namespace {

// Gives a rectangle as "(x,y WxH)", so each expectation compares two strings and a failure prints
// both rectangles readably; for example, QRect(100, 80, 200, 120) gives "(100,80 200x120)".
QString Text(const QRect& r) {
    return QString("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// ---- Handles: places, cursors, edges -----------------------------------------------------------

TEST(ResizeHandleTable, EachPositionHasItsCursorAndEdges) {
    // One row per handle position: the cursor it should show and which of the frame's four edges a
    // drag of it moves. Corners move two edges and sides move one.
    struct TCase {
        Qt::CursorShape Cursor;
        bool Left, Right, Top, Bottom;
    };
    // Rows are indexed by position 0 to 7, clockwise from the top-left corner. Opposite corners
    // share a diagonal cursor, and opposite sides share a straight one.
    const TCase cases[8] = {
        {Qt::SizeFDiagCursor, true, false, true, false},  // top-left
        {Qt::SizeVerCursor, false, false, true, false},   // top
        {Qt::SizeBDiagCursor, false, true, true, false},  // top-right
        {Qt::SizeHorCursor, false, true, false, false},   // right
        {Qt::SizeFDiagCursor, false, true, false, true},  // bottom-right
        {Qt::SizeVerCursor, false, false, false, true},   // bottom
        {Qt::SizeBDiagCursor, true, false, false, true},  // bottom-left
        {Qt::SizeHorCursor, true, false, false, false},   // left
    };
    // Each position is checked against its own row, and the position is streamed so a failure
    // names the handle.
    for (int p = 0; p < 8; ++p) {
        const TCase& c = cases[p];
        EXPECT_EQ(TResizeHandle::CursorOf(p), c.Cursor) << p;
        EXPECT_EQ(TResizeHandle::MovesLeft(p), c.Left) << p;
        EXPECT_EQ(TResizeHandle::MovesRight(p), c.Right) << p;
        EXPECT_EQ(TResizeHandle::MovesTop(p), c.Top) << p;
        EXPECT_EQ(TResizeHandle::MovesBottom(p), c.Bottom) << p;
    }
}

// Handles are 5 pixels square. Far handles sit at size − 5, and middle handles at (size − 5) / 2,
// rounded half to even. For width 100, (100 − 5) / 2 = 47.5 gives 48. For width 102, 48.5 also
// gives 48. For width 101, 48 is exact.
TEST(ResizeHandleTable, PlacesRoundHalvesToEven) {
    struct TCase {
        int Width, Height;
        int Xs[8], Ys[8];
    };
    // For each size, the middle values differ only in how the .5 rounds. Heights 60 and 62 give
    // 27.5 and 28.5, and both land on 28.
    const TCase cases[] = {
        {100, 60, {0, 48, 95, 95, 95, 48, 0, 0}, {0, 0, 0, 28, 55, 55, 55, 28}}, // 47.5, 27.5
        {101, 61, {0, 48, 96, 96, 96, 48, 0, 0}, {0, 0, 0, 28, 56, 56, 56, 28}},
        {102, 62, {0, 48, 97, 97, 97, 48, 0, 0}, {0, 0, 0, 28, 57, 57, 57, 28}}, // 48.5, 28.5
    };
    for (const TCase& c : cases)
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(TVisualComponent::HandlePosition(p, c.Width, c.Height), QPoint(c.Xs[p], c.Ys[p]))
                << c.Width << "x" << c.Height << " handle " << p;
}

// ---- Resizing rules ----------------------------------------------------------------------------

TEST(ResizeHandleTable, EachHandleMovesOnlyItsEdges) {
    // The start is 100..300 by 80..200, and the cursor moves 10 right and 7 up. For the top-left
    // handle (row 0), the left edge goes to 110, so the width is 190, and the top goes to 73, so
    // the height is 127.
    const QRect start(100, 80, 200, 120);
    const QPoint delta(10, -7);
    // The right and bottom edges stay at 300 and 200 wherever a handle does not move them. The
    // sizes then grow or shrink by the delta: widths 190, 200 or 210, heights 127, 120 or 113.
    const QRect expected[8] = {
        {110, 73, 190, 127}, {100, 73, 200, 127}, {100, 73, 210, 127}, {100, 80, 210, 120},
        {100, 80, 210, 113}, {100, 80, 200, 113}, {110, 80, 190, 113}, {110, 80, 190, 120},
    };
    // The same rectangle is passed as both starting bounds, and an empty snap grid is passed, so
    // the edges follow the delta exactly.
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(Text(TResizeHandle::ResizedBounds(p, start, start, delta, {})), Text(expected[p])) << p;
}

TEST(ResizeHandleTable, MovedEdgesSnapToTheGridAndFarEdgesLandUnderTheHandle) {
    // 505 x 505 canvas, gap 0.02: snap positions every 10 pixels across 500.
    const TSnapGrid grid{true, 0.02, 505, 505};
    // A case holds the handle position, the starting bounds, the cursor delta and the rectangle
    // expected once the moved edges have snapped.
    struct TCase {
        const char* Name;
        int Position;
        QRect Start;
        QPoint Delta;
        QRect Expected;
    };
    const TCase cases[] = {
        // Left + Width = 203: r = 20.3, k = 20, right edge at 200 + 5.
        {"right", 3, {100, 100, 100, 50}, {3, 0}, {100, 100, 105, 50}},
        // Left 207: r = 20.7, k = 21, Left 210; the right edge (300) stays.
        {"left", 7, {200, 100, 100, 50}, {7, 0}, {210, 100, 90, 50}},
        // Top 196 goes to 200; the bottom edge (300) stays.
        {"top", 1, {100, 250, 100, 50}, {0, -54}, {100, 200, 100, 100}},
        // Top + Height = 203: bottom edge at 200 + 5.
        {"bottom", 5, {100, 100, 100, 50}, {0, 53}, {100, 100, 100, 105}},
        {"bottom-right", 4, {100, 100, 100, 50}, {3, 53}, {100, 100, 105, 105}},
        {"top-left", 0, {200, 250, 100, 50}, {7, -54}, {210, 200, 90, 100}},
    };
    // Each moved edge is rounded to the nearest 10-pixel point. A moved right or bottom edge then
    // lands 5 pixels past that point, under the handle. A moved left or top edge lands on the
    // point while the opposite edge stays put.
    for (const TCase& c : cases)
        EXPECT_EQ(Text(TResizeHandle::ResizedBounds(c.Position, c.Start, c.Start, c.Delta, grid)),
                  Text(c.Expected))
            << c.Name;
    // Without snap points shown the edges follow the cursor.
    EXPECT_EQ(Text(TResizeHandle::ResizedBounds(3, {100, 100, 100, 50}, {100, 100, 100, 50}, {3, 0},
                                                {false, 0.02, 505, 505})),
              Text({100, 100, 103, 50}));
}

// On release, the outline's bounds are checked one axis at a time. An axis whose size drops below
// 6, or that starts before 0, or that ends past the canvas, takes its position and size back from
// the start. The other axis keeps the outline's values.
TEST(ResizeHandleTable, ReleaseRestoresOnlyTheAxisThatFailed) {
    const QRect start(100, 80, 200, 120);
    // The canvas is 400 wide, so 100 + 300 = 400 still fits and 100 + 301 = 401 fails. The height
    // is 300, so 80 + 221 = 301 fails.
    const QSize canvas(400, 300);
    struct TCase {
        const char* Name;
        QRect Outline, Expected;
    };
    // For "left of the canvas", x = −10 fails, so x and width return to 100 and 200 while the
    // height of 90 is kept. For "both axes fail", the whole start rectangle comes back.
    const TCase cases[] = {
        {"fits", {90, 70, 150, 100}, {90, 70, 150, 100}},
        {"width 5", {100, 80, 5, 100}, {100, 80, 200, 100}},
        {"height 3", {100, 80, 150, 3}, {100, 80, 150, 120}},
        {"height 0 (dragged above the top)", {100, 80, 150, 0}, {100, 80, 150, 120}},
        {"6 by 6 is kept", {100, 80, 6, 6}, {100, 80, 6, 6}},
        {"left of the canvas", {-10, 80, 310, 90}, {100, 80, 200, 90}},
        {"above the canvas", {100, -5, 150, 205}, {100, 80, 150, 120}},
        {"past the right edge", {100, 80, 301, 90}, {100, 80, 200, 90}},
        {"up to the right edge", {100, 80, 300, 90}, {100, 80, 300, 90}},
        {"past the bottom edge", {100, 80, 150, 221}, {100, 80, 150, 120}},
        {"both axes fail", {-1, -1, 3, 3}, {100, 80, 200, 120}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Text(TResizeHandle::ReleasedBounds(c.Outline, start, canvas)), Text(c.Expected)) << c.Name;
}

// ---- Outline -----------------------------------------------------------------------------------

TEST(ResizeBorderPaint, BlackBoxWithAFivePixelBorderInItsColour) {
    // The outline is a child of a plain widget. Its default colour is white until SetColor changes
    // it.
    QWidget canvas;
    TResizeBorder outline(&canvas);
    EXPECT_EQ(outline.Color(), clWhite);
    outline.SetColor(clRed);
    outline.resize(20, 14);
    outline.Render();
    const TBitmap32& bitmap = outline.Bitmap();
    ASSERT_EQ(bitmap.Width(), 20);
    ASSERT_EQ(bitmap.Height(), 14);
    // Border and inside pixels are counted separately, so a border width that is off by one shows
    // as a wrong inside count as well as a wrong pixel.
    int border = 0, inside = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x) {
            // With a 5-pixel border on each side of 20 x 14, the inside is x 5..14 by y 5..8,
            // which is 10 by 4 pixels.
            const bool onBorder = x < 5 || y < 5 || x >= 15 || y >= 9;
            const TColor32 wanted = onBorder ? Color32(clRed) : clBlack32;
            EXPECT_EQ(bitmap.Pixel(x, y), wanted) << x << "," << y;
            (onBorder ? border : inside) += 1;
        }
    // 40 black pixels means the border is exactly 5 pixels thick on all four sides.
    EXPECT_EQ(inside, 10 * 4);
    // An outline no larger than its border is all border.
    outline.resize(8, 8);
    outline.Render();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(outline.Bitmap().Pixel(i, 7 - i), Color32(clRed)) << i;
}

// ---- Overlapping panels ------------------------------------------------------------------------

TEST(FrameOverlapsPanel, AnEdgeStrictlyInsideThePanelOnBothAxes) {
    // The panel spans 100..300 by 100..200. A frame overlaps it only if one of its vertical edges
    // lies strictly between 100 and 300 and one of its horizontal edges lies strictly between 100
    // and 200.
    const QRect panel(100, 100, 200, 100); // 100..300 x 100..200
    struct TCase {
        const char* Name;
        QRect Frame;
        bool Overlaps;
    };
    // "Touches its right edge" has a left edge at exactly 300, which is not strictly inside, so it
    // is false. "Shares its left edge" is true only because its right edge, at 150, is inside.
    const TCase cases[] = {
        {"straddles the left edge", {50, 120, 100, 50}, true},
        {"straddles the bottom-right corner", {250, 150, 100, 100}, true},
        {"wholly inside", {120, 120, 50, 50}, true},
        {"encloses it horizontally", {50, 120, 300, 50}, false},
        {"encloses it vertically", {120, 50, 50, 200}, false},
        {"touches its right edge", {300, 120, 50, 50}, false},
        {"shares its left edge", {100, 120, 50, 50}, true}, // the right edge is inside
        {"below it", {120, 250, 50, 50}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TVisualComponent::Overlaps(c.Frame, panel), c.Overlaps) << c.Name;
}

// ---- On a page canvas --------------------------------------------------------------------------

// A 300 x 200 canvas whose picture differs at every pixel, with one page shown in design mode.
class FrameOnCanvas : public ::testing::Test {
protected:
    // The settings are saved, then the panel brightness is set to 50. The destructor restores the
    // saved settings, so later tests see the old values.
    FrameOnCanvas() {
        saved_ = GetSettings();
        ChangeSettings([](TSettings& s) { s.PanelBrightness = 50; });
        // Red is x & 0xFF, green is y, and blue adds 64 once x reaches 256. No two pixels of the
        // 300 x 200 picture are alike, so a copy taken from the wrong offset mismatches
        // everywhere.
        QImage picture(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x & 0xFF, y, (x >> 8) * 64 + 7));
        canvas_.resize(300, 200);
        canvas_.SetBackBitmap(picture);
        // The canvas takes ownership of the page, and page_ only points at it.
        page_ = &canvas_.AddPage(std::make_unique<TVirtualTemplate>());
        canvas_.show(); // moves and resizes reach shown widgets only
    }
    ~FrameOnCanvas() override { SetSettings(saved_); }

    // Pixel bounds become fractions of the 300 x 200 canvas. For example, {40, 30, 90, 60} gives
    // Left 40/300, Top 30/200, Right 130/300 and Bottom 90/200. Design mode is switched on, so the
    // component shows a frame.
    TComponentHolder& Add(TComponentKind kind, QRect bounds) {
        TComponentHolder& holder = page_->AddComponent();
        holder.SetKind(kind);
        holder.Left = bounds.x() / 300.0;
        holder.Top = bounds.y() / 200.0;
        holder.Right = (bounds.x() + bounds.width()) / 300.0;
        holder.Bottom = (bounds.y() + bounds.height()) / 200.0;
        holder.SetDesignMode(true);
        return holder;
    }
    // Every pixel of bitmap against the page picture under rect.
    static int Mismatches(const TBitmap32& bitmap, const QImage& page, const QRect& rect) {
        // The bitmap starts at its own (0, 0), while rect is in page coordinates. The page pixel's
        // alpha is forced to opaque, so only colour is compared. A result of 0 means the bitmap is
        // an exact copy of the page under rect.
        int wrong = 0;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                if (bitmap.Pixel(x, y) != (page.pixel(rect.x() + x, rect.y() + y) | 0xFF000000))
                    ++wrong;
        return wrong;
    }

    // saved_ holds the settings the destructor puts back.
    TSettings saved_;
    test::FakeNotifier notifier_;
    // canvas_ is the page canvas: it holds the back picture, the lightened panel picture and the
    // page.
    TMonTemplateHolder canvas_;
    // page_ is set in the constructor and stays valid while canvas_ lives.
    TVirtualTemplate* page_ = nullptr;
};

// A lone text frame takes its copy from the plain picture. With no panel under it, its panel fill
// stays empty.
TEST_F(FrameOnCanvas, BackgroundIsThePagePictureUnderTheFrame) {
    TComponentHolder& text = Add(ckText, {40, 30, 90, 60});
    page_->ShowPage();
    TVisualComponent& frame = *text.Frame;
    ASSERT_EQ(frame.geometry(), QRect(40, 30, 90, 60));
    frame.UpdateBackground();
    ASSERT_EQ(frame.Background().Width(), 90);
    ASSERT_EQ(frame.Background().Height(), 60);
    // Every one of the 90 x 60 pixels must equal the picture under the frame.
    EXPECT_EQ(Mismatches(frame.Background(), canvas_.Background(), frame.geometry()), 0);
    EXPECT_TRUE(frame.PanelFill().Empty());

    // Moved and resized, the copy follows at once.
    frame.setGeometry(150, 100, 70, 40);
    ASSERT_EQ(frame.Background().Width(), 70);
    EXPECT_EQ(Mismatches(frame.Background(), canvas_.Background(), frame.geometry()), 0);
}

// The panel spans 100..250 by 50..150. The straddling text spans 60..140 by 80..120, so its right
// and top edges fall strictly inside the panel. The enclosing text spans 80..280 by 160..190, so
// no edge falls inside.
TEST_F(FrameOnCanvas, OnAPanelTheCopyIsLightenedAndThePanelGetsBoth) {
    TComponentHolder& panel = Add(ckPanel, {100, 50, 150, 100});
    TComponentHolder& straddling = Add(ckText, {60, 80, 80, 40});   // across the panel's left edge
    TComponentHolder& enclosing = Add(ckText, {80, 160, 200, 30});  // spans the panel horizontally
    page_->ShowPage();
    // The copies are renewed after the page is shown, so every frame, the panel's included, has
    // one.
    for (auto* holder : {&panel, &straddling, &enclosing})
        holder->Frame->UpdateBackground();

    // A panel's own frame does not count as overlapping a panel.
    EXPECT_FALSE(panel.Frame->OverlapsPanel());
    EXPECT_TRUE(straddling.Frame->OverlapsPanel());
    EXPECT_FALSE(enclosing.Frame->OverlapsPanel());
    const QImage& lightened = canvas_.PanelBackground().Image();
    // (120, 90) lies inside the panel, so the lightened picture must differ from the plain one
    // there. Otherwise the later matches would not tell the two pictures apart.
    EXPECT_NE(lightened.pixel(120, 90), canvas_.Background().pixel(120, 90));
    EXPECT_EQ(Mismatches(straddling.Frame->Background(), lightened, straddling.Frame->geometry()), 0);
    EXPECT_EQ(Mismatches(enclosing.Frame->Background(), canvas_.Background(), enclosing.Frame->geometry()), 0);
    EXPECT_EQ(Mismatches(panel.Frame->Background(), canvas_.Background(), panel.Frame->geometry()), 0);
    // The panel's fill is the lightened picture under its own 150 x 100 bounds, while its
    // background stays plain.
    ASSERT_EQ(panel.Frame->PanelFill().Width(), 150);
    EXPECT_EQ(Mismatches(panel.Frame->PanelFill(), lightened, panel.Frame->geometry()), 0);
}

// A frame takes its copy once on show and again at a paint only when what it was taken from
// changed: each step below must leave the copy matching the page under the frame.
TEST_F(FrameOnCanvas, APaintRenewsTheCopyWhenWhatItWasTakenFromChanged) {
    // The frame spans 120..180 by 80..120. Each step below changes something the copy depends on,
    // then paints, then checks the copy again.
    TComponentHolder& text = Add(ckText, {120, 80, 60, 40});
    page_->ShowPage();
    TVisualComponent& frame = *text.Frame;
    // Rendering into a throwaway image runs the frame's paint, which is where a stale copy is
    // renewed.
    const auto paintFrame = [&frame] {
        QImage image(frame.size(), QImage::Format_ARGB32);
        frame.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    };
    EXPECT_EQ(Mismatches(frame.Background(), canvas_.Background(), frame.geometry()), 0) << "shown";

    struct TStep {
        const char* Name;
        std::function<void()> Change;
        bool OnPanel;
    };
    // The steps run in order and build on each other: the inverted picture stays for the later
    // steps, and so does the panel.
    const TStep steps[] = {
        {"nothing changed", [] {}, false},
        {"a new canvas picture",
         [this] {
             // Inverting changes every pixel, so a copy that was not renewed mismatches at all
             // 2400 pixels.
             QImage inverted = canvas_.Background().copy();
             inverted.invertPixels();
             canvas_.SetBackBitmap(inverted);
         },
         false},
        {"a panel shown across its top left corner",
         [this] {
             // The panel spans 100..150 by 60..110. The frame's left edge (120) and top edge (80)
             // fall inside it, so the copy must come from the lightened picture.
             Add(ckPanel, {100, 60, 50, 50});
             page_->ShowPage();
         },
         true},
        {"moved off the panel while hidden",
         [&frame] {
             // Moving while hidden checks that the copy is renewed at the next paint even though
             // no move reached a shown frame. At 200..260 by 20..60 the frame is clear of the
             // panel.
             frame.hide();
             frame.move(200, 20);
             frame.show();
         },
         false},
    };
    for (const TStep& step : steps) {
        step.Change();
        paintFrame();
        // Each step names which of the canvas's two pictures the copy must match.
        const QImage& page = step.OnPanel ? canvas_.PanelBackground().Image() : canvas_.Background();
        EXPECT_EQ(Mismatches(frame.Background(), page, frame.geometry()), 0) << step.Name;
    }
}

TEST_F(FrameOnCanvas, WidgetsInsideTheFrameRenderOverTheCopy) {
    TComponentHolder& holder = Add(ckText, {40, 30, 90, 60});
    page_->ShowPage();
    TVisualComponent& frame = *holder.Frame;
    // The frame's own widget is taken out first and put back at the end, so the holder is left as
    // it was found.
    QWidget* original = frame.ReleaseWidget();
    const QRect bounds = frame.geometry();
    // pageAt maps a pixel of the frame to the canvas picture under it, with alpha forced to
    // opaque.
    const auto pageAt = [&](int x, int y) { return canvas_.Background().pixel(bounds.x() + x, bounds.y() + y) | 0xFF000000; };

    TMonText text;
    frame.HostWidget(&text);
    // While hosted, the text measures against the 200-pixel canvas height. Once released, it falls
    // back to 1000.
    EXPECT_EQ(text.TemplateHeight(), 200); // text heights follow the canvas
    text.Paint();
    EXPECT_EQ(Mismatches(text.Bitmap(), canvas_.Background(), bounds), 0);
    frame.ReleaseWidget();
    EXPECT_EQ(text.TemplateHeight(), 1000);
    // Releasing also unparents the widget, so the stack object is not deleted a second time by the
    // frame.
    EXPECT_EQ(text.parentWidget(), nullptr);

    TMonLabel label;
    frame.HostWidget(&label);
    label.Paint();
    EXPECT_EQ(label.Bitmap().Pixel(3, 50), pageAt(3, 50));
    frame.ReleaseWidget();

    TMonList list;
    frame.HostWidget(&list);
    list.Paint();
    EXPECT_EQ(list.TemplateHeight(), 200);
    EXPECT_EQ(list.Bitmap().Pixel(85, 55), pageAt(85, 55));
    frame.ReleaseWidget();

    TALChart chart;
    frame.HostWidget(&chart);
    chart.Paint();
    EXPECT_EQ(chart.Bitmap().Pixel(1, 1), pageAt(1, 1));
    frame.ReleaseWidget();
    // Once released, the chart no longer has the page copy. Painting it under the canvas must
    // therefore give something other than the picture at (1, 1).
    chart.setParent(&canvas_); // painting needs a parent; the page copy is gone
    chart.Paint();
    EXPECT_NE(chart.Bitmap().Pixel(1, 1), pageAt(1, 1));
    chart.setParent(nullptr);

    frame.HostWidget(original);
}

// The panel widget spans 100..250 by 50..150 on the canvas.
TEST_F(FrameOnCanvas, APanelWidgetFillsWithTheLightenedCopy) {
    TComponentHolder& holder = Add(ckPanel, {100, 50, 150, 100});
    page_->ShowPage();
    TVisualComponent& frame = *holder.Frame;
    QWidget* original = frame.ReleaseWidget();
    TMonPanel panel;
    frame.HostWidget(&panel);
    panel.Paint();
    const QImage& lightened = canvas_.PanelBackground().Image();
    // Local (75, 50) is canvas (175, 100), deep inside the panel, so it must show the lightened
    // picture.
    EXPECT_EQ(panel.Bitmap().Pixel(75, 50), lightened.pixel(175, 100) | 0xFF000000);
    // Local (0, 0) is canvas (100, 50), and the test expects the plain picture there, not the
    // lightened one.
    EXPECT_EQ(panel.Bitmap().Pixel(0, 0), canvas_.Background().pixel(100, 50) | 0xFF000000);
    frame.ReleaseWidget();
    frame.HostWidget(original);
}

// Rendering into a transparent image means alpha 0 shows where the frame painted nothing.
TEST_F(FrameOnCanvas, SelectionFillsTheFrameInDesignModeOnly) {
    TComponentHolder& holder = Add(ckText, {40, 30, 90, 60});
    holder.SetSelectionColor(0x3366CC);
    page_->ShowPage();
    TVisualComponent& frame = *holder.Frame;
    // The frame's own paint, without its widget and handles.
    const auto paintFrame = [&frame] {
        QImage image(frame.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        frame.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    struct TCase {
        bool Selected, DesignMode;
        int Alpha;
    };
    // Only the case that is both selected and in design mode fills the frame opaquely. Selection
    // alone, or design mode alone, leaves it transparent.
    for (TCase c : {TCase{false, true, 0}, TCase{true, false, 0}, TCase{true, true, 255}}) {
        holder.SetDesignMode(c.DesignMode);
        holder.SetSelected(c.Selected);
        const QImage image = paintFrame();
        // The two opposite corners and the middle are checked, so a fill that misses the frame's
        // edges fails.
        for (QPoint at : {QPoint(0, 0), QPoint(45, 30), QPoint(89, 59)}) {
            EXPECT_EQ(test::PixelAlpha(image, at.x(), at.y()), c.Alpha) << c.Selected << c.DesignMode;
            if (c.Alpha) {
                EXPECT_EQ(test::PixelColor(image, at.x(), at.y()), TColor(0x3366CC));
            }
        }
    }
    // Deselecting removes the handles before the fixture is destroyed.
    holder.SetSelected(false);
}

TEST_F(FrameOnCanvas, HandlesComeWithSelectionWithTheirCursorsAndLook) {
    TComponentHolder& holder = Add(ckText, {40, 30, 100, 60});
    page_->ShowPage();
    TVisualComponent& frame = *holder.Frame;
    EXPECT_FALSE(frame.HasResizeHandles());
    // Selecting twice must still leave exactly eight handles, not sixteen.
    holder.SetSelected(true);
    holder.SetSelected(true);
    EXPECT_EQ(frame.findChildren<TResizeHandle*>().size(), 8);
    for (int p = 0; p < 8; ++p) {
        TResizeHandle* handle = frame.Handle(p);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->Position(), p);
        EXPECT_EQ(handle->size(), QSize(5, 5));
        EXPECT_EQ(handle->cursor().shape(), TResizeHandle::CursorOf(p));
        // Positions follow HandlePosition for 100 x 60. For example, handle 4 sits at (95, 55).
        EXPECT_EQ(handle->pos(), TVisualComponent::HandlePosition(p, 100, 60));
    }
    // Black inside a white edge.
    const QImage look = frame.Handle(0)->grab().toImage();
    EXPECT_EQ(test::PixelColor(look, 2, 2), clBlack);
    EXPECT_EQ(test::PixelColor(look, 0, 2), clWhite);
    EXPECT_EQ(test::PixelColor(look, 4, 4), clWhite);
    // A resize of the frame moves them along.
    frame.resize(80, 50);
    // After the resize to 80 x 50, the bottom-right handle moves to 80 − 5 and 50 − 5 without
    // being selected again.
    EXPECT_EQ(frame.Handle(4)->pos(), QPoint(75, 45));
    holder.SetSelected(false);
    EXPECT_TRUE(frame.findChildren<TResizeHandle*>().isEmpty());
}

// The handle is handle 4, the bottom-right one. The cursor goes from (500, 500) to (530, 520), so
// the delta is (30, 20) and the result spans 60..180 by 40..120.
TEST_F(FrameOnCanvas, DraggingAHandleResizesThroughTheOutline) {
    TComponentHolder& holder = Add(ckText, {60, 40, 90, 60});
    holder.SetSelectionColor(clLime);
    page_->ShowPage();
    holder.SetSelected(true);
    TVisualComponent& frame = *holder.Frame;
    TResizeHandle& handle = *frame.Handle(4);

    // Starting a drag creates the outline at the frame's bounds, in the selection colour, and
    // hides the frame.
    handle.BeginResize({500, 500});
    ASSERT_TRUE(holder.ResizeBorder);
    EXPECT_EQ(holder.ResizeBorder->geometry(), QRect(60, 40, 90, 60));
    EXPECT_EQ(holder.ResizeBorder->Color(), clLime);
    EXPECT_TRUE(frame.isHidden());
    EXPECT_TRUE(handle.Resizing());
    EXPECT_EQ(test::PixelColor(handle.grab().toImage(), 2, 2), clWhite); // white while resizing
    EXPECT_EQ(handle.StartBounds(), QRect(60, 40, 90, 60));

    handle.ResizeTo({530, 520});
    EXPECT_EQ(holder.ResizeBorder->geometry(), QRect(60, 40, 120, 80));
    EXPECT_TRUE(frame.isHidden());
    // While the drag lasts only the outline changes, and the frame keeps 90 x 60.
    EXPECT_EQ(frame.size(), QSize(90, 60)); // the frame waits for the release

    handle.EndResize();
    EXPECT_FALSE(holder.ResizeBorder);
    EXPECT_FALSE(frame.isHidden());
    EXPECT_FALSE(handle.Resizing());
    EXPECT_EQ(frame.geometry(), QRect(60, 40, 120, 80));
    // Release writes the new bounds back as fractions of the canvas: 180/300 and 120/200.
    EXPECT_DOUBLE_EQ(holder.Right, 180 / 300.0);
    EXPECT_DOUBLE_EQ(holder.Bottom, 120 / 200.0);
    // The handle is again at size − 5, and the copy is taken anew for the new bounds.
    EXPECT_EQ(handle.pos(), QPoint(115, 75));
    EXPECT_EQ(Mismatches(frame.Background(), canvas_.Background(), frame.geometry()), 0);
    holder.SetSelected(false);
}

// The delta is (20, −70), so the width becomes 110 and the height 60 − 70 = −10. On release the
// height axis fails alone and returns to 60, while the width of 110 is kept.
TEST_F(FrameOnCanvas, BottomDraggedAboveTheTopKeepsTheOldHeightAndTheNewWidth) {
    TComponentHolder& holder = Add(ckText, {60, 40, 90, 60});
    page_->ShowPage();
    holder.SetSelected(true);
    TResizeHandle& handle = *holder.Frame->Handle(4);
    handle.BeginResize({500, 500});
    handle.ResizeTo({520, 430}); // height 60 - 70 < 0
    handle.EndResize();
    EXPECT_EQ(holder.Frame->geometry(), QRect(60, 40, 110, 60));
    holder.SetSelected(false);
}

// Handle 7 moves only the left edge. A cursor move of (−20, 5) gives left 40 and width 110, and
// the vertical part is ignored.
TEST_F(FrameOnCanvas, MouseEventsDriveTheResizeEvenWhileTheFrameIsHidden) {
    TComponentHolder& holder = Add(ckText, {60, 40, 90, 60});
    page_->ShowPage();
    holder.SetSelected(true);
    TResizeHandle& handle = *holder.Frame->Handle(7); // left edge
    // Only the global position carries the cursor. The local (1, 1) in the events below means
    // nothing to the widget receiving them.
    const QPoint pressed = handle.mapToGlobal(QPoint(2, 2));
    test::SendMouse(handle, QEvent::MouseButtonPress, {2, 2});
    ASSERT_TRUE(handle.Resizing());
    // The moves and the release reach whatever lies under the cursor: the outline here.
    QWidget& outline = *holder.ResizeBorder;
    const QPoint target = pressed + QPoint(-20, 5);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(target), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&outline, &move);
    EXPECT_EQ(holder.ResizeBorder->geometry(), QRect(40, 40, 110, 60));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(target), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The release goes to the canvas, not to the handle, and must still end the drag.
    QCoreApplication::sendEvent(&canvas_, &release);
    EXPECT_FALSE(handle.Resizing());
    EXPECT_EQ(holder.Frame->geometry(), QRect(40, 40, 110, 60));
    EXPECT_FALSE(holder.ResizeBorder);
    holder.SetSelected(false);
}

// An item widget's items show only inside its frame: off the page on show they paint nothing,
// and once the frame has taken them in they are painted (over the page under them) before the
// screen is, as often as the page comes back.
TEST_F(FrameOnCanvas, ItemWidgetsPaintOnlyInsideTheirFrame) {
    // The item list is fetched through the kind's own functions. In the loop below, the default
    // branch serves only the speedometer.
    const auto firstItem = [](TComponentHolder& holder) -> const TBitmap32& {
        switch (holder.Kind) {
        case ckContainer: return TItemFuncts<TContainerKind>::ItemsOf(holder).Item(0).Bitmap();
        case ckGauge: return TItemFuncts<TGaugeKind>::ItemsOf(holder).Item(0).Bitmap();
        default: return TItemFuncts<TSpeedometerKind>::ItemsOf(holder).Item(0).Bitmap();
        }
    };
    // Before the page is shown, a repaint leaves the first item's bitmap empty. Each showing then
    // fills it after the posted events run.
    for (const TComponentKind kind : {ckContainer, ckGauge, ckSpeedometer}) {
        TComponentHolder& holder = Add(kind, {40, 30, 90, 60});
        holder.Binder().BindMetrics(holder);
        holder.RepaintWidget();
        EXPECT_TRUE(firstItem(holder).Empty()) << kind;
        // Showing twice checks that a page shown a second time is painted again, not only the
        // first time.
        for (int shown = 0; shown < 2; ++shown) {
            page_->ShowPage();
            ASSERT_TRUE(holder.Frame) << kind;
            QCoreApplication::processEvents();
            const TBitmap32& bitmap = firstItem(holder);
            EXPECT_EQ(bitmap.Width(), 90) << kind;
            EXPECT_EQ(bitmap.Height(), 60) << kind;
            // The item's corner equals the canvas pixel under the frame's corner, (40, 30).
            EXPECT_EQ(bitmap.Pixel(0, 0), canvas_.Background().pixel(40, 30) | 0xFF000000) << kind;
            page_->HidePage();
            EXPECT_FALSE(holder.Frame) << kind;
        }
        // Each kind's component is removed, so the next kind starts on an empty page.
        page_->DeleteComponent(&holder);
    }
}

// Counts the paints and resizes that reach a widget and every widget inside it.
class PaintCounter final : public QObject {
public:
    // Only the widgets that exist at construction get the filter. A child added later is not
    // counted.
    explicit PaintCounter(QWidget* view) {
        view->installEventFilter(this);
        for (QWidget* child : view->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int Paints = 0, Resizes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        Paints += event->type() == QEvent::Paint;
        Resizes += event->type() == QEvent::Resize;
        // Returning false lets every event go on to its widget unchanged.
        return false;
    }
};

// The refresh cycle's repaint of a widget whose texts and state did not change paints nothing;
// a change is painted. The page's repaint paints every widget again but lays none out whose size
// stayed (an item widget's layout is a resize of its items).
TEST_F(FrameOnCanvas, ACycleRepaintsOnlyChangedWidgetsAndThePageRepaintLaysOutOnlyResizedOnes) {
    // Each case pairs a kind with a way to write a value into its model. Every value written shows
    // in the widget.
    struct TCase {
        TComponentKind Kind;
        std::function<void(TComponentHolder&, int)> Change;
    };
    const TCase cases[] = {
        {ckText, [](TComponentHolder& h, int v) { TTextFuncts::TextOf(h).SetText("Load " + std::to_string(v)); }},
        {ckTable,
         [](TComponentHolder& h, int v) {
             TMonStringGridModel& grid = TGridFuncts::GridOf(h);
             grid.SetModelRowCount(2);
             grid.SetCellText(0, 1, std::to_string(v));
         }},
        {ckContainer,
         [](TComponentHolder& h, int v) { TItemFuncts<TContainerKind>::ItemsOf(h).Item(0).Model().SetPosition(v); }},
        {ckGauge, [](TComponentHolder& h, int v) { TItemFuncts<TGaugeKind>::ItemsOf(h).Item(0).Model().SetPosition(v); }},
        {ckSpeedometer,
         [](TComponentHolder& h, int v) { TItemFuncts<TSpeedometerKind>::ItemsOf(h).Item(0).Model().SetPosition(v); }},
        {ckList,
         [](TComponentHolder& h, int v) {
             TMonListModel& list = TListFuncts::ListOf(h);
             list.ClearLines();
             list.AddLine("Load", std::to_string(v), clLime);
         }},
    };
    // Posted events are sent first and the rest processed after, so deferred paints and layouts
    // have run before counting.
    const auto serve = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    for (const TCase& c : cases) {
        const std::string kind = ComponentKindName(c.Kind);
        TComponentHolder& holder = Add(c.Kind, {40, 30, 120, 90});
        // Design mode is off, so the widget is painted as in use rather than as in design.
        holder.SetDesignMode(false);
        holder.Binder().BindMetrics(holder);
        const auto change = [&](int value) { // as a binder writes: painting off meanwhile
            holder.SetNoPaint(true);
            c.Change(holder, value);
            holder.SetNoPaint(false);
        };
        // The value 10 is written and the page is fully painted before counting starts, so the
        // writes below compare against painted state.
        change(10);
        page_->ShowPage();
        page_->RepaintPage();
        serve();

        PaintCounter counter(holder.Control->View());
        // The same value is written again, which must not change what is painted, so no paint may
        // follow.
        change(10); // written again as it was
        holder.RepaintWidget();
        serve();
        EXPECT_EQ(counter.Paints, 0) << kind;

        change(70);
        holder.RepaintWidget();
        serve();
        EXPECT_GT(counter.Paints, 0) << kind;

        counter.Paints = 0;
        // A page repaint paints everything again, but no size changed, so no resize may reach the
        // widget or its children.
        page_->RepaintPage();
        serve();
        EXPECT_GT(counter.Paints, 0) << kind;
        EXPECT_EQ(counter.Resizes, 0) << kind;

        page_->HidePage();
        page_->DeleteComponent(&holder);
    }
}

// The canvas is 505 square with a gap of 0.02, so snap points fall every 10 pixels. 100/505 of 505
// is 100 pixels.
TEST_F(FrameOnCanvas, ResizeSnapsWhenTheCanvasShowsItsGrid) {
    canvas_.resize(505, 505);
    canvas_.SetSnapPointsGap(0.02);
    canvas_.SetShowSnapPoints(true);
    TComponentHolder& holder = page_->AddComponent();
    holder.SetKind(ckText);
    holder.Left = holder.Top = 100 / 505.0;
    holder.Right = holder.Bottom = 200 / 505.0;
    holder.SetDesignMode(true);
    page_->ShowPage();
    holder.SetSelected(true);
    ASSERT_EQ(holder.Frame->geometry(), QRect(100, 100, 100, 100));
    TResizeHandle& handle = *holder.Frame->Handle(3);
    handle.BeginResize({0, 0});
    // Handle 3 moves only the right edge. 200 + 3 = 203 rounds to the point at 200, plus 5 gives
    // 205.
    handle.ResizeTo({3, 40}); // right edge 203 -> 205; the vertical cursor move is ignored
    handle.EndResize();
    EXPECT_EQ(holder.Frame->geometry(), QRect(100, 100, 105, 100));
    holder.SetSelected(false);
}

TEST_F(FrameOnCanvas, HoverIsReportedAndMousePressesReachTheHolder) {
    TComponentHolder& holder = Add(ckText, {40, 30, 90, 60});
    page_->ShowPage();
    std::vector<std::string> hovers;
    // The handler records each call together with whether it was for this holder.
    SetComponentHoverHandler([&](TComponentHolder& component, bool entered) {
        hovers.push_back(std::string(entered ? "enter " : "leave ") + (&component == &holder ? "it" : "?"));
    });
    test::SendEnter(*holder.Frame);
    test::SendLeave(*holder.Frame);
    // The handler is cleared before asserting, because the lambda holds references to locals of
    // this test.
    SetComponentHoverHandler(nullptr);
    EXPECT_EQ(hovers, (std::vector<std::string>{"enter it", "leave it"}));

    // A press on the frame itself selects the component as a press on its widget does.
    test::SendMouse(*holder.Frame, QEvent::MouseButtonPress, {5, 5});
    // A press on the bare frame selects the component and starts a drag, just as a press on its
    // widget would.
    EXPECT_TRUE(holder.Selected());
    EXPECT_TRUE(holder.ResizeBorder); // the drag began
    test::SendMouse(*holder.Frame, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_FALSE(holder.ResizeBorder);
    holder.SetSelected(false);
}

TEST_F(FrameOnCanvas, FrameOfFindsTheFrameAboveAWidget) {
    TComponentHolder& holder = Add(ckText, {40, 30, 90, 60});
    page_->ShowPage();
    QWidget* widget = holder.Frame->Widget();
    // The inner widget is a child of the frame's widget, so Qt deletes it with that widget.
    auto* inner = new QWidget(widget);
    // FrameOf climbs the parent chain to the frame, whether it starts two levels down or one.
    EXPECT_EQ(TVisualComponent::FrameOf(inner), holder.Frame.get());
    EXPECT_EQ(TVisualComponent::FrameOf(widget), holder.Frame.get());
    EXPECT_EQ(TVisualComponent::FrameOf(&canvas_), nullptr);
    EXPECT_TRUE(holder.Frame->property("ztComponentFrame").toBool());
}

// A page that goes first takes its item widgets' holders with it: what the refresh threads
// (the no-paint switch) and the window still ask of the widgets afterwards finds no holder.
TEST(ItemComponentWidget, AHolderAPageTookWithItIsForgotten) {
    // For each item kind, the widget's view is parented to a page that is then deleted, which
    // deletes the view with it.
    for (TComponentKind kind : {ckContainer, ckSpinner, ckBouncer, ckGauge, ckSpeedometer}) {
        std::unique_ptr<TComponentWidget> widget = MakeItemComponentWidget(kind);
        auto* page = new QWidget;
        widget->View()->setParent(page);
        delete page;
        EXPECT_TRUE(widget->ViewGone()) << kind;
        // The no-paint switch is set from another thread, as the refresh threads do. The calls
        // that follow must all cope with a holder that is gone.
        std::thread([&] { widget->SetNoPaint(true); }).join();
        widget->Repaint();
        widget->UpdateLayout();
        widget->ReflowItems();
        widget->StopTimerThreads();
    }
}

} // namespace
} // namespace zt
