// Custom page sets through the whole console in-process (offscreen): new sets, opening, saving,
// closing, and the sets closed with a connection or offered at the program's close.
#include "console/core/LiveConnection.h"
#include "console/core/RegistrySettings.h"
#include "console/ui/Main.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/ui/MainWindowRig.h"
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>

namespace zt {
namespace {

using test::TestDatasource;

class CustomSets : public ::testing::Test {
protected:
    CustomSets() {
        ds_ = std::make_unique<TestDatasource>(rig_.InstallDatasource("TestDatasource", "value * = 5"));
        rig_.InstallPackage("Test");
        rig_.Folder.WriteFile("Packages/Test/TestPack.control", "Map=[TestDatasource]\\r\\nComputer=Server");
        ChangeSettings([](TSettings& s) {
            s.ShowConnectionsOnStartup = false;
            s.GettingStarted_Connections = false;
        });
        SaveSettings();
    }
    TfrmMain& Main() { return rig_.Main(); }
    // Starts the program and connects the names through the window.
    void StartConnected(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            ASSERT_TRUE(CreateConnectionKey(name, "Test", {"Computer=alpha"}));
        ASSERT_TRUE(rig_.Start());
        Main().ConnectTiming.ConnectCallLimit = std::chrono::seconds(20);
        if (names.empty())
            return;
        ASSERT_TRUE(Main().ConnectConnections(names));
        ASSERT_TRUE(test::MainWindowRig::Pump([&] { return Main().ConnectRun() == nullptr; }));
        ASSERT_EQ(LiveConnections().Count(), int(names.size()));
    }
    bool Enabled(const char* action) {
        Main().UpdateActions();
        return Main().Action(action)->isEnabled();
    }
    TVirtualTemplate* PageOf(const QTreeWidgetItem* item) { return Main().FindPageByTreeItem(item); }

    test::MainWindowRig rig_;
    std::unique_ptr<TestDatasource> ds_;
};

TEST_F(CustomSets, NewSetNeedsALiveConnection) {
    StartConnected({});
    EXPECT_FALSE(Enabled("actNewCustomPagesSet"));
    EXPECT_TRUE(Main().OpenCustomPageSets.empty());
}

// Each New is a set of its own: a root "New Page" selected in the custom tree, listed without a
// file, with a custom page of its own on the canvas.
TEST_F(CustomSets, NewSetIsASelectedRootListedWithoutAFile) {
    StartConnected({"A"});
    TfrmMain& main = Main();
    ASSERT_TRUE(Enabled("actNewCustomPagesSet"));
    const size_t packagePages = main.thMain->Pages.size();

    main.Action("actNewCustomPagesSet")->trigger();
    main.Action("actNewCustomPagesSet")->trigger();

    ASSERT_EQ(main.tvCustom->topLevelItemCount(), 2);
    ASSERT_EQ(main.OpenCustomPageSets.size(), 2u);
    EXPECT_EQ(main.thMain->Pages.size(), packagePages + 2);
    std::set<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QTreeWidgetItem* root = main.tvCustom->topLevelItem(i);
        EXPECT_EQ(root->text(0).toStdString(), "New Page");
        EXPECT_EQ(main.OpenCustomPageSets[i].Root, root);
        EXPECT_EQ(main.OpenCustomPageSets[i].FileName, "");
        TVirtualTemplate* page = PageOf(root);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsCustom);
        EXPECT_EQ(page->LiveConnection, nullptr);
        EXPECT_EQ(page->CustomSetRoot, root);
        EXPECT_FALSE(page->ID.empty());
        ids.insert(page->ID);
    }
    EXPECT_EQ(ids.size(), 2u);
    QTreeWidgetItem* last = main.tvCustom->topLevelItem(1);
    EXPECT_EQ(main.tvCustom->currentItem(), last);
    EXPECT_TRUE(last->isSelected());
    EXPECT_EQ(main.EditedTreeItem, last);
    EXPECT_EQ(main.LastCreatedPage, PageOf(last));
    EXPECT_TRUE(main.VisualTabShown());
}

} // namespace
} // namespace zt
