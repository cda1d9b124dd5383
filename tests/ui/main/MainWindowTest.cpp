// The console in-process: start-up and close order, the debug switch, the first activation,
// menus and actions, and the window's drawing routines on images.
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "console/core/CrashReport.h"
#include "console/core/Datasource.h"
#include "console/core/FirstRun.h"
#include "console/core/PackageFuncts.h"
#include "console/core/Debug.h"
#include "console/core/LiveConnection.h"
#include "console/core/PauseWait.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RegistrySettings.h"
#include "console/core/ports/IGuiBridgePort.h"
#include "console/core/ports/INotifierPort.h"
#include "console/forms/FormControls.h"
#include "console/ui/alarms/AddAlarm.h"
#include "console/ui/alarms/AlarmActions.h"
#include "console/ui/alarms/ScreenAlarms.h"
#include "console/ui/connections/ConnectionDialogs.h"
#include "console/ui/history/AlarmReport.h"
#include "console/ui/history/ReportPreview.h"
#include "console/ui/program/DesktopLauncher.h"
#include "console/ui/main/FormRegistry.h"
#include "console/ui/program/GettingStarted.h"
#include "console/ui/program/InstallPackage.h"
#include "console/ui/options/InterfaceOptions.h"
#include "console/ui/main/GraphicsMisc.h"
#include "console/ui/main/Main.h"
#include "console/ui/main/MainActions.h"
#include "console/ui/main/MainImages.h"
#include "console/ui/program/PleaseWait.h"
#include "console/ui/main/Program.h"
#include "console/ui/program/UnexpectedError.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/MonStringGrid.h"
#include "console/widgets/MonTabs.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestPackage.h"
#include "tests/support/StoredConnections.h"
#include "tests/ui/MainWindowRig.h"
// Exceptions of handlers and queued jobs end in the console's own application object.
#define ZT_TEST_APPLICATION zt::TConsoleApplication
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitterHandle>
#include <QSplitter>
#include <QTableWidget>
#include <QScrollBar>
#include <QHoverEvent>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <clocale>
#include <iostream>
#include <cstdio>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zt::test {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which the
// debug-mode test relies on to mean that no log was written.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Start and close ---------------------------------------------------------------------------

TEST(MainWindow, StartAndCloseInitializeInOrderAndUninitializeInReverse) {
    // Both datasources write to one journal file, so their calls land in a single log in the order
    // they happened, and the test can compare the Initialize and Uninitialize order across the
    // two.
    MainWindowRig rig;
    const std::string journal = rig.Folder.File("journal.log");
    rig.InstallDatasource("A", "journal = " + journal);
    rig.InstallDatasource("B", "journal = " + journal);
    // A worker asking the GUI thread once step 12 is over gets false, at once.
    std::optional<bool> lateSynchronize;
    // The trace callback starts the worker and joins it on the spot, so the traced step cannot go
    // on until Synchronize returns. The empty optional limits this to the first trace of step 13,
    // and a Synchronize that waited instead of answering would stall the close here.
    rig.Options.Trace = [&](const std::string& step, const std::string&) {
        if (step == "13" && !lateSynchronize)
            std::thread([&] { lateSynchronize = GuiBridge().Synchronize([] {}); }).join();
    };
    ASSERT_TRUE(rig.Start());
    // LocksOrNull is non-null only while the started program holds its locks, and Finish must
    // release them before it returns, as the next check shows.
    EXPECT_NE(LocksOrNull(), nullptr);
    EXPECT_EQ(rig.Finish(), 0);
    EXPECT_EQ(LocksOrNull(), nullptr) << "the locks outlived the window";
    EXPECT_EQ(lateSynchronize, std::optional<bool>(false));

    // Each journal row holds the datasource name first and the call name second; rows with fewer
    // than two fields are skipped. With A installed before B, the expected list is A then B at
    // start and B then A at close.
    std::vector<std::string> calls;
    for (const auto& call : TestDatasource::ReadLog(journal))
        if (call.size() >= 2 && (call[1] == "Initialize" || call[1] == "Uninitialize"))
            calls.push_back(call[1] + " " + call[0]);
    EXPECT_EQ(calls, (std::vector<std::string>{"Initialize A", "Initialize B", "Uninitialize B",
                                               "Uninitialize A"}));
    // These are the step numbers traced through a plain start and finish; steps 9 to 11 do not
    // appear in this run.
    EXPECT_EQ(rig.StepNumbers(),
              (std::vector<std::string>{"3", "4", "5", "6", "7", "8", "12", "13", "14", "15"}));
    // Start creates the Data and Thresholds folders inside the program folder.
    EXPECT_TRUE(std::filesystem::is_directory(rig.Folder.File("Data")));
    EXPECT_TRUE(std::filesystem::is_directory(rig.Folder.File("Thresholds")));
}

// A refresh thread hung inside RefreshAll at close: the close waits only its limit, the thread
// is given up, settings are saved and the process ends at once by _exit (in a child process:
// the hang ends with it), without Uninitialize of that datasource.
TEST(MainWindowDeathTest, ACloseWithARefreshThreadHungInItsPlugInEndsTheProcessAfterTheLimit) {
    // The "fast" style forks the child straight from this process, so the child starts with the
    // rig, the installed datasource and the journal set up here.
    GTEST_FLAG_SET(death_test_style, "fast");
    MainWindowRig rig;
    const std::string journal = rig.Folder.File("journal.log");
    // ds keeps a handle on the installed datasource, so its script can be changed after the
    // program has started.
    const TestDatasource ds = rig.InstallDatasource("H", "journal = " + journal + "\nvalue * = 1");
    rig.Options.CloseWaitLimit = std::chrono::milliseconds(200);
    // Every traced step goes to stderr, and EXPECT_EXIT matches that output against the given-up
    // message below.
    rig.Options.Trace = [](const std::string& step, const std::string& what) {
        std::cerr << "step " << step << " " << what << std::endl;
    };
    // The exit codes 2, 3, 4 and 5 show which stage went wrong in the child. Only exit code 0
    // together with the given-up trace passes.
    EXPECT_EXIT(
        {
            if (!rig.Start())
                std::exit(2);
            // Scripted before the thread starts, so its first RefreshAll is the one that hangs
            // (a call already past its look at the script would not).
            ds.Script("journal = " + journal + "\nvalue * = 1\nhang RefreshAll =");
            rig.AddConnection("A", "Windows", {"H"});
            if (!MainWindowRig::Pump([&] { return ds.Count("RefreshAll") > 0; }))
                std::exit(3);
            std::filesystem::remove(rig.Folder.RegistryFile());
            rig.Notifier.AnswerNext(TBoxAnswer::Yes);
            rig.Main().close();
            if (!MainWindowRig::Pump([&] { return rig.Main().CloseConfirmed; }))
                std::exit(4);
            rig.Finish();
            std::exit(5); // not reached: the program ends itself
        },
        testing::ExitedWithCode(0), "step 13 a datasource was given up");
    // These checks run in the parent after the child ended. The registry file deleted in the child
    // before close exists again, which proves the settings were saved. The journal shows the hung
    // RefreshAll but no Uninitialize.
    EXPECT_TRUE(std::filesystem::exists(rig.Folder.RegistryFile())) << "settings not saved";
    bool uninitialized = false, hung = false;
    for (const auto& call : TestDatasource::ReadLog(journal)) {
        uninitialized = uninitialized || (call.size() >= 2 && call[1] == "Uninitialize");
        hung = hung || (call.size() >= 2 && call[1] == "RefreshAll");
    }
    EXPECT_TRUE(hung);
    EXPECT_FALSE(uninitialized) << "a datasource given up was uninitialised";
}

// The settings go back at close while a box can still be shown (before step 12 ends the
// boxes); on a full disk the box names the settings changed in this run, which are lost, in
// the words of the dialogs that change them. What the program changed on its own (a background
// picture it could not read, switched off at start) is no loss of the user's.
TEST(MainWindow, ASettingsSaveFailingAtCloseIsSaidNamingWhatIsLost) {
    // The picture path points into a folder that is never created, so the start finds it
    // unreadable and switches the picture off on its own. That change must not be listed as
    // something the user lost.
    MainWindowRig rig;
    ChangeSettings([&](TSettings& s) {
        s.ShowBackgroundPic = true;
        s.BackgroundPicFile = rig.Folder.File("Backgrounds/missing.jpg");
    });
    SaveSettings();
    // Records each box's text together with the number of steps traced when it was shown, so the
    // save-failure box can be placed against the trace of step 12. QueueBox goes through ShowBox,
    // so queued boxes are recorded the same way.
    struct StepNotifier final : INotifierPort {
        explicit StepNotifier(const MainWindowRig& rig) : Rig(rig) {}
        TBoxAnswer ShowBox(TBoxKind, const std::string& text, const std::string&) override {
            Boxes.push_back({text, Rig.Steps().size()});
            return TBoxAnswer::Ok;
        }
        void QueueBox(TBoxKind kind, const std::string& text, const std::string& caption) override {
            ShowBox(kind, text, caption);
        }
        const MainWindowRig& Rig;
        std::vector<std::pair<std::string, size_t>> Boxes; // text, steps traced before it
    } notifier(rig);
    rig.Options.Notifier = &notifier;
    ASSERT_TRUE(rig.Start());
    ASSERT_FALSE(GetSettings().ShowBackgroundPic) << "the picture that cannot be read is switched off";
    // A change taken at an options dialog's OK while the disk was already full.
    ChangeSettings([](TSettings& s) { s.PopupMessageSecs = 42; });
    {
        // While this ScopedEnv lives, the registry path points under /dev/full, which is not a
        // directory, so the save at close fails. The variable is restored when the block ends.
        ScopedEnv full("ZENTHARION_REGISTRY", "/dev/full/registry.reg");
        EXPECT_EQ(rig.Finish(), 0);
    }
    // boxesEnd starts at the total number of steps, so every box counts as in time if step 12 was
    // never traced. Otherwise it becomes the index of the first trace beginning with "12 ".
    size_t boxesEnd = rig.Steps().size();
    for (size_t i = 0; i < rig.Steps().size(); ++i)
        if (rig.Steps()[i].rfind("12 ", 0) == 0) {
            boxesEnd = i;
            break;
        }
    int said = 0;
    for (const auto& [text, steps] : notifier.Boxes)
        if (text.rfind("The settings cannot be saved.", 0) == 0) {
            ++said;
            EXPECT_LE(steps, boxesEnd) << "said after the boxes ended";
            EXPECT_NE(text.find("\"/dev/full/registry."), std::string::npos) << text; // the reason
            const size_t lost = text.find("These settings changed during this run are lost:");
            ASSERT_NE(lost, std::string::npos) << text;
            // From the "lost" heading on, the text must list only PopupMessageSecs, in its
            // dialog's words. The background picture switched off at start is absent, and exactly
            // one such box is expected.
            EXPECT_EQ(text.substr(lost), "These settings changed during this run are lost:\r\n"
                                         "   General Options: \"Show popup message for\"")
                << "only what the user changed, never a value's internal name";
        }
    EXPECT_EQ(said, 1);
}

// On a full disk a change that could not be saved stays in force and is saved again: the
// settings and the alarms at their next change (each save writes them whole) and at close. A
// close that still cannot save them names what is left unsaved.
TEST(MainWindow, ChangesWhoseSaveFailedAreSavedAgainAtTheNextChangeAndAtClose) {
    namespace fs = std::filesystem;
    // Both runs share the first two phases and differ only in whether room is made before Finish.
    for (const bool freedBeforeClose : {true, false}) {
        SCOPED_TRACE(freedBeforeClose ? "the disk freed before close" : "the disk still full at close");
        MainWindowRig rig;
        ASSERT_TRUE(rig.Start());
        TfrmScreenAlarms& view = *rig.Main().AlarmsView();
        const std::string alarms = rig.Folder.File("Alarms.dat");
        // Loads the saved alarms file and gives one character per alarm, '1' for enabled and '0'
        // for disabled, so two disabled alarms read as "00".
        const auto enabled = [&] { // of the alarms file: "" when it cannot be read
            TAlarms saved;
            try {
                saved.Load(alarms);
            } catch (const std::exception&) {
                return std::string();
            }
            std::string flags;
            for (int i = 0; i < saved.Count(); ++i)
                flags += saved.Get(i)->Enabled ? '1' : '0';
            return flags;
        };
        // The row in the alarms grid is selected first, because ToggleAlarmEnabled acts on the
        // current cell.
        const auto toggle = [&](int row) {
            view.asgAlarmsSettings->setCurrentCell(row, 0);
            view.ToggleAlarmEnabled();
        };
        {
            // The two alarms are added while a TAlarmListHold is in scope, as every access to the
            // list in these tests is. The grid is filled only after the hold is released.
            TAlarmListHold hold;
            view.Alarms().Add();
            view.Alarms().Add();
        }
        view.FillAlarmsGrid(-1);
        std::optional<ScopedEnv> full;
        // Makes both saves fail. The registry path goes under /dev/full, and the alarms file's
        // path becomes a directory holding a subfolder, so no file can be written in its place.
        const auto fillDisk = [&] {
            full.emplace("ZENTHARION_REGISTRY", "/dev/full/registry.reg");
            fs::remove_all(alarms);
            fs::create_directories(alarms + "/full"); // the alarms file's save fails as well
        };
        // Undoes fillDisk: the registry variable returns to its earlier value and the directory in
        // the alarms file's place is removed.
        const auto makeRoom = [&] {
            full.reset();
            fs::remove_all(alarms);
        };

        fillDisk();
        toggle(0);
        ChangeSettings([](TSettings& s) { s.PopupMessageSecs = 42; });
        EXPECT_FALSE(SaveSettingsShowingFailure());
        // Two boxes are expected: one from the alarms save after the toggle and one from the
        // settings save.
        EXPECT_EQ(rig.Notifier.Texts().size(), 2u);
        // The next change, on a disk with room again, saves the earlier one with it.
        makeRoom();
        toggle(1);
        // The first toggle was never written, yet after the second alarm is toggled the file holds
        // "00". New alarms therefore start enabled, and the whole list is saved, carrying the
        // earlier change along with it.
        EXPECT_EQ(enabled(), "00");
        ChangeSettings([](TSettings& s) { s.SMTPServerPort = 2525; });
        EXPECT_TRUE(SaveSettingsShowingFailure());
        // The 42 from the failed save reaches the store together with the SMTP port change,
        // because each settings save writes all the settings.
        EXPECT_EQ(TRegStore().GetValue(ProductKeyPath, "PopupMessageSecs"), TRegValue::Dw("PopupMessageSecs", 42));

        // Changes whose save failed, the disk full until close or freed before it.
        fillDisk();
        rig.Notifier.Clear();
        toggle(0);
        ChangeSettings([](TSettings& s) { s.ShowAlarmTotals = !s.ShowAlarmTotals; });
        EXPECT_FALSE(SaveSettingsShowingFailure());
        EXPECT_EQ(rig.Notifier.Texts().size(), 2u);
        rig.Notifier.Clear();
        if (freedBeforeClose)
            makeRoom();
        // Finish tries the owed saves again. With room made they succeed and show no box; with the
        // disk still full, each failing save names what is lost.
        EXPECT_EQ(rig.Finish(), 0);
        const std::vector<std::string> boxes = rig.Notifier.Texts();
        if (freedBeforeClose) {
            EXPECT_EQ(boxes, std::vector<std::string>{});
            // Toggling the first alarm again turned the saved "00" into "10".
            EXPECT_EQ(enabled(), "10");
            EXPECT_EQ(TRegStore().GetValue(ProductKeyPath, "ShowAlarmTotals"),
                      TRegValue::Dw("ShowAlarmTotals", GetSettings().ShowAlarmTotals ? 1 : 0));
        } else {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_TRUE(boxes[0].ends_with("These settings changed during this run are lost:\r\n"
                                           "   General Options: \"Show alarm totals\""))
                << boxes[0];
            EXPECT_TRUE(boxes[1].starts_with("The alarms cannot be saved to \"" + alarms + "\": ")) << boxes[1];
            EXPECT_TRUE(boxes[1].ends_with("\r\n\r\nThe changes made to the alarms since they were last saved are lost."))
                << boxes[1];
            // Room is made here only to read the file back. Nothing was written while the disk was
            // full, so the load fails and the helper gives "".
            makeRoom();
            EXPECT_EQ(enabled(), ""); // nothing was written
        }
    }
}

// Renaming a connection renames its alarms, which are saved as after every change of them: a
// list that cannot be saved is said in a box naming the file (no unexpected error), and the
// save owed is made at close once the file can be written.
TEST(MainWindow, ARenameWhoseAlarmsCannotBeSavedIsSaidAndSavedAgainAtClose) {
    namespace fs = std::filesystem;
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    TfrmScreenAlarms& view = *rig.Main().AlarmsView();
    const std::string alarms = rig.Folder.File("Alarms.dat");
    // Reads the connections of the first alarm under a hold. The alarm added below is the only
    // one, so index 0 is that alarm.
    const auto connections = [&] {
        TAlarmListHold hold;
        return view.Alarms().Get(0)->Connections.Connections;
    };
    {
        TAlarmListHold hold;
        TAlarm& alarm = *view.Alarms().Get(view.Alarms().Add());
        // Individual with the list {"Old"} makes the alarm name exactly one connection, the one
        // the rename touches.
        alarm.Connections.Individual = true;
        alarm.Connections.Connections = {"Old"};
    }
    fs::remove_all(alarms);
    // A directory in the file's place makes the save that follows the rename fail.
    fs::create_directories(alarms + "/full"); // the alarms file's save fails
    // The rename goes through the Connections dialog's host. Its RenameAlarms is a function member
    // that must be set before it can be called.
    const TConnectionsHost& host = rig.Program().Forms().Get<TfrmConnections>().Host();
    ASSERT_TRUE(host.RenameAlarms);
    EXPECT_NO_THROW(host.RenameAlarms("Old", "New"));
    const std::vector<std::string> boxes = rig.Notifier.Texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].starts_with("The alarms cannot be saved to \"" + alarms + "\": ")) << boxes[0];
    // The rename stays in force in memory although its save failed.
    EXPECT_EQ(connections(), std::vector<std::string>{"New"});

    rig.Notifier.Clear();
    // Removing the directory lets the save owed since the rename be made at close, without any
    // box.
    fs::remove_all(alarms);
    EXPECT_EQ(rig.Finish(), 0);
    EXPECT_EQ(rig.Notifier.Texts(), std::vector<std::string>{});
    TAlarms saved;
    saved.Load(alarms);
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.Get(0)->Connections.Connections, std::vector<std::string>{"New"});
}

TEST(MainWindow, TheFirstParameterSwitchesDebugModeOn) {
    struct Case {
        std::string Parameter;
        bool Debug;
    };
    // The switch matches "-debug" in any letter case, but only as the whole parameter. "-debugx",
    // "x" and an empty parameter all leave debug mode off.
    const Case cases[] = {{"-DeBuG", true}, {"-debug", true}, {"x", false}, {"", false},
                          {"-debugx", false}};
    for (const Case& c : cases) {
        MainWindowRig rig;
        ASSERT_TRUE(rig.Start(c.Parameter));
        EXPECT_EQ(rig.Main().DebugMode, c.Debug) << c.Parameter;
        EXPECT_EQ(rig.Main().windowTitle().toStdString(),
                  c.Debug ? "Zentharion (DEBUG MODE)" : "Zentharion")
            << c.Parameter;
        // In debug mode the log begins with "Debug started: ". Otherwise no log file is written,
        // which ReadAll returns as an empty string.
        const std::string log = ReadAll(rig.Folder.File("DebugLog.txt"));
        if (c.Debug)
            EXPECT_EQ(log.rfind("Debug started: ", 0), 0u) << c.Parameter << ": " << log;
        else
            EXPECT_TRUE(log.empty()) << c.Parameter;
        rig.Finish();
        // Stopping the debug log between cases keeps one case's log from running on into the next
        // case's program folder.
        StopDebugLog();
    }
}

TEST(MainWindow, TheFirstActivationOffersConnectionsOnlyWithAPackageAndTheSetting) {
    struct Case {
        const char* Name;
        bool Setting;
        bool Package;
        int Calls;
    };
    // The Connections dialog is offered exactly once, and only when the setting is on and a
    // package is installed.
    const Case cases[] = {{"setting off", false, true, 0},
                          {"no package", true, false, 0},
                          {"package", true, true, 1}};
    for (const Case& c : cases) {
        MainWindowRig rig;
        if (c.Package)
            rig.InstallPackage("Windows");
        ChangeSettings([&](TSettings& s) { s.ShowConnectionsOnStartup = c.Setting; });
        SaveSettings();
        ASSERT_TRUE(rig.Start());
        int calls = 0;
        // The seam replaces the Connections dialog with a counter, so no real dialog opens.
        rig.Main().Seams.ShowConnections = [&] { ++calls; };
        rig.Main().activateWindow();
        // Activation arrives asynchronously, so the test pumps until the window reports itself
        // active.
        EXPECT_TRUE(MainWindowRig::Pump([&] { return rig.Main().isActiveWindow(); }))
            << c.Name;
        // The offer runs once the activation is over.
        MainWindowRig::Pump([&] { return rig.Main().FirstActivationDone || !c.Setting; },
                            std::chrono::seconds(10));
        // A second activation after the first one's offer must not offer again.
        rig.Main().activateWindow();
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, c.Calls) << c.Name;
        // FirstActivationDone follows the setting alone. With the setting off it stays false, so a
        // later switch-on can still offer. Without a package it is set even though nothing was
        // offered.
        EXPECT_EQ(rig.Main().FirstActivationDone, c.Setting) << c.Name;
        rig.Finish();
    }
}

// The next file dialog that opens is cancelled.
void CancelNextFileDialog() {
    // The timer is parented to the application and polls every 5 ms, because the file dialog's
    // modal loop blocks whoever opened it. Ticks that find no file dialog as the active modal
    // widget do nothing, so a box shown first does not end the wait. When it finds one, the timer
    // stops, deletes itself later and rejects the dialog.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        dialog->reject();
    });
    timer->start(5);
}

// A new custom set of the window's, marked changed.
TVirtualTemplate& ChangedCustomSet(TfrmMain& main) {
    // The new set becomes the current item of the custom tree, and FindPageByTreeItem maps that
    // item back to its page. EXPECT_NE is used rather than ASSERT_NE because fatal assertions need
    // a function returning void, and this one returns a reference.
    main.CustomSets().actNewCustomPagesSetExecute();
    TVirtualTemplate* page = main.PageTrees().FindPageByTreeItem(test::CustomTree(main)->currentItem());
    EXPECT_NE(page, nullptr);
    main.MarkCustomPagesModified(*page);
    return *page;
}

TEST(MainWindow, ClosingWithNoLiveConnectionAsksNothingAndOffersTheSetsOnce) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    ChangedCustomSet(rig.Main());
    // The offer names the set by its default name, "New Page".
    const std::string offer = "Save \"New Page\" custom pages set before closing?";
    // First close: Yes asks to save, the file dialog is cancelled and nothing is written, so the
    // close is refused and Closing stays false.
    rig.Notifier.AnswerNext(TBoxAnswer::Yes);
    CancelNextFileDialog();
    EXPECT_FALSE(rig.Main().close()) << "a save that did not write keeps the window";
    EXPECT_FALSE(rig.Main().Closing());
    // Second close: No drops the set and the window closes. The offer was shown once per close,
    // twice in all.
    rig.Notifier.AnswerNext(TBoxAnswer::No);
    EXPECT_TRUE(rig.Main().close());
    EXPECT_EQ(rig.Notifier.Texts(), (std::vector<std::string>{offer, offer}));
    EXPECT_TRUE(rig.Main().Closing());
}

TEST(MainWindow, ClosingWithLiveConnectionsAsksAndNoKeepsThemRefreshing) {
    MainWindowRig rig;
    const std::string journal = rig.Folder.File("journal.log");
    rig.InstallDatasource("T", "journal = " + journal + "\nvalue * = 1");
    ASSERT_TRUE(rig.Start());
    TLiveConnection& a = rig.AddConnection("A", "Windows", {"T"});
    TLiveConnection& b = rig.AddConnection("B", "Windows", {"T"});

    // With live connections, the close first asks to disconnect them all. Answering No must leave
    // both refresh threads running and unpaused.
    rig.Notifier.AnswerNext(TBoxAnswer::No);
    EXPECT_FALSE(rig.Main().close());
    ASSERT_EQ(rig.Notifier.Texts(), (std::vector<std::string>{"Disconnect all connections and close application?"}));
    EXPECT_FALSE(rig.Main().Closing());
    EXPECT_FALSE(a.RefreshThread->PauseRequested());
    EXPECT_FALSE(b.RefreshThread->PauseRequested());
    EXPECT_EQ(LiveConnections().Count(), 2);

    // These .tmp files in Data belong to the two connections, and the close is expected to remove
    // them once both are disconnected.
    rig.Folder.WriteFile("Data/A.tmp", "1 2 3 4\r\n");
    rig.Folder.WriteFile("Data/B.tmp", "1 2 3 4\r\n");
    rig.Notifier.Clear();
    rig.Notifier.AnswerNext(TBoxAnswer::Yes);
    // Yes starts the disconnection. close returns false at once, Closing becomes true, and the
    // connection screen shows its analysing text until the refresh threads finish.
    EXPECT_FALSE(rig.Main().close()) << "the close waits for the refresh threads";
    EXPECT_TRUE(rig.Main().Closing());
    EXPECT_EQ(rig.Main().ConnectionScreenText(), "Analysing connections.");
    EXPECT_FALSE(rig.Main().close()) << "a second request starts no second wait";
    EXPECT_EQ(rig.Notifier.Boxes().size(), 1u) << "and asks nothing";
    // CloseConfirmed marks the end of the wait. After it the window is hidden and no live
    // connection remains.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return rig.Main().CloseConfirmed; }));
    EXPECT_FALSE(rig.Main().isVisible());
    EXPECT_EQ(LiveConnections().Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(rig.Folder.File("Data/A.tmp")));
    EXPECT_FALSE(std::filesystem::exists(rig.Folder.File("Data/B.tmp")));
    std::vector<std::string> disconnects;
    // Field 2 of a Disconnect row is the connection's name. B was added after A, so B is expected
    // to be disconnected first.
    for (const auto& call : TestDatasource::ReadLog(journal))
        if (call.size() >= 3 && call[1] == "Disconnect")
            disconnects.push_back(call[2]);
    EXPECT_EQ(disconnects, (std::vector<std::string>{"B", "A"})) << "last to first";
}

// A page leaves its connection's list as it is freed: every page of a removed connection goes
// from the canvas, not every other one (those left behind pointed at the freed connection).
TEST(MainWindow, RemovingAConnectionFreesEveryOneOfItsPagesAndNoOtherPage) {
    MainWindowRig rig;
    rig.InstallDatasource("T", "value * = 1");
    ASSERT_TRUE(rig.Start());
    TLiveConnection& a = rig.AddConnection("A", "Windows", {"T"});
    TLiveConnection& b = rig.AddConnection("B", "Windows", {"T"});
    TfrmMain& main = rig.Main();
    std::vector<TVirtualTemplate*> pagesOfB;
    {
        // The refresh threads of both connections are paused while pages are added to the canvas
        // and to each connection's list. The holds are released when the block ends.
        std::optional<TPauseHolds> holds = PauseAndWait({&a, &b});
        ASSERT_TRUE(holds);
        // Seven turns of two pages each give 14 pages, interleaved A and B. B's six pages are kept
        // in the order they were added, to compare with what is left.
        for (TLiveConnection* live : {&a, &b, &a, &b, &a, &b, &a})
            for (int i = 0; i < 2; ++i) {
                auto owned = std::make_unique<TVirtualTemplate>();
                owned->LiveConnection = live;
                TVirtualTemplate& page = test::Canvas(main)->AddPage(std::move(owned));
                live->Pages.push_back(&page);
                if (live == &b)
                    pagesOfB.push_back(&page);
            }
    }
    // The current page is one of A's, so removing A must also clear the current page to null.
    main.PageTrees().SetCurrentPage(test::Canvas(main)->Pages.front().get());
    main.RemoveConnection(a);
    EXPECT_EQ(main.PageTrees().CurrentPage(), nullptr);
    std::vector<TVirtualTemplate*> left;
    for (const auto& page : test::Canvas(main)->Pages)
        left.push_back(page.get());
    EXPECT_EQ(left, pagesOfB);
    main.RemoveConnection(b);
    EXPECT_TRUE(test::Canvas(main)->Pages.empty());
    EXPECT_EQ(LiveConnections().Count(), 0);
}

TEST(MainWindow, CloseIsRefusedWhileTheConnectionScreenIsBusy) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    // Each busy state refuses the close with a single warning box. The idle state set afterwards
    // lets the window close.
    for (TConnectionScreenState state : {csConnecting, csDisconnecting, csLoadingPages}) {
        rig.Notifier.Clear();
        rig.Main().ShowConnectionScreen(state, "busy");
        EXPECT_FALSE(rig.Main().close()) << int(state);
        ASSERT_EQ(rig.Notifier.Boxes().size(), 1u) << int(state);
        EXPECT_EQ(rig.Notifier.Boxes()[0].Text,
                  "You cannot close whilst connections are connecting or disconnecting, or "
                  "custom pages are loading.");
        EXPECT_EQ(rig.Notifier.Boxes()[0].Kind, TBoxKind::Warning);
    }
    rig.Main().ShowConnectionScreen(csIdle, "");
    EXPECT_TRUE(rig.Main().close());
}

// A close that cannot go on (a disconnection refused) leaves no wait limit pending: a timer
// left running would cut a later close's wait short.
TEST(MainWindow, AnAbandonedCloseLeavesNoWaitLimitPending) {
    MainWindowRig rig;
    rig.InstallDatasource("T", "value * = 1");
    ASSERT_TRUE(rig.Start());
    TLiveConnection& a = rig.AddConnection("A", "Windows", {"T"});
    // A changed set showing A: the disconnection offers it for saving, and the save is cancelled.
    TVirtualTemplate& page = ChangedCustomSet(rig.Main());
    {
        std::optional<TPauseHolds> holds = PauseAndWait({&a});
        // A text component loaded from A's datasource "T" makes the set show A, so disconnecting A
        // offers the set for saving.
        TComponentHolder& component = page.AddComponent();
        component.SetKind(ckText);
        MainWindowRig::ShowLoad(component, a, "T");
        component.RegisterMetrics(true);
    }
    rig.Notifier.AnswerNext(TBoxAnswer::Yes); // disconnect all and close
    rig.Notifier.AnswerNext(TBoxAnswer::Yes); // save the set
    CancelNextFileDialog();
    // The cancelled file dialog leaves the set unsaved, which stops the disconnection. close
    // returns false while the close-wait timer is still running.
    EXPECT_FALSE(rig.Main().close());
    EXPECT_TRUE(rig.Main().Closing());
    EXPECT_TRUE(rig.Main().findChild<QTimer*>("tmrCloseWait")->isActive());
    // Once the close is abandoned, Closing turns false and the wait timer must be stopped with it.
    // A stays connected.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return !rig.Main().Closing(); }));
    EXPECT_FALSE(rig.Main().findChild<QTimer*>("tmrCloseWait")->isActive());
    EXPECT_EQ(LiveConnections().Count(), 1);
    EXPECT_EQ(rig.Notifier.Texts().back(), "Save \"New Page\" custom pages set before disconnecting?");
    rig.Finish();
}

// The page canvas is outside the window's skin. What the skin drew there, a table's scroll bars
// and the main splitter's handle, looks as it did when the skin reached it from the window: the
// same widgets under a #panRoot that carries the skin, as the window's area did. So does the
// connection screen's button, which no rule names.
TEST(MainWindow, TheCanvasLooksAsItDidUnderTheSkin) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.ShowMain());
    TfrmMain& main = rig.Main();
    auto* canvas = main.findChild<TMonTemplateHolder*>("thMain");
    auto* splitter = main.findChild<QSplitter*>("splMain");
    // The reference widget is named panRoot and carries the skin, as the window's area did. It
    // holds a splitter, a table and a button with the same sizes as the real ones.
    QWidget skinned;
    skinned.setObjectName("panRoot");
    skinned.setStyleSheet(MainWindowSkin());
    skinned.resize(splitter->size());
    auto* skinnedSplitter = new QSplitter(Qt::Horizontal, &skinned);
    skinnedSplitter->setHandleWidth(splitter->handleWidth());
    skinnedSplitter->addWidget(new QWidget);
    skinnedSplitter->addWidget(new QWidget);
    skinnedSplitter->setGeometry(0, 0, splitter->width(), splitter->height());
    // One table goes on the real canvas and its twin under panRoot. Both get the same model size
    // and geometry, so their scroll bars match in size; 40 rows in a 150-pixel-high table need a
    // vertical bar.
    auto* table = new TMonStringGrid(canvas);
    auto* skinnedTable = new TMonStringGrid(&skinned);
    for (TMonStringGrid* grid : {table, skinnedTable}) {
        grid->Model().SetModelColCount(10);
        grid->Model().SetModelRowCount(40);
        grid->setGeometry(10, 10, 300, 150);
        grid->show();
    }
    main.ShowConnectionScreen(csConnecting, "Initializing.");
    auto* cancel = main.findChild<QPushButton*>("btnCancelConnect");
    cancel->show();
    auto* skinnedCancel = new QPushButton("Cancel", &skinned);
    skinnedCancel->setGeometry(320, 10, cancel->width(), cancel->height());
    skinned.show();
    // Scroll bars appear only after layout, so the test pumps until both vertical bars are
    // visible.
    ASSERT_TRUE(MainWindowRig::Pump([&] {
        return table->verticalScrollBar()->isVisible() && skinnedTable->verticalScrollBar()->isVisible();
    }));
    // Both bars are scrolled to half their range, so their handles sit in the same place.
    for (TMonStringGrid* grid : {table, skinnedTable})
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
    struct TCase {
        const char* What;
        QWidget* Now;
        QWidget* Skinned;
        bool Hover;
    };
    const TCase cases[] = {
        {"vertical bar", table->verticalScrollBar(), skinnedTable->verticalScrollBar(), false},
        {"horizontal bar", table->horizontalScrollBar(), skinnedTable->horizontalScrollBar(), false},
        {"splitter handle", splitter->handle(1), skinnedSplitter->handle(1), false},
        {"splitter handle hovered", splitter->handle(1), skinnedSplitter->handle(1), true},
        {"connection screen's button", cancel, skinnedCancel, false},
    };
    for (const TCase& c : cases) {
        // In the hover case, HoverEnter goes to both handles before the grab, so both draw their
        // hovered look.
        if (c.Hover)
            for (QWidget* handle : {c.Now, c.Skinned}) {
                QHoverEvent enter(QEvent::HoverEnter, QPointF(1, 1), handle->mapToGlobal(QPointF(1, 1)), QPointF(-1, -1));
                QCoreApplication::sendEvent(handle, &enter);
            }
        ASSERT_TRUE(c.Now->isVisible()) << c.What;
        ASSERT_EQ(c.Now->size(), c.Skinned->size()) << c.What;
        // Both pictures are converted to RGB32, so differences in alpha or pixel format cannot
        // make equal drawings compare unequal.
        const QImage now = c.Now->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage before = c.Skinned->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(now, before) << c.What;
        // Comparing with an all-black picture stops two blank grabs from passing as the same
        // drawing.
        QImage black(now.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        EXPECT_NE(now, black) << c.What; // something was drawn
    }
    delete table;
    main.ShowConnectionScreen(csIdle, "");
    rig.Finish();
}

// While a tab change runs (it processes events) the strip takes no second click.
TEST(MainWindow, TheTabStripIsDisabledWhileATabChangeRuns) {
    MainWindowRig rig;
    rig.InstallDatasource("T", "value * = 1");
    ASSERT_TRUE(rig.Start());
    rig.AddConnection("A", "Windows", {"T"});
    rig.Main().SetTabsEnabledLook(true);
    TfrmMain& main = rig.Main();
    std::vector<bool> enabledDuring;
    // A click on the strip inside the next change, when its cover lets events through.
    const auto clickInside = [&] {
        // The zero-time timer fires only when events are processed, which happens inside the next
        // SelectTab. There it records whether the strip was enabled and asks for a second change,
        // which must be refused.
        QTimer::singleShot(0, &main, [&] {
            enabledDuring.push_back(main.findChild<TMonTabs*>("mtMain")->isEnabled());
            main.SelectTab(main.VisualTabShown() ? tabAlarms : tabVisual); // a second change inside: refused
        });
    };
    clickInside();
    main.SelectTab(tabAlarms);
    // After each outer call, the tab it asked for is the one shown, so the inner request changed
    // nothing.
    EXPECT_FALSE(main.VisualTabShown());
    clickInside();
    main.SelectTab(tabVisual);
    EXPECT_TRUE(main.VisualTabShown());
    // Both records show the strip disabled during the change, and the strip is enabled again once
    // each change ends.
    EXPECT_EQ(enabledDuring, (std::vector<bool>{false, false}));
    EXPECT_TRUE(main.findChild<TMonTabs*>("mtMain")->isEnabled());
    rig.Finish();
}

// The setting switched on after the first activation: the next activation offers the
// Connections dialog, once.
TEST(MainWindow, TheConnectionsOfferFollowsTheSettingSwitchedOnLater) {
    MainWindowRig rig;
    rig.InstallPackage("Windows");
    ChangeSettings([](TSettings& s) { s.ShowConnectionsOnStartup = false; });
    SaveSettings();
    ASSERT_TRUE(rig.Start());
    int calls = 0;
    rig.Main().Seams.ShowConnections = [&] { ++calls; };
    QWidget other;
    // Activating another window and then the main one gives the main window a fresh activation
    // each time.
    const auto activate = [&](QWidget& window) {
        window.activateWindow();
        return MainWindowRig::Pump([&] { return window.isActiveWindow(); });
    };
    ASSERT_TRUE(activate(rig.Main()));
    QCoreApplication::processEvents();
    // With the setting off, the first activation offers nothing and leaves FirstActivationDone
    // false.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(rig.Main().FirstActivationDone);

    // Switched on without a restart, the setting makes the next activation offer once and set
    // FirstActivationDone; a later activation offers nothing more.
    ChangeSettings([](TSettings& s) { s.ShowConnectionsOnStartup = true; });
    other.show();
    ASSERT_TRUE(activate(other));
    ASSERT_TRUE(activate(rig.Main()));
    ASSERT_TRUE(MainWindowRig::Pump([&] { return rig.Main().FirstActivationDone; }));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(activate(other));
    ASSERT_TRUE(activate(rig.Main()));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "offered once";
    rig.Finish();
}

// The Getting Started hint of the Connections dialog lies beside it, inside the screen, and
// beside New Connection's first step while that shows.
TEST(MainWindow, TheConnectionsHintLiesBesideItsDialogInsideTheScreen) {
    MainWindowRig rig;
    rig.InstallPackage("Windows");
    ChangeSettings([](TSettings& s) { s.GettingStarted_Connections = true; });
    ASSERT_TRUE(rig.Start());
    auto& connections = rig.Program().Forms().Get<TfrmConnections>();
    // Clearing GettingStartedShown makes the dialog show its hint again when it is shown.
    connections.GettingStartedShown = false;
    connections.show();
    auto* hint = rig.Program().Forms().Find<TfrmGettingStarted>();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(MainWindowRig::Pump([&] { return hint->isVisible(); }));
    QCoreApplication::processEvents();
    // The screen's available geometry is the area the hint must stay inside.
    const QRect screen = connections.screen()->availableGeometry();
    const auto expectBeside = [&](const QWidget& dialog, const char* name) {
        EXPECT_FALSE(hint->frameGeometry().intersects(dialog.frameGeometry()))
            << name << ": the hint covers the dialog";
        EXPECT_TRUE(screen.contains(hint->frameGeometry())) << name << ": the hint leaves the screen";
    };
    expectBeside(connections, "Connections");
    // Looked at from the dialog's own loop, tick by tick, until the hint has moved away.
    bool checked = false;
    // frmNewConnection1 is New Connection's first step. It is shown as a modal dialog from
    // btnNew's click.
    QDialog& step = *connections.frmNewConnection1;
    QTimer tick;
    // After 30 seconds the tick checks anyway, so a hint that never moves fails the expectations
    // instead of hanging the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The tick runs inside the step's modal loop, which btnNew's click enters. It waits while the
    // step is hidden or still covered by the hint, checks once, then rejects the step so the click
    // returns.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!step.isVisible())
            return;
        if (hint->frameGeometry().intersects(step.frameGeometry()) && std::chrono::steady_clock::now() < giveUp)
            return;
        expectBeside(step, "New Connection");
        checked = true;
        tick.stop();
        step.reject();
    });
    tick.start(10);
    connections.btnNew->click();
    // checked stays false if the step never showed.
    EXPECT_TRUE(checked);
    QCoreApplication::processEvents();
    // Back on the Connections dialog the hint must move beside it again, and rejecting the dialog
    // hides the hint.
    expectBeside(connections, "Connections again");
    connections.reject();
    EXPECT_FALSE(hint->isVisible());
    rig.Finish();
}

// The window's dark skin stays in its own area: a dialog it owns keeps the platform's look (the
// installer's browse button was white on the dialog's face).
TEST(MainWindow, TheInstallersBrowseButtonShowsOnItsFace) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    auto& install = rig.Program().Forms().Get<TfrmInstallPackage>();
    install.show();
    ASSERT_TRUE(MainWindowRig::Pump([&] { return install.isVisible(); }));
    // Counts the button's pixels whose grey level is more than 96 below the dialog's face; with a
    // face of grey 240, that is anything under 144. More than three such pixels means a caption or
    // frame can be seen.
    const QImage button = install.sbBrowse->grab().toImage();
    const int face = qGray(install.palette().color(QPalette::Window).rgb());
    int dark = 0;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x)
            dark += qGray(button.pixel(x, y)) < face - 96;
    EXPECT_GT(dark, 3) << "neither the button's caption nor its frame shows on the dialog's face";
    install.reject();
    rig.Finish();
}

// The alarm wizard's Add action menu was drawn dark on the light dialog: the skin's menu rules
// reached the window's dialogs. The menu takes the dialog's face.
TEST(MainWindow, TheAlarmWizardsAddActionMenuTakesTheDialogsFace) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    auto& wizard = rig.Program().Forms().Get<TfrmAddAlarm>();
    QMenu& menu = *wizard.frmAlarmActions->mnuAdd;
    // Polishing and sizing the menu first lets grab draw it with its style and at full size
    // without opening it.
    menu.ensurePolished();
    menu.adjustSize();
    const QImage picture = menu.grab().toImage();
    // Pixels are counted by colour with the alpha byte forced to full, so the same colour at
    // different alpha counts as one. The colour with the most pixels is taken as the menu's face.
    std::map<QRgb, int> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++colours[picture.pixel(x, y) | 0xFF000000u];
    ASSERT_FALSE(colours.empty());
    const QRgb menuFace = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
    const int dialogFace = qGray(wizard.frmAlarmActions->palette().color(QPalette::Window).rgb());
    EXPECT_LE(std::abs(qGray(menuFace) - dialogFace), 48)
        << "menu face " << qGray(menuFace) << " on a dialog face of " << dialogFace;

    rig.Finish();
}

// Pixels of a button's picture that stand out from its face: contrast ratio (relative
// luminance, as for text on a background) of at least 3 to the colour most of it has.
int PixelsStandingOut(const QImage& button) {
    // Computes the relative luminance of a colour: each channel is linearised, then the three are
    // weighted. For a channel of 128, c is about 0.502 and its linear value about 0.216.
    auto luminance = [](QRgb rgb) {
        auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    // The most common colour is the face. A pixel stands out when the lighter luminance plus 0.05,
    // divided by the darker plus 0.05, is at least 3. Black on white gives 1.05 / 0.05 = 21, and
    // mid grey (0.216) on white gives 1.05 / 0.266, about 3.9, so both count.
    std::map<QRgb, int> colours;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x)
            ++colours[button.pixel(x, y) | 0xFF000000u];
    // An empty picture has no face, so no pixel stands out.
    if (colours.empty())
        return 0;
    const QRgb face = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first;
    const double faceLight = luminance(face);
    int standing = 0;
    for (const auto& [colour, count] : colours) {
        const double light = luminance(colour);
        if ((std::max(light, faceLight) + 0.05) / (std::min(light, faceLight) + 0.05) >= 3.0)
            standing += count;
    }
    return standing;
}

// Every tool bar of the window and of the windows it opens (the report preview among them)
// shows each button's picture or caption on the bar without the pointer over it.
TEST(MainWindow, EveryToolbarButtonStandsOutFromItsBarWithoutHovering) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    rig.Main().showNormal();
    // A report with one row is prepared, so the preview has a page to show with its tool bar.
    TfrmReportAlarms report;
    report.Title = AlarmReportTitle({}, {});
    report.AddRow({45352.5, "Server A", "Message", TAlarmPriority::Low});
    report.Prepare();
    auto owned = std::make_unique<TfrmReportPreview>(report.Report(), &rig.Main());
    TfrmReportPreview& preview = *owned;
    preview.resize(900, 600);
    preview.show();
    ASSERT_TRUE(MainWindowRig::Pump([&] { return preview.isVisible(); }));

    // Each bar is keyed by its window's class name and its own object name. Three keys means the
    // window's two bars and the preview's bar were all found.
    std::set<QString> seen;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* bar = qobject_cast<QToolBar*>(widget);
        if (!bar)
            continue;
        seen.insert(bar->window()->metaObject()->className() + QString(" ") + bar->objectName());
        // A hidden bar is shown so it can be grabbed, then hidden again, leaving the window as it
        // was.
        const bool hidden = bar->isHidden(); // the tab not shown has its bar hidden
        bar->show();
        const QImage image = bar->grab().toImage();
        for (QAction* action : bar->actions()) {
            QWidget* button = bar->widgetForAction(action);
            // Separators, hidden or disabled actions and actions without a button are skipped.
            // Every other button must have at least six pixels standing out from its most common
            // colour.
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled() || !button)
                continue;
            // Each button's picture is cut from the bar's grab at the button's geometry, so it
            // shows the button as the bar draws it, without hover.
            EXPECT_GE(PixelsStandingOut(image.copy(button->geometry())), 6)
                << bar->window()->windowTitle().toStdString() << ", " << bar->objectName().toStdString()
                << ": " << action->toolTip().toStdString();
        }
        bar->setHidden(hidden);
    }
    EXPECT_EQ(seen.size(), 3u); // the window's two bars and the preview's
    owned.reset();
    rig.Finish();
}

// Nothing works for a dialog that is not on screen: a hidden file dialog's model re-reads and
// re-filters its folder in a thread of its own at every change made there. After every file
// dialog of the console has been shown and closed, as many threads run and as many folders are
// watched as before, and no file dialog is left.
TEST(MainWindow, FileDialogsLeaveNoThreadNoWatchAndNoDialogOnceClosed) {
    // Counts this process's threads as the entries of /proc/self/task, which holds one entry per
    // thread on Linux.
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    // The kernel's inotify watches of this process: Qt's file system watchers use them.
    const auto watches = [] {
        // Only descriptors that link to an inotify instance are read, and each one's fdinfo has
        // one "inotify wd:" line per watch. read_symlink errors go to the error code and give an
        // empty path, which is skipped.
        int count = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(fd.path(), error).string() != "anon_inode:inotify")
                continue;
            std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
            for (std::string line; std::getline(info, line);)
                count += line.starts_with("inotify wd:");
        }
        return count;
    };
    // Counts every QFileDialog still alive, whether shown or hidden.
    const auto fileDialogs = [] {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets())
            count += qobject_cast<QFileDialog*>(widget) != nullptr;
        return count;
    };
    MainWindowRig rig;
    rig.InstallDatasource("T", "value * = 1");
    ASSERT_TRUE(rig.Start());
    rig.AddConnection("A", "Windows", {"T"});
    TfrmMain& main = rig.Main();
    main.CustomSets().actNewCustomPagesSetExecute(); // something to save
    QCoreApplication::processEvents();
    // The counts are taken once the window, the connection and the new set are in place, so only
    // what the file dialogs leave behind can change them.
    const auto threadsBefore = threads();
    const int watchesBefore = watches();
    EXPECT_EQ(fileDialogs(), 0);

    std::vector<std::string> shown;
    // Unlike CancelNextFileDialog, this version lets events run once before rejecting, so the
    // dialog's folder is read as a user would see it. It also records each dialog's title.
    const auto cancelNextFileDialog = [&shown] {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [timer, &shown] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            // Once its folder is read, as a user would see it.
            QCoreApplication::processEvents();
            shown.push_back(dialog->windowTitle().toStdString());
            dialog->reject();
        });
        timer->start(5);
    };
    cancelNextFileDialog();
    // Four dialogs are opened: Open and Save Custom Pages, the installer's package browse, and the
    // interface options' background picture. Only the first three titles are checked by name.
    main.Action("actOpenCustomPages")->trigger();
    cancelNextFileDialog();
    main.CustomSets().actSaveCustomPagesAsExecute();
    auto& install = rig.Program().Forms().Get<TfrmInstallPackage>();
    install.show();
    cancelNextFileDialog();
    install.sbBrowse->click();
    install.reject();
    auto& options = rig.Program().Forms().Get<TfrmInterfaceOptions>();
    options.show();
    // The picture's select button is enabled only while its box is ticked, so the box is clicked
    // if needed.
    if (!options.cbxDisplayPic->isChecked())
        options.cbxDisplayPic->click(); // the picture's button is enabled with its box
    cancelNextFileDialog();
    options.sbBackgroundPicSelect->click();
    options.reject();
    ASSERT_EQ(shown.size(), 4u) << ::testing::PrintToString(shown);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
              (std::vector<std::string>{"Open Custom Pages", "Save Custom Pages", "Select Package File"}));

    EXPECT_EQ(fileDialogs(), 0) << "a file dialog is kept hidden";
    // A model's thread ends as the model goes; wait for the count, not for a time.
    EXPECT_TRUE(MainWindowRig::Pump([&] { return threads() <= threadsBefore; }))
        << threads() << " threads against " << threadsBefore;
    // The watch count must be back to its earlier value at once, with no pumping.
    EXPECT_EQ(watches(), watchesBefore);
    rig.Finish();
}

// Under the user's locale (as the application object sets it) with a comma for the decimal
// point, the program still writes and reads numbers with ".".
TEST(MainWindow, NumbersKeepTheirPointUnderACommaLocale) {
    // A de_DE.UTF-8 locale is built into a private folder and reached through LOCPATH, so the test
    // does not depend on the machine's installed locales. Without localedef the test is skipped.
    TempProgramFolder locales;
    const std::string folder = locales.File("locales");
    std::filesystem::create_directories(folder);
    const std::string build = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    struct Case {
        const char* Locale;
    };
    // The "C" case runs the same checks under a locale that already uses a point, for comparison.
    const Case cases[] = {{"C"}, {"de_DE.UTF-8"}};
    for (const Case& c : cases) {
        ScopedEnv path("LOCPATH", folder);
        ScopedEnv all("LC_ALL", c.Locale);
        // setlocale with "" takes LC_ALL from the environment set just above. A null result would
        // mean the locale could not be loaded.
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << c.Locale;
        MainWindowRig rig;
        ChangeSettings([](TSettings& s) { s.SnapPointsSpace = 2.5; });
        SaveSettings();
        ASSERT_TRUE(rig.Start());
        // After Start, LC_NUMERIC is "C" even under de_DE, so printf writes "2.50" and strtod
        // reads "2.5".
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << c.Locale;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 2.5);
        EXPECT_STREQ(text, "2.50") << c.Locale;
        EXPECT_EQ(std::strtod("2.5", nullptr), 2.5) << c.Locale;
        EXPECT_EQ(GetSettings().SnapPointsSpace, 2.5) << c.Locale;
        // Right and Bottom at 0.125, with Left and Top at 0, give a width and height of 12.50% and
        // a place at 0.00%.
        TStatusBarState design;
        design.HasCurrentPage = design.DesignMode = design.CustomPage = true;
        design.SelectedKindName = "GAUGE";
        design.Right = design.Bottom = 0.125;
        EXPECT_EQ(StatusBarTexts(design).Place,
                  "Left: 0.00%   Top: 0.00%   Width: 12.50%   Height: 12.50%")
            << c.Locale;
        EXPECT_EQ(rig.Finish(), 0);
        // Reading the settings back after Finish shows that 2.5 was written with a point and
        // parsed back the same way.
        LoadSettings();
        EXPECT_EQ(GetSettings().SnapPointsSpace, 2.5) << c.Locale << ": written back";
        // The process locale is reset to "C", so the next case and later tests start from it.
        std::setlocale(LC_ALL, "C");
    }
}

TEST(MainWindow, IdenticalBugReportsWaitAsOneAndNoneWhileClosing) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    // Fifty identical reports wait as one. Twenty distinct reports then fill the queue to its cap
    // of ten rather than 21, and after close no report is added.
    for (int i = 0; i < 50; ++i)
        rig.Main().ExceptionCallback("same report");
    EXPECT_EQ(rig.Main().PendingBugReports(), 1);
    for (int i = 0; i < 20; ++i)
        rig.Main().ExceptionCallback("report " + std::to_string(i));
    EXPECT_EQ(rig.Main().PendingBugReports(), 10) << "at most ten reports wait";
    EXPECT_TRUE(rig.Main().close());
    rig.Main().ExceptionCallback("while closing");
    EXPECT_EQ(rig.Main().PendingBugReports(), 10);
}

// Answers every unexpected-error dialog while it lives, keeping the text each one showed.
class UnexpectedErrorDialogs {
public:
    // The timer ticks every millisecond and rejects any TfrmUnexpectedError that is the active
    // modal widget, copying its error text first. Other modal widgets are left alone.
    UnexpectedErrorDialogs() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = dynamic_cast<TfrmUnexpectedError*>(QApplication::activeModalWidget())) {
                Shown.push_back(dialog->memError->toPlainText().toStdString());
                dialog->reject();
            }
        });
        timer_.start(1);
    }
    // Pumps until count dialogs came and went and nothing waits for one; false on the guard.
    bool WaitFor(TfrmMain& main, size_t count) {
        // Returns true once at least count dialogs were shown, no report waits and no modal widget
        // is open; false if the pump's limit runs out first.
        return MainWindowRig::Pump([&] {
            return Shown.size() >= count && main.PendingBugReports() == 0 &&
                   !QApplication::activeModalWidget();
        });
    }
    // Texts of the answered dialogs, in the order they were shown.
    std::vector<std::string> Shown;

private:
    QTimer timer_;
};

TEST(MainWindow, AnExceptionOfAJobATimerOrARefreshThreadGivesOneDialog) {
    struct Case {
        const char* Name; // the exception's text is "thrown by a <Name>"
        std::function<void(MainWindowRig&)> Throw;
    };
    // Three sources throw: a queued job on the application, a timer on the window, and a refresh
    // thread through a seam. Each must end in exactly one unexpected-error dialog quoting its
    // text.
    const Case cases[] = {
        {"queued job",
         [](MainWindowRig&) {
             QMetaObject::invokeMethod(
                 qApp, [] { throw std::runtime_error("thrown by a queued job"); },
                 Qt::QueuedConnection);
         }},
        {"timer",
         [](MainWindowRig& rig) {
             QTimer::singleShot(0, &rig.Main(), [] { throw std::runtime_error("thrown by a timer"); });
         }},
        {"refresh thread",
         [](MainWindowRig& rig) {
             // Set before the refresh thread starts and left set while it runs: it throws once.
             rig.Main().Seams.RepaintPageItems = [thrown = std::make_shared<std::atomic<bool>>()](
                                                     TLiveConnection&) {
                 // The flag sits in a shared_ptr because the lambda is copied into the seam.
                 // exchange sets it and returns the old value, so only the first call throws.
                 if (!thrown->exchange(true))
                     throw std::runtime_error("thrown by a refresh thread");
             };
             // Adding the connection starts its refresh thread, which calls the seam.
             rig.AddConnection("A", "Windows", {"T"});
         }},
    };
    for (const Case& c : cases) {
        MainWindowRig rig;
        rig.InstallDatasource("T", "value * = 1");
        ASSERT_TRUE(rig.Start());
        UnexpectedErrorDialogs dialogs;
        c.Throw(rig);
        ASSERT_TRUE(dialogs.WaitFor(rig.Main(), 1)) << c.Name;
        // One more round of events after the wait gives a second dialog the chance to appear
        // before the count is checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.Shown.size(), 1u) << c.Name;
        EXPECT_NE(dialogs.Shown[0].find(std::string("thrown by a ") + c.Name), std::string::npos)
            << c.Name << ": " << dialogs.Shown[0];
        // Yes answers the disconnect question if the close asks one, as it does in the
        // refresh-thread case, which has a live connection.
        rig.Notifier.AnswerNext(TBoxAnswer::Yes);
        rig.Main().close();
        ASSERT_TRUE(MainWindowRig::Pump([&] { return !rig.Main().isVisible(); })) << c.Name;
    }
}

TEST(MainWindow, NoUnexpectedErrorDialogWhileClosing) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    UnexpectedErrorDialogs dialogs;
    // The close is accepted first. After that, neither a timer's exception nor one reported from a
    // worker thread may show a dialog, and the queue of waiting reports must empty.
    ASSERT_TRUE(rig.Main().close());
    QTimer::singleShot(0, &rig.Main(), [] { throw std::runtime_error("thrown by a timer"); });
    std::thread([] {
        try {
            throw std::runtime_error("thrown by a worker");
        } catch (...) {
            ReportUnexpectedException("a worker");
        }
    }).join();
    ASSERT_TRUE(MainWindowRig::Pump([&] { return rig.Main().PendingBugReports() == 0; }));
    // Several rounds of events let any late dialog appear before Shown is checked.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(MainWindow, FiftyIdenticalReportsGiveOneDialogWithTheirCount) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    UnexpectedErrorDialogs dialogs;
    // Fifty identical reports give a single dialog with the repeat count appended.
    for (int i = 0; i < 50; ++i)
        rig.Main().ExceptionCallback("Message: the same failure\r\n");
    ASSERT_TRUE(dialogs.WaitFor(rig.Main(), 1));
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_NE(dialogs.Shown[0].find("(The same error happened 50 times.)"), std::string::npos)
        << dialogs.Shown[0];
}

// The SQL Server package's last error joins the report only for a live connection of that
// package, and only from a regular file.
TEST(MainWindow, TheSqlServerAdditionNeedsThatPackageAndARegularFile) {
    struct Case {
        const char* Name;
        const char* Package;
        bool Link;
        bool Added;
    };
    const Case cases[] = {{"that package and the file", "SQL Server", false, true},
                          {"another package", "Windows", false, false},
                          {"a symbolic link", "SQL Server", true, false}};
    for (const Case& c : cases) {
        MainWindowRig rig;
        rig.InstallDatasource("T", "value * = 1");
        const std::string shared = rig.Folder.File("temp");
        ScopedEnv tmpdir("TMPDIR", shared);
        // The plug-in's place: this user's own folder inside the temp folder.
        const std::string temp = shared + "/zentharion-" + std::to_string(::geteuid());
        std::filesystem::create_directories(temp);
        rig.Folder.WriteFile("lasterror.txt", "Login failed for user.");
        // The last-error file is either a regular copy or a symbolic link to the same text. Only
        // the copy may be read, and only for a SQL Server connection.
        if (c.Link)
            std::filesystem::create_symlink(rig.Folder.File("lasterror.txt"), temp + "/ZTSS_LastError.txt");
        else
            std::filesystem::copy_file(rig.Folder.File("lasterror.txt"), temp + "/ZTSS_LastError.txt");
        ASSERT_TRUE(rig.Start());
        rig.AddConnection("A", c.Package, {"T"});
        UnexpectedErrorDialogs dialogs;
        rig.Main().ExceptionCallback("Message: a failure\r\n");
        ASSERT_TRUE(dialogs.WaitFor(rig.Main(), 1)) << c.Name;
        // The addition is its heading, a newline, then the file's text.
        const bool added =
            dialogs.Shown[0].find("Additional SQL Server Package Error Info:\nLogin failed for user.") !=
            std::string::npos;
        EXPECT_EQ(added, c.Added) << c.Name << ": " << dialogs.Shown[0];
        rig.Notifier.AnswerNext(TBoxAnswer::Yes);
        rig.Main().close();
        ASSERT_TRUE(MainWindowRig::Pump([&] { return !rig.Main().isVisible(); })) << c.Name;
    }
}

// Cancel of the wait box takes a real click while another modal dialog is open.
TEST(MainWindow, TheWaitBoxCancelTakesAClickWhileAModalDialogIsOpen) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    QDialog other(&rig.Main());
    int cancelled = 0;
    bool boxShown = false;
    // The timer fires inside other's exec, so the wait box is shown and clicked while another
    // modal dialog's loop is running.
    QTimer::singleShot(0, &other, [&] {
        TfrmPleaseWait& box = rig.Main().PleaseWait();
        box.ShowMessage("Connecting. Please wait...", [&] { ++cancelled; });
        // boxShown records whether the box's native window came to exist and was exposed before
        // the click was sent to it.
        boxShown = MainWindowRig::Pump([&] { return box.windowHandle() && box.windowHandle()->isExposed(); });
        // Cancel's centre is mapped into the box's coordinates, because mouseClick on a window
        // handle takes a position within that window.
        const QPoint centre =
            box.btnCancel->mapTo(&box, box.btnCancel->rect().center());
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
        // The pump is bounded to 10 seconds. Afterwards the box is hidden and other is rejected,
        // so exec returns.
        MainWindowRig::Pump([&] { return cancelled > 0; }, std::chrono::seconds(10));
        box.HideMessage();
        other.reject();
    });
    other.exec();
    ASSERT_TRUE(boxShown);
    EXPECT_EQ(cancelled, 1) << "the click did not reach Cancel";
}

TEST(MainWindow, ACrashReportOfTheLastRunIsQueuedOnceAndRemoved) {
    MainWindowRig rig;
    // A crash report left by the last run is queued once as a pending bug report at start, and its
    // file is removed so the next start does not queue it again.
    rig.Folder.WriteFile("CrashReport.txt", "Zentharion ended unexpectedly.\nCause: signal 11\n");
    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(rig.Main().PendingBugReports(), 1);
    EXPECT_FALSE(std::filesystem::exists(rig.Folder.File("CrashReport.txt")));
}

TEST(MainWindow, ADamagedAlarmsFileIsReportedSetAsideAndTheWindowComesUp) {
    MainWindowRig rig;
    // A damaged alarms file gives an Error box at start and is set aside under a name beginning
    // "Alarms.dat.bad". The window still comes up with its alarm actions.
    rig.Folder.WriteFile("Alarms.dat", "this is not an alarms file");
    ASSERT_TRUE(rig.Start());
    ASSERT_FALSE(rig.Notifier.Boxes().empty());
    EXPECT_EQ(rig.Notifier.Boxes()[0].Kind, TBoxKind::Error);
    bool setAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(rig.Folder.Path()))
        setAside = setAside || entry.path().filename().string().rfind("Alarms.dat.bad", 0) == 0;
    EXPECT_TRUE(setAside) << "no .bad copy";
    EXPECT_NE(rig.Main().Action("alarm:actEditAlarm"), nullptr);
    EXPECT_TRUE(rig.Main().isVisible());
}

// ---- The settings file and the program folder at start -----------------------------------------

// The first start of a user's settings installs what the program ships beside it and makes the
// local connection; a settings file already there, even one without the record, means a user
// who has run the program before, whose packages and connections are left as they are.
TEST(MainWindow, TheFirstStartOfTheSettingsInstallsTheShippedPackagesAndMakesTheLocalConnection) {
    struct Case {
        const char* Name;
        bool SettingsFile;
        std::vector<std::string> Packages;
        std::vector<TStoredConnection> Connections;
    } cases[] = {
        {"no settings file", false, {"Other", "Windows"}, {{"Windows - localhost", "Windows"}}},
        {"a settings file of an earlier start", true, {}, {}},
    };
    for (const Case& c : cases) {
        MainWindowRig rig;
        // The shipped folder lies beside the program folder and holds two packages plus a text
        // file, which is not a package and must be ignored.
        const std::string shipped = rig.Folder.File("../shipped");
        for (const char* name : {"Windows", "Other"})
            WriteTestPackage(shipped + "/" + name + ".zpk",
                             {TestPackageConfig(name, {{std::string("DS") + name}}), {{std::string("DS") + name}}});
        rig.Folder.WriteFile("../shipped/Notes.txt", "not a package");
        if (c.SettingsFile)
            SaveSettings();
        rig.Options.ShippedPackagesFolder = shipped;
        ASSERT_TRUE(rig.Start()) << c.Name;
        rig.Main().Seams.ShowConnections = [] {};
        // Installed packages are listed in name order, "Other" before "Windows".
        EXPECT_EQ(ListInstalledPackages(), c.Packages) << c.Name;
        EXPECT_EQ(ListConnections(), c.Connections) << c.Name;
        // The local connection's settings hold localhost with an empty user name and password.
        if (!c.Connections.empty())
            EXPECT_EQ(ReadConnectionSettings("Windows - localhost"),
                      (std::vector<std::string>{"Computer=localhost", "Username=", "Password="}));
        EXPECT_EQ(FirstRunDone(), !c.SettingsFile) << c.Name;
        EXPECT_TRUE(rig.Notifier.Boxes().empty()) << c.Name;
        // The installed datasources are loaded with the others.
        for (const std::string& package : c.Packages)
            EXPECT_NE(Datasource_Find("DS" + package), nullptr) << c.Name << " " << package;
        EXPECT_EQ(rig.Finish(), 0);

        // The user deletes the connection; the next start does nothing of the kind again.
        DeleteConnectionKey("Windows - localhost");
        // Only the steps traced during the second start are searched for "first start".
        const size_t stepsBefore = rig.Steps().size();
        ASSERT_TRUE(rig.Start()) << c.Name;
        rig.Main().Seams.ShowConnections = [] {};
        EXPECT_EQ(ListConnections(), std::vector<TStoredConnection>{}) << c.Name;
        EXPECT_EQ(ListInstalledPackages(), c.Packages) << c.Name;
        for (size_t i = stepsBefore; i < rig.Steps().size(); ++i)
            EXPECT_EQ(rig.Steps()[i].find("first start"), std::string::npos) << c.Name << ": " << rig.Steps()[i];
        EXPECT_TRUE(rig.Notifier.Boxes().empty()) << c.Name;
        EXPECT_EQ(rig.Finish(), 0);
    }
}

// A damaged settings file is set aside with the defaults in force: the box at start names the
// kept copy (the user would otherwise meet an empty console). One the program cannot write
// says so once.
TEST(MainWindow, ADamagedOrUnwritableSettingsFileIsSaidAtStart) {
    struct Case {
        const char* Name;
        std::function<void(TempProgramFolder&)> Prepare;
        std::string Box;      // what the box begins with ("" when the file is damaged: see below)
        bool KeptAside;
    };
    // Both damaged files are set aside as one kept copy. The unwritable file keeps no copy and
    // names the lock file it cannot open. Every case gives one Error box and a visible window.
    const std::vector<Case> cases = {
        {"a file that does not parse",
         [](TempProgramFolder& folder) { folder.WriteFile("../config/registry.reg", "ZentharionRegistry 1\n[broken\n"); },
         "", true},
        {"a file emptied after the program had written it",
         [](TempProgramFolder& folder) {
             // SaveSettings first writes a valid file, which is then emptied.
             SaveSettings();
             folder.WriteFile("../config/registry.reg", "");
         },
         "", true},
        {"a file that cannot be written",
         [](TempProgramFolder&) { ::setenv("ZENTHARION_REGISTRY", "/dev/full/registry.reg", 1); },
         "Cannot open the settings lock file \"/dev/full/registry.lock\": Not a directory.", false},
    };
    for (const Case& c : cases) {
        MainWindowRig rig;
        c.Prepare(rig.Folder);
        // The path is read after Prepare but before Start, because the box for a damaged file
        // names the path the program read.
        const std::string registry = RegistryFilePath();
        ASSERT_TRUE(rig.Start()) << c.Name;
        std::vector<std::string> kept;
        const std::filesystem::path config = std::filesystem::path(rig.Folder.RegistryFile()).parent_path();
        // The folder is created in case it does not exist, so iterating it cannot throw when
        // nothing was kept.
        std::filesystem::create_directories(config);
        for (const auto& entry : std::filesystem::directory_iterator(config))
            if (entry.path().filename().string().rfind("registry.reg.bad-", 0) == 0)
                kept.push_back(entry.path().string());
        ASSERT_EQ(kept.size(), c.KeptAside ? 1u : 0u) << c.Name;
        const auto boxes = rig.Notifier.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.Name;
        EXPECT_EQ(boxes[0].Kind, TBoxKind::Error) << c.Name;
        if (c.KeptAside)
            EXPECT_EQ(boxes[0].Text, DamagedSettingsText(registry, kept[0])) << c.Name;
        else
            EXPECT_TRUE(boxes[0].Text.starts_with(c.Box)) << c.Name << ": " << boxes[0].Text;
        EXPECT_TRUE(rig.Main().isVisible()) << c.Name;
        rig.Notifier.Clear();
        rig.Finish();
        ::setenv("ZENTHARION_REGISTRY", rig.Folder.RegistryFile().c_str(), 1);
    }
}

// Saves cut off by a kill leave "<file>.tmp-<pid>-<n>" in the program folder; the next start
// removes them.
TEST(MainWindow, TempFilesOfSavesCutOffAreRemovedAtStart) {
    MainWindowRig rig;
    const std::vector<std::string> stale = {"Alarms.dat.tmp-99999-0", "WebUpdate.dat.tmp-4-2",
                                            "Packages/P/TestPack.pag.tmp-77-1"};
    for (const std::string& file : stale)
        rig.Folder.WriteFile(file, "half a file");
    rig.Folder.WriteFile("Data/Server.tmp", "history");
    ASSERT_TRUE(rig.Start());
    for (const std::string& file : stale)
        EXPECT_FALSE(std::filesystem::exists(rig.Folder.File(file))) << file;
    EXPECT_TRUE(std::filesystem::exists(rig.Folder.File("Data/Server.tmp")));
}

// ---- Menus and actions -------------------------------------------------------------------------

std::vector<std::string> MenuLines(const QMenu* menu) {
    // Separators give "-", and submenus give ">" followed by their text. Named, visible actions
    // give their object name; unnamed or hidden ones are left out.
    std::vector<std::string> lines;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            lines.push_back("-");
        else if (action->menu())
            lines.push_back(">" + action->text().toStdString());
        else if (!action->objectName().isEmpty() && action->isVisible())
            lines.push_back(action->objectName().toStdString());
    }
    return lines;
}

TEST(MainWindow, MenusHoldTheCommandsInOrder) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    std::vector<std::string> titles;
    // The top titles keep Qt's "&" mnemonic markers.
    for (QAction* top : rig.Main().findChild<QMenuBar*>("tbtMainMenu")->actions())
        titles.push_back(top->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "&Component",
                                                "&Options", "&Packages", "&Help"}));
    const QMenu* file = rig.Main().findChild<QMenuBar*>("tbtMainMenu")->actions()[0]->menu();
    EXPECT_EQ(MenuLines(file),
              (std::vector<std::string>{">New", "-", "actConnections", "actDisconnect", "-",
                                        "actOpenCustomPages", "actCloseCustomPages", "-",
                                        "actSaveCustomPages", "actSaveCustomPagesAs", "-",
                                        "actExit"}));
    const QMenu* edit = rig.Main().findChild<QMenuBar*>("tbtMainMenu")->actions()[1]->menu();
    QMenu* alarmsSettings = nullptr;
    // The Alarms Settings submenu is found by its text among the Edit menu's actions.
    for (QAction* action : edit->actions())
        if (action->menu() && action->text() == "Alarms Settings")
            alarmsSettings = action->menu();
    ASSERT_NE(alarmsSettings, nullptr);
    EXPECT_EQ(MenuLines(alarmsSettings),
              (std::vector<std::string>{"actAddMetricValueAlarm", "actAddLostConnectionAlarm",
                                        "actAddRestoredConnectionAlarm", "-", "actEditAlarm",
                                        "actDeleteAlarm", "-", "actAlarmEnabled"}));
    std::vector<std::string> toolbar;
    for (QAction* action : rig.Main().findChild<QToolBar*>("tbtVisual")->actions())
        toolbar.push_back(action->isSeparator() ? "-" : action->objectName().toStdString());
    // The tool bar matches VisualToolbarItems in length, begins with actConnections and ends with
    // actNewPanel.
    EXPECT_EQ(toolbar.size(), VisualToolbarItems().size());
    EXPECT_EQ(toolbar.front(), "actConnections");
    EXPECT_EQ(toolbar.back(), "actNewPanel");
}

// A click on a title reaches the menu bar only when no other widget of the window lies over it
// (the alarms view's form once did, left empty at the window's top-left).
TEST(MainWindow, NothingLiesOverTheMenuTitles) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    QMenuBar* bar = rig.Main().findChild<QMenuBar*>("tbtMainMenu");
    rig.Main().showNormal();
    rig.Main().resize(1280, 900); // every title on the bar, none behind its overflow button
    ASSERT_TRUE(MainWindowRig::Pump([&] { return bar->isVisible() && rig.Main().width() == 1280; }));
    QCoreApplication::processEvents();
    for (QAction* title : bar->actions()) {
        const QRect place = bar->actionGeometry(title);
        ASSERT_FALSE(place.isEmpty()) << title->text().toStdString();
        // At the top-left, centre and bottom-right of each title, the widget found under the point
        // must be the menu bar itself.
        for (const QPoint at : {place.topLeft(), place.center(), place.bottomRight()}) {
            QWidget* under = rig.Main().childAt(bar->mapTo(&rig.Main(), at));
            EXPECT_EQ(under, bar) << title->text().toStdString() << " at " << at.x() << ","
                                  << at.y() << ": "
                                  << (under ? under->metaObject()->className() : "nothing") << " "
                                  << (under ? under->objectName().toStdString() : "");
        }
    }
}

TEST(MainWindow, EveryActionHasAGlyphWithADisabledTwinAndSeamsAreDisabled) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    // UpdateActions runs first, so the enabled states match the window's current state before they
    // are checked.
    rig.Main().UpdateActions();
    for (const TMainActionInfo& info : MainActions()) {
        const std::string name(info.Name);
        QAction* action = rig.Main().Action(info.Name);
        ASSERT_NE(action, nullptr) << name;
        const QIcon icon = action->icon();
        EXPECT_FALSE(icon.isNull()) << name;
        // Each icon must give a different picture in its disabled mode than in its normal one.
        const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
        EXPECT_NE(normal, disabled) << name << ": the disabled twin is the same picture";
        // Without a live connection only opening a custom page set can run of the later units'.
        if (info.Owner == TActionOwner::Seam) {
            EXPECT_EQ(action->isEnabled(), name == "actOpenCustomPages") << name;
        }
    }
    EXPECT_TRUE(rig.Main().Action("actExit")->isEnabled());
    EXPECT_FALSE(rig.Main().Action("actRefreshIntervals")->isEnabled()) << "no live connection";
    EXPECT_FALSE(rig.Main().Action("actWebFAQ")->isEnabled()) << "no FAQ address set";
    // The image lists hold exactly AlarmGlyphCount and MainGlyphCount pictures.
    const std::vector<QImage>& alarms = rig.Main().ImageLists().Alarms;
    EXPECT_EQ(alarms.size(), size_t(AlarmGlyphCount));
    EXPECT_EQ(rig.Main().ImageLists().Main.size(), size_t(MainGlyphCount));
}

// The log's two delete commands show the program's delete pictures: "Delete" for one entry and
// the deleted sheet (as "Delete Custom Page" has) for them all, in the log's menu as elsewhere.
TEST(MainWindow, TheAlarmLogsDeleteCommandsShowDeletePictures) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    TfrmScreenAlarms* view = rig.Main().AlarmsView();
    ASSERT_NE(view, nullptr);
    // Both sides are converted to ARGB32, so the pictures compare pixel by pixel whatever format
    // they were built in.
    auto picture = [](const QIcon& icon) {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    auto glyph = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(picture(view->actDeleteEntry->icon()), glyph(MainGlyph(glDelete)));
    EXPECT_EQ(picture(view->actDeleteAllEntries->icon()), glyph(MainGlyph(glDeletePage)));
    bool inMenu = false;
    // The single-entry delete must also appear in the log's context menu.
    for (QAction* item : view->pmAlarmLog->actions())
        inMenu |= item == view->actDeleteEntry;
    EXPECT_TRUE(inMenu);
}

TEST(MainWindow, ReshowCommandsSayWhatWasReset) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    // Each reshow command shows one Information box with its own text, with lines broken by
    // "\r\n".
    const std::pair<const char*, const char*> cases[] = {
        {"actReshowGettingStarted",
         "All the Getting Started help has been reset.\r\n\r\nNext time you enter a section of "
         "the application that has Getting\r\nStarted help, it will be displayed."},
        {"actReshowGettingStartedConnections",
         "The Getting Started help for connections has been reset.\r\n\r\nNext time you enter the "
         "connections dialog, the Getting Started help\r\nwill be displayed."},
        {"actReshowGettingStartedAlarms",
         "The Getting Started help for alarms has been reset.\r\n\r\nNext time you enter the "
         "alarms section, the Getting Started help\r\nwill be displayed."},
        {"actReshowGettingStartedMetricProperties",
         "The Getting Started help for metric properties has been reset.\r\n\r\nNext time you "
         "enter the metric properties dialog, the Getting Started help\r\nwill be displayed."},
        {"actReshowGettingStartedThresholds",
         "The Getting Started help for thresholds has been reset.\r\n\r\nNext time you enter the "
         "metric properties dialog to edit a threshold, the Getting Started help\r\nwill be "
         "displayed."},
    };
    for (const auto& [name, text] : cases) {
        rig.Notifier.Clear();
        rig.Main().Action(name)->trigger();
        ASSERT_EQ(rig.Notifier.Boxes().size(), 1u) << name;
        EXPECT_EQ(rig.Notifier.Boxes()[0].Text, text) << name;
        EXPECT_EQ(rig.Notifier.Boxes()[0].Kind, TBoxKind::Information) << name;
    }
}

TEST(MainWindow, AMissingHelpFileIsNamed) {
    MainWindowRig rig;
    ASSERT_TRUE(rig.Start());
    // Without Help/index.html, the command names the full path it looked for. Once the file
    // exists, no box appears.
    rig.Main().Action("actHelp")->trigger();
    ASSERT_EQ(rig.Notifier.Texts().size(), 1u);
    EXPECT_EQ(rig.Notifier.Texts()[0],
              "The help file \"" + rig.Folder.Path() + "/Help/index.html\" cannot be found.");
    rig.Folder.WriteFile("Help/index.html", "<html></html>");
    rig.Notifier.Clear();
    rig.Main().Action("actHelp")->trigger();
    EXPECT_TRUE(rig.Notifier.Texts().empty());
}

// Help on a desktop without a browser: the opener fails after it started, and a box names the
// help file.
TEST(MainWindow, HelpThatNoProgramOpensNamesTheHelpFile) {
    std::unique_ptr<TDesktopLauncher> launcher; // outlives the program
    MainWindowRig rig;
    // The script given as the browser prints an error and exits with status 3, so the open fails
    // after it has started. owner_all makes the script executable.
    rig.Folder.WriteFile("no-browser", "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    std::filesystem::permissions(rig.Folder.File("no-browser"), std::filesystem::perms::owner_all);
    launcher = std::make_unique<TDesktopLauncher>(rig.Folder.File("no-mail"), rig.Folder.File("no-browser"));
    rig.Options.Launcher = launcher.get();
    rig.Folder.WriteFile("Help/index.html", "<html></html>");
    ASSERT_TRUE(rig.Start());
    rig.Main().Action("actHelp")->trigger();
    // The failure is known only after the script ends, so the test pumps until a box appears.
    ASSERT_TRUE(MainWindowRig::Pump([&] { return !rig.Notifier.Texts().empty(); }));
    ASSERT_EQ(rig.Notifier.Boxes().size(), 1u);
    EXPECT_EQ(rig.Notifier.Boxes()[0].Kind, TBoxKind::Error);
    const std::string text = rig.Notifier.Texts()[0];
    EXPECT_TRUE(text.starts_with("\"" + rig.Folder.Path() + "/Help/index.html\" could not be opened.")) << text;
    rig.Finish();
}

// ---- Status bar texts and drawing --------------------------------------------------------------

TEST(MainWindowDrawing, StatusBarTexts) {
    struct Case {
        const char* Name;
        TStatusBarState State;
        TStatusBarTexts Expected;
    };
    TStatusBarState noPage;
    TStatusBarState runMode;
    runMode.HasCurrentPage = true;
    runMode.LiveConnections = 2;
    runMode.RefreshIntervalText = "2 minutes";
    TStatusBarState fast = runMode;
    fast.RefreshIntervalText = "15 seconds";
    TStatusBarState designNone = runMode;
    designNone.DesignMode = true;
    designNone.CustomPage = true;
    TStatusBarState designSelected = designNone;
    designSelected.SelectedKindName = "GAUGE";
    // Left 0.1 and Right 0.5 give a width of 40.00%, and Top 0.25 and Bottom 0.75 a height of
    // 50.00%. The kind name "GAUGE" is shown as "Gauge".
    designSelected.Left = 0.1;
    designSelected.Top = 0.25;
    designSelected.Right = 0.5;
    designSelected.Bottom = 0.75;
    TStatusBarState alarmsTab = runMode;
    alarmsTab.VisualTab = false;
    // Without a page, only the connection count shows. Refresh shows only in run mode, Place only
    // in design mode with a component selected, and the alarms tab shows only the connections.
    const Case cases[] = {
        {"no page", noPage, {"Connections: 0", "", "", ""}},
        {"run mode", runMode, {"Connections: 2", "Component: N/A", "", "Refresh: 2 minutes"}},
        {"fast", fast, {"Connections: 2", "Component: N/A", "", "Refresh: 15 seconds"}},
        {"design, none selected", designNone, {"Connections: 2", "Component: N/A", "", ""}},
        {"design, selected", designSelected,
         {"Connections: 2", "Component: Gauge",
          "Left: 10.00%   Top: 25.00%   Width: 40.00%   Height: 50.00%", ""}},
        {"alarms tab", alarmsTab, {"Connections: 2", "", "", ""}},
    };
    for (const Case& c : cases) {
        const TStatusBarTexts texts = StatusBarTexts(c.State);
        EXPECT_EQ(texts.Connections, c.Expected.Connections) << c.Name;
        EXPECT_EQ(texts.Component, c.Expected.Component) << c.Name;
        EXPECT_EQ(texts.Place, c.Expected.Place) << c.Name;
        EXPECT_EQ(texts.Refresh, c.Expected.Refresh) << c.Name;
    }
}

QRgb Rgb(const TBitmap32& b, int x, int y) { // with the alpha byte, as qRgb gives it
    return b.Pixel(x, y) | 0xFF000000u;
}

TEST(MainWindowDrawing, StatusBarRowsShadeFromTopToBottom) {
    TBitmap32 bar;
    bar.SetSize(400, 20);
    TStatusBarTexts texts;
    // The connections text is empty and the component text is set, so the separator before the
    // component is expected at x = 100.
    texts.Connections = "";
    texts.Component = "Component: N/A";
    PaintStatusBar(bar, texts, TFont32{});
    // Three samples 9 rows apart at the bar's right end fall by 21 in blue each time: 90, 69, 48.
    EXPECT_EQ(Rgb(bar, 399, 0), qRgb(0, 0, 90));
    EXPECT_EQ(Rgb(bar, 399, 9), qRgb(0, 0, 69));
    EXPECT_EQ(Rgb(bar, 399, 18), qRgb(0, 0, 48));
    EXPECT_EQ(Rgb(bar, 100, 10), qRgb(85, 85, 187)) << "the separator before the component";
}

TEST(MainWindowDrawing, BordersAreSymmetricBevels) {
    TBitmap32 left, right, top, bottom;
    left.SetSize(4, 30);
    right.SetSize(4, 30);
    top.SetSize(40, 4);
    bottom.SetSize(40, 4);
    PaintBorderBox(left, "pbLeft");
    PaintBorderBox(right, "pbRight");
    PaintBorderBox(top, "pbTop");
    PaintBorderBox(bottom, "pbBottom");
    // The left border is light at its outer column 0 and dark at its inner column 3; the right
    // border is its mirror image.
    EXPECT_EQ(Rgb(left, 0, 10), qRgb(85, 85, 187));
    EXPECT_EQ(Rgb(left, 3, 10), qRgb(34, 34, 85));
    EXPECT_EQ(Rgb(right, 3, 10), qRgb(85, 85, 187));
    EXPECT_EQ(Rgb(right, 0, 10), qRgb(34, 34, 85));
    // Every pixel is checked: the top border is symmetric about its middle, and the bottom border
    // is the top turned upside down.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 40; ++x) {
            EXPECT_EQ(top.Pixel(x, y), top.Pixel(39 - x, y)) << x << "," << y;
            EXPECT_EQ(top.Pixel(x, y), bottom.Pixel(x, 3 - y)) << x << "," << y;
        }
    // In the middle, the outer row has the first shade and the inner row the fourth. At column 0
    // the inner row still has the first shade, so the ends of the strip keep the outer shade.
    EXPECT_EQ(top.Pixel(20, 0), BorderShades[0]);
    EXPECT_EQ(top.Pixel(20, 3), BorderShades[3]);
    EXPECT_EQ(top.Pixel(0, 3), BorderShades[0]);
}

TEST(MainWindowDrawing, TreeDiscsAndArrows) {
    TTreeBitmaps bitmaps;
    BuildTreeBitmaps(bitmaps);
    // Eight state discs and six arrows are built.
    ASSERT_EQ(bitmaps.States.size(), 8u);
    ASSERT_EQ(bitmaps.Arrows.size(), 6u);
    // Disc 0 is light grey and disc 7 white at the centre. Disc 3's corner is transparent, but its
    // selected version has the selection colour there.
    EXPECT_EQ(bitmaps.States[0].pixel(8, 8) & 0xFFFFFF, qRgb(0xC0, 0xC0, 0xC0) & 0xFFFFFF);
    EXPECT_EQ(bitmaps.States[7].pixel(8, 8) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(qAlpha(bitmaps.States[3].pixel(0, 0)), 0);
    EXPECT_EQ(bitmaps.StatesSelected[3].pixel(0, 0) & 0xFFFFFF, qRgb(85, 85, 187) & 0xFFFFFF);
    // The arrow: DDDDD / DCCCD / .DCD. / ..D..
    const char* mask[] = {"DDDDD", "DCCCD", ".DCD.", "..D.."};
    // Index 5 holds severity 6, so arrows are indexed by severity minus one. Severity 0 has no
    // arrow and gives nullptr.
    const QImage& arrow = bitmaps.Arrows[5]; // severity 6, red
    const TColor dark = DarkerShade(clRed);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const QRgb pixel = arrow.pixel(x, y);
            switch (mask[y][x]) {
            case '.': EXPECT_EQ(qAlpha(pixel), 0) << x << "," << y; break;
            case 'C': EXPECT_EQ(pixel, qRgb(255, 0, 0)) << x << "," << y; break;
            default:
                // TColor keeps red in its low byte. With DarkerShade(clRed) equal to 0x0000AA, as
                // the last test checks, the dark pixels are expected to be qRgb(0xAA, 0, 0).
                EXPECT_EQ(pixel, qRgb(dark & 0xFF, dark >> 8 & 0xFF, dark >> 16 & 0xFF)) << x << "," << y;
            }
        }
    EXPECT_EQ(SeverityArrowBitmap(bitmaps, 0), nullptr);
    // For these arguments TreeStateBitmap returns NonSelectableArrow itself, compared by address.
    EXPECT_EQ(&TreeStateBitmap(bitmaps, 3, false, false), &bitmaps.NonSelectableArrow);
}

TEST(MainWindowDrawing, TreeItemPartsHaveTheirPlaces) {
    struct Case {
        const char* Name;
        TTreeItemLook Look;
        std::optional<QPoint> Icon, Disc, Arrow, Text;
    };
    TTreeItemLook page;
    page.State = 3;
    page.WorstSubState = 6;
    TTreeItemLook white = page;
    white.State = 7;
    TTreeItemLook grey = page;
    grey.State = 0;
    TTreeItemLook edited = page;
    edited.Edited = true;
    TTreeItemLook root = page;
    root.Root = true;
    TTreeItemLook gone = root;
    gone.ConnectionLive = false;
    TTreeItemLook calm = page;
    calm.WorstSubState = 0;
    // With the origin at (10, 20), a page's disc sits at +(0, 1), its arrow at +(6, 10) and its
    // text at +(18, 2). A root first draws an icon at +(1, 1) and moves everything else 16 pixels
    // right, so its text starts at x = 44.
    const QPoint o(10, 20);
    // Starting from the page case, which has every part but the icon: states 7 and 0, or a worst
    // sub-state of 0, drop the arrow; an edited item draws neither disc nor arrow; and the root of
    // a connection that is no longer live draws no part at all.
    const Case cases[] = {
        {"page", page, {}, QPoint(10, 21), QPoint(16, 30), QPoint(28, 22)},
        {"state 7", white, {}, QPoint(10, 21), {}, QPoint(28, 22)},
        {"state 0", grey, {}, QPoint(10, 21), {}, QPoint(28, 22)},
        {"no worse child", calm, {}, QPoint(10, 21), {}, QPoint(28, 22)},
        {"edited", edited, {}, {}, {}, QPoint(28, 22)},
        {"root", root, QPoint(11, 21), QPoint(26, 21), QPoint(32, 30), QPoint(44, 22)},
        {"root of a gone connection", gone, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const TTreeItemPlaces places = TreeItemPlaces(c.Look, o);
        EXPECT_EQ(places.Icon, c.Icon) << c.Name;
        EXPECT_EQ(places.Disc, c.Disc) << c.Name;
        EXPECT_EQ(places.Arrow, c.Arrow) << c.Name;
        EXPECT_EQ(places.Text, c.Text) << c.Name;
    }
}

// A state change redraws only the discs of a page's row and the rows above it, and a paint
// of those alone leaves the tree as a whole redraw draws it, selected row and arrows included.
TEST(MainWindowDrawing, AStateChangeRedrawsTheDiscsAloneToTheWholePicture) {
    TTreeBitmaps bitmaps;
    BuildTreeBitmaps(bitmaps);
    QTreeWidget tree;
    TPageTreeDelegate delegate(bitmaps);
    tree.setItemDelegate(&delegate);
    delegate.WatchPaints(tree);
    tree.setHeaderHidden(true);
    tree.setIndentation(14);
    tree.resize(240, 140);
    auto* root = new QTreeWidgetItem(&tree, {"Server"});
    auto* group = new QTreeWidgetItem(root, {"Disks"});
    auto* page = new QTreeWidgetItem(group, {"Free space"});
    auto* other = new QTreeWidgetItem(root, {"Processor"});
    tree.expandAll();
    other->setSelected(true);
    // The other branch is selected, so the picture includes a selected row, and its state 2
    // differs from the page's.
    std::map<const QTreeWidgetItem*, int> states = {{root, 1}, {group, 1}, {page, 1}, {other, 2}};
    delegate.Look = [&](const QModelIndex& index) {
        const QTreeWidgetItem* item = tree.itemFromIndex(index);
        TTreeItemLook look;
        look.Root = !item->parent();
        look.State = states[item];
        // Each item's look comes from the map, with its worst sub-state computed over its children
        // from the same map.
        look.WorstSubState = WorstSubPageState(item, [&](const QTreeWidgetItem* i) { return states[i]; });
        look.Text = item->text(0);
        return look;
    };
    QWidget& viewport = *tree.viewport();
    auto whole = [&] {
        QImage image(viewport.size(), QImage::Format_ARGB32_Premultiplied);
        // The magenta fill marks any pixel the render left undrawn.
        image.fill(Qt::magenta);
        viewport.render(&image);
        return image;
    };
    // For each new page state, a copy of the old picture repainted only inside TreeStateBoxes must
    // equal a full repaint. The states 5, 0, 7 and 3 each change the picture, as the first check
    // shows.
    for (const int state : {5, 0, 7, 3}) {
        const QImage before = whole();
        states[page] = state;
        QImage partly = before;
        const QRegion boxes = TreeStateBoxes(tree, {page});
        viewport.render(&partly, boxes.boundingRect().topLeft(), boxes);
        const QImage after = whole();
        EXPECT_NE(after, before) << state;
        EXPECT_EQ(partly, after) << state;
    }
    const QImage shown = whole();
    // A pixel brighter than grey 128 somewhere in the page's text band shows that the text was
    // drawn.
    const QRect band = TreeItemTextBand(TTreeItemLook{}, tree.visualItemRect(page));
    bool lit = false;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            lit = lit || qGray(shown.pixel(x, y)) > 128;
    EXPECT_TRUE(lit) << "a whole paint draws the texts";
}

// The commands' rules run again after an event that may have changed what they read: not
// after a paint, nor after the due tree rows' wait posting to and timing its own timer.
TEST(MainWindowActions, TheRulesWaitOnlyForEventsThatMayChangeWhatTheyRead) {
    QObject quiet, other;
    TEventsSinceRules events;
    // The quiet receiver is registered before both filters are installed. Events on it, and paints
    // anywhere, leave Any false; timers, queued calls and key presses on another object set it.
    events.AddQuietReceiver(quiet);
    quiet.installEventFilter(&events);
    other.installEventFilter(&events);
    auto send = [](QEvent::Type type) {
        return [type](QObject& receiver) {
            QEvent event(type);
            QCoreApplication::sendEvent(&receiver, &event);
        };
    };
    // A QTimerEvent with id 1 is delivered directly, so no real timer is needed.
    auto timer = [](QObject& receiver) {
        QTimerEvent event(1);
        QCoreApplication::sendEvent(&receiver, &event);
    };
    auto queuedCall = [](QObject& receiver) {
        QMetaObject::invokeMethod(&receiver, [] {}, Qt::QueuedConnection);
        // sendPostedEvents delivers the queued call at once, so it is seen within the same case.
        QCoreApplication::sendPostedEvents(&receiver);
    };
    struct Case {
        const char* Name;
        QObject* Receiver;
        std::function<void(QObject&)> Deliver;
        bool Counts;
    };
    const Case cases[] = {
        {"a paint", &other, send(QEvent::Paint), false},
        {"an update request", &other, send(QEvent::UpdateRequest), false},
        {"the quiet receiver's timer", &quiet, timer, false},
        {"the quiet receiver's queued call", &quiet, queuedCall, false},
        {"the quiet receiver's key press", &quiet, send(QEvent::KeyPress), false},
        {"another receiver's timer", &other, timer, true},
        {"another receiver's queued call", &other, queuedCall, true},
        {"another receiver's key press", &other, send(QEvent::KeyPress), true},
    };
    for (const Case& c : cases) {
        // Clearing between cases makes each case see only its own event.
        events.Clear();
        c.Deliver(*c.Receiver);
        EXPECT_EQ(events.Any(), c.Counts) << c.Name;
    }
}

TEST(MainWindowDrawing, TheWorstSubPageStateLeavesOutInformationPages) {
    QTreeWidgetItem root;
    auto* a = new QTreeWidgetItem(&root);
    auto* b = new QTreeWidgetItem(a);
    auto* c = new QTreeWidgetItem(&root);
    // Under root, a holds b, and c stands alone. With states 2, 7 and 4 the worst is 4, because
    // b's 7 is left out; with b at 5 it becomes 5. c has no children, so its result is 0.
    std::map<const QTreeWidgetItem*, int> states = {{a, 2}, {b, 7}, {c, 4}};
    auto stateOf = [&](const QTreeWidgetItem* item) { return states[item]; };
    EXPECT_EQ(WorstSubPageState(&root, stateOf), 4);
    states[b] = 5;
    EXPECT_EQ(WorstSubPageState(&root, stateOf), 5);
    EXPECT_EQ(WorstSubPageState(c, stateOf), 0);
}

TEST(MainWindowDrawing, TheConnectionScreenDrawsOnlyWhileBusy) {
    TBitmap32 screen;
    screen.SetSize(400, 300);
    // In the idle state nothing lit is drawn anywhere in the 400 by 300 bitmap.
    PaintConnectionScreen(screen, csIdle, "text");
    bool anyLit = false;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            anyLit = anyLit || (screen.Pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_FALSE(anyLit) << "idle shows only the logo";
    EXPECT_EQ(ConnectionScreenTitle(csConnecting), "CONNECTING");
    EXPECT_EQ(ConnectionScreenTitle(csDisconnecting), "DISCONNECTING");
    EXPECT_EQ(ConnectionScreenTitle(csLoadingPages), "LOADING PAGES");
    // While connecting, the returned bar position lies below y = 120 and left of the middle, x <
    // 200.
    const QPoint bar = PaintConnectionScreen(screen, csConnecting, "Initializing.");
    EXPECT_GT(bar.y(), 300 / 2 - 30);
    EXPECT_LT(bar.x(), 200);
}

TEST(MainWindowDrawing, DarkerShadeLowersLuminanceOnTheHlsScale) {
    EXPECT_EQ(DarkerShade(clRed), TColor(0x0000AA)); // L 120 -> 80, hue and saturation kept
    // Black has no luminance to lower, so it stays black.
    EXPECT_EQ(DarkerShade(clBlack), clBlack);
    EXPECT_EQ(DarkerShade(clWhite), TColor(0xD4D4D4)); // L 240 -> 200, grey
}

} // namespace
} // namespace zt::test
