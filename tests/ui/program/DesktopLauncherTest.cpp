/*
 * Checks that the desktop launcher passes a mail draft, a link or a program start to an external
 * tool as a plain argument list, and what it does when that tool is missing or fails. Each test
 * writes small executables into its own temporary program folder. An argument recorder writes the
 * arguments it gets to a file, which the test reads back. The launcher gets the paths of the mail
 * tool and the opener, so no real desktop tool runs. A failure after the opener starts shows up as
 * a box in the fake notifier only once the Qt event loop runs.
 */
#include "console/ui/program/DesktopLauncher.h"

#include "tests/support/FakeNotifier.h"
#include "tests/support/ProgramStandIn.h"
#include "tests/ui/QtTestApp.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zt {
namespace {

namespace fs = std::filesystem;
using test::RecordedArguments;
using test::SavedMails;
using test::WriteArgumentRecorder;

// The draft that both mail tests use. The body has CRLF line breaks and must reach the tool
// unchanged as one argument.
const TMailDraft kDraft{"support@zentharion.test", "Zentharion Bug Report",
                       "ZENTHARION 3.2.1 USER ERROR\r\n\r\nBug Report:\r\n", {"/tmp/report.txt"}};

class DesktopLauncher : public ::testing::Test {
protected:
    // Each test has its own folder, so recorded output and saved mails never carry over between
    // tests.
    test::TempProgramFolder folder_;
};

// The mail goes through the shared hand-over (tests/qtcommon), attachments and all.
TEST_F(DesktopLauncher, HandsTheMailWithItsAttachmentsToTheMailTool) {
    const std::string out = WriteArgumentRecorder(folder_, "mail-tool");
    TDesktopLauncher launcher(folder_.File("mail-tool"));
    std::string error;
    ASSERT_TRUE(launcher.ComposeMail(kDraft, &error)) << error;
    // Options come first and the mailto target comes last. The body is one argument, CRLFs
    // included, and each attachment follows its own --attach.
    EXPECT_EQ(RecordedArguments(out),
              (std::vector<std::string>{"--utf8", "--subject", "Zentharion Bug Report", "--body",
                                        kDraft.Body, "--attach", "/tmp/report.txt",
                                        "mailto:support@zentharion.test"}));
    // Nothing is saved when the tool took the mail.
    EXPECT_TRUE(launcher.LastSavedMail().empty());
}

TEST_F(DesktopLauncher, SavesAMailNoToolTookInTheProgramFolderAndSaysWhere) {
    // No file exists at this path, so starting the tool fails and the draft is written as a file
    // instead.
    TDesktopLauncher launcher(folder_.File("no-such-tool")); // saves in the program folder
    std::string error;
    EXPECT_FALSE(launcher.ComposeMail(kDraft, &error));
    const auto saved = SavedMails(folder_.Path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(launcher.LastSavedMail(), saved[0]);
    // The error names the saved file in quotes, so the user can find it.
    EXPECT_NE(error.find("\"" + saved[0] + "\""), std::string::npos) << error;
}

TEST_F(DesktopLauncher, OpensLinksAndStartsProgramsWithArgumentLists) {
    const std::string openArgs = WriteArgumentRecorder(folder_, "open-tool");
    const std::string programArgs = WriteArgumentRecorder(folder_, "program");
    TDesktopLauncher launcher(folder_.File("no-mail"), folder_.File("open-tool"));
    std::string error;
    // A link that starts with a dash is refused, because the opener could read it as an option.
    EXPECT_FALSE(launcher.OpenLink("--help", &error));
    // The space stays inside one argument: the link is not split by a shell.
    ASSERT_TRUE(launcher.OpenLink("https://zentharion.test/a b", &error)) << error;
    ASSERT_TRUE(launcher.StartProgram(folder_.File("program"), {"one two", "$HOME"},
                                      folder_.Path(), &error)) << error;
    // Both run detached: wait for their output.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Both tools run detached, so their output files appear some time after the calls return. The
    // guard stops a launch that never writes from hanging the test.
    while (!(fs::exists(openArgs) && fs::exists(programArgs)) && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RecordedArguments(openArgs),
              std::vector<std::string>{"https://zentharion.test/a b"});
    // "$HOME" arrives literally, so no shell expands the arguments.
    EXPECT_EQ(RecordedArguments(programArgs), (std::vector<std::string>{"one two", "$HOME"}));
    // A program that does not exist makes StartProgram return false at once.
    EXPECT_FALSE(launcher.StartProgram(folder_.File("missing-program"), {}, "", &error));
}

// A desktop without a browser: the opener starts, then fails. A box names the file (a help page
// by its path) or the link, with the opener's own words.
TEST_F(DesktopLauncher, AnOpenerFailingAfterItStartedIsReportedNamingTheFileOrTheLink) {
    // The script starts fine but prints an opener-style message to stderr and exits with 3. This
    // reaches the path where failure is reported after the launch.
    folder_.WriteFile("no-browser", "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
                                    "exit 3\n");
    // Without execute permission the launch itself would fail, and the report after the start
    // would never be reached.
    fs::permissions(folder_.File("no-browser"), fs::perms::owner_all);
    test::FakeNotifier notifier;
    TDesktopLauncher launcher(folder_.File("no-mail"), folder_.File("no-browser"));
    const std::string help = folder_.Path() + "/Help/index.html";
    const std::pair<std::string, std::string> cases[] = {
        {"file://" + help, help},
        {"https://zentharion.test/faq", "https://zentharion.test/faq"},
    };
    for (const auto& [url, named] : cases) {
        SCOPED_TRACE(url);
        notifier.Clear();
        std::string error;
        ASSERT_TRUE(launcher.OpenLink(url, &error)) << error;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // The failure is reported asynchronously, so events are processed until a box arrives, for
        // at most one minute.
        while (notifier.Boxes().empty() && std::chrono::steady_clock::now() < guard)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(notifier.Boxes().size(), 1u);
        EXPECT_EQ(notifier.Boxes()[0].Kind, TBoxKind::Error);
        // The expected text is the name of the file or link together with the opener's own stderr
        // line.
        EXPECT_EQ(notifier.Boxes()[0].Text,
                  OpenFailedText(named, "xdg-open: no method available for opening '" + url + "'"));
    }
}

} // namespace
} // namespace zt
