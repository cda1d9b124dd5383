// The wait box of PauseAndWaitWithBox against a refresh thread hung inside a plug-in call: the
// box comes without a parent and with Cancel, and Cancel gives the holds back.
#include "console/ui/program/PauseWaitBox.h"

#include "console/core/LiveConnection.h"
#include "console/core/RefreshThread.h"
#include "console/ui/program/PleaseWait.h"
#include "tests/support/ConnectionRig.h"
#include "tests/ui/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace zt {
namespace {

using test::ConnectionRig;

TfrmPleaseWait* ShownWaitBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<TfrmPleaseWait*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

TEST(PauseWaitBox, AThreadHungInAPluginCallGetsTheBoxAndCancelGivesTheHoldsBack) {
    ConnectionRig rig;
    test::TestDatasource ds = rig.InstallDatasource("DS", "value * = 1\nhang RefreshAll");
    rig.InstallPack("Pack");
    rig.LoadDatasources();
    TLiveConnection& live = rig.AddConnection("A", "Pack", {"DS"});
    std::string error;
    ASSERT_TRUE(live.ConnectAll(error)) << error;
    live.StartRefreshThread(rig.Clock.Timing());
    ASSERT_TRUE(rig.Pump([&] { return ds.Count("RefreshAll") == 1; })); // inside the call

    bool parentless = false, cancelOffered = false;
    QString text;
    QTimer click; // the user, once the box is up
    QObject::connect(&click, &QTimer::timeout, [&] {
        TfrmPleaseWait* box = ShownWaitBox();
        if (!box)
            return;
        click.stop();
        parentless = box->parentWidget() == nullptr;
        cancelOffered = box->btnCancel->isVisible();
        text = box->lblMessage->text();
        box->btnCancel->click();
    });
    click.start(1);

    TPauseWaitSetup setup;
    setup.BoxDelay = std::chrono::milliseconds(0);
    const std::optional<TPauseHolds> holds = PauseAndWaitWithBox({&live}, "Refreshing...", setup);
    EXPECT_FALSE(holds);
    EXPECT_TRUE(parentless);
    EXPECT_TRUE(cancelOffered);
    EXPECT_EQ(text, "Refreshing...");
    EXPECT_EQ(ShownWaitBox(), nullptr);
    EXPECT_EQ(live.RefreshThread->PauseHoldCount(), 0);

    ds.Script("value * = 1"); // released before the test ends
    EXPECT_TRUE(rig.Pump([&] { return ds.Count("RefreshAll") > 1; }));
    EXPECT_FALSE(live.RefreshThread->Paused);
}

} // namespace
} // namespace zt
