/*
 * Checks the program's information windows: the about box with its license viewer, the
 * getting-started hint window, the assistance, metric description and connection warning windows,
 * and where message boxes appear. The fake notifier and fake launcher record boxes and opened
 * links instead of showing or launching anything. The fixture saves freshly loaded settings, so
 * StoredSettings can compare the settings in force with the stored ones. The placing tests use
 * real top-level windows and drive the Qt event loop. Their checks are posted so that they run
 * inside a modal dialog's own loop.
 */
#include "console/ui/program/About.h"
#include "console/ui/program/Assistance.h"
#include "console/ui/connections/ConnectionWarning.h"
#include "console/forms/FormControls.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/program/MessageBoxNotifier.h"
#include "console/ui/metric/MetricDescription.h"
#include "console/ui/alarms/AddAlarm.h"
#include "console/ui/connections/EditRefreshInterval.h"
#include "console/ui/connections/RefreshIntervals.h"
#include "console/forms/FormPosition.h"

#include "console/core/Metrics.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

namespace zt {
namespace {

class InformationDialogs : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
    test::FakeLauncher launcher_;

    void SetUp() override {
        LoadSettings();
        // Saving right after loading makes the stored settings match the settings in force, so
        // each test starts from the same base.
        SaveSettings();
    }

    // Loading reads the stored values. Setting the saved copy back afterwards leaves the settings
    // in force as they were.
    static TSettings StoredSettings() {
        const TSettings inForce = GetSettings();
        LoadSettings();
        TSettings stored = GetSettings();
        SetSettings(inForce);
        return stored;
    }
};

// A box raised before the main window first shows (an unreadable alarms file is reported while
// the alarms view is made) once sat at the screen's top left, centred on the window's unplaced
// geometry: it stands centred on the screen. Once the window shows, a box is centred over it.
TEST_F(InformationDialogs, BoxBeforeTheMainWindowShowsIsCentredOnTheScreen) {
    QWidget main;
    main.resize(500, 300);
    main.move(250, 200);
    TMessageBoxNotifier boxes;
    // This callback tells the notifier which window to centre a box over.
    boxes.MainWindow = [&main] { return &main; };
    // ShowBox is modal and blocks. A zero-delay timer runs inside its loop, records the box's
    // frame and closes the box so that ShowBox returns.
    const auto shownAt = [&boxes] {
        QRect geometry;
        QTimer::singleShot(0, [&geometry] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            geometry = box->frameGeometry();
            box->close();
        });
        boxes.ShowBox(TBoxKind::Error, "The alarms file \"Alarms.dat\" cannot be read: Is a directory.");
        return geometry;
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect before = shownAt();
    // Allows 2 pixels for rounding when the centres are computed.
    EXPECT_LE((before.center() - screen.center()).manhattanLength(), 2)
        << before.x() << "," << before.y() << " " << before.width() << "x" << before.height();

    // Once the main window is shown, the box is centred over it instead of over the screen.
    main.show();
    const QRect over = shownAt();
    EXPECT_LE((over.center() - main.frameGeometry().center()).manhattanLength(), 2)
        << over.x() << "," << over.y() << " " << over.width() << "x" << over.height();
}

TEST_F(InformationDialogs, AboutShowsVersionLinksAndButtons) {
    ChangeSettings([](TSettings& s) { s.SupportEmail = "support@example.test"; });
    int packages = 0;
    // The callback counts clicks on the Packages button.
    TfrmAbout about([&] { ++packages; });
    about.WebSite = "https://example.test/zentharion";
    about.show();
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.JvTransparentButton1->text(), "Packages...");
    EXPECT_EQ(about.JvTransparentButton2->text(), "OK");
    const QString text = about.htmMisc->toPlainText();
    EXPECT_TRUE(text.contains("Version 3.2.1"));
    EXPECT_TRUE(text.contains("https://example.test/zentharion"));
    EXPECT_TRUE(text.contains("support@example.test"));
    EXPECT_TRUE(text.contains("license agreement."));
    // With an empty web site, nothing in the HTML contains "http". The mailto link and the license
    // link are still there.
    const std::string html = AboutHtml("3.2.1", "", "a@b.test");
    EXPECT_NE(html.find("<a href=\"mailto:a@b.test\">"), std::string::npos);
    EXPECT_NE(html.find(" <a href=\"LoadLicense\">license agreement</a>."), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);

    about.JvTransparentButton1->click();
    EXPECT_EQ(packages, 1);
    about.JvTransparentButton2->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// The two buttons sit on the black form as white captions: read as grey on grey they look
// disabled, and a user does not try them.
TEST_F(InformationDialogs, AboutButtonsReadWhiteOnTheBlackForm) {
    TfrmAbout about;
    about.show();
    for (QPushButton* button : {about.JvTransparentButton1, about.JvTransparentButton2}) {
        ASSERT_TRUE(button->isEnabled());
        // The grab renders the button. RGB32 makes the pixel values directly comparable.
        const QImage picture = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::map<QRgb, int> counts;
        int white = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                ++counts[pixel];
                white += qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240;
            }
        // The most frequent colour is taken as the button's background.
        const QRgb background =
            std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; })->first;
        // The background must be dark (grey below 48), and more than 10 near-white pixels show
        // that the caption is drawn.
        EXPECT_LT(qGray(background), 48) << button->text().toStdString() << " on " << std::hex << background;
        EXPECT_GT(white, 10) << button->text().toStdString() << ": no white caption";
    }
}

TEST_F(InformationDialogs, AboutLinksGoToTheLauncher) {
    TfrmAbout about;
    // Hot-spot clicks on links go to the launcher in order.
    about.htmMiscHotSpotClick("https://example.test/");
    about.htmMiscHotSpotClick("mailto:support@example.test");
    EXPECT_EQ(launcher_.Links(),
              (std::vector<std::string>{"https://example.test/", "mailto:support@example.test"}));
    // When the launcher fails, its failure text is shown as a box.
    launcher_.Succeed = false;
    about.htmMiscHotSpotClick("https://example.test/");
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_EQ(notifier_.Boxes()[0].Text, launcher_.FailureText);
}

TEST_F(InformationDialogs, LicenseIsShownAsPlainTextOrMissedWithAMessage) {
    TfrmAbout about;
    // With no License.txt in the program folder, an error box appears and no license window is
    // made.
    about.htmMiscHotSpotClick("LoadLicense");
    ASSERT_EQ(notifier_.Boxes().size(), 1u);
    EXPECT_EQ(notifier_.Boxes()[0].Text, "License file could not be found.");
    EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(about.frmLicense, nullptr);

    // CRLFs become LFs, and the markup stays literal, because the license is shown as plain text.
    folder_.WriteFile("License.txt", "TERMS\r\n<b>not bold</b> & more\r\n");
    about.htmMiscHotSpotClick("LoadLicense");
    ASSERT_NE(about.frmLicense, nullptr);
    EXPECT_TRUE(about.frmLicense->isVisible());
    EXPECT_EQ(about.memLicense->toPlainText(), "TERMS\n<b>not bold</b> & more\n");
    EXPECT_TRUE(about.memLicense->isReadOnly());
    // The license hot spot is handled in the about box and never reaches the launcher.
    EXPECT_TRUE(launcher_.Links().empty());
}

TEST_F(InformationDialogs, GettingStartedHintsHaveTheirTitlesSizesAndHelpLink) {
    struct Case {
        TGettingStartedHint Kind;
        const char* Title;
        int FontSize;
        const char* BodyStart;
    };
    for (const Case& c :
         {Case{ghConnections, "The Connections Window", 7, "To start monitoring, you must first"},
          Case{ghAlarms, "The Alarms Screen", 8, "This screen allows you to define custom"},
          Case{ghMetricProperties, "Metric Properties", 7, "This dialog allows you to add, edit"},
          Case{ghThresholds, "Metric Properties - Thresholds", 7, "This tab section of the dialog"}}) {
        const std::string html = GettingStartedHtml(c.Kind);
        // rfind with a start position of 0 checks that the HTML begins with the title block.
        EXPECT_EQ(html.rfind(std::string("<HTML><B>") + c.Title + "</B><BR><BR>" + c.BodyStart, 0), 0u)
            << c.Title;
        const std::string ending = "<BR><BR>Please view <A HREF=\"Help\">help</A> for more details.</HTML>";
        EXPECT_EQ(html.substr(html.size() - ending.size()), ending) << c.Title;
        EXPECT_EQ(GettingStartedFontSize(c.Kind), c.FontSize) << c.Title;
    }
    EXPECT_NE(GettingStartedHtml(ghAlarms).find("detailing the date & time, alarm priority, the "
                                                "associated connection and the alarm description."),
              std::string::npos);
}

TEST_F(InformationDialogs, GettingStartedWindowShowsTheHintAndFollowsHelp) {
    int help = 0;
    TfrmGettingStarted window([&] { ++help; });
    window.HintKind = ghAlarms;
    // Checking the box before showing does not last: showing clears it.
    window.chbNeverShowAgain->setChecked(true);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Getting Started");
    EXPECT_EQ(window.toolTip(), "Click the close button at the top-right to close this window");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.chbNeverShowAgain->text(), "Never show this again");
    EXPECT_FALSE(window.chbNeverShowAgain->isChecked());
    EXPECT_EQ(window.htmDescription->font().pointSize(), 8);
    EXPECT_TRUE(window.htmDescription->toPlainText().startsWith("The Alarms Screen"));
    window.htmDescriptionHotSpotClick("Help");
    // Only the "Help" hot spot runs the help callback. Any other hot spot is ignored and is not
    // passed to the launcher.
    window.htmDescriptionHotSpotClick("Elsewhere");
    EXPECT_EQ(help, 1);
    EXPECT_TRUE(launcher_.Links().empty());
    window.close();
}

TEST_F(InformationDialogs, NeverShowAgainSavesOnlyThatHintsSettingOnClose) {
    TfrmGettingStarted window;
    window.HintKind = ghThresholds;
    window.show();
    // The click changes the settings in force at once, but they are written to the store only when
    // the window closes.
    window.chbNeverShowAgain->click();
    EXPECT_FALSE(GetSettings().GettingStarted_Thresholds);
    EXPECT_TRUE(StoredSettings().GettingStarted_Thresholds); // not saved before closing
    window.close();
    const TSettings stored = StoredSettings();
    EXPECT_FALSE(stored.GettingStarted_Thresholds);
    EXPECT_TRUE(stored.GettingStarted_Connections);
    EXPECT_TRUE(stored.GettingStarted_Alarms);
    EXPECT_TRUE(stored.GettingStarted_MetricProperties);

    // On a second showing, clicking twice leaves the box unchecked, and that sets the setting back
    // to true.
    window.show(); // unchecking shows the hint again
    window.chbNeverShowAgain->click();
    window.chbNeverShowAgain->click();
    EXPECT_TRUE(GetSettings().GettingStarted_Thresholds);
    window.close();
}

TEST_F(InformationDialogs, ReshowHintsSetsTheSettingsAndTellsTheOwners) {
    ChangeSettings([](TSettings& s) {
        s.GettingStarted_Connections = s.GettingStarted_Alarms = false;
        s.GettingStarted_MetricProperties = s.GettingStarted_Thresholds = false;
    });
    std::vector<int> cleared;
    TfrmGettingStarted window({}, [&](TGettingStartedHint kind) { cleared.push_back(kind); });
    // With false, only the given hint's setting is reset and its owner is told. With true, all
    // four are reset and the callback runs for each of them.
    window.ReshowHints(false, ghAlarms);
    EXPECT_TRUE(GettingStartedSetting(ghAlarms));
    EXPECT_FALSE(GettingStartedSetting(ghConnections));
    EXPECT_EQ(cleared, (std::vector<int>{ghAlarms}));
    window.ReshowHints(true, ghAlarms);
    for (auto kind : {ghConnections, ghAlarms, ghMetricProperties, ghThresholds})
        EXPECT_TRUE(GettingStartedSetting(kind));
    EXPECT_EQ(cleared, (std::vector<int>{ghAlarms, 1, 2, 3, 4}));
}

// The hint goes beside the dialog it explains, inside the screen, and never over it.
TEST_F(InformationDialogs, GettingStartedGoesBesideItsDialogInsideTheScreen) {
    // A fixed screen and hint size make the expected rectangles exact.
    const QRect screen(0, 0, 1280, 1024);
    const QSize hint(213, 306);
    struct Case {
        const char* Name;
        QRect Dialog;
        QRect Expected;
    };
    // Right side: 400 + 400 = 800. Near the bottom: 900 + 306 passes 1024, so the hint is raised
    // to 1024 − 306 = 718. No room on the right: 1200 + 213 passes 1280, so 1000 − 213 = 787. Full
    // width: below, at 100 + 400 = 500. Wide and low: above, at 500 − 306 = 194. Last case: every
    // side is too small, so the hint takes the right-hand room, 1280 − 1180 = 100 pixels wide.
    const Case cases[] = {
        {"room on the right", {400, 300, 400, 300}, {800, 300, 213, 306}},
        {"near the bottom: raised into the screen", {400, 900, 400, 100}, {800, 718, 213, 306}},
        {"no room on the right: left", {1000, 100, 200, 300}, {787, 100, 213, 306}},
        {"as wide as the screen: below", {0, 100, 1280, 400}, {0, 500, 213, 306}},
        {"wide and low: above", {100, 500, 1150, 500}, {100, 194, 213, 306}},
        {"no side has room: the widest room, shrunk", {100, 100, 1080, 900}, {1180, 100, 100, 306}},
    };
    for (const Case& c : cases) {
        const QRect place = HintPlace(c.Dialog, hint, screen);
        EXPECT_EQ(place, c.Expected) << c.Name;
        // In every case the hint never overlaps the dialog and stays inside the screen.
        EXPECT_FALSE(place.intersects(c.Dialog)) << c.Name;
        EXPECT_TRUE(screen.contains(place)) << c.Name;
    }
}

// A dialog that the explained one opens (New Connection's steps, a pack's dialog) takes the hint
// beside it while it shows; when it closes the hint goes back beside the first.
TEST_F(InformationDialogs, GettingStartedFollowsTheDialogInFront) {
    QDialog subject;
    subject.resize(300, 250);
    subject.move(100, 100);
    subject.show();
    TfrmGettingStarted hint;
    hint.resize(200, 200);
    hint.ShowBeside(subject);
    const QRect screen = subject.screen()->availableGeometry();
    EXPECT_FALSE(hint.frameGeometry().intersects(subject.frameGeometry()));
    EXPECT_TRUE(screen.contains(hint.frameGeometry()));

    // A child dialog of the subject, moved to where the hint stands. Showing it must push the hint
    // away.
    QDialog step(&subject);
    step.resize(220, 120);
    // Looked at from the dialog's own loop, tick by tick, until the hint has moved away.
    bool checked = false;
    QTimer tick;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The timer fires inside step.exec(). It waits until the hint no longer overlaps the step, or
    // until 30 seconds have passed, then checks and rejects the step to end exec.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!step.isVisible())
            return;
        if (hint.frameGeometry().intersects(step.frameGeometry()) && std::chrono::steady_clock::now() < giveUp)
            return;
        EXPECT_EQ(hint.PlacedBeside(), &step);
        EXPECT_FALSE(hint.frameGeometry().intersects(step.frameGeometry()))
            << "the hint covers the dialog in front";
        EXPECT_TRUE(screen.contains(hint.frameGeometry()));
        checked = true;
        tick.stop();
        step.reject();
    });
    tick.start(10);
    step.move(subject.frameGeometry().right() + 1, 140); // where the hint was
    step.exec();
    EXPECT_TRUE(checked);
    // After the step closes, running events lets the hint move back beside the subject.
    QCoreApplication::processEvents();
    EXPECT_EQ(hint.PlacedBeside(), &subject);
    EXPECT_FALSE(hint.frameGeometry().intersects(subject.frameGeometry()));
    hint.close();
    subject.close();
}

// Runs check once the windows have settled after the dialog showed: the hint's own placing
// is posted when a window shows, and the check is posted behind it.
void AfterSettling(const std::function<void()>& check) {
    // Three nested queued posts place the check behind the events that showing a dialog posts,
    // including the hint's own placing.
    QMetaObject::invokeMethod(qApp, [check] {
        QMetaObject::invokeMethod(qApp, [check] { QMetaObject::invokeMethod(qApp, check, Qt::QueuedConnection); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void Settled() {
    // Three passes through the event queue, matching the three hops of AfterSettling.
    for (int hop = 0; hop < 3; ++hop)
        QCoreApplication::processEvents();
}

// The modal dialogs open now that the hint covers.
std::vector<std::string> CoveredDialogs(const TfrmGettingStarted& hint) {
    std::vector<std::string> covered;
    if (!hint.isVisible())
        return covered;
    // A window counts as covered when it is visible, modal, not the hint, and overlaps the hint's
    // frame. Its title names it in failure output.
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != &hint && window->isVisible() && window->isModal() &&
            window->frameGeometry().intersects(hint.frameGeometry()))
            covered.push_back(window->windowTitle().toStdString());
    return covered;
}

// Every hint, shown as its owner shows it, against every modal dialog it can meet: the alarm
// wizard, each page and action dialog it opens, the refresh intervals of the Options menu and
// a message box. The alarms view's hint is centred on the screen; the others go beside their
// own modal dialog. While a dialog is open no hint lies over it or over the dialog under it,
// and once it closes the hint is back where it was.
TEST_F(InformationDialogs, NoHintLiesOverAModalDialog) {
    TfrmAddAlarm wizard;
    wizard.setWindowTitle("Add Metric Value Alarm");
    TfrmEditRefreshInterval editor;
    TfrmRefreshIntervals intervals(editor);
    QMessageBox box(QMessageBox::Warning, "Zentharion", "All of the fields have not been entered.");
    // The wizard and every page dialog it owns as a child, then the intervals dialog, its editor
    // and a message box.
    std::vector<QDialog*> dialogs{&wizard};
    for (QDialog* page : wizard.findChildren<QDialog*>())
        dialogs.push_back(page);
    dialogs.push_back(&intervals);
    dialogs.push_back(&editor);
    dialogs.push_back(&box);
    // At least 12 dialogs, so the wizard must own at least eight page dialogs.
    ASSERT_GE(dialogs.size(), 12u);

    for (TGettingStartedHint kind : {ghConnections, ghAlarms, ghMetricProperties, ghThresholds}) {
        QDialog subject; // the Connections or the Metric Properties dialog, with room beside it
        subject.setWindowTitle("Subject");
        subject.setWindowModality(Qt::ApplicationModal);
        subject.resize(320, 300);
        TfrmGettingStarted hint;
        hint.HintKind = kind;
        // The alarms hint is centred on the screen with no subject. The others go beside an
        // application-modal subject placed near the screen's left edge.
        if (kind == ghAlarms) {
            hint.resize(300, 280);
            CenterOnScreen(&hint);
            hint.show();
        } else {
            subject.move(10, 40);
            subject.show();
            hint.resize(kind == ghConnections ? 205 : 220, kind == ghConnections ? 280 : 350);
            hint.ShowBeside(subject);
        }
        Settled();
        ASSERT_TRUE(hint.isVisible()) << kind;
        EXPECT_EQ(CoveredDialogs(hint), std::vector<std::string>()) << kind;
        // After each dialog closes, the hint must be back at exactly this frame.
        const QRect before = hint.frameGeometry();

        for (QDialog* dialog : dialogs) {
            const std::string name = std::to_string(kind) + ", " + dialog->windowTitle().toStdString();
            bool checked = false;
            // Runs inside dialog->exec() once the windows have settled, checks that nothing is
            // covered, then rejects the dialog so exec returns.
            AfterSettling([&] {
                EXPECT_TRUE(dialog->isVisible()) << name;
                EXPECT_EQ(CoveredDialogs(hint), std::vector<std::string>()) << name;
                checked = true;
                dialog->reject();
            });
            dialog->exec();
            EXPECT_TRUE(checked) << name;
            Settled();
            EXPECT_TRUE(hint.isVisible()) << name << ": the hint did not come back";
            EXPECT_EQ(hint.frameGeometry(), before) << name;
        }
        // Closed while it stands aside, it stays closed.
        AfterSettling([&] {
            hint.close();
            box.reject();
        });
        box.exec();
        Settled();
        EXPECT_FALSE(hint.Showing()) << kind;
        subject.hide();
    }
}

TEST_F(InformationDialogs, AssistanceShowsTheTipsOrSaysThereAreNone) {
    EXPECT_EQ(AssistanceHtml("% Processor Time", ""),
              "<HTML><FONT SIZE=\"4\"><B>% Processor Time</B></FONT><BR><BR>This metric has no "
              "assistance tips.</HTML>");
    // The title is escaped, but the tips go in as given, their HTML untouched.
    EXPECT_EQ(AssistanceHtml("Disk <Queue>", "Check the <PRE>disk</PRE>."),
              "<HTML><FONT SIZE=\"4\"><B>Disk &lt;Queue&gt;</B></FONT><BR><BR>When this metric "
              "alarms, you should...<BR><BR>Check the <PRE>disk</PRE>.</HTML>");

    TMetric metric; // no holder: no assistance file
    metric.DisplayName = "Free Memory";
    TfrmAssistance window;
    window.Metric = &metric;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Assistance");
    EXPECT_EQ(window.btnClose->text(), "Close");
    EXPECT_TRUE(window.btnClose->isDefault());
    EXPECT_EQ(window.minimumSize(), QSize(150, 150));
    // With no holder, the window falls back to the no-tips text under the metric's display name.
    EXPECT_EQ(window.htmAssistance->toPlainText(), "Free Memory\n\nThis metric has no assistance tips.");
    window.btnClose->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(InformationDialogs, DescriptionAndConnectionWarningWindows) {
    TfrmMetricDescription description;
    description.htmDescription->setHtml("<b>Bytes</b> read per second");
    description.show();
    EXPECT_EQ(description.windowTitle(), "Metric Description");
    EXPECT_EQ(description.btnClose->text(), "Close");
    EXPECT_TRUE(description.btnClose->isDefault());
    // The description is shown as rich text, so its plain text has no tags.
    EXPECT_EQ(description.htmDescription->toPlainText(), "Bytes read per second");
    description.btnClose->click();
    EXPECT_FALSE(description.isVisible());

    TfrmConnectionWarning warning;
    warning.memWarning->setPlainText("This metric needs the pack's service.");
    warning.show();
    EXPECT_EQ(warning.windowTitle(), "Connection Warning");
    EXPECT_EQ(warning.btnOK->text(), "OK");
    EXPECT_TRUE(warning.memWarning->isReadOnly());
    warning.btnOK->click();
    // OK accepts the warning dialog.
    EXPECT_EQ(warning.result(), QDialog::Accepted);
}

} // namespace
} // namespace zt
