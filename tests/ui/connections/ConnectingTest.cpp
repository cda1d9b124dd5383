// The Connections dialog and its small dialogs over the scripted test pack, and connecting and
// disconnecting through the whole console in-process (offscreen).
#include "console/ui/connections/ConnectionDialogs.h"

#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/PauseWait.h"
#include "console/core/ProgramLocks.h"
#include "console/core/RefreshThread.h"
#include "console/core/RegistrySettings.h"
#include "console/forms/FormControls.h"
#include "console/ui/main/Main.h"
#include "console/ui/metric/MetricProperties.h"
#include "console/ui/program/PleaseWait.h"
#include "console/widgets/ALProgressBar.h"
#include "console/widgets/ComponentHolder.h"
#include "console/widgets/ComponentWidget.h"
#include "console/widgets/MonText.h"
#include "console/widgets/MonTemplateHolder.h"
#include "console/widgets/VirtualTemplate.h"
#include "console/widgets/draw/MonPaintBox.h"
#include "tests/support/ConnectionRig.h"
#include "tests/support/StoredConnections.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/MainWindowRig.h"
#include "tests/ui/QtTestApp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>

namespace zt {
namespace {

using test::ConnectionRig;
using test::TestDatasource;

// The connection screen's Cancel, found as a user's tool would: by its name.
QPushButton* CancelButton(const TfrmMain& main) {
    // Finds the button by its object name, as the existing comment says. EXPECT_NE is used rather
    // than ASSERT_NE because gtest's fatal assertions only compile in functions returning void. A
    // missing button is therefore recorded as a failure, and null is still returned.
    auto* button = main.findChild<QPushButton*>("btnCancelConnect");
    EXPECT_NE(button, nullptr);
    return button;
}

// Answers a modal dialog each time it shows, with the next of a queue of actions.
class WhenShown : public QObject {
public:
    // Installs itself as an event filter on the dialog, so every later show of that dialog passes
    // through eventFilter. The actions are taken in queue order, one per show.
    WhenShown(QDialog* dialog, std::deque<std::function<void()>> actions)
        : dialog_(dialog), actions_(std::move(actions)) {
        dialog->installEventFilter(this);
    }
    // Counts the Show events seen on the dialog. Tests compare it with how many times a flow was
    // expected to open the dialog, for example 0 when a flow stops before the name dialog.
    int Shown = 0;

protected:
    // Runs on every event of the watched object. Only a Show of the watched dialog takes the next
    // action. Returning false lets each event through, so the dialog still shows and enters its
    // modal loop as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::Show) {
            ++Shown;
            // The fallback is Cancel. Once the queue runs dry, or when it was given empty, any
            // further showing of the dialog is rejected rather than left open forever.
            std::function<void()> action = [d = dialog_] { d->reject(); };
            if (!actions_.empty()) {
                action = std::move(actions_.front());
                actions_.pop_front();
            }
            // The action is posted with a zero delay rather than run here. It then runs once the
            // dialog's own event loop is turning, after the Show has finished. Because the dialog
            // is given as the timer's context object, Qt drops the call if the dialog is destroyed
            // first.
            QTimer::singleShot(0, dialog_, std::move(action));
        }
        return false;
    }

private:
    // The dialog whose Show events are answered; it is compared against the watched object in
    // eventFilter.
    QDialog* dialog_;
    // The actions still to run, taken from the front one per showing.
    std::deque<std::function<void()>> actions_;
};

// Builds a TfrmConnections whose host is a set of recording lambdas, so Rename and Connect leave
// the test's vectors changed instead of reaching a running console. Liveness still comes from the
// real live-connection lookup, which is why ConnectionRig::AddConnection can make a stored
// connection count as active.
class ConnectionsDialog : public ::testing::Test {
protected:
    ConnectionsDialog() {
        TConnectionsHost host;
        // A name is live only when FindLiveConnection finds it, so the dialog's refusals follow
        // whatever the rig has made live.
        host.IsLive = [](const std::string& name) { return FindLiveConnection(name) != nullptr; };
        // Records each alarm rename as "from>to"; for example, renaming Old to New leaves
        // {"Old>New"}.
        host.RenameAlarms = [this](const std::string& from, const std::string& to) {
            renamed_.push_back(from + ">" + to);
        };
        // Records the names handed over for connecting and reports success, so the dialog goes on
        // as if the connect run started.
        host.Connect = [this](const std::vector<std::string>& names) {
            connected_ = names;
            return true;
        };
        dialog_ = std::make_unique<TfrmConnections>(std::move(host));
        // Clears the GettingStarted_Connections setting before any test drives the dialog.
        ChangeSettings([](TSettings& s) { s.GettingStarted_Connections = false; });
    }

    // The pack answers its dialog with these lines ("" is Cancel).
    void InstallPack(const std::string& showResult) {
        // Inside the C++ literal, "\\r\\n" puts a backslash-r and backslash-n into the pack's
        // text, keeping the Map value on one line. The real "\n" separates the Map line from the
        // ShowResult line, which holds the settings the pack's dialog returns.
        rig_.InstallPack("Test", "Map=[TestDatasource]\\r\\nComputer=Server\nShowResult=" + showResult);
    }
    // Switches to the first tab, then sets every item's selection to whether its caption is among
    // names. Any earlier selection is replaced, not added to.
    void Select(const std::vector<std::string>& names) {
        dialog_->pcPackages->setCurrentIndex(0);
        QListWidget* list = dialog_->lvAllConnections;
        // Each item ends up selected exactly when its text matches one of names; unmatched items
        // are deselected.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(std::find(names.begin(), names.end(),
                                                 list->item(i)->text().toStdString()) != names.end());
    }
    // Builds one answer for the name dialog. It first records the text the dialog opened with,
    // which is the proposal or the previous text. It then types the given name and accepts.
    std::function<void()> Answer(const std::string& text) {
        return [this, text] {
            // Reading the edit before setText is what lets tests see the text each opening was
            // prefilled with.
            shownTexts_.push_back(dialog_->frmNewConnection3->edtConnectionName->text().toStdString());
            dialog_->frmNewConnection3->edtConnectionName->setText(QString::fromStdString(text));
            dialog_->frmNewConnection3->accept();
        };
    }
    // Accepts the first page of the new-connection flow, the package choice, as it stands.
    std::function<void()> AcceptPackage() {
        return [this] { dialog_->frmNewConnection1->accept(); };
    }

    // Holds the installed packs, the stored connections and the notifier whose boxes the tests
    // read.
    ConnectionRig rig_;
    // The dialog under test; it lives as long as the fixture, so WhenShown filters installed on
    // its sub-dialogs stay valid.
    std::unique_ptr<TfrmConnections> dialog_;
    // The "from>to" strings recorded by host.RenameAlarms, in call order.
    std::vector<std::string> renamed_;
    // The last list of names handed to host.Connect.
    std::vector<std::string> connected_;
    // The text each opening of the name dialog showed before Answer replaced it.
    std::vector<std::string> shownTexts_;
};

// The pack answers "", which is Cancel, so the flow ends after the package page. The name dialog
// opens zero times and nothing is stored.
TEST_F(ConnectionsDialog, CancelledPackDialogCreatesNothing) {
    InstallPack("");
    WhenShown first(dialog_->frmNewConnection1, {AcceptPackage()});
    WhenShown name(dialog_->frmNewConnection3, {});
    EXPECT_FALSE(dialog_->NewConnectionFlow());
    EXPECT_EQ(first.Shown, 1);
    EXPECT_EQ(name.Shown, 0);
    EXPECT_TRUE(ListConnections().empty());
}

// The proposal, then every refused name in turn (the dialog opening again with that text),
// then a good one, stored trimmed.
TEST_F(ConnectionsDialog, NewNameIsProposedAndEveryUnusableNameRefusedWithItsText) {
    // After the pack unescapes its result, the stored lines are "Computer=\\server" and
    // "User=bob", as checked at the end of the test. The two backslashes of the computer show as
    // underscores in the proposed name "Test - __server".
    InstallPack("Computer=\\\\\\\\server\\r\\nUser=bob");
    // An existing name, so that "existing" typed in lower case is refused as taken. The name check
    // therefore ignores case.
    ASSERT_TRUE(CreateConnectionKey("Existing", "Test", {"Computer=x"}));
    struct Case {
        std::string Typed;
        std::string Warning;
    };
    // Each typed name must be refused with a box whose text starts with Warning. The last three
    // cases share one generic prefix, and the 201-character name is refused by length.
    const std::vector<Case> cases{
        {"   ", EmptyConnectionNameText},
        {"existing", ConnectionNameTakenText},
        {"../x", ForbiddenCharText("/")},
        {"a/b", ForbiddenCharText("/")},
        {"a;b", ForbiddenCharText(";")},
        {"..", "The connection name cannot be used: "},
        {".x", "The connection name cannot be used: "},
        {std::string(201, 'a'), "The connection name cannot be used: "},
    };
    // The queue holds one answer per refused case, then a good one. The name dialog must therefore
    // open cases.size() + 1 times, with the first opening showing the proposal.
    std::deque<std::function<void()>> answers;
    for (const Case& c : cases)
        answers.push_back(Answer(c.Typed));
    // The good name keeps its inner spaces; only the ends are trimmed, giving "Server = B".
    answers.push_back(Answer("  Server = B  "));
    WhenShown first(dialog_->frmNewConnection1, {AcceptPackage()});
    WhenShown name(dialog_->frmNewConnection3, answers);

    EXPECT_TRUE(dialog_->NewConnectionFlow());

    // On a size mismatch, the boxes shown so far are printed to tell which case went astray.
    ASSERT_EQ(shownTexts_.size(), cases.size() + 1) << ::testing::PrintToString(rig_.Notifier.Texts());
    EXPECT_EQ(shownTexts_[0], "Test - __server");
    const std::vector<std::string> boxes = rig_.Notifier.Texts();
    ASSERT_EQ(boxes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Typed);
        // rfind with position 0 only matches at the start, so this is a starts-with test on each
        // box.
        EXPECT_EQ(boxes[i].rfind(cases[i].Warning, 0), 0u) << boxes[i];
        // Opening i + 1 shows the text typed at opening i, so a refused name comes back for
        // correction rather than being replaced by the proposal.
        EXPECT_EQ(shownTexts_[i + 1], cases[i].Typed); // opened again with the text
    }
    // The new connection is stored under the trimmed name, with the pack's result split at its
    // line breaks into two settings.
    EXPECT_EQ(ReadConnectionPackage("Server = B"), "Test");
    EXPECT_EQ(ReadConnectionSettings("Server = B"),
              (std::vector<std::string>{"Computer=\\\\server", "User=bob"}));
}

// Each character is typed into the name edit. Kept characters raise no box; dropped ones raise
// exactly one forbidden-character box and leave the text as it was.
TEST_F(ConnectionsDialog, TypingFilterWarnsAndDropsForbiddenCharacters) {
    QLineEdit* edit = dialog_->frmNewConnection3->edtConnectionName;
    struct Case {
        QChar Typed;
        bool Kept;
    };
    // '=' and '[' pass the filter; ';', the quote and '/' do not, and neither does a character
    // above the ASCII range.
    for (const Case& c : {Case{';', false}, Case{'\'', false}, Case{'=', true}, Case{'/', false},
                          Case{'a', true}, Case{'[', true}, Case{QChar(0xE9), false}}) {
        // Cleared each round, so a refused character is matched against its own single box.
        rig_.Notifier.Clear();
        // Kept so that a dropped character can be checked to leave the edit's text unchanged.
        const QString before = edit->text();
        EXPECT_EQ(test::TypeChar(edit, c.Typed), c.Kept) << QString(c.Typed).toStdString();
        if (c.Kept) {
            EXPECT_TRUE(rig_.Notifier.Texts().empty());
        } else {
            EXPECT_EQ(rig_.Notifier.Texts(),
                      std::vector<std::string>{ForbiddenCharText(QString(c.Typed).toStdString())});
            EXPECT_EQ(edit->text(), before);
        }
    }
}

// Live, Other and Third are stored, but only Live is made active. Rename, Properties and Delete
// must each refuse Live while still acting on the others.
TEST_F(ConnectionsDialog, LiveConnectionCannotBeRenamedAlteredOrDeletedButTheOthersAre) {
    InstallPack("Computer=a");
    for (const char* name : {"Live", "Other", "Third"})
        ASSERT_TRUE(CreateConnectionKey(name, "Test", {"Computer=a"}));
    // Makes Live active; host.IsLive finds it through FindLiveConnection.
    rig_.AddConnection("Live", "Test", {});
    dialog_->show();
    Select({"Live"});

    // With only Live selected, Rename and Properties each show one refusal and do nothing else.
    dialog_->btnRenameClick();
    dialog_->btnPropertiesClick();
    EXPECT_EQ(rig_.Notifier.Texts(),
              (std::vector<std::string>{
                  "'Live' is active.\r\n\r\nYou cannot rename a connection that is currently active.",
                  "'Live' is active.\r\n\r\nYou cannot alter the properties of a connection that is "
                  "currently active."}));

    rig_.Notifier.Clear();
    // A mixed selection: the confirmation comes first, then one refusal per live name, while Other
    // is still deleted.
    Select({"Live", "Other"});
    dialog_->btnDeleteClick();
    EXPECT_EQ(rig_.Notifier.Texts(),
              (std::vector<std::string>{
                  "Delete selected connections?",
                  "'Live' is active.\r\n\r\nYou cannot delete a connection that is currently active."}));
    // Other is gone, Live stays because it is active, and Third was never selected.
    EXPECT_EQ(ListConnections(), (std::vector<TStoredConnection>{{"Live", "Test"}, {"Third", "Test"}}));
    // The list is rebuilt after the delete, with one item fewer.
    EXPECT_EQ(dialog_->lvAllConnections->count(), 2);
    dialog_->hide();
}

// Renames Old to New across the stored key, the alarms (through host.RenameAlarms) and the
// thresholds file. A taken name is refused first.
TEST_F(ConnectionsDialog, RenameMovesTheThresholdsAndAlarmsAndRefusesATakenName) {
    InstallPack("Computer=a");
    ASSERT_TRUE(CreateConnectionKey("Old", "Test", {"Computer=a"}));
    ASSERT_TRUE(CreateConnectionKey("Taken", "Test", {"Computer=a"}));
    // A thresholds file under the old name, which the rename must move to Thresholds/New.mth.
    rig_.Program.WriteFile("Thresholds/Old.mth", "<THRESHOLDS/>");
    dialog_->show();
    Select({"Old"});
    // "TAKEN" differs from "Taken" only in case and is still refused. " New " is then accepted and
    // trimmed.
    WhenShown name(dialog_->frmNewConnection3, {Answer("TAKEN"), Answer(" New ")});

    dialog_->btnRenameClick();

    // Unlike the new-connection flow, both openings show "Old": after a refusal, the rename dialog
    // reopens with the current name rather than the refused text.
    EXPECT_EQ(shownTexts_, (std::vector<std::string>{"Old", "Old"}));
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{RenameNameTakenText});
    // Old is replaced by New, and Taken is left as it was.
    EXPECT_EQ(ListConnections(), (std::vector<TStoredConnection>{{"New", "Test"}, {"Taken", "Test"}}));
    EXPECT_EQ(renamed_, std::vector<std::string>{"Old>New"});
    EXPECT_EQ(rig_.Program.ReadFile("Thresholds/New.mth"), "<THRESHOLDS/>");
    EXPECT_FALSE(std::filesystem::exists(rig_.Program.File("Thresholds/Old.mth")));
    // After a rename the shared name dialog is back to its new-connection caption and button, so a
    // later New Connection does not show rename wording.
    EXPECT_EQ(dialog_->frmNewConnection3->windowTitle(), "New Connection");
    EXPECT_EQ(dialog_->frmNewConnection3->btnOK->text(), "Create");
    dialog_->hide();
}

// "=" passes the typing filter, so a name may hold it: the lists show the whole name, and
// Properties, Rename, Delete and Connect each reach that connection.
TEST_F(ConnectionsDialog, NameHoldingAnEqualsSignIsListedAndEveryCommandReachesIt) {
    // The pack answers Computer=b, while the stored Server holds Computer=a, so the settings of
    // the two connections can be told apart. The name dialog's queue serves two flows: "Server=B"
    // for the new connection and "Server=C=D" for the later rename.
    InstallPack("Computer=b");
    ASSERT_TRUE(CreateConnectionKey("Server", "Test", {"Computer=a"}));
    WhenShown first(dialog_->frmNewConnection1, {AcceptPackage()});
    WhenShown name(dialog_->frmNewConnection3, {Answer("Server=B"), Answer("Server=C=D")});
    ASSERT_TRUE(dialog_->NewConnectionFlow());
    dialog_->show();
    // Collects the item texts of a list in row order.
    const auto captions = [](QListWidget* list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list->count(); ++i)
            texts.push_back(list->item(i)->text().toStdString());
        return texts;
    };
    EXPECT_EQ(captions(dialog_->lvAllConnections), (std::vector<std::string>{"Server", "Server=B"}));
    // Two tabs: the all-connections list and the Test package's list.
    ASSERT_EQ(dialog_->pcPackages->count(), 2);
    EXPECT_EQ(captions(static_cast<QListWidget*>(dialog_->pcPackages->widget(1))),
              (std::vector<std::string>{"Server", "Server=B"}));

    Select({"Server=B"});
    // Properties must reach Server=B itself. The pack's log shows it was asked with Server=B's
    // settings, Computer=b, not Server's Computer=a, so the name was not cut at its "=".
    dialog_->btnPropertiesClick();
    EXPECT_TRUE(rig_.Notifier.Texts().empty()) << ::testing::PrintToString(rig_.Notifier.Texts());
    const std::string packLog = rig_.Program.ReadFile("Packages/Test/TestPack.log");
    EXPECT_NE(packLog.find("caption=Connection Properties next=OK existing=Computer=b"), std::string::npos)
        << packLog;

    // The rename takes the second queued answer, "Server=C=D".
    dialog_->btnRenameClick();
    EXPECT_EQ(renamed_, std::vector<std::string>{"Server=B>Server=C=D"});
    EXPECT_EQ(captions(dialog_->lvAllConnections), (std::vector<std::string>{"Server", "Server=C=D"}));
    // The settings moved with the rename unchanged.
    EXPECT_EQ(ReadConnectionSettings("Server=C=D"), std::vector<std::string>{"Computer=b"});

    Select({"Server=C=D"});
    // Connect hands the whole name, with both "=" signs, to host.Connect.
    dialog_->btnConnectClick();
    EXPECT_EQ(connected_, std::vector<std::string>{"Server=C=D"});

    // Shown again because a successful Connect hides the dialog.
    dialog_->show();
    Select({"Server=C=D"});
    dialog_->btnDeleteClick();
    // A single selection gets the singular confirmation.
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{"Delete selected connection?"});
    EXPECT_EQ(ListConnections(), (std::vector<TStoredConnection>{{"Server", "Test"}}));
    EXPECT_EQ(captions(dialog_->lvAllConnections), std::vector<std::string>{"Server"});
    dialog_->hide();
}

// The default connection's caption reads on one line under its icon, whole; a name too long
// for its cell is cut, and its tool tip gives it whole.
TEST_F(ConnectionsDialog, CaptionsTakeOneLineUnderTheIcon) {
    // Two connection names: the default "Windows - localhost", and a 60-character name that is too
    // wide for its cell.
    InstallPack("Computer=a");
    const std::string longName(60, 'n');
    for (const std::string& name : {std::string("Windows - localhost"), longName})
        ASSERT_TRUE(CreateConnectionKey(name, "Test", {"Computer=localhost"}));
    dialog_->show();
    QListWidget* list = dialog_->lvAllConnections;
    ASSERT_EQ(list->count(), 2);
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const QRect cell = list->visualItemRect(item);
        SCOPED_TRACE(item->text().toStdString());
        // A row smaller than the 32-pixel icon plus two text lines can only hold one line of
        // caption.
        EXPECT_LT(cell.height(), 32 + 2 * metrics.height()); // the icon and one line
        EXPECT_EQ(item->toolTip(), item->text());
    }
    // The test expects the default connection in row 1 and the long name in row 0. The default's
    // cell is at least as wide as its whole caption; the long name's cell is narrower than its
    // caption, so that caption is cut.
    EXPECT_GE(list->visualItemRect(list->item(1)).width(),
              metrics.horizontalAdvance("Windows - localhost"));
    EXPECT_LT(list->visualItemRect(list->item(0)).width(),
              metrics.horizontalAdvance(QString::fromStdString(longName)));
    dialog_->hide();
}

// Stores A, B and C under the Test package, whose tab is index 1.
TEST_F(ConnectionsDialog, ConnectTakesTheSelectedNamesOfTheActiveTab) {
    InstallPack("Computer=a");
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(CreateConnectionKey(name, "Test", {"Computer=a"}));
    dialog_->show();
    ASSERT_EQ(dialog_->pcPackages->count(), 2);
    EXPECT_EQ(dialog_->pcPackages->tabText(1), "Test");
    // With nothing selected, Connect only shows a box and hands over no names.
    dialog_->btnConnectClick();
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{"Please select a connection to connect to."});
    Select({"A", "C"});
    // The two selected names go to host.Connect in list order, and the dialog hides itself.
    dialog_->btnConnectClick();
    EXPECT_EQ(connected_, (std::vector<std::string>{"A", "C"}));
    EXPECT_FALSE(dialog_->isVisible());
}

// A package whose name has an ampersand: its tab shows the name as it is (the tab reads "&" as
// a mnemonic, so the caption doubles it) and lists the package's connections.
TEST_F(ConnectionsDialog, APackageTabShowsItsAmpersandAndItsConnections) {
    // The pack is installed under a name containing "&", with one connection stored for it.
    rig_.InstallPack("R&D", "Map=[TestDatasource]\\r\\nComputer=Server\nShowResult=Computer=a");
    ASSERT_TRUE(CreateConnectionKey("Lab", "R&D", {"Computer=a"}));
    dialog_->show();
    ASSERT_EQ(dialog_->pcPackages->count(), 2);
    // The caption holds the doubled ampersand; the tab widget shows it as a single "&" rather than
    // as a mnemonic.
    EXPECT_EQ(dialog_->pcPackages->tabText(1), "R&&D");
    auto* list = static_cast<QListWidget*>(dialog_->pcPackages->widget(1));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Lab");
    dialog_->hide();
}

// Each failure is given as name, package and failure text. Markup in any of them must come out as
// plain text, so the tags stay readable in toPlainText.
TEST(FailedConnections, NameFailureAndPackageShowLiterally) {
    TfrmFailedConnections window;
    window.SetFailures({{"A&B", "Pack", "<b>x</b>"}, {"C", "<i>P</i>", "y"}});
    EXPECT_NE(window.htmText->toPlainText().toStdString().find("<b>x</b>"), std::string::npos);
    EXPECT_NE(window.htmText->toPlainText().toStdString().find("<i>P</i>"), std::string::npos);
    // One entry comes out as the name in bold, two non-breaking spaces, the package in
    // parentheses, a small-font break, then the failure in a blockquote.
    EXPECT_EQ(FailedConnectionsHtml({{"a", "p", "e"}}),
              "<B>a</B>&nbsp;&nbsp;(p)<BR><FONT SIZE=\"1\"><BR></FONT><BLOCKQUOTE>e</BLOCKQUOTE>");
}

// ---- Through the whole console ----------------------------------------------------------------

class ConsoleConnecting : public ::testing::Test {
protected:
    // rig_ is declared first, so it is built before ds_ and destroyed after it. The test
    // datasource is made from the package the rig installs, before the console starts.
    ConsoleConnecting() {
        ds_ = std::make_unique<TestDatasource>(rig_.InstallTestPackage());
    }
    // Starts the console. The connect call limit is only set once the main window exists, and it
    // is set before any test connects.
    bool Start() {
        if (!rig_.Start())
            return false;
        rig_.Main().Connecting().Timing.ConnectCallLimit = std::chrono::seconds(20);
        return true;
    }
    // Connects through the window and waits until the run is over.
    bool Connect(const std::vector<std::string>& names) {
        // Returns false only when the window refuses to start a run. A run whose connections all
        // fail still returns true once it is over.
        if (!rig_.Main().Connecting().ConnectConnections(names))
            return false;
        // Pumps events until the window has no connect run left.
        return test::MainWindowRig::Pump([&] { return rig_.Main().Connecting().Run() == nullptr; });
    }

    // The test datasource's catalogue: Data;CPU;Load, a performance metric.
    void WriteLoadCatalogue() {
        // Writes the catalogue to the datasource's Metrics.cfg, with one metric, Load, whose
        // bounds have no fixed maximum.
        rig_.Folder.WriteFile("Datasources/TestDatasource/Metrics.cfg",
                              "<DATASOURCE NAME=\"TestDatasource\" VERSION=\"1.0\"><DATASET NAME=\"Data\">"
                              "<OBJECT NAME=\"CPU\" TYPE=\"Performance\" HAS-INSTANCES=\"false\">"
                              "<METRIC ID=\"Load\" NAME=\"Load\"><BOUNDS MIN=\"0\" MAX=\"N/A\"/></METRIC>"
                              "</OBJECT></DATASET></DATASOURCE>");
    }
    // The package's pages file: one TEMPLATE, the root page, of the given text.
    void WritePackagePages(const std::string& root) {
        // Every call replaces the whole pages file; the root text must hold its own TEMPLATE
        // element.
        rig_.Folder.WriteFile("Packages/Test/TestPack.pag", "<TEMPLATES>\r\n" + root + "</TEMPLATES>\r\n");
    }
    // A text component showing Load, its bands given as THRESHOLD elements.
    static std::string LoadText(const std::string& id, const std::string& bands) {
        // The component is placed in the top-left part of its page with MAX="Auto". The bands
        // string goes inside its THRESHOLDS element unchanged.
        return "    <TEXT ID=\"" + id + "\" LEFT=\"0.1\" TOP=\"0.1\" RIGHT=\"0.6\" BOTTOM=\"0.3\">\r\n"
               "      <DATA DATASOURCE=\"TestDatasource\" DATASET=\"Data\" OBJECT=\"CPU\" />\r\n"
               "      <METRIC ID=\"Load\" INSTANCE=\"\" MIN=\"0\" MAX=\"Auto\" DECIMAL-PLACES=\"0\">"
               "<THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"Auto\">" + bands + "</THRESHOLDS></METRIC>\r\n"
               "      <PROPERTIES TEXT-HEIGHT=\"12\" SHOW-DESCRIPTIVE-TEXT=\"False\" TEXT-ALIGNMENT=\"Left\" "
               "USE-FORMATTED-STRING=\"False\" FORMATTED-STRING=\"\" NON-METRIC-TEXT-COLOR=\"clWhite\" />\r\n"
               "    </TEXT>\r\n";
    }
    // For example, Band("80", 3) gives <THRESHOLD END-VALUE="80" SEVERITY="3"/>; "Auto" is passed
    // as the end of an open band.
    static std::string Band(const std::string& end, int severity) {
        return "<THRESHOLD END-VALUE=\"" + end + "\" SEVERITY=\"" + std::to_string(severity) + "\"/>";
    }
    // The bands of a component's first metric: "end/severity", "Max" for an open end.
    static std::vector<std::string> Bands(const TComponentHolder& component) {
        // Reads the thresholds of the component's first metric. For example, bands ending 50, 80
        // and Auto with severities 1, 3 and 6 give {"50/1", "80/3", "Max/6"}. End values are
        // truncated to whole numbers.
        std::vector<std::string> bands;
        for (const TThreshold& band : component.Metrics->Get(0)->Thresholds.Items)
            bands.push_back((band.EndAuto ? std::string("Max") : std::to_string(int(band.EndValue))) + "/" +
                            std::to_string(band.Severity));
        return bands;
    }

    // "Edit Thresholds..." of component's run-mode menu; the dialog, once up, loses its
    // selected first band and closes with OK.
    void EditThresholdsDroppingTheFirstBand(TComponentHolder& component) {
        // The menu action runs the dialog modally and does not return until it closes. A 10 ms
        // timer therefore polls for the modal TfrmMetricProperties and answers it from inside that
        // modal loop.
        TfrmMain& main = rig_.Main();
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = dynamic_cast<TfrmMetricProperties*>(QApplication::activeModalWidget())) {
                // Stopped on the first find, so the dialog is answered once. A timer still active
                // after the trigger means the dialog never appeared.
                answer.stop();
                EXPECT_TRUE(dialog->ThresholdsOnly);
                dialog->btnDelete->click();
                dialog->btnOK->click();
            }
        });
        answer.start(10);
        // The menu is opened at a point in the window, then waited for by its object name before
        // its Edit Thresholds action is looked up.
        main.RunModeMenu().ShowRunModeMenu(component, main.mapToGlobal(QPoint(200, 200)));
        QMenu* menu = main.findChild<QMenu*>("popComponentNonDesign");
        ASSERT_TRUE(test::MainWindowRig::Pump([&] { return menu->isVisible(); }));
        QAction* edit = menu->findChild<QAction*>("miEditThresholds");
        // The action must exist and be enabled for this component, or there is nothing to trigger.
        ASSERT_TRUE(edit && edit->isEnabled());
        // Returns only once the thresholds dialog has been answered and closed.
        edit->trigger();
        menu->hide();
        EXPECT_FALSE(answer.isActive());
    }

    // A text component of live's showing Data;CPU;Load, on page.
    static TComponentHolder& AddTextComponent(TVirtualTemplate& page, TLiveConnection& live) {
        // The new component is a text component that shows live's Load through ShowLoad.
        TComponentHolder& component = page.AddComponent();
        component.SetKind(ckText);
        test::MainWindowRig::ShowLoad(component, live, "TestDatasource");
        return component;
    }
    // Runs change while live's refresh thread is parked (what a connection serves changes only
    // then).
    static void WhileParked(TLiveConnection& live, const std::function<void()>& change) {
        // PauseAndWait returns the holds once the thread is parked. They stay in the optional
        // while change runs and are released when it goes out of scope. If the pause fails, the
        // ASSERT returns before change runs.
        std::optional<TPauseHolds> holds = PauseAndWait({&live});
        ASSERT_TRUE(holds);
        change();
    }
    // Returns the first visible top-level please-wait box, or null when none is up.
    static TfrmPleaseWait* ShownWaitBox() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<TfrmPleaseWait*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }

    // The main window harness; it is constructed before ds_ and outlives it.
    test::MainWindowRig rig_;
    // The scripted datasource; tests set its answers with Script and read its calls with Count.
    std::unique_ptr<TestDatasource> ds_;
};

// What a user sees once the run is over: the page on show holds the first cycle's values,
// not the empty state its widgets had when the page was first shown.
TEST_F(ConsoleConnecting, PageOnShowHoldsTheFirstCyclesValuesWhenTheRunEnds) {
    // The pages file holds one root page with a text component showing Load. The datasource
    // answers 4321 before the connect, so the first cycle's value is known.
    ASSERT_TRUE(CreateConnectionKey("Server A", "Test", {"Computer=alpha"}));
    WriteLoadCatalogue();
    rig_.Folder.WriteFile("Packages/Test/TestPack.pag",
                          "<TEMPLATES>\r\n  <TEMPLATE NAME=\"Package\" ID=\"P1\">\r\n"
                          "    <TEXT ID=\"C1\" LEFT=\"0.1\" TOP=\"0.1\" RIGHT=\"0.6\" BOTTOM=\"0.3\">\r\n"
                          "      <DATA DATASOURCE=\"TestDatasource\" DATASET=\"Data\" OBJECT=\"CPU\" />\r\n"
                          "      <METRIC ID=\"Load\" INSTANCE=\"\" MIN=\"0\" MAX=\"Auto\" DECIMAL-PLACES=\"0\" />\r\n"
                          "      <PROPERTIES TEXT-HEIGHT=\"12\" SHOW-DESCRIPTIVE-TEXT=\"False\" TEXT-ALIGNMENT=\"Left\" USE-FORMATTED-STRING=\"False\" FORMATTED-STRING=\"\" NON-METRIC-TEXT-COLOR=\"clWhite\" />\r\n"
                          "    </TEXT>\r\n  </TEMPLATE>\r\n</TEMPLATES>\r\n");
    ASSERT_TRUE(Start());
    ds_->Script("value * = 4321");
    ASSERT_TRUE(Connect({"Server A"}));
    TfrmMain& main = rig_.Main();
    ASSERT_TRUE(rig_.Notifier.Texts().empty());
    ASSERT_NE(main.PageTrees().CurrentPage(), nullptr);
    ASSERT_EQ(main.PageTrees().CurrentPage()->Components.size(), 1u);
    TComponentHolder& component = *main.PageTrees().CurrentPage()->Components.front();
    ASSERT_NE(component.Control, nullptr);
    // The component's view must be a TMonText for its laid-out runs to be read.
    auto* view = dynamic_cast<TMonText*>(component.Control->View());
    ASSERT_NE(view, nullptr);
    // Joins the text of every run in every laid-out line, which is what the widget draws.
    std::string shown;
    for (const TTextLineLayout& line : view->LaidOut())
        for (const TTextRun& run : line.Runs)
            shown += run.Text;
    // The page shows the first cycle's value rather than the empty text it had when first laid
    // out.
    EXPECT_EQ(shown, "4321");
}

// No pages file is written, so the connect writes the package a root page of its own. A stale Data
// tmp file is left for the connect to remove.
TEST_F(ConsoleConnecting, NewConnectionShowsItsRootPageAndDisconnectReturnsToIdle) {
    ASSERT_TRUE(CreateConnectionKey("Server A", "Test", {"Computer=alpha"}));
    ASSERT_TRUE(Start());
    TfrmMain& main = rig_.Main();
    rig_.Folder.WriteFile("Data/Server A.tmp", "1 45000 0 1\r\n");

    ASSERT_TRUE(Connect({"Server A"}));

    // The written pages file holds one empty Package template.
    EXPECT_EQ(rig_.Folder.ReadFile("Packages/Test/TestPack.pag"),
              "<TEMPLATES>\r\n  <TEMPLATE NAME=\"Package\">\r\n  </TEMPLATE>\r\n</TEMPLATES>\r\n");
    TLiveConnection* live = FindLiveConnection("Server A");
    ASSERT_NE(live, nullptr);
    // One tree root, named after the connection and without children, is the connection's root and
    // the current page.
    ASSERT_EQ(test::PackageTree(main)->topLevelItemCount(), 1);
    QTreeWidgetItem* root = test::PackageTree(main)->topLevelItem(0);
    EXPECT_EQ(root->text(0).toStdString(), "Server A");
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(main.PageTrees().ConnectionRoot(*live), root);
    ASSERT_NE(main.PageTrees().CurrentPage(), nullptr);
    EXPECT_EQ(main.PageTrees().CurrentPage()->TreeItem, root);
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);
    // The stale tmp file of the connection is removed by the connect.
    EXPECT_FALSE(std::filesystem::exists(rig_.Folder.File("Data/Server A.tmp")));
    EXPECT_TRUE(rig_.Notifier.Texts().empty());

    // Connecting the live name again only warns.
    ASSERT_TRUE(Connect({"Server A"}));
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{"Connection 'Server A' is already active."});

    rig_.Notifier.Clear();
    // Answers Yes to the disconnect confirmation.
    rig_.Notifier.AnswerNext(TBoxAnswer::Yes);
    main.Connecting().actDisconnectExecute();
    // Pumps until the live-connection list is empty.
    ASSERT_TRUE(test::MainWindowRig::Pump([] { return LiveConnections().Count() == 0; }));
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{"Disconnect \"Server A\"?"});
    EXPECT_EQ(test::PackageTree(main)->topLevelItemCount(), 0);
    EXPECT_EQ(main.PageTrees().CurrentPage(), nullptr);
    // With the last connection gone, the tree, the current page and the canvas are empty, and the
    // connecting screen is back to idle.
    EXPECT_TRUE(test::Canvas(main)->Pages.empty());
    EXPECT_EQ(main.ConnectionScreenState(), csIdle);
    // The datasource saw one Disconnect for the connection, and no tmp file was left behind.
    EXPECT_EQ(ds_->Count("Disconnect", "Server A"), 1u);
    EXPECT_FALSE(std::filesystem::exists(rig_.Folder.File("Data/Server A.tmp")));
}

TEST_F(ConsoleConnecting, FailedNameIsListedLiterallyAndTheScreenGoesBackToIdle) {
    // The datasource fails Connect with a message holding markup.
    ds_->Script("fail Connect = <b>x</b>");
    ASSERT_TRUE(CreateConnectionKey("Bad", "Test", {"Computer=alpha"}));
    ASSERT_TRUE(Start());
    std::string shown;
    QTimer poll;
    // Polls every 10 ms for the modal failed-connections window, copies its plain text and closes
    // it, so the run can finish.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* window = dynamic_cast<TfrmFailedConnections*>(QApplication::activeModalWidget())) {
            shown = window->htmText->toPlainText().toStdString();
            window->accept();
        }
    });
    poll.start(10);

    // Connect returns true because the run ended, even though its only connection failed.
    ASSERT_TRUE(Connect({"Bad"}));

    // The tags in the failure text reach the window as text, not as formatting.
    EXPECT_NE(shown.find("<b>x</b>"), std::string::npos) << shown;
    // With no connection live, the screen returns to idle.
    EXPECT_EQ(rig_.Main().ConnectionScreenState(), csIdle);
    EXPECT_EQ(LiveConnections().Count(), 0);
}

// The run waits for First's first refresh cycle, which hangs in the plug-in: Cancel ends the
// run at once, First stays live and Second is never started. (A Connect that hangs is given up
// by Cancel, which poisons its datasource: the core's connect-run tests show that.)
TEST_F(ConsoleConnecting, ConnectIsRefusedWhileARunGoesOnAndCancelEndsIt) {
    // First's first refresh call hangs, so the run waits on First's first cycle and never gets to
    // Second.
    ds_->Script("hang RefreshAll@First");
    for (const char* name : {"First", "Second"})
        ASSERT_TRUE(CreateConnectionKey(name, "Test", {"Computer=alpha"}));
    ASSERT_TRUE(Start());
    TfrmMain& main = rig_.Main();
    // With an hour-long limit, only Cancel can end the run within the test.
    main.Connecting().Timing.ConnectCallLimit = std::chrono::hours(1); // only Cancel ends it in time
    ASSERT_TRUE(main.Connecting().ConnectConnections({"First", "Second"}));
    // Waits until First's RefreshAll has been called once, which is where the run is held.
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return ds_->Count("RefreshAll", "First") == 1; }));

    // A second connect while the run goes on is refused with one box.
    EXPECT_FALSE(main.Connecting().ConnectConnections({"Second"}));
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{ConnectWhileBusyText});
    EXPECT_TRUE(CancelButton(main)->isVisible());
    CancelButton(main)->click();
    // Pumps until the run is gone after Cancel.
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return main.Connecting().Run() == nullptr; }));

    // First, already connected, stays live; Second's Connect was never called. The screen is
    // hidden because a connection is up.
    EXPECT_EQ(LiveConnections().Count(), 1);
    EXPECT_NE(FindLiveConnection("First"), nullptr);
    EXPECT_EQ(ds_->Count("Connect", "Second"), 0u);
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);
    // No datasource lock is poisoned, because the hung call was RefreshAll, not Connect.
    EXPECT_FALSE(Locks().DatasourceCallLock.AnyPoisoned());
    ds_->Script("value * = 5"); // released before the test ends
}

// Both connections are up, and A's refresh thread is still running when the disconnect starts.
TEST_F(ConsoleConnecting, DisconnectOfARunningConnectionWaitsForItsPauseAndKeepsTheOther) {
    for (const char* name : {"A", "B"})
        ASSERT_TRUE(CreateConnectionKey(name, "Test", {"Computer=alpha"}));
    ASSERT_TRUE(Start());
    TfrmMain& main = rig_.Main();
    ASSERT_TRUE(Connect({"A", "B"}));
    ASSERT_EQ(LiveConnections().Count(), 2);
    TLiveConnection* a = FindLiveConnection("A");
    ASSERT_FALSE(a->RefreshThread->PausedOrFinished());

    // The disconnect has to wait for A's thread to pause, so the pump below, not this call, sees A
    // go.
    main.DisconnectConnection(*a);
    ASSERT_TRUE(test::MainWindowRig::Pump([] { return LiveConnections().Count() == 1; }));

    // Only B's root is left in the tree. B's page is the current one and the screen stays hidden.
    EXPECT_EQ(test::PackageTree(main)->topLevelItemCount(), 1);
    EXPECT_EQ(test::PackageTree(main)->topLevelItem(0)->text(0).toStdString(), "B");
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);
    ASSERT_NE(main.PageTrees().CurrentPage(), nullptr);
    EXPECT_EQ(main.PageTrees().CurrentPage()->LiveConnection, FindLiveConnection("B"));
    // A got one Disconnect.
    EXPECT_EQ(ds_->Count("Disconnect", "A"), 1u);
}

// "Edit Thresholds..." on a package page, closed with OK: the bands go to the connection's
// thresholds file, and the page of the next connection shows the edited ones.
TEST_F(ConsoleConnecting, ThresholdsEditedOnAPackagePageHoldAfterDisconnectAndConnect) {
    // The package gives the component three bands. The thresholds getting-started setting is
    // cleared before the edit.
    ASSERT_TRUE(CreateConnectionKey("Server A", "Test", {"Computer=alpha"}));
    WriteLoadCatalogue();
    WritePackagePages("  <TEMPLATE NAME=\"Package\" ID=\"P1\">\r\n" +
                      LoadText("C1", Band("50", 1) + Band("80", 3) + Band("Auto", 6)) + "  </TEMPLATE>\r\n");
    ChangeSettings([](TSettings& s) { s.GettingStarted_Thresholds = false; });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Connect({"Server A"}));
    TfrmMain& main = rig_.Main();
    // Re-reads the current page on each call, because a reconnect builds new pages and components.
    auto shownComponent = [&]() -> TComponentHolder& {
        EXPECT_TRUE(main.PageTrees().CurrentPage() && main.PageTrees().CurrentPage()->Components.size() == 1u);
        return *main.PageTrees().CurrentPage()->Components.front();
    };
    // The package's three bands are in force before any edit.
    ASSERT_EQ(Bands(shownComponent()), (std::vector<std::string>{"50/1", "80/3", "Max/6"}));

    EditThresholdsDroppingTheFirstBand(shownComponent());
    // OK leaves the two remaining bands in force and writes the connection's thresholds file.
    EXPECT_EQ(Bands(shownComponent()), (std::vector<std::string>{"80/3", "Max/6"}));
    EXPECT_TRUE(std::filesystem::exists(rig_.Folder.File("Thresholds/Server A.mth")));

    // Answers Yes to the disconnect confirmation.
    rig_.Notifier.AnswerNext(TBoxAnswer::Yes);
    main.Connecting().actDisconnectExecute();
    ASSERT_TRUE(test::MainWindowRig::Pump([] { return LiveConnections().Count() == 0; }));
    ASSERT_TRUE(Connect({"Server A"}));
    // After reconnecting, the file's bands win over the package's. The only box seen is the
    // disconnect confirmation, so the connect raised none.
    EXPECT_EQ(Bands(shownComponent()), (std::vector<std::string>{"80/3", "Max/6"}));
    EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{"Disconnect \"Server A\"?"});
}

// The package tree draws the worst state below a page as an arrow on the page's disc: the
// root page, itself in band 3, shows the red arrow of its child page in band 6.
// A thresholds file that cannot be read is never lost: the connect says so, naming the file and
// the reason, keeps it as ".bad" and takes the package's bands; the next Edit Thresholds... > OK
// writes the bands in force into a new file.
TEST_F(ConsoleConnecting, ADamagedThresholdsFileIsSaidAndKeptAndTheNextSaveWritesTheBandsInForce) {
    namespace fs = std::filesystem;
    // The package's bands are 50/1, 80/3 and Max/6. The sound file instead gives 20/2 and Max/5,
    // so it can be seen which set is in force.
    ASSERT_TRUE(CreateConnectionKey("Server A", "Test", {"Computer=alpha"}));
    WriteLoadCatalogue();
    WritePackagePages("  <TEMPLATE NAME=\"Package\" ID=\"P1\">\r\n" +
                      LoadText("C1", Band("50", 1) + Band("80", 3) + Band("Auto", 6)) + "  </TEMPLATE>\r\n");
    ChangeSettings([](TSettings& s) { s.GettingStarted_Thresholds = false; });
    const std::string file = rig_.Folder.File("Thresholds/Server A.mth");
    const std::string sound =
        "<THRESHOLDS>\r\n  <COMPONENT ID=\"C1\">\r\n    <METRIC ID=\"Load\" INSTANCE=\"\">\r\n"
        "      <THRESHOLDS PERCENTAGE=\"False\" START-VALUE=\"Auto\">\r\n"
        "        <THRESHOLD END-VALUE=\"20\" SEVERITY=\"2\" />\r\n"
        "        <THRESHOLD END-VALUE=\"Auto\" SEVERITY=\"5\" />\r\n"
        "      </THRESHOLDS>\r\n    </METRIC>\r\n  </COMPONENT>\r\n</THRESHOLDS>\r\n";
    // The sound file cut just before SEVERITY="5", which leaves its last THRESHOLD element open.
    const std::string cut = sound.substr(0, sound.find("SEVERITY=\"5\""));
    // Each case sets up what lies at the thresholds path. Kept is the type the ".bad" entry must
    // have afterwards; none means no ".bad" is made.
    const struct Case {
        const char* Name;
        std::function<void()> Make;
        std::string Reason; // what the box says is wrong ("" for the sound file: no box)
        fs::file_type Kept;
    } cases[] = {
        {"sound", [&] { rig_.Folder.WriteFile("Thresholds/Server A.mth", sound); }, "", fs::file_type::none},
        {"cut mid-element", [&] { rig_.Folder.WriteFile("Thresholds/Server A.mth", cut); },
         "its XML cannot be read at character ", fs::file_type::regular},
        {"empty", [&] { rig_.Folder.WriteFile("Thresholds/Server A.mth", ""); }, "it is empty",
         fs::file_type::regular},
        {"a fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "Not a regular file", fs::file_type::fifo},
        {"a folder", [&] { fs::create_directories(file + "/inside"); }, "Is a directory", fs::file_type::directory},
    };
    // The console starts once; each case connects and disconnects in turn.
    ASSERT_TRUE(Start());
    TfrmMain& main = rig_.Main();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code ignored;
        fs::create_directories(rig_.Folder.File("Thresholds"));
        // remove_all also clears the folder left by the last case. The error code keeps a missing
        // path from throwing.
        fs::remove_all(file, ignored);
        fs::remove_all(file + ".bad", ignored);
        // Each case's setup runs after the old file and its ".bad" are gone.
        c.Make();
        rig_.Notifier.Clear();
        ASSERT_TRUE(Connect({"Server A"}));
        ASSERT_TRUE(main.PageTrees().CurrentPage() && main.PageTrees().CurrentPage()->Components.size() == 1u);
        TComponentHolder& component = *main.PageTrees().CurrentPage()->Components.front();
        if (c.Reason.empty()) {
            // The sound file is read without a box, and its bands are the ones in force.
            EXPECT_EQ(rig_.Notifier.Texts(), std::vector<std::string>{});
            EXPECT_EQ(Bands(component), (std::vector<std::string>{"20/2", "Max/5"}));
            // symlink_status checks the entry itself, so this holds only when no ".bad" entry of
            // any type exists.
            EXPECT_FALSE(fs::exists(fs::symlink_status(file + ".bad")));
        } else {
            const std::vector<std::string> boxes = rig_.Notifier.Texts();
            ASSERT_EQ(boxes.size(), 1u);
            // The box names the file and the reason, and ends by naming the ".bad" copy and saying
            // the package's bands are used.
            EXPECT_TRUE(boxes[0].starts_with("The thresholds file \"" + file + "\" cannot be read: " + c.Reason))
                << boxes[0];
            EXPECT_TRUE(boxes[0].ends_with(".\r\n\r\nIt was kept as \"" + file +
                                           ".bad\"; the package's thresholds are used."))
                << boxes[0];
            // After a damaged file, the package's three bands are in force.
            EXPECT_EQ(Bands(component), (std::vector<std::string>{"50/1", "80/3", "Max/6"}));
            EXPECT_EQ(fs::symlink_status(file + ".bad").type(), c.Kept);
        }
        if (c.Kept == fs::file_type::regular)
            EXPECT_EQ(rig_.Folder.ReadFile("Thresholds/Server A.mth.bad"), c.Name == std::string("empty") ? "" : cut);

        // The edit drops the first band of whatever is in force. For the sound file this leaves
        // {"Max/5"}; otherwise it leaves {"80/3", "Max/6"}.
        EditThresholdsDroppingTheFirstBand(component);
        // The save replaces whatever was at the path with a regular file, even where a fifo or
        // folder had been moved aside.
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
        const std::string saved = rig_.Folder.ReadFile("Thresholds/Server A.mth");
        const std::vector<std::string> inForce = Bands(component);
        const std::vector<std::string> kept = c.Reason.empty() ? std::vector<std::string>{"Max/5"}
                                                               : std::vector<std::string>{"80/3", "Max/6"};
        EXPECT_EQ(inForce, kept);
        // Each band in force must appear in the saved file. For example, "Max/6" is looked for as
        // <THRESHOLD END-VALUE="Auto" SEVERITY="6" />, with the space before "/>" that the saved
        // file has.
        for (const std::string& band : inForce) {
            const std::string end = band.substr(0, band.find('/'));
            EXPECT_NE(saved.find("<THRESHOLD END-VALUE=\"" + (end == "Max" ? std::string("Auto") : end) +
                                 "\" SEVERITY=\"" + band.substr(band.find('/') + 1) + "\" />"),
                      std::string::npos)
                << saved;
        }

        // Answers Yes to the disconnect confirmation, then waits for the connection to go so the
        // next case starts from nothing.
        rig_.Notifier.AnswerNext(TBoxAnswer::Yes);
        main.Connecting().actDisconnectExecute();
        ASSERT_TRUE(test::MainWindowRig::Pump([] { return LiveConnections().Count() == 0; }));
    }
}

// The root page holds a component in band 3, with a child page nested inside it that holds a
// component in band 6.
TEST_F(ConsoleConnecting, APageWhoseChildIsInAlarmShowsTheRedArrowInThePackageTree) {
    ASSERT_TRUE(CreateConnectionKey("Server A", "Test", {"Computer=alpha"}));
    WriteLoadCatalogue();
    WritePackagePages("  <TEMPLATE NAME=\"Package\" ID=\"P1\">\r\n" + LoadText("C1", Band("Auto", 3)) +
                      "  <TEMPLATE NAME=\"Child\" ID=\"P2\">\r\n" + LoadText("C2", Band("Auto", 6)) +
                      "  </TEMPLATE>\r\n  </TEMPLATE>\r\n");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Connect({"Server A"}));
    TfrmMain& main = rig_.Main();
    ASSERT_EQ(test::PackageTree(main)->topLevelItemCount(), 1);
    QTreeWidgetItem* root = test::PackageTree(main)->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    TVirtualTemplate* rootPage = main.PageTrees().FindPageByTreeItem(root);
    TVirtualTemplate* childPage = main.PageTrees().FindPageByTreeItem(root->child(0));
    ASSERT_TRUE(rootPage && childPage);
    // Pumps until both pages report their bands as states.
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return rootPage->State() == 3 && childPage->State() == 6; }));

    // The arrow's fill (4 pixels of the severity's colour) in each row as the tree draws it.
    const QRgb fill = main.TreeBitmaps().Arrows.at(5).pixel(2, 1) & 0xFFFFFF;
    // Counts pixels of that colour in the item's row of a grab of the tree's viewport. The row is
    // clipped to the image, so a row partly off-screen is still counted safely.
    auto arrowPixels = [&](QTreeWidgetItem* item) {
        const QImage shot = test::PackageTree(main)->viewport()->grab().toImage();
        const QRect row = test::PackageTree(main)->visualItemRect(item).intersected(shot.rect());
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += (shot.pixel(x, y) & 0xFFFFFF) == fill;
        return count;
    };
    // The root's row holds the four pixels of the child's arrow.
    EXPECT_EQ(arrowPixels(root), 4);
}

// The progress bar and Cancel stand under the title in the middle of the connecting screen,
// even when the idle screen was painted at the same size before, and follow a change of
// either dimension.
TEST_F(ConsoleConnecting, ProgressBarAndCancelStandInTheMiddleOfTheConnectingScreen) {
    // The run waits on the first cycle (a Connect given up by Cancel would poison the datasource).
    ds_->Script("hang RefreshAll@Slow");
    // One connection, whose first cycle hangs and keeps the connecting screen up.
    ASSERT_TRUE(CreateConnectionKey("Slow", "Test", {"Computer=alpha"}));
    ASSERT_TRUE(Start());
    TfrmMain& main = rig_.Main();
    auto* screenBox = main.findChild<TMonPaintBox*>("pbConnectionScreen");
    auto* progress = main.findChild<TALProgressBar*>("pbConnecting");
    // Paints the idle screen first, at the size the connecting screen will have, so layout carried
    // over from it would show.
    screenBox->repaint(); // the idle screen, at the size the connecting one has
    ASSERT_TRUE(main.Connecting().ConnectConnections({"Slow"}));
    // Waits until the run is held on Slow's first refresh call.
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return ds_->Count("RefreshAll", "Slow") == 1; }));

    // Checks the layout after a repaint. The bar is within 100 pixels of the middle across and 60
    // down, and Cancel is centred within a pixel. Because QRect::bottom() is the last row of the
    // bar, bottom() + 1 + 16 puts a 16-pixel gap between the bar and Cancel.
    auto expectInTheMiddle = [&](const char* when) {
        SCOPED_TRACE(when);
        screenBox->repaint();
        const QRect screen = screenBox->rect();
        const QRect bar = progress->geometry();
        const QRect cancel = CancelButton(main)->geometry();
        EXPECT_TRUE(progress->isVisible());
        EXPECT_TRUE(CancelButton(main)->isVisible());
        // The title's left edge is the bar's: half the title's width left of the middle.
        EXPECT_LT(std::abs(bar.center().x() - screen.center().x()), 100) << bar.x() << " of " << screen.width();
        EXPECT_LT(std::abs(bar.center().y() - screen.center().y()), 60) << bar.y() << " of " << screen.height();
        EXPECT_LE(std::abs(cancel.center().x() - screen.center().x()), 1);
        EXPECT_EQ(cancel.top(), bar.bottom() + 1 + 16);
    };
    expectInTheMiddle("first paint");
    // 300 pixels narrower, then 200 pixels lower; each size is checked again.
    screenBox->resize(screenBox->width() - 300, screenBox->height());
    expectInTheMiddle("narrower");
    screenBox->resize(screenBox->width(), screenBox->height() - 200);
    expectInTheMiddle("lower");

    CancelButton(main)->click();
    // Releases the hung call so the cancelled run can end before the test does.
    ds_->Script("value * = 5");
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return main.Connecting().Run() == nullptr; }));
}

// A parked thread is removed at once, with everything that was the connection's: history
// files, pages, tree root, clipboard copies.
TEST_F(ConsoleConnecting, DisconnectOfAParkedConnectionRemovesEverythingOfItAtOnce) {
    // The pages file gives the Package root two child templates, so each connection has three
    // pages.
    for (const char* name : {"A", "B"})
        ASSERT_TRUE(CreateConnectionKey(name, "Test", {"Computer=alpha"}));
    rig_.Folder.WriteFile("Packages/Test/TestPack.pag",
                          "<TEMPLATES><TEMPLATE NAME=\"Package\"><TEMPLATE NAME=\"One\"/>"
                          "<TEMPLATE NAME=\"Two\"/></TEMPLATE></TEMPLATES>");
    ASSERT_TRUE(Start());
    TfrmMain& main = rig_.Main();
    ASSERT_TRUE(Connect({"A", "B"}));
    TLiveConnection* a = FindLiveConnection("A");
    TLiveConnection* b = FindLiveConnection("B");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->Pages.size(), 3u);
    // A's second page gets a text component while A's thread is parked, and the component is
    // copied to the clipboard.
    auto* aPage = static_cast<TVirtualTemplate*>(a->Pages[1]);
    WhileParked(*a, [&] { main.RunModeMenu().CopyComponent(AddTextComponent(*aPage, *a)); });
    ASSERT_EQ(main.Design().Clipboard().Items().size(), 1u);
    // A tmp file that the disconnect must remove.
    rig_.Folder.WriteFile("Data/A.tmp", "1 45000 0 1\r\n");
    // hold keeps A's thread paused through the disconnect; the pump waits until it has actually
    // parked.
    TPauseHold hold = a->RefreshThread->RequestPause();
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return a->RefreshThread->Paused.load(); }));

    // With the thread already parked, the disconnect completes within this call.
    EXPECT_TRUE(main.DisconnectConnection(*a));

    EXPECT_EQ(LiveConnections().Items(), std::vector<TLiveConnection*>{b}); // no events served
    EXPECT_EQ(ds_->Count("Disconnect", "A"), 1u);
    EXPECT_FALSE(std::filesystem::exists(rig_.Folder.File("Data/A.tmp")));
    // The canvas keeps B's three pages only. B's root is the only tree root, and the current page
    // is the canvas's first page.
    ASSERT_EQ(test::Canvas(main)->Pages.size(), 3u);
    for (const auto& page : test::Canvas(main)->Pages)
        EXPECT_EQ(page->LiveConnection, b);
    ASSERT_EQ(test::PackageTree(main)->topLevelItemCount(), 1);
    EXPECT_EQ(test::PackageTree(main)->topLevelItem(0), main.PageTrees().ConnectionRoot(*b));
    EXPECT_EQ(main.PageTrees().CurrentPage(), test::Canvas(main)->Pages.front().get());
    // The copied component was A's, so the clipboard is emptied with it.
    EXPECT_TRUE(main.Design().Clipboard().Empty());
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);
}

// A thread that does not park (hung in a plug-in call) gets the wait box; its Cancel calls the
// disconnection off and changes nothing.
TEST_F(ConsoleConnecting, CancelWhileWaitingForAHungThreadKeepsTheConnection) {
    ASSERT_TRUE(CreateConnectionKey("A", "Test", {"Computer=alpha"}));
    // A one-second refresh interval, so a new RefreshAll call comes soon after the script changes.
    WriteRefreshIntervals("A", MakeTimeSpan(1, tuSeconds), MakeTimeSpan(1, tuSeconds));
    ASSERT_TRUE(Start());
    TfrmMain& main = rig_.Main();
    ASSERT_TRUE(Connect({"A"}));
    TLiveConnection* a = FindLiveConnection("A");
    ASSERT_NE(a, nullptr);
    // The call count before the hang, so a call started after it can be told apart.
    const auto calls = ds_->Count("RefreshAll", "A");
    ds_->Script("value * = 5\nhang RefreshAll@A");
    // Waits for a RefreshAll that started after the script change, which is the one that hangs.
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return ds_->Count("RefreshAll", "A") > calls; }));
    QTimer cancel;
    // Every 10 ms, clicks Cancel on any visible wait box, since DisconnectConnection blocks while
    // the box is up.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (TfrmPleaseWait* box = ShownWaitBox())
            box->btnCancel->click();
    });
    cancel.start(10);

    // Cancelled, the disconnect reports false.
    EXPECT_FALSE(main.DisconnectConnection(*a));

    cancel.stop();
    // The same connection stays live, with no pause hold left on its thread. Its tree root stays,
    // and no Disconnect reached the datasource.
    EXPECT_EQ(FindLiveConnection("A"), a);
    EXPECT_EQ(a->RefreshThread->PauseHoldCount(), 0);
    EXPECT_EQ(test::PackageTree(main)->topLevelItemCount(), 1);
    EXPECT_EQ(main.ConnectionScreenState(), csHidden);
    EXPECT_EQ(ds_->Count("Disconnect", "A"), 0u);
    ds_->Script("value * = 5"); // released before the test ends
}

// A page refresh over two connections: the first is disconnected while the second's request
// still waits (its thread held parked); the end of that request must not reach the freed
// connection (ASan) and gives the window back.
TEST_F(ConsoleConnecting, ADisconnectedConnectionIsNotTouchedWhenALaterRequestEnds) {
    // Two connections whose components share one custom page.
    for (const char* name : {"A", "B"})
        ASSERT_TRUE(CreateConnectionKey(name, "Test", {"Computer=alpha"}));
    ASSERT_TRUE(Start());
    TfrmMain& main = rig_.Main();
    ASSERT_TRUE(Connect({"A", "B"}));
    TLiveConnection* a = FindLiveConnection("A");
    TLiveConnection* b = FindLiveConnection("B");
    ASSERT_TRUE(a && b);
    // A custom page with a component of each connection.
    auto owned = std::make_unique<TVirtualTemplate>();
    owned->IsCustom = true;
    TVirtualTemplate& page = test::Canvas(main)->AddPage(std::move(owned));
    // Each component is added while its own connection's thread is parked.
    WhileParked(*a, [&] { AddTextComponent(page, *a); });
    WhileParked(*b, [&] { AddTextComponent(page, *b); });
    main.PageTrees().SetCurrentPage(&page);
    // The page is in no set: A's component goes with A (the connection's end takes it off).
    TPauseHold holdB = b->RefreshThread->RequestPause();

    // Starts a page refresh over both connections; the window is disabled until the refresh ends.
    main.RefreshPage(false, true);
    ASSERT_EQ(main.RunModeMenu().RefreshingConnections().size(), 2u);
    // Waits until A's thread has taken its request; B's stays pending because B is held.
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return !a->RefreshThread->RefreshRequest; }));
    EXPECT_FALSE(main.isEnabled());
    // A goes while B's request still waits. The refreshing list keeps only B, and the window stays
    // disabled.
    EXPECT_TRUE(main.DisconnectConnection(*a));
    EXPECT_EQ(main.RunModeMenu().RefreshingConnections(), std::vector<TLiveConnection*>{b});
    EXPECT_FALSE(main.isEnabled());
    EXPECT_EQ(ds_->Count("RefreshMetrics", "B"), 0u);

    // Releasing B lets its request run. The end of the refresh re-enables the window and leaves no
    // wait box.
    holdB.Release();
    ASSERT_TRUE(test::MainWindowRig::Pump([&] { return main.isEnabled(); }));
    // B got one RefreshMetrics, and the refreshing list is empty.
    EXPECT_EQ(ds_->Count("RefreshMetrics", "B"), 1u);
    EXPECT_TRUE(main.RunModeMenu().RefreshingConnections().empty());
    EXPECT_EQ(ShownWaitBox(), nullptr);
    // The page goes while B's thread is parked.
    WhileParked(*b, [&] { test::Canvas(main)->DeletePage(&page); });
}

} // namespace
} // namespace zt
