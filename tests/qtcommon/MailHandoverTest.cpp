#include "qtcommon/MailHandover.h"

#include "tests/support/ProgramStandIn.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::RecordedArguments;
using test::SavedMails;
using test::WriteArgumentRecorder;

// The hand-over waits in an event loop, which needs an application object.
class CoreApplication : public ::testing::Environment {
public:
    // argc_ and argv_ are members because the application object keeps referring to them, so they
    // must outlive it; TearDown deletes it after all tests.
    void SetUp() override { app_ = new QCoreApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

private:
    int argc_ = 1;
    char name_[8] = "zt-test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
};
::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new CoreApplication);

// The body mixes CRLF line ends, shell command syntax and both kinds of quote, so any pass through
// a shell or change of quoting would show in the recorded arguments or as a stray file.
TMailMessage Mail(std::string to = "support@zentharion.test",
                  std::vector<std::string> attachments = {}) {
    TMailMessage mail;
    mail.To = std::move(to);
    mail.Subject = "Zentharion Bug Report";
    mail.Body = "ZENTHARION 3.2.1 USER ERROR\r\n\r\nBug Report:\r\n\r\n$(touch pwned) \"quoted\" 'x'";
    mail.Attachments = std::move(attachments);
    return mail;
}

class MailHandover : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
};

// The tool gets the mail as separate arguments; nothing passes through a shell.
TEST_F(MailHandover, HandsTheMailToTheMailToolAsAnArgumentList) {
    const std::string out = WriteArgumentRecorder(folder_, "mail-tool");
    TMailHandover handover(folder_.Path(), folder_.File("mail-tool"));
    std::string error;
    ASSERT_TRUE(handover.ComposeMail(Mail(), &error)) << error;
    // Options come first, the body is one argument, and the recipient comes last as a mailto URI.
    EXPECT_EQ(RecordedArguments(out),
              (std::vector<std::string>{"--utf8", "--subject", "Zentharion Bug Report", "--body",
                                        Mail().Body, "mailto:support@zentharion.test"}));
    EXPECT_TRUE(SavedMails(folder_.Path()).empty());
    EXPECT_TRUE(handover.LastSavedMail().empty());
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(MailHandover, PassesEachAttachmentAndLeavesOutAnEmptyRecipient) {
    const std::string out = WriteArgumentRecorder(folder_, "mail-tool");
    TMailHandover handover(folder_.Path(), folder_.File("mail-tool"));
    std::string error;
    // No recipient means no mailto argument at all; each attachment follows its own --attach, so a
    // name with a space or a leading dash stays one value.
    ASSERT_TRUE(handover.ComposeMail(Mail("", {"/tmp/a report.txt", "-b.zip"}), &error)) << error;
    EXPECT_EQ(RecordedArguments(out),
              (std::vector<std::string>{"--utf8", "--subject", "Zentharion Bug Report", "--body",
                                        Mail().Body, "--attach", "/tmp/a report.txt", "--attach",
                                        "-b.zip"}));
}

// A recipient from the settings cannot become an option or a header of the message.
TEST_F(MailHandover, EncodesTheRecipient) {
    const std::string out = WriteArgumentRecorder(folder_, "mail-tool");
    TMailHandover handover(folder_.Path(), folder_.File("mail-tool"));
    std::string error;
    ASSERT_TRUE(handover.ComposeMail(Mail("--attach=/etc/passwd?bcc=x@y"), &error));
    const auto args = RecordedArguments(out);
    ASSERT_FALSE(args.empty());
    // The reserved characters are escaped (= as %3D, / as %2F, ? as %3F) while the dashes and @
    // stay; behind the mailto: prefix they cannot read as an option or a query.
    EXPECT_EQ(args.back(), "mailto:--attach%3D%2Fetc%2Fpasswd%3Fbcc%3Dx@y");
}

struct FailureCase {
    const char* name;
    bool installed;
    int exitCode;
    const char* to;
    std::vector<std::string> attachments;
    const char* savedHead; // the saved file up to the body
};

// Makes test output show the case's name instead of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MailHandoverFailure : public MailHandover,
                            public ::testing::WithParamInterface<FailureCase> {};

// Missing or failing, the mail is saved and the answer says where (and to whom to send it).
TEST_P(MailHandoverFailure, SavesTheMailAndSaysWhere) {
    const FailureCase& c = GetParam();
    if (c.installed)
        WriteArgumentRecorder(folder_, "mail-tool", c.exitCode);
    TMailHandover handover(folder_.Path(), folder_.File("mail-tool"));
    std::string error;
    EXPECT_FALSE(handover.ComposeMail(Mail(c.to, c.attachments), &error));
    const auto saved = SavedMails(folder_.Path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(handover.LastSavedMail(), saved[0]);
    EXPECT_NE(error.find("\"" + saved[0] + "\""), std::string::npos) << error;
    // The request to send it on appears exactly when the case has a recipient; an empty string
    // counts as none.
    EXPECT_EQ(error.find(std::string("Please send it to ") + c.to + ".") != std::string::npos, *c.to != '\0')
        << error;
    std::ifstream in(saved[0], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The saved file is the headers, a blank line, the body and a final CRLF.
    EXPECT_EQ(text.str(), c.savedHead + Mail().Body + "\r\n");
}

// The empty-recipient case still writes an empty To header, and each attachment gets its own
// Attachment header; the lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailHandoverFailure,
    ::testing::Values(
        FailureCase{"missing", false, 0, "support@zentharion.test", {},
                    "To: support@zentharion.test\r\nSubject: Zentharion Bug Report\r\n\r\n"},
        FailureCase{"fails", true, 3, "support@zentharion.test", {},
                    "To: support@zentharion.test\r\nSubject: Zentharion Bug Report\r\n\r\n"},
        FailureCase{"noRecipientWithAttachments", false, 0, "", {"/tmp/a.txt", "/tmp/b.zip"},
                    "To: \r\nSubject: Zentharion Bug Report\r\nAttachment: /tmp/a.txt\r\n"
                    "Attachment: /tmp/b.zip\r\n\r\n"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(MailHandover, ReportsWhenTheMailCannotBeSavedEither) {
    // Neither the tool nor a writable folder exists here, so both ways fail and no saved file is
    // named.
    TMailHandover handover("/proc/no-such-folder", folder_.File("no-such-tool"));
    std::string error;
    EXPECT_FALSE(handover.ComposeMail(Mail(), &error));
    EXPECT_NE(error.find("could not be saved"), std::string::npos) << error;
    EXPECT_TRUE(handover.LastSavedMail().empty());
}

} // namespace
} // namespace zt
