/*
 * Tests the notifier's parsing of process ids and its ending of the console. The EndConsole
 * fixture gives each test a temporary program folder, and the console is played by a copy of
 * /bin/sleep under the console's executable name in that folder. EndConsoleProcess must end that
 * process with SIGKILL. It must refuse processes with another name, in another folder or whose
 * file was replaced, as well as ids that name no such process. It must report a console that has
 * ended, or is a zombie, as already gone.
 */
#include "freeze-notifier/ConsoleProcess.h"

#include "tests/freeze-notifier/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <climits>

namespace zt {
namespace {

struct ParseCase {
    const char* text;
    bool ok;
    long long pid;
};

TEST(ParseProcessId, TakesDecimalNumbersOnly) {
    // Signs are accepted and negative ids parse, while whitespace, hex, fractions, trailing
    // letters and a value beyond long long are refused.
    const ParseCase cases[] = {
        {"4711", true, 4711}, {"+12", true, 12},   {"-5", true, -5},     {"0", true, 0},
        {"", false, 0},       {"-", false, 0},     {"12a", false, 0},    {" 12", false, 0},
        {"0x1F", false, 0},   {"1.5", false, 0},   {"99999999999999999999", false, 0},
    };
    for (const ParseCase& c : cases) {
        long long pid = 0;
        EXPECT_EQ(ParseProcessId(c.text, &pid), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(pid, c.pid) << c.text;
        }
    }
}

class EndConsole : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
    std::vector<std::string> Folders() const { return {folder_.Path()}; }
};

TEST_F(EndConsole, EndsTheConsoleOfTheProgramFolder) {
    test::ChildProcess console(test::MakeStandIn(folder_.Path(), "Zentharion"), {"600"});
    const TEndConsoleOutcome outcome = EndConsoleProcess(console.Pid(), Folders());
    EXPECT_EQ(outcome.Result, TEndConsoleResult::Ended) << outcome.Text;
    const int status = console.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

// A process id from the command line only reaches the console it names.
TEST_F(EndConsole, RefusesEveryOtherProcess) {
    test::ChildProcess otherName(test::MakeStandIn(folder_.Path(), "NotZentharion"), {"600"});
    test::ChildProcess otherFolder(test::MakeStandIn(folder_.File("elsewhere"), "Zentharion"),
                                   {"600"});
    // Besides the two look-alikes, the list holds the test's own pid, 1, 0, -1, a negated pid and
    // LLONG_MAX; 0 and negative values are ids that kill() treats as process groups or all
    // processes. Each must be refused with the same text.
    for (long long pid : {static_cast<long long>(otherName.Pid()),
                          static_cast<long long>(otherFolder.Pid()),
                          static_cast<long long>(::getpid()), 1LL, 0LL, -1LL,
                          -static_cast<long long>(otherName.Pid()), LLONG_MAX}) {
        const TEndConsoleOutcome outcome = EndConsoleProcess(pid, Folders());
        EXPECT_EQ(outcome.Result, TEndConsoleResult::NotTheConsole) << pid;
        EXPECT_EQ(outcome.Text, "Process " + std::to_string(pid) +
                                    " is not the Zentharion application. It was not ended.");
    }
    EXPECT_TRUE(otherName.Running());
    EXPECT_TRUE(otherFolder.Running());
}

// The console's file replaced while it runs: the running process is no longer that file.
TEST_F(EndConsole, RefusesAConsoleWhoseFileWasReplaced) {
    const std::string path = test::MakeStandIn(folder_.Path(), "Zentharion");
    test::ChildProcess console(path, {"600"});
    // Removing and recreating the file leaves the running process on the old, deleted file, so the
    // fresh copy at the same path is not that process.
    std::filesystem::remove(path);
    test::MakeStandIn(folder_.Path(), "Zentharion");
    EXPECT_EQ(EndConsoleProcess(console.Pid(), Folders()).Result,
              TEndConsoleResult::NotTheConsole);
    EXPECT_TRUE(console.Running());
}

TEST_F(EndConsole, AConsoleThatHasEndedIsNoError) {
    pid_t pid;
    {
        test::ChildProcess console(test::MakeStandIn(folder_.Path(), "Zentharion"), {"0"});
        pid = console.Pid();
        // Reaped before the check, so the pid no longer names any process.
        console.Wait();
    }
    EXPECT_EQ(EndConsoleProcess(pid, Folders()).Result, TEndConsoleResult::AlreadyGone);
}

TEST_F(EndConsole, AZombieCountsAsEnded) {
    test::ChildProcess console(test::MakeStandIn(folder_.Path(), "Zentharion"), {"0"});
    siginfo_t info{};
    // WNOWAIT waits for the exit without reaping, which leaves the child a zombie while
    // EndConsoleProcess looks at it.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(console.Pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(EndConsoleProcess(console.Pid(), Folders()).Result, TEndConsoleResult::AlreadyGone);
}

} // namespace
} // namespace zt
