/*
 * Exercises the Balloon Text dialog on its own, with no main window. Each test fills the dialog's
 * page list and balloon from the fixture, shows it, drives its controls, and then checks either
 * the controls or the Balloon written back on OK. The group index step is an OnSetGroupIndex
 * callback that returns either a choice or nullopt, so a test can cover the copy path, the keep
 * path and the cancelled path without a second dialog. Tests that change the input set it before
 * show() and read the loaded controls after it, since show fills the controls from Pages and
 * Balloon.
 */
#include "console/ui/metric/BalloonText.h"

#include "tests/support/FakeNotifier.h"
#include "tests/ui/QtTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt {
namespace {

// Gathers a combo box's item texts in display order, so a whole list compares in one EXPECT_EQ; an
// empty box gives an empty list.
QStringList Entries(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// notifier_ is declared before dialog_, so it is constructed first and destroyed after the dialog.
class BalloonText : public ::testing::Test {
protected:
    test::FakeNotifier notifier_;
    TfrmBalloonText dialog_;

    // The unedited reference balloon: title, text, group index 0, a true size flag (shown as
    // "Large", while false shows "Small") and a link to "p-child". It stays apart from
    // dialog_.Balloon so that the Cancel test can compare against it.
    TBalloonSettings balloon_{"Disk", "<b>Free</b> space", 0, true, "p-child"};

    void SetUp() override {
        // Each entry is ID, caption and level. A level adds two spaces per step, so "Volume C" at
        // level 2 shows as four spaces and its caption. Entries keep the given order, so "Network"
        // lists last, after "Mirror" at level 3. The level-0 page shows as "Root page", not as its
        // caption "Server".
        dialog_.Pages = {{"p-root", "Server", 0},
                         {"p-child", "Disks", 1},
                         {"p-grandchild", "Volume C", 2},
                         {"p-third", "Mirror", 3},
                         {"p-second", "Network", 1}};
        // The dialog edits its own copy; balloon_ keeps the values it started from.
        dialog_.Balloon = balloon_;
    }
};

TEST_F(BalloonText, ShowsTheBalloonAndTheIndentedPageList) {
    dialog_.show();
    EXPECT_EQ(dialog_.windowTitle(), "Balloon Text");
    // The designed minimum, or what the controls need in the font they get.
    EXPECT_EQ(dialog_.minimumSize(), QSize(205, 215).expandedTo(dialog_.minimumSizeHint()));
    EXPECT_EQ(dialog_.edtTitle->text(), "Disk");
    EXPECT_EQ(dialog_.memText->toPlainText(), "<b>Free</b> space");
    EXPECT_EQ(dialog_.lblGroupIndex->text(), "Group index: 0");
    EXPECT_EQ(dialog_.btnSetGroupIndex->text(), "Set group index");
    EXPECT_EQ(dialog_.cbxBalloonSize->currentText(), "Large");
    EXPECT_EQ(Entries(dialog_.cbxBalloonSize), QStringList({"Small", "Large"}));
    // "<No page>" is index 0 and "Root page" is index 1, which later tests pick by index to clear
    // the link or to link the root.
    EXPECT_EQ(Entries(dialog_.cbxPageLink),
              QStringList({"<No page>", "Root page", "  Disks", "    Volume C", "      Mirror",
                           "  Network"}));
    // The stored link "p-child" selects that page's indented caption.
    EXPECT_EQ(dialog_.cbxPageLink->currentText(), "  Disks");
    // Collects every child label, so the check does not depend on which member holds each caption.
    QStringList labels;
    for (const QLabel* label : dialog_.findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"Title:", "Text:", "Link balloon to page:", "Balloon size:"})
        EXPECT_TRUE(labels.contains(text)) << text;
    EXPECT_EQ(dialog_.btnOK->text(), "OK");
    EXPECT_TRUE(dialog_.btnOK->isDefault());
    EXPECT_EQ(dialog_.btnCancel->text(), "Cancel");
}

// Index 0 of the size list is "Small", written as false, and page index 1 is "Root page", written
// as "p-root". The memo's "\n" comes back as "\r\n". The group index stays 0 because none was
// chosen.
TEST_F(BalloonText, OkWritesTheEditedBalloon) {
    dialog_.show();
    dialog_.edtTitle->setText("Volumes");
    dialog_.memText->setPlainText("<i>one</i>\ntwo");
    dialog_.cbxBalloonSize->setCurrentIndex(0);
    dialog_.cbxPageLink->setCurrentIndex(1);
    dialog_.btnOK->click();
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    EXPECT_EQ(dialog_.Balloon,
              (TBalloonSettings{"Volumes", "<i>one</i>\r\ntwo", 0, false, "p-root"}));
}

// Choosing "<No page>" writes an empty link ID.
TEST_F(BalloonText, NoPageSelectedClearsTheLink) {
    dialog_.show();
    dialog_.cbxPageLink->setCurrentIndex(0);
    dialog_.btnOK->click();
    EXPECT_EQ(dialog_.Balloon.LinkPageID, "");
}

// A link whose ID is not in Pages opens as "<No page>", and OK then writes the link as empty.
TEST_F(BalloonText, LinkToADeletedPageOpensWithNoPageAndIsDroppedOnOk) {
    dialog_.Balloon.LinkPageID = "p-deleted";
    dialog_.show();
    EXPECT_EQ(dialog_.cbxPageLink->currentText(), "<No page>");
    dialog_.btnOK->click();
    EXPECT_EQ(dialog_.Balloon.LinkPageID, "");
}

// The callback gets the current group index (2). Its choice sets GroupIndex to the first field, 4,
// and with the true flag it also puts the last two fields into the title and text edits.
TEST_F(BalloonText, ChosenGroupMemberBalloonIsCopiedIntoTheEdits) {
    int askedWith = -1;
    dialog_.Balloon.GroupIndex = 2;
    dialog_.OnSetGroupIndex = [&](int groupIndex) -> std::optional<TGroupIndexChoice> {
        askedWith = groupIndex;
        return TGroupIndexChoice{4, "4", true, "Shared title", "Shared <b>text</b>"};
    };
    dialog_.show();
    dialog_.btnSetGroupIndex->click();
    EXPECT_EQ(askedWith, 2);
    EXPECT_EQ(dialog_.GroupIndex, 4);
    EXPECT_EQ(dialog_.lblGroupIndex->text(), "Group index: 4");
    EXPECT_EQ(dialog_.edtTitle->text(), "Shared title");
    EXPECT_EQ(dialog_.memText->toPlainText(), "Shared <b>text</b>");

    // The copied text is only a starting value: OK writes the memo as edited afterwards, together
    // with the copied title and the new index.
    dialog_.memText->setPlainText("Edited");
    dialog_.btnOK->click();
    EXPECT_EQ(dialog_.Balloon.GroupIndex, 4);
    EXPECT_EQ(dialog_.Balloon.Title, "Shared title");
    EXPECT_EQ(dialog_.Balloon.Text, "Edited");
}

// With the copy flag false, only the index label changes and the title edit keeps "Disk".
TEST_F(BalloonText, GroupIndexWithoutCopyKeepsTheEdits) {
    dialog_.OnSetGroupIndex = [](int) -> std::optional<TGroupIndexChoice> {
        return TGroupIndexChoice{7, "7", false, "", ""};
    };
    dialog_.show();
    dialog_.btnSetGroupIndex->click();
    EXPECT_EQ(dialog_.edtTitle->text(), "Disk");
    EXPECT_EQ(dialog_.lblGroupIndex->text(), "Group index: 7");
}

// Neither a chosen group index nor changed lists reach Balloon when the dialog is cancelled;
// Balloon still equals balloon_.
TEST_F(BalloonText, CancelChangesNothingAlsoAfterAGroupIndexWasChosen) {
    dialog_.OnSetGroupIndex = [](int) -> std::optional<TGroupIndexChoice> {
        return TGroupIndexChoice{4, "4", true, "Other", "Other text"};
    };
    dialog_.show();
    dialog_.btnSetGroupIndex->click();
    dialog_.cbxBalloonSize->setCurrentIndex(0);
    dialog_.cbxPageLink->setCurrentIndex(0);
    dialog_.btnCancel->click();
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
    EXPECT_EQ(dialog_.Balloon, balloon_);

    // Opening again starts from the component's group index, not the one chosen before.
    dialog_.show();
    EXPECT_EQ(dialog_.GroupIndex, 0);
    EXPECT_EQ(dialog_.lblGroupIndex->text(), "Group index: 0");
    EXPECT_EQ(dialog_.edtTitle->text(), "Disk");
}

// A nullopt choice leaves both the index and its label as they were.
TEST_F(BalloonText, CancelledGroupIndexDialogChangesNothing) {
    dialog_.OnSetGroupIndex = [](int) -> std::optional<TGroupIndexChoice> { return std::nullopt; };
    dialog_.show();
    dialog_.btnSetGroupIndex->click();
    EXPECT_EQ(dialog_.GroupIndex, 0);
    EXPECT_EQ(dialog_.lblGroupIndex->text(), "Group index: 0");
}

// An empty balloon with a false size flag and an empty link selects "Small" and "<No page>".
TEST_F(BalloonText, SmallBalloonAndNoLinkOpenAsSuch) {
    dialog_.Balloon = TBalloonSettings{"", "", 0, false, ""};
    dialog_.show();
    EXPECT_EQ(dialog_.cbxBalloonSize->currentText(), "Small");
    EXPECT_EQ(dialog_.cbxPageLink->currentText(), "<No page>");
}

} // namespace
} // namespace zt
