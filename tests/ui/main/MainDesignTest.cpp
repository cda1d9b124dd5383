// Design mode in the real main window: components created by clicks on the canvas, dragged
// and resized through the window, the marks of a changed custom page set, and Cut, Copy,
// Paste and Delete beside a running refresh thread on the test datasource.
#include "console/ui/main/Main.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/ui/metric/BalloonText.h"
#include "console/ui/main/MainDesign.h"
#include "console/ui/program/PleaseWait.h"
#include "console/ui/visual/VisualPropertiesLabel.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/MainWindowRig.h"
#include "tests/ui/main/StartedWindowTest.h"
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace zt {
namespace {

using test::MainWindowRig;

TEST(DesignNumbers, NewComponentIsCentredOnTheClickWithTheKindsDefaultSize) {
    struct TCase {
        TComponentKind Kind;
        int X, Y;
        TFractionBounds Expected;
    };
    const TCase cases[] = {
        {ckChart, 400, 300, {0.35, 0.35, 0.65, 0.65}},
        {ckChart, 0, 0, {-0.15, -0.15, 0.15, 0.15}},
        {ckText, 400, 300, {0.4, 0.4625, 0.6, 0.5375}},
        {ckTable, 800, 600, {0.8, 0.8, 1.2, 1.2}},
        {ckSpeedometer, 400, 300, {0.425, 0.425, 0.575, 0.575}},
        {ckPanel, 400, 300, {0.375, 0.4, 0.625, 0.6}},
        {ckBouncer, 400, 300, {0.4, 0.45, 0.6, 0.55}},
    };
    for (const TCase& c : cases) {
        const TFractionBounds b = NewComponentBounds(c.Kind, c.X, c.Y, 800, 600);
        EXPECT_NEAR(b.Left, c.Expected.Left, 1e-12) << int(c.Kind) << " at " << c.X;
        EXPECT_NEAR(b.Top, c.Expected.Top, 1e-12) << int(c.Kind) << " at " << c.X;
        EXPECT_NEAR(b.Right, c.Expected.Right, 1e-12) << int(c.Kind) << " at " << c.X;
        EXPECT_NEAR(b.Bottom, c.Expected.Bottom, 1e-12) << int(c.Kind) << " at " << c.X;
    }
    EXPECT_EQ(NewCommandKind("actNewGrid"), ckTable);
    EXPECT_EQ(NewCommandKind("actNewNeedleGauge"), ckSpeedometer);
    EXPECT_EQ(NewCommandKind("actCut"), ckNone);
}

class MainDesignTest : public test::StartedWindowTest {
protected:
    void SetUp() override {
        StartedWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Main().HideConnectionScreen();
        ASSERT_TRUE(rig_.ShowMain());
    }
    // The window names the custom page sets' roots below: it ends before they go.
    void TearDown() override {
        if (rig_.Running())
            rig_.Finish();
    }
    QWindow* Window() const { return Main().windowHandle(); }
    QAction* Action(const char* name) const { return Main().Action(name); }
    // Runs an action as the user would: only when its rule enables it.
    bool Trigger(const char* name) {
        Main().UpdateActions();
        if (!Action(name)->isEnabled())
            return false;
        Action(name)->trigger();
        return true;
    }
    // A custom page of a set of its own, shown in design mode.
    TVirtualTemplate& CustomPage(const void* setRoot) {
        auto owned = std::make_unique<TVirtualTemplate>();
        owned->IsCustom = true;
        owned->ID = NewUniqueId();
        TVirtualTemplate& page = test::Canvas(Main())->AddPage(std::move(owned));
        page.SetCustomSetRoot(setRoot);
        Main().PageTrees().SetCurrentPage(&page);
        page.ShowPage();
        return page;
    }
    void DesignOn() {
        if (!Action("actDesignMode")->isChecked()) {
            ASSERT_TRUE(Trigger("actDesignMode"));
        }
    }
    // A point of the canvas in the window's coordinates.
    QPoint InWindow(QPoint onCanvas) const { return test::Canvas(Main())->mapTo(&Main(), onCanvas); }
    void Click(QPoint onCanvas, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(Window(), button, Qt::NoModifier, InWindow(onCanvas));
    }
    // A component of connection live showing Data;CPU;Load on page, its metrics registered
    // while the thread is parked.
    TComponentHolder& BoundComponent(TVirtualTemplate& page, TLiveConnection& live, TComponentKind kind = ckText) {
        TComponentHolder& component = Main().Design().CreateComponentHolder(page, kind, 0.1, 0.1, 0.3, 0.2);
        component.SetID(NewUniqueId());
        MainWindowRig::ShowLoad(component, live, "T").InitialRefreshes = 1;
        WhileParked(live, [&] { component.RegisterMetrics(true); });
        component.CreateFrame();
        return component;
    }
    // Its thread is already running: told of the new intervals as the window tells it, or a
    // first cycle that ended before the change sleeps out the default two minutes.
    TLiveConnection& FastConnection() {
        TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
        live.SlowInterval = MakeTimeSpan(1, 0);
        live.FastInterval = MakeTimeSpan(1, 0);
        live.RefreshThread->NoteIntervalChanged();
        return live;
    }
    // GetValue calls for the metric after the n-th call of the log.
    std::size_t GetValueCalls() const { return ds_->Calls("GetValue").size(); }
    // No set is marked any more.
    void ClearMarks() {
        const std::vector<const void*> marks = Main().CustomSets().ModifiedCustomPageSets();
        for (const void* root : marks)
            Main().CustomSets().DropModifiedMark(root);
    }
    bool Marked(const void* root) const {
        const auto& marks = Main().CustomSets().ModifiedCustomPageSets();
        return std::find(marks.begin(), marks.end(), root) != marks.end();
    }

    // The roots of two custom page sets; they outlive the window, whose pages name them.
    QTreeWidgetItem setA_{QStringList{"Set A"}}, setB_{QStringList{"Set B"}};
};

TEST_F(MainDesignTest, EachNewCommandCreatesOneComponentOfItsKindCentredOnTheClick) {
    FastConnection();
    TVirtualTemplate& page = CustomPage(&setA_);
    EXPECT_EQ(Main().NewComponentType(), 0) << "no kind is chosen at start";
    EXPECT_TRUE(Action("actSnapToGrid")->isChecked());
    DesignOn();
    EXPECT_TRUE(test::Canvas(Main())->ShowSnapPoints());
    const QSize canvas = test::Canvas(Main())->size();
    const QPoint centre(canvas.width() / 2, canvas.height() / 2);
    const char* commands[] = {"actNewChart", "actNewGrid", "actNewText", "actNewList", "actNewContainer",
                              "actNewGauge", "actNewNeedleGauge", "actNewSpinner", "actNewBouncer",
                              "actNewLabel", "actNewPanel"};
    for (const char* command : commands) {
        ASSERT_TRUE(Trigger(command)) << command;
        const TComponentKind kind = NewCommandKind(command);
        EXPECT_EQ(Main().NewComponentType(), kind) << command;
        EXPECT_EQ(test::Canvas(Main())->cursor().shape(), Qt::DragMoveCursor) << command;
        const size_t before = page.Components.size();
        Click(centre);
        ASSERT_EQ(page.Components.size(), before + 1) << command;
        const TComponentHolder& made = *page.Components.back();
        EXPECT_EQ(made.Kind, kind) << command;
        const TFractionBounds expected = NewComponentBounds(kind, centre.x(), centre.y(), canvas.width(), canvas.height());
        EXPECT_NEAR(made.Left, expected.Left, 1e-12) << command;
        EXPECT_NEAR(made.Bottom, expected.Bottom, 1e-12) << command;
        EXPECT_TRUE(made.Selected()) << command;
        EXPECT_TRUE(made.Frame && made.Frame->isVisible()) << command;
        EXPECT_EQ(made.ID.empty(), made.IsDecoration()) << command;
        EXPECT_EQ(Main().NewComponentType(), 0) << "one click, one component: " << command;
        EXPECT_TRUE(Action("actSelectNone")->isChecked()) << command;
        EXPECT_EQ(test::Canvas(Main())->cursor().shape(), Qt::ArrowCursor) << command;
    }
    EXPECT_TRUE(Marked(&setA_));
    // The right button creates too.
    ASSERT_TRUE(Trigger("actNewLabel"));
    const size_t count = page.Components.size();
    Click(QPoint(40, canvas.height() - 40), Qt::RightButton);
    ASSERT_EQ(page.Components.size(), count + 1);
    EXPECT_EQ(page.Components.back()->Kind, ckLabel);
    // At the top-left corner (the splitter's handle takes the window's clicks there) the new
    // component lies partly outside the page.
    ASSERT_TRUE(Trigger("actNewChart"));
    Main().PageMouseDown(int(Qt::LeftButton), 0, 0, 0);
    EXPECT_NEAR(page.Components.back()->Left, -0.15, 1e-12);
    EXPECT_NEAR(page.Components.back()->Top, -0.15, 1e-12);
    QApplication::processEvents();
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // Without a kind a click on the empty page deselects all.
    ASSERT_EQ(test::Canvas(Main())->childAt(QPoint(canvas.width() - 2, canvas.height() - 2)), nullptr);
    Click(QPoint(canvas.width() - 2, canvas.height() - 2));
    EXPECT_EQ(Main().Design().FirstSelectedComponent(), nullptr);
    EXPECT_EQ(Main().Design().SelectedComponent(), nullptr);
    EXPECT_EQ(StatusBarTexts(Main().StatusBarState()).Component, "Component: N/A");
}

TEST_F(MainDesignTest, DesignModeIsNeverShownOnAPackagePageAndComesBackOnTheCustomOne) {
    TLiveConnection& live = FastConnection();
    TVirtualTemplate& custom = CustomPage(&setA_);
    TComponentHolder& component = Main().Design().CreateComponentHolder(custom, ckLabel, 0.1, 0.1, 0.3, 0.2);
    component.CreateFrame();
    DesignOn();
    EXPECT_TRUE(component.DesignMode);
    TVirtualTemplate& package = AddPackagePage(live);
    Main().PageTrees().SetCurrentPage(&package);
    Main().Design().actDesignModeExecute();
    EXPECT_FALSE(Main().Design().DesignModeShown());
    EXPECT_FALSE(component.DesignMode);
    Main().UpdateActions();
    EXPECT_FALSE(Action("actDesignMode")->isEnabled());
    EXPECT_TRUE(Action("actDesignMode")->isChecked()) << "the tick is kept";
    Main().PageTrees().SetCurrentPage(&custom);
    Main().Design().actDesignModeExecute();
    EXPECT_TRUE(component.DesignMode);
}

TEST_F(MainDesignTest, DragAndResizeThroughTheWindowMoveTheFrameAndMarkTheSet) {
    FastConnection();
    TVirtualTemplate& page = CustomPage(&setA_);
    DesignOn();
    ASSERT_TRUE(Trigger("actSnapToGrid")); // off: the drop lands where the mouse leaves it
    EXPECT_FALSE(test::Canvas(Main())->ShowSnapPoints());
    TComponentHolder& component = Main().Design().CreateComponentHolder(page, ckPanel, 0.1, 0.1, 0.3, 0.3);
    component.CreateFrame();
    ClearMarks();
    const QRect start = component.Frame->geometry();
    const QPoint grab = start.center();
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(grab));
    EXPECT_TRUE(component.Dragging);
    EXPECT_FALSE(component.Frame->isVisible());
    EXPECT_TRUE(Marked(&setA_)) << "a press marks";
    QTest::mouseMove(Window(), InWindow(grab + QPoint(15, 10)));
    QTest::mouseMove(Window(), InWindow(grab + QPoint(30, 20)));
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(grab + QPoint(30, 20)));
    EXPECT_FALSE(component.Dragging);
    EXPECT_TRUE(component.Frame->isVisible());
    EXPECT_EQ(component.Frame->geometry(), start.translated(30, 20));
    EXPECT_NEAR(component.Left, double(start.x() + 30) / test::Canvas(Main())->width(), 1e-12);
    EXPECT_EQ(component.ResizeBorder, nullptr);

    // A drop outside the page is refused with the warning and the frame stays.
    const QRect moved = component.Frame->geometry();
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(moved.center()));
    QTest::mouseMove(Window(), InWindow(moved.center() - QPoint(moved.x() + 10, 0)));
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(moved.center() - QPoint(moved.x() + 10, 0)));
    ASSERT_EQ(rig_.Notifier.Texts().size(), 1u);
    EXPECT_EQ(rig_.Notifier.Texts()[0],
              "You cannot drop a visual component outside the bounds of\r\nthe page you are editing.");
    EXPECT_EQ(component.Frame->geometry(), moved);
    EXPECT_TRUE(component.Frame->isVisible());

    // The bottom-right handle resizes; the set is marked by the resize itself.
    ASSERT_TRUE(component.Selected());
    TResizeHandle* handle = component.Frame->Handle(4);
    ASSERT_TRUE(handle);
    ClearMarks();
    const QPoint corner = handle->mapTo(test::Canvas(Main()), QPoint(2, 2));
    QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(corner));
    QTest::mouseMove(Window(), InWindow(corner + QPoint(20, 12)));
    QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(corner + QPoint(20, 12)));
    EXPECT_EQ(component.Frame->size(), moved.size() + QSize(20, 12));
    EXPECT_TRUE(component.Frame->isVisible());
    EXPECT_TRUE(Marked(&setA_));
}

// Answers the next dialog of type D that shows while it lives: OK or Cancel.
template <class D>
class TAnswer : public test::TWhenShown<D> {
public:
    explicit TAnswer(bool ok)
        : test::TWhenShown<D>([ok](D& dialog) { ok ? dialog.btnOK->click() : dialog.reject(); }) {}
};

// Each edit that changes what a save writes marks the set of its page, and only that set; an
// edit that marks nothing (Cancel in a dialog, selecting, copying) leaves the next save's
// bytes as they were. Edits of pages and sets join the table as they come.
TEST_F(MainDesignTest, EveryEditMarksItsSetAndCancelMarksNothing) {
    TLiveConnection& live = FastConnection();
    CustomPage(&setB_).TreeItem = &setB_;
    TVirtualTemplate& page = CustomPage(&setA_);
    page.TreeItem = &setA_;
    DesignOn();
    TComponentHolder& label = Main().Design().CreateComponentHolder(page, ckLabel, 0.1, 0.1, 0.3, 0.3);
    label.CreateFrame();
    TComponentHolder& text = BoundComponent(page, live);
    text.SetLeft(0.5);
    text.SetRight(0.7);
    auto select = [&](TComponentHolder& component) {
        for (const auto& each : page.Components)
            each->SetSelected(false);
        component.SetSelected(true);
        ClearMarks();
    };
    auto drag = [&](QPoint from, QPoint by) {
        QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(from));
        QTest::mouseMove(Window(), InWindow(from + by / 2));
        QTest::mouseMove(Window(), InWindow(from + by));
        QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(from + by));
    };
    auto saved = [&] {
        std::string error;
        EXPECT_TRUE(SavePageSet(&setA_, *test::Canvas(Main()), true, rig_.Folder.File("marks.pag"), &error)) << error;
        return rig_.Folder.ReadFile("marks.pag");
    };
    struct TEdit {
        const char* Name;
        bool Marks;
        std::function<void()> Run;
    };
    const TEdit edits[] = {
        {"create by a click", true, [&] {
             ASSERT_TRUE(Trigger("actNewLabel"));
             Click(QPoint(5, 5));
         }},
        {"press without a move", true, [&] {
             select(label);
             const QPoint centre = label.Frame->geometry().center();
             QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(centre));
             QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, InWindow(centre));
         }},
        {"drag", true, [&] {
             select(label);
             drag(label.Frame->geometry().center(), QPoint(30, 20));
         }},
        {"resize by a handle", true, [&] {
             select(label);
             ASSERT_TRUE(label.Frame->Handle(4));
             drag(label.Frame->Handle(4)->mapTo(test::Canvas(Main()), QPoint(2, 2)), QPoint(20, 12));
         }},
        {"visual properties OK", true, [&] {
             select(label);
             TAnswer<TfrmVisualPropertiesLabel> answer(true);
             ASSERT_TRUE(Trigger("actVisualProperties"));
         }},
        {"visual properties Cancel", false, [&] {
             select(label);
             TAnswer<TfrmVisualPropertiesLabel> answer(false);
             ASSERT_TRUE(Trigger("actVisualProperties"));
         }},
        {"balloon text OK", true, [&] {
             select(text);
             TAnswer<TfrmBalloonText> answer(true);
             ASSERT_TRUE(Trigger("actBalloonText"));
         }},
        {"balloon text Cancel", false, [&] {
             select(text);
             TAnswer<TfrmBalloonText> answer(false);
             ASSERT_TRUE(Trigger("actBalloonText"));
         }},
        {"select all", false, [&] { ASSERT_TRUE(Trigger("actSelectAll")); }},
        {"snap to grid off and on", false, [&] {
             ASSERT_TRUE(Trigger("actSnapToGrid"));
             ASSERT_TRUE(Trigger("actSnapToGrid"));
         }},
        {"design mode off and on", false, [&] {
             ASSERT_TRUE(Trigger("actDesignMode"));
             ASSERT_TRUE(Trigger("actDesignMode"));
         }},
        {"copy", false, [&] {
             select(label);
             ASSERT_TRUE(Trigger("actCopy"));
         }},
        {"paste", true, [&] { ASSERT_TRUE(Trigger("actPaste")); }},
        {"delete", true, [&] {
             select(*page.Components.back());
             ASSERT_TRUE(Trigger("actDelete"));
         }},
        {"cut", true, [&] {
             select(*page.Components.back());
             ASSERT_TRUE(Trigger("actCut"));
         }},
    };
    for (const TEdit& edit : edits) {
        ClearMarks();
        const std::string before = saved();
        const size_t boxes = rig_.Notifier.Texts().size();
        edit.Run();
        EXPECT_EQ(Marked(&setA_), edit.Marks) << edit.Name;
        EXPECT_FALSE(Marked(&setB_)) << edit.Name;
        EXPECT_EQ(rig_.Notifier.Texts().size(), boxes) << edit.Name;
        if (!edit.Marks) {
            EXPECT_EQ(saved(), before) << edit.Name;
        }
    }
}

// Delete and Cut of a component whose value the thread is fetching: it goes only once the
// thread is parked, and no call for it follows.
class MainDesignBesideThreadTest : public MainDesignTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainDesignBesideThreadTest, TheComponentGoesOnlyOnceTheThreadIsParked) {
    const std::string command = GetParam();
    TLiveConnection& live = FastConnection();
    TVirtualTemplate& page = CustomPage(&setA_);
    DesignOn();
    TComponentHolder& component = BoundComponent(page, live);
    ds_->Script("value * = 7\ndelay GetValue = 300");
    const auto before = GetValueCalls();
    ASSERT_TRUE(MainWindowRig::Pump([&] { return GetValueCalls() > before; }));
    component.SetSelected(true);
    ASSERT_TRUE(Trigger(command.c_str()));
    EXPECT_TRUE(page.Components.empty());
    EXPECT_EQ(live.RefreshThread->PauseHoldCount(), 0);
    EXPECT_TRUE(Marked(&setA_));
    ds_->Script("value * = 7");
    const auto calls = GetValueCalls();
    const auto cycles = ds_->Count("RefreshAll");
    ASSERT_TRUE(MainWindowRig::Pump([&] { return ds_->Count("RefreshAll") >= cycles + 2; }));
    EXPECT_EQ(GetValueCalls(), calls) << "no call for the deleted component";
    EXPECT_EQ(ds_->Calls("DeleteMetric").size(), 1u);
    EXPECT_EQ(Main().Design().Clipboard().Items().size(), command == "actCut" ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Commands, MainDesignBesideThreadTest, ::testing::Values("actDelete", "actCut"));

// Paste registers the copies only after the running cycle's last call (the cycle fetches two
// components, the paste comes during the first); their values come through the request, and a
// second Paste is disabled.
TEST_F(MainDesignTest, PasteRegistersAfterTheRunningCycleAndAsksForTheValues) {
    TLiveConnection& live = FastConnection();
    TVirtualTemplate& source = CustomPage(&setA_);
    DesignOn();
    TComponentHolder& original = BoundComponent(source, live);
    BoundComponent(source, live);
    original.SetSelected(true);
    ASSERT_TRUE(Trigger("actCopy"));
    const std::string originalId = original.ID;
    TVirtualTemplate& target = CustomPage(&setB_);
    Main().Design().actDesignModeExecute();
    ds_->Script("value * = 7\ndelay GetValue = 300");
    // The first GetValue of a cycle that began after now.
    const size_t logStart = ds_->Calls().size();
    size_t cycleAt = 0;
    ASSERT_TRUE(MainWindowRig::Pump([&] {
        const auto log = ds_->Calls();
        for (size_t i = logStart; i < log.size(); ++i)
            if (log[i][1] == "RefreshAll")
                for (size_t j = i + 1; j < log.size(); ++j)
                    if (log[j][1] == "GetValue") {
                        cycleAt = i;
                        return true;
                    }
        return false;
    }));
    ASSERT_TRUE(Trigger("actPaste"));
    ASSERT_EQ(target.Components.size(), 1u);
    TComponentHolder& pasted = *target.Components[0];
    EXPECT_NE(pasted.ID, originalId);
    EXPECT_TRUE(pasted.GetMetricsRegistered());
    const auto log = ds_->Calls();
    int valuesBeforeAdd = 0;
    bool added = false;
    for (size_t i = cycleAt; i < log.size() && !added; ++i) {
        valuesBeforeAdd += log[i][1] == "GetValue";
        added = log[i][1] == "AddMetric";
    }
    ASSERT_TRUE(added);
    EXPECT_EQ(valuesBeforeAdd, 2) << "AddMetric after both values of the running cycle";
    ds_->Script("value * = 7");
    ASSERT_TRUE(MainWindowRig::Pump([&] {
        const auto refreshes = ds_->Calls("RefreshMetrics");
        return std::any_of(refreshes.begin(), refreshes.end(), [](const auto& call) {
            return std::find(call.begin(), call.end(), "Data;CPU;Load") != call.end();
        });
    }));
    Main().UpdateActions();
    EXPECT_FALSE(Action("actPaste")->isEnabled()) << "a copy pastes once";
    EXPECT_TRUE(Marked(&setB_));
    EXPECT_FALSE(Marked(&setA_));
}

// A hung plug-in call keeps the thread from parking: the wait box comes, and its Cancel leaves
// everything in place.
TEST_F(MainDesignTest, CancelOfTheWaitForAHungThreadChangesNothing) {
    TLiveConnection& live = FastConnection();
    TVirtualTemplate& page = CustomPage(&setA_);
    DesignOn();
    TComponentHolder& component = BoundComponent(page, live);
    ds_->Script("value * = 7\nhang RefreshAll");
    const auto refreshes = ds_->Count("RefreshAll");
    ASSERT_TRUE(MainWindowRig::Pump([&] { return ds_->Count("RefreshAll") > refreshes; }));
    component.SetSelected(true);
    test::TWhenShown<TfrmPleaseWait> cancel([](TfrmPleaseWait& box) { box.btnCancel->click(); });
    ASSERT_TRUE(Trigger("actDelete"));
    EXPECT_TRUE(cancel.Acted);
    ASSERT_EQ(page.Components.size(), 1u);
    EXPECT_TRUE(component.GetMetricsRegistered());
    EXPECT_FALSE(Marked(&setA_));
    EXPECT_EQ(live.RefreshThread->PauseHoldCount(), 0);
    EXPECT_TRUE(Main().isEnabled());
    ds_->Script("value * = 7");
}

// A connection removed while a custom page shows it (no set was closed: a close without the
// protocol, a connection that failed after it was listed): the page stays with its other
// components, and nothing of it reaches the freed connection, then or when the window goes.
TEST_F(MainDesignTest, ACustomPageOutlivesAConnectionRemovedUnderIt) {
    TLiveConnection& live = FastConnection();
    TLiveConnection& other = rig_.AddConnection("B", "Windows", {"T"});
    TVirtualTemplate& page = CustomPage(&setA_);
    DesignOn();
    TComponentHolder& gone = BoundComponent(page, live);
    TComponentHolder& kept = BoundComponent(page, other);
    TComponentHolder& label = Main().Design().CreateComponentHolder(page, ckLabel, 0.5, 0.5, 0.6, 0.6);
    label.CreateFrame();
    gone.SetSelected(true);
    Main().SetSelectedComponent(&gone);
    const TDatasourceConnection* otherData = other.FindDatasourceConnection("T");
    ASSERT_EQ(otherData->Components.size(), 1u);
    const auto deletes = ds_->Calls("DeleteMetric").size();
    Main().RemoveConnection(live);
    ASSERT_EQ(page.Components.size(), 2u);
    EXPECT_EQ(page.Components[0].get(), &kept);
    EXPECT_EQ(page.Components[1].get(), &label);
    EXPECT_EQ(Main().Design().SelectedComponent(), nullptr);
    EXPECT_EQ(ds_->Calls("DeleteMetric").size(), deletes + 1) << "the removed one's metric only";
    EXPECT_EQ(otherData->Components.size(), 1u);
    EXPECT_TRUE(kept.GetMetricsRegistered());
    // The page goes with the window, after the other connection (ASan watches both).
    ASSERT_EQ(test::Canvas(Main())->Pages.back().get(), &page);
}

// Balloon Text OK writes the component's balloon and the title and text of every member of its
// group in the set, and marks the set.
TEST_F(MainDesignTest, BalloonTextOkWritesTheWholeGroup) {
    FastConnection();
    TVirtualTemplate& page = CustomPage(&setA_);
    TVirtualTemplate& otherSet = CustomPage(&setB_);
    TVirtualTemplate& second = CustomPage(&setA_);
    DesignOn();
    auto make = [&](TVirtualTemplate& on, int group) -> TComponentHolder& {
        TComponentHolder& component = Main().Design().CreateComponentHolder(on, ckText, 0.1, 0.1, 0.3, 0.3);
        component.BalloonGroupIndex = group;
        component.BalloonTitle = "old";
        return component;
    };
    TComponentHolder& member = make(page, 4);
    TComponentHolder& stranger = make(otherSet, 4);
    TComponentHolder& single = make(page, 0);
    TComponentHolder& edited = make(second, 4);
    edited.CreateFrame();
    edited.SetSelected(true);
    ClearMarks();
    test::TWhenShown<TfrmBalloonText> answer([](TfrmBalloonText& dialog) {
        dialog.edtTitle->setText("Disk");
        dialog.btnOK->click();
    });
    ASSERT_TRUE(Trigger("actBalloonText"));
    EXPECT_EQ(edited.BalloonTitle, "Disk");
    EXPECT_EQ(member.BalloonTitle, "Disk");
    EXPECT_EQ(stranger.BalloonTitle, "old") << "another set";
    EXPECT_EQ(single.BalloonTitle, "old") << "no group";
    EXPECT_TRUE(Marked(&setA_));
    EXPECT_FALSE(Marked(&setB_));
}

// A thread that has ended is never waited for.
TEST_F(MainDesignTest, AFinishedThreadEndsTheWaitAtOnce) {
    TLiveConnection& live = FastConnection();
    TVirtualTemplate& page = CustomPage(&setA_);
    DesignOn();
    BoundComponent(page, live).SetSelected(true);
    live.RefreshThread->Terminate();
    ASSERT_TRUE(MainWindowRig::Pump([&] { return live.RefreshThread->Finished.load(); }));
    ASSERT_TRUE(Trigger("actDelete"));
    EXPECT_TRUE(page.Components.empty());
}

} // namespace
} // namespace zt
