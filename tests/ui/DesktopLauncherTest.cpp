/*
 * Tests TDesktopLauncher against small shell scripts in a temporary folder that record the
 * arguments they are started with. Each test points a launcher at such a recorder, or at a path
 * with nothing there, and calls ComposeMail, OpenLink or StartProgram. It then reads back the
 * NUL-separated arguments or the "UnsentMail-" files left in the folder. The failure cases check
 * that when the mail tool is missing or exits nonzero, the draft is saved and the error names both
 * the file and the recipient.
 */
#include "console/ui/DesktopLauncher.h"

#include "tests/support/TempProgramFolder.h"
#include "tests/ui/QtTestApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace zt {
namespace {

namespace fs = std::filesystem;

// A stand-in for the mail and open tools: writes its arguments, NUL-separated, to a file.
std::string WriteArgumentRecorder(const test::TempProgramFolder& folder, const std::string& name,
                                  int exitCode = 0) {
    const std::string out = folder.File(name + ".args");
    // The script writes to a ".part" file and renames it when done, so a waiting test never reads
    // half a list. printf '%s\0' keeps spaces, quotes and "$HOME" as given.
    folder.WriteFile(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out +
                               ".part'\nmv '" + out + ".part' '" + out + "'\nexit " +
                               std::to_string(exitCode) + "\n");
    // Replaces the mode with owner read, write and execute (0700), so the script can be run.
    fs::permissions(folder.File(name), fs::perms::owner_all);
    return out;
}

std::vector<std::string> RecordedArguments(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    // Splits on NUL. Each argument ends in NUL, so "a\0b c\0" gives {"a","b c"} with no empty last
    // element.
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

std::vector<fs::path> SavedMails(const std::string& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("UnsentMail-", 0) == 0)
            files.push_back(entry.path());
    return files;
}

TMailDraft Draft(std::string to = "support@zentharion.test") {
    TMailDraft mail;
    mail.To = std::move(to);
    mail.Subject = "Zentharion Bug Report";
    // The body holds $(…), both kinds of quote and CRLF. Any shell evaluation would change the
    // recorded body or make a "pwned" file.
    mail.Body = "ZENTHARION 3.2.1 USER ERROR\r\n\r\nBug Report:\r\n\r\n$(touch pwned) \"quoted\" 'x'";
    return mail;
}

class DesktopLauncher : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
};

// The tool gets the mail as separate arguments; nothing passes through a shell.
TEST_F(DesktopLauncher, HandsTheMailToTheMailToolAsAnArgumentList) {
    const std::string out = WriteArgumentRecorder(folder_, "mail-tool");
    TDesktopLauncher launcher(folder_.File("mail-tool"));
    std::string error;
    ASSERT_TRUE(launcher.ComposeMail(Draft(), &error)) << error;
    EXPECT_EQ(RecordedArguments(out),
              (std::vector<std::string>{"--utf8", "--subject", "Zentharion Bug Report", "--body",
                                        Draft().Body, "mailto:support@zentharion.test"}));
    EXPECT_TRUE(SavedMails(folder_.Path()).empty());
    // A shell running $(touch pwned) would create the file in the current folder, which is checked
    // here.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// A recipient from the settings cannot become an option or a header of the message.
TEST_F(DesktopLauncher, EncodesTheRecipient) {
    const std::string out = WriteArgumentRecorder(folder_, "mail-tool");
    TDesktopLauncher launcher(folder_.File("mail-tool"));
    std::string error;
    ASSERT_TRUE(launcher.ComposeMail(Draft("--attach=/etc/passwd?bcc=x@y"), &error));
    const auto args = RecordedArguments(out);
    ASSERT_FALSE(args.empty());
    // '=', '/' and '?' come out percent-encoded while '@' stays. The "mailto:" prefix keeps the
    // argument from starting with "--".
    EXPECT_EQ(args.back(), "mailto:--attach%3D%2Fetc%2Fpasswd%3Fbcc%3Dx@y");
}

struct FailureCase {
    const char* name;
    bool installed;
    int exitCode;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DesktopLauncherFailure : public DesktopLauncher,
                               public ::testing::WithParamInterface<FailureCase> {};

// Missing or failing, the mail is saved and the answer says where.
TEST_P(DesktopLauncherFailure, SavesTheMailAndSaysWhere) {
    const FailureCase& c = GetParam();
    // In the "missing" case no script is written, so the launcher's tool path names nothing.
    if (c.installed)
        WriteArgumentRecorder(folder_, "mail-tool", c.exitCode);
    TDesktopLauncher launcher(folder_.File("mail-tool"));
    std::string error;
    EXPECT_FALSE(launcher.ComposeMail(Draft(), &error));
    const auto saved = SavedMails(folder_.Path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(launcher.LastSavedMail(), saved[0].string());
    // The saved path must appear wrapped in double quotes.
    EXPECT_NE(error.find("\"" + saved[0].string() + "\""), std::string::npos) << error;
    EXPECT_NE(error.find("support@zentharion.test"), std::string::npos) << error;
    std::ifstream in(saved[0], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The saved file is a plain message: To and Subject headers, a blank line, then the body, all
    // with CRLF.
    EXPECT_EQ(text.str(), "To: support@zentharion.test\r\nSubject: Zentharion Bug Report\r\n\r\n" +
                              Draft().Body + "\r\n");
}

// The name lambda yields test names ending in "/missing" and "/fails".
INSTANTIATE_TEST_SUITE_P(Cases, DesktopLauncherFailure,
                         ::testing::Values(FailureCase{"missing", false, 0},
                                           FailureCase{"fails", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopLauncher, ReportsWhenTheMailCannotBeSavedEither) {
    // The third argument points into /proc, where no folder can be made, so the fallback save
    // fails too.
    TDesktopLauncher launcher(folder_.File("no-such-tool"), "xdg-open", "/proc/no-such-folder");
    std::string error;
    EXPECT_FALSE(launcher.ComposeMail(Draft(), &error));
    EXPECT_NE(error.find("could not be saved"), std::string::npos) << error;
    EXPECT_TRUE(launcher.LastSavedMail().empty());
}

TEST_F(DesktopLauncher, OpensLinksAndStartsProgramsWithArgumentLists) {
    const std::string openArgs = WriteArgumentRecorder(folder_, "open-tool");
    const std::string programArgs = WriteArgumentRecorder(folder_, "program");
    TDesktopLauncher launcher(folder_.File("no-mail"), folder_.File("open-tool"));
    std::string error;
    // A link that looks like an option is refused before anything is started.
    EXPECT_FALSE(launcher.OpenLink("--help", &error));
    ASSERT_TRUE(launcher.OpenLink("https://zentharion.test/a b", &error)) << error;
    ASSERT_TRUE(launcher.StartProgram(folder_.File("program"), {"one two", "$HOME"},
                                      folder_.Path(), &error)) << error;
    // Both run detached: wait for their output.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Polls every 10 ms for up to two minutes. Because the recorders rename only when finished, an
    // existing file is complete.
    while (!(fs::exists(openArgs) && fs::exists(programArgs)) && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RecordedArguments(openArgs),
              std::vector<std::string>{"https://zentharion.test/a b"});
    EXPECT_EQ(RecordedArguments(programArgs), (std::vector<std::string>{"one two", "$HOME"}));
    // Starting a program that does not exist fails at once and reports false.
    EXPECT_FALSE(launcher.StartProgram(folder_.File("missing-program"), {}, "", &error));
}

} // namespace
} // namespace zt
