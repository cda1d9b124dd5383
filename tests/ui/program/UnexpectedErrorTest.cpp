/*
 * Checks the dialog shown after an unexpected internal error and the mail body it builds.
 * BugReportMailBody is checked on its own over three parameter cases. The fixture then builds the
 * dialog beside a temporary program folder, a launcher that records mails and a notifier that
 * records message boxes, and sets the support address before each test. The tests cover texts and
 * layout, clearing on show, sending and closing, the warning when no mail program takes the
 * report, and masking of registered secrets in both the shown report and the mail.
 */
#include "console/ui/program/UnexpectedError.h"

#include "console/core/Logs.h"
#include "console/core/RegistrySettings.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/FakeNotifier.h"
#include "tests/support/SecretTable.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zt {
namespace {

// One case holds the user's description, the report, and the exact body expected for version
// "3.2.1".
struct BodyCase {
    std::string description, report, body;
};

// gtest calls PrintTo to name a failing parameter. Only description and report are printed,
// leaving out the long expected body.
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.description) << " " << ::testing::PrintToString(c.report);
}

class MailBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(MailBody, IsComposedFromVersionDescriptionAndReport) {
    const BodyCase& c = GetParam();
    // With an empty description the body is the header, a blank line, then "Bug Report:". A
    // description adds its text and three CRLFs before that label, as the second case shows.
    EXPECT_EQ(BugReportMailBody("3.2.1", c.description, c.report), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailBody,
    ::testing::Values(
        BodyCase{"", "<report>", "ZENTHARION 3.2.1 USER ERROR\r\n\r\nBug Report:\r\n\r\n<report>"},
        BodyCase{"I pressed OK", "trace",
                 "ZENTHARION 3.2.1 USER ERROR\r\n\r\nI pressed OK\r\n\r\n\r\nBug Report:\r\n\r\ntrace"},
        BodyCase{"", "", "ZENTHARION 3.2.1 USER ERROR\r\n\r\nBug Report:\r\n\r\n"}));

class UnexpectedErrorDialog : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
    test::FakeLauncher launcher_;
    test::FakeNotifier notifier_;
    // Members are built in declaration order, so the dialog is built after the folder and fakes
    // and destroyed before them.
    TfrmUnexpectedError dialog_;

    void SetUp() override {
        // ChangeSettings applies the lambda to the stored settings. The address set here is the
        // one the mail test expects in To.
        ChangeSettings([](TSettings& s) { s.SupportEmail = "support@zentharion.test"; });
    }
};

TEST_F(UnexpectedErrorDialog, ShowsItsCaptionTextsAndLayout) {
    EXPECT_EQ(dialog_.windowTitle(), "Zentharion Application Error");
    EXPECT_EQ(dialog_.lblTitle->text(), "Zentharion has unexpectedly generated an internal error.");
    EXPECT_TRUE(dialog_.lblTitle->font().bold());
    EXPECT_EQ(dialog_.lblDetails->text(),
              "Please enter any details you might have that are related to the occurrence of "
              "this error. Also, please breifly explain what you were doing in the application "
              "before this error occurred.");
    EXPECT_TRUE(dialog_.lblDetails->wordWrap());
    EXPECT_EQ(dialog_.lblReport->text(), "Technical bug report:");
    EXPECT_EQ(dialog_.lblEmail->text(), "Please click \"Email Details & Bug Report\" to email the "
                                        "information to development support.");
    // "&&" shows a literal ampersand in a button caption, because a single "&" marks a mnemonic.
    EXPECT_EQ(dialog_.btnEmail->text(), "Email Details && Bug Report");
    EXPECT_EQ(dialog_.btnClose->text(), "Close");
    EXPECT_TRUE(dialog_.btnClose->isDefault());
    EXPECT_TRUE(dialog_.memError->isReadOnly());
    EXPECT_EQ(dialog_.memDescription->height(), 53);
    EXPECT_EQ(dialog_.size(), QSize(573, 509));
    EXPECT_EQ(dialog_.minimumSize(), QSize(477, 327));
    // The dialog offers neither a maximize nor a minimize button.
    EXPECT_FALSE(dialog_.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog_.windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(UnexpectedErrorDialog, ShowEmptiesTheDescriptionAndFocusesIt) {
    dialog_.memDescription->setPlainText("left from last time");
    dialog_.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog_.memDescription->toPlainText().isEmpty());
    EXPECT_EQ(dialog_.focusWidget(), dialog_.memDescription);
    dialog_.close();
}

TEST_F(UnexpectedErrorDialog, EmailHandsTheReportToTheMailProgramAndCloses) {
    // The report uses bare "\n", yet the expected body has CRLF, so both the report and the typed
    // description are converted to CRLF line ends.
    dialog_.SetBugReport("Access violation\nat 0x1234");
    dialog_.show();
    dialog_.memDescription->setPlainText("Opened a page\nthen it broke");
    dialog_.btnEmail->click();

    const auto mails = launcher_.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].To, "support@zentharion.test");
    EXPECT_EQ(mails[0].Subject, "Zentharion Bug Report");
    EXPECT_EQ(mails[0].Body, "ZENTHARION 3.2.1 USER ERROR\r\n\r\nOpened a page\r\nthen it broke"
                             "\r\n\r\n\r\nBug Report:\r\n\r\nAccess violation\r\nat 0x1234");
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    EXPECT_TRUE(notifier_.Boxes().empty());
}

TEST_F(UnexpectedErrorDialog, TellsWhereTheReportWentWhenNoMailProgramTookIt) {
    // The launcher reports failure with its own text. The dialog shows exactly that text as a
    // warning and still closes.
    launcher_.Succeed = false;
    launcher_.FailureText = "It was saved to \"/somewhere/UnsentMail.txt\".";
    dialog_.SetBugReport("report");
    dialog_.show();
    dialog_.btnEmail->click();
    const auto boxes = notifier_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, launcher_.FailureText);
    EXPECT_EQ(boxes[0].Kind, TBoxKind::Warning);
    EXPECT_FALSE(dialog_.isVisible());
}

TEST_F(UnexpectedErrorDialog, CloseSendsNothing) {
    dialog_.show();
    dialog_.btnClose->click();
    EXPECT_TRUE(launcher_.Mails().empty());
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
}

TEST_F(UnexpectedErrorDialog, SecretsStayOutOfTheReportAndTheMail) {
    RegisterSecret("pa55word");
    dialog_.SetBugReport("Connect(Password=pa55word) failed");
    dialog_.show();
    dialog_.memDescription->setPlainText("my password is pa55word");
    // The shown report has the secret replaced by four asterisks. The mail check below also covers
    // the secret typed into the description.
    EXPECT_EQ(dialog_.memError->toPlainText(), "Connect(Password=****) failed");
    dialog_.btnEmail->click();
    // Unregistered straight after sending so the secret does not carry over into later tests.
    UnregisterSecret("pa55word");
    ASSERT_EQ(launcher_.Mails().size(), 1u);
    EXPECT_EQ(launcher_.Mails()[0].Body.find("pa55word"), std::string::npos);
}

TEST_F(UnexpectedErrorDialog, ShortPasswordLeavesTheReportReadable) {
    // With a one-letter secret, only the stand-alone "e" is masked. The e's inside "refused",
    // "Message" and "Execute" stay.
    RegisterSecret("e");
    dialog_.SetBugReport("Zentharion 3.2.1\nMessage: Server refused e\nWhere: TRefreshThread.Execute");
    UnregisterSecret("e");
    EXPECT_EQ(dialog_.memError->toPlainText(),
              "Zentharion 3.2.1\nMessage: Server refused ****\nWhere: TRefreshThread.Execute");
}

// Each password of the table in each form and context: neither the report shown nor the mail
// holds a clear copy; what else the report says is kept.
TEST_F(UnexpectedErrorDialog, NoPasswordOfTheTableReachesTheReportOrTheMail) {
    // A text document shows a no-break space as a blank.
    const auto shown = [](const std::string& text) {
        // Converts the expected text the way the read-only report shows it, with each no-break
        // space turned into a plain space.
        return QString::fromStdString(text).replace(QChar::Nbsp, ' ').toStdString();
    };
    for (const std::string& password : test::TablePasswords()) {
        RegisterSecret(password);
        for (const test::TSecretSample& sample : test::SecretSamples(password)) {
            // Each sample embeds the password in one form and context. The report wraps it with a
            // message prefix and a "Where" line that must survive unchanged.
            dialog_.SetBugReport("Message: " + sample.Message + "\nWhere: worker");
            const std::string expected = "Message: " + shown(sample.Expected);
            EXPECT_EQ(dialog_.memError->toPlainText().toStdString(), expected + "\nWhere: worker")
                << sample.Name;
            // The mail body must equal BugReportMailBody over the masked report with an empty
            // description. The report's line break becomes CRLF.
            EXPECT_EQ(dialog_.MailBody(), BugReportMailBody(ProductVersion, "", expected + "\r\nWhere: worker"))
                << sample.Name;
        }
        UnregisterSecret(password);
    }
}

} // namespace
} // namespace zt
