// The main window's refresh requests and run-mode menu against a real refresh thread on the
// test datasource: a page refresh by command, Cancel of a first display's refresh, a page whose
// connection's thread has ended, and Copy Component from the menu.
#include "console/ui/main/Main.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "console/ui/history/HistoryInstanceList.h"
#include "console/forms/FormControls.h"
#include "console/ui/program/Assistance.h"
#include "console/ui/program/RefreshPause.h"
#include "console/ui/program/PleaseWait.h"
#include "console/widgets/Balloon.h"
#include "console/widgets/MonLittleSpeedButton.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/MainWindowRig.h"
#include "tests/ui/main/StartedWindowTest.h"
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace zt {
namespace {

using test::MainWindowRig;

class MainRunMenuTest : public test::StartedWindowTest {
protected:
    // A page of live's with one text component showing Data;CPU;Load, made the current page.
    TComponentHolder& PageWithComponent(TLiveConnection& live) {
        TVirtualTemplate& page = AddPackagePage(live);
        TComponentHolder& component = page.AddComponent();
        component.SetKind(ckText);
        MainWindowRig::ShowLoad(component, live, "T");
        rig_.Main().PageTrees().SetCurrentPage(&page);
        return component;
    }
    TfrmPleaseWait* ShownBox() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<TfrmPleaseWait*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }
};

TEST_F(MainRunMenuTest, PageRefreshByCommandAsksForEachMetricAndEnablesTheWindowAgain) {
    TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
    TComponentHolder& component = PageWithComponent(live);
    const auto before = ds_->Count("RefreshMetrics");
    rig_.Main().RefreshPage(false, true);
    EXPECT_TRUE(component.GetMetricsRegistered());
    ASSERT_TRUE(MainWindowRig::Pump([&] { return rig_.Main().isEnabled() && ds_->Count("RefreshMetrics") > before; }));
    const auto calls = ds_->Calls("RefreshMetrics");
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(std::find(calls.back().begin(), calls.back().end(), "Data;CPU;Load"), calls.back().end());
    EXPECT_EQ(ShownBox(), nullptr);
    EXPECT_TRUE(rig_.Main().RunModeMenu().RefreshingConnections().empty());
    EXPECT_EQ(live.RefreshThread->PauseHoldCount(), 0);
}

TEST_F(MainRunMenuTest, CancelOfAFirstDisplayRefreshStopsItAndThePageIsRefreshedAgainNextTime) {
    TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
    PageWithComponent(live);
    TVirtualTemplate& page = *rig_.Main().PageTrees().CurrentPage();
    page.RefreshedOnce = true;
    ds_->Script("value * = 7\nhang RefreshMetrics");
    rig_.Main().ShowPageMessagePanel(true);
    rig_.Main().RefreshPage(false, false);
    ASSERT_TRUE(MainWindowRig::Pump([&] { return ds_->Count("RefreshMetrics") > 0; }));
    TfrmPleaseWait* box = ShownBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_FALSE(rig_.Main().isEnabled());
    ASSERT_TRUE(box->btnCancel->isVisible());
    box->btnCancel->click();
    EXPECT_TRUE(live.RefreshThread->AbortRequest);
    EXPECT_FALSE(page.RefreshedOnce);
    ds_->Script("value * = 7"); // released before the test ends
    ASSERT_TRUE(MainWindowRig::Pump([&] { return rig_.Main().isEnabled(); }));
    EXPECT_EQ(rig_.Main().findChild<QLabel*>("lblMessageBlankOut")->text(), "Page refresh stopped.");
    EXPECT_FALSE(live.RefreshThread->AbortRequest);
    EXPECT_EQ(ShownBox(), nullptr);
}

// Nothing would end a request to a thread that has ended: none is made, and nothing is
// disabled or shown.
TEST_F(MainRunMenuTest, ARefreshOfAPageWhoseThreadHasEndedLeavesTheWindowEnabled) {
    TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
    PageWithComponent(live);
    live.RefreshThread->Terminate();
    ASSERT_TRUE(MainWindowRig::Pump([&] { return live.RefreshThread->Finished.load(); }));
    rig_.Main().RefreshPage(false, true);
    EXPECT_TRUE(rig_.Main().isEnabled());
    EXPECT_EQ(ShownBox(), nullptr);
    EXPECT_TRUE(rig_.Main().RunModeMenu().RefreshingConnections().empty());
}

TEST_F(MainRunMenuTest, MenuOffersTheCommandsAndCopyComponentFillsTheClipboard) {
    TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
    TComponentHolder& component = PageWithComponent(live);
    component.SetID("C1");
    rig_.Main().RunModeMenu().ShowRunModeMenu(component, QPoint(10, 10));
    QMenu* menu = rig_.Main().findChild<QMenu*>("popComponentNonDesign");
    ASSERT_TRUE(MainWindowRig::Pump([&] { return menu->isVisible(); }));
    std::vector<std::string> enabled;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            enabled.push_back(action->objectName().toStdString());
    EXPECT_EQ(enabled, (std::vector<std::string>{"miWhatIsThis", "miViewHistory", "miEditThresholds",
                                                 "miAddAlarm", "miRefreshComponent", "miCopyComponent"}));
    menu->findChild<QAction*>("miCopyComponent")->trigger();
    menu->hide();
    ASSERT_EQ(rig_.Main().Design().Clipboard().Items().size(), 1u);
    const TComponentHolder& copy = *rig_.Main().Design().Clipboard().Items()[0];
    EXPECT_NE(copy.ID, "C1");
    EXPECT_EQ(copy.Metrics->Get(0)->Name, "Load");
    EXPECT_EQ(copy.Page, nullptr);
}

// Each item shows the picture of the window's command it stands near, in both looks: the
// pictures come by the commands' names, not by numbers into the image list.
TEST_F(MainRunMenuTest, EachItemShowsThePictureOfItsCommandInTheActionTable) {
    TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
    TComponentHolder& component = PageWithComponent(live);
    rig_.Main().RunModeMenu().ShowRunModeMenu(component, QPoint(10, 10));
    QMenu* menu = rig_.Main().findChild<QMenu*>("popComponentNonDesign");
    ASSERT_TRUE(MainWindowRig::Pump([&] { return menu->isVisible(); }));
    const struct {
        const char* Item;
        const char* Command;
    } cases[] = {
        {"miWhatIsThis", "actBalloonText"},
        {"miAssistance", "actHelp"},
        {"miViewHistory", "alarm:actViewHistory"},
        {"miEditThresholds", "actMetricProperties"},
        {"miAddAlarm", "alarm:actAddMetricValueAlarm"},
        {"miRefreshComponent", "actRefreshPage"},
        {"miCopyComponent", "actCopy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        const QAction* item = menu->findChild<QAction*>(c.Item);
        const QAction* command = rig_.Main().Action(c.Command);
        ASSERT_TRUE(item && command);
        ASSERT_FALSE(command->icon().isNull());
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_EQ(item->icon().pixmap(16, mode).toImage(), command->icon().pixmap(16, mode).toImage());
    }
    menu->hide();
}

// The connection is named by the root of the selected item's branch, before its page count.
// Each command of the menu that opens one of the program's dialogs reaches it on a list of
// processes: the single "Assistance..." item, the "Assistance" submenu of a list of several
// metrics, and the "View History" submenu's "<All Instances>" metric, which asks for the
// instance first. Each dialog is closed again as soon as it shows.
TEST_F(MainRunMenuTest, EachDialogOfTheMenuOpensFromAListOfProcesses) {
    TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
    TComponentHolder& list = PageWithComponent(live);
    list.SetKind(ckList);
    TMetric& busiest = *list.Metrics->Get(0);
    TMetric* threads = nullptr;
    WithHolderLock(list, [&] {
        busiest.DisplayName = "Busiest processes";
        busiest.HasAssistance = true;
    });
    // A second metric, over every instance, for the cases of the submenus.
    const auto addThreadsOverEveryInstance = [&] {
        WithHolderLock(list, [&] {
            threads = new TMetric;
            threads->Name = "Threads";
            list.Metrics->Add(threads);
            threads->DisplayName = "Threads of each process";
            threads->HasAssistance = true;
            threads->SetInstance(AllInstancesName);
            for (const char* name : {"init", "sshd"}) {
                auto* sub = new TMetric;
                sub->IsInstance = true;
                sub->Name = threads->Name;
                sub->Instance = name;
                threads->Instances->Add(sub);
            }
        });
    };
    QMenu* menu = rig_.Main().findChild<QMenu*>("popComponentNonDesign");
    const auto openMenu = [&] {
        rig_.Main().RunModeMenu().ShowRunModeMenu(list, QPoint(10, 10));
        return MainWindowRig::Pump([&] { return menu->isVisible(); });
    };
    const auto submenuItem = [&](const char* name, int index) -> QAction* {
        QMenu* sub = menu->findChild<QMenu*>(name);
        return sub && index < sub->actions().size() ? sub->actions()[index] : nullptr;
    };

    // One metric: the single item.
    {
        ASSERT_TRUE(openMenu());
        QAction* item = menu->findChild<QAction*>("miAssistance");
        ASSERT_TRUE(item && item->isEnabled());
        QString shown;
        test::TWhenShown<TfrmAssistance> close([&](TfrmAssistance& dialog) {
            shown = dialog.htmAssistance->toPlainText();
            dialog.btnClose->click();
        });
        item->trigger();
        menu->hide();
        EXPECT_TRUE(close.Acted);
        EXPECT_TRUE(shown.startsWith("Busiest processes")) << shown.toStdString();
    }

    addThreadsOverEveryInstance();
    // Several metrics: the assistance of the chosen one.
    {
        ASSERT_TRUE(openMenu());
        QAction* item = submenuItem("miAssistance2", 1);
        ASSERT_TRUE(item && item->isEnabled());
        QString shown;
        test::TWhenShown<TfrmAssistance> close([&](TfrmAssistance& dialog) {
            shown = dialog.htmAssistance->toPlainText();
            dialog.btnClose->click();
        });
        item->trigger();
        menu->hide();
        EXPECT_TRUE(close.Acted);
        EXPECT_TRUE(shown.startsWith("Threads of each process")) << shown.toStdString();
    }
    // The history of a metric over every instance asks which instance first (Cancel ends).
    {
        ASSERT_TRUE(openMenu());
        QAction* item = submenuItem("miViewHistory2", 1);
        ASSERT_TRUE(item && item->isEnabled());
        QStringList offered;
        test::TWhenShown<TfrmHistoryInstanceList> cancel([&](TfrmHistoryInstanceList& dialog) {
            for (int i = 0; i < dialog.lbInstances->count(); ++i)
                offered << dialog.lbInstances->item(i)->text();
            dialog.reject();
        });
        item->trigger();
        menu->hide();
        EXPECT_TRUE(cancel.Acted);
        EXPECT_EQ(offered, (QStringList{"init", "sshd"}));
    }
}

TEST_F(MainRunMenuTest, SelectedPackageConnectionIsTheOneNamedByTheSelectionsRoot) {
    TLiveConnection& live = rig_.AddConnection("Server A", "Windows", {"T"});
    QTreeWidget* tree = test::PackageTree(rig_.Main());
    EXPECT_EQ(rig_.Main().PageTrees().SelectedPackageConnection(), nullptr);
    auto* root = new QTreeWidgetItem(tree, QStringList{" Server A (2)"});
    auto* page = new QTreeWidgetItem(root, QStringList{"Processor"});
    tree->setCurrentItem(page);
    EXPECT_EQ(rig_.Main().PageTrees().SelectedPackageConnection(), &live);
    root->setText(0, "Server B (1)");
    EXPECT_EQ(rig_.Main().PageTrees().SelectedPackageConnection(), nullptr);
    delete root;
}

// A left click's balloon (here through "What is this?") leads to the thresholds-only dialog,
// and it closes when its component's frame goes, so it never calls back into a freed holder.
TEST_F(MainRunMenuTest, TheBalloonOpensOnTheShownComponentAndItsEditThresholdsOpensTheThresholdsDialog) {
    TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
    TComponentHolder& component = PageWithComponent(live);
    std::vector<std::pair<TComponentHolder*, bool>> opened;
    rig_.Main().Seams.ShowMetricProperties = [&](TComponentHolder& holder, bool thresholdsOnly) {
        opened.emplace_back(&holder, thresholdsOnly);
        return false;
    };
    rig_.Main().PageTrees().CurrentPage()->ShowPage();
    ASSERT_TRUE(component.Frame);
    component.ShowBalloon();
    ASSERT_TRUE(frmBalloon);
    ASSERT_TRUE(frmBalloon->isVisible());
    EXPECT_EQ(frmBalloon->Component(), &component);
    frmBalloon->EditThresholdsButton()->OnClick();
    EXPECT_EQ(opened, (std::vector<std::pair<TComponentHolder*, bool>>{{&component, true}}));
    EXPECT_FALSE(frmBalloon->isVisible());

    component.ShowBalloon();
    ASSERT_TRUE(frmBalloon->isVisible());
    rig_.Main().PageTrees().CurrentPage()->HidePage();
    EXPECT_FALSE(frmBalloon->isVisible());
    EXPECT_EQ(frmBalloon->Component(), nullptr);
}

// ---- A balloon's page link ----------------------------------------------------------------------

class BalloonPageLink : public MainRunMenuTest {
protected:
    // A page of the canvas with its tree item under parent (a top-level item without one).
    TVirtualTemplate& AddPage(QTreeWidget* tree, QTreeWidgetItem* parent, const char* caption,
                              const char* id, TLiveConnection* live) {
        auto owned = std::make_unique<TVirtualTemplate>();
        owned->LiveConnection = live;
        owned->IsCustom = live == nullptr;
        owned->ID = id;
        owned->TreeItem = parent ? new QTreeWidgetItem(parent, {caption}) : new QTreeWidgetItem(tree, {caption});
        TVirtualTemplate& page = test::Canvas(rig_.Main())->AddPage(std::move(owned));
        if (live)
            live->Pages.push_back(&page); // freed with the connection
        return page;
    }
    // Package pages of one connection: root, "One", "Two" with "Three" under it (collapsed).
    struct PackagePages {
        TVirtualTemplate *Root, *One, *Two, *Three;
    };
    PackagePages AddPackagePages(TLiveConnection& live) {
        QTreeWidget* tree = test::PackageTree(rig_.Main());
        PackagePages pages{};
        pages.Root = &AddPage(tree, nullptr, live.Name.c_str(), "p0", &live);
        pages.One = &AddPage(tree, pages.Root->TreeItem, "One", "p1", &live);
        pages.Two = &AddPage(tree, pages.Root->TreeItem, "Two", "p2", &live);
        pages.Three = &AddPage(tree, pages.Two->TreeItem, "Three", "p3", &live);
        return pages;
    }
};

// Every connection of a package loads the same pages with the same identifiers: a package
// page's link leads to its own connection's page. A custom page's link leads to a custom
// page; a link to a page that is gone, or to a page of the other tree, changes nothing.
TEST_F(BalloonPageLink, LinkShowsThePageOfTheComponentsOwnTreeAndConnection) {
    TfrmMain& main = rig_.Main();
    TLiveConnection& a = rig_.AddConnection("A", "Windows", {"T"});
    TLiveConnection& b = rig_.AddConnection("B", "Windows", {"T"});
    AddPackagePages(a);
    const PackagePages ofB = AddPackagePages(b);
    TVirtualTemplate& set = AddPage(test::CustomTree(main), nullptr, "Set", "c0", nullptr);
    TVirtualTemplate& mine = AddPage(test::CustomTree(main), set.TreeItem, "Mine", "c1", nullptr);
    TVirtualTemplate& deep = AddPage(test::CustomTree(main), mine.TreeItem, "Deep", "c2", nullptr);
    TComponentHolder& onPackagePage = ofB.One->AddComponent();
    onPackagePage.SetLiveConnection(&b);
    TComponentHolder& onCustomPage = mine.AddComponent();
    onCustomPage.SetKind(ckLabel);
    ASSERT_TRUE(frmBalloon);

    EXPECT_EQ(frmBalloon->Actions.LinkedPageCaption("p3"), std::optional<std::string>("Three"));
    EXPECT_EQ(frmBalloon->Actions.LinkedPageCaption("c2"), std::optional<std::string>("Deep"));
    EXPECT_EQ(frmBalloon->Actions.LinkedPageCaption("gone"), std::nullopt);

    struct Case {
        const char* Name;
        TComponentHolder* From;
        const char* Link;
        TVirtualTemplate* Shown; // null: the selection stays as it was
    };
    const Case cases[] = {
        {"package page, nested page of its connection", &onPackagePage, "p3", ofB.Three},
        {"package page, a custom page's identifier", &onPackagePage, "c2", nullptr},
        {"package page, no such page", &onPackagePage, "gone", nullptr},
        {"custom page, nested custom page", &onCustomPage, "c2", &deep},
        {"custom page, a package page's identifier", &onCustomPage, "p3", nullptr},
    };
    test::PackageTree(main)->setCurrentItem(ofB.Root->TreeItem);
    ASSERT_EQ(main.PageTrees().CurrentPage(), ofB.Root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::PackageTree(main)->collapseAll();
        test::CustomTree(main)->collapseAll();
        const QList<QTreeWidgetItem*> packageSelection = test::PackageTree(main)->selectedItems();
        const QList<QTreeWidgetItem*> customSelection = test::CustomTree(main)->selectedItems();
        const TVirtualTemplate* current = main.PageTrees().CurrentPage();

        frmBalloon->Actions.OpenLinkedPage(c.From, c.Link);

        if (!c.Shown) {
            EXPECT_EQ(test::PackageTree(main)->selectedItems(), packageSelection);
            EXPECT_EQ(test::CustomTree(main)->selectedItems(), customSelection);
            EXPECT_EQ(main.PageTrees().CurrentPage(), current);
            continue;
        }
        QTreeWidget* tree = c.Shown->IsCustom ? test::CustomTree(main) : test::PackageTree(main);
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{c.Shown->TreeItem});
        for (QTreeWidgetItem* above = c.Shown->TreeItem->parent(); above; above = above->parent())
            EXPECT_TRUE(above->isExpanded()) << above->text(0).toStdString();
        if (!c.Shown->IsCustom) // the custom tree's selection handler is the pages unit's
            EXPECT_EQ(main.PageTrees().CurrentPage(), c.Shown);
    }
}

// Through the balloon itself: the link row names the linked page and a click on it shows the
// page; a link to a page that is gone is not offered.
TEST_F(BalloonPageLink, BalloonOffersTheLinkAndItsClickShowsThePage) {
    TfrmMain& main = rig_.Main();
    TLiveConnection& live = rig_.AddConnection("A", "Windows", {"T"});
    const PackagePages pages = AddPackagePages(live);
    TComponentHolder& component = PageWithComponent(live);
    main.PageTrees().CurrentPage()->ShowPage();
    ASSERT_TRUE(component.Frame);

    component.BalloonLinkPageID = "gone";
    component.ShowBalloon();
    ASSERT_TRUE(frmBalloon->isVisible());
    EXPECT_FALSE(frmBalloon->PageLink()->isVisible());

    component.BalloonLinkPageID = "p3";
    component.ShowBalloon();
    ASSERT_TRUE(frmBalloon->isVisible());
    EXPECT_TRUE(frmBalloon->PageLink()->isVisible());
    EXPECT_NE(frmBalloon->PageLink()->text().toStdString().find("view the \"Three\" page."),
              std::string::npos)
        << frmBalloon->PageLink()->text().toStdString();
    frmBalloon->PageLinkClick("p3");
    EXPECT_FALSE(frmBalloon->isVisible());
    EXPECT_EQ(test::PackageTree(main)->selectedItems(), QList<QTreeWidgetItem*>{pages.Three->TreeItem});
    EXPECT_TRUE(pages.Two->TreeItem->isExpanded());
    EXPECT_EQ(main.PageTrees().CurrentPage(), pages.Three);
}

} // namespace
} // namespace zt
