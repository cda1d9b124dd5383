// The page trees in the real main window: new pages and their names, renaming in place with
// refused names, deleting branches and sets, pages that cannot be selected, the cover of a
// lost connection's page, the first display's refresh, moving pages, the tab change and the
// background picture; a live connection of the test pack on the test datasource.
#include "console/ui/main/FormRegistry.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/main/Main.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/PauseWait.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/ui/main/PageTree.h"
#include "console/ui/program/PleaseWait.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/ui/MainWindowRig.h"
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace zt {
namespace {

using test::MainWindowRig;

// The exact text the branch-deleting test expects the notifier to have received, once, before its
// answer is given; the line breaks are "\r\n" pairs, so the comparison only passes when the window
// writes them the same way.
constexpr char DeletePageQuestion[] =
    "Deleting the selected page will remove all visual components\r\nand metrics that are attached to this "
    "page.\r\n\r\nAre you sure you want to delete the selected page?";

// Each test starts the program with the test package installed and shows the main window. No
// connection exists until a test makes one through the window. The helpers drive the window as a
// user would: actions are triggered only when enabled, name editors are closed before going on,
// and marks of changed custom page sets are read from and cleared in the window's set list.
class MainPageTreesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ds_ keeps what InstallTestPackage returns; tests script the datasource through it and
        // count its calls per connection name.
        ds_.emplace(rig_.InstallTestPackage());
        // The page file is written before the program starts. It gives the package tree a
        // "Package" template with two children, "One" and "Two", which PackageItem finds by
        // caption.
        rig_.Folder.WriteFile("Packages/Test/TestPack.pag",
                              "<TEMPLATES><TEMPLATE NAME=\"Package\"><TEMPLATE NAME=\"One\"/>"
                              "<TEMPLATE NAME=\"Two\"/></TEMPLATE></TEMPLATES>");
        ASSERT_TRUE(rig_.Start());
        // Set after Start and before the window is shown, so every connection a test makes through
        // the window runs under this limit.
        Main().Connecting().Timing.ConnectCallLimit = std::chrono::seconds(20);
        ASSERT_TRUE(rig_.ShowMain());
    }
    TfrmMain& Main() const { return rig_.Main(); }
    QAction* Action(const char* name) const { return Main().Action(name); }
    // UpdateActions runs first so the enabled state follows the current selection and mode. A
    // disabled action is not triggered and false is returned, which lets a test assert that a
    // command is refused, as when the first page is moved up.
    bool Trigger(const char* name) {
        Main().UpdateActions();
        if (!Action(name)->isEnabled())
            return false;
        Action(name)->trigger();
        return true;
    }
    // Connects the names through the window (a refresh interval of a second each).
    void Connect(const std::vector<std::string>& names) {
        // The count check assumes no connection existed before the call. An ASSERT in a void
        // helper only leaves the helper, so callers go on after a failure.
        ASSERT_TRUE(rig_.ConnectThroughWindow(names));
        ASSERT_EQ(LiveConnections().Count(), int(names.size()));
    }
    // The name editor open in tree; null when none is.
    static QLineEdit* Editor(QTreeWidget* tree) {
        // Hidden line edits may stay among the viewport's children after an edit ends, so only a
        // visible one counts as the open editor; the first visible one is returned.
        for (QLineEdit* edit : tree->viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                return edit;
        return nullptr;
    }
    void CloseEditor() {
        // Escape ends the edit and keeps the old name. The pump waits until no visible editor is
        // left, and returns at once when none was open.
        if (QLineEdit* edit = Editor(test::CustomTree(Main())))
            QTest::keyClick(edit, Qt::Key_Escape);
        ASSERT_TRUE(MainWindowRig::Pump([&] { return Editor(test::CustomTree(Main())) == nullptr; }));
    }
    // A new custom page set ("New Page"), its name editor closed.
    QTreeWidgetItem* NewSet() {
        // NewPage(true, true) makes a new set root, makes it the current page and opens its name
        // editor, as the first test shows.
        TVirtualTemplate* page = Main().NewPage(true, true);
        EXPECT_NE(page, nullptr);
        CloseEditor();
        return page ? page->TreeItem : nullptr;
    }
    // A new page under parent, its name editor closed.
    QTreeWidgetItem* NewChild(QTreeWidgetItem* parent) {
        // The parent must be current for actNewCustomPage to add the page under it. The new item
        // is read as the current item before the editor is closed.
        Select(parent);
        EXPECT_TRUE(Trigger("actNewCustomPage"));
        QTreeWidgetItem* item = test::CustomTree(Main())->currentItem();
        CloseEditor();
        return item;
    }
    // Selects item as a click would.
    void Select(QTreeWidgetItem* item) { item->treeWidget()->setCurrentItem(item); }
    // Null for an item without a page.
    TVirtualTemplate* PageOf(const QTreeWidgetItem* item) const { return Main().PageTrees().FindPageByTreeItem(item); }
    QTreeWidgetItem* PackageItem(const char* caption) const {
        // An exact, recursive match in the package tree; value(0) yields null when nothing
        // matches.
        const auto found = test::PackageTree(Main())->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    // No set is marked any more.
    void ClearMarks() {
        // The marks are copied first, because DropModifiedMark changes the list that is read.
        const std::vector<const void*> marks = Main().CustomSets().ModifiedCustomPageSets();
        for (const void* root : marks)
            Main().CustomSets().DropModifiedMark(root);
    }
    bool SetMarked(const QTreeWidgetItem* root) const {
        const auto& marks = Main().CustomSets().ModifiedCustomPageSets();
        // Marks are kept as root item pointers converted to const void*, so the root must be
        // converted the same way before the search.
        return std::find(marks.begin(), marks.end(), static_cast<const void*>(root)) != marks.end();
    }
    // An information text component of live's on page, added while its thread is parked.
    TComponentHolder& InformationComponent(TVirtualTemplate& page, TLiveConnection& live) {
        // The text component gets dataset "Data", object "System" and one metric named "Name", and
        // is flagged as an information object. PauseAndWait keeps the thread parked while it is
        // added, and the holds go when the optional is destroyed on return. A failed pause is only
        // reported; the component is still added.
        TComponentHolder* made = nullptr;
        std::optional<TPauseHolds> holds = PauseAndWait({&live});
        EXPECT_TRUE(holds);
        made = &page.AddComponent();
        made->SetKind(ckText);
        made->SetLiveConnection(&live);
        made->SetDatasourceConnection(live.FindDatasourceConnection("TestDatasource"));
        made->Dataset = "Data";
        made->AObject = "System";
        made->IsInformationObject = true;
        auto* metric = new TMetric;
        metric->Name = "Name";
        made->Metrics->Add(metric);
        return *made;
    }
    static TfrmPleaseWait* ShownWaitBox() {
        // The first visible please-wait box among the top-level widgets, or null when none shows.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<TfrmPleaseWait*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }

    // rig_ is declared before ds_, so ds_ is destroyed first and rig_ last.
    MainWindowRig rig_;
    std::optional<test::TestDatasource> ds_;
};

TEST_F(MainPageTreesTest, NewPagesTakeTheFirstFreeNameAndOpenTheirNameForEditing) {
    Connect({"A"});
    TfrmMain& main = Main();
    // The new set's root takes the name "New Page", becomes the current page and the edited item,
    // and is listed as an open set with an empty file name.
    TVirtualTemplate* rootPage = main.NewPage(true, true);
    ASSERT_NE(rootPage, nullptr);
    QTreeWidgetItem* root = rootPage->TreeItem;
    EXPECT_EQ(root->text(0).toStdString(), "New Page");
    EXPECT_EQ(main.PageTrees().CurrentPage(), rootPage);
    ASSERT_NE(Editor(test::CustomTree(main)), nullptr);
    EXPECT_EQ(main.PageTrees().EditedTreeItem(), root);
    ASSERT_EQ(main.CustomSets().OpenCustomPageSets().size(), 1u);
    EXPECT_EQ(main.CustomSets().OpenCustomPageSets()[0].Root, root);
    EXPECT_EQ(main.CustomSets().OpenCustomPageSets()[0].FileName, "");
    CloseEditor();
    EXPECT_EQ(main.PageTrees().EditedTreeItem(), nullptr);

    // The child names restart from "New Page" although the root already has that name, so a name
    // only has to be free among its siblings: the first is "New Page", the next "New Page 2", then
    // "New Page 3".
    const std::vector<std::string> expected{"New Page", "New Page 2", "New Page 3"};
    for (const std::string& name : expected) {
        Select(root);
        ASSERT_TRUE(Trigger("actNewCustomPage"));
        QTreeWidgetItem* item = test::CustomTree(main)->currentItem();
        ASSERT_EQ(item->parent(), root);
        EXPECT_EQ(item->text(0).toStdString(), name);
        EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(item));
        EXPECT_TRUE(main.PageTrees().CurrentPage()->IsCustom);
        EXPECT_EQ(main.PageTrees().CurrentPage()->Caption(), name);
        EXPECT_EQ(main.PageTrees().CurrentPage()->CustomSetRoot, root);
        QLineEdit* editor = Editor(test::CustomTree(main));
        ASSERT_NE(editor, nullptr) << name;
        EXPECT_EQ(editor->text().toStdString(), name);
        CloseEditor();
    }
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->childCount(), 3);
    // A right click selects the item under the pointer before the menu opens.
    QTest::mouseClick(main.windowHandle(), Qt::RightButton, {},
                      test::CustomTree(main)->viewport()->mapTo(&main, test::CustomTree(main)->visualItemRect(root).center()));
    // The click is sent to the window at the root's centre, mapped from the tree's viewport into
    // the window. The root is already current, so the page shown does not change.
    EXPECT_EQ(main.PageTrees().CurrentPage(), rootPage);
    // The menu opens through the event loop, so the pump waits for it; hiding it keeps it from
    // taking input in later steps.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return main.findChild<QMenu*>("popCustomPages")->isVisible(); }));
    main.findChild<QMenu*>("popCustomPages")->hide();
    // Creating the pages marked the set.
    EXPECT_TRUE(SetMarked(root));
    // Every page has its own identifier.
    std::vector<std::string> ids;
    for (int i = 0; i < root->childCount(); ++i)
        ids.push_back(PageOf(root->child(i))->ID);
    ids.push_back(rootPage->ID);
    std::sort(ids.begin(), ids.end());
    // The vector is sorted, so std::unique returns end only when no two of the four identifiers
    // are equal.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

// Each refused name gives its warning and leaves the editor open with the text; Escape leaves
// the old name; a good name is taken with Enter.
TEST_F(MainPageTreesTest, RefusedNamesKeepTheEditorOpenWithTheirWarning) {
    Connect({"A"});
    TfrmMain& main = Main();
    QTreeWidgetItem* root = NewSet();
    QTreeWidgetItem* disks = NewChild(root);
    // Naming the item directly, without the editor, gives the page being renamed a sibling named
    // "Disks" to clash with.
    disks->setText(0, "Disks"); // a sibling's name
    QTreeWidgetItem* item = NewChild(root);
    ASSERT_EQ(item->text(0).toStdString(), "New Page");
    Select(item);
    ASSERT_TRUE(Trigger("actRenameCustomPage"));
    QLineEdit* editor = Editor(test::CustomTree(main));
    ASSERT_NE(editor, nullptr);

    struct TCase {
        QString Typed;
        std::string Warning;
    };
    // An empty name and names holding a parenthesis, an apostrophe or a double quote are invalid;
    // "Disks" is refused because a sibling has it.
    const TCase cases[] = {
        {"", PageNameInvalidText},          {"a(b", PageNameInvalidText},
        {"a)b", PageNameInvalidText},       {"a'b", PageNameInvalidText},
        {"a\"b", PageNameInvalidText},      {"Disks", PageNameTakenText},
    };
    // After each refused Return there must be exactly one warning, the same editor must still be
    // open with the typed text, and the item must keep its old name and stay the edited item.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        rig_.Notifier.Clear();
        editor->setText(c.Typed);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{c.Warning});
        EXPECT_EQ(Editor(test::CustomTree(main)), editor);
        EXPECT_EQ(editor->text(), c.Typed);
        EXPECT_EQ(item->text(0).toStdString(), "New Page");
        EXPECT_EQ(main.PageTrees().EditedTreeItem(), item);
    }

    rig_.Notifier.Clear();
    editor->setText("Elsewhere");
    // Escape throws away "Elsewhere" and closes the editor.
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(MainWindowRig::Pump([&] { return Editor(test::CustomTree(main)) == nullptr; }));
    EXPECT_EQ(item->text(0).toStdString(), "New Page");
    EXPECT_EQ(main.PageTrees().EditedTreeItem(), nullptr);

    // The item is still current, so the action opens the editor on it again.
    ASSERT_TRUE(Trigger("actRenameCustomPage"));
    editor = Editor(test::CustomTree(main));
    ASSERT_NE(editor, nullptr);
    editor->setText("Network");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(MainWindowRig::Pump([&] { return Editor(test::CustomTree(main)) == nullptr; }));
    EXPECT_TRUE(rig_.Notifier.Texts().empty());
    EXPECT_EQ(item->text(0).toStdString(), "Network");
    EXPECT_EQ(PageOf(item)->Caption(), "Network");
    EXPECT_EQ(main.PageTrees().EditedTreeItem(), nullptr);
    // An accepted rename changes the page's caption too and marks the set.
    EXPECT_TRUE(SetMarked(root));
    // The trees start no editing themselves.
    QTest::keyClick(test::CustomTree(main), Qt::Key_F2);
    QTest::mouseDClick(test::CustomTree(main)->viewport(), Qt::LeftButton, {},
                       test::CustomTree(main)->visualItemRect(item).center());
    EXPECT_EQ(Editor(test::CustomTree(main)), nullptr);
}

// A name taken with Return reaches the custom tree alone: the package tree never hears of an
// editor it does not hold ("commitData called with an editor that does not belong to this
// view", as it did while both trees shared one delegate).
TEST_F(MainPageTreesTest, ARenameTakenWithReturnWarnsNoOtherTree) {
    // Static because the handler is a capture-free lambda turned into a function pointer, which
    // cannot capture a local; cleared because a static keeps its contents from an earlier run of
    // the test.
    static std::vector<std::string> warnings;
    warnings.clear();
    // Installed before connecting, so every message from the whole sequence is caught.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.push_back(text.toStdString()); });
    Connect({"A"});
    TfrmMain& main = Main();
    QTreeWidgetItem* item = NewChild(NewSet());
    Select(item);
    ASSERT_TRUE(Trigger("actRenameCustomPage"));
    QLineEdit* editor = Editor(test::CustomTree(main));
    ASSERT_NE(editor, nullptr);
    editor->setText("Network");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(MainWindowRig::Pump([&] { return Editor(test::CustomTree(main)) == nullptr; }));
    // Lets messages posted after the editor closed arrive before the previous handler is put back.
    QApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_EQ(item->text(0).toStdString(), "Network");
    // Only the "does not belong to this view" message fails the test; other messages are allowed.
    for (const std::string& warning : warnings)
        EXPECT_EQ(warning.find("does not belong to this view"), std::string::npos) << warning;
}

// Ctrl+A, Del and Ctrl+V while the name editor has the focus edit its text; the components
// of the page stay as they were.
TEST_F(MainPageTreesTest, EditingKeysInTheNameEditorTouchNoComponent) {
    Connect({"A"});
    TfrmMain& main = Main();
    QTreeWidgetItem* root = NewSet();
    TVirtualTemplate& page = *PageOf(root);
    ASSERT_TRUE(Trigger("actDesignMode"));
    ASSERT_TRUE(main.Design().DesignModeShown());
    // Two labels of 0.2 by 0.1: one at left 0.1, one at left 0.5.
    for (double left : {0.1, 0.5}) {
        TComponentHolder& label = main.Design().CreateComponentHolder(page, ckLabel, left, 0.1, left + 0.2, 0.2);
        label.CreateFrame();
        label.UpdateLayout();
    }
    // The first label is copied to the design clipboard, and the system clipboard is given "clip",
    // so what Ctrl+V pastes into the editor is known.
    page.Components[0]->SetSelected(true);
    main.Design().CopyComponents();
    ASSERT_FALSE(main.Design().Clipboard().Empty());
    QApplication::clipboard()->setText("clip");

    ASSERT_TRUE(Trigger("actRenameCustomPage"));
    QLineEdit* editor = Editor(test::CustomTree(main));
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Focus changes go through the event loop, so the pump waits before the keys are sent.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return editor->hasFocus(); }));
    editor->setText("abc");
    // With the editor focused, Ctrl+A selects its text instead of every component, Delete clears
    // the text and Ctrl+V pastes "clip" instead of components.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor->selectedText(), "abc");
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->text(), "");
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), "clip");
    // Nothing happened to the components: two labels, the first still selected, and the design
    // clipboard still holding the copy.
    ASSERT_EQ(page.Components.size(), 2u);
    EXPECT_TRUE(page.Components[0]->Selected());
    EXPECT_FALSE(page.Components[1]->Selected());
    EXPECT_FALSE(main.Design().Clipboard().Empty());
    CloseEditor();

    // The same keys reach the window's commands from the tree.
    test::CustomTree(main)->setFocus();
    // From the focused tree, Ctrl+A reaches select all, so the second label becomes selected too.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return test::CustomTree(main)->hasFocus(); }));
    QTest::keyClick(test::CustomTree(main), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(page.Components[1]->Selected());
}

// A branch goes with its pages after one question; No keeps everything.
TEST_F(MainPageTreesTest, DeletingAPageWithChildrenAsksOnce) {
    Connect({"A"});
    TfrmMain& main = Main();
    // No comes first, then Yes; each pass builds its own set of a root, a branch with two children
    // and a page kept beside it.
    for (const TBoxAnswer answer : {TBoxAnswer::No, TBoxAnswer::Yes}) {
        SCOPED_TRACE(answer == TBoxAnswer::Yes ? "Yes" : "No");
        QTreeWidgetItem* root = NewSet();
        QTreeWidgetItem* branch = NewChild(root);
        NewChild(branch);
        NewChild(branch);
        QTreeWidgetItem* kept = NewChild(root);
        ClearMarks();
        // With Yes, the branch and its two children go, so the canvas has three pages fewer.
        const size_t pages = test::Canvas(main)->Pages.size();
        Select(branch);
        rig_.Notifier.Clear();
        // The next question box is answered with this pass's answer.
        rig_.Notifier.AnswerNext(answer);

        ASSERT_TRUE(Trigger("actDeleteCustomPage"));

        // One question for the whole branch, not one per page.
        EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{DeletePageQuestion});
        if (answer == TBoxAnswer::No) {
            EXPECT_EQ(test::Canvas(main)->Pages.size(), pages);
            EXPECT_EQ(root->childCount(), 2);
            EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(branch));
            EXPECT_FALSE(SetMarked(root));
        } else {
            EXPECT_EQ(test::Canvas(main)->Pages.size(), pages - 3);
            ASSERT_EQ(root->childCount(), 1);
            EXPECT_EQ(root->child(0), kept);
            // After Yes, the selection and the page shown move to the set's root, and the set is
            // marked.
            EXPECT_EQ(test::CustomTree(main)->selectedItems(), QList<QTreeWidgetItem*>{root});
            EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(root));
            EXPECT_TRUE(SetMarked(root));
        }
        // Either way the window is enabled again and no wait box is left.
        EXPECT_TRUE(main.isEnabled());
        EXPECT_EQ(ShownWaitBox(), nullptr);
    }
}

// A deleted set's root gives the selection to the next set, or, for the only set, to the
// first live connection's root.
TEST_F(MainPageTreesTest, DeletingASetsRootSelectsTheNextSetOrTheFirstConnection) {
    Connect({"A", "B"});
    TfrmMain& main = Main();
    QTreeWidgetItem* first = NewSet();
    QTreeWidgetItem* second = NewSet();
    NewChild(second);
    // Both sets are marked so the test can check that deleting a root drops only its own set's
    // mark.
    main.PageTrees().MarkCustomSetOf(first);
    main.PageTrees().MarkCustomSetOf(second);
    Select(first);
    ASSERT_TRUE(Trigger("actDeleteCustomPage"));
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 1);
    EXPECT_EQ(test::CustomTree(main)->selectedItems(), QList<QTreeWidgetItem*>{second});
    EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(second));
    // Only the second set's mark and open entry remain.
    EXPECT_EQ(main.CustomSets().ModifiedCustomPageSets(), std::vector<const void*>{second});
    ASSERT_EQ(main.CustomSets().OpenCustomPageSets().size(), 1u);
    EXPECT_EQ(main.CustomSets().OpenCustomPageSets()[0].Root, second);

    Select(second);
    ASSERT_TRUE(Trigger("actDeleteCustomPage"));
    // Deleting the only set leaves no custom items, no marks and no open sets; the package tree
    // then selects the root of the first live connection, whose page is shown, and no custom page
    // remains on the canvas.
    EXPECT_EQ(test::CustomTree(main)->topLevelItemCount(), 0);
    EXPECT_TRUE(main.CustomSets().ModifiedCustomPageSets().empty());
    EXPECT_TRUE(main.CustomSets().OpenCustomPageSets().empty());
    QTreeWidgetItem* connectionRoot = main.PageTrees().ConnectionRoot(*LiveConnections().Items().front());
    EXPECT_EQ(test::PackageTree(main)->selectedItems(), QList<QTreeWidgetItem*>{connectionRoot});
    ASSERT_NE(main.PageTrees().CurrentPage(), nullptr);
    EXPECT_EQ(main.PageTrees().CurrentPage()->TreeItem, connectionRoot);
    for (const auto& page : test::Canvas(main)->Pages)
        EXPECT_FALSE(page->IsCustom);
}

// Deleting a page whose component a running thread serves waits until the thread is parked;
// the thread goes on afterwards.
TEST_F(MainPageTreesTest, DeletingAPageOfARunningConnectionWaitsForItsPause) {
    Connect({"A"});
    TfrmMain& main = Main();
    TLiveConnection& live = *LiveConnections().Items().front();
    QTreeWidgetItem* root = NewSet();
    QTreeWidgetItem* item = NewChild(root);
    InformationComponent(*PageOf(item), live);
    // The pump waits until the thread is running again after the pause the helper took, so the
    // delete meets a running thread.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return !live.RefreshThread->PausedOrFinished(); }));
    const auto before = ds_->Count("RefreshAll", "A");

    // Afterwards the child is gone and no pause hold is left.
    EXPECT_TRUE(main.PageTrees().DeletePage(true, false, item, true));

    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(live.RefreshThread->PauseHoldCount(), 0);
    // More than one further refresh cycle is awaited, so a cycle already under way at the delete
    // is not enough to show the thread went on.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return ds_->Count("RefreshAll", "A") > before + 1; }));
}

// The page made last goes with its branch: nothing is left pointing at it.
TEST_F(MainPageTreesTest, ThePageMadeLastIsForgottenWhenItGoes) {
    Connect({"A"});
    TPageTrees& trees = Main().PageTrees();
    QTreeWidgetItem* root = NewSet();
    QTreeWidgetItem* item = NewChild(root);
    ASSERT_EQ(trees.LastCreatedPage(), PageOf(item));

    // Deleting the set's root takes its child, which was the page made last.
    ASSERT_TRUE(trees.DeletePage(true, false, root, true));

    EXPECT_EQ(trees.LastCreatedPage(), nullptr);
    EXPECT_NE(trees.CurrentPage(), nullptr); // the connection's root is shown instead
}

// Outside design mode a page that cannot be selected only opens or closes; the page shown
// stays, and the arrow keys pass it. In design mode it is selected.
TEST_F(MainPageTreesTest, APageThatCannotBeSelectedIsSelectedOnlyInDesignMode) {
    Connect({"A"});
    TfrmMain& main = Main();
    // Run mode first, then design mode; each pass makes its own set with a collapsed page "closed"
    // that cannot be selected and has one child, "inner".
    for (const bool design : {false, true}) {
        SCOPED_TRACE(design ? "design mode" : "run mode");
        QTreeWidgetItem* root = NewSet();
        QTreeWidgetItem* closed = NewChild(root);
        QTreeWidgetItem* inner = NewChild(closed);
        closed->setExpanded(false);
        PageOf(closed)->SetSelectable(false);
        // Design mode is switched only when its state differs from this pass's; the root is made
        // current first so the action is triggered while a custom page is shown.
        if (Action("actDesignMode")->isChecked() != design) {
            Select(root);
            ASSERT_TRUE(Trigger("actDesignMode"));
        }
        // The root is current first, so the selection of "closed" is a change away from it.
        Select(root);

        Select(closed);

        if (design) {
            EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(closed));
            EXPECT_EQ(test::CustomTree(main)->selectedItems(), QList<QTreeWidgetItem*>{closed});
            continue;
        }
        // In run mode the first selection only opens "closed": the root stays selected and shown
        // while the tree's current item moves to "closed".
        EXPECT_TRUE(closed->isExpanded());
        EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(root));
        EXPECT_EQ(test::CustomTree(main)->selectedItems(), QList<QTreeWidgetItem*>{root});
        EXPECT_EQ(test::CustomTree(main)->currentItem(), closed);
        Select(closed); // clicked again
        // Selecting it again closes it, and the root is still shown.
        EXPECT_FALSE(closed->isExpanded());
        EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(root));
        // A third selection opens it again, so Down moves to "inner", which can be selected and
        // becomes the page shown.
        Select(closed);
        test::CustomTree(main)->setFocus();
        QTest::keyClick(test::CustomTree(main), Qt::Key_Down);
        EXPECT_EQ(test::CustomTree(main)->selectedItems(), QList<QTreeWidgetItem*>{inner});
        EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(inner));
    }
}

// A lost connection covers its page on show with "Connection not available", also when it is
// selected again; custom pages are never covered; the cover goes when the connection is back.
TEST_F(MainPageTreesTest, ALostConnectionsPageIsCoveredUntilItComesBack) {
    Connect({"A"});
    TfrmMain& main = Main();
    QTreeWidgetItem* set = NewSet();
    QTreeWidgetItem* one = PackageItem("One");
    ASSERT_NE(one, nullptr);
    Select(one);
    // Covered means the blank-out panel shows with this exact label text.
    const auto covered = [&] {
        return main.findChild<QWidget*>("panMessageBlankOut")->isVisible() &&
               main.findChild<QLabel*>("lblMessageBlankOut")->text() == QStringLiteral("Connection not available");
    };
    EXPECT_FALSE(covered());
    // The control file gains Available=0 and the datasource fails RefreshAll and Connect; the pump
    // waits until the selected page "One" is covered.
    rig_.Folder.WriteFile("Packages/Test/TestPack.control", "Map=[TestDatasource]\\r\\nComputer=Server\nAvailable=0");
    ds_->Script("value * = 5\nfail RefreshAll = gone\nfail Connect = gone");
    ASSERT_TRUE(MainWindowRig::Pump(covered));

    // A custom page is never covered, and another page of the lost connection is covered as soon
    // as it is selected.
    Select(set);
    EXPECT_FALSE(main.findChild<QWidget*>("panMessageBlankOut")->isVisible());
    Select(PackageItem("Two"));
    EXPECT_TRUE(covered());

    // Without Available=0 and without the failures the connection comes back; the cover goes on
    // its own, and "One" shows uncovered.
    rig_.Folder.WriteFile("Packages/Test/TestPack.control", "Map=[TestDatasource]\\r\\nComputer=Server");
    ds_->Script("value * = 5");
    ASSERT_TRUE(MainWindowRig::Pump([&] { return !main.findChild<QWidget*>("panMessageBlankOut")->isVisible(); }));
    Select(one);
    EXPECT_FALSE(main.findChild<QWidget*>("panMessageBlankOut")->isVisible());
}

// A page whose information metrics are not refreshed on connection is refreshed when first
// shown, not again; after a cancelled refresh it is refreshed on its next showing. A page of
// panels and labels only is shown at once.
TEST_F(MainPageTreesTest, TheFirstDisplayRefreshesInformationMetricsOnceAndAgainAfterCancel) {
    Connect({"A"});
    TfrmMain& main = Main();
    TLiveConnection& live = *LiveConnections().Items().front();
    QTreeWidgetItem* one = PackageItem("One");
    QTreeWidgetItem* two = PackageItem("Two");
    QTreeWidgetItem* root = main.PageTrees().ConnectionRoot(live);
    // Both package pages skip refresh on connect and each gets an information component; the
    // connection's root page gets only a label.
    for (QTreeWidgetItem* item : {one, two}) {
        PageOf(item)->RefreshOnConnect = false;
        InformationComponent(*PageOf(item), live);
    }
    TVirtualTemplate& rootPage = *PageOf(root);
    rootPage.RefreshOnConnect = false;
    {
        std::optional<TPauseHolds> holds = PauseAndWait({&live});
        ASSERT_TRUE(holds);
        rootPage.AddComponent().SetKind(ckLabel);
    }
    // Counts the datasource's RefreshMetrics calls for connection "A".
    const auto refreshes = [&] { return ds_->Count("RefreshMetrics", "A"); };

    // The first showing of "One" makes the first refresh and sets RefreshedOnce. The root page,
    // with only a label, shows at once, uncovered, and is never marked RefreshedOnce. "One" shown
    // again leaves the window enabled with no new refresh.
    Select(one);
    ASSERT_TRUE(MainWindowRig::Pump([&] { return main.isEnabled() && refreshes() == 1; }));
    EXPECT_TRUE(PageOf(one)->RefreshedOnce);
    EXPECT_FALSE(main.findChild<QWidget*>("panMessageBlankOut")->isVisible());
    Select(root);
    EXPECT_FALSE(main.findChild<QWidget*>("panMessageBlankOut")->isVisible());
    EXPECT_FALSE(rootPage.RefreshedOnce);
    Select(one);
    EXPECT_TRUE(main.isEnabled());

    // The hung refresh keeps the wait box up until the second refresh has been called; Cancel ends
    // the wait, the datasource is released, and "Two" stays not RefreshedOnce.
    ds_->Script("value * = 5\nhang RefreshMetrics");
    Select(two);
    ASSERT_TRUE(MainWindowRig::Pump([&] { return ShownWaitBox() != nullptr && refreshes() == 2; }));
    ShownWaitBox()->btnCancel->click();
    ds_->Script("value * = 5");
    ASSERT_TRUE(MainWindowRig::Pump([&] { return main.isEnabled(); }));
    EXPECT_FALSE(PageOf(two)->RefreshedOnce);
    // "One" adds no refresh, and "Two" is refreshed again on its next showing, so the count ends
    // at exactly three.
    Select(one);
    Select(two);
    ASSERT_TRUE(MainWindowRig::Pump([&] { return main.isEnabled() && refreshes() == 3; }));
    EXPECT_TRUE(PageOf(two)->RefreshedOnce);
    EXPECT_EQ(refreshes(), 3u);
}

TEST_F(MainPageTreesTest, PagesMoveAmongTheirSiblingsAndMarkTheirSet) {
    Connect({"A"});
    TfrmMain& main = Main();
    QTreeWidgetItem* root = NewSet();
    QTreeWidgetItem* a = NewChild(root);
    QTreeWidgetItem* b = NewChild(root);
    // "a" gets a child and is expanded, so the move can be checked to keep it expanded.
    NewChild(a);
    a->setExpanded(true);
    const auto order = [&] {
        std::vector<QTreeWidgetItem*> items;
        for (int i = 0; i < root->childCount(); ++i)
            items.push_back(root->child(i));
        return items;
    };
    ClearMarks();
    // The root cannot move. "a" is first, so Up is refused; Down swaps it with "b", keeps it
    // expanded, selected and shown, and marks the set. Now last, Down is refused and Up restores
    // the order.
    Select(root);
    main.UpdateActions();
    EXPECT_FALSE(Action("actMoveCustomPageUp")->isEnabled());
    EXPECT_FALSE(Action("actMoveCustomPageDown")->isEnabled());
    Select(a);
    EXPECT_FALSE(Trigger("actMoveCustomPageUp"));
    ASSERT_TRUE(Trigger("actMoveCustomPageDown"));
    EXPECT_EQ(order(), (std::vector<QTreeWidgetItem*>{b, a}));
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ(test::CustomTree(main)->selectedItems(), QList<QTreeWidgetItem*>{a});
    EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(a));
    EXPECT_TRUE(SetMarked(root));
    EXPECT_FALSE(Trigger("actMoveCustomPageDown"));
    ASSERT_TRUE(Trigger("actMoveCustomPageUp"));
    EXPECT_EQ(order(), (std::vector<QTreeWidgetItem*>{a, b}));
}

// The alarms need a live connection; back on the Visual tab the custom page is shown again.
TEST_F(MainPageTreesTest, TheAlarmsTabNeedsALiveConnectionAndVisualShowsTheSelectedPageAgain) {
    TfrmMain& main = Main();
    // With no connection, the Alarms tab is refused and the Visual tab stays.
    main.SelectTab(tabAlarms);
    EXPECT_TRUE(main.VisualTabShown());
    Connect({"A"});
    QTreeWidgetItem* set = NewSet();
    // The alarms tab's own hint would open the window again.
    ChangeSettings([](TSettings& s) { s.GettingStarted_Alarms = false; });
    auto& hint = rig_.Program().Forms().Get<TfrmGettingStarted>();
    hint.show();
    main.SelectTab(tabAlarms);
    EXPECT_FALSE(hint.isVisible()) << "a tab change closes the Getting Started window";
    EXPECT_FALSE(main.VisualTabShown());
    EXPECT_TRUE(main.AlarmsTabShown);
    // Back on Visual, the page of the set made last is shown again, without the second blank-out
    // panel.
    main.SelectTab(tabVisual);
    EXPECT_TRUE(main.VisualTabShown());
    EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(set));
    EXPECT_FALSE(main.findChild<QWidget*>("panBlankOut2")->isVisible());
}

// A picture that cannot be shown gives its warning (when messages are wanted) and switches
// the setting off; a good one is the canvas's picture.
TEST_F(MainPageTreesTest, BackgroundPicturesThatCannotBeShownSwitchTheSettingOff) {
    TfrmMain& main = Main();
    // Picture.png and Broken.jpg hold plain text, not image data. Good.BMP, with an upper-case
    // extension, and Good.jpeg are real 8 by 4 images saved by Qt.
    rig_.Folder.WriteFile("Backgrounds/Picture.png", "png");
    rig_.Folder.WriteFile("Backgrounds/Broken.jpg", "not a jpeg");
    QImage good(8, 4, QImage::Format_RGB32);
    good.fill(Qt::red);
    ASSERT_TRUE(good.save(QString::fromStdString(rig_.Folder.File("Backgrounds/Good.BMP")), "BMP"));
    ASSERT_TRUE(good.save(QString::fromStdString(rig_.Folder.File("Backgrounds/Good.jpeg")), "JPEG"));
    struct TCase {
        std::string File;
        bool Messages;
        std::string Warning; // "" when shown
    };
    const std::string missing = "The background image file you specified does not exist.";
    const std::string kind = "The background image file you selected is neither a jpeg (jpg) or bitmap (bmp) file.";
    // A missing file warns only with messages on, yet always switches the setting off. A png is
    // refused for its kind, and so is a jpg whose content is not a JPEG. Both good files are
    // shown.
    const TCase cases[] = {
        {"Backgrounds/Missing.jpg", true, missing},
        {"Backgrounds/Missing.jpg", false, missing},
        {"Backgrounds/Picture.png", true, kind},
        {"Backgrounds/Broken.jpg", true, kind},
        {"Backgrounds/Good.BMP", true, ""},
        {"Backgrounds/Good.jpeg", true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File + (c.Messages ? " with messages" : " silently"));
        // The canvas picture is cleared before each case, so one left by an earlier case cannot
        // pass the check.
        test::Canvas(main)->SetBackBitmap(QImage());
        ChangeSettings([&](TSettings& s) {
            s.ShowBackgroundPic = true;
            s.BackgroundPicFile = rig_.Folder.File(c.File);
        });
        rig_.Notifier.Clear();

        main.ApplyBackground(c.Messages);

        // The setting stays on exactly when the picture was shown, and only then does the canvas
        // hold a picture.
        EXPECT_EQ(GetSettings().ShowBackgroundPic, c.Warning.empty());
        EXPECT_EQ(test::Canvas(main)->BackBitmap().isNull(), !c.Warning.empty());
        // A warning appears only when messages are wanted and the file was refused; otherwise
        // nothing is shown.
        if (c.Messages && !c.Warning.empty())
            EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{c.Warning});
        else
            EXPECT_TRUE(rig_.Notifier.Texts().empty());
        if (c.Warning.empty()) {
            // The canvas holds the 8 by 4 picture that was saved.
            EXPECT_EQ(test::Canvas(main)->BackBitmap().size(), good.size());
        }
        EXPECT_TRUE(main.isEnabled());
        EXPECT_EQ(ShownWaitBox(), nullptr);
    }
}

} // namespace
} // namespace zt
