// Reading the SQL Server datasource's catalogue and query files, plain and enciphered.
#include "datasources/sqlserver/MetricsConfig.h"

#include "tests/datasources/SqlTestFolder.h"
#include "tests/support/TempProgramFolder.h"

#include "common/RegKeys.h"
#include "common/TextCipher.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

// Each test gets its own program folder, holding whatever Metrics.cfg and .sql files the test
// writes.
class SqlCatalogTest : public ::testing::Test {
protected:
    // The folder ends in "/" so that file names can be appended to it. The source deciphers with
    // the SQL catalogue and query functions and collects every notice in notices_.
    TCatalogSource Source() {
        TCatalogSource source;
        source.Folder = program_.Path() + "/";
        source.DecipherCatalog = DecipherSqlCatalog;
        source.DecipherQuery = DecipherSqlQuery;
        source.Notice = [this](const std::string& text) { notices_.push_back(text); };
        return source;
    }
    void Write(const std::string& name, const std::string& text) { test::WriteText(program_.Path() + "/" + name, text); }

    test::TempProgramFolder program_;
    std::vector<std::string> notices_;
};

// A CUSTOM element holds "file;column" lines. UsedMB names two lines, and Twice has two CUSTOM
// elements with the same line, giving four metric columns in all. IGNORED is an unknown element
// inside an object.
const char kCatalog[] = R"(<DATASOURCE NAME="Halvornex">
  <ANY NAME="Perf">
    <OBJECT NAME="DB Statistics">
      <CUSTOM>DBStats.sql;DatabaseName</CUSTOM>
      <METRIC ID="UsedMB"><CUSTOM>DBStats.sql;UsedMB
Other.sql;Used</CUSTOM></METRIC>
      <IGNORED/>
    </OBJECT>
    <OBJECT NAME="Memory"><METRIC ID="Twice"><CUSTOM>Mem.sql;A</CUSTOM><CUSTOM>Mem.sql;A</CUSTOM></METRIC></OBJECT>
  </ANY>
</DATASOURCE>)";

TEST_F(SqlCatalogTest, ReadsLinesAndEveryNamedFileOnceInOrder) {
    Write("Metrics.cfg", kCatalog);
    Write("DBStats.sql", "SELECT 1");
    Write("Mem.sql", "SELECT 2\r\nFROM x");
    TSqlCatalog catalog = LoadMetricsConfig(Source());

    ASSERT_EQ(catalog.InstanceColumns.size(), 1u);
    EXPECT_EQ(catalog.InstanceColumns[0].File, "DBStats.sql");
    EXPECT_EQ(catalog.InstanceColumns[0].Column, "DatabaseName");
    EXPECT_EQ(catalog.InstanceColumns[0].Dataset, "Perf");
    ASSERT_EQ(catalog.MetricColumns.size(), 4u);
    EXPECT_EQ(catalog.MetricColumns[1].File, "Other.sql");
    EXPECT_EQ(catalog.MetricColumns[1].Metric, "UsedMB");
    // Metric columns run 0 and 1 for UsedMB and 2 and 3 for Twice, so the first line of Twice is
    // at index 2.
    EXPECT_EQ(catalog.FirstMetricLine("Perf", "Memory", "Twice"), 2); // the second line is never used

    std::vector<std::string> files;
    for (const auto& [file, text] : catalog.SqlTexts)
        files.push_back(file);
    // Each named file is read once, in the order it is first named, even though Mem.sql is named
    // twice.
    EXPECT_EQ(files, (std::vector<std::string>{"DBStats.sql", "Other.sql", "Mem.sql"}));
    // Plain files are returned with a CR LF appended, so "SELECT 2\r\nFROM x" gains a trailing
    // "\r\n".
    EXPECT_EQ(*catalog.SqlText("Mem.sql"), "SELECT 2\r\nFROM x\r\n");
    EXPECT_EQ(*catalog.SqlText("Other.sql"), ""); // missing: empty, with a notice
    ASSERT_EQ(notices_.size(), 1u);
    // The notice gives the full path of the missing file.
    EXPECT_EQ(notices_[0], "Cannot load \"" + program_.Path() + "/Other.sql\".");
}

TEST_F(SqlCatalogTest, EncipheredFilesAreDecipheredWithTheirOwnKeys) {
    // The catalogue is enciphered with the catalogue key, DBStats.sql with the query key, and
    // Other.sql is left plain.
    Write("Metrics.cfg", EncryptMarkedText(kCatalog, CatalogKeyDefault));
    Write("DBStats.sql", EncryptMarkedText("SELECT DatabaseName, UsedMB FROM dbstats WHERE x = 'é'",
                                           QueryFileKeyDefault));
    Write("Other.sql", "SELECT 3");
    Write("Mem.sql", EncryptMarkedText("SELECT 2", CatalogKeyDefault)); // the wrong key
    TSqlCatalog catalog = LoadMetricsConfig(Source());
    ASSERT_EQ(catalog.MetricColumns.size(), 4u);
    // The deciphered text keeps the non-ASCII character and gets no trailing CR LF, unlike a plain
    // file.
    EXPECT_EQ(*catalog.SqlText("DBStats.sql"), "SELECT DatabaseName, UsedMB FROM dbstats WHERE x = 'é'");
    EXPECT_EQ(*catalog.SqlText("Other.sql"), "SELECT 3\r\n");
    EXPECT_NE(*catalog.SqlText("Mem.sql"), "SELECT 2"); // a wrong key gives no error, only wrong text
}

// Three failures in turn: no file, XML that is not well formed, and an ENC-marked text that cannot
// be deciphered. Each gives an empty catalogue and exactly one notice.
TEST_F(SqlCatalogTest, UnreadableOrBrokenCatalogueGivesAnEmptyOneAndANotice) {
    EXPECT_TRUE(LoadMetricsConfig(Source()).SqlTexts.empty());
    Write("Metrics.cfg", "<DATASOURCE><unclosed>");
    EXPECT_TRUE(LoadMetricsConfig(Source()).MetricColumns.empty());
    Write("Metrics.cfg", "ENC\r\nnot-a-cipher-line\r\n");
    EXPECT_TRUE(LoadMetricsConfig(Source()).MetricColumns.empty());
    ASSERT_EQ(notices_.size(), 3u);
    EXPECT_EQ(notices_[0], "Cannot load \"" + program_.Path() + "/Metrics.cfg\".");
    EXPECT_NE(notices_[1].find("is not valid XML"), std::string::npos);
    EXPECT_NE(notices_[2].find("Cannot decipher"), std::string::npos);
}

} // namespace
} // namespace zt
