#include "console/core/Debug.h"

#include "console/core/Logs.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/WriteTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace zt {
namespace {

namespace fs = std::filesystem;

// The file's lines without their CR LF endings; every line must end with CR LF.
std::vector<std::string> FileLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF at " << start;
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class DebugLog : public ::testing::Test {
protected:
    test::TempProgramFolder folder_;
    TErrorLogs logs_{[] { return 100; }};

    void SetUp() override { SetErrorLogs(&logs_); }
    void TearDown() override {
        StopDebugLog();
        SetErrorLogs(nullptr);
    }
    std::vector<std::string> Lines() const { return FileLines(folder_.ReadFile("DebugLog.txt")); }
    // A file outside the program folder, where the links put in the log's place lead.
    std::string OutsideFile() const {
        fs::create_directories(folder_.File("outside"));
        return folder_.File("outside") + "/elsewhere.txt";
    }
    std::vector<std::string> GeneralLog() const {
        std::vector<std::string> lines;
        logs_.CopyTo(false, lines);
        return lines;
    }
};

TEST_F(DebugLog, StartRewritesTheFileWithItsHeader) {
    folder_.WriteFile("DebugLog.txt", "old run\r\nmore\r\n");
    StartDebugLog();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Debug started: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("Debug started: ").size());
    EXPECT_TRUE(DebugLogStarted());
}

TEST_F(DebugLog, BuffersThirtyLinesAndAppendsAtTheThirtyFirst) {
    StartDebugLog();
    for (int i = 1; i <= 30; ++i)
        AddDebugLine("line " + std::to_string(i));
    EXPECT_EQ(Lines().size(), 1u);
    AddDebugLine("line 31");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[1], "line 1");
    EXPECT_EQ(lines[31], "line 31");

    FlushDebugLog(); // the buffer was emptied: nothing more is written
    EXPECT_EQ(Lines().size(), 32u);
    AddDebugLine("line 32");
    FlushDebugLog();
    lines = Lines();
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines.back(), "line 32");
}

TEST_F(DebugLog, DoesNothingOutsideDebugMode) {
    AddDebugLine("ignored");
    FlushDebugLog();
    EXPECT_FALSE(fs::exists(folder_.File("DebugLog.txt")));
    EXPECT_FALSE(DebugLogStarted());
}

TEST_F(DebugLog, MasksSecrets) {
    RegisterSecret("hunter2");
    StartDebugLog();
    AddDebugLine("[Connect]; S1; Password=hunter2");
    AddDebugLine("value hunter2");
    FlushDebugLog();
    UnregisterSecret("hunter2");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[Connect]; S1; Password=****");
    EXPECT_EQ(lines[2], "value ****");
}

// A full disk never stops the caller: the failure goes to the general log once per spell.
// A one-letter password leaves the names and values of a value line readable.
TEST_F(DebugLog, ShortPasswordInsideWordsLeavesTheLineWhole) {
    RegisterConnectionSecrets("Computer=localhost\r\nPassword=e");
    StartDebugLog();
    AddDebugLine("Server; Performance; Processor; PercentProcessorTime; _Total = 12.5");
    AddDebugLine("[GetAvailableInstances]; Server; Performance; Processor; e");
    FlushDebugLog();
    UnregisterConnectionSecrets("Computer=localhost\r\nPassword=e");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Server; Performance; Processor; PercentProcessorTime; _Total = 12.5");
    EXPECT_EQ(lines[2], "[GetAvailableInstances]; Server; Performance; Processor; ****");
}

TEST_F(DebugLog, WriteErrorsAreSwallowedAndReportedOnce) {
    StartDebugLog();
    fs::remove(folder_.File("DebugLog.txt"));
    fs::create_symlink("/dev/full", folder_.File("DebugLog.txt"));
    for (int i = 0; i < 100; ++i)
        EXPECT_NO_THROW(AddDebugLine("line"));
    EXPECT_NO_THROW(FlushDebugLog());
    auto general = GeneralLog();
    ASSERT_EQ(general.size(), 1u);
    EXPECT_NE(general[0].find("Could not write the debug log"), std::string::npos) << general[0];
    EXPECT_NE(general[0].find("DebugLog.txt"), std::string::npos);

    // Writing works again, and a later failure is a new spell with its own report.
    fs::remove(folder_.File("DebugLog.txt"));
    AddDebugLine("after the disk came back");
    FlushDebugLog();
    EXPECT_EQ(Lines(), std::vector<std::string>{"after the disk came back"});
    fs::remove(folder_.File("DebugLog.txt"));
    fs::create_symlink("/dev/full", folder_.File("DebugLog.txt"));
    AddDebugLine("lost");
    FlushDebugLog();
    EXPECT_EQ(GeneralLog().size(), 2u);
}

// A fifo in the log's place would hold every thread that logs, the GUI thread among them, until
// something read it; a link the user did not make would turn the log onto another file.
TEST_F(DebugLog, NeverWaitsOnNorWritesThroughWhatTookTheFilesPlace) {
    const std::string file = folder_.File("DebugLog.txt"), outside = OutsideFile();
    for (const test::TWriteTarget& target : test::WriteTargets) {
        SCOPED_TRACE(target.Name);
        StopDebugLog();
        const test::TPlacedTarget placed(file, target.Kind, outside);
        if (!placed.Skip().empty()) {
            std::cout << "skipped: " << placed.Skip() << "\n";
            continue;
        }
        const size_t reportsBefore = GeneralLog().size();
        EXPECT_TRUE(placed.Run([] {
            StartDebugLog();
            AddDebugLine("a line");
            FlushDebugLog();
        }));
        // The log starts anew by replacing its file: another user's file gives way to the
        // user's own, to which the lines then go.
        const test::TTargetOutcome outcome = placed.Outcome(test::TWriterKind::Replaces);
        if (outcome == test::TTargetOutcome::Followed) {
            placed.ExpectFollowed();
            EXPECT_NE(placed.Outside().find("a line\r\n"), std::string::npos);
        } else if (outcome == test::TTargetOutcome::ReplacedByOwn) {
            placed.ExpectReplacedByOwn();
            EXPECT_EQ(Lines().back(), "a line");
        } else {
            placed.ExpectUntouched();
            const auto general = GeneralLog();
            ASSERT_GT(general.size(), reportsBefore);
            EXPECT_NE(general.back().find("Could not write the debug log"), std::string::npos) << general.back();
        }
    }
}

// A file another user put in the log's place while it runs (a folder others may write) is
// theirs to read: no line is added to it, and the failure is reported.
TEST_F(DebugLog, NeverAppendsToAFileAnotherUserPutInItsPlace) {
    const std::string file = folder_.File("DebugLog.txt"), outside = OutsideFile();
    for (const test::TWriteTarget& target : test::WriteTargets) {
        SCOPED_TRACE(target.Name);
        StopDebugLog();
        StartDebugLog();
        const test::TPlacedTarget placed(file, target.Kind, outside);
        if (!placed.Foreign())
            continue;
        if (!placed.Skip().empty()) {
            std::cout << "skipped: " << placed.Skip() << "\n";
            continue;
        }
        const size_t reportsBefore = GeneralLog().size();
        AddDebugLine("a line");
        FlushDebugLog();
        placed.ExpectUntouched();
        const auto general = GeneralLog();
        ASSERT_GT(general.size(), reportsBefore);
        EXPECT_EQ(general.back().substr(general.back().find("Could not")),
                  "Could not write the debug log \"" + file + "\": Another user owns it");
    }
}

TEST_F(DebugLog, StartFailureIsReportedWithoutThrowing) {
    // The program folder is a file: nothing can be created inside it.
    const std::string home = folder_.File("not-a-folder");
    folder_.WriteFile("not-a-folder", "x");
    ::setenv("ZENTHARION_HOME", home.c_str(), 1);
    EXPECT_NO_THROW(StartDebugLog());
    EXPECT_EQ(GeneralLog().size(), 1u);
    ::setenv("ZENTHARION_HOME", folder_.Path().c_str(), 1);
}

TEST_F(DebugLog, LinesFromManyThreadsArriveWholeAndInOrder) {
    constexpr int kThreads = 8, kPerThread = 250;
    StartDebugLog();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                AddDebugLine(std::to_string(t) + " " + std::to_string(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    FlushDebugLog();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u + kThreads * kPerThread);
    std::vector<int> next(kThreads, 0);
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t blank = lines[i].find(' ');
        const int thread = std::stoi(lines[i].substr(0, blank));
        EXPECT_EQ(lines[i].substr(blank + 1), std::to_string(next[thread]++));
    }
    EXPECT_TRUE(GeneralLog().empty());
}

} // namespace
} // namespace zt
