// The alarm actions of a live connection: the queue runs pop-ups, then programs, then e-mails;
// programs start through the launcher with no arguments; e-mails go to a real SMTP server on
// 127.0.0.1 (aiosmtpd), and every failure becomes one "Alarm Action Error - " line of the
// general error log. Only numeric loopback addresses are used.
#include "console/core/AlarmActionsStack.h"
#include "console/core/AlarmFuncts.h"
#include "console/core/LiveConnection.h"
#include "console/core/RegistrySettings.h"
#include "console/core/SendEmailThread.h"
#include "tests/support/ConnectionRig.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/LocalSmtpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

using test::ConnectionRig;
using test::FakeLauncher;
using test::LocalSmtpServer;
using test::SilentTcpServer;
using test::TReceivedMail;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

// Used as both the SMTP envelope sender and the From header.
constexpr char Sender[] = "zentharion@example.org";

// Restored by the fixture's destructor to an empty server, port 25 and an empty sender.
void SetMailSettings(const std::string& server, int port, const std::string& from) {
    ChangeSettings([&](TSettings& s) {
        s.SMTPServer = server;
        s.SMTPServerPort = port;
        s.FromEmailAddress = from;
    });
}

// The body of a received message: what follows the first empty line.
std::string BodyOf(const TReceivedMail& mail) {
    // Finds the first blank line. Without one the body is empty; for example, "A: b\r\n\r\nhi"
    // gives "hi".
    const size_t end = mail.Data.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : mail.Data.substr(end + 4);
}

// The header lines of a received message.
Lines HeadersOf(const TReceivedMail& mail) {
    Lines headers;
    // Without a blank line the whole message counts as the head, because find yields npos and
    // substr then takes everything.
    const std::string head = mail.Data.substr(0, mail.Data.find("\r\n\r\n"));
    size_t start = 0;
    // The <= lets a head that ends in CR LF yield a final empty entry. "A: 1\r\nB: 2" gives {"A:
    // 1", "B: 2"}.
    while (start <= head.size()) {
        const size_t end = head.find("\r\n", start);
        // For the last piece end is npos, which as a length takes the rest of the head.
        headers.push_back(head.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return headers;
}

// live_ refers to a connection owned by rig_, which is declared earlier and so already built when
// the initializer runs. The limits are reset on entry.
class AlarmActionsTest : public ::testing::Test {
protected:
    AlarmActionsTest() : live_(rig_.AddConnection("Server A", "Pack", {})) {
        SendEmailThreads().SetLimits({});
    }
    ~AlarmActionsTest() override {
        // Shutdown comes first, so no e-mail thread from this test is still running when the
        // limits and mail settings are reset.
        SendEmailThreads().Shutdown();
        SendEmailThreads().SetLimits({});
        SetMailSettings("", 25, "");
    }

    // Sends one e-mail through the connection's routines and waits for its thread.
    void Send(const std::string& recipients, const std::string& additional = "",
              const std::string& message = "Metric 'Processor/Load' was greater than 90%.") {
        // The e-mail goes out on its own thread. WaitForAll blocks until that thread ends, so the
        // log and the server can be checked right after.
        live_.AlarmFuncts->SendEmail(message, "05/03/2024 14:07:09", additional, recipients);
        SendEmailThreads().WaitForAll();
    }
    Lines GeneralLog() const { return rig_.LogMessages(false); }

    ConnectionRig rig_;
    FakeLauncher launcher_;
    TLiveConnection& live_;
};

// ---- The queue ------------------------------------------------------------------------------

// Whatever the firing order, pop-ups come first, then programs, then e-mails; within a kind the
// firing order holds. The e-mails here go to a server that never answers and are cut short.
TEST_F(AlarmActionsTest, QueueRunsPopupsThenProgramsThenEmails) {
    SilentTcpServer silent;
    SetMailSettings("127.0.0.1", silent.Port(), Sender);
    rig_.Program.WriteFile("bin/first", "");
    rig_.Program.WriteFile("bin/second", "");
    TAlarmActionsStack& stack = *live_.AlarmActionsStack;
    stack.AddEmail("mail one", "t1", "ops@example.org", "");
    stack.AddPopup("pop one", "t2");
    stack.AddProgram(rig_.Program.File("bin/first"));
    stack.AddEmail("mail two", "t3", "ops@example.org", "");
    stack.AddPopup("pop two", "t4");
    stack.AddProgram(rig_.Program.File("bin/second"));
    // The six actions are queued with the three kinds interleaved.
    ASSERT_EQ(stack.Count(), 6);

    // What had run when each program started.
    std::vector<std::pair<size_t, int>> seenAtPrograms;
    // Stands in for the launcher to record, at each program start, the number of pop-ups shown and
    // of running e-mail threads. {2, 0} twice means both pop-ups had run and no e-mail had
    // started, each time.
    struct Recorder final : ILauncherPort {
        std::function<void()> OnStart;
        bool OpenLink(const std::string&, std::string*) override { return false; }
        bool ComposeMail(const TMailDraft&, std::string*) override { return false; }
        bool StartProgram(const std::string&, const std::vector<std::string>&, const std::string&,
                          std::string*) override {
            OnStart();
            return true;
        }
    } recorder;
    recorder.OnStart = [&] {
        seenAtPrograms.emplace_back(rig_.AlarmActions.Popups().size(),
                                    SendEmailThreads().RunningCount());
    };
    SetLauncherPort(&recorder);
    stack.RunAll();
    // The fake launcher is restored so later calls do not reach the local recorder.
    SetLauncherPort(&launcher_);

    EXPECT_EQ(stack.Count(), 0);
    EXPECT_EQ(rig_.AlarmActions.Popups(),
              (Lines{"Date/Time: t2\r\nConnection: Server A\r\n\r\npop one",
                     "Date/Time: t4\r\nConnection: Server A\r\n\r\npop two"}));
    const std::vector<std::pair<size_t, int>> bothPopupsNoMail{{2, 0}, {2, 0}};
    EXPECT_EQ(seenAtPrograms, bothPopupsNoMail);
    // Both e-mails still hang on the silent server. Shutdown cuts them short, and nothing is
    // logged.
    EXPECT_EQ(SendEmailThreads().RunningCount(), 2);
    SendEmailThreads().Shutdown();
    EXPECT_EQ(GeneralLog(), Lines{}); // cut short at closing: nothing to report
}

// A failed action never stops the others.
TEST_F(AlarmActionsTest, FailedActionsDoNotStopTheQueue) {
    // An empty server and an empty recipient list make the e-mail fail, along with a program path
    // that does not exist.
    SetMailSettings("", 25, "");
    TAlarmActionsStack& stack = *live_.AlarmActionsStack;
    stack.AddProgram("/nonexistent/zentharion-test-program");
    stack.AddEmail("mail", "t", "", "");
    stack.AddPopup("pop", "t");
    stack.RunAll();
    // The e-mail error is logged from its thread, so the log is read only after that thread ends.
    // The program line comes first, matching programs running before e-mails.
    SendEmailThreads().WaitForAll();
    EXPECT_EQ(rig_.AlarmActions.Popups().size(), 1u);
    EXPECT_EQ(GeneralLog(),
              (Lines{"Alarm Action Error - Executable file \"/nonexistent/zentharion-test-program\" "
                     "does not exist.",
                     "Alarm Action Error - Cannot send email. Receipient email address(es) not "
                     "specified."}));
}

// ---- Programs -------------------------------------------------------------------------------

struct ProgramCase {
    std::string Name;
    // When empty, the test uses "missing/program", which is never written.
    std::string Path; // below the program folder; empty: a path that does not exist
    bool LauncherSucceeds;
    bool Asked;       // the launcher was asked
    std::string Log;  // the expected log line, <path> standing for the full path
};

class RunProgram : public AlarmActionsTest, public ::testing::WithParamInterface<ProgramCase> {};

// Each program is written as a shell script first. The launcher's answer comes from Succeed.
TEST_P(RunProgram, StartsTheWholePathWithNoArgumentsOrLogs) {
    const ProgramCase& c = GetParam();
    std::string path = rig_.Program.File("missing/program");
    if (!c.Path.empty()) {
        rig_.Program.WriteFile(c.Path, "#!/bin/sh\n");
        path = rig_.Program.File(c.Path);
    }
    launcher_.Succeed = c.LauncherSucceeds;
    live_.AlarmFuncts->RunProgram(path);

    // When asked, the launcher gets exactly one call whose argument list holds only the full path,
    // so blanks and shell characters never split it.
    const auto expectedCalls =
        c.Asked ? std::vector<std::vector<std::string>>{{path}} : std::vector<std::vector<std::string>>{};
    EXPECT_EQ(launcher_.Programs(), expectedCalls);
    std::string line = c.Log;
    // 6 is the length of "<path>", which is replaced by the real path.
    if (const size_t at = line.find("<path>"); at != std::string::npos)
        line.replace(at, 6, path);
    // An empty expected line means the log must stay empty.
    EXPECT_EQ(GeneralLog(), line.empty() ? Lines{} : Lines{line});
}

// A missing file is reported without asking the launcher. A refusing launcher is asked once and
// gives a different line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunProgram,
    ::testing::Values(
        ProgramCase{"Started", "bin/page", true, true, ""},
        // Blanks and shell characters are part of the path: one program, no arguments.
        ProgramCase{"ShellCharacters", "bin/page me; rm -rf x $(id) &", true, true, ""},
        ProgramCase{"Missing", "", true, false,
                    "Alarm Action Error - Executable file \"<path>\" does not exist."},
        ProgramCase{"LauncherRefuses", "bin/page", false, true,
                    "Alarm Action Error - Could not open executable file \"<path>\"."}),
    [](const auto& paramInfo) { return paramInfo.param.Name; });

// ---- Pop-ups --------------------------------------------------------------------------------

TEST_F(AlarmActionsTest, EachPopupGetsItsOwnTextWithTimeAndConnection) {
    // Each pop-up gets a header of time and connection name, a blank line, then its text.
    live_.AlarmFuncts->ShowPopup("Connection was lost.", "05/03/2024 14:07:09");
    live_.AlarmFuncts->ShowPopup("Metric 'Disk/Free' was less than 10%.", "05/03/2024 14:07:10");
    EXPECT_EQ(rig_.AlarmActions.Popups(),
              (Lines{"Date/Time: 05/03/2024 14:07:09\r\nConnection: Server A\r\n\r\n"
                     "Connection was lost.",
                     "Date/Time: 05/03/2024 14:07:10\r\nConnection: Server A\r\n\r\n"
                     "Metric 'Disk/Free' was less than 10%."}));
}

// ---- E-mail over a real SMTP server ----------------------------------------------------------

class AlarmEmailTest : public AlarmActionsTest {
protected:
    // A fresh local SMTP server is started for each e-mail test. Its port is given to the settings
    // in every test.
    LocalSmtpServer server_;
};

TEST_F(AlarmEmailTest, ExactMailReachesTheServer) {
    SetMailSettings("127.0.0.1", server_.Port(), Sender);
    // ';' and ',' delimiters are mixed, and one recipient has a display name.
    Send("ops@example.org; Jane Doe <jane@example.org>,night@example.org");
    ASSERT_TRUE(server_.WaitForMails(1));
    EXPECT_EQ(GeneralLog(), Lines{});
    const TReceivedMail mail = server_.Mails().at(0);
    EXPECT_EQ(mail.MailFrom, Sender);
    // The envelope gets bare addresses only. The To header joins the written forms with ", ".
    EXPECT_EQ(mail.RcptTo, (Lines{"ops@example.org", "jane@example.org", "night@example.org"}));
    const Lines headers = HeadersOf(mail);
    EXPECT_THAT(headers, ::testing::Contains(std::string("From: ") + Sender));
    EXPECT_THAT(headers, ::testing::Contains(
                             "To: ops@example.org, Jane Doe <jane@example.org>, night@example.org"));
    EXPECT_THAT(headers, ::testing::Contains("Subject: Zentharion Alarm"));
    EXPECT_THAT(headers, ::testing::Contains(::testing::StartsWith("Date: ")));
    // No additional message: six lines, the alarm message last.
    EXPECT_EQ(BodyOf(mail), "Zentharion has triggered the following alarm:\r\n"
                            "\r\n"
                            "Date/Time: 05/03/2024 14:07:09\r\n"
                            "Connection: Server A\r\n"
                            "\r\n"
                            "Metric 'Processor/Load' was greater than 90%.\r\n");
}

// Lines of the additional message arrive as written: a lone "." does not end the message, a
// leading dot is kept, any line break becomes CR LF, and 8-bit text passes.
TEST_F(AlarmEmailTest, AdditionalMessageArrivesLineForLine) {
    SetMailSettings("127.0.0.1", server_.Port(), Sender);
    // The breaks used are "\n", "\r\n" and a lone "\r", and all of them must come out as CR LF.
    Send("ops@example.org", "Call Joe.\n.\n.hidden\r\n..two\rZürich");
    ASSERT_TRUE(server_.WaitForMails(1));
    EXPECT_EQ(GeneralLog(), Lines{});
    // Lines that start with a dot arrive unchanged, which over SMTP needs the sender to double
    // each leading dot. The added text follows a blank line and an "Additional message:" line.
    EXPECT_EQ(BodyOf(server_.Mails().at(0)),
              "Zentharion has triggered the following alarm:\r\n"
              "\r\n"
              "Date/Time: 05/03/2024 14:07:09\r\n"
              "Connection: Server A\r\n"
              "\r\n"
              "Metric 'Processor/Load' was greater than 90%.\r\n"
              "\r\n"
              "Additional message:\r\n"
              "Call Joe.\r\n"
              ".\r\n"
              ".hidden\r\n"
              "..two\r\n"
              "Zürich\r\n");
}

struct RefusedCase {
    std::string Name;
    // Every other value, here always empty, is used as the server name as it stands.
    std::string Server; // "local": the test's server
    std::string From;
    std::string Recipients;
    std::string Log;
};

class RefusedEmail : public AlarmEmailTest, public ::testing::WithParamInterface<RefusedCase> {};

// Nothing reaches the server, and exactly one line is logged.
TEST_P(RefusedEmail, LogsOneLineAndSendsNothing) {
    const RefusedCase& c = GetParam();
    // Every case fails before any mail is sent, so the server receives nothing.
    SetMailSettings(c.Server == "local" ? "127.0.0.1" : c.Server, server_.Port(), c.From);
    Send(c.Recipients);
    EXPECT_EQ(GeneralLog(), Lines{c.Log});
    EXPECT_EQ(server_.Mails().size(), 0u);
}

const std::string kNoRecipients =
    "Alarm Action Error - Cannot send email. Receipient email address(es) not specified.";
const std::string kNotSet =
    "Alarm Action Error - Cannot send email. SMTP server & email address not set.";
const std::string kInjection = "Alarm Action Error - Email error. An email address holds a line "
                               "break or another control character.";

// Recipients are checked before server and sender, since all-empty settings still report missing
// recipients. A list of delimiters only counts as no recipients. CR or LF in any address gives the
// control-character line, and a bare name gives the not-an-address line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedEmail,
    ::testing::Values(
        RefusedCase{"NoRecipients", "local", Sender, "", kNoRecipients},
        RefusedCase{"OnlyDelimiters", "local", Sender, " ; , ", kNoRecipients},
        RefusedCase{"NoRecipientsReportedFirst", "", "", "", kNoRecipients},
        RefusedCase{"NoSender", "local", "", "ops@example.org", kNotSet},
        RefusedCase{"NoServer", "", Sender, "ops@example.org", kNotSet},
        RefusedCase{"HeaderInRecipients", "local", Sender,
                    "ops@example.org\r\nBcc: all@example.org", kInjection},
        RefusedCase{"CommandInRecipients", "local", Sender,
                    "ops@example.org>\r\nRCPT TO:<all@example.org", kInjection},
        RefusedCase{"HeaderInSender", "local", "zentharion@example.org\nBcc: all@example.org",
                    "ops@example.org", kInjection},
        RefusedCase{"NotAnAddress", "local", Sender, "Jane Doe",
                    "Alarm Action Error - Email error. \"Jane Doe\" is not an email address."}),
    [](const auto& paramInfo) { return paramInfo.param.Name; });

// ---- E-mail failures on the wire ----------------------------------------------------------------

TEST_F(AlarmActionsTest, ServerDownIsLoggedAsEmailError) {
    // Nothing answers on this port, so the connect fails and the error text mentions it.
    SetMailSettings("127.0.0.1", test::ClosedLoopbackPort(), Sender);
    Send("ops@example.org");
    const Lines log = GeneralLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], StartsWith("Alarm Action Error - Email error. "));
    EXPECT_THAT(log[0], HasSubstr("connect"));
}

TEST_F(AlarmActionsTest, ServerThatNeverAnswersTimesOut) {
    SilentTcpServer silent;
    SetMailSettings("127.0.0.1", silent.Port(), Sender);
    // With these limits, the e-mail to the silent server ends with a "timed out" line instead of
    // running until Shutdown.
    SendEmailThreads().SetLimits({500, 1000});
    Send("ops@example.org");
    const Lines log = GeneralLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], StartsWith("Alarm Action Error - Email error. "));
    EXPECT_THAT(log[0], HasSubstr("timed out"));
    // One accepted connection shows the time-out came after connecting.
    EXPECT_EQ(silent.Accepted(), 1);
}

// Closing does not wait for a server that hangs: the e-mail is cut short and logs nothing.
TEST_F(AlarmActionsTest, ShutdownCutsAHangingEmailShort) {
    SilentTcpServer silent;
    SetMailSettings("127.0.0.1", silent.Port(), Sender);
    // Sent without waiting, so the thread is still in its SMTP exchange.
    live_.AlarmFuncts->SendEmail("message", "time", "", "ops@example.org");
    // Pumps until the silent server has accepted the connection, so the thread is known to be
    // hanging on it.
    ASSERT_TRUE(rig_.Pump([&] { return silent.Accepted() == 1; }));
    EXPECT_EQ(SendEmailThreads().RunningCount(), 1);
    // Shutdown must return with no thread left and nothing logged.
    SendEmailThreads().Shutdown();
    EXPECT_EQ(SendEmailThreads().RunningCount(), 0);
    EXPECT_EQ(GeneralLog(), Lines{});
}

// An e-mail thread uses only its own copies: it may outlive its connection.
TEST_F(AlarmEmailTest, EmailOutlivesItsConnection) {
    SetMailSettings("127.0.0.1", server_.Port(), Sender);
    TLiveConnection& other = rig_.AddConnection("Server B", "Pack", {});
    other.AlarmFuncts->SendEmail("Connection was lost.", "t", "", "ops@example.org");
    // The connection is removed and freed before its e-mail thread is waited for. The body still
    // names Server B, so the thread keeps its own copy of the text.
    FreeLiveConnection(LiveConnections().Remove(&other));
    SendEmailThreads().WaitForAll();
    ASSERT_TRUE(server_.WaitForMails(1));
    EXPECT_THAT(BodyOf(server_.Mails().at(0)), HasSubstr("Connection: Server B\r\n"));
}

// ---- Address lists ----------------------------------------------------------------------------

TEST(AlarmEmailAddresses, ListsSplitAtDelimitersOutsideQuotesAndBrackets) {
    const std::vector<TMailAddress> list =
        ParseAddressList(" a@x.org ;\"Doe; Jane\" <jane@x.org>, <b@x.org>;;");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Written, "a@x.org");
    EXPECT_EQ(list[0].Address, "a@x.org");
    // Written keeps the piece as typed. Address is the part inside the angle brackets, or the
    // whole piece when there are none.
    EXPECT_EQ(list[1].Written, "\"Doe; Jane\" <jane@x.org>");
    EXPECT_EQ(list[1].Address, "jane@x.org");
    EXPECT_EQ(list[2].Address, "b@x.org");
    // A tab or CR inside the list makes the parser throw std::invalid_argument.
    EXPECT_THROW(ParseAddressList("a@x.org\tb@x.org"), std::invalid_argument);
    EXPECT_THROW(ParseAddressList("a@x.org\r"), std::invalid_argument);
}

} // namespace
} // namespace zt
