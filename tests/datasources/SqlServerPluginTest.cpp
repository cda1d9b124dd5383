// Halvornex.so as the console loads it: the ABI around the datasource, against the TDS test
// server (values in the caller's variants, instance arrays, error texts, the last-error file).
#include "common/PluginAbi.h"
#include "common/RegKeys.h"
#include "common/TextCipher.h"

#include "tests/datasources/HalvornexLibrary.h"
#include "tests/datasources/SqlTestFolder.h"
#include "tests/datasources/TdsTestServer.h"
#include "tests/support/TempProgramFolder.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace zt {
namespace {

const char kPerf[] = "SQL Server Performance";

// A file as the packages ship it enciphered, with the default keys of the settings.
std::string EncipheredForTest(const std::string& text, bool catalogue) {
    return EncryptMarkedText(text, catalogue ? CatalogKeyDefault : QueryFileKeyDefault);
}

using test::THalvornex;

class SqlServerPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_.InstallDatasource("Halvornex", test::kAppDir + "/Datasources/Halvornex/Halvornex.so");
        test::WriteSqlDatasourceFolder(program_.Path() + "/Datasources/Halvornex/");
        server_ = std::make_unique<test::TdsTestServer>(program_.Path(), script_.Json());
        plugin_ = std::make_unique<THalvornex>(program_.Path() + "/Datasources/Halvornex/Halvornex.so");
    }
    std::string LastErrorFile() const { return program_.Path() + "/tmp/ZTSS_LastError.txt"; }
    std::string Parameters(const std::string& password) const {
        return "SQLServer=" + server_->Address() + "\r\nWindowsAuthentication=false\r\nLoginName=zt\r\nPassword=" +
               password + "\r\n";
    }

    test::TempProgramFolder program_;
    test::TSqlClientEnvironment environment_{program_.Path() + "/"};
    test::TSqlScript script_;
    std::unique_ptr<test::TdsTestServer> server_;
    std::unique_ptr<THalvornex> plugin_;
};

TEST_F(SqlServerPluginTest, AnswersThroughTheInterface) {
    THalvornex& p = *plugin_;
    p.Initialize();
    abi::TextSink initError("old");
    p.GetLastConnectionError(initError.Out());
    EXPECT_EQ(initError.Text(), "");

    ASSERT_EQ(p.Connect("db1", Parameters(script_.Password).c_str()), 1);
    p.AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    p.AddMetric("db1", kPerf, "DB Statistics", "Status");
    p.AddMetric("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt");
    p.AddMetric("db1", kPerf, "Access Methods", "FullScans");
    ASSERT_EQ(p.RefreshAll("db1"), 1);

    abi::Value value;
    ASSERT_EQ(p.GetValue("db1", kPerf, "DB Statistics", "UsedMB", "Sales", value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_F64);
    EXPECT_EQ(value.ToDouble(), 300.25);
    ASSERT_EQ(p.GetValue("db1", kPerf, "DB Statistics", "Status", nullptr, value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_TEXT);
    EXPECT_EQ(value.ToText(), "ONLINE");
    ASSERT_EQ(p.GetValue("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt", nullptr, value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_I32);
    EXPECT_EQ(value.ToText(), "7");
    ASSERT_EQ(p.GetValue("db1", kPerf, "Access Methods", "FullScans", nullptr, value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_I32); // the rate of a single sample is the integer 0
    EXPECT_EQ(value.ToText(), "0");
    EXPECT_EQ(p.GetValue("db1", kPerf, "DB Statistics", "UsedMB", "tempdb", value.Out()), 0);
    EXPECT_TRUE(value.IsEmpty());

    ASSERT_EQ(p.GetBoundsValue("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt", nullptr, 1, value.Out()), 1);
    EXPECT_EQ(value.Type(), ZT_I64);
    EXPECT_EQ(value.ToText(), "32767");

    abi::Value instances;
    ASSERT_EQ(p.GetAvailableInstances("db1", kPerf, "DB Statistics", instances.Out()), 1);
    EXPECT_EQ(instances.ToTextArray(), (std::vector<std::string>{"master", "Sales"}));

    abi::Value keys;
    abi::SetTextArray(keys.Out(), {std::string(kPerf) + ";Access Methods;FullScans"});
    EXPECT_EQ(p.RefreshMetrics("db1", &keys.Raw()), 1);

    script_.DbStatsFails = true;
    server_->SetScript(script_.Json());
    EXPECT_EQ(p.RefreshAll("db1"), 0);
    abi::TextSink error("an older text");
    p.GetLastError(error.Out(), "db1");
    EXPECT_EQ(error.Text(), "Invalid object name 'dbstats'.");
    EXPECT_TRUE(std::filesystem::exists(LastErrorFile()));

    p.Disconnect("db1");
    p.Uninitialize();
    EXPECT_FALSE(std::filesystem::exists(LastErrorFile())); // removed when the plug-in ends
}

TEST_F(SqlServerPluginTest, WrongPasswordTextAndALeftOverLastErrorFile) {
    test::WriteText(LastErrorFile(), "from an earlier run");
    THalvornex& p = *plugin_;
    p.Initialize();
    EXPECT_FALSE(std::filesystem::exists(LastErrorFile())); // removed when the plug-in starts
    EXPECT_EQ(p.Connect("db1", Parameters("nope").c_str()), 0);
    abi::TextSink text;
    p.GetLastConnectionError(text.Out());
    EXPECT_NE(text.Text().find("Login failed for user 'zt'."), std::string::npos) << text.Text();
    EXPECT_EQ(text.Text().find("nope"), std::string::npos);
    EXPECT_EQ(p.RefreshAll("db1"), 0);
    p.Uninitialize();
}

TEST_F(SqlServerPluginTest, EncipheredCatalogueAndQueryFilesAreRead) {
    // The same folder with every file enciphered as the packages ship them.
    const std::string folder = program_.Path() + "/Datasources/Halvornex/";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name == "Halvornex.so")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        test::WriteText(entry.path(), EncipheredForTest(text, name == "Metrics.cfg"));
    }
    THalvornex& p = *plugin_;
    p.Initialize();
    ASSERT_EQ(p.Connect("db1", Parameters(script_.Password).c_str()), 1);
    p.AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    ASSERT_EQ(p.RefreshAll("db1"), 1);
    abi::Value value;
    ASSERT_EQ(p.GetValue("db1", kPerf, "DB Statistics", "UsedMB", "master", value.Out()), 1);
    EXPECT_EQ(value.ToDouble(), 12.5);
    p.Uninitialize();
}

} // namespace
} // namespace zt
