#include "freeze-notifier/KelvarisMain.h"

#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "tests/freeze-notifier/ChildProcess.h"
#include "tests/support/ProgramStandIn.h"
#include "tests/support/TempProgramFolder.h"
#define ZT_TEST_DESKTOP_FONT
#include "tests/ui/QtTestApp.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zt {
namespace {

namespace fs = std::filesystem;

// Holds markup, an entity and a blank line so the tests can see it shown untouched; kReportCrLf is
// the same text with CRLF line ends, which is the form it takes when mailed.
const char kReport[] = "Frozen main thread\n<b>not bold</b> &amp; <i>x</i>\n\nthread $1: 0040A1B2\n";
const char kReportCrLf[] =
    "Frozen main thread\r\n<b>not bold</b> &amp; <i>x</i>\r\n\r\nthread $1: 0040A1B2\r\n";

class Kelvaris : public ::testing::Test {
protected:
    void SetUp() override { folder_.WriteFile("ErrorOutput.txt", kReport); }

    // The window as the program shows it, with message boxes caught.
    std::unique_ptr<TfrmMain> Shown(const std::string& processId = "") {
        auto form = std::make_unique<TfrmMain>(processId);
        // The sink is set before show, so messages raised from showing on are caught instead of
        // opening a box.
        form->SetMessageSink([this](const std::string& text) { messages_.push_back(text); });
        form->show();
        return form;
    }
    bool ReportExists() const { return fs::exists(folder_.File("ErrorOutput.txt")); }

    test::TempProgramFolder folder_;
    std::vector<std::string> messages_;
};

TEST_F(Kelvaris, WindowHasItsCaptionTextsAndPlaces) {
    auto form = Shown();
    EXPECT_EQ(form->windowTitle(), "Zentharion Error");
    // Sizes and positions are exact pixels, and the anchor test below grows the window from these
    // starting values.
    EXPECT_EQ(form->size(), QSize(549, 280));
    EXPECT_EQ(form->minimumSize(), QSize(421, 143));
    EXPECT_EQ(form->Label1->text(),
              "The Zentharion application process seems to have frozen. The bug report is below.");
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 8));
    EXPECT_EQ(form->btnEmailBugReport->text(), "Email bug report");
    EXPECT_EQ(form->btnTerminate->text(), "Terminate Zentharion");
    EXPECT_EQ(form->btnClose->text(), "Close");
    EXPECT_EQ(form->memBugReport->geometry(), QRect(8, 28, 533, 213));
    EXPECT_EQ(form->btnEmailBugReport->geometry(), QRect(8, 248, 105, 25));
    EXPECT_EQ(form->btnTerminate->geometry(), QRect(120, 248, 129, 25));
    EXPECT_EQ(form->btnClose->geometry(), QRect(480, 248, 61, 25));
    EXPECT_TRUE(form->memBugReport->isReadOnly());
    EXPECT_EQ(form->memBugReport->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form->memBugReport->font().family(), "Courier New");
    EXPECT_EQ(form->font().family(), "Tahoma");
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
}

// The memo follows all four edges, the buttons the bottom, Close the right edge too.
TEST_F(Kelvaris, ControlsFollowTheirAnchors) {
    auto form = Shown();
    form->resize(700, 400);
    // Growing the window by 151 by 120 pixels widens and heightens the memo by that much (533 to
    // 684, 213 to 333). It moves every button down by 120 (248 to 368) and moves Close right by
    // 151 (480 to 631).
    EXPECT_EQ(form->memBugReport->geometry(), QRect(8, 28, 684, 333));
    EXPECT_EQ(form->btnEmailBugReport->geometry(), QRect(8, 368, 105, 25));
    EXPECT_EQ(form->btnTerminate->geometry(), QRect(120, 368, 129, 25));
    EXPECT_EQ(form->btnClose->geometry(), QRect(631, 368, 61, 25));
}

// Markup in the report is text, never formatting.
TEST_F(Kelvaris, ShowsTheReportAsPlainText) {
    auto form = Shown();
    ASSERT_TRUE(form->ReportLoaded());
    EXPECT_TRUE(form->isVisible());
    // The markup and the entity come through literally, and the line breaks are kept.
    EXPECT_EQ(form->memBugReport->toPlainText().toStdString(),
              "Frozen main thread\n<b>not bold</b> &amp; <i>x</i>\n\nthread $1: 0040A1B2\n");
    EXPECT_EQ(form->Label1->textFormat(), Qt::PlainText);
}

TEST_F(Kelvaris, GoesAwaySilentlyWithoutAReport) {
    // With no report file the window never becomes visible and says nothing.
    fs::remove(folder_.File("ErrorOutput.txt"));
    auto form = Shown();
    EXPECT_FALSE(form->ReportLoaded());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages_.empty());
}

// Started by a console that could not keep its report: the window says so where the report
// would be, has nothing to mail, still ends the console, and leaves what is in the report's place.
TEST_F(Kelvaris, SaysTheReportCouldNotBeKeptAndStillEndsTheConsole) {
    fs::remove(folder_.File("ErrorOutput.txt"));
    // A directory stands where the report file would be, and the reason string passed to the
    // constructor appears verbatim in the memo's notice.
    fs::create_directory(folder_.File("ErrorOutput.txt"));
    test::ChildProcess console(test::MakeStandIn(folder_.Path(), "Zentharion"), {"600"});
    auto form = std::make_unique<TfrmMain>(std::to_string(console.Pid()), "Is a directory");
    form->SetMessageSink([this](const std::string& text) { messages_.push_back(text); });
    form->show();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ReportLoaded());
    EXPECT_EQ(form->memBugReport->toPlainText().toStdString(),
              "The bug report could not be kept in \"" + folder_.File("ErrorOutput.txt") +
                  "\": Is a directory.\n\nThe Zentharion process can still be ended with \"Terminate Zentharion\".");
    EXPECT_FALSE(form->btnEmailBugReport->isEnabled());
    form->btnTerminate->click();
    const int status = console.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(form->isVisible());
    // The window leaves in place the directory it could not use.
    EXPECT_TRUE(fs::is_directory(folder_.File("ErrorOutput.txt")));
    EXPECT_TRUE(messages_.empty());
}

// Close leaves the console alone and removes the report.
TEST_F(Kelvaris, CloseDeletesTheReport) {
    test::ChildProcess console(test::MakeStandIn(folder_.Path(), "Zentharion"), {"600"});
    auto form = Shown(std::to_string(console.Pid()));
    form->btnClose->click();
    EXPECT_FALSE(form->isVisible());
    // Close removes the report but does nothing to the console.
    EXPECT_FALSE(ReportExists());
    EXPECT_TRUE(console.Running());
}

TEST_F(Kelvaris, HandsTheReportToTheMailProgramWhileHidden) {
    TRegStore().SetString(ProductKeyPath, "SupportEmail", "support@zentharion.test");
    // The tool keeps running a while, so the window can be looked at meanwhile.
    const std::string out = test::WriteArgumentRecorder(folder_, "mail-tool", 0, "0.3");
    auto form = Shown();
    form->SetMailHandover(std::make_unique<TMailHandover>(folder_.Path(), folder_.File("mail-tool")));
    bool visibleDuringMail = true;
    // The zero timer can only fire while the click is still being handled if events are processed
    // during the handover, so it sees the window while the tool runs. The window must be hidden
    // then and visible again afterwards.
    QTimer::singleShot(0, form.get(), [&] { visibleDuringMail = form->isVisible(); });
    form->btnEmailBugReport->click();
    EXPECT_FALSE(visibleDuringMail);
    EXPECT_TRUE(form->isVisible());
    // The body goes out with CRLF line ends, and the address from the SupportEmail setting comes
    // last as a mailto target.
    EXPECT_EQ(test::RecordedArguments(out),
              (std::vector<std::string>{"--utf8", "--subject", "Zentharion Bug Report", "--body",
                                        kReportCrLf, "mailto:support@zentharion.test"}));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(ReportExists()); // the mail step keeps the window and its report
}

TEST_F(Kelvaris, SavesTheMailAndSaysWhereWhenNoMailProgramTakesIt) {
    auto form = Shown();
    // A tool path with no file behind it makes the handover fail, so the mail is saved as a file
    // and one message names its path in quotes.
    form->SetMailHandover(std::make_unique<TMailHandover>(folder_.Path(), folder_.File("no-tool")));
    form->btnEmailBugReport->click();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    const std::vector<std::string> saved = test::SavedMails(folder_.Path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(messages_[0].find("\"" + saved[0] + "\""), std::string::npos) << messages_[0];
    EXPECT_EQ(folder_.ReadFile(fs::path(saved[0]).filename().string()),
              std::string("To: \r\nSubject: Zentharion Bug Report\r\n\r\n") + kReportCrLf + "\r\n");
}

TEST_F(Kelvaris, TerminateEndsTheConsoleAndCloses) {
    test::ChildProcess console(test::MakeStandIn(folder_.Path(), "Zentharion"), {"600"});
    auto form = Shown(std::to_string(console.Pid()));
    form->btnTerminate->click();
    const int status = console.Wait();
    // A SIGKILL status shows the console was killed outright; afterwards the window is gone and
    // the report removed.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(ReportExists());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Kelvaris, TerminateOfAConsoleThatHasEndedClosesQuietly) {
    pid_t pid;
    {
        test::ChildProcess console(test::MakeStandIn(folder_.Path(), "Zentharion"), {"0"});
        pid = console.Pid();
        console.Wait();
    }
    auto form = Shown(std::to_string(pid));
    // An already ended console gives no message, and the window still closes.
    form->btnTerminate->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Kelvaris, TerminateRefusesAProcessThatIsNotTheConsole) {
    // Named sleep rather than the console's name, so it is refused; the window still closes after
    // the one message.
    test::ChildProcess other(test::MakeStandIn(folder_.Path(), "sleep"), {"600"});
    auto form = Shown(std::to_string(other.Pid()));
    form->btnTerminate->click();
    EXPECT_TRUE(other.Running());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Process " + std::to_string(other.Pid()) +
                                " is not the Zentharion application. It was not ended.");
    EXPECT_FALSE(form->isVisible());
}

// Not a number: nothing is ended and the window stays.
TEST_F(Kelvaris, TerminateWithoutANumberKeepsTheWindow) {
    // An empty argument and one with trailing letters both fail to parse. The window and the
    // report both stay, and exactly one message quotes the argument.
    for (const std::string& argument : {std::string(), std::string("12x")}) {
        messages_.clear();
        auto form = Shown(argument);
        form->btnTerminate->click();
        EXPECT_TRUE(form->isVisible()) << argument;
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0], "\"" + argument + "\" is not a valid process id.");
        EXPECT_TRUE(ReportExists());
    }
}

} // namespace
} // namespace zt
