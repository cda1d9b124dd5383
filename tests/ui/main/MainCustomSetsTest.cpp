// Custom page sets through the whole console in-process (offscreen): new sets, opening, saving,
// closing, and the sets closed with a connection or offered at the program's close.
#include "common/TextFile.h"
#include "console/alarms/Alarms.h"
#include "console/core/HistoryData.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/PauseWait.h"
#include "console/core/RefreshThread.h"
#include "console/core/Misc.h"
#include "console/core/RegistrySettings.h"
#include "console/ui/alarms/ScreenAlarms.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/MainDesign.h"
#include "console/ui/connections/SwapConnection.h"
#include "console/ui/program/RefreshPause.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FullDisk.h"
#include "tests/support/WriteTargets.h"
#include "tests/ui/MainWindowRig.h"
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::MainWindowRig;
using test::TestDatasource;

class CustomSets : public ::testing::Test {
protected:
    CustomSets() {
        ds_ = std::make_unique<TestDatasource>(rig_.InstallTestPackage());
        // A set just opened asks for two readings of Load.
        rig_.Folder.WriteFile("Datasources/TestDatasource/Metrics.cfg",
                              "<DATASOURCE NAME=\"TestDatasource\" VERSION=\"1.0\"><DATASET NAME=\"Data\">"
                              "<OBJECT NAME=\"CPU\" TYPE=\"Performance\" HAS-INSTANCES=\"false\">"
                              "<METRIC ID=\"Load\" NAME=\"Load\" INITIAL-REFRESHES=\"2\"><BOUNDS MIN=\"0\" MAX=\"N/A\"/>"
                              "</METRIC></OBJECT></DATASET></DATASOURCE>");
    }
    TfrmMain& Main() { return rig_.Main(); }
    // Starts the program and connects the names through the window.
    void StartConnected(const std::vector<std::string>& names) {
        ASSERT_TRUE(rig_.Start());
        Main().Connecting().Timing.ConnectCallLimit = std::chrono::seconds(20);
        if (names.empty())
            return;
        ASSERT_TRUE(rig_.ConnectThroughWindow(names));
        ASSERT_EQ(LiveConnections().Count(), int(names.size()));
    }
    bool Enabled(const char* action) {
        Main().UpdateActions();
        return Main().Action(action)->isEnabled();
    }
    TVirtualTemplate* PageOf(const QTreeWidgetItem* item) { return Main().PageTrees().FindPageByTreeItem(item); }
    std::vector<std::string> Texts() const { return rig_.Notifier.Texts(); }
    std::string Dir(const std::string& relative) {
        const std::string path = rig_.Folder.File(relative);
        fs::create_directories(path);
        return path;
    }

    // A new set named caption with a text component of live on its root page (added while the
    // connection's thread is parked), marked as an edit marks it.
    QTreeWidgetItem* NewSetShowing(const std::string& caption, TLiveConnection& live) {
        TfrmMain& main = Main();
        main.CustomSets().actNewCustomPagesSetExecute();
        QTreeWidgetItem* root = test::CustomTree(main)->currentItem();
        root->setText(0, QString::fromStdString(caption));
        TVirtualTemplate& page = *PageOf(root);
        page.SetCaption(caption);
        std::optional<TPauseHolds> holds = PauseAndWait({&live});
        TComponentHolder& component = page.AddComponent();
        component.SetKind(ckText);
        component.ID = caption + "-text";
        component.Left = 0.125;
        component.Top = 0.25;
        component.Right = 0.5;
        component.Bottom = 0.375;
        MainWindowRig::ShowLoad(component, live, "TestDatasource").Thresholds.Add(false, 1, 0);
        component.RegisterMetrics(true);
        holds.reset();
        main.MarkCustomPagesModified(page);
        return root;
    }

    // The file dialog of that name ("odPages", "sdPages") while it exists; null when none.
    static QFileDialog* FileDialog(const char* name) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->objectName() == name)
                return dialog;
        return nullptr;
    }
    // The next file dialog of that name that opens takes file (or, for "", is cancelled); the
    // question whether to replace a file is answered Yes.
    static void AnswerFileDialog(const char* open, const std::string& file, std::function<void()> onShow = {}) {
        auto* shown = new QTimer(qApp);
        QObject::connect(shown, &QTimer::timeout, [shown, open, file, onShow = std::move(onShow)] {
            QFileDialog* dialog = FileDialog(open);
            if (!dialog || !dialog->isVisible())
                return;
            shown->stop();
            shown->deleteLater();
            if (onShow)
                onShow();
            if (file.empty()) {
                dialog->reject();
                return;
            }
            auto* replace = new QTimer(dialog);
            QObject::connect(replace, &QTimer::timeout, [replace, dialog] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                        yes->click();
                    } else { // the dialog refused the name: the test fails, nothing hangs
                        ADD_FAILURE() << box->text().toStdString();
                        box->reject();
                        dialog->reject();
                    }
                    replace->deleteLater();
                }
            });
            QObject::connect(dialog, &QDialog::finished, replace, &QObject::deleteLater);
            replace->start(10);
            const QFileInfo path(QString::fromStdString(file));
            dialog->setDirectory(path.absolutePath());
            // Typed as a user would: selectFile leaves a focused name field as it is.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // The field has the focus, as in a dialog the user types into: a name typed there
            // takes the place of the file chosen before.
            dialog->activateWindow();
            name->setFocus();
            MainWindowRig::Pump([&] { return name->hasFocus(); }, std::chrono::seconds(10));
            name->setText(path.fileName());
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
        });
        shown->start(5);
    }
    // Opens file through the File menu's command and waits until the loading is over.
    void OpenThroughDialog(const std::string& file) {
        AnswerFileDialog("odPages", file);
        Main().Action("actOpenCustomPages")->trigger();
        ASSERT_TRUE(MainWindowRig::Pump([&] { return Main().ConnectionScreenState() != csLoadingPages; }));
    }
    void Open(const std::string& file) {
        Main().CustomSets().OpenCustomPageSet(file);
        ASSERT_TRUE(MainWindowRig::Pump([&] { return Main().ConnectionScreenState() != csLoadingPages; }));
    }
    bool Marked(const QTreeWidgetItem* root) { return Main().CustomSets().IsCustomPageSetModified(root); }
    // Every thread is free to run, and runs: another RefreshAll comes after this point.
    void ExpectEveryThreadCycling() {
        for (TLiveConnection* live : LiveConnections().Items()) {
            SCOPED_TRACE(live->Name);
            EXPECT_EQ(live->RefreshThread->PauseHoldCount(), 0);
            const auto calls = ds_->Count("RefreshAll", live->Name);
            EXPECT_TRUE(MainWindowRig::Pump([&] { return ds_->Count("RefreshAll", live->Name) > calls; }));
        }
    }

    MainWindowRig rig_;
    std::unique_ptr<TestDatasource> ds_;
};

TEST_F(CustomSets, NewSetNeedsALiveConnection) {
    StartConnected({});
    EXPECT_FALSE(Enabled("actNewCustomPagesSet"));
    EXPECT_FALSE(Main().findChild<QMenu*>("popCustomPages")->actions().front()->isEnabled());
    EXPECT_TRUE(Enabled("actOpenCustomPages"));
    for (const char* action : {"actSaveCustomPages", "actSaveCustomPagesAs", "actCloseCustomPages"})
        EXPECT_FALSE(Enabled(action)) << action;
    EXPECT_TRUE(Main().CustomSets().OpenCustomPageSets().empty());
}

// Each New is a set of its own: a root "New Page" selected in the custom tree, listed without a
// file, with a custom page of its own on the canvas, and not marked.
TEST_F(CustomSets, NewSetIsASelectedRootListedWithoutAFile) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    ASSERT_TRUE(Enabled("actNewCustomPagesSet"));
    const size_t packagePages = test::Canvas(main)->Pages.size();

    // The File menu's command, then the custom tree's pop-up item.
    QAction* popup = main.findChild<QMenu*>("popCustomPages")->actions().front();
    EXPECT_EQ(popup->text().toStdString(), "New Custom Pages Set");
    EXPECT_TRUE(popup->isEnabled());
    main.Action("actNewCustomPagesSet")->trigger();
    popup->trigger();

    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 2);
    ASSERT_EQ(main.CustomSets().OpenCustomPageSets().size(), 2u);
    EXPECT_EQ(test::Canvas(main)->Pages.size(), packagePages + 2);
    std::set<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QTreeWidgetItem* root = test::CustomTree(main)->topLevelItem(i);
        EXPECT_EQ(root->text(0).toStdString(), "New Page");
        EXPECT_EQ(main.CustomSets().OpenCustomPageSets()[i].Root, root);
        EXPECT_EQ(main.CustomSets().OpenCustomPageSets()[i].FileName, "");
        EXPECT_FALSE(Marked(root));
        TVirtualTemplate* page = PageOf(root);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsCustom);
        EXPECT_EQ(page->LiveConnection, nullptr);
        EXPECT_EQ(page->CustomSetRoot, root);
        EXPECT_FALSE(page->ID.empty());
        ids.insert(page->ID);
    }
    EXPECT_EQ(ids.size(), 2u);
    QTreeWidgetItem* last = test::CustomTree(main)->topLevelItem(1);
    EXPECT_EQ(test::CustomTree(main)->currentItem(), last);
    EXPECT_TRUE(last->isSelected());
    EXPECT_TRUE(test::PackageTree(main)->selectedItems().isEmpty());
    EXPECT_EQ(main.PageTrees().EditedTreeItem(), last);
    EXPECT_EQ(main.PageTrees().LastCreatedPage(), PageOf(last));
    EXPECT_TRUE(main.VisualTabShown());
    EXPECT_TRUE(main.Action("actDesignMode")->isChecked());
    for (const char* action : {"actSaveCustomPages", "actSaveCustomPagesAs", "actCloseCustomPages"})
        EXPECT_TRUE(Enabled(action)) << action;
}

// Closing the shown one of two open sets shows the other set's root, as deleting a set's root
// does; the package tree keeps no selection.
TEST_F(CustomSets, ClosingOneOfTwoSetsShowsTheOtherSetsRoot) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    QTreeWidgetItem* first = NewSetShowing("First", a);
    QTreeWidgetItem* second = NewSetShowing("Second", a);
    ASSERT_EQ(test::CustomTree(main)->currentItem(), second);
    ASSERT_EQ(main.PageTrees().CurrentPage(), PageOf(second));
    ASSERT_TRUE(Enabled("actCloseCustomPages"));
    rig_.Notifier.AnswerNext(TBoxAnswer::No); // not saved

    main.Action("actCloseCustomPages")->trigger();

    EXPECT_EQ(Texts().size(), 1u);
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 1);
    EXPECT_EQ(test::CustomTree(main)->topLevelItem(0), first);
    EXPECT_EQ(test::CustomTree(main)->currentItem(), first);
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(test::PackageTree(main)->selectedItems().isEmpty());
    EXPECT_EQ(main.PageTrees().CurrentPage(), PageOf(first));
    EXPECT_TRUE(main.CustomSets().CloseLinkedCustomPages(a, false));
}

// Closing the set on show puts the connection's package page on show as choosing it does: no
// design grid over it, design mode not shown and its command not available there.
TEST_F(CustomSets, ClosingTheSetOnShowLeavesThePackagePageWithoutTheDesignGrid) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    QTreeWidgetItem* root = NewSetShowing("Sales", a);
    main.CustomSets().DropModifiedMark(root); // nothing to offer
    ASSERT_TRUE(main.Design().DesignModeShown());
    ASSERT_TRUE(test::Canvas(main)->ShowSnapPoints());

    main.CustomSets().actCloseCustomPagesExecute();
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 0);
    (void)root;
    ASSERT_NE(main.PageTrees().CurrentPage(), nullptr);
    EXPECT_FALSE(main.PageTrees().CurrentPage()->IsCustom);
    EXPECT_FALSE(test::Canvas(main)->ShowSnapPoints()) << "the grid's dots stay over the package page";
    EXPECT_FALSE(main.Design().DesignModeShown());
    EXPECT_FALSE(Enabled("actDesignMode"));
    const bool tickAfterClose = main.Action("actDesignMode")->isChecked();

    // Choosing the same page by hand gives the same state.
    QTreeWidgetItem* shown = test::PackageTree(main)->currentItem();
    ASSERT_NE(shown, nullptr);
    test::PackageTree(main)->clearSelection();
    test::PackageTree(main)->setCurrentItem(shown);
    main.PageTrees().tvTemplatesAfterSelectionChange();
    EXPECT_FALSE(test::Canvas(main)->ShowSnapPoints());
    EXPECT_EQ(main.Action("actDesignMode")->isChecked(), tickAfterClose);
    EXPECT_FALSE(Enabled("actDesignMode"));
}

// What the user sees of the package page that comes back: no dot of the design grid, neither on
// the page nor in the widgets drawn over their copy of it (a panel and a text, as the overview
// has), after a set built in design mode, saved and closed, and again after it is opened,
// shown and left for the package page.
TEST_F(CustomSets, ThePackagePageComesBackWithoutTheGridsDotsInItsWidgets) {
    StartConnected({"A"});
    // Dots of a colour nothing else on the page has: the default silver is also the colour of
    // a text that waits for its first value ("Initializing...").
    TSettings settings = GetSettings();
    settings.SnapPointsColor = 0xFF00FF;
    SetSettings(settings);
    TfrmMain& main = Main();
    ASSERT_TRUE(rig_.ShowMain());
    TLiveConnection& a = *FindLiveConnection("A");
    TVirtualTemplate* package = main.PageTrees().CurrentPage();
    ASSERT_NE(package, nullptr);
    ASSERT_FALSE(package->IsCustom);
    {
        std::optional<TPauseHolds> holds = PauseAndWait({&a});
        const struct {
            TComponentKind Kind;
            double Left, Top, Right, Bottom;
        } kinds[] = {{ckPanel, 0.01, 0.01, 0.49, 0.49}, {ckText, 0.05, 0.1, 0.45, 0.3}};
        for (const auto& k : kinds) {
            TComponentHolder& component = package->AddComponent();
            component.SetKind(k.Kind);
            component.Left = k.Left, component.Top = k.Top, component.Right = k.Right, component.Bottom = k.Bottom;
            if (k.Kind == ckText) {
                MainWindowRig::ShowLoad(component, a, "TestDatasource").Thresholds.Add(false, 1, 0);
                component.RegisterMetrics(true);
            }
        }
    }
    main.PageTrees().tvTemplatesAfterSelectionChange(); // shown again with its new widgets
    const QRgb dot = Color32(GetSettings().SnapPointsColor) & 0xFFFFFF;
    auto dotsOnShow = [&] {
        QApplication::processEvents();
        const QImage picture = test::Canvas(main)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dots = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                dots += (picture.pixel(x, y) & 0xFFFFFF) == dot;
        return dots;
    };
    ASSERT_EQ(dotsOnShow(), 0);

    QTreeWidgetItem* root = NewSetShowing("Sales", a);
    ASSERT_TRUE(test::Canvas(main)->ShowSnapPoints());
    ASSERT_GT(dotsOnShow(), 0) << "the grid is drawn in design mode";
    const std::string file = Dir("Custom Pages") + "/Sales.pag";
    AnswerFileDialog("sdPages", file);
    main.CustomSets().actSaveCustomPagesExecute();
    ASSERT_TRUE(fs::exists(file));
    ASSERT_FALSE(Marked(root));
    main.CustomSets().actCloseCustomPagesExecute();
    ASSERT_EQ(main.PageTrees().CurrentPage(), package);
    EXPECT_EQ(dotsOnShow(), 0) << "the package page comes back under the grid's dots";

    Open(file);
    ASSERT_TRUE(main.PageTrees().CurrentPage() && main.PageTrees().CurrentPage()->IsCustom);
    ASSERT_GT(dotsOnShow(), 0);
    test::CustomTree(main)->clearSelection();
    test::PackageTree(main)->setCurrentItem(package->TreeItem);
    package->TreeItem->setSelected(true);
    main.PageTrees().tvTemplatesAfterSelectionChange();
    ASSERT_EQ(main.PageTrees().CurrentPage(), package);
    EXPECT_EQ(dotsOnShow(), 0) << "a package page chosen after the set shows the grid's dots";
}

// Save of a new set asks for its file; Close of an unmarked set asks nothing; Open (the dialog
// starting in the program's "Custom Pages" folder) brings pages, component and connection
// back, refreshes it through the connection's thread and selects it; Save As a second file
// writes the same bytes.
TEST_F(CustomSets, SavedSetClosesAndOpensAgainAsItWas) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    QTreeWidgetItem* root = NewSetShowing("Sales", a);
    auto* child = new QTreeWidgetItem(root);
    child->setText(0, "Detail");
    main.PageTrees().CreatePage(child, true);
    const std::string first = Dir("sets") + "/first.pag";

    QString title, suffix;
    QStringList filters;
    bool nonNative = false;
    AnswerFileDialog("sdPages", first, [&] {
        title = FileDialog("sdPages")->windowTitle();
        filters = FileDialog("sdPages")->nameFilters();
        suffix = FileDialog("sdPages")->defaultSuffix();
        nonNative = FileDialog("sdPages")->testOption(QFileDialog::DontUseNativeDialog);
    });
    main.CustomSets().actSaveCustomPagesExecute();

    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    ASSERT_TRUE(fs::exists(first));
    EXPECT_EQ(main.CustomSets().OpenCustomPageSets().at(0).FileName, first);
    EXPECT_FALSE(Marked(root));
    EXPECT_EQ(title, "Save Custom Pages");
    EXPECT_EQ(filters, QStringList{"Zentharion Pages File (*.pag)"});
    EXPECT_EQ(suffix, "pag");
    EXPECT_TRUE(nonNative);
    EXPECT_EQ(FileDialog("sdPages"), nullptr) << "the dialog is freed when it closes";

    main.CustomSets().actCloseCustomPagesExecute();
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(test::CustomTree(main)->topLevelItemCount(), 0);
    EXPECT_TRUE(main.CustomSets().OpenCustomPageSets().empty());
    for (const auto& page : test::Canvas(main)->Pages)
        EXPECT_FALSE(page->IsCustom);
    EXPECT_FALSE(main.PageTrees().CurrentPage() && main.PageTrees().CurrentPage()->IsCustom);

    const std::string offered = Dir("Custom Pages");
    std::string startedIn;
    AnswerFileDialog("odPages", first, [&] {
        startedIn = FileDialog("odPages")->directory().absolutePath().toStdString();
        title = FileDialog("odPages")->windowTitle();
    });
    const auto refreshes = ds_->Count("RefreshMetrics", "A");
    main.Action("actOpenCustomPages")->trigger();
    ASSERT_TRUE(MainWindowRig::Pump([&] { return main.ConnectionScreenState() != csLoadingPages; }));

    EXPECT_EQ(startedIn, fs::canonical(offered).string());
    EXPECT_EQ(title, "Open Custom Pages");
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 1);
    QTreeWidgetItem* opened = test::CustomTree(main)->topLevelItem(0);
    EXPECT_EQ(opened->text(0).toStdString(), "Sales");
    ASSERT_EQ(opened->childCount(), 1);
    EXPECT_EQ(opened->child(0)->text(0).toStdString(), "Detail");
    EXPECT_EQ(main.CustomSets().OpenCustomPageSets().at(0).FileName, first);
    EXPECT_FALSE(Marked(opened));
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);
    EXPECT_EQ(test::CustomTree(main)->currentItem(), opened);
    EXPECT_TRUE(opened->isSelected());
    for (QTreeWidgetItem* item : {opened, opened->child(0)}) {
        TVirtualTemplate* page = PageOf(item);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsCustom);
        EXPECT_EQ(page->CustomSetRoot, opened);
    }
    TVirtualTemplate& page = *PageOf(opened);
    ASSERT_EQ(page.Components.size(), 1u);
    const TComponentHolder& component = *page.Components.front();
    EXPECT_EQ(component.LiveConnection, &a);
    EXPECT_EQ(component.ID, "Sales-text");
    EXPECT_EQ(component.Right, 0.5);
    // Its first values came through the connection's refresh request: the two readings the
    // catalogue asks of a metric just opened.
    EXPECT_EQ(ds_->Count("RefreshMetrics", "A"), refreshes + 2);
    ExpectEveryThreadCycling();

    const std::string second = Dir("sets") + "/second.pag";
    AnswerFileDialog("sdPages", second);
    main.CustomSets().actSaveCustomPagesAsExecute();
    EXPECT_EQ(main.CustomSets().OpenCustomPageSets().at(0).FileName, second);
    std::string xmlOne, xmlTwo;
    ASSERT_TRUE(ReadPagesFileXml(first, xmlOne));
    ASSERT_TRUE(ReadPagesFileXml(second, xmlTwo));
    EXPECT_EQ(xmlOne, xmlTwo);
    std::string one, two;
    ASSERT_TRUE(ReadFileBytes(first, one, nullptr));
    ASSERT_TRUE(ReadFileBytes(second, two, nullptr));
    EXPECT_EQ(one, two);
    EXPECT_TRUE(main.CustomSets().CloseLinkedCustomPages(a, false));
}

// Every kind made by a click in design mode, each metric-showing one bound to Load, goes
// through Save As, Close and Open with its kind and page fractions, gets its values through the
// opening's refresh, and a second Save As writes the same bytes.
TEST_F(CustomSets, EveryKindMadeByAClickComesBackFromItsFile) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    main.CustomSets().actNewCustomPagesSetExecute();
    QTreeWidgetItem* root = test::CustomTree(main)->currentItem();
    TVirtualTemplate& page = *PageOf(root);
    ASSERT_TRUE(main.Action("actDesignMode")->isChecked());
    const char* commands[] = {"actNewChart", "actNewGrid", "actNewText", "actNewList", "actNewContainer",
                              "actNewGauge", "actNewNeedleGauge", "actNewSpinner", "actNewBouncer",
                              "actNewLabel", "actNewPanel"};
    struct TMade {
        TComponentKind Kind;
        double Left, Top, Right, Bottom;
    };
    std::vector<TMade> made;
    for (size_t i = 0; i < std::size(commands); ++i) {
        main.UpdateActions();
        ASSERT_TRUE(main.Action(commands[i])->isEnabled()) << commands[i];
        main.Action(commands[i])->trigger();
        main.PageMouseDown(int(Qt::LeftButton), 0, 37 + 53 * int(i), 29 + 41 * int(i));
        ASSERT_EQ(page.Components.size(), i + 1) << commands[i];
        const TComponentHolder& component = *page.Components.back();
        EXPECT_EQ(component.Kind, NewCommandKind(commands[i]));
        made.push_back({component.Kind, component.Left, component.Top, component.Right, component.Bottom});
    }
    {
        std::optional<TPauseHolds> holds = PauseAndWait({&a});
        ASSERT_TRUE(holds);
        for (const auto& owned : page.Components) {
            TComponentHolder& component = *owned;
            if (component.IsDecoration())
                continue;
            TMetric& metric = MainWindowRig::ShowLoad(component, a, "TestDatasource");
            metric.MaxAuto = true;
            metric.Thresholds.Add(true, 1, 0);
            component.RegisterMetrics(true);
        }
    }
    const std::string first = Dir("sets") + "/kinds.pag";
    AnswerFileDialog("sdPages", first);
    main.CustomSets().actSaveCustomPagesAsExecute();
    ASSERT_TRUE(fs::exists(first));
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    main.CustomSets().actCloseCustomPagesExecute();
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 0);

    ds_->Script("value * = 63");
    Open(first);
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 1);
    TVirtualTemplate& opened = *PageOf(test::CustomTree(main)->topLevelItem(0));
    ASSERT_EQ(opened.Components.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        const TComponentHolder& component = *opened.Components[i];
        SCOPED_TRACE(commands[i]);
        EXPECT_EQ(component.Kind, made[i].Kind);
        EXPECT_NEAR(component.Left, made[i].Left, 1e-12);
        EXPECT_NEAR(component.Top, made[i].Top, 1e-12);
        EXPECT_NEAR(component.Right, made[i].Right, 1e-12);
        EXPECT_NEAR(component.Bottom, made[i].Bottom, 1e-12);
        if (component.IsDecoration())
            continue;
        EXPECT_EQ(component.LiveConnection, &a);
        ASSERT_EQ(component.Metrics->Count(), 1);
        const TMetric& metric = *component.Metrics->Get(0);
        EXPECT_TRUE(MainWindowRig::Pump([&] { return metric.HasValue; }));
        EXPECT_EQ(metric.History.GetValue().toDouble(), 63);
    }

    const std::string second = Dir("sets") + "/kinds-again.pag";
    AnswerFileDialog("sdPages", second);
    main.CustomSets().actSaveCustomPagesAsExecute();
    std::string one, two;
    ASSERT_TRUE(ReadFileBytes(first, one, nullptr));
    ASSERT_TRUE(ReadFileBytes(second, two, nullptr));
    EXPECT_EQ(one, two);
    EXPECT_TRUE(main.CustomSets().CloseLinkedCustomPages(a, false));
}

// The same file once more, by its name, through a link or a detour, is refused; so is Save As
// onto another open set's file.
TEST_F(CustomSets, AnOpenSetsFileIsNotOpenedOrWrittenASecondTime) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    const std::string file = Dir("sets") + "/set.pag";
    QTreeWidgetItem* root = NewSetShowing("Set", a);
    AnswerFileDialog("sdPages", file);
    main.CustomSets().actSaveCustomPagesExecute();
    ASSERT_TRUE(fs::exists(file));
    fs::create_symlink(file, Dir("links") + "/link.pag");

    for (const std::string& again : {file, rig_.Folder.File("links/link.pag"), Dir("sets/sub") + "/../set.pag"}) {
        SCOPED_TRACE(again);
        rig_.Notifier.Clear();
        Open(again);
        EXPECT_EQ(Texts(), std::vector<std::string>{"This custom pages set is already open."});
        EXPECT_EQ(test::CustomTree(main)->topLevelItemCount(), 1);
        EXPECT_EQ(main.ConnectionScreenState(), csHidden);
    }

    rig_.Notifier.Clear();
    QTreeWidgetItem* other = NewSetShowing("Other", a);
    AnswerFileDialog("sdPages", file);
    main.CustomSets().actSaveCustomPagesAsExecute();
    EXPECT_EQ(Texts(), std::vector<std::string>{"This custom pages set is already open."});
    EXPECT_EQ(main.CustomSets().FindOpenCustomPageSet(other)->FileName, "");
    EXPECT_TRUE(Marked(other));
    EXPECT_FALSE(Marked(root));
    EXPECT_TRUE(main.CustomSets().CloseLinkedCustomPages(a, false));
}

// A file that cannot be taken leaves nothing of it in tree or canvas, brings the screen back and
// holds no thread.
TEST_F(CustomSets, BadFilesLeaveNothingAndEveryThreadRuns) {
    StartConnected({"A", "B"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    const std::string good = Dir("sets") + "/good.pag";
    NewSetShowing("Set", a);
    AnswerFileDialog("sdPages", good);
    main.CustomSets().actSaveCustomPagesExecute();
    ASSERT_TRUE(main.CustomSets().CloseLinkedCustomPages(a, false));
    std::string xml;
    ASSERT_TRUE(ReadPagesFileXml(good, xml));
    std::string enciphered;
    ASSERT_TRUE(ReadFileBytes(good, enciphered, nullptr));

    struct Case {
        std::string Name;
        std::string Bytes;
        std::string Message;
        bool BadCopy;
    };
    std::string offByOne = enciphered;
    const size_t lineEnd = offByOne.find("\r\n");
    ASSERT_NE(lineEnd, std::string::npos);
    offByOne[lineEnd - 1] = char(offByOne[lineEnd - 1] == '0' ? '1' : offByOne[lineEnd - 1] - 1);
    const auto changed = [&xml](const std::string& from, const std::string& to) {
        std::string text = xml;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return PagesFileText(at == std::string::npos ? text : text.replace(at, from.size(), to));
    };
    std::string nested;
    for (int i = 0; i < 5000; ++i)
        nested += "<TEMPLATE NAME=\"N\">";
    for (int i = 0; i < 5000; ++i)
        nested += "</TEMPLATE>";
    // The sentence first, then the file and what the reader refused in it.
    const std::string invalid = "The custom pages set you have loaded is incompatible or invalid.\r\n\r\n\"@\": ";
    const std::string damaged = "Could not read pages file.\r\n\r\n\"@\": its enciphered text is damaged (the "
                                "checksum or the cipher text does not match).\r\nA copy of it was kept as \"@.bad\".";
    const std::vector<Case> cases{
        // The page was on the canvas with a freed tree item when its options failed.
        {"page option unreadable", changed(" PAGE-SELECTABLE=\"True\"", " PAGE-SELECTABLE=\"Maybe\""),
         invalid + "\"Maybe\" is not a valid Boolean (PAGE-SELECTABLE).", false},
        {"checksum off by one", offByOne, damaged, true},
        {"component without its left edge", changed(" LEFT=\"", " WIDTH=\""),
         invalid + "Attribute LEFT missing from element TEXT.", false},
        {"component far off the page", changed(" LEFT=\"", " LEFT=\"-40"),
         invalid + "\"-400.125\" is outside the page (LEFT).", false},
        {"component at 7 pages", changed(" LEFT=\"", " LEFT=\"7"), invalid + "\"70.125\" is outside the page (LEFT).",
         false},
        {"component without DATA", changed("<DATA ", "<NODATA "), invalid + "A TEXT component has no DATA element.",
         false},
        {"pages nested 5 000 deep", changed("</TEMPLATE>", nested + "</TEMPLATE>"),
         invalid + "Pages are nested more than 64 levels deep.", false},
        {"no page", PagesFileText("<TEMPLATES/>"), invalid + "The pages file holds no TEMPLATE.", false},
        {"text height far past the dialog's 99", changed(" TEXT-HEIGHT=\"", " TEXT-HEIGHT=\"100000"),
         invalid + "ReadTextProperties: Attribute TEXT-HEIGHT has an invalid value \"10000012\" (a whole number from 1 "
                   "to 99).",
         false},
        // Not a pages file at all: refused without a copy.
        {"a picture", std::string("\x89PNG\r\n\x1a\n") + std::string(2000, '\x07'),
         "Could not read pages file.\r\n\r\n\"@\": its XML cannot be read at character *", false},
    };
    const size_t pages = test::Canvas(main)->Pages.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A folder each: the dialog sees no other case's file or kept copy.
        const std::string file = Dir("bad/" + std::to_string(&c - cases.data())) + "/set.pag";
        ASSERT_TRUE(WriteFileAtomic(file, c.Bytes, nullptr));
        rig_.Notifier.Clear();
        OpenThroughDialog(file);
        std::string message = c.Message;
        for (size_t at; (at = message.find('@')) != std::string::npos;)
            message.replace(at, 1, file);
        if (message.ends_with('*')) { // the parser's own words follow
            ASSERT_EQ(Texts().size(), 1u);
            EXPECT_EQ(Texts()[0].rfind(message.substr(0, message.size() - 1), 0), 0u) << Texts()[0];
        } else {
            EXPECT_EQ(Texts(), std::vector<std::string>{message});
        }
        EXPECT_EQ(fs::exists(file + ".bad"), c.BadCopy);
        EXPECT_EQ(test::CustomTree(main)->topLevelItemCount(), 0);
        EXPECT_TRUE(main.CustomSets().OpenCustomPageSets().empty());
        EXPECT_EQ(test::Canvas(main)->Pages.size(), pages);
        EXPECT_EQ(main.ConnectionScreenState(), csHidden);
        ExpectEveryThreadCycling();
    }
}

// A file larger than any set (a 300 MB log picked by mistake) is refused before it is read: one
// box, no copy of it beside it, the window as it was.
TEST_F(CustomSets, AFileLargerThanAnySetIsRefusedUnreadAndNotCopied) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    const std::string file = Dir("large") + "/huge.pag";
    {
        std::ofstream out(file, std::ios::binary);
        out << "<TEMPLATES><TEMPLATE NAME=\"Huge\">";
    }
    fs::resize_file(file, MaxPagesFileSize() + 1); // the rest a hole: nothing written
    const size_t pages = test::Canvas(main)->Pages.size();
    OpenThroughDialog(file);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Could not read pages file.\r\n\r\n\"" + file +
                                                "\": it is larger than 16 MB, more than any pages set holds."});
    EXPECT_FALSE(fs::exists(file + ".bad"));
    EXPECT_EQ(test::CustomTree(main)->topLevelItemCount(), 0);
    EXPECT_EQ(test::Canvas(main)->Pages.size(), pages);
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);
    ExpectEveryThreadCycling();
}

// A save cut off outside the program folder leaves "<set>.pag.tmp-<pid>-<n>" there; the folder of
// each save is kept, and a start removes such files there whose writer is gone, and nothing else.
TEST_F(CustomSets, TempFilesOfASaveCutOffElsewhereGoAtTheNextStart) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    const std::string folder = Dir("elsewhere/sets");
    NewSetShowing("Set", a);
    AnswerFileDialog("sdPages", folder + "/set.pag");
    main.CustomSets().actSaveCustomPagesExecute();
    ASSERT_TRUE(fs::exists(folder + "/set.pag"));

    const pid_t child = ::fork(); // a writer that is gone
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string stale = folder + "/set.pag.tmp-" + dead + "-3";
    const std::vector<std::string> kept = {
        folder + "/set.pag.tmp-1-3",                             // its writer runs
        folder + "/set.pag.tmp-" + std::to_string(::getpid()) + "-9", // this process's own
        folder + "/notes.txt.tmp-" + dead + "-3",                // not a set's
        folder + "/set.pag",
    };
    for (const std::string& name : {stale, kept[0], kept[1], kept[2]})
        ASSERT_TRUE(WriteFileAtomic(name, "<TEMPLATES>", nullptr)) << name;
    EXPECT_EQ(RemoveStaleCustomSetTemps(), 1);
    EXPECT_FALSE(fs::exists(stale));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(name)) << name;
}

// Every file the program saves, each with a fifo, a folder or a link in its place: nothing
// waits on a fifo, a target that is not a regular file is never written, and a link is followed
// only when it is the user's own in a folder no other user may write; otherwise the save is
// refused with a box (or a reason) naming the file, and nothing outside is touched. The history
// tells its refusal in one box, however many flushes it refuses.
TEST_F(CustomSets, EveryWriterRefusesWhatItMustNotWriteAndFollowsOnlyTheUsersOwnLinks) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    const std::string outside = Dir("outside") + "/file.txt";
    // Two sets, saved once where the rows put their targets.
    const std::string inside = Dir("Custom Pages") + "/in.pag", elsewhere = Dir("elsewhere") + "/out.pag";
    std::map<std::string, QTreeWidgetItem*> sets;
    for (const std::string& file : {inside, elsewhere}) {
        sets[file] = NewSetShowing(fs::path(file).stem().string(), a);
        AnswerFileDialog("sdPages", file);
        main.CustomSets().actSaveCustomPagesExecute();
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
    }
    const auto saveSet = [&](const std::string& file) {
        return [&, file] {
            QTreeWidget* tree = test::CustomTree(main);
            tree->clearSelection();
            tree->setCurrentItem(sets[file]);
            sets[file]->setSelected(true);
            main.MarkCustomPagesModified(*PageOf(sets[file]));
            main.CustomSets().actSaveCustomPagesExecute();
        };
    };
    THistorySetup setup;
    setup.LogGeneralError = [](const std::string&, const std::string&) {};
    THistoryData text("Text", setup), archive("Archive", setup);
    const double now = 46000;
    std::string error;
    struct Writer {
        const char* Name;
        std::string File;
        std::function<void()> Write; // its box to the notifier, or its reason to error
        bool Twice = false;          // a second write tells nothing more
        test::TWriterKind Kind = test::TWriterKind::Replaces;
    };
    const Writer writers[] = {
        {"a custom set in the program folder", inside, saveSet(inside)},
        {"a custom set elsewhere", elsewhere, saveSet(elsewhere)},
        {"the folders of saved sets", AppFolder() + "CustomSetFolders.txt", saveSet(inside)},
        {"the alarms", AppFolder() + "Alarms.dat",
         [&] {
             try {
                 main.AlarmsView()->Alarms().Save(AppFolder() + "Alarms.dat");
             } catch (const std::exception& e) {
                 error = e.what();
             }
         }},
        {"a thresholds file", ThresholdsFileName("A"),
         [&] {
             const TComponentReadGuard underLock = [](const TComponentHolder& held, const std::function<void()>& read) {
                 WithHolderLock(const_cast<TComponentHolder&>(held), read);
             };
             if (!SaveThresholdOverrides(a, &error, underLock))
                 error = "\"" + ThresholdsFileName("A") + "\": " + error; // the window's box names it
         }},
        {"the history text", text.TmpFileName(),
         [&] {
             text.Add(1, false, 2.5, 0, now);
             text.Flush();
         },
         true, test::TWriterKind::ChangesInPlace},
        {"the history archive", archive.DatFileName(),
         [&] { // past the roll-over size at once
             archive.Add(99, true, QString(2100 * 1024, QChar(u'f')), 0, now);
             archive.Flush();
         },
         true, test::TWriterKind::ChangesInPlace}, // each roll-over after the first adds an entry
    };
    for (const Writer& w : writers) {
        fs::create_directories(fs::path(w.File).parent_path());
        for (const test::TWriteTarget& target : test::WriteTargets) {
            SCOPED_TRACE(std::string(w.Name) + " with " + target.Name + " in its place");
            rig_.Notifier.Clear();
            error.clear();
            {
                const test::TPlacedTarget placed(w.File, target.Kind, outside);
                if (!placed.Skip().empty()) {
                    std::cout << "skipped: " << w.Name << ", " << target.Name << ": " << placed.Skip() << "\n";
                    continue;
                }
                ASSERT_TRUE(placed.Run(w.Write)); // else held by the fifo until the watchdog read it
                std::vector<std::string> told = Texts();
                if (!error.empty())
                    told.push_back(error);
                const test::TTargetOutcome outcome = placed.Outcome(w.Kind);
                if (outcome != test::TTargetOutcome::Refused) {
                    EXPECT_EQ(told, std::vector<std::string>{});
                    if (outcome == test::TTargetOutcome::Followed)
                        placed.ExpectFollowed();
                    else
                        placed.ExpectReplacedByOwn();
                    continue;
                }
                ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
                EXPECT_NE(told[0].find("\"" + w.File + "\""), std::string::npos) << told[0];
                placed.ExpectUntouched();
                if (!w.Twice)
                    continue;
                rig_.Notifier.Clear();
                ASSERT_TRUE(placed.Run(w.Write));
                EXPECT_EQ(Texts(), std::vector<std::string>{});
                placed.ExpectUntouched();
            }
            w.Write(); // the file back, the run of failures over
        }
    }
}

// The list of folders sets were saved in is the program's own note: on a full disk the first
// save of a set into the program's "Custom Pages" folder gives one box, naming the set's file,
// not first one about a file the user did not ask to save.
TEST_F(CustomSets, ASaveOnAFullDiskGivesOneBoxNamingTheSet) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    NewSetShowing("Full", a);
    const std::string file = AppFolder() + "Custom Pages/full.pag";
    AnswerFileDialog("sdPages", file);
    {
        // The refresh thread parked: nothing but the save meets the full disk.
        std::optional<TPauseHolds> holds = PauseAndWait({&a});
        ASSERT_TRUE(holds);
        test::TFullDisk full;
        main.CustomSets().actSaveCustomPagesExecute();
    }
    EXPECT_EQ(Texts(), std::vector<std::string>{CannotSavePagesMessage(file, "File too large")});
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(main.CustomSets().OpenCustomPageSets().at(0).FileName, "");
}

// The start makes the program's "Custom Pages" folder, where sets are kept unless the user
// chooses another: the first save and the first open of the run start there.
TEST_F(CustomSets, BothDialogsStartInTheCustomPagesFolderTheStartMade) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    const std::string folder = AppFolder() + "Custom Pages";
    ASSERT_TRUE(fs::is_directory(folder));
    NewSetShowing("First", *FindLiveConnection("A"));
    std::string saveStartedIn, openStartedIn;
    AnswerFileDialog("sdPages", "", [&] {
        saveStartedIn = FileDialog("sdPages")->directory().absolutePath().toStdString();
    });
    main.CustomSets().actSaveCustomPagesExecute();
    AnswerFileDialog("odPages", "", [&] {
        openStartedIn = FileDialog("odPages")->directory().absolutePath().toStdString();
    });
    main.Action("actOpenCustomPages")->trigger();
    EXPECT_EQ(saveStartedIn, fs::canonical(folder).string());
    EXPECT_EQ(openStartedIn, fs::canonical(folder).string());
    EXPECT_EQ(Texts(), std::vector<std::string>{});
}

// A connection the set names that is not live: Yes and a pick of a live one of the package
// opens the set on it; No opens nothing.
TEST_F(CustomSets, ASetOfAConnectionNotLiveOpensOnlyOnTheOnePicked) {
    StartConnected({"A", "B"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    TLiveConnection& b = *FindLiveConnection("B");
    const std::string file = Dir("sets") + "/set.pag";
    NewSetShowing("Set", a);
    AnswerFileDialog("sdPages", file);
    main.CustomSets().actSaveCustomPagesExecute();
    ASSERT_TRUE(main.CustomSets().CloseLinkedCustomPages(a, false));
    std::string xml;
    ASSERT_TRUE(ReadPagesFileXml(file, xml));
    const std::string gone = Dir("sets") + "/gone.pag";
    const size_t at = xml.find("CONNECTION=\"A\"");
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(WriteFileAtomic(gone, PagesFileText(xml.replace(at, 14, "CONNECTION=\"Gone\"")), nullptr));
    const std::string question = SwapQuestionText("Gone", "Test");

    rig_.Notifier.AnswerNext(TBoxAnswer::No);
    OpenThroughDialog(gone);
    EXPECT_EQ(Texts(), (std::vector<std::string>{question, "The custom pages set will not be opened."}));
    EXPECT_EQ(test::CustomTree(main)->topLevelItemCount(), 0);
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);

    rig_.Notifier.Clear();
    std::vector<std::string> offered;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* swap = dynamic_cast<TfrmSwapConnection*>(QApplication::activeModalWidget());
        if (!swap || swap->lbConnections->count() == 0)
            return;
        for (int i = 0; i < swap->lbConnections->count(); ++i)
            offered.push_back(swap->lbConnections->item(i)->text().toStdString());
        swap->lbConnections->setCurrentRow(1);
        swap->btnOK->click();
    });
    pick.start(10);
    OpenThroughDialog(gone);
    pick.stop();
    EXPECT_EQ(Texts(), std::vector<std::string>{question});
    EXPECT_EQ(offered, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 1);
    TVirtualTemplate& page = *PageOf(test::CustomTree(main)->topLevelItem(0));
    ASSERT_EQ(page.Components.size(), 1u);
    EXPECT_EQ(page.Components.front()->LiveConnection, &b);
    ExpectEveryThreadCycling();
    EXPECT_TRUE(main.CustomSets().CloseLinkedCustomPages(b, false));
}

// A set of decorations only asks no thread for values: it is selected at once, the screen goes
// and no connection stays paused.
TEST_F(CustomSets, ASetOfLabelsOnlyIsSelectedAtOnce) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    const std::string file = Dir("sets") + "/labels.pag";
    ASSERT_TRUE(WriteFileAtomic(file,
                                PagesFileText("<TEMPLATES>\r\n  <TEMPLATE NAME=\"Labels\" ID=\"P\">\r\n"
                                              "    <LABEL LEFT=\"0\" TOP=\"0\" RIGHT=\"1\" BOTTOM=\"1\" />\r\n"
                                              "  </TEMPLATE>\r\n</TEMPLATES>\r\n"),
                                nullptr));
    Open(file);
    EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 1);
    EXPECT_EQ(test::CustomTree(main)->currentItem(), test::CustomTree(main)->topLevelItem(0));
    EXPECT_EQ(main.CustomSets().LoadedCustomPageSetRoot(), nullptr);
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);
    ExpectEveryThreadCycling();
}

// A set never saved: Cancel of the dialog keeps it unnamed and marked. A write that fails keeps
// set, file name and mark, and Close asks again.
TEST_F(CustomSets, NothingWrittenKeepsTheSetItsNameAndItsMark) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    TLiveConnection& a = *FindLiveConnection("A");
    QTreeWidgetItem* root = NewSetShowing("Set", a);

    AnswerFileDialog("sdPages", "");
    main.CustomSets().actSaveCustomPagesExecute();
    EXPECT_EQ(main.CustomSets().FindOpenCustomPageSet(root)->FileName, "");
    EXPECT_TRUE(Marked(root));
    EXPECT_TRUE(Texts().empty());

    const std::string file = Dir("gone") + "/set.pag";
    AnswerFileDialog("sdPages", file);
    main.CustomSets().actSaveCustomPagesExecute();
    ASSERT_FALSE(Marked(root));
    main.MarkCustomPagesModified(*PageOf(root));
    fs::remove_all(rig_.Folder.File("gone"));

    main.CustomSets().actSaveCustomPagesExecute();
    const std::string failed = "Cannot save \"" + file + "\".\r\n\r\nNo such file or directory.";
    EXPECT_EQ(Texts(), std::vector<std::string>{failed});
    EXPECT_EQ(main.CustomSets().FindOpenCustomPageSet(root)->FileName, file);
    EXPECT_TRUE(Marked(root));

    rig_.Notifier.Clear();
    main.CustomSets().actCloseCustomPagesExecute(); // Yes: the write fails again
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Save custom pages set before closing?", failed}));
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 1);
    EXPECT_TRUE(Marked(root));

    rig_.Notifier.Clear();
    rig_.Notifier.AnswerNext(TBoxAnswer::No);
    main.CustomSets().actCloseCustomPagesExecute();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Save custom pages set before closing?"});
    EXPECT_EQ(test::CustomTree(main)->topLevelItemCount(), 0);
    EXPECT_TRUE(main.CustomSets().OpenCustomPageSets().empty());
}

// Disconnecting a connection that two sets use lists both in one question: No changes nothing,
// Yes offers the marked one and closes both.
TEST_F(CustomSets, DisconnectingClosesEverySetLinkedToTheConnection) {
    StartConnected({"Srv", "Other"});
    TfrmMain& main = Main();
    TLiveConnection& srv = *FindLiveConnection("Srv");
    TLiveConnection& other = *FindLiveConnection("Other");
    QTreeWidgetItem* a = NewSetShowing("A", srv);
    QTreeWidgetItem* b = NewSetShowing("B", srv);
    main.CustomSets().actNewCustomPagesSetExecute(); // unlinked
    NewSetShowing("C", other);
    const std::string question =
        "This connection is linked to visual components inside the\r\nfollowing custom pages:\r\n\r\n"
        "   \u00B7 A\r\n   \u00B7 B\r\n\r\nThese custom pages will be closed.\r\n\r\n"
        "Are you sure you want to disconnect?";
    // A has a file and changes since, B none.
    test::CustomTree(main)->setCurrentItem(a);
    AnswerFileDialog("sdPages", Dir("sets") + "/a.pag");
    main.CustomSets().actSaveCustomPagesAsExecute();
    ASSERT_EQ(main.CustomSets().FindOpenCustomPageSet(a)->FileName, Dir("sets") + "/a.pag");
    fs::remove(Dir("sets") + "/a.pag");
    main.MarkCustomPagesModified(*main.PageTrees().FindPageByTreeItem(a));
    main.CustomSets().DropModifiedMark(b);

    rig_.Notifier.AnswerNext(TBoxAnswer::No);
    EXPECT_FALSE(main.CustomSets().CloseLinkedCustomPages(srv, true));
    EXPECT_EQ(Texts(), std::vector<std::string>{question});
    EXPECT_EQ(test::CustomTree(main)->topLevelItemCount(), 4);

    rig_.Notifier.Clear();
    EXPECT_TRUE(main.DisconnectConnection(srv)); // Yes, and Yes to the save
    EXPECT_EQ(Texts(), (std::vector<std::string>{question, "Save \"A\" custom pages set before disconnecting?"}));
    EXPECT_TRUE(fs::exists(rig_.Folder.File("sets/a.pag")));
    EXPECT_EQ(FindLiveConnection("Srv"), nullptr);
    ASSERT_EQ(test::CustomTree(main)->topLevelItemCount(), 2);
    EXPECT_EQ(test::CustomTree(main)->topLevelItem(0)->text(0).toStdString(), "New Page");
    EXPECT_EQ(test::CustomTree(main)->topLevelItem(1)->text(0).toStdString(), "C");
    EXPECT_EQ(main.CustomSets().OpenCustomPageSets().size(), 2u);
    EXPECT_TRUE(main.CustomSets().CloseLinkedCustomPages(other, false));
}

// The program's close offers a marked set no disconnection closed; No lets it close.
TEST_F(CustomSets, ClosingTheProgramOffersAMarkedSetOfNoConnection) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    main.CustomSets().actNewCustomPagesSetExecute();
    main.MarkCustomPagesModified(*PageOf(test::CustomTree(main)->topLevelItem(0)));

    rig_.Notifier.AnswerNext(TBoxAnswer::Yes);
    rig_.Notifier.AnswerNext(TBoxAnswer::No);
    EXPECT_FALSE(main.close());
    ASSERT_TRUE(MainWindowRig::Pump([&] { return main.CloseConfirmed; }));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Disconnect all connections and close application?",
                                                 "Save \"New Page\" custom pages set before closing?"}));
}

} // namespace
} // namespace zt
