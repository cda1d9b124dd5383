// Every password of the table, in every form a message may carry it (as typed, upper case,
// URL-encoded) and in every context of the table, written through the real writers: the error
// logs, the debug log file and the bug report text. No clear copy may come out, and messages
// without a password come out as they went in.
#include "console/core/CrashReport.h"
#include "console/core/Debug.h"
#include "console/core/Logs.h"
#include "tests/support/SecretTable.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zt {
namespace {

using test::TablePasswords;

// The password registered as a live connection registers it.
class SecretsInLogs : public ::testing::TestWithParam<std::string> {
protected:
    test::TempProgramFolder folder_;
    TErrorLogs logs_{[] { return 100000; }};

    std::string Settings() const { return "Computer=srv1\r\nUsername=bob\r\nPassword=" + GetParam(); }
    void SetUp() override {
        SetErrorLogs(&logs_);
        RegisterConnectionSecrets(Settings());
    }
    void TearDown() override {
        UnregisterConnectionSecrets(Settings());
        StopDebugLog();
        SetErrorLogs(nullptr);
    }
};

TEST_P(SecretsInLogs, ErrorLogsKeepNoClearCopy) {
    const std::vector<test::TSecretSample> samples = test::SecretSamples(GetParam());
    for (const test::TSecretSample& sample : samples) {
        logs_.Add("E2E", sample.Message, false, 45000);
        logs_.Add("E2E", sample.Message, true, 45000);
    }
    for (const bool dataRetrieval : {false, true}) {
        std::vector<std::string> lines;
        logs_.CopyTo(dataRetrieval, lines);
        ASSERT_EQ(lines.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(lines[i], "45000;E2E;" + samples[i].Expected) << samples[i].Name;
    }
}

TEST_P(SecretsInLogs, DebugLogFileKeepsNoClearCopy) {
    const std::vector<test::TSecretSample> samples = test::SecretSamples(GetParam());
    StartDebugLog();
    for (const test::TSecretSample& sample : samples)
        AddDebugLine(sample.Message);
    FlushDebugLog();
    std::string expected;
    for (const test::TSecretSample& sample : samples)
        expected += sample.Expected + "\r\n";
    const std::string file = folder_.ReadFile("DebugLog.txt");
    const size_t header = file.find("\r\n") + 2;
    ASSERT_EQ(file.substr(header), expected);
}

TEST_P(SecretsInLogs, BugReportKeepsNoClearCopy) {
    for (const test::TSecretSample& sample : test::SecretSamples(GetParam())) {
        TBugReportInfo info;
        info.ExceptionType = "std::runtime_error";
        info.Message = sample.Message;
        info.Where = "worker " + sample.Message;
        const std::string report = BugReportText(info);
        EXPECT_NE(report.find("\r\nMessage: " + sample.Expected + "\r\n"), std::string::npos)
            << sample.Name << "\n" << report;
        EXPECT_NE(report.find("\r\nWhere: worker " + sample.Expected + "\r\n"), std::string::npos)
            << sample.Name << "\n" << report;
    }
}

INSTANTIATE_TEST_SUITE_P(OneToSixteenCharacters, SecretsInLogs, ::testing::ValuesIn(TablePasswords()));

// All the table's passwords live at once: messages holding none of them are kept byte for byte.
TEST(SecretsInLogsUnchanged, LinesWithoutASecretStayAsTheyAre) {
    test::TempProgramFolder folder;
    TErrorLogs logs([] { return 1000; });
    SetErrorLogs(&logs);
    for (const std::string& password : TablePasswords())
        RegisterSecret(password);
    StartDebugLog();
    std::string expected;
    for (const std::string& line : test::LinesWithoutSecrets()) {
        EXPECT_EQ(RedactSecrets(line), line);
        logs.Add("E2E", line, false, 45000);
        if (line.find_first_of("\r\n") == std::string::npos) {
            AddDebugLine(line);
            expected += line + "\r\n";
        }
    }
    FlushDebugLog();
    StopDebugLog();
    for (const std::string& password : TablePasswords())
        UnregisterSecret(password);
    SetErrorLogs(nullptr);
    std::vector<std::string> kept;
    logs.CopyTo(false, kept);
    ASSERT_EQ(kept.size(), test::LinesWithoutSecrets().size());
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], "45000;E2E;" + test::LinesWithoutSecrets()[i]);
    const std::string file = folder.ReadFile("DebugLog.txt");
    EXPECT_EQ(file.substr(file.find("\r\n") + 2), expected);
}

// A long line costs a pass per secret, not one per occurrence: a long run of overlapping
// occurrences comes back as one mask.
TEST(SecretsInLogsUnchanged, OverlappingOccurrencesOfALongLineBecomeOneMask) {
    RegisterSecret("aaaa");
    const std::string line = "x" + std::string(1 << 18, 'a') + "y";
    const std::string masked = RedactSecrets(line);
    UnregisterSecret("aaaa");
    EXPECT_EQ(masked, "x****y");
}

} // namespace
} // namespace zt
