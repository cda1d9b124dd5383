// The dialogs of the page sets: "Swap Connection" (asked while a custom set opens) and
// "Page Options", with their refusals.
#include "console/ui/options/PageOptions.h"
#include "console/ui/connections/SwapConnection.h"

#include "console/core/LiveConnection.h"
#include "console/core/ProgramLocks.h"
#include "console/widgets/PagesFile.h"
#include "console/widgets/VirtualTemplate.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zt {
namespace {

using Lines = std::vector<std::string>;

// Live connections "Server 1" (Pack), "Other" (Else) and "Server 2" (Pack).
class SwapConnectionTest : public ::testing::Test {
protected:
    // Installs the locks and fills the shared live-connection list with three connections, two of
    // them in package "Pack", so a "Pack" swap can offer exactly "Server 1" and "Server 2" and
    // must leave "Other" out.
    SwapConnectionTest() {
        SetProgramLocks(&locks_);
        for (const auto& [name, package] : {std::pair{"Server 1", "Pack"}, {"Other", "Else"}, {"Server 2", "Pack"}}) {
            auto live = std::make_unique<TLiveConnection>(name);
            live->PackageName = package;
            LiveConnections().Add(std::move(live));
        }
    }
    // Empties the shared connection list before taking the locks away, the reverse of the
    // constructor, so the next test starts with no live connections.
    ~SwapConnectionTest() override {
        LiveConnections().Clear();
        SetProgramLocks(nullptr);
    }

    // Asks for "Gone" of package, with work run once the dialog is up (unless No is answered).
    TLiveConnection* Ask(const std::string& package, const std::function<void()>& work) {
        // The zero-delay timer only fires once an event loop spins, that is, inside the dialog's
        // modal loop, so work runs while the dialog is up; when no dialog opens, the work still
        // runs later, which is why those cases pass an empty one.
        QTimer::singleShot(0, &dialog_, work);
        return AskToSwapConnection(dialog_, "Gone", package);
    }
    // Reads the list widget's rows in display order, for comparison with the expected names.
    Lines Listed() const {
        Lines names;
        for (int i = 0; i < dialog_.lbConnections->count(); ++i)
            names.push_back(dialog_.lbConnections->item(i)->text().toStdString());
        return names;
    }

    ProgramLocks locks_;
    test::TempProgramFolder folder_;
    // Records every message box and can script the next answer; with no scripted answer the
    // question goes through and the dialog opens.
    test::FakeNotifier notifier_;
    // One dialog object serves every Ask in a test, so each case must leave it closed.
    TfrmSwapConnection dialog_;
};

TEST_F(SwapConnectionTest, ListsTheLiveConnectionsOfThePackageAndAnswersThePick) {
    Lines listed;
    QString label;
    TLiveConnection* chosen = Ask("Pack", [&] {
        listed = Listed();
        label = dialog_.lblText->text();
        // Row 1 is "Server 2" because "Other" belongs to package "Else" and is not listed.
        dialog_.lbConnections->item(1)->setSelected(true);
        dialog_.btnOK->click();
    });
    EXPECT_EQ(dialog_.windowTitle(), "Swap Connection");
    EXPECT_EQ(listed, (Lines{"Server 1", "Server 2"}));
    EXPECT_EQ(label, "Swap \"Gone\" (Pack) for:");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Name, "Server 2");
    // The swap question is the only box shown on a successful pick; it comes before the dialog.
    EXPECT_EQ(notifier_.Texts(), Lines{SwapQuestionText("Gone", "Pack")});
}

TEST_F(SwapConnectionTest, NoCancelAndAnEmptyListAnswerNoConnection) {
    const char* const noPick = "Please select a connection.";
    struct Case {
        const char* Name;
        std::string Package;
        bool AnswerNo;
        std::function<void()> Work;
        // Expected boxes after the question, which every case shows first.
        Lines Boxes; // after the question
    };
    const Case cases[] = {
        {"No to the question", "Pack", true, [] {}, {}},
        {"Cancel", "Pack", false, [&] { dialog_.btnCancel->click(); }, {}},
        {"OK without a pick stays open, then Cancel", "Pack", false,
         [&] {
             // OK with no row selected shows the "Please select" box and keeps the dialog open, so
             // Cancel is still needed to end the modal loop.
             dialog_.btnOK->click();
             EXPECT_TRUE(dialog_.isVisible());
             dialog_.btnCancel->click();
         },
         {noPick}},
        {"no connection of the package: the dialog closes itself", "Lost", false, [] {},
         {"There are no Lost connections currently active."}},
    };
    // The notifier is cleared per case, so its texts hold only that case's boxes.
    for (const Case& c : cases) {
        notifier_.Clear();
        // A scripted No refuses the question, so the dialog never opens and the case's empty work
        // runs harmlessly afterwards.
        if (c.AnswerNo)
            notifier_.AnswerNext(TBoxAnswer::No);
        EXPECT_EQ(Ask(c.Package, c.Work), nullptr) << c.Name;
        Lines expected{SwapQuestionText("Gone", c.Package)};
        expected.insert(expected.end(), c.Boxes.begin(), c.Boxes.end());
        EXPECT_EQ(notifier_.Texts(), expected) << c.Name;
        // Every path closes the dialog, including the "Lost" case, where no connection has that
        // package and the dialog shows its message and closes itself.
        EXPECT_FALSE(dialog_.isVisible()) << c.Name;
    }
}

// The set's second connection is swapped once; a No cancels the whole set.
TEST_F(SwapConnectionTest, ResolvingASetAsksOncePerMissingConnection) {
    pugi::xml_document document;
    // One DATA names the live "Server 1"; two name the missing "Gone", so a second question would
    // show up as asked == 2.
    ASSERT_TRUE(document.load_string(R"(<TEMPLATES><TEMPLATE>
        <TEXT><DATA CONNECTION="Server 1" PACKAGE="Pack"/></TEXT>
        <TEXT><DATA CONNECTION="Gone" PACKAGE="Pack"/></TEXT>
        <TEXT><DATA CONNECTION="Gone" PACKAGE="Pack"/></TEXT></TEMPLATE></TEMPLATES>)"));
    std::vector<TLiveConnection*> used;
    int asked = 0;
    // Counts questions and queues a pick of row 1, "Server 2", for whichever dialog the resolver
    // opens.
    const TSwapQuestion ask = [&](const std::string& connection, const std::string& package) {
        ++asked;
        QTimer::singleShot(0, &dialog_, [&] {
            dialog_.lbConnections->item(1)->setSelected(true);
            dialog_.btnOK->click();
        });
        return AskToSwapConnection(dialog_, connection, package);
    };
    EXPECT_TRUE(ResolvePageConnections(document.first_child(), used, ask));
    // "Gone" appears twice but is asked about once, so the first answer is reused for the second
    // occurrence.
    EXPECT_EQ(asked, 1);
    // used holds distinct connections in order of first use: "Server 1", then the swap's "Server
    // 2".
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0]->Name, "Server 1");
    EXPECT_EQ(used[1]->Name, "Server 2");
    // No DATA element still names "Gone" after resolution.
    for (const pugi::xpath_node& data : document.select_nodes("//DATA"))
        EXPECT_NE(std::string(data.node().attribute("CONNECTION").value()), "Gone");
}

class PageOptionsTest : public ::testing::Test {
protected:
    test::FakeNotifier notifier_;
    TfrmPageOptions dialog_;
    TVirtualTemplate page_;
};

TEST_F(PageOptionsTest, ShowsThePagesOptionsAndStoresThemOnOkInDesignModeOnly) {
    struct Case {
        const char* Name;
        bool DesignMode;
        // Pointer to the button member that the queued work clicks, so one table can drive either
        // OK or Cancel.
        QPushButton* TfrmPageOptions::*Button; // null: refused before the dialog opens
        bool Stored;
        Lines Boxes;
    };
    const Case cases[] = {
        {"outside design mode", false, nullptr, false, {"You must be in design mode to enter the page options."}},
        {"Cancel", true, &TfrmPageOptions::btnCancel, false, {}},
        {"OK", true, &TfrmPageOptions::btnOK, true, {}},
    };
    for (const Case& c : cases) {
        notifier_.Clear();
        // Both settings start true in every case, so stored values show up as false after the
        // queued work unchecks both boxes.
        page_.RefreshOnConnect = true;
        page_.SetSelectable(true);
        bool shown = false, refreshShown = false, selectableShown = false;
        // No timer is queued in the refused case, because no modal loop would run it.
        if (c.Button)
            QTimer::singleShot(0, &dialog_, [&] {
            shown = dialog_.isVisible();
            refreshShown = dialog_.chbRefreshOnStartup->isChecked();
            selectableShown = dialog_.chbPageSelectable->isChecked();
            dialog_.chbRefreshOnStartup->setChecked(false);
            dialog_.chbPageSelectable->setChecked(false);
            (dialog_.*c.Button)->click();
        });
        EXPECT_EQ(EditPageOptions(dialog_, page_, c.DesignMode), c.Stored) << c.Name;
        EXPECT_EQ(shown, c.Button != nullptr) << c.Name;
        if (c.Button) {
            // The dialog must open showing the page's current values, both checked.
            EXPECT_TRUE(refreshShown && selectableShown) << c.Name;
        }
        // Only OK stores the unchecked boxes; Cancel and the refusal leave the page's true values.
        EXPECT_EQ(page_.RefreshOnConnect, !c.Stored) << c.Name;
        EXPECT_EQ(page_.Selectable(), !c.Stored) << c.Name;
        EXPECT_EQ(notifier_.Texts(), c.Boxes) << c.Name;
    }
    // The captions are checked after the loop, once the dialog has been shown at least once.
    EXPECT_EQ(dialog_.windowTitle(), "Page Options");
    EXPECT_EQ(dialog_.chbRefreshOnStartup->text(), "Refresh information metrics on this page on connection");
    EXPECT_EQ(dialog_.chbPageSelectable->text(), "Page is selectable");
}

} // namespace
} // namespace zt
