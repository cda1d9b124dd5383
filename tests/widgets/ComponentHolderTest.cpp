// The component holder on a page canvas without a datasource: bounds as page fractions,
// snapping and dropping, selection and the balloon, and which binder steps RefreshValues and
// ApplyProperties run for each kind.
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Balloon.h"

#include "console/core/LiveConnection.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/QuietMainWindow.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"
#include "tests/widgets/HolderTestUtil.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace zt {
namespace {

using test::CountingWidget;
using test::RecordingBinder;

// The main window as the dashboard sees it: records what the components tell it.
class DashboardWindow final : public test::QuietMainWindow {
public:
    // Registers this window as the main window port so the holders' calls land in these overrides.
    // The destructor clears the port again, so a later test never reaches a destroyed window.
    DashboardWindow() { SetMainWindowPort(this); }
    ~DashboardWindow() override { SetMainWindowPort(nullptr); }

    void SetSelectedComponent(IHolderPort* component) override { Selected = component; }
    int NewComponentType() const override { return NewKind; }
    // Stores -1 for x when the button is not the left one, so a test can tell from the recorded
    // point which button reached the canvas.
    void PageMouseDown(int button, int, int x, int y) override {
        PagePresses.push_back({button == Qt::LeftButton ? x : -1, y});
    }
    void MarkCustomPagesModified(IPagePort&) override { ++Modified; }
    void RepaintStatusBar() override { ++StatusBarRepaints; }

    IHolderPort* Selected = nullptr;
    // While this is ckNone, presses on a component select and drag it. A test that sets a kind
    // here has presses sent on to PageMouseDown instead.
    int NewKind = ckNone;
    std::vector<QPoint> PagePresses;
    int Modified = 0;
    int StatusBarRepaints = 0;
};

// A page on a 650 x 410 canvas.
class HolderOnPage : public ::testing::Test {
protected:
    // The 650 x 410 size is what the tests' expected pixels are computed from. For example, a left
    // fraction of 0.1 gives 65 and a top fraction of 0.2 gives 82.
    HolderOnPage() {
        canvas_.resize(650, 410);
        page_ = &canvas_.AddPage(std::make_unique<TVirtualTemplate>());
    }
    // Writes the four fractions straight into the fields. The tests call ShowPage afterwards to
    // get a Frame laid out from them.
    TComponentHolder& Add(TComponentKind kind, double left, double top, double right, double bottom) {
        TComponentHolder& holder = page_->AddComponent();
        holder.SetKind(kind);
        holder.Left = left;
        holder.Top = top;
        holder.Right = right;
        holder.Bottom = bottom;
        return holder;
    }

    // Members are destroyed in reverse order, so the canvas and its holders go before window_ and
    // notifier_. The main window port and the notifier therefore outlive every component.
    test::FakeNotifier notifier_;
    DashboardWindow window_;
    TMonTemplateHolder canvas_;
    TVirtualTemplate* page_ = nullptr;
};

// ---- Bounds --------------------------------------------------------------------------------

TEST(ComponentBounds, FractionsBecomeRoundedEdgesWithTheSizeBetweenThem) {
    struct Case {
        double Left, Top, Right, Bottom;
        int Width, Height;
        QRect Expected;
    };
    // The expected rectangles are x, y, width, height. Each edge is the fraction times the size,
    // rounded, and the size is the difference of the rounded edges; halves go to the even
    // neighbour. In the second case the edges are 0.25*410=102.5 -> 102 and 0.75*410=307.5 -> 308,
    // so the height is 206. In the last case both edges round to 30, so the size is 0.
    const Case cases[] = {
        {0, 0, 1, 1, 650, 410, {0, 0, 650, 410}},
        {0.1, 0.25, 0.5, 0.75, 650, 410, {65, 102, 260, 206}}, // 102.5 -> 102, 307.5 -> 308
        {0.25, 0.5, 0.75, 1, 650, 411, {162, 206, 326, 205}},  // 162.5 -> 162, 487.5 -> 488
        {0.3, 0.3, 0.30001, 0.30001, 100, 100, {30, 30, 0, 0}},
    };
    for (const Case& c : cases) {
        const QRect bounds = TComponentHolder::FrameBounds(c.Left, c.Top, c.Right, c.Bottom, c.Width, c.Height);
        EXPECT_EQ(bounds, c.Expected) << c.Left << " " << c.Top << " " << c.Right << " " << c.Bottom;
    }
}

// Expected frame: 0.1*650=65, 0.2*410=82, width (0.5-0.1)*650=260, height (0.6-0.2)*410=164. The
// view fills the frame from its own origin.
TEST_F(HolderOnPage, FrameFollowsTheFractionsAndKeepsThemWhenTheCanvasResizes) {
    TComponentHolder& holder = Add(ckText, 0.1, 0.2, 0.5, 0.6);
    page_->ShowPage();
    ASSERT_TRUE(holder.Frame);
    EXPECT_EQ(holder.Frame->geometry(), QRect(65, 82, 260, 164));
    EXPECT_EQ(holder.Frame->Widget(), holder.Control->View());
    EXPECT_EQ(holder.Control->View()->geometry(), QRect(0, 0, 260, 164));

    canvas_.show(); // a hidden widget is told of its new size only when shown
    // Doubling the canvas doubles every pixel edge to 130,164 520x328, while the stored fractions
    // stay as they were.
    canvas_.resize(1300, 820);
    EXPECT_EQ(holder.Frame->geometry(), QRect(130, 164, 520, 328));
    EXPECT_EQ(holder.Control->View()->size(), QSize(520, 328));
    EXPECT_DOUBLE_EQ(holder.Left, 0.1);
    EXPECT_DOUBLE_EQ(holder.Bottom, 0.6);

    // The new right edge is 0.75*1300=975, so the width becomes 975-130=845.
    holder.SetRight(0.75);
    EXPECT_EQ(holder.Frame->geometry(), QRect(130, 164, 845, 328));

    // Going back from pixels on the 1300 x 820 canvas gives 260/1300=0.2, 82/820=0.1,
    // (260+130)/1300=0.3 and (82+41)/820=0.15.
    holder.Frame->setGeometry(260, 82, 130, 41);
    holder.UpdateFractionsFromFrame();
    EXPECT_DOUBLE_EQ(holder.Left, 0.2);
    EXPECT_DOUBLE_EQ(holder.Top, 0.1);
    EXPECT_DOUBLE_EQ(holder.Right, 0.3);
    EXPECT_DOUBLE_EQ(holder.Bottom, 0.15);

    // Hiding the page drops the frame and takes the view off stage and out of sight, while the
    // holder and its Control remain.
    page_->HidePage();
    EXPECT_FALSE(holder.Frame);
    EXPECT_FALSE(TVisualComponent::OnStage(holder.Control->View()));
    EXPECT_FALSE(holder.Control->View()->isVisible());
}

// ---- Snapping and dropping ------------------------------------------------------------------

TEST(ComponentDrag, CornerSnapsToTheNearestGridPointHalvesUpwards) {
    // The expected points fit a grid spacing of Gap times the size less five. For 505 and 0.02
    // that is 10 pixels, so 37 becomes 3.7, which rounds to 4 and gives 40. For a width of 1005
    // and a gap of 0.5 the spacing is 500, so 260 becomes 0.52, which rounds to 1 and gives 500.
    struct Case {
        QPoint Corner;
        int Width, Height;
        double Gap;
        QPoint Expected;
    };
    const Case cases[] = {
        {{0, 37}, 505, 505, 0.02, {0, 40}},    // r = 3.7: k = 4
        {{203, 34}, 505, 505, 0.02, {200, 30}}, // 20.3 -> 20; 3.4 -> 3
        {{207, 35}, 505, 505, 0.02, {210, 40}}, // 20.7 -> 21; 3.5 -> 4 (halves go up)
        {{-7, -3}, 505, 505, 0.02, {0, 0}},     // truncation toward zero, no step up below 0
        {{260, 100}, 1005, 505, 0.5, {500, 0}},
        {{123, 45}, 505, 505, 0, {123, 45}},    // no grid without a gap
        {{123, 45}, 5, 4, 0.02, {123, 45}},     // nor on a canvas too small for one
    };
    for (const Case& c : cases)
        EXPECT_EQ(TComponentHolder::SnapToGrid(c.Corner, c.Width, c.Height, c.Gap), c.Expected)
            << c.Corner.x() << "," << c.Corner.y();
}

// The outline must lie within 0..650 by 0..410. At x=550 with width 100 the right edge is exactly
// 650 and fits. At x=551 the right edge is 651 and does not. At y=361 with height 50 the bottom
// edge is 411 and does not fit.
TEST(ComponentDrag, OnlyAnOutlineWhollyInsideTheCanvasMayBeDropped) {
    struct Case {
        QRect Outline;
        bool Fits;
    };
    const Case cases[] = {
        {{0, 0, 650, 410}, true},   {{550, 10, 100, 50}, true}, {{551, 10, 100, 50}, false},
        {{-1, 10, 100, 50}, false}, {{10, -1, 100, 50}, false}, {{10, 361, 100, 50}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TComponentHolder::DropFits(c.Outline, 650, 410), c.Fits)
            << c.Outline.x() << "," << c.Outline.y();
}

// Sets up a frame at 130,82 of size 130x82. Pressing at widget point 5,5 with global point 500,500
// starts a drag with a grey outline over the frame, and the frame itself is hidden.
TEST_F(HolderOnPage, DragMovesTheOutlineAndTheDropMovesTheFrame) {
    TComponentHolder& holder = Add(ckText, 0.2, 0.2, 0.4, 0.4); // 130,82 130x82
    holder.SetDesignMode(true);
    page_->ShowPage();
    QWidget* view = holder.Control->View();

    holder.WidgetMouseDown(view, Qt::LeftButton, Qt::NoModifier, {5, 5}, {500, 500});
    ASSERT_TRUE(holder.ResizeBorder);
    EXPECT_TRUE(holder.Dragging);
    EXPECT_TRUE(holder.Selected());
    EXPECT_EQ(window_.Selected, &holder);
    EXPECT_TRUE(holder.Frame->HasResizeHandles());
    EXPECT_TRUE(holder.Frame->isHidden());
    EXPECT_EQ(holder.ResizeBorder->geometry(), QRect(130, 82, 130, 82));
    EXPECT_EQ(holder.ResizeBorder->Color(), 0x555555u);

    // Moving the global point by (20, 30) moves the outline by the same amount, from 130,82 to
    // 150,112.
    holder.WidgetMouseMove({520, 530});
    EXPECT_EQ(holder.ResizeBorder->pos(), QPoint(150, 112));
    holder.DeselectAll(); // the outline among the canvas's children is no frame
    EXPECT_FALSE(holder.Selected());
    EXPECT_EQ(window_.Selected, nullptr);
    // The drop moves the frame to the outline and rewrites the fractions. For example, Bottom
    // becomes (112+82)/410 = 194/410.
    holder.WidgetMouseUp(view, Qt::LeftButton);
    EXPECT_FALSE(holder.ResizeBorder);
    EXPECT_FALSE(holder.Dragging);
    EXPECT_FALSE(holder.Frame->isHidden());
    EXPECT_EQ(holder.Frame->pos(), QPoint(150, 112));
    EXPECT_DOUBLE_EQ(holder.Left, 150.0 / 650);
    EXPECT_DOUBLE_EQ(holder.Bottom, 194.0 / 410);
    EXPECT_TRUE(notifier_.Texts().empty());

    // One pixel beyond the right edge: refused with a warning, the frame stays.
    holder.WidgetMouseDown(view, Qt::LeftButton, Qt::NoModifier, {5, 5}, {0, 0});
    // Starting from global 0,0, a move of 371 puts the left edge at 150+371=521. The right edge is
    // then 521+130=651, one pixel past 650.
    holder.WidgetMouseMove({650 - 130 - 150 + 1, 0});
    holder.WidgetMouseUp(view, Qt::LeftButton);
    EXPECT_EQ(holder.Frame->pos(), QPoint(150, 112));
    ASSERT_EQ(notifier_.Texts().size(), 1u);
    EXPECT_EQ(notifier_.Texts()[0],
              "You cannot drop a visual component outside the bounds of\r\nthe page you are editing.");
    EXPECT_FALSE(holder.ResizeBorder);
}

TEST_F(HolderOnPage, DragSnapsTheCornerWhenTheCanvasShowsTheGrid) {
    canvas_.resize(505, 505);
    canvas_.SetSnapPointsGap(0.02);
    canvas_.SetShowSnapPoints(true);
    TComponentHolder& holder = Add(ckText, 0, 0, 0.2, 0.2);
    holder.SetDesignMode(true);
    page_->ShowPage();
    holder.WidgetMouseDown(holder.Control->View(), Qt::LeftButton, Qt::NoModifier, {}, {100, 100});
    holder.WidgetMouseMove({137, 135});
    EXPECT_EQ(holder.ResizeBorder->pos(), QPoint(40, 40));
    EXPECT_EQ(holder.ResizeBorder->size(), holder.Frame->size());
    holder.WidgetMouseUp(holder.Control->View(), Qt::LeftButton);
    EXPECT_EQ(holder.Frame->pos(), QPoint(40, 40));
}

// A right button press selects a component without starting a drag. Shift adds to the selection,
// and a plain press on the panel drops the other two.
TEST_F(HolderOnPage, ShiftAddsToTheSelectionAndAPlainClickSelectsOnlyOne) {
    TComponentHolder& first = Add(ckText, 0, 0, 0.2, 0.2);
    TComponentHolder& second = Add(ckChart, 0.5, 0.5, 0.7, 0.7);
    TComponentHolder& panel = Add(ckPanel, 0.1, 0.1, 0.9, 0.9);
    for (auto* holder : {&first, &second, &panel})
        holder->SetDesignMode(true);
    page_->ShowPage();

    first.WidgetMouseDown(first.Control->View(), Qt::RightButton, Qt::NoModifier, {}, {});
    second.WidgetMouseDown(second.Control->View(), Qt::RightButton, Qt::ShiftModifier, {}, {});
    EXPECT_TRUE(first.Selected());
    EXPECT_TRUE(second.Selected());
    EXPECT_FALSE(second.ResizeBorder); // only the left button drags
    EXPECT_EQ(window_.Modified, 0);    // not a custom page

    panel.WidgetMouseDown(panel.Control->View(), Qt::RightButton, Qt::NoModifier, {}, {});
    EXPECT_FALSE(first.Selected());
    EXPECT_FALSE(second.Selected());
    EXPECT_TRUE(panel.Selected());
    EXPECT_FALSE(first.Frame->HasResizeHandles());
    // A panel's frame goes to the back, under every other frame.
    EXPECT_EQ(canvas_.children().indexOf(panel.Frame.get()), 0);

    // Eight handles plus one more direct child of the frame. Handle 4 is the bottom right corner,
    // drawn five pixels in from both edges.
    panel.SetSelected(true); // selected again: still one set of handles
    EXPECT_EQ(panel.Frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 8 + 1);
    EXPECT_EQ(panel.Frame->Handle(4)->pos(), QPoint(panel.Frame->width() - 5, panel.Frame->height() - 5));
}

// Positions run clockwise from the top left: corners at 0, 2, 4 and 6, edge middles between them.
// The far edges sit at size-5, so 95 and 55. The middles are (100-5)/2=47.5 -> 48 and
// (60-5)/2=27.5 -> 28.
TEST(ComponentFrameHandles, HandlesSitOnTheCornersAndEdgeMiddlesRoundedToEven) {
    const int xs[] = {0, 48, 95, 95, 95, 48, 0, 0};
    const int ys[] = {0, 0, 0, 28, 55, 55, 55, 28};
    for (int position = 0; position < 8; ++position)
        EXPECT_EQ(TComponentFrame::HandlePosition(position, 100, 60), QPoint(xs[position], ys[position]))
            << position;
}

// The handler records title, text and size instead of showing a balloon. Only the last press is a
// left click on a component with a balloon set, so only that press is recorded.
TEST_F(HolderOnPage, OutsideDesignModeALeftClickOpensTheBalloonOfAComponentThatShowsMetrics) {
    std::vector<std::string> balloons;
    SetComponentBalloonHandler([&](TComponentHolder&, const std::string& title,
                                   const std::string& text, bool large) {
        balloons.push_back(title + "/" + text + (large ? "/large" : ""));
    });
    TComponentHolder& text = Add(ckText, 0, 0, 0.2, 0.2);
    TComponentHolder& label = Add(ckLabel, 0.5, 0.5, 0.7, 0.7);
    text.BalloonTitle = "Disk & Memory";
    text.BalloonText = "<b>Free</b>";
    text.LargeBalloon = true;
    page_->ShowPage();

    text.WidgetMouseDown(text.Control->View(), Qt::RightButton, Qt::NoModifier, {}, {});
    label.WidgetMouseDown(label.Control->View(), Qt::LeftButton, Qt::NoModifier, {}, {});
    text.WidgetMouseDown(text.Control->View(), Qt::LeftButton, Qt::NoModifier, {}, {});
    EXPECT_EQ(balloons, std::vector<std::string>{"Disk & Memory/<b>Free</b>/large"});
    EXPECT_FALSE(text.Selected());
    // The handler captures a local vector, so it is cleared before the test ends and no later test
    // calls into a dead reference.
    SetComponentBalloonHandler(nullptr);
}

// The balloon's title is plain text: every "&" of the title shows as it was typed, one
// ampersand, none taken for a mnemonic and none doubled.
TEST_F(HolderOnPage, TheBalloonShowsTheTitleAsTyped) {
    // The global frmBalloon points at a local form for this test and is reset at the end, before
    // the form is destroyed.
    TfrmBalloon balloon;
    frmBalloon = &balloon;
    SetComponentBalloonHandler([](TComponentHolder& component, const std::string& title,
                                  const std::string& text, bool large) {
        ShowComponentBalloon({&component, component.Frame.get(), component.BalloonLinkPageID}, title, text,
                             large);
    });
    TComponentHolder& text = Add(ckText, 0, 0, 0.2, 0.2);
    page_->ShowPage();
    // Covers a single ampersand inside text, a doubled one, a lone one and none at all. Each is
    // expected back character for character, in plain text format.
    for (const char* title : {"R&D servers", "Disk && Memory", "&", "Plain"}) {
        text.BalloonTitle = title;
        text.WidgetMouseDown(text.Control->View(), Qt::LeftButton, Qt::NoModifier, {}, {});
        ASSERT_TRUE(balloon.isVisible()) << title;
        EXPECT_EQ(balloon.Title()->text().toStdString(), title);
        EXPECT_EQ(balloon.Title()->textFormat(), Qt::PlainText);
        balloon.hide();
    }
    SetComponentBalloonHandler(nullptr);
    frmBalloon = nullptr;
}

// With a new kind chosen, the press goes to the canvas translated by the frame's origin: 130+7=137
// and 82+9=91. The x is kept because it is a left press. The holder is neither selected nor
// dragged.
TEST_F(HolderOnPage, ClickWhileANewComponentIsChosenGoesToTheCanvasInItsCoordinates) {
    TComponentHolder& holder = Add(ckText, 0.2, 0.2, 0.4, 0.4); // frame at 130,82
    holder.SetDesignMode(true);
    page_->ShowPage();
    window_.NewKind = ckGauge;
    holder.WidgetMouseDown(holder.Control->View(), Qt::LeftButton, Qt::NoModifier, {7, 9}, {});
    ASSERT_EQ(window_.PagePresses.size(), 1u);
    EXPECT_EQ(window_.PagePresses[0], QPoint(137, 91));
    EXPECT_FALSE(holder.Selected());
    EXPECT_FALSE(holder.ResizeBorder);
}

// On a custom page each press marks the pages modified, so two presses count 2. A label is a
// decoration, and SetID leaves its ID empty, while a chart keeps "X2".
TEST_F(HolderOnPage, DecorationsKeepNoIdAndACustomPageIsMarkedModifiedOnEveryPress) {
    page_->IsCustom = true;
    TComponentHolder& label = Add(ckLabel, 0, 0, 0.1, 0.1);
    label.SetID("X1");
    EXPECT_EQ(label.ID, "");
    EXPECT_TRUE(label.IsDecoration());
    TComponentHolder& chart = Add(ckChart, 0.2, 0.2, 0.4, 0.4);
    chart.SetID("X2");
    EXPECT_EQ(chart.ID, "X2");
    chart.SetDesignMode(true);
    page_->ShowPage();
    chart.WidgetMouseDown(chart.Control->View(), Qt::RightButton, Qt::NoModifier, {}, {});
    chart.WidgetMouseDown(chart.Control->View(), Qt::RightButton, Qt::NoModifier, {}, {});
    EXPECT_EQ(window_.Modified, 2);
}

// Without a connection the object name is only stored. Once a connection with a datasource name is
// attached, the call throws because no dataset has been set. The name is set after attaching, so
// the check reads the connection when SetAObject is called.
TEST(ComponentHolderObject, ObjectNeedsDatasourceAndDatasetFirst) {
    TDatasourceConnection connection("Server");
    TComponentHolder holder;
    holder.SetAObject("Free"); // without a connection: just stored
    EXPECT_EQ(holder.AObject, "Free");
    holder.SetDatasourceConnection(&connection);
    connection.DatasourceName = "DS";
    try {
        holder.SetAObject("Memory");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "ComponentHolder.SetAObject: Datasource and dataset must be set before AObject is set");
    }
}

// ---- What RefreshValues and ApplyProperties ask of the binder --------------------------------

class HolderBinderSteps : public ::testing::Test {
protected:
    // Installs locks_ as the program locks for the fixture's lifetime and clears them before the
    // members are destroyed.
    HolderBinderSteps() { SetProgramLocks(&locks_); }
    ~HolderBinderSteps() override { SetProgramLocks(nullptr); }

    // A holder of the kind with metrics A (stored value 7), B (stored 8) and C over all
    // instances (stored 1 for x and 2 for y), served by live_ with a recording binder.
    std::unique_ptr<TComponentHolder> Holder(TComponentKind kind) {
        auto holder = std::make_unique<TComponentHolder>();
        holder->SetKind(kind);
        holder->LiveConnection = &live_;
        // Replaces the binder for this kind on every call. Each case's Binder(kind) therefore
        // records only the steps of the holder just built.
        BindersOf(live_).Set(kind, std::make_unique<RecordingBinder>());
        for (const char* name : {"A", "B"}) {
            auto* metric = new TMetric;
            metric->Name = name;
            // A Min of 3 on A and B is what the chart's "ResetValueRange 3" step reports.
            metric->Min = 3;
            metric->History.Value = name == std::string("A") ? 7 : 8;
            holder->Metrics->Add(metric);
        }
        auto* all = new TMetric;
        all->Name = "C";
        // C is the metric over all instances. Its sub-metrics x and y hold the values 1 and 2,
        // which the refresh reports joined as "1|2".
        all->SetInstance(AllInstancesName);
        holder->Metrics->Add(all);
        for (const char* instance : {"x", "y"}) {
            auto* sub = new TMetric;
            sub->Name = "C";
            sub->Instance = instance;
            sub->History.Value = instance == std::string("x") ? 1 : 2;
            all->Instances->Add(sub);
        }
        return holder;
    }
    // Precondition: Holder(kind) has run for this kind, so that the binder stored for it is a
    // RecordingBinder.
    RecordingBinder& Binder(TComponentKind kind) {
        return static_cast<RecordingBinder&>(BindersOf(live_).For(kind));
    }

    test::TempProgramFolder program_;
    ProgramLocks locks_;
    TLiveConnection live_{"Binders"};
};

TEST_F(HolderBinderSteps, EachKindGetsItsValueStepsNoDataWhileTheConnectionIsDown) {
    using Steps = std::vector<std::string>;
    struct Case {
        TComponentKind Kind;
        int MetricIndex;
        Steps Expected;
    };
    const Case cases[] = {
        {ckChart, -1, {"ShowValue 0 ~~@~~ fresh", "ShowValue 1 ~~@~~ fresh", "ShowValue 2 ~~@~~ fresh",
                       "FinishRefresh"}},
        {ckText, 1, {"ShowValues 7 ~~@~~*  fresh"}}, // C has no stored value of its own
        {ckTable, 0, {"ShowValue 0 ~~@~~ fresh", "FinishRefresh"}},
        // The known instances of C show no data one by one.
        {ckGauge, -1, {"ShowNoData 0", "ShowNoData 1", "ShowNoData 2"}},
        {ckSpinner, 2, {"ShowNoData 2"}},
        {ckList, 2, {"ShowValue 2 ~~@~~ fresh"}},
        {ckPanel, -1, {}},
        {ckLabel, -1, {}},
    };
    // Index -1 refreshes every metric, and other values refresh just that one. A chart walks all
    // three metrics and finishes. A gauge or spinner reports no data instead. Panels and labels
    // ask nothing of the binder. Every kind sets WarnOnFirstFetch.
    for (const Case& c : cases) {
        auto holder = Holder(c.Kind);
        holder->RefreshValues(c.MetricIndex, false, false, false);
        EXPECT_EQ(Binder(c.Kind).Steps(), c.Expected) << ComponentKindName(c.Kind);
        EXPECT_TRUE(holder->WarnOnFirstFetch) << ComponentKindName(c.Kind);
    }
}

TEST_F(HolderBinderSteps, StoredValuesAreShownAgainAsNotFresh) {
    struct Case {
        TComponentKind Kind;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {ckChart, {"ResetValueRange 3", "ShowValue 0 7 init", "ShowValue 1 8 init", "ShowValue 2 1|2 init",
                   "FinishRefresh data"}},
        {ckText, {"ShowValues 7* 8* 1|2*"}},
        {ckContainer, {"ShowValue 0 7 init", "ShowValue 1 8 init", "ShowValue 2 1|2 init"}},
    };
    // With the flags set, the stored values are shown again. The chart first resets its range to
    // Min 3 and finishes with data. Text gets all three values in one ShowValues call. The
    // container gets them one by one, and its binder also receives C's instance names.
    for (const Case& c : cases) {
        auto holder = Holder(c.Kind);
        holder->RefreshValues(-1, true, true, true);
        EXPECT_EQ(Binder(c.Kind).Steps(), c.Expected) << ComponentKindName(c.Kind);
    }
    EXPECT_EQ(Binder(ckContainer).Instances()[2], "x|y");
}

TEST_F(HolderBinderSteps, ApplyRunsTheKindsStepsUnderTheLockAndBoundsOnlyForAGauge) {
    struct Case {
        TComponentKind Kind;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {ckChart, {"ApplyProperties skip"}},
        {ckTable, {"ApplyProperties skip"}},
        {ckBouncer, {"BindMetrics", "ApplyProperties skip"}},
        {ckGauge, {"BindMetrics", "ApplyProperties skip", "ApplyBounds"}},
        {ckSpeedometer, {"BindMetrics", "ApplyProperties skip"}},
        {ckPanel, {}},
    };
    // ProbeLock makes the binder note whether each step ran under the program lock.
    // ApplyGaugeBounds is called for every kind, yet only the gauge records ApplyBounds.
    for (const Case& c : cases) {
        auto holder = Holder(c.Kind);
        Binder(c.Kind).ProbeLock = true;
        holder->ApplyProperties(true, false);
        holder->ApplyGaugeBounds();
        EXPECT_EQ(Binder(c.Kind).Steps(), c.Expected) << ComponentKindName(c.Kind);
        EXPECT_TRUE(Binder(c.Kind).AlwaysUnderLock()) << ComponentKindName(c.Kind);
    }
}

TEST_F(HolderBinderSteps, NoPaintReachesTheWidgetExceptAPanelsAndRepaintSkipsDecorations) {
    struct Case {
        TComponentKind Kind;
        int NoPaints, Repaints;
    };
    const Case cases[] = {{ckText, 2, 1}, {ckGauge, 2, 1}, {ckPanel, 0, 0}, {ckLabel, 2, 0}};
    // The CountingWidget replaces the holder's Control. Turning NoPaint on and off reaches the
    // widget twice, except for a panel. RepaintWidget repaints text and gauge but not a panel or a
    // label.
    for (const Case& c : cases) {
        auto holder = Holder(c.Kind);
        auto widget = std::make_unique<CountingWidget>(c.Kind);
        CountingWidget& counting = *widget;
        holder->Control = std::move(widget);
        holder->SetNoPaint(true);
        EXPECT_TRUE(holder->NoPaint());
        holder->SetNoPaint(false);
        holder->RepaintWidget();
        EXPECT_EQ(counting.NoPaintOn + counting.NoPaintOff, c.NoPaints) << ComponentKindName(c.Kind);
        EXPECT_EQ(counting.Repaints, c.Repaints) << ComponentKindName(c.Kind);
    }
}

} // namespace
} // namespace zt
