// The action-list editor and the program and e-mail action dialogs, offscreen: adding, editing
// and removing actions, what Cancel undoes, the SMTP settings warning, and each dialog's checks.
#include "console/ui/alarms/AlarmActions.h"

#include "console/core/RegistrySettings.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/DialogTestUtil.h"
#include "tests/ui/QtTestApp.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace zt {
namespace {

using Lines = std::vector<std::string>;

// The exact warning, CRLF line breaks included, that adding an e-mail action must raise when the
// SMTP server or sender address in the settings is unusable. The comparison is exact, so a change
// in wording or in line endings fails the test.
const char kSmtpWarning[] =
    "Your email SMTP server settings in the general options have\r\n"
    "not been properly configured yet.\r\n\r\n"
    "Zentharion will not send alarm action emails unless you specify\r\n"
    "a valid SMTP server, port number and email address.";

// Every modal page the form opens is served by the next step queued in steps_, and TearDown checks
// that each queued step was used. So each call that opens a page (AddRunExeAction,
// AddSendEmailAction, ShowProperties on an editable action) needs exactly one step queued before
// it.
class AlarmActionDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadSettings();
        // This replaces the form's own modal run. It takes the front step, runs it inside ExecWith
        // while the page is up, and rejects the page if the step left it open, for example when a
        // check refused OK. A refused page then ends as Cancel instead of waiting for input, and
        // the value returned is the result the form acts on.
        form_.ExecPage = [this](QDialog& page) {
            // Precondition: a step must be queued. front() on an empty deque is undefined, so a
            // page that opens unexpectedly has nothing to read.
            auto step = steps_.front();
            steps_.pop_front();
            return test::ExecWith(page, [&] {
                step(page);
                if (page.isVisible())
                    page.reject();
            });
        };
    }
    // A step left over means a page the test expected never opened.
    void TearDown() override { EXPECT_TRUE(steps_.empty()); }

    // Queues a step for the next run-executable page: it types the path, then clicks OK, or Cancel
    // when ok is false. The lambda captures by value because it runs later, inside the form's
    // call.
    void ExeStep(const QString& path, bool ok = true) {
        steps_.push_back([=](QDialog& page) {
            // The reference form of dynamic_cast throws std::bad_cast if some other page opens, so
            // the test fails when pages come in the wrong order.
            auto& dialog = dynamic_cast<TfrmAlarmActionRunExe&>(page);
            dialog.edtExeToRun->setText(path);
            (ok ? dialog.btnOK : dialog.btnCancel)->click();
        });
    }
    // The same step for the e-mail page, filling the recipients and the message body.
    void EmailStep(const QString& to, const QString& message, bool ok = true) {
        steps_.push_back([=](QDialog& page) {
            auto& dialog = dynamic_cast<TfrmAlarmActionSendEmail&>(page);
            dialog.edtRecipients->setText(to);
            dialog.memMessage->setPlainText(message);
            (ok ? dialog.btnOK : dialog.btnCancel)->click();
        });
    }
    // The visible rows, in order, so the list can be compared with the action store.
    Lines Items() const {
        Lines items;
        for (int i = 0; i < form_.lvActions->count(); ++i)
            items.push_back(form_.lvActions->item(i)->text().toStdString());
        return items;
    }

    // Members are built in declaration order, so the program folder and the notifier exist before
    // form_ is constructed and outlive it.
    test::TempProgramFolder folder_;
    test::FakeNotifier notifier_;
    std::deque<std::function<void(QDialog&)>> steps_;
    TfrmAlarmActions form_;
};

TEST_F(AlarmActionDialogsTest, AddEditAndRemoveActions) {
    // The action is put straight into the store before show(), so the list must pick it up when
    // the form is shown.
    form_.Actions.Add(TAlarmActionKind::PopupMessage);
    form_.show();
    EXPECT_EQ(Items(), Lines{"Popup Message"});
    EXPECT_TRUE(form_.btnRemove->isEnabled());

    ExeStep("/usr/bin/logger");
    form_.AddRunExeAction();
    // If Cancel did not remove the new action, the list checked below would hold four rows instead
    // of three.
    ExeStep("/bin/true", false); // Cancel takes the new action away again
    form_.AddRunExeAction();
    ChangeSettings([](TSettings& s) {
        s.SMTPServer = "127.0.0.1";
        s.FromEmailAddress = "zt@localhost";
    });
    EmailStep("ops@example.test; dba@example.test", "line 1\nline 2");
    form_.AddSendEmailAction();
    EXPECT_TRUE(notifier_.Texts().empty());
    EXPECT_EQ(Items(), (Lines{"Popup Message", "Run Executable", "Send Email"}));
    ASSERT_EQ(form_.Actions.Count(), 3);
    EXPECT_EQ(static_cast<TExeAlarmAction*>(form_.Actions.Get(1))->ExeToRun, "/usr/bin/logger");
    auto* email = static_cast<TEmailAlarmAction*>(form_.Actions.Get(2));
    EXPECT_EQ(email->EmailAddresses, "ops@example.test; dba@example.test");
    EXPECT_EQ(email->Message, "line 1\nline 2");

    // Properties: the dialog shows the stored values; Cancel keeps them, OK replaces them.
    form_.lvActions->setCurrentRow(1);
    // The Cancel path: the dialog must open showing the stored path; the edit is then discarded.
    steps_.push_back([](QDialog& page) {
        auto& dialog = dynamic_cast<TfrmAlarmActionRunExe&>(page);
        EXPECT_EQ(dialog.edtExeToRun->text(), "/usr/bin/logger");
        dialog.edtExeToRun->setText("/opt/x");
        dialog.btnCancel->click();
    });
    form_.ShowProperties();
    EXPECT_EQ(static_cast<TExeAlarmAction*>(form_.Actions.Get(1))->ExeToRun, "/usr/bin/logger");
    // The OK path stores the text as typed, embedded space included.
    ExeStep("/opt/run me");
    form_.ShowProperties();
    EXPECT_EQ(static_cast<TExeAlarmAction*>(form_.Actions.Get(1))->ExeToRun, "/opt/run me");

    form_.lvActions->setCurrentRow(0);
    // A popup action has no dialog, so only a message appears. No step is queued, so TearDown
    // would catch a page opening here.
    form_.ShowProperties();
    EXPECT_EQ(notifier_.Texts(), Lines{"There are no properties for a popup message alarm action."});

    // Each call removes the current row, so after every removal a remaining row must become
    // current for the next call to find one.
    form_.RemoveAction();
    form_.RemoveAction();
    form_.RemoveAction();
    EXPECT_TRUE(form_.lvActions->count() == 0 && form_.Actions.Count() == 0);
    EXPECT_FALSE(form_.btnRemove->isEnabled());
    EXPECT_FALSE(form_.btnProperties->isEnabled());
    notifier_.Clear();
    // With the list empty, Remove and Properties each report the missing selection once, as an
    // error box.
    form_.RemoveAction();
    form_.ShowProperties();
    EXPECT_EQ(notifier_.Texts(), (Lines{"An alarm action has not been selected.",
                                        "An alarm action has not been selected."}));
    EXPECT_EQ(notifier_.Boxes()[0].Kind, TBoxKind::Error);
    form_.hide();
}

TEST_F(AlarmActionDialogsTest, EmailActionWarnsOfMissingSmtpSettingsFirst) {
    struct Case {
        std::string Server, From;
        bool Warned;
    };
    // Only the last case avoids the warning, so a server or sender made only of spaces counts as
    // unset.
    const Case cases[] = {{"", "", true}, {"  ", "a@b", true}, {"smtp", " ", true}, {"smtp", "a@b", false}};
    for (const Case& c : cases) {
        notifier_.Clear();
        ChangeSettings([&](TSettings& s) {
            s.SMTPServer = c.Server;
            s.FromEmailAddress = c.From;
        });
        // The step cancels the page, so no action is added in any round and the count stays 0. The
        // page still opens after a warning; otherwise the step would be left over and TearDown
        // would fail.
        EmailStep("", "", false);
        form_.AddSendEmailAction();
        EXPECT_EQ(notifier_.Texts(), c.Warned ? Lines{kSmtpWarning} : Lines{}) << c.Server;
        EXPECT_EQ(form_.Actions.Count(), 0);
    }
}

// The dialogs are shown and their OK pressed directly, without the form, so only each dialog's own
// check decides.
TEST_F(AlarmActionDialogsTest, DialogsRefuseWhatCannotBeRun) {
    struct Case {
        bool Email;
        QString Text;
        std::string Expected; // empty: accepted
    };
    // Empty and whitespace-only paths are refused and an existing path is accepted. For
    // recipients, empty text, text without "@" and a second line after CRLF are refused. A lone
    // "@" and a display-name form with two recipients both pass.
    const Case cases[] = {
        {false, "", "A valid executable file was not specified."},
        {false, "   ", "A valid executable file was not specified."},
        {false, "/usr/bin/env", ""},
        {true, "", "A valid email address was not specified."},
        {true, "ops.example.test", "A valid email address was not specified."},
        {true, "ops@example.test\r\nRCPT TO:<x@y>", "A valid email address was not specified."},
        {true, "@", ""},
        {true, "Ops <ops@example.test>; b@c", ""},
    };
    for (const Case& c : cases) {
        notifier_.Clear();
        QDialog& dialog = c.Email ? static_cast<QDialog&>(*form_.frmSendEmail)
                                  : static_cast<QDialog&>(*form_.frmRunExe);
        // The result is reset each round so that an Accepted left over from an earlier case cannot
        // make a refused case look accepted.
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        if (c.Email) {
            form_.frmSendEmail->edtRecipients->setText(c.Text);
            form_.frmSendEmail->btnOK->click();
        } else {
            form_.frmRunExe->edtExeToRun->setText(c.Text);
            form_.frmRunExe->btnOK->click();
        }
        EXPECT_EQ(notifier_.Texts(), c.Expected.empty() ? Lines{} : Lines{c.Expected})
            << c.Text.toStdString();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.Expected.empty());
        // A refused OK leaves the dialog open; an accepted one closes it.
        EXPECT_EQ(dialog.isVisible(), !c.Expected.empty());
        dialog.hide();
    }
}

TEST_F(AlarmActionDialogsTest, BrowseButtonPutsTheChosenFileInTheBox) {
    auto& dialog = *form_.frmRunExe;
    // ChooseFile stands in for the file picker. An empty string is how a cancelled picker is
    // represented, and it must not clear the box.
    dialog.ChooseFile = [] { return QString("/opt/tools/notify"); };
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.edtExeToRun->text(), "/opt/tools/notify");
    dialog.ChooseFile = [] { return QString(); }; // cancelled: the box keeps its text
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.edtExeToRun->text(), "/opt/tools/notify");
}

} // namespace
} // namespace zt
