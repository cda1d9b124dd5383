// The first rate the console shows after connecting, with both shipped plug-ins driven through
// the refresh thread on the real clock: the WMI datasource over a fake provider of this machine
// (tests/fixtures/wall-clock-wmi) and Halvornex.so against the TDS test server. Each source has a
// counter that grows 1 a second of wall time in steps, 20 a second, as a counter that a clock
// interrupt moves on. The connection's first cycle takes the first sample; the request made after
// connecting takes the second no sooner than the pass spacing later, so the rate shown then is
// the source's own, 1 /s (within 7 %), where a second sample a few milliseconds after the first
// reads 0 or several times that.
#include "console/core/Datasource.h"
#include "console/core/LiveConnection.h"
#include "console/core/Metrics.h"
#include "console/core/RefreshThread.h"
#include "tests/datasources/SqlTestFolder.h"
#include "tests/datasources/TdsTestServer.h"
#include "tests/support/ConnectionRig.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace zt {
namespace {

// One metric of a datasource, as a widget on a page shows it.
struct TShownMetric {
    const char* Datasource;
    const char* Dataset;
    const char* Object;
    const char* Metric;
};

// Connects "Server A" over the metric's datasource with settings, shows the metric on a page of
// the connection, and runs the refresh thread on the real clock until the request made after
// connecting has ended. Answers the texts shown, the first cycle's first.
std::vector<std::string> ShownAfterConnecting(test::ConnectionRig& rig, const TShownMetric& shown,
                                              const std::string& settings) {
    rig.InstallPack("Pack", "Available=1");
    rig.LoadDatasources();
    TLiveConnection& live = rig.AddConnection("Server A", "Pack", {shown.Datasource}, settings);
    std::string error;
    if (!live.ConnectAll(error)) {
        ADD_FAILURE() << "connecting: " << error;
        return {};
    }
    Datasource_Find(shown.Datasource)->AddMetric(live.Name, shown.Dataset, shown.Object, shown.Metric);
    test::FakeHolder& holder = rig.AddHolder(live, shown.Datasource, {shown.Metric});
    holder.Dataset = shown.Dataset;
    holder.AObject = shown.Object;
    // A rate needs two samples, as both catalogues say of their rates.
    TMetric& metric = *holder.Metrics->Get(0);
    metric.InitialRefreshes = metric.InitialRefreshesOnConnection = 2;
    live.StartRefreshThread();
    EXPECT_TRUE(rig.Pump([&] { return rig.Window.Count("EndRefreshRequest") >= 1; }));
    EXPECT_TRUE(StopRefreshThread(live));
    std::vector<std::string> texts;
    for (const test::TShownValue& value : holder.Shown())
        texts.push_back(value.Text);
    return texts;
}

// The first cycle's reading only primes the rate; the after-connect pass shows the first one.
void ExpectTheFirstRateToBeTheSources(const std::vector<std::string>& shown) {
    ASSERT_GE(shown.size(), 2u) << testing::PrintToString(shown);
    testing::Test::RecordProperty("FirstRate", shown[1]);
    char* end = nullptr;
    const double rate = std::strtod(shown[1].c_str(), &end);
    EXPECT_TRUE(end != shown[1].c_str() && *end == '\0') << testing::PrintToString(shown);
    EXPECT_NEAR(rate, 1.0, 0.1) << "shown: " << testing::PrintToString(shown);
}

TEST(FirstRateAfterConnecting, TheWmiDatasourceShowsTheSourcesRate) {
    test::ConnectionRig rig;
    rig.Program.InstallDatasource("WMI", test::kFixtureDir + "/WallClockWmi.so");
    fs::copy_file(test::kAppDir + "/Datasources/WMI/Metrics.cfg", rig.Program.File("Datasources/WMI/Metrics.cfg"));
    ExpectTheFirstRateToBeTheSources(ShownAfterConnecting(
        rig, {"WMI", "Windows System Performance", "System", "ContextSwitchesPerSec"}, "Server=localhost"));
}

// The cache file's row as the package's rowsets give it, with Batches (the batch requests) a
// wall-clock counter; a real server answers the counter as bigint, the test server as float so
// that it can move in steps below one.
std::string CacheFileScript(const std::string& sqlFolder) {
    const char* const columns[] = {"SQLBufferReads", "SQLBufferReadsInCache", "SQLPCacheReads",
                                   "SQLPCacheReadsInCache", "PageLifeExpectancy", "PageReads", "PageWrites",
                                   "CkptWrites", "LazyWriterWrites", "ReadAheadPages", "Batches", "Compiles",
                                   "Recompiles"};
    std::string header, row;
    for (const char* column : columns) {
        const bool batches = std::string(column) == "Batches";
        const std::string type = batches ? "float" : "bigint";
        header += std::string(header.empty() ? "" : ", ") + "[\"" + column + "\", \"" + type + "\"]";
        row += std::string(row.empty() ? "" : ", ") +
               (batches ? R"({"per_second": 1, "steps_per_second": 20})" : "1000");
    }
    return R"({"login": {"user": "zt", "password": "secret"}, "sql_folder": ")" + sqlFolder + R"(", "include": ")" +
           test::kSourceDir + R"(/tests/datasources/SqlServerPackageRowsets.json", "batches": [)" +
           R"({"sql_file": "CacheHitRatio.sql", "results": [{"columns": [)" + header + R"(], "rows": [[)" + row +
           "]]}]}]}";
}

TEST(FirstRateAfterConnecting, TheSqlServerDatasourceShowsTheSourcesRate) {
    test::ConnectionRig rig;
    test::TSqlClientEnvironment client(rig.Program.Path() + "/");
    rig.Program.InstallDatasource("Halvornex", test::kAppDir + "/Datasources/Halvornex/Halvornex.so");
    // As the package ships them: the enciphered catalogue and the plain query files.
    const std::string folder = rig.Program.File("Datasources/Halvornex/");
    fs::copy_file(test::kBuildDir + "/packages/sqlserver/datasources/Halvornex/Metrics.cfg", folder + "Metrics.cfg");
    for (const auto& entry : fs::directory_iterator(test::kSourceDir + "/packages/sqlserver/datasources/Halvornex"))
        if (entry.path().extension() == ".sql")
            fs::copy_file(entry.path(), folder + entry.path().filename().string());
    test::TdsTestServer server(rig.Program.Path(), CacheFileScript(folder));
    ExpectTheFirstRateToBeTheSources(
        ShownAfterConnecting(rig, {"Halvornex", "SQL Server Performance", "Cache", "Batches"},
                             "SQLServer=" + server.Address() +
                                 "\r\nWindowsAuthentication=False\r\nLoginName=zt\r\nPassword=secret\r\n"));
}

} // namespace
} // namespace zt
