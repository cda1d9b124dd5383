// Copies of metrics, thresholds and components, the group searches with their per-connection
// scope, group linking of a read set, and the component clipboard.
#include "console/widgets/ComponentClipboard.h"
#include "console/widgets/Duplication.h"

#include "console/core/HistoryIds.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonStringGrid.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/widgets/TwoConnectionPagesTest.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zt {
namespace {

// Uses the base fixture's connections a_ and b_, its canvas_ and Pages().
class DuplicationTest : public test::TwoConnectionPagesTest {
protected:
    // A non-null customRoot makes a custom page of the set with that root. A null one makes a
    // package page of packageOf.
    TVirtualTemplate& Page(TLiveConnection* packageOf, const void* customRoot = nullptr) {
        auto page = std::make_unique<TVirtualTemplate>();
        page->LiveConnection = packageOf;
        page->IsCustom = customRoot != nullptr;
        TVirtualTemplate& added = canvas_->AddPage(std::move(page));
        added.SetCustomSetRoot(customRoot);
        return added;
    }
    // A text component served by live with one metric "Load" in group index group.
    TComponentHolder& Component(TVirtualTemplate& page, TLiveConnection& live, int group) {
        TComponentHolder& holder = page.AddComponent();
        holder.SetKind(ckText);
        holder.SetLiveConnection(&live);
        // The counter gives each component a distinct ID, C1, C2 and so on, within one test.
        holder.ID = "C" + std::to_string(++ids_);
        auto* metric = new TMetric;
        metric->Name = "Load";
        metric->GroupIndex = group;
        holder.Metrics->Add(metric);
        return holder;
    }
    static TMetric* MetricOf(const TComponentHolder& holder) { return holder.Metrics->Get(0); }

    int ids_ = 0;
    // Only the addresses of these members are compared, and two separate members have different
    // addresses, which tells the two sets apart.
    const int root_ = 0, otherRoot_ = 0; // stand for page-tree roots of two custom sets
};

TEST_F(DuplicationTest, CopyMetricTakesTheSettingsAndLinksTheMasterAsAsked) {
    TVirtualTemplate& page = Page(&a_);
    TComponentHolder& holder = Component(page, a_, 3);
    TMetric& source = *MetricOf(holder);
    source.Textual = true;
    source.Min = -2;
    source.Max = 9.5f;
    source.MinAuto = source.MaxThresholdsOnly = source.MaxFromDatasource = source.MinRefreshed = true;
    source.SetDecimals(4);
    source.HasAssistance = true;
    source.RecordHistory = false;
    source.Suffix = " %";
    source.Thresholds.Percentage = true;
    source.Thresholds.StartValue = 5;
    source.Thresholds.Add(false, 2, 50);
    source.Thresholds.Add(true, 4, 0);
    TComponentHolder& other = Component(page, a_, 3);
    source.HistoryMaster = MetricOf(other);

    struct Case {
        const char* Name;
        THistoryMasterCopy Link;
        std::function<TMetric*(TMetric& target)> Master;
    };
    // A fresh TMetric is its own history master, so both Unchanged and TargetItself expect the
    // target itself. SourcesMaster expects the other component's metric.
    const Case cases[] = {
        {"left alone", THistoryMasterCopy::Unchanged, [](TMetric& target) { return &target; }},
        {"itself", THistoryMasterCopy::TargetItself, [](TMetric& target) { return &target; }},
        {"source's master", THistoryMasterCopy::SourcesMaster, [&](TMetric&) { return MetricOf(other); }},
    };
    for (const Case& c : cases) {
        TMetric target;
        // The target's own threshold must be gone after the copy, leaving exactly the source's
        // two.
        target.Thresholds.Add(false, 5, 1); // replaced
        CopyMetric(source, target, c.Link);
        EXPECT_EQ(target.HistoryMaster, c.Master(target)) << c.Name;
        EXPECT_EQ(target.Name, "Load");
        EXPECT_TRUE(target.Textual && target.MinAuto && target.MaxThresholdsOnly &&
                    target.MaxFromDatasource && target.MinRefreshed && target.HasAssistance);
        EXPECT_FALSE(target.MaxAuto || target.RecordHistory);
        EXPECT_EQ(target.Min, -2);
        EXPECT_EQ(target.Max, 9.5f);
        // SetDecimals(4) on the source shows up in the copy as the format with four decimal
        // places.
        EXPECT_EQ(target.Format, "0.0000");
        EXPECT_EQ(target.GroupIndex, 3);
        EXPECT_EQ(target.Suffix, " %");
        ASSERT_EQ(target.Thresholds.Count(), 2);
        EXPECT_TRUE(target.Thresholds.Percentage);
        EXPECT_EQ(target.Thresholds.StartValue, 5);
        EXPECT_EQ(target.Thresholds.Get(0).EndValue, 50);
        EXPECT_TRUE(target.Thresholds.Get(1).EndAuto);
        EXPECT_EQ(target.Thresholds.Get(1).Severity, 4);
        // The copy takes every setting but gets a history id of its own.
        EXPECT_NE(target.HistoryId, source.HistoryId);
    }
}

TEST_F(DuplicationTest, ComponentCopyKeepsTheIdTheColumnSizesAndTheSourcesMasters) {
    TVirtualTemplate& page = Page(&a_);
    TComponentHolder& table = page.AddComponent();
    table.SetKind(ckTable);
    table.SetLiveConnection(&a_);
    table.SetID("T1");
    table.Dataset = "System";
    table.AObject = "Disk";
    table.InstancePrefix = "[";
    table.BalloonTitle = "Disks";
    table.BalloonGroupIndex = 2;
    table.SetLeft(0.1);
    table.SetBottom(0.9);
    table.Properties.GridProperties.ColTitles = "A\nB";
    auto* metric = new TMetric;
    metric->Name = "Free";
    table.Metrics->Add(metric);
    // Only a table's view is a TMonStringGrid, so the column sizes can be set on the source.
    auto* grid = dynamic_cast<TMonStringGrid*>(table.Control->View());
    ASSERT_TRUE(grid);
    grid->SetColSizesStr("0.25;0.5;");

    TComponentHolder copy;
    CopyComponentHolder(table, copy);
    EXPECT_EQ(copy.ID, "T1");
    EXPECT_EQ(copy.Kind, ckTable);
    EXPECT_EQ(copy.LiveConnection, &a_);
    // The copy keeps the ID and the connection but belongs to no page.
    EXPECT_EQ(copy.Page, nullptr);
    EXPECT_EQ(copy.AObject, "Disk");
    EXPECT_EQ(copy.InstancePrefix, "[");
    EXPECT_EQ(copy.BalloonGroupIndex, 2);
    EXPECT_EQ(copy.Left, 0.1);
    EXPECT_EQ(copy.Bottom, 0.9);
    EXPECT_EQ(copy.Properties, table.Properties);
    ASSERT_EQ(copy.Metrics->Count(), 1);
    EXPECT_EQ(copy.Metrics->Get(0)->Name, "Free");
    // The copied metric's master is the source metric itself, which is its own master.
    EXPECT_EQ(copy.Metrics->Get(0)->HistoryMaster, metric);
    auto* copiedGrid = dynamic_cast<TMonStringGrid*>(copy.Control->View());
    ASSERT_TRUE(copiedGrid);
    // Only the first nine characters, the length of "0.25;0.5;", are compared.
    EXPECT_EQ(copiedGrid->ColSizesStr().substr(0, 9), grid->ColSizesStr().substr(0, 9));
}

// Group 3 everywhere: on A's and B's package pages, and on a custom set showing both.
TEST_F(DuplicationTest, GroupSearchesKeepToOneConnectionAndOneKindOfPage) {
    TVirtualTemplate& packageA = Page(&a_);
    TVirtualTemplate& packageB = Page(&b_);
    TVirtualTemplate& custom = Page(nullptr, &root_);
    TVirtualTemplate& otherSet = Page(nullptr, &otherRoot_);
    TComponentHolder& a1 = Component(packageA, a_, 3);
    TComponentHolder& a2 = Component(packageA, a_, 3);
    Component(packageA, a_, 4);
    TComponentHolder& b1 = Component(packageB, b_, 3);
    TComponentHolder& ca = Component(custom, a_, 3);
    TComponentHolder& cb = Component(custom, b_, 3);
    TComponentHolder& ca2 = Component(custom, a_, 3);
    Component(otherSet, a_, 3);
    const auto pages = Pages();

    using Metrics = std::vector<TMetric*>;
    // The connection search covers only A's package pages, leaves out the metric passed in, and
    // skips group 4 and the custom pages.
    EXPECT_EQ(FindGroupMetricsByConnection(3, a_, pages, &a1), Metrics{MetricOf(a2)});
    EXPECT_EQ(FindGroupMetricsByConnection(3, b_, pages, nullptr), Metrics{MetricOf(b1)});
    // The custom page search keeps to the set with root_ and to one connection, so the component
    // on the other set is not returned.
    EXPECT_EQ(FindGroupMetricsByCustomPage(3, &root_, a_, pages, nullptr),
              (Metrics{MetricOf(ca), MetricOf(ca2)}));
    EXPECT_EQ(FindGroupMetricsByCustomPage(3, &root_, b_, pages, &ca), Metrics{MetricOf(cb)});
    EXPECT_TRUE(FindGroupMetricsByConnection(0, a_, pages, nullptr).empty());
    // The history registry sees the same groups.
    EXPECT_EQ(HistoryIds().FindGroupMembers(*MetricOf(ca)), Metrics{MetricOf(ca2)});
    EXPECT_EQ(HistoryIds().FindGroupMembers(*MetricOf(b1)), Metrics{});

    a1.BalloonGroupIndex = a2.BalloonGroupIndex = b1.BalloonGroupIndex = 7;
    ca.BalloonGroupIndex = cb.BalloonGroupIndex = 7;
    using Holders = std::vector<TComponentHolder*>;
    // Balloon groups by connection leave out the holder passed in and anything on B. By custom
    // page, they take both connections.
    EXPECT_EQ(FindBalloonGroupByConnection(7, a1, pages), Holders{&a2});
    EXPECT_EQ(FindBalloonGroupByCustomPage(7, &root_, pages), (Holders{&ca, &cb}));
    EXPECT_TRUE(FindBalloonGroupByConnection(0, a1, pages).empty());

    // Linking a read set links per connection: each connection's last member is its master.
    LinkGroupIndexes({&custom});
    EXPECT_EQ(MetricOf(ca)->HistoryMaster, MetricOf(ca2));
    EXPECT_EQ(MetricOf(cb)->HistoryMaster, MetricOf(cb));
}

// A copy on the clipboard points into no page: freeing its source (a Cut) leaves it whole.
TEST_F(DuplicationTest, ClipboardCopiesAreTheirOwnMastersWithNewIdsAndGoWithTheirConnection) {
    TVirtualTemplate& page = Page(&a_);
    TComponentHolder& master = Component(page, a_, 3);
    TComponentHolder& member = Component(page, a_, 3);
    MetricOf(member)->HistoryMaster = MetricOf(master);
    TComponentHolder& onB = Component(Page(&b_), b_, 0);

    TComponentClipboard clipboard;
    // The returned reference is the clipboard's own copy. It gets a fresh ID, is its own master,
    // keeps group 3, and the registry still lists only member in master's group.
    TComponentHolder& copy = clipboard.CopyComponent(member);
    clipboard.CopyComponent(onB);
    EXPECT_NE(copy.ID, member.ID);
    EXPECT_FALSE(copy.ID.empty());
    EXPECT_EQ(MetricOf(copy)->HistoryMaster, MetricOf(copy));
    EXPECT_EQ(MetricOf(copy)->GroupIndex, 3);
    EXPECT_TRUE(HistoryIds().FindGroupMembers(*MetricOf(master)) == std::vector<TMetric*>{MetricOf(member)});

    // Deleting both sources leaves the copy's master unchanged.
    page.DeleteComponent(&master);
    page.DeleteComponent(&member);
    EXPECT_EQ(MetricOf(copy)->HistoryMaster, MetricOf(copy));

    // Dropping B removes only onB's copy. TakeAll then hands over the remaining copy and empties
    // the clipboard.
    clipboard.DropConnection(b_);
    ASSERT_EQ(clipboard.Items().size(), 1u);
    EXPECT_EQ(clipboard.Items()[0].get(), &copy);
    auto taken = clipboard.TakeAll();
    EXPECT_TRUE(clipboard.Empty());
    EXPECT_EQ(taken.size(), 1u);
}

} // namespace
} // namespace zt
