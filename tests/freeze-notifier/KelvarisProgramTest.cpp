// The built program, started as the console starts it.
#include "common/FreezeToken.h"
#include "tests/freeze-notifier/ChildProcess.h"
#include "tests/support/TempProgramFolder.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>

namespace zt {
namespace {

namespace fs = std::filesystem;

const std::string kKelvaris = test::kAppDir + "/Kelvaris";

class KelvarisProgram : public ::testing::Test {
protected:
    void SetUp() override { folder_.WriteFile("ErrorOutput.txt", "Frozen main thread\n"); }
    bool ReportExists() const { return fs::exists(folder_.File("ErrorOutput.txt")); }
    // Whether the running notifier came to show its window, which the console sees by its lock.
    bool SeenShowing(const test::ChildProcess& kelvaris) const {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (kelvaris.Running() && std::chrono::steady_clock::now() < guard) {
            if (FreezeNotifierShowing(folder_.Path()))
                return true;
            ::usleep(10000);
        }
        return false;
    }
    test::TempProgramFolder folder_;
};

// Without the exact token nothing is shown: the program ends by itself and leaves the report.
TEST_F(KelvarisProgram, EndsAtOnceWithoutTheStartToken) {
    std::string lower = FreezeStartToken;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<std::vector<std::string>> commandLines = {
        {}, {"123"}, {lower, "123"}, {std::string(FreezeStartToken) + "0", "123"}};
    for (const auto& args : commandLines) {
        test::ChildProcess kelvaris(kKelvaris, args);
        ASSERT_TRUE(kelvaris.EndsInTime()) << args.size();
        const int status = kelvaris.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(ReportExists());
    }
}

TEST_F(KelvarisProgram, EndsAtOnceWhileAnotherNotifierShows) {
    TFreezeNotifierLock showing;
    ASSERT_EQ(showing.Acquire(folder_.Path()), TFreezeNotifierLock::TResult::Acquired);
    test::ChildProcess kelvaris(kKelvaris, {FreezeStartToken, "123"});
    ASSERT_TRUE(kelvaris.EndsInTime());
    EXPECT_TRUE(ReportExists());
}

TEST_F(KelvarisProgram, EndsSilentlyWithoutAReport) {
    fs::remove(folder_.File("ErrorOutput.txt"));
    test::ChildProcess kelvaris(kKelvaris, {FreezeStartToken, "123"});
    ASSERT_TRUE(kelvaris.EndsInTime());
    const int status = kelvaris.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The console could not keep the report (its reason the third argument): the window comes up
// all the same, so that the frozen console can still be ended, and leaves what stands in the
// report's place.
TEST_F(KelvarisProgram, RunsWithoutAReportTheConsoleCouldNotKeep) {
    fs::remove(folder_.File("ErrorOutput.txt"));
    fs::create_directory(folder_.File("ErrorOutput.txt"));
    test::ChildProcess kelvaris(kKelvaris, {FreezeStartToken, "123", "Is a directory"});
    EXPECT_TRUE(SeenShowing(kelvaris));
    EXPECT_TRUE(kelvaris.Running());
    EXPECT_TRUE(fs::is_directory(folder_.File("ErrorOutput.txt")));
}

// With the token and a report it shows its window, which the console sees through the lock.
TEST_F(KelvarisProgram, RunsWithTheTokenAndIsSeenByTheConsole) {
    test::ChildProcess kelvaris(kKelvaris, {FreezeStartToken, "123"});
    EXPECT_TRUE(SeenShowing(kelvaris));
    EXPECT_TRUE(kelvaris.Running());
}

} // namespace
} // namespace zt
