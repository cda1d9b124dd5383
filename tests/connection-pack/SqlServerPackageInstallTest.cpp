// The SQL Server package the build makes ("app/SQL Server.zpk"), installed into an empty program
// folder through the package installer: the datasource loads with its catalogue and query files
// (no message box), the pack is listed for new connections, the pages file deciphers to the
// package's page set, and the package goes again without a trace.
#include "console/core/PackageInstall.h"

#include "TestPaths.h"
#include "common/RegKeys.h"
#include "common/RegStore.h"
#include "common/TextCipher.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "console/core/Datasource.h"
#include "console/core/MetricCatalog.h"
#include "console/core/PackageFuncts.h"
#include "tests/connection-pack/PackTestUtil.h"
#include "tests/support/PackageFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace zt {
namespace {

// Fixture for the installer test. program_, notifier_ and Files() are not declared here, so they
// come from PackageFolderTest. The constructor calls App(), whose QApplication is a function-local
// static, so the first call creates it and every later call reuses it.
class SqlServerPackageInstall : public test::PackageFolderTest {
protected:
    SqlServerPackageInstall() { test::App(); }
};

TEST_F(SqlServerPackageInstall, InstallsLoadsListsAndIsRemovedCompletely) {
    const std::string file = test::kAppDir + "/SQL Server.zpk";
    // Fails at once if the built package is missing, so the later steps never run against an
    // absent file.
    ASSERT_TRUE(fs::exists(file)) << "the build makes " << file;

    ASSERT_EQ(Package_Install(file), "SQL Server");
    // gtest streams the failure message only when the check fails, so front() is reached only when
    // the list of notifier texts is not empty.
    EXPECT_TRUE(notifier_.Texts().empty()) << notifier_.Texts().front();
    // The expected list is in name order, so the comparison holds only if Files yields that order.
    EXPECT_EQ(Files("Packages/SQL Server"),
              (std::vector<std::string>{"Large.bmp", "Small.bmp", "Vellacor.pag", "Vellacor.so"}));
    std::vector<std::string> datasource = Files("Datasources/Halvornex");
    for (const char* expected : {"Halvornex.so", "Metrics.cfg", "ServerDetails.sql", "DBDetails.sql", "DBRates.sql",
                                 "CacheHitRatio.sql", "Assistance/BufferCacheHitRatio.htm"})
        EXPECT_NE(std::find(datasource.begin(), datasource.end(), expected), datasource.end()) << expected;
    // The assistance page must be present as a file under Assistance, while AssistanceFiles.dat
    // must not be among the installed files.
    EXPECT_EQ(std::count(datasource.begin(), datasource.end(), "AssistanceFiles.dat"), 0);
    EXPECT_TRUE(program_.ReadFile("Datasources/Halvornex/Metrics.cfg").starts_with("ENC"));
    // Each package value pairs the pack file's stem and the version, joined by ';'.
    EXPECT_EQ(TRegStore().GetValue(PackagesKeyPath, "SQL Server")->Data, "Vellacor;3.2.1");
    EXPECT_EQ(TRegStore().GetValue(DatasourcesKeyPath, "Halvornex")->Data, "Halvornex.so");

    // Listed for new connections, with the datasource its map names.
    EXPECT_EQ(ListInstalledPackages(), std::vector<std::string>{"SQL Server"});
    EXPECT_EQ(ListPackageDatasources("SQL Server"), std::vector<std::string>{"Halvornex"});
    std::string pages, plain;
    // The pages file is deciphered with the default key and compared with the source Pages.xml.
    ASSERT_TRUE(DecryptPagesText(program_.ReadFile("Packages/SQL Server/Vellacor.pag"), PagesFileKeyDefault, &pages));
    ASSERT_TRUE(ReadFileBytes(test::kSourceDir + "/packages/sqlserver/Pages.xml", plain, nullptr));
    // The source is given CR LF line ends, then every trailing CR or LF is removed. For example,
    // "a\r\nb\r\n\r\n" becomes "a\r\nb".
    plain = CrLfLines(plain);
    while (!plain.empty() && (plain.back() == '\r' || plain.back() == '\n'))
        plain.pop_back();
    EXPECT_EQ(pages, plain);

    // Loading runs only after the install, so the datasource is read from the installed files, and
    // the notifier must stay silent again.
    Datasource_LoadAll();
    EXPECT_TRUE(notifier_.Texts().empty()) << notifier_.Texts().front();
    ASSERT_NE(Datasource_Find("Halvornex"), nullptr);
    std::string version;
    Datasource_GetVersion("Halvornex", version);
    EXPECT_EQ(version, "3.2.1") << "the package requires the version its catalogue states";
    bool hasInstances = false;
    EXPECT_TRUE(Datasource_FindObject("Halvornex", "SQL Server Performance", "DB Statistics", hasInstances));
    EXPECT_TRUE(hasInstances);
    std::string assistance;
    // The last argument names the page to look up. Its text must contain the phrase checked on the
    // next line.
    Datasource_GetAssistanceFile("Halvornex", "SQL Server Performance", "Cache", assistance, "BufferCacheHitRatio");
    EXPECT_NE(assistance.find("Buffer Cache Hit Ratio"), std::string::npos);

    // Removal must unload the datasource, delete both folders and leave both registry sections
    // empty.
    EXPECT_TRUE(Package_Remove("SQL Server"));
    EXPECT_EQ(Datasource_Find("Halvornex"), nullptr);
    EXPECT_FALSE(fs::exists(program_.File("Packages/SQL Server")));
    EXPECT_FALSE(fs::exists(program_.File("Datasources/Halvornex")));
    EXPECT_TRUE(TRegStore().Values(PackagesKeyPath).empty());
    EXPECT_TRUE(TRegStore().Values(DatasourcesKeyPath).empty());
}

} // namespace
} // namespace zt
