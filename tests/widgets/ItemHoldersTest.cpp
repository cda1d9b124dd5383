// Item holders: tiling over the holder's area, the spare pool, NoPaint and the layout, settings
// handed down, mouse forwarding, and stopping and freeing the spinner and bouncer items with
// their animation threads running.
#include "console/widgets/ItemHolders.h"

#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "tests/widgets/ControlTestUtil.h"
#include "tests/widgets/ManualAnimationClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <future>
#include <thread>

namespace zt {
namespace {

using test::SendMouse;
using test::TManualAnimationClock;

constexpr TColor32 PageColor = 0xFF203040;

// A shown parent: the holders lay out on their resize events, which a widget gets only once
// shown (a child of a shown parent is shown on its own, as the component frame does).
struct TPage : QWidget {
    TPage() {
        resize(400, 200);
        show();
    }
};

// Overload resolution picks this non-template overload over the template for a container holder,
// so GrowTo adds containers through AddItem(false); the container's AddItem takes the enabled
// state as a flag, which the other kinds' AddItem does not have.
int AddOne(TMonContainerHolder& holder) { return holder.AddItem(false); }
template <typename THolder>
int AddOne(THolder& holder) {
    return holder.AddItem();
}

// The holder with n items (it starts with one).
template <typename THolder>
void GrowTo(THolder& holder, int n) {
    // Does nothing when the holder already has n or more items. Each call adds one item, so an
    // item taken back from the spare pool counts the same as a new one.
    while (holder.ItemCount() < n)
        AddOne(holder);
}

template <typename THolder>
std::vector<QRect> Tiles(const THolder& holder) {
    // Geometries in item index order, relative to the holder, so they compare directly with a
    // case's Expected list.
    std::vector<QRect> tiles;
    for (int i = 0; i < holder.ItemCount(); ++i)
        tiles.push_back(holder.Item(i).geometry());
    return tiles;
}

// One tiling case: Count items, stacked when Vertical, in a holder of Size, with Expected holding
// each item's rectangle in index order.
struct TTileCase {
    int Count;
    bool Vertical;
    QSize Size;
    std::vector<QRect> Expected;
};

// Integer steps, the last item taking the remainder.
const std::vector<TTileCase>& TileCases() {
    // Each step is the size divided by the count, and the last item runs to the end. For three
    // items side by side in 100, the step is 100 / 3 = 33, giving x = 0, 33 and 66, and the last
    // width is 100 - 66 = 34. For four items in a width of 3, the step is 0, so the first three
    // are empty at x = 0 and the last takes all 3. For four stacked in 103, the step is 25 and the
    // last height is 103 - 75 = 28.
    static const std::vector<TTileCase> cases = {
        {1, false, {100, 40}, {{0, 0, 100, 40}}},
        {3, false, {100, 40}, {{0, 0, 33, 40}, {33, 0, 33, 40}, {66, 0, 34, 40}}},
        {3, true, {50, 100}, {{0, 0, 50, 33}, {0, 33, 50, 33}, {0, 66, 50, 34}}},
        {2, false, {101, 7}, {{0, 0, 50, 7}, {50, 0, 51, 7}}},
        {4, true, {9, 103}, {{0, 0, 9, 25}, {0, 25, 9, 25}, {0, 50, 9, 25}, {0, 75, 9, 28}}},
        {4, false, {3, 20}, {{0, 0, 0, 20}, {0, 0, 0, 20}, {0, 0, 0, 20}, {0, 0, 3, 20}}},
        {5, false, {99, 1}, {{0, 0, 19, 1}, {19, 0, 19, 1}, {38, 0, 19, 1}, {57, 0, 19, 1}, {76, 0, 23, 1}}},
    };
    return cases;
}

template <typename THolder>
void CheckTiling() {
    for (const TTileCase& c : TileCases()) {
        // A fresh page and holder for every case, so no layout left over from an earlier case is
        // carried in.
        TPage page;
        THolder holder(&page);
        holder.show();
        GrowTo(holder, c.Count);
        holder.SetVertical(c.Vertical);
        // The resize comes after the items are added and the direction is set, so the layout it
        // triggers sees the case's final count and direction.
        holder.resize(c.Size);
        const std::string name = std::to_string(c.Count) + (c.Vertical ? " stacked in " : " side by side in ") +
                                 std::to_string(c.Size.width()) + "x" + std::to_string(c.Size.height());
        const std::vector<QRect> tiles = Tiles(holder);
        // A failed ASSERT returns from CheckTiling itself, so the remaining cases for this kind
        // are skipped, not only the current one.
        ASSERT_EQ(tiles.size(), c.Expected.size()) << name;
        for (size_t i = 0; i < tiles.size(); ++i)
            EXPECT_EQ(tiles[i], c.Expected[i]) << name << ", item " << i;
    }
}

// The same table applies to all five holder kinds: each is expected to tile by the same
// integer-step rule.
TEST(ItemHolderTiling, EveryKindTilesItsItems) {
    CheckTiling<TMonContainerHolder>();
    CheckTiling<TMonGaugeHolder>();
    CheckTiling<TMonGauge2Holder>();
    CheckTiling<TMonSpinnerHolder>();
    CheckTiling<TMonBouncerHolder>();
}

TEST(ItemHolderTiling, LayoutShowsTheItemsAndHandsTheTemplateHeightDown) {
    TPage page;
    TMonGaugeHolder holder(&page);
    // The source is set before the holder is shown and resized, so the first layout already hands
    // 700 to the item.
    holder.SetTemplateHeightSource([] { return 700; });
    EXPECT_EQ(holder.ItemCount(), 1);
    EXPECT_TRUE(holder.Item(0).isHidden()); // created hidden, shown by the first layout
    holder.show();
    holder.resize(120, 60);
    EXPECT_FALSE(holder.Item(0).isHidden());
    EXPECT_EQ(holder.Item(0).Model().Props().TemplateHeight, 700);
    EXPECT_EQ(holder.ItemTemplateHeight(), 700);
}

TEST(ItemHolderTiling, TemplateHeightIs1000OutsideAFrame) {
    TMonContainerHolder loose;
    EXPECT_EQ(loose.ItemTemplateHeight(), 1000);
    loose.SetTemplateHeightSource([] { return 640; });
    EXPECT_EQ(loose.ItemTemplateHeight(), 1000); // no parent: no frame either
    TPage page;
    TMonContainerHolder placed(&page);
    placed.show();
    // Shown with a parent but with no source set yet, the holder still reports the default of
    // 1000.
    EXPECT_EQ(placed.ItemTemplateHeight(), 1000);
    placed.SetTemplateHeightSource([] { return 640; });
    EXPECT_EQ(placed.ItemTemplateHeight(), 640);
}

TEST(ItemHolderTiling, AnimatedItemsOfAHolderWithoutParentStayHidden) {
    TMonBouncerHolder holder;
    holder.show();
    holder.resize(90, 30);
    // A holder without a parent still tiles its item over its whole area; only the animated item's
    // own visibility is held back.
    EXPECT_EQ(holder.Item(0).geometry(), QRect(0, 0, 90, 30));
    EXPECT_FALSE(holder.Item(0).Item().Visible());
    TPage page;
    TMonBouncerHolder placed(&page);
    placed.show();
    placed.resize(91, 30);
    EXPECT_TRUE(placed.Item(0).Item().Visible());
    EXPECT_TRUE(placed.Item(0).isVisible());
}

// ---- Removing, the spare pool ----------------------------------------------------------------

TEST(ItemHolderItems, RemovingTheMiddleItemRetilesTheOthers) {
    TPage page;
    TMonContainerHolder holder(&page);
    holder.show();
    holder.resize(100, 50);
    GrowTo(holder, 3);
    TMonContainer* first = &holder.Item(0);
    TMonContainer* middle = &holder.Item(1);
    TMonContainer* last = &holder.Item(2);
    // Removing the middle of three in a width of 100 leaves two items that keep their identity and
    // each take 100 / 2 = 50.
    holder.RemoveItem(1);
    ASSERT_EQ(holder.ItemCount(), 2);
    EXPECT_EQ(&holder.Item(0), first);
    EXPECT_EQ(&holder.Item(1), last);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 50, 50));
    EXPECT_EQ(last->geometry(), QRect(50, 0, 50, 50));
    EXPECT_TRUE(middle->isHidden());
    EXPECT_EQ(holder.SpareCount(), 1);
    // With two items left, index 2 is out of range. A negative index below is refused the same
    // way, with std::out_of_range rather than undefined access.
    EXPECT_THROW(holder.RemoveItem(2), std::out_of_range);
    EXPECT_THROW(holder.Item(-1), std::out_of_range);
}

// Items added and removed while the holder is hidden (its page not on show) are tiled and
// shown at its showing, though its size did not change (a page shown again).
template <typename THolder>
void CheckTiledWhenShownAgain() {
    TPage page;
    THolder holder(&page);
    holder.show();
    holder.resize(90, 30);
    // Hidden before the items change, so adding and removing cannot lay anything out until the
    // next show.
    holder.hide();
    GrowTo(holder, 3);
    holder.RemoveItem(0);
    // The size is still 90 x 30, so no resize event comes. Only the show can tile the two items at
    // 45 each.
    holder.show();
    ASSERT_EQ(Tiles(holder), (std::vector<QRect>{{0, 0, 45, 30}, {45, 0, 45, 30}}));
    for (int i = 0; i < holder.ItemCount(); ++i)
        EXPECT_TRUE(holder.Item(i).isVisible()) << "item " << i;
}

TEST(ItemHolderItems, ItemsChangedWhileHiddenAreTiledWhenShown) {
    CheckTiledWhenShownAgain<TMonContainerHolder>();
    CheckTiledWhenShownAgain<TMonGaugeHolder>();
    CheckTiledWhenShownAgain<TMonGauge2Holder>();
    CheckTiledWhenShownAgain<TMonSpinnerHolder>();
    CheckTiledWhenShownAgain<TMonBouncerHolder>();
}

TEST(ItemHolderItems, AHolderWithoutItemsLaysNothingOut) {
    TPage page;
    TMonGauge2Holder holder(&page);
    holder.show();
    holder.resize(80, 40);
    TMonGauge2* only = &holder.Item(0);
    holder.RemoveItem(0);
    EXPECT_EQ(holder.ItemCount(), 0);
    // With no items the resize has nothing to tile: the removed item keeps its last tile of 80 x
    // 40 and stays hidden.
    holder.resize(200, 100);
    EXPECT_TRUE(only->isHidden());
    EXPECT_EQ(only->geometry(), QRect(0, 0, 80, 40));
}

TEST(ItemHolderItems, SparesAreKeptAndTakenBackAsFreshItems) {
    TPage page;
    TMonGaugeHolder holder(&page);
    holder.show();
    holder.resize(300, 60);
    GrowTo(holder, 3);
    // Every property set here differs from a fresh gauge's, so the checks after the item is taken
    // back can tell whether it was reset.
    TMonGaugeModel& model = holder.Item(2).Model();
    model.SetMin(-5);
    model.SetMax(5);
    model.SetPosition(3);
    model.SetEnabled(true);
    model.SetText({"Disk C:"});
    model.SetPosText("3 %");
    model.SetInstanceKey("Disk;C:");
    QPointer<TMonGauge> second = &holder.Item(1);
    QPointer<TMonGauge> third = &holder.Item(2);
    // The same index is removed twice: the original second item goes first, then the third, which
    // has moved down to index 1. The third is therefore the most recently removed.
    holder.RemoveItem(1);
    holder.RemoveItem(1);
    EXPECT_EQ(holder.SpareCount(), 2);
    EXPECT_TRUE(second && third); // alive while they are spares

    // The most recently removed comes back first, in a fresh item's state.
    EXPECT_EQ(holder.AddItem(), 1);
    EXPECT_EQ(&holder.Item(1), third.data());
    const TMonGaugeProps props = holder.Item(1).Model().Props();
    // A default-constructed props value is the yardstick for "fresh".
    const TMonGaugeProps fresh;
    EXPECT_EQ(props.Min, fresh.Min);
    EXPECT_EQ(props.Max, fresh.Max);
    EXPECT_EQ(props.Position, fresh.Position);
    EXPECT_FALSE(props.Enabled);
    EXPECT_TRUE(props.Text.empty());
    EXPECT_TRUE(props.PosText.empty());
    EXPECT_TRUE(props.InstanceKey.empty());
    EXPECT_FALSE(holder.Item(1).isHidden());

    EXPECT_EQ(holder.AddItem(), 2);
    EXPECT_EQ(&holder.Item(2), second.data());
    EXPECT_EQ(holder.SpareCount(), 0);
    EXPECT_EQ(holder.AddItem(), 3); // the pool is empty: a new one
    EXPECT_EQ(holder.SpareCount(), 0);
    // The children counted are the items in use plus any spares. With the pool empty, that is
    // exactly the four items.
    EXPECT_EQ(holder.findChildren<TMonGauge*>().size(), 4u);
}

TEST(ItemHolderItems, InstanceChurnDoesNotPileUpItems) {
    TPage page;
    TMonContainerHolder holder(&page);
    holder.show();
    holder.resize(300, 100);
    GrowTo(holder, 3);
    for (int pass = 0; pass < 50; ++pass) {
        // The index cycles 0, 1, 2. Each removal puts an item in the pool and the following add
        // takes it back, so no new children appear.
        holder.RemoveItem(pass % 3);
        holder.AddItem(true);
    }
    EXPECT_EQ(holder.ItemCount(), 3);
    EXPECT_EQ(holder.findChildren<TMonContainer*>().size(), 3u);
    EXPECT_TRUE(holder.Item(2).Model().Props().Enabled); // the container takes its enabled state
}

TEST(ItemHolderItems, SparesAreFreedHoldingTheItemLock) {
    ProgramLocks locks;
    // The holder code reaches the locks through this global, so it is set before any holder
    // exists. It is cleared only after the inner scope has destroyed the page and holder.
    SetProgramLocks(&locks);
    {
        TPage page;
        auto holder = std::make_unique<TMonContainerHolder>(&page);
        holder->show();
        GrowTo(*holder, 3);
        holder->RemoveItem(0);
        holder->RemoveItem(0);
        std::vector<bool> heldElsewhere;
        // After two removals, the hidden children are the two spares; the one remaining item has
        // been shown by the layout.
        for (TMonContainer* spare : holder->findChildren<TMonContainer*>())
            if (spare->isHidden())
                QObject::connect(spare, &QObject::destroyed, [&] {
                    // The probe runs on another thread, so a hold by the thread doing the freeing
                    // shows up as a failed TryEnter there. A successful probe releases the lock at
                    // once.
                    auto other = std::async(std::launch::async, [&] {
                        const bool taken = locks.WidgetItemLock.TryEnter();
                        if (taken)
                            locks.WidgetItemLock.Leave();
                        return !taken;
                    });
                    // get() blocks inside the destroyed handler, so the probe runs while that
                    // spare is still being freed.
                    heldElsewhere.push_back(other.get());
                });
        QObject::connect(&holder->Item(0), &QObject::destroyed, [&] {
            EXPECT_TRUE(locks.WidgetItemLock.TryEnter()); // shown items are freed without it
            locks.WidgetItemLock.Leave();
        });
        // Only the holder is destroyed here, with the page still alive. Its children are freed,
        // and the destroyed handlers fire during this call.
        holder.reset();
        // One entry per spare, in the order they were freed; both must have seen the lock held.
        EXPECT_EQ(heldElsewhere, std::vector<bool>({true, true}));
    }
    SetProgramLocks(nullptr);
}

TEST(ItemHolderItems, FreeSpareItemsEmptiesThePool) {
    TPage page;
    TMonBouncerHolder holder(&page);
    holder.show();
    GrowTo(holder, 2);
    QPointer<TMonBouncerView> spare = &holder.Item(0);
    holder.RemoveItem(0);
    // The spare is a bouncer view with an animated item. Freeing it must leave the one item in use
    // untouched.
    holder.FreeSpareItems();
    EXPECT_EQ(holder.SpareCount(), 0);
    EXPECT_TRUE(spare.isNull());
    EXPECT_EQ(holder.ItemCount(), 1);
}

// ---- NoPaint and settings --------------------------------------------------------------------

TEST(ItemHolderSettings, NoPaintSuppressesTheLayoutAfterAddingAndRemoving) {
    TPage page;
    TMonContainerHolder holder(&page);
    holder.show();
    holder.resize(100, 40);
    GrowTo(holder, 2);
    // NoPaint reaches the items already present as well as those added later.
    holder.SetNoPaint(true);
    EXPECT_TRUE(holder.Item(0).Model().NoPaint());
    EXPECT_TRUE(holder.Item(1).Model().NoPaint());
    holder.AddItem(false);
    holder.AddItem(false);
    EXPECT_TRUE(holder.Item(2).Model().NoPaint()); // new items follow the holder
    // The two items added under NoPaint triggered no layout: item 0 keeps its 50-wide tile from
    // the two-item layout, and item 3 was never shown.
    EXPECT_EQ(Tiles(holder)[0], QRect(0, 0, 50, 40));
    EXPECT_TRUE(holder.Item(3).isHidden());
    holder.RemoveItem(0);
    // The old item 1 is now item 0 and still sits at x = 50.
    EXPECT_EQ(holder.Item(0).geometry(), QRect(50, 0, 50, 40)); // not re-tiled
    // One layout after the binder's changes.
    holder.SetNoPaint(false);
    EXPECT_FALSE(holder.Item(2).Model().NoPaint());
    // Three items in a width of 99: the step is 99 / 3 = 33, and the last takes 99 - 66 = 33.
    holder.resize(99, 40);
    EXPECT_EQ(Tiles(holder), std::vector<QRect>({{0, 0, 33, 40}, {33, 0, 33, 40}, {66, 0, 33, 40}}));
}

TEST(ItemHolderSettings, VerticalLaysOutByTheKindsRule) {
    TPage page;
    // Container: always.
    TMonContainerHolder container(&page);
    container.show();
    container.resize(60, 60);
    // The item is moved by hand so that any relayout shows up as a change of geometry.
    container.Item(0).setGeometry(1, 2, 3, 4);
    container.SetVertical(false);
    EXPECT_EQ(container.Item(0).geometry(), QRect(0, 0, 60, 60));
    // Spinner: only on a change.
    TMonSpinnerHolder spinner(&page);
    spinner.show();
    spinner.resize(60, 60);
    spinner.Item(0).setGeometry(1, 2, 3, 4);
    // The spinner holder's direction is already side by side, so this call changes nothing and the
    // hand-set geometry survives.
    spinner.SetVertical(false);
    EXPECT_EQ(spinner.Item(0).geometry(), QRect(1, 2, 3, 4));
    spinner.SetVertical(true);
    EXPECT_EQ(spinner.Item(0).geometry(), QRect(0, 0, 60, 60));
    // Gauge: not while NoPaint is set, nor without a parent.
    TMonGaugeHolder gauge(&page);
    gauge.show();
    gauge.resize(60, 60);
    GrowTo(gauge, 2);
    gauge.SetNoPaint(true);
    gauge.SetVertical(true);
    // Under NoPaint the two gauges keep their side-by-side tiles of 30 each in a width of 60.
    EXPECT_EQ(gauge.Item(1).geometry(), QRect(30, 0, 30, 60));
    gauge.SetNoPaint(false);
    // Setting the same direction again still lays the gauges out once NoPaint is off: two stacked
    // in 60 gives 30 each.
    gauge.SetVertical(true);
    EXPECT_EQ(gauge.Item(1).geometry(), QRect(0, 30, 60, 30));
    TMonGaugeHolder loose;
    loose.resize(60, 60);
    GrowTo(loose, 2);
    // This holder has no parent and is not shown, so the direction is stored but the geometry
    // stays put until show.
    const QRect unplaced = loose.Item(1).geometry(); // hidden: tiled when shown
    loose.SetVertical(true);
    EXPECT_TRUE(loose.Vertical());
    EXPECT_EQ(loose.Item(1).geometry(), unplaced);
    loose.show();
    EXPECT_EQ(loose.Item(1).geometry(), QRect(0, 30, 60, 30));
}

TEST(ItemHolderSettings, TextHeightsGoToEveryItem) {
    TPage page;
    TMonGaugeHolder gauge(&page);
    gauge.show();
    GrowTo(gauge, 2);
    gauge.SetTextHeight(20);
    gauge.SetMinMaxTextHeight(7);
    // The heights were set before this item was added, and it still gets them.
    gauge.AddItem();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gauge.Item(i).Model().Props().TextHeight, 20) << i;
        EXPECT_EQ(gauge.Item(i).Model().Props().MinMaxTextHeight, 7) << i;
    }
    TMonSpinnerHolder spinner(&page);
    spinner.show();
    spinner.SetTextHeight(25);
    spinner.AddItem();
    EXPECT_EQ(spinner.Item(0).Item().TextHeight(), 25);
    EXPECT_EQ(spinner.Item(1).Item().TextHeight(), 25);
    TMonContainerHolder container(&page);
    container.show();
    container.AddItem(false);
    EXPECT_EQ(container.Item(1).Model().Props().TextHeight, 12); // the holder's, not the item's 10
}

TEST(ItemHolderSettings, PageBackgroundAndFontReachTheItems) {
    // Smooth edges are turned off in the shared settings before anything is rendered here.
    ChangeSettings([](TSettings& s) { s.SmoothEdges = false; });
    TBitmap32 pageCopy;
    pageCopy.SetSize(200, 80);
    pageCopy.Clear(PageColor);
    TPage page;
    TMonBouncerHolder bouncer(&page);
    bouncer.show();
    TMonContainerHolder container(&page);
    container.show();
    // The background is handed over as a callback that returns a pointer. pageCopy is declared
    // before the page and holders, so it is destroyed after them and outlives every call.
    bouncer.SetPageBackground([&] { return &pageCopy; });
    container.SetPageBackground([&] { return &pageCopy; });
    // An item added after the background source was set is also placed in the frame.
    container.AddItem(false);
    EXPECT_TRUE(bouncer.Item(0).Item().InFrame());
    EXPECT_TRUE(container.Item(0).InFrame());
    EXPECT_TRUE(container.Item(1).InFrame());

    QFont face = container.font();
    face.setFamily("DejaVu Sans");
    face.setBold(true);
    // Font changes reach container items as their Qt font. For the bouncer, the same change turns
    // up in the animated item's own font name and bold flag.
    container.setFont(face);
    bouncer.setFont(face);
    EXPECT_EQ(container.Item(1).font().family(), "DejaVu Sans");
    EXPECT_TRUE(container.Item(0).font().bold());
    EXPECT_EQ(bouncer.Item(0).Item().Font().Name, "DejaVu Sans");
    EXPECT_TRUE(bouncer.Item(0).Item().Font().Bold);
    container.AddItem(false);
    // An item added after setFont takes the holder's font.
    EXPECT_EQ(container.Item(2).font().family(), "DejaVu Sans");
}

TEST(ItemHolderSettings, ItemsAreRenderedAtTheirTileSizeOverThePage) {
    ChangeSettings([](TSettings& s) { s.SmoothEdges = false; });
    TBitmap32 pageCopy;
    pageCopy.SetSize(150, 90);
    pageCopy.Clear(PageColor);
    TPage page;
    page.resize(150, 90);
    TMonGauge2Holder holder(&page);
    holder.show();
    holder.SetPageBackground([&] { return &pageCopy; });
    GrowTo(holder, 3);
    page.show();
    // Three items side by side in 150 x 90 give tiles of 150 / 3 = 50 x 90, and each item's bitmap
    // is rendered at that size.
    holder.resize(150, 90);
    for (int i = 0; i < 3; ++i) {
        const TMonGauge2& item = holder.Item(i);
        EXPECT_EQ(item.Bitmap().Width(), 50) << i;
        EXPECT_EQ(item.Bitmap().Height(), 90) << i;
        EXPECT_EQ(item.Bitmap().Pixel(0, 0), PageColor) << i; // the page shows through the corner
    }
    // After this resize each tile is 120 / 3 = 40 wide, the last taking 120 - 80 = 40, and 60
    // high, so the bitmaps are rendered again.
    holder.resize(120, 60);
    EXPECT_EQ(holder.Item(2).Bitmap().Width(), 40);
    EXPECT_EQ(holder.Item(2).Bitmap().Height(), 60);
}

// ---- Mouse -----------------------------------------------------------------------------------

struct TMouseLog {
    // One entry per call: 'd', 'u' or 'm' for down, up and move, with the button and point
    // reported.
    std::vector<std::tuple<char, Qt::MouseButton, QPoint>> Calls;
    template <typename THolder>
    void Attach(THolder& holder) {
        // Each handler captures this, so the calls land in this log's vector in arrival order.
        holder.OnMouseDown = [this](Qt::MouseButton b, int x, int y) { Calls.emplace_back('d', b, QPoint(x, y)); };
        holder.OnMouseUp = [this](Qt::MouseButton b, int x, int y) { Calls.emplace_back('u', b, QPoint(x, y)); };
        holder.OnMouseMove = [this](Qt::MouseButton b, int x, int y) { Calls.emplace_back('m', b, QPoint(x, y)); };
    }
};

template <typename THolder>
void CheckMouseForwarding() {
    TPage page;
    page.resize(200, 50);
    THolder holder(&page);
    holder.show();
    GrowTo(holder, 2);
    holder.resize(200, 50);
    page.show();
    TMouseLog log;
    log.Attach(holder);
    // The item's own coordinates, each event once (none again as the holder's own).
    SendMouse(holder.Item(1), QEvent::MouseButtonPress, {5, 6});
    SendMouse(holder.Item(1), QEvent::MouseMove, {7, 8});
    SendMouse(holder.Item(0), QEvent::MouseButtonRelease, {9, 10});
    using TCall = std::tuple<char, Qt::MouseButton, QPoint>;
    EXPECT_EQ(log.Calls, std::vector<TCall>({{'d', Qt::LeftButton, {5, 6}},
                                             {'m', Qt::NoButton, {7, 8}},
                                             {'u', Qt::LeftButton, {9, 10}}}));
    // Without items the holder reports its own presses.
    holder.RemoveItem(1);
    holder.RemoveItem(0);
    log.Calls.clear();
    // With no items covering it, the press lands on the holder and is reported in the holder's
    // coordinates.
    SendMouse(holder, QEvent::MouseButtonPress, {120, 20});
    EXPECT_EQ(log.Calls, std::vector<TCall>({{'d', Qt::LeftButton, {120, 20}}}));
}

TEST(ItemHolderMouse, ItemsForwardTheirEventsToTheHolder) {
    CheckMouseForwarding<TMonContainerHolder>();
    CheckMouseForwarding<TMonGaugeHolder>();
    CheckMouseForwarding<TMonSpinnerHolder>();
    CheckMouseForwarding<TMonBouncerHolder>();
}

TEST(ItemHolderMouse, NoHandlerNoCall) {
    TPage page;
    TMonGauge2Holder holder(&page);
    holder.show();
    holder.resize(50, 50);
    page.show();
    SendMouse(holder.Item(0), QEvent::MouseButtonPress, {1, 1}); // nothing to call, nothing fails
    SUCCEED();
}

// ---- Animated items: visibility, pending changes, threads ------------------------------------

// Shown spinners, enabled: their threads run on the clock.
template <typename THolder>
void StartAnimating(THolder& holder, QWidget& page, int count) {
    GrowTo(holder, count);
    // Page and holder both get 300 x 80 before the page is shown, so the first layout gives every
    // item a nonzero tile.
    page.resize(300, 80);
    holder.resize(300, 80);
    page.show();
    // Threads start only for enabled, shown items; enabling each one is the last step.
    for (int i = 0; i < holder.ItemCount(); ++i)
        holder.Item(i).Item().SetEnabled(true);
}

TEST(ItemHolderAnimation, HidingItemsSuspendsTheirAnimation) {
    // The manual clock is shared with the holder. Its threads sleep on it, so WaitForSleeps(n)
    // returns once n threads have reached their first wait.
    auto clock = std::make_shared<TManualAnimationClock>();
    TPage page;
    TMonSpinnerHolder holder(&page, clock);
    holder.show();
    StartAnimating(holder, page, 2);
    ASSERT_TRUE(clock->WaitForSleeps(2));
    EXPECT_TRUE(holder.Item(0).Item().TimerThread().Running());
    // Hiding clears the view's and the animated item's visibility and stops each thread. Showing
    // again restarts them.
    holder.HideItems();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(holder.Item(i).Item().Visible()) << i;
        EXPECT_FALSE(holder.Item(i).isVisible()) << i;
        EXPECT_FALSE(holder.Item(i).Item().TimerThread().Running()) << i;
    }
    holder.ShowItems();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(holder.Item(i).isVisible()) << i;
        EXPECT_TRUE(holder.Item(i).Item().TimerThread().Running()) << i;
    }
}

TEST(ItemHolderAnimation, PendingChangesWaitForTheGuiThreadPass) {
    auto clock = std::make_shared<TManualAnimationClock>();
    TPage page;
    TMonSpinnerHolder holder(&page, clock);
    holder.show();
    StartAnimating(holder, page, 2);
    // With NoPaint set, changes made off the GUI thread are held as pending, not applied.
    holder.SetNoPaint(true);
    // What a binder does from the refresh thread.
    std::thread binder([&] {
        holder.Item(1).Item().SetSpeed(100);
        holder.Item(0).Item().SetEnabled(false);
    });
    binder.join();
    TMonSpinner& fast = holder.Item(1).Spinner();
    // Speed 100 is held as a pending interval of 20, while the running thread keeps its default
    // interval until the changes are applied.
    EXPECT_EQ(fast.PendingInterval(), 20);
    EXPECT_EQ(fast.TimerThread().Interval(), TTimerThread::DefaultInterval);
    EXPECT_EQ(holder.Item(0).Item().PendingRun(), 0);
    // Applying on the GUI thread moves the interval into the thread and marks none pending with
    // -1. It also stops the disabled spinner's thread and gives that spinner its silver colour.
    holder.ApplyPendingChanges();
    EXPECT_EQ(fast.PendingInterval(), -1);
    EXPECT_EQ(fast.TimerThread().Interval(), 20);
    EXPECT_FALSE(holder.Item(0).Item().TimerThread().Running());
    EXPECT_EQ(holder.Item(0).Item().Color(), clSilver);
}

TEST(ItemHolderAnimation, ResizeItemsRendersTheFramesAgain) {
    TPage page;
    TMonSpinnerHolder holder(&page);
    holder.show();
    GrowTo(holder, 2);
    holder.resize(100, 40);
    page.show();
    for (int i = 0; i < 2; ++i)
        holder.Item(i).Item().SetEnabled(true); // a disabled spinner holds its resting frame only
    // Only item 1 gets a new size. ResizeItems then renders its frames at 30 x 30, and item 0
    // still has all of its frames built.
    holder.Item(1).Item().SetSize({30, 30});
    holder.ResizeItems();
    EXPECT_EQ(holder.Item(1).Spinner().FrameImage(0).size(), QSize(30, 30));
    EXPECT_EQ(holder.Item(0).Spinner().FramesBuilt(), TMonSpinner::FrameCount);
}

template <typename THolder>
void CheckStopFromAnotherThread() {
    auto clock = std::make_shared<TManualAnimationClock>();
    TPage page;
    THolder holder(&page, clock);
    holder.show();
    StartAnimating(holder, page, 3);
    ASSERT_TRUE(clock->WaitForSleeps(3));
    // Stopping runs on another thread. The returned count is the number of threads left running,
    // here none.
    auto stopped = std::async(std::launch::async, [&] { return holder.StopTimerThreads(); });
    EXPECT_EQ(stopped.get(), 0);
    for (int i = 0; i < 3; ++i) {
        TTimerThread& thread = holder.Item(i).Item().TimerThread();
        EXPECT_TRUE(thread.Done()) << i;
        EXPECT_TRUE(thread.Terminated()) << i;
    }
}

TEST(ItemHolderAnimation, StopTimerThreadsEndsEveryThread) {
    CheckStopFromAnotherThread<TMonSpinnerHolder>();
    CheckStopFromAnotherThread<TMonBouncerHolder>();
}

// A step that cannot finish (its frame lock held here) is polled for the kind's limit, then left.
template <typename THolder>
void CheckStuckThreadIsLeft(int expectedPolls) {
    auto clock = std::make_shared<TManualAnimationClock>();
    TPage page;
    THolder holder(&page, clock);
    holder.show();
    StartAnimating(holder, page, 2);
    if constexpr (std::is_same_v<THolder, TMonBouncerHolder>)
        for (int i = 0; i < 2; ++i)
            holder.Item(i).Item().SetSpeed(50); // a bouncer at its minimum stands still
    ASSERT_TRUE(clock->WaitForSleeps(2));
    TAnimatedItem& stuck = holder.Item(0).Item();
    // Holding the frame lock here keeps the woken thread inside its composing step, which cannot
    // finish.
    stuck.FrameLock().Enter();
    // Advancing the clock by 1000 wakes the stuck item's thread, and the loop below waits until it
    // is inside the step.
    clock->Advance(1000);
    while (!stuck.TimerThread().Composing())
        std::this_thread::yield();
    // The stuck item's polls are counted without waiting; the next item, asked to end only
    // after them, is polled in real time.
    TTimerThread& next = holder.Item(1).Item().TimerThread();
    std::atomic<int> polls{0};
    // The holder's wait between polls is replaced by this callback. Each poll is 30 ms, so 34
    // polls make 1020 ms and 41 make 1230 ms.
    holder.SetStopSleep([&](std::chrono::milliseconds step) {
        EXPECT_EQ(step.count(), 30);
        if (next.Terminated())
            std::this_thread::sleep_for(step);
        else
            ++polls;
    });
    auto stopped = std::async(std::launch::async, [&] { return holder.StopTimerThreads(); });
    // One thread, the stuck one, is reported as left running.
    EXPECT_EQ(stopped.get(), 1);
    EXPECT_EQ(polls, expectedPolls);
    EXPECT_FALSE(stuck.TimerThread().Done());
    EXPECT_TRUE(next.Done()); // the next item was still stopped
    // Releasing the lock lets the stuck step end before the holder is destroyed.
    stuck.FrameLock().Leave();
    // The holder's destruction waits for the step that now ends.
}

TEST(ItemHolderAnimation, AThreadThatDoesNotEndIsLeftAfterTheLimit) {
    CheckStuckThreadIsLeft<TMonSpinnerHolder>(34); // 1020 ms of polling
    CheckStuckThreadIsLeft<TMonBouncerHolder>(41); // 1230 ms
}

TEST(ItemHolderAnimation, DestroyingAHolderStopsRunningThreads) {
    TPage page;
    // No clock is passed, so these holders run on the real clock.
    auto spinners = std::make_unique<TMonSpinnerHolder>(&page);
    spinners->show();
    auto bouncers = std::make_unique<TMonBouncerHolder>(&page);
    bouncers->show();
    StartAnimating(*spinners, page, 3);
    StartAnimating(*bouncers, page, 2);
    for (int i = 0; i < 2; ++i)
        bouncers->Item(i).Item().SetSpeed(80);
    // Adding before removing leaves three items in use and the removed one as a spare whose thread
    // was started.
    spinners->AddItem();
    QPointer<TMonSpinnerView> spare = &spinners->Item(0);
    spinners->RemoveItem(0); // a spare with a parked thread
    // A weak pointer only observes, so expiry after destruction shows that nothing else kept the
    // animated item alive.
    std::weak_ptr<TAnimatedItem> item = spinners->Item(1).SharedItem();
    // Let the real clock run until a thread has stepped, serving the repaint requests (a minute
    // is only the guard against a thread that never runs).
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (spinners->Item(1).Item().TimerThread().StepCount() == 0 &&
           std::chrono::steady_clock::now() < guard)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(spinners->Item(1).Item().TimerThread().StepCount(), 0u);
    // Both holders are destroyed while the page is alive and the threads may be mid-step;
    // destruction must stop them first.
    spinners.reset();
    bouncers.reset();
    QCoreApplication::processEvents(); // queued repaints of freed views go nowhere
    EXPECT_TRUE(spare.isNull());
    EXPECT_TRUE(item.expired());
}

TEST(ItemHolderThreads, AddingOffTheGuiThreadIsRefused) {
    TPage page;
    TMonGaugeHolder holder(&page);
    holder.show();
    auto added = std::async(std::launch::async, [&] {
        try {
            // AddItem throws std::logic_error off the GUI thread, and the lambda turns that into
            // false.
            holder.AddItem();
        } catch (const std::logic_error&) {
            return false;
        }
        return true;
    });
    EXPECT_FALSE(added.get());
    // The refused add left the count at its starting one item.
    EXPECT_EQ(holder.ItemCount(), 1);
    // Reading items is fine anywhere.
    auto count = std::async(std::launch::async, [&] { return holder.ItemCount(); });
    EXPECT_EQ(count.get(), 1);
}

} // namespace
} // namespace zt
