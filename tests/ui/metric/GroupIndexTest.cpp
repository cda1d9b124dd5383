// The group index dialogs on a two-connection fixture: the metric and balloon modes with
// their per-connection scope, the list of group indexes, Balloon Text's group write, and a
// component copy as the pages writer sees it.
#include "console/ui/metric/GroupIndex.h"
#include "console/ui/metric/GroupIndexes.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/ProgramLocks.h"
#include "console/ui/metric/BalloonText.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/Duplication.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/widgets/TwoConnectionPagesTest.h"
#include "tests/ui/QtTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zt {
namespace {

using Lines = std::vector<std::string>;

// The exact warning text for an incompatible group 6, with CR LF breaks, compared whole against
// the texts the notifier recorded.
const char kIncompatible6[] = "This metric is not compatible with the metrics in group 6.\r\n\r\n"
                              "Only metrics that have the same name, instance, dataset and\r\n"
                              "object can be grouped.";
// The question asked before the edited metric is replaced by the metric of a compatible group;
// tests answer it through notifier_.AnswerNext.
const char kReplace[] = "Replace current metric with grouped one?";

// Builds on TwoConnectionPagesTest, from which it uses the connections a_ and b_, canvas_,
// notifier_ and Pages().
class GroupIndexTest : public test::TwoConnectionPagesTest {
protected:
    // Builds two set roots in tree_ and three pages: package pages served by a_ and by b_, and one
    // custom page under customRoot_. Page IDs follow the canvas size, so these three become
    // page-0, page-1 and page-2, as the page list test expects.
    GroupIndexTest() {
        customRoot_ = new QTreeWidgetItem(&tree_, {"Custom"});
        otherRoot_ = new QTreeWidgetItem(&tree_, {"Other set"});
        packageA_ = &Page(&a_, nullptr);
        packageB_ = &Page(&b_, nullptr);
        custom_ = &Page(nullptr, customRoot_);
    }
    // Closes the dialog in case a test left it open.
    ~GroupIndexTest() override {
        dialog_.reject();
        canvas_.reset(); // the pages before the page-tree roots they name
    }

    // A null packageOf with a root makes a custom page. The ID is "page-N", where N is the number
    // of pages before this one is added.
    TVirtualTemplate& Page(TLiveConnection* packageOf, QTreeWidgetItem* customRoot) {
        auto page = std::make_unique<TVirtualTemplate>();
        page->LiveConnection = packageOf;
        page->IsCustom = customRoot != nullptr;
        page->ID = "page-" + std::to_string(canvas_->Pages.size());
        TVirtualTemplate& added = canvas_->AddPage(std::move(page));
        added.SetCustomSetRoot(customRoot);
        return added;
    }
    // A text on page served by live showing Disk's "Free" of instance in group index group.
    TComponentHolder& Component(TVirtualTemplate& page, TLiveConnection& live, int group,
                                const std::string& instance = "C:") {
        // Each call adds a text component with a fresh ID (C1, C2, ...), dataset "System", object
        // "Disk" and one metric "Free" displayed as "Free space". Tests vary only the instance and
        // the group index.
        TComponentHolder& holder = page.AddComponent();
        holder.SetKind(ckText);
        holder.SetLiveConnection(&live);
        holder.SetID("C" + std::to_string(++ids_));
        holder.Dataset = "System";
        holder.AObject = "Disk";
        auto* metric = new TMetric;
        holder.Metrics->Add(metric);
        metric->Name = "Free";
        metric->DisplayName = "Free space";
        metric->SetInstance(instance);
        metric->GroupIndex = group;
        return holder;
    }
    // The single metric that Component added.
    static TMetric* MetricOf(const TComponentHolder& holder) { return holder.Metrics->Get(0); }

    // Opens the dialog (not modally) for the metric of edited, as Metric Properties does.
    void OpenForMetric(TComponentHolder& edited) {
        // The mode follows whether the component is on a custom page. Only custom mode passes the
        // page's set root, which bounds the search to that set. Dataset, object and connection
        // name are the values IsGroupCompatible compares against the group's member.
        const bool custom = edited.GetIsOnCustomPage();
        dialog_.Mode = custom ? TGroupIndexMode::MetricCustomPages : TGroupIndexMode::MetricPackage;
        dialog_.EditedMetric = MetricOf(edited);
        dialog_.Component = &edited;
        dialog_.Connection = edited.LiveConnection;
        dialog_.RootItem = custom ? edited.Page->CustomSetRoot : nullptr;
        dialog_.Dataset = edited.Dataset;
        dialog_.ObjectName = edited.AObject;
        dialog_.ConnectionName = edited.LiveConnection->Name;
        dialog_.show();
    }
    // Balloon mode has no edited metric and sets no connection. The edit starts from the
    // groupIndex argument, not from the component's stored BalloonGroupIndex.
    void OpenForBalloon(TComponentHolder& edited, int groupIndex) {
        const bool custom = edited.GetIsOnCustomPage();
        dialog_.Mode = custom ? TGroupIndexMode::BalloonCustomPages : TGroupIndexMode::BalloonPackage;
        dialog_.EditedMetric = nullptr;
        dialog_.Component = &edited;
        dialog_.RootItem = custom ? edited.Page->CustomSetRoot : nullptr;
        dialog_.BalloonGroupIndex = groupIndex;
        dialog_.show();
    }
    // Calls btnOKClick directly, so the same checks run as when OK is pressed.
    void Enter(const char* text) {
        dialog_.edtGroupIndex->setText(text);
        dialog_.btnOKClick();
    }
    // Views the group indexes and answers the list's caption and rows.
    std::pair<QString, Lines> ViewIndexes() {
        // The zero-delay timer fires inside the event loop that btnViewIndexesClick runs for
        // list_. It reads the caption and each row as "metric|index|count", then accepts, so that
        // btnViewIndexesClick returns with shown filled.
        std::pair<QString, Lines> shown;
        QTimer::singleShot(0, &list_, [&] {
            shown.first = list_.windowTitle();
            for (int i = 0; i < list_.lvMetrics->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = list_.lvMetrics->topLevelItem(i);
                shown.second.push_back((row->text(0) + "|" + row->text(1) + "|" + row->text(2)).toStdString());
            }
            list_.accept();
        });
        dialog_.btnViewIndexesClick();
        return shown;
    }

    QTreeWidget tree_;
    QTreeWidgetItem* customRoot_ = nullptr;
    QTreeWidgetItem* otherRoot_ = nullptr;
    TVirtualTemplate* packageA_ = nullptr;
    TVirtualTemplate* packageB_ = nullptr;
    TVirtualTemplate* custom_ = nullptr;
    int ids_ = 0;
    TfrmGroupIndexes list_;
    // The dialog gets a callback for the current pages and one that hands out list_, so View
    // Indexes opens the list this fixture reads.
    TfrmGroupIndex dialog_{{[this] { return Pages(); }, [this]() -> TfrmGroupIndexes& { return list_; }}};
};

// Metric mode shows the metric's group index, 12, and enables View Indexes. Balloon mode shows the
// index passed in and disables that button.
TEST_F(GroupIndexTest, ModesHaveTheirTextsAndTheDialogShowsTheIndexOfItsMode) {
    EXPECT_STREQ(GroupIndexModeText(TGroupIndexMode::MetricPackage), "MetricProperties_Package");
    EXPECT_STREQ(GroupIndexModeText(TGroupIndexMode::MetricCustomPages), "MetricProperties_CustomPages");
    EXPECT_STREQ(GroupIndexModeText(TGroupIndexMode::BalloonPackage), "BalloonText_Package");
    EXPECT_STREQ(GroupIndexModeText(TGroupIndexMode::BalloonCustomPages), "BalloonText_CustomPages");

    TComponentHolder& edited = Component(*packageA_, a_, 12);
    OpenForMetric(edited);
    EXPECT_EQ(dialog_.windowTitle(), "Group Index");
    EXPECT_EQ(dialog_.edtGroupIndex->text(), "12");
    EXPECT_TRUE(dialog_.btnViewIndexes->isEnabled());
    EXPECT_EQ(dialog_.btnViewIndexes->toolTip(), "View all group indexes");
    dialog_.reject();
    edited.BalloonGroupIndex = 3;
    OpenForBalloon(edited, 5); // the index being edited, not the stored one
    EXPECT_EQ(dialog_.edtGroupIndex->text(), "5");
    EXPECT_FALSE(dialog_.btnViewIndexes->isEnabled());
    dialog_.btnCancel->click();
    EXPECT_FALSE(dialog_.Accepted);
}

// The edited metric: A's package page, Disk's Free of C: in group 7. Around it: one other
// member of 7, a compatible member of 5, another instance in 6, B's compatible metric in 8,
// and on the custom set a member of 3 served by B.
TEST_F(GroupIndexTest, MetricModesFindTheGroupWithinTheirConnectionAndAskBeforeReplacing) {
    TComponentHolder& edited = Component(*packageA_, a_, 7);
    Component(*packageA_, a_, 7);
    TComponentHolder& compatible = Component(*packageA_, a_, 5);
    TComponentHolder& otherInstance = Component(*packageA_, a_, 6, "D:");
    Component(*packageB_, b_, 8);
    TComponentHolder& editedCustom = Component(*custom_, a_, 0);
    Component(*custom_, b_, 3);
    Component(*packageA_, a_, 3); // a package page is not the custom set

    // Answer is set only where the replace question is expected. Group is the GroupMetric the
    // dialog found, or null when it looked none up.
    struct Case {
        const char* Name;
        TComponentHolder* Edited;
        const char* Entered;
        std::optional<TBoxAnswer> Answer; // the replace question's
        bool Accepted, Replace;
        TMetric* Group;
        Lines Boxes;
    };
    // Tracing from the edited metric on a_: its own index 7 accepts with no lookup. 6 finds the D:
    // member, warns with kIncompatible6 and stays open, yet keeps that member as GroupMetric. 5
    // finds a compatible member and asks kReplace, where Yes accepts with ReplaceMetric and No
    // stays open. 0, empty text and the unused 44 accept with no group. 8 exists only on b_, so it
    // is not found. On the custom set, group 3's member is served by b_ and the a_ member in 3 is
    // on a package page, so nothing is found.
    const Case cases[] = {
        {"own index, one other member: no question", &edited, "7", {}, true, false, nullptr, {}},
        {"another instance: warning, stays open", &edited, "6", {}, false, false, MetricOf(otherInstance),
         {kIncompatible6}},
        {"compatible, Yes: replaces", &edited, "5", TBoxAnswer::Yes, true, true, MetricOf(compatible), {kReplace}},
        {"compatible, No: stays open", &edited, "5", TBoxAnswer::No, false, false, MetricOf(compatible), {kReplace}},
        {"0: closes, no group", &edited, "0", {}, true, false, nullptr, {}},
        {"empty reads as 0", &edited, "", {}, true, false, nullptr, {}},
        {"unused index", &edited, "44", {}, true, false, nullptr, {}},
        {"another connection's group", &edited, "8", {}, true, false, nullptr, {}},
        {"custom set: another connection's member", &editedCustom, "3", {}, true, false, nullptr, {}},
    };
    // Clears the notifier and queues the answer before opening, so the question meets the queued
    // answer. reject() afterwards lets the next case open a closed dialog.
    for (const Case& c : cases) {
        notifier_.Clear();
        if (c.Answer)
            notifier_.AnswerNext(*c.Answer);
        OpenForMetric(*c.Edited);
        Enter(c.Entered);
        EXPECT_EQ(dialog_.Accepted, c.Accepted) << c.Name;
        // The dialog stays open exactly when the entry was not accepted.
        EXPECT_EQ(dialog_.isVisible(), !c.Accepted) << c.Name;
        EXPECT_EQ(dialog_.ReplaceMetric, c.Replace) << c.Name;
        EXPECT_EQ(dialog_.GroupMetric, c.Group) << c.Name;
        EXPECT_EQ(notifier_.Texts(), c.Boxes) << c.Name;
        dialog_.reject();
    }
}

// Dataset and instance differ from the member's only by case, and each such difference counts as
// incompatible.
TEST_F(GroupIndexTest, CompatibilityAsksForTheSameDatasetObjectConnectionNameAndInstance) {
    TComponentHolder& edited = Component(*packageA_, a_, 0);
    TComponentHolder& member = Component(*packageA_, a_, 6);
    struct Case {
        const char* Name;
        std::function<void()> Change;
        bool Compatible;
    };
    const Case cases[] = {
        {"same everything", [] {}, true},
        {"dataset", [&] { dialog_.Dataset = "system"; }, false},
        {"object", [&] { dialog_.ObjectName = "Disk2"; }, false},
        {"connection name", [&] { dialog_.ConnectionName = "a"; }, false},
        {"metric name", [&] { MetricOf(member)->Name = "Used"; }, false},
        {"instance", [&] { MetricOf(member)->SetInstance("c:"); }, false},
    };
    // Each case first restores the member's name and instance, because earlier cases changed them.
    // It then opens, applies its change, sets GroupMetric directly and calls IsGroupCompatible. An
    // incompatible result shows exactly one box.
    for (const Case& c : cases) {
        notifier_.Clear();
        MetricOf(member)->Name = "Free";
        MetricOf(member)->SetInstance("C:");
        OpenForMetric(edited);
        c.Change();
        dialog_.edtGroupIndex->setText("6");
        dialog_.GroupMetric = MetricOf(member);
        EXPECT_EQ(dialog_.IsGroupCompatible(), c.Compatible) << c.Name;
        EXPECT_EQ(notifier_.Texts().size(), c.Compatible ? 0u : 1u) << c.Name;
        dialog_.reject();
    }
}

// Two members of balloon group 4 sit on A's package page, and the first one added ("Disks") is the
// one copied. Group 9 holds one member on B's package and one on the custom set served by b_.
TEST_F(GroupIndexTest, BalloonModesCopyTheFirstOtherMembersBalloon) {
    TComponentHolder& edited = Component(*packageA_, a_, 0);
    edited.BalloonGroupIndex = 2;
    edited.BalloonTitle = "Own";
    TComponentHolder& first = Component(*packageA_, a_, 0);
    first.BalloonGroupIndex = 4;
    first.BalloonTitle = "Disks";
    first.BalloonText = "<b>Free</b>";
    Component(*packageA_, a_, 0).BalloonGroupIndex = 4;
    Component(*packageB_, b_, 0).BalloonGroupIndex = 9; // another connection
    TComponentHolder& editedCustom = Component(*custom_, a_, 0);
    TComponentHolder& customOnB = Component(*custom_, b_, 0);
    customOnB.BalloonGroupIndex = 9; // custom sets share balloons across connections
    customOnB.BalloonTitle = "Net";

    struct Case {
        const char* Name;
        TComponentHolder* Edited;
        const char* Entered;
        bool Copied;
        std::string Title;
    };
    // 2 is carried only by the edited component itself, so there is nothing to copy. 9 is not
    // found from A's package page, but from the custom set it finds customOnB across connections
    // and copies "Net".
    const Case cases[] = {
        {"a member's balloon", &edited, "4", true, "Disks"},
        {"unused index: nothing copied", &edited, "5", false, ""},
        {"an index only it carries", &edited, "2", false, ""},
        {"0", &edited, "0", false, ""},
        {"another connection's package group", &edited, "9", false, ""},
        {"custom set, any connection", &editedCustom, "9", true, "Net"},
    };
    for (const Case& c : cases) {
        // Each case opens from the component's stored index, and every case accepts without
        // showing a box.
        OpenForBalloon(*c.Edited, c.Edited->BalloonGroupIndex);
        Enter(c.Entered);
        EXPECT_TRUE(dialog_.Accepted) << c.Name;
        EXPECT_FALSE(dialog_.isVisible()) << c.Name;
        EXPECT_EQ(dialog_.CopiedBalloon, c.Copied) << c.Name;
        if (c.Copied) {
            EXPECT_EQ(dialog_.BalloonTitle, c.Title) << c.Name;
        }
    }
    EXPECT_TRUE(notifier_.Texts().empty());
}

// Input entries are "zero-padded index=description". The output comes ordered by index and then by
// description: 12 given first still lists after 7, and Used lists after Free in group 3. Each row
// counts consecutive equal entries, so three 7s give one row with count 3. No entries give no
// rows.
TEST_F(GroupIndexTest, ListRowsStartWhenTheIndexOrTheDescriptionChanges) {
    const struct {
        const char* Name;
        Lines Given;
        std::vector<TGroupIndexRow> Rows;
    } cases[] = {
        {"7,7,7,12",
         {"00012=Disk / Free", "00007=Disk / Free", "00007=Disk / Free", "00007=Disk / Free"},
         {{"Disk / Free", 7, 3}, {"Disk / Free", 12, 1}}},
        {"two metrics in one group", {"00003=Disk / Used", "00003=Disk / Free"}, {{"Disk / Free", 3, 1}, {"Disk / Used", 3, 1}}},
        {"none", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupIndexRows(c.Given), c.Rows) << c.Name;
}

// Package mode from A lists only A's package pages. Group 0, B's page and the custom page are left
// out.
TEST_F(GroupIndexTest, ViewIndexesListsTheGroupsOfTheDialogsScope) {
    TComponentHolder& edited = Component(*packageA_, a_, 7);
    Component(*packageA_, a_, 7);
    Component(*packageA_, a_, 7);
    Component(*packageA_, a_, 12);
    Component(*packageA_, a_, 0);          // no group: not listed
    Component(*packageB_, b_, 7);          // another connection
    Component(*custom_, a_, 7);            // a custom page
    TComponentHolder& d = Component(*packageA_, a_, 12, "D:");
    d.InstancePrefix = "Drive ";

    OpenForMetric(edited);
    auto [caption, rows] = ViewIndexes();
    EXPECT_EQ(caption, "Package Group Indexes");
    // The D: member shares group 12 yet gets its own row, because the description carries the
    // instance with its prefix "Drive ".
    EXPECT_EQ(rows, (Lines{"Disk / Free space (C:)|7|3", "Disk / Free space (C:)|12|1",
                           "Disk / Free space (Drive D:)|12|1"}));
    dialog_.reject();

    // Two groups of one metric on the custom set: two rows.
    TComponentHolder& custom = Component(*custom_, a_, 5);
    Component(*custom_, b_, 5); // served by B: another group
    OpenForMetric(custom);
    std::tie(caption, rows) = ViewIndexes();
    EXPECT_EQ(caption, "Custom Pages Group Indexes");
    // Group 5 counts 1, so B's member on the custom page is not counted with a_'s. Group 7 comes
    // from the custom member added at the start of this test.
    EXPECT_EQ(rows, (Lines{"Disk / Free space (C:)|5|1", "Disk / Free space (C:)|7|1"}));
    EXPECT_EQ(list_.lvMetrics->headerItem()->text(0), "Metric");
    EXPECT_EQ(list_.lvMetrics->headerItem()->text(1), "Group Index");
    EXPECT_EQ(list_.lvMetrics->headerItem()->text(2), "Metric Count");
}

// Balloon Text on A's package page: the group index dialog copies a member's balloon into
// the edits; OK writes the edited balloon to the component and every member of its group.
TEST_F(GroupIndexTest, BalloonTextOkWritesTheBalloonToEveryMemberOfItsGroup) {
    // member1, member2 (on A) and onB (on B) share balloon group 4 with the title "Disks" and the
    // text "old". edited and outside start in group 0.
    TComponentHolder& edited = Component(*packageA_, a_, 0);
    TComponentHolder& member1 = Component(*packageA_, a_, 0);
    TComponentHolder& member2 = Component(*packageA_, a_, 0);
    TComponentHolder& onB = Component(*packageB_, b_, 0);
    TComponentHolder& outside = Component(*packageA_, a_, 0);
    for (TComponentHolder* member : {&member1, &member2, &onB}) {
        member->BalloonGroupIndex = 4;
        member->BalloonTitle = "Disks";
        member->BalloonText = "old";
    }
    TfrmBalloonText balloon;

    // The cases run in order on one component. After the second case, edited is in group 4 with
    // that case's title, so in the third case entering 0 copies nothing and the title edit still
    // shows it.
    struct Case {
        const char* Name;
        const char* Entered;  // empty: the group index is left as it is
        bool Ok;
        std::string ShownTitle; // the title edit after the group index was chosen
    };
    const Case cases[] = {
        {"group 4, Cancel: nothing changes", "4", false, "Disks"},
        {"group 4, OK: every member", "4", true, "Disks"},
        {"group 0, OK: the component alone", "0", true, "Edited group 4, OK: every member"},
    };
    for (const Case& c : cases) {
        // The outer timer fires once EditComponentBalloon shows the Balloon Text dialog. The inner
        // one is queued before the click because the click blocks while the group index dialog is
        // open; it then enters the index. The checks, edits and close run only after the click
        // returns.
        QTimer::singleShot(0, &balloon, [&] {
            QTimer::singleShot(0, &dialog_, [&] { Enter(c.Entered); });
            balloon.btnSetGroupIndex->click();
            EXPECT_EQ(balloon.edtTitle->text().toStdString(), c.ShownTitle) << c.Name;
            EXPECT_EQ(balloon.lblGroupIndex->text().toStdString(), std::string("Group index: ") + c.Entered) << c.Name;
            balloon.edtTitle->setText(QString::fromStdString(std::string("Edited ") + c.Name));
            balloon.memText->setPlainText("new");
            (c.Ok ? balloon.btnOK : balloon.btnCancel)->click();
        });
        // Returns true only when Balloon Text was closed with OK.
        const bool ok = EditComponentBalloon(balloon, dialog_, edited, Pages());
        EXPECT_EQ(ok, c.Ok) << c.Name;
    }
    const std::string groupTitle = "Edited group 4, OK: every member";
    // The last case moved edited alone to group 0 with its own title. The members keep the title
    // written by the second case.
    EXPECT_EQ(edited.BalloonTitle, "Edited group 0, OK: the component alone");
    EXPECT_EQ(edited.BalloonGroupIndex, 0);
    for (TComponentHolder* member : {&member1, &member2}) {
        EXPECT_EQ(member->BalloonTitle, groupTitle);
        EXPECT_EQ(member->BalloonText, "new");
        EXPECT_EQ(member->BalloonGroupIndex, 4);
    }
    // onB is in group 4 but on B's package page, so the write to A's group leaves it unchanged.
    EXPECT_EQ(onB.BalloonTitle, "Disks");
    EXPECT_EQ(onB.BalloonText, "old");
    EXPECT_TRUE(outside.BalloonTitle.empty());
}

// Three more pages (page-3 to page-5) are bound to tree items under customRoot_, and one tree item
// gets no page. custom_ is bound to the root itself.
TEST_F(GroupIndexTest, BalloonPageListFollowsThePageTreeFromItsRoot) {
    auto* child = new QTreeWidgetItem(customRoot_, {"Disks"});
    auto* grandchild = new QTreeWidgetItem(child, {"Volume C"});
    new QTreeWidgetItem(customRoot_, {"No page of its own"});
    auto* second = new QTreeWidgetItem(customRoot_, {"Network"});
    for (QTreeWidgetItem* item : {child, grandchild, second}) {
        TVirtualTemplate& page = Page(nullptr, customRoot_);
        page.TreeItem = item;
    }
    custom_->TreeItem = customRoot_;
    TComponentHolder& component = Component(*canvas_->Pages[4], a_, 0); // on "Volume C"

    Lines entries;
    for (const TBalloonPageEntry& entry : BalloonPageEntries(component, Pages()))
        entries.push_back(entry.PageID + "|" + entry.Caption + "|" + std::to_string(entry.Level));
    // The walk starts at the component's set root, skips the tree item that has no page, and uses
    // the tree depth below the root as the level.
    EXPECT_EQ(entries, (Lines{"page-2|Custom|0", "page-3|Disks|1", "page-4|Volume C|2", "page-5|Network|1"}));
}

// A copy as Paste makes it (a new ID): written like its source, and its bands its own.
TEST_F(GroupIndexTest, ComponentCopyIsWrittenAsItsSourceButForItsIdAndKeepsItsOwnBands) {
    // Both roots have the same caption, and the copy's page takes the source page's ID, so the two
    // written sets can differ only where the component ID appears.
    auto* sourceRoot = new QTreeWidgetItem(&tree_, {"Set"});
    auto* copyRoot = new QTreeWidgetItem(&tree_, {"Set"});
    TVirtualTemplate& sourcePage = Page(nullptr, sourceRoot);
    TVirtualTemplate& copyPage = Page(nullptr, copyRoot);
    sourcePage.TreeItem = sourceRoot;
    copyPage.TreeItem = copyRoot;
    copyPage.ID = sourcePage.ID;
    TComponentHolder& source = Component(sourcePage, a_, 6);
    source.SetLeft(0.125);
    source.SetBottom(0.5);
    source.BalloonTitle = "Disk";
    source.Properties.TextProperties.FormattedString = "Free: %v";
    source.Properties.TextProperties.UseFormattedString = true;
    MetricOf(source)->Thresholds.Add(false, 2, 40);
    MetricOf(source)->Thresholds.Add(true, 5, 0);
    TComponentHolder& copy = copyPage.AddComponent();
    // The copy takes the source's ID as well, so the test gives it a new one the way Paste does.
    CopyComponentHolder(source, copy);
    EXPECT_EQ(copy.ID, source.ID);
    copy.SetID("copy-id");

    const auto text = [&](QTreeWidgetItem* root) { return DocumentText(PageSetDocument(root, *canvas_, true)); };
    std::string written = text(copyRoot);
    const size_t id = written.find("copy-id");
    ASSERT_NE(id, std::string::npos);
    // 7 is the length of "copy-id". Only its first occurrence is swapped back to the source ID
    // before comparing.
    written.replace(id, 7, source.ID);
    const std::string sourceText = text(sourceRoot);
    EXPECT_EQ(written, sourceText);
    // Shows that the written text includes the threshold end value, so the equality above also
    // covers thresholds.
    EXPECT_NE(sourceText.find("END-VALUE=\"40\""), std::string::npos);

    // Changing the copy's first threshold leaves the source's threshold and its written text
    // unchanged, so the copy has bands of its own.
    MetricOf(copy)->Thresholds.Get(0).EndValue = 30;
    EXPECT_EQ(MetricOf(source)->Thresholds.Get(0).EndValue, 40);
    EXPECT_EQ(text(sourceRoot), sourceText);
    EXPECT_NE(text(copyRoot).find("END-VALUE=\"30\""), std::string::npos);
}

} // namespace
} // namespace zt
