// Pages and the page canvas: page states from their components' readings, showing, hiding
// and repainting a page, and the canvas background (colour, tiled picture, snap points and
// the lightened copy for panels).
#include "console/widgets/VirtualTemplate.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "tests/support/QuietMainWindow.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"
#include "tests/widgets/HolderTestUtil.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include <algorithm>

namespace zt {
namespace {

using test::CountingWidget;

// The page trees' side: which pages are unavailable and which are not selectable.
// Metrics read their catalogue facts under the program's locks, which it therefore makes.
class PageTreeWindow final : public test::QuietMainWindow {
public:
    // The constructor registers the locks before the window port, and the destructor clears them
    // in the reverse order, so the port is never registered while the locks are unset.
    PageTreeWindow() {
        SetProgramLocks(&locks_);
        SetMainWindowPort(this);
    }
    ~PageTreeWindow() override {
        SetMainWindowPort(nullptr);
        SetProgramLocks(nullptr);
    }

    // Pages are matched by address, so at most one page can be unavailable at a time, and nullptr
    // marks none.
    bool IsPageUnavailable(const IPagePort& page) const override { return &page == Unavailable; }
    // Making a page selectable removes every copy of it from the list. Making it non-selectable
    // adds it only if it is missing, so repeated calls leave a single entry.
    void SetPageSelectable(const IPagePort& page, bool selectable) override {
        if (selectable)
            NonSelectable.erase(std::remove(NonSelectable.begin(), NonSelectable.end(), &page),
                                NonSelectable.end());
        else if (std::find(NonSelectable.begin(), NonSelectable.end(), &page) == NonSelectable.end())
            NonSelectable.push_back(&page);
    }

    const IPagePort* Unavailable = nullptr;
    std::vector<const IPagePort*> NonSelectable;

private:
    ProgramLocks locks_;
};

// A component: information or graded, with metrics whose last readings have these
// severities; a negative entry starts an "<All Instances>" metric whose instances have the
// severities that follow it (the parent's own reading is the negated entry).
void AddComponent(TVirtualTemplate& page, TComponentKind kind, bool information,
                  const std::vector<int>& severities) {
    TComponentHolder& holder = page.AddComponent();
    holder.Kind = kind;
    holder.IsInformationObject = information;
    // Holds the most recent "<All Instances>" parent. Once it is set, every later non-negative
    // entry becomes one of its instances rather than a top-level metric. For example, {-6, 2, 5}
    // gives a parent reading 6 with instances i0 at 2 and i1 at 5.
    TMetric* all = nullptr;
    for (int severity : severities) {
        auto* metric = new TMetric;
        metric->Name = "M";
        if (severity < 0) {
            metric->SetInstance(AllInstancesName);
            // The entry is negated to get the parent's own severity, so -6 stores 6. An entry of
            // zero can therefore never start a parent.
            metric->History.Severity = std::uint8_t(-severity);
            holder.Metrics->Add(metric);
            all = metric;
        } else if (all) {
            // The name is taken from the count before the add, so the first instance is "i0" and
            // the next is "i1".
            metric->Instance = "i" + std::to_string(all->Instances->Count());
            metric->History.Severity = std::uint8_t(severity);
            all->Instances->Add(metric);
        } else {
            metric->History.Severity = std::uint8_t(severity);
            holder.Metrics->Add(metric);
        }
    }
}

// Describes one component of a case: its kind, whether it is information, and the severity entries
// passed to AddComponent.
struct StateComponent {
    TComponentKind Kind;
    bool Information;
    std::vector<int> Severities;
};

TEST(PageState, HighestSeverityOfGradedReadingsOrSevenForInformationOnly) {
    PageTreeWindow window;
    struct Case {
        const char* Name;
        std::vector<StateComponent> Components;
        bool Unavailable;
        int Expected;
    };
    // Worked cases: for "highest reading", the graded 2, 4 and 3 give 4, and the information
    // text's 6 is ignored. For the instance cases, the parent's 6 is skipped, so the instances 2
    // and 5 give 5, and a lone instance 1 gives 1. A graded component among information ones gives
    // 0 rather than 7. An unavailable page gives 0 whatever its readings.
    const Case cases[] = {
        {"no components", {}, false, 0},
        {"information, panel and label", {{ckText, true, {0}}, {ckPanel, true, {}}, {ckLabel, true, {}}}, false, 7},
        {"a graded component without readings", {{ckText, true, {}}, {ckGauge, false, {0, 0}}}, false, 0},
        {"highest reading", {{ckChart, false, {2, 4}}, {ckGauge, false, {3}}, {ckText, true, {6}}}, false, 4},
        {"instances, not their parent", {{ckList, false, {-6, 2, 5}}}, false, 5},
        {"instances below the parent", {{ckList, false, {-6, 1}}}, false, 1},
        {"lost connection", {{ckChart, false, {5}}}, true, 0},
    };
    for (const Case& c : cases) {
        TVirtualTemplate page;
        for (const StateComponent& component : c.Components)
            AddComponent(page, component.Kind, component.Information, component.Severities);
        // This is reset on every case because each new page can reuse the previous page's address.
        // Otherwise a stale pointer could mark the wrong page unavailable.
        window.Unavailable = c.Unavailable ? &page : nullptr;
        EXPECT_EQ(page.ComputeState(), c.Expected) << c.Name;
    }
}

TEST(PageState, UpdateKeepsThePreviousStateAndPagesGoIntoAndOutOfTheNonSelectableList) {
    PageTreeWindow window;
    TVirtualTemplate page;
    // A fresh page has no previous state yet, wants a refresh on connect, and has not refreshed.
    EXPECT_EQ(page.PreviousState, TVirtualTemplate::NoState);
    EXPECT_TRUE(page.RefreshOnConnect);
    EXPECT_FALSE(page.RefreshedOnce);
    AddComponent(page, ckGauge, false, {3});
    // The first update moves the starting state into PreviousState, which becomes 0 rather than
    // NoState.
    page.UpdateState();
    EXPECT_EQ(page.State(), 3);
    EXPECT_EQ(page.PreviousState, 0);
    // The reading is changed in place, and only the next UpdateState picks it up. It then shifts 3
    // into PreviousState.
    page.Components[0]->Metrics->Get(0)->History.Severity = 6;
    page.UpdateState();
    EXPECT_EQ(page.State(), 6);
    EXPECT_EQ(page.PreviousState, 3);

    // The call is made twice to check that the window keeps a single entry for the page.
    page.SetSelectable(false);
    page.SetSelectable(false);
    EXPECT_EQ(window.NonSelectable, std::vector<const IPagePort*>{&page});
    page.SetSelectable(true);
    EXPECT_TRUE(window.NonSelectable.empty());
}

TEST(PageComponents, ConnectionsAreCollectedOnceInComponentOrder) {
    test::TempProgramFolder program;
    TLiveConnection a("A"), b("B");
    TVirtualTemplate page;
    // The cast lets the braced list deduce a single pointer type. The list holds a null connection
    // and a repeat of a to test skipping and de-duplication.
    for (TLiveConnection* live : {&a, static_cast<TLiveConnection*>(nullptr), &b, &a})
        page.AddComponent().LiveConnection = live;
    // The list is seeded with b, so b is not added again. The result is b followed by a alone,
    // because the null is skipped and the second a is a duplicate.
    std::vector<TLiveConnection*> list{&b};
    page.CollectConnections(list);
    EXPECT_EQ(list, (std::vector<TLiveConnection*>{&b, &a}));
    // GetComponents still counts the component with no connection, and it returns the holders' raw
    // pointers in list order.
    EXPECT_EQ(page.GetComponents().size(), 4u);
    EXPECT_EQ(page.GetComponents()[2], page.Components[2].get());
}

TEST(PageDisplay, ShowHideAndRepaintReachEveryComponentPanelsAtTheBack) {
    TMonTemplateHolder canvas;
    canvas.resize(400, 300);
    TVirtualTemplate& page = canvas.AddPage(std::make_unique<TVirtualTemplate>());
    // AddPage gives the page a back-pointer to the canvas that owns it.
    EXPECT_EQ(page.Canvas, &canvas);
    struct Case {
        TComponentKind Kind;
        int Layouts;
    };
    const Case cases[] = {{ckText, 1}, {ckPanel, 1}, {ckGauge, 1}};
    std::vector<CountingWidget*> widgets;
    for (const Case& c : cases) {
        TComponentHolder& holder = page.AddComponent();
        holder.SetKind(c.Kind);
        holder.Right = holder.Bottom = 0.5;
        auto widget = std::make_unique<CountingWidget>(c.Kind);
        widgets.push_back(widget.get());
        holder.Control = std::move(widget);
    }
    // Each widget is expected to lay out twice in total across the two RepaintPage calls, once per
    // case layout.
    page.RepaintPage(); // no frames: only the layouts
    page.ShowPage();
    for (const auto& holder : page.Components)
        EXPECT_TRUE(holder->Frame);
    page.RepaintPage();
    // The panel was added second but sits first among the canvas children, which puts it at the
    // back.
    EXPECT_EQ(canvas.children().indexOf(page.Components[1]->Frame.get()), 0);
    for (size_t i = 0; i < widgets.size(); ++i)
        EXPECT_EQ(widgets[i]->Layouts, 2 * cases[i].Layouts) << i;
    // Hiding releases every holder's frame. The frames that remain on the canvas are parked rather
    // than destroyed.
    page.HidePage();
    for (const auto& holder : page.Components)
        EXPECT_FALSE(holder->Frame);
    // What stays of the frames is hidden and holds nothing on show.
    for (TComponentFrame* frame : canvas.findChildren<TComponentFrame*>()) {
        EXPECT_TRUE(frame->Parked());
        EXPECT_TRUE(frame->isHidden());
        EXPECT_TRUE(frame->Background().Empty());
        EXPECT_FALSE(TVisualComponent::OnStage(frame->Widget()));
    }
}

// Counts the times a widget is given a new parent.
class ParentChanges final : public QObject {
public:
    // The filter is installed on the watched object but is not parented to it, so whoever owns
    // this counter controls its lifetime.
    explicit ParentChanges(QObject* watched) { watched->installEventFilter(this); }
    int Count = 0;

protected:
    // The filter returns false so the event still reaches the widget. It only counts ParentChange
    // events.
    bool eventFilter(QObject*, QEvent* event) override {
        Count += event->type() == QEvent::ParentChange;
        return false;
    }
};

// Two pages on a shown canvas, switched the way the window selects a page: every other page
// hidden, then the page shown and repainted, and the events served.
class PageSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        canvas_.resize(400, 300);
        // The canvas is shown so that visibility and paint events behave as they do in the window.
        canvas_.show();
        for (TVirtualTemplate*& page : pages_) {
            page = &canvas_.AddPage(std::make_unique<TVirtualTemplate>());
            const TComponentKind kinds[] = {ckText, ckPanel, ckGauge, ckTable};
            for (size_t i = 0; i < std::size(kinds); ++i) {
                TComponentHolder& holder = page->AddComponent();
                holder.SetKind(kinds[i]);
                // The frames start at Left 0, 0.2, 0.4 and 0.6, and each is 0.15 wide, so no two
                // overlap. For example, i = 3 covers 0.6 to 0.75.
                holder.Left = 0.2 * double(i);
                holder.Right = holder.Left + 0.15;
                holder.Bottom = 0.5;
                auto widget = std::make_unique<CountingWidget>(kinds[i]);
                // This collects the widgets of both pages, so PaintsOf can reset the counters on
                // every page and not just the one it reports.
                widgets_.push_back(widget.get());
                holder.Control = std::move(widget);
            }
        }
    }

    void Select(TVirtualTemplate* shown) {
        // Other pages are hidden before the selected page is shown, in the same order the window
        // uses.
        for (TVirtualTemplate* page : pages_)
            if (page != shown)
                page->HidePage();
        shown->ShowPage();
        shown->RepaintPage();
        // Processing events delivers the queued paint and layout work, so the counters reflect the
        // whole switch.
        QCoreApplication::processEvents();
    }

    // Repaints and layouts of each widget of the page since the last call; a panel is left
    // out (it paints its picture only in its paint event).
    std::vector<int> PaintsOf(const TVirtualTemplate* page) {
        std::vector<int> paints;
        for (const auto& holder : page->Components)
            if (!holder->IsDecoration())
                paints.push_back(static_cast<CountingWidget&>(*holder->Control).Repaints +
                                 static_cast<CountingWidget&>(*holder->Control).Layouts);
        // The counters are cleared on every widget, so work done on a page while it is off show
        // cannot leak into the next report.
        for (CountingWidget* widget : widgets_)
            widget->Repaints = widget->Layouts = 0;
        return paints;
    }

    TMonTemplateHolder canvas_;
    TVirtualTemplate* pages_[2] = {};
    std::vector<CountingWidget*> widgets_;
};

TEST_F(PageSwitch, EachWidgetIsPaintedOnceWhenItsPageShowsFirstAndAgain) {
    Select(pages_[0]);
    // Each entry covers text, gauge and table. The panel is excluded, so four components give
    // three counts.
    EXPECT_EQ(PaintsOf(pages_[0]), std::vector<int>(3, 1)) << "first show";
    Select(pages_[1]);
    EXPECT_EQ(PaintsOf(pages_[0]), std::vector<int>(3, 0)) << "off show";
    Select(pages_[0]);
    EXPECT_EQ(PaintsOf(pages_[0]), std::vector<int>(3, 1)) << "shown again";
    // A canvas of another size while the page was off show: laid out once at the new size.
    Select(pages_[1]);
    // The canvas is resized while page 1 is showing. The following PaintsOf call clears whatever
    // that resize caused on either page.
    canvas_.resize(500, 360);
    QCoreApplication::processEvents();
    PaintsOf(pages_[1]);
    Select(pages_[0]);
    EXPECT_EQ(PaintsOf(pages_[0]), std::vector<int>(3, 1)) << "shown on a new size";
    // Each frame must match FrameBounds at the new 500 by 360 size, which proves the layout used
    // the new size and not the old one.
    for (const auto& holder : pages_[0]->Components)
        EXPECT_EQ(holder->Frame->geometry(),
                  TComponentHolder::FrameBounds(holder->Left, holder->Top, holder->Right, holder->Bottom, 500, 360));
}

TEST_F(PageSwitch, WidgetsKeepTheirFramesAndParentsAcrossSwitches) {
    Select(pages_[0]);
    std::vector<const TComponentFrame*> frames;
    std::vector<std::unique_ptr<ParentChanges>> changes;
    for (const auto& holder : pages_[0]->Components) {
        frames.push_back(holder->Frame.get());
        // The counter watches each widget's view from its first show onward. A count of 0 later
        // means it was never reparented.
        changes.push_back(std::make_unique<ParentChanges>(holder->Control->View()));
    }
    // Three round trips, each hiding and showing page 0 again.
    for (int i = 0; i < 3; ++i) {
        Select(pages_[1]);
        Select(pages_[0]);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        const TComponentHolder& holder = *pages_[0]->Components[i];
        EXPECT_EQ(holder.Frame.get(), frames[i]) << i;
        EXPECT_EQ(holder.Control->View()->parentWidget(), frames[i]) << i;
        EXPECT_TRUE(holder.Control->View()->isVisible()) << i;
        EXPECT_TRUE(TVisualComponent::OnStage(holder.Control->View())) << i;
        EXPECT_EQ(changes[i]->Count, 0) << i;
    }
    // The page off show: its frames parked, its widgets hidden inside them.
    for (const auto& holder : pages_[1]->Components) {
        EXPECT_FALSE(holder->Frame);
        EXPECT_FALSE(holder->Control->View()->isVisible());
        EXPECT_FALSE(TVisualComponent::OnStage(holder->Control->View()));
    }
    // The panel still lies behind the others, and the frames stack in list order.
    const QObjectList stack = canvas_.children();
    // The panel (index 1) must come before the text (index 0), so it stays at the back even though
    // it is later in the list. The gauge (2) comes before the table (3).
    EXPECT_LT(stack.indexOf(pages_[0]->Components[1]->Frame.get()), stack.indexOf(pages_[0]->Components[0]->Frame.get()));
    EXPECT_LT(stack.indexOf(pages_[0]->Components[2]->Frame.get()), stack.indexOf(pages_[0]->Components[3]->Frame.get()));
}

// ---- The canvas background ------------------------------------------------------------------

QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

// Compares whole QRgb values, so alpha counts too. qRgb always gives full alpha, which matches the
// pixels of an RGB32 image.
int CountPixels(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

TEST(PageCanvas, NewCanvasHasItsDefaults) {
    TMonTemplateHolder canvas;
    EXPECT_EQ(canvas.Color(), clBlack);
    EXPECT_FALSE(canvas.ShowSnapPoints());
    EXPECT_EQ(canvas.SnapPointsColor(), 0xC0C0C0u);
    EXPECT_DOUBLE_EQ(canvas.SnapPointsGap(), 0.5);
    EXPECT_TRUE(canvas.Pages.empty());
    canvas.SetSnapPointsGap(0); // refused: the grid would never end
    // A negative gap is refused as well, so the default 0.5 stays.
    canvas.SetSnapPointsGap(-1);
    EXPECT_DOUBLE_EQ(canvas.SnapPointsGap(), 0.5);
}

TEST(PageCanvas, PictureIsTiledFromTheTopLeftCorner) {
    test::TempProgramFolder program;
    TMonTemplateHolder canvas;
    canvas.resize(650, 410);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Rgb(0, 0, 255));
    picture.setPixel(0, 0, Rgb(255, 0, 0));
    canvas.SetBackBitmap(picture);
    const QImage& background = canvas.Background();
    ASSERT_EQ(background.size(), QSize(650, 410));
    // With 300 by 200 tiles on a 650 by 410 canvas, tiles start at x 0, 300 and 600 and at y 0,
    // 200 and 400. That gives 3 times 3 red corners.
    EXPECT_EQ(CountPixels(background, Rgb(255, 0, 0)), 9); // a, b = 0..2
    // (600, 400) is the corner of the last, clipped tile. (649, 409) falls inside that tile, so it
    // is blue.
    EXPECT_EQ(background.pixel(600, 400), Rgb(255, 0, 0));
    EXPECT_EQ(background.pixel(649, 409), Rgb(0, 0, 255));

    // An empty image removes the picture, so the plain colour fills all 650 by 410 pixels.
    canvas.SetBackBitmap(QImage());
    canvas.SetColor(RGBColor(0, 128, 0));
    EXPECT_EQ(CountPixels(canvas.Background(), Rgb(0, 128, 0)), 650 * 410);
}

TEST(PageCanvas, SnapPointsLieTwoPixelsInFromTheGridAcrossSizeLessFive) {
    test::TempProgramFolder program;
    TMonTemplateHolder canvas;
    canvas.resize(505, 305);
    canvas.SetSnapPointsColor(RGBColor(255, 255, 0));
    canvas.SetSnapPointsGap(0.02);
    // Setting the colour and gap alone draws nothing while ShowSnapPoints is off.
    EXPECT_EQ(CountPixels(canvas.Background(), Rgb(255, 255, 0)), 0); // not shown yet
    canvas.SetShowSnapPoints(true);
    const QImage& background = canvas.Background();
    // The grid spans the size less 5, which is 500 by 300. A gap of 0.02 gives steps of 10 and 6
    // pixels, which is 50 steps or 51 dots a side.
    EXPECT_EQ(CountPixels(background, Rgb(255, 255, 0)), 51 * 51);
    // These are 2 + k·10 across and 2 + k·6 down: the corners at k = 0 and 50, and the middle at k
    // = 25.
    for (QPoint dot : {QPoint(2, 2), QPoint(502, 2), QPoint(2, 302), QPoint(502, 302), QPoint(252, 152)})
        EXPECT_EQ(background.pixel(dot), Rgb(255, 255, 0)) << dot.x() << "," << dot.y();
    // The pixel right of a dot keeps the default black, so each dot is one pixel wide.
    EXPECT_EQ(background.pixel(3, 2), Rgb(0, 0, 0));
}

// The spacing comes from a stored setting: one far below the smallest step the options offer
// (a gap of 1e-9) would draw dots for ever, one far above it a single dot. Each is held to the
// steps' range, and the grid then has at most 201 dots a side.
TEST(PageCanvas, ASnapGapOutsideTheOptionsStepsIsHeldToThem) {
    test::TempProgramFolder program;
    const struct {
        double Gap;
        double Held;
    } cases[] = {{1e-9, 0.005}, {1e-7, 0.005}, {0.004, 0.005}, {0.005, 0.005}, {0.02, 0.02}, {0.5, 0.5},
                 {0.75, 0.5}, {1e30, 0.5}, {std::numeric_limits<double>::infinity(), 0.5}};
    for (const auto& c : cases) {
        TMonTemplateHolder canvas;
        canvas.resize(1005, 705);
        canvas.SetSnapPointsColor(RGBColor(255, 255, 0));
        canvas.SetSnapPointsGap(c.Gap);
        ASSERT_DOUBLE_EQ(canvas.SnapPointsGap(), c.Held) << c.Gap;
        canvas.SetShowSnapPoints(true);
        // This is an upper bound on dots a side. The 1e-9 keeps a quotient such as 1.01 / 0.02 =
        // 50.5 from rounding below its true value, so 0.02 gives 51, as in the previous test.
        const int side = int(std::floor(1.01 / c.Held + 1e-9)) + 1;
        EXPECT_LE(CountPixels(canvas.Background(), Rgb(255, 255, 0)), side * side) << c.Gap;
    }
    TMonTemplateHolder canvas;
    canvas.SetSnapPointsGap(0.02);
    // NaN leaves the earlier 0.02 in place.
    canvas.SetSnapPointsGap(std::numeric_limits<double>::quiet_NaN()); // refused like 0
    EXPECT_DOUBLE_EQ(canvas.SnapPointsGap(), 0.02);
}

TEST(PageCanvas, PanelBackgroundIsTheBackgroundBlendedTowardWhite) {
    struct Case {
        int Brightness;
        int Alpha;
        int Channel; // of a black background
    };
    // On a black background each channel comes out as 255 minus the alpha. For example, brightness
    // 30 gives alpha 179 and channel 76, and brightness 50 gives 127 and 128.
    const Case cases[] = {{10, 229, 26}, {0, 255, 0}, {100, 0, 255}, {30, 179, 76}, {50, 127, 128}};
    test::TempProgramFolder program;
    for (const Case& c : cases) {
        EXPECT_EQ(TMonTemplateHolder::PanelAlpha(c.Brightness), c.Alpha) << c.Brightness;
        // The setting is changed before the canvas is built so the new canvas reads it.
        ChangeSettings([&](TSettings& settings) { settings.PanelBrightness = c.Brightness; });
        TMonTemplateHolder canvas;
        canvas.resize(40, 30);
        // Rebuilding the background produces the panel copy at the canvas size.
        canvas.RefreshBackground();
        const QImage& panel = canvas.PanelBackground().Image();
        ASSERT_EQ(panel.size(), QSize(40, 30));
        // A tolerance of 1 allows for rounding in the blend.
        EXPECT_NEAR(qRed(panel.pixel(17, 11)), c.Channel, 1) << c.Brightness;
        EXPECT_NEAR(qBlue(panel.pixel(39, 29)), c.Channel, 1) << c.Brightness;
    }
    // Puts PanelBrightness back to 10 so later tests in the same process do not inherit the last
    // case's 50.
    ChangeSettings([](TSettings& settings) { settings.PanelBrightness = 10; });
}

} // namespace
} // namespace zt
