#pragma once
// The fixture of the window's feature tests: the whole console started over one scripted
// datasource "T" (every value 7) with the test pack installed as package "Windows".
#include "console/core/LiveConnection.h"
#include "console/ui/main/Main.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/ui/MainWindowRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace zt::test {

class StartedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds_.emplace(rig_.InstallDatasource("T", "value * = 7"));
        rig_.InstallPackage("Windows");
        ASSERT_TRUE(rig_.Start());
    }
    TfrmMain& Main() const { return rig_.Main(); }
    // A page of live's package on the window's canvas, freed with the connection.
    TVirtualTemplate& AddPackagePage(TLiveConnection& live) {
        auto owned = std::make_unique<TVirtualTemplate>();
        owned->LiveConnection = &live;
        TVirtualTemplate& page = test::Canvas(Main())->AddPage(std::move(owned));
        WhileParked(live, [&] { live.Pages.push_back(&page); });
        return page;
    }
    // Changes live's lists as the window does: while its refresh thread, if it has one, is parked.
    static void WhileParked(TLiveConnection& live, const std::function<void()>& change) {
        if (!live.RefreshThread) {
            change();
            return;
        }
        TPauseHold hold = live.RefreshThread->RequestPause();
        EXPECT_TRUE(MainWindowRig::Pump([&] { return live.RefreshThread->PausedOrFinished(); }));
        change();
    }

    MainWindowRig rig_;
    std::optional<TestDatasource> ds_;
};

} // namespace zt::test
