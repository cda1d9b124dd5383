// The sliding alarm pop-ups, offscreen: texts queued from another thread each get a pop-up of
// their own, shown as plain text, cascading, and gone after their time; nothing shows while the
// main window closes; the time comes from PopupMessageSecs at each pop-up.
#include "console/ui/alarms/AlarmPopup.h"

#include "console/core/RegistrySettings.h"
#include "tests/support/FakeMainWindow.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace zt {
namespace {

// Serves the event loop until done() holds (false when the time ran out).
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    // The event loop runs in 20 ms slices until done() holds or the timeout (120 s by default)
    // passes.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Objects given deleteLater are deleted here as well, so a closed pop-up is really gone
        // and a QPointer to it becomes null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The program folder is built first; window_ stands in for the main window, whose IsClosing flag
// the host consults.
class AlarmPopupTest : public ::testing::Test {
protected:
    test::TempProgramFolder program_;
    test::FakeMainWindow window_;
    TAlarmPopupHost host_;
};

TEST_F(AlarmPopupTest, QueuedTextsShowAsPlainTextPopupsThatCascadeAndGo) {
    // A 60 s timeout keeps both pop-ups up while they are checked.
    host_.TimeoutMs = [] { return 60000; }; // both stay while they are looked at
    const std::string first = "Date/Time: 05/03/2024 14:07:09\r\nConnection: Server A\r\n\r\n"
                              "Metric '<b>Disk</b>/Free' was less than 10%.";
    const std::string second = "Date/Time: 05/03/2024 14:07:10\r\nConnection: Server B\r\n\r\n"
                               "Connection was lost.";
    // Queued on another thread, which is joined before the pump. The pop-ups appear only once the
    // main thread's event loop runs in ProcessUntil.
    std::thread([&] {
        AlarmActionsPortOrNull()->QueuePopup(first);
        AlarmActionsPortOrNull()->QueuePopup(second);
    }).join();
    ASSERT_TRUE(ProcessUntil([&] { return host_.Popups().size() == 2; }));

    const QList<TAlarmPopup*> popups = host_.Popups();
    EXPECT_EQ(popups[0]->Text().toStdString(),
              "Date/Time: 05/03/2024 14:07:09\nConnection: Server A\n\n"
              "Metric '<b>Disk</b>/Free' was less than 10%.");
    EXPECT_EQ(popups[1]->Text().toStdString(),
              "Date/Time: 05/03/2024 14:07:10\nConnection: Server B\n\nConnection was lost.");
    for (TAlarmPopup* popup : popups) {
        EXPECT_TRUE(popup->isVisible());
        EXPECT_TRUE(popup->isWindow());
        EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(popup->TextLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(popup->width(), 220);
    }
    // The second pop-up rests above the first at the same x, so they cascade upward.
    EXPECT_LT(popups[1]->RestingPos().y(), popups[0]->RestingPos().y()); // the second above
    EXPECT_EQ(popups[1]->RestingPos().x(), popups[0]->RestingPos().x());
}

TEST(AlarmPopupAlone, ClosesAfterItsTime) {
    // A 50 ms timeout. The QPointer becomes null only when the widget is deleted, so the wait
    // proves deletion, not just hiding.
    QPointer<TAlarmPopup> popup = new TAlarmPopup("Connection was lost.", 50);
    popup->SlideIn(QGuiApplication::primaryScreen(), 0);
    EXPECT_TRUE(popup->isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return popup.isNull(); })); // closed and deleted
}

TEST_F(AlarmPopupTest, ClickClosesThePopup) {
    int clicks = 0;
    host_.TimeoutMs = [] { return 60000; };
    host_.OnClicked = [&] { ++clicks; };
    host_.QueuePopup("Connection was restored.");
    ASSERT_TRUE(ProcessUntil([&] { return host_.Popups().size() == 1; }));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press is sent directly at local (10,10). It must report one click and then make the
    // pop-up go.
    QApplication::sendEvent(host_.Popups().at(0), &press);
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(ProcessUntil([&] { return host_.Popups().isEmpty(); }));
}

TEST_F(AlarmPopupTest, NothingShowsWhileTheMainWindowCloses) {
    window_.IsClosing = true;
    host_.QueuePopup("Connection was lost.");
    // Two rounds give the queued text every chance to show. The host still must not create a
    // pop-up while IsClosing is set, and the dropped text must not come back once the flag clears.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(host_.Popups().isEmpty());
    window_.IsClosing = false;
    host_.QueuePopup("Connection was restored.");
    ASSERT_TRUE(ProcessUntil([&] { return host_.Popups().size() == 1; }));
    EXPECT_EQ(host_.Popups().at(0)->Text(), "Connection was restored.");
}

// A change of PopupMessageSecs holds from the next pop-up on.
TEST_F(AlarmPopupTest, TimeComesFromTheSettingAtEachPopup) {
    // Each pop-up reads PopupMessageSecs when it is shown: 3 s gives 3000 ms for the first, and 7
    // s gives 7000 ms for the second.
    ChangeSettings([](TSettings& s) { s.PopupMessageSecs = 3; });
    host_.QueuePopup("one");
    ASSERT_TRUE(ProcessUntil([&] { return host_.Popups().size() == 1; }));
    ChangeSettings([](TSettings& s) { s.PopupMessageSecs = 7; });
    host_.QueuePopup("two");
    ASSERT_TRUE(ProcessUntil([&] { return host_.Popups().size() == 2; }));
    EXPECT_EQ(host_.Popups().at(0)->TimeoutMs(), 3000);
    EXPECT_EQ(host_.Popups().at(1)->TimeoutMs(), 7000);
    // Leaves the setting at 10 for whatever runs after this test.
    ChangeSettings([](TSettings& s) { s.PopupMessageSecs = 10; });
}

} // namespace
} // namespace zt
