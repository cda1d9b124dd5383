// The SQL Server datasource's operations against the TDS test server, through the real FreeTDS
// session: connect, refresh, values of every kind, rates, hit ratios, instances, bounds, the
// error texts and the last-error file.
#include "datasources/sqlserver/SqlDatasource.h"

#include "tests/datasources/SqlTestFolder.h"
#include "tests/datasources/TdsTestServer.h"
#include "tests/support/TempProgramFolder.h"

#include "common/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace zt {
namespace {

using test::TSqlScript;

// Dataset name shared by most metrics in these tests; "SQL Server Information" is passed
// explicitly where a metric belongs to it.
const char kPerf[] = "SQL Server Performance";

// Each test runs against its own program folder with the query files written into it and a TDS
// test server driven by the script; TearDown releases the datasource, then the server, then the
// client library, the reverse of their setup.
class SqlServerDatasourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SqlClientInitialize();
        test::WriteSqlDatasourceFolder(Folder());
        server_ = std::make_unique<test::TdsTestServer>(program_.Path(), script_.Json());
    }
    void TearDown() override {
        datasource_.reset();
        server_.reset();
        SqlClientFinalize();
    }

    // The query files live here and DefaultSqlServices is given the same path, so removing a file
    // from this folder takes it away from the datasource.
    std::string Folder() const { return program_.Path() + "/Datasources/Halvornex/"; }
    std::string TempPath() const { return program_.Path() + "/tmp/"; }
    std::string LastErrorFile() const { return TempPath() + "ZTSS_LastError.txt"; }

    // Created on first use so a test can change script_ or the folder before connecting; the
    // services send notices into notices_, read time from tick_ and write the last-error file
    // under TempPath, and the one-second query timeout bounds how long a hung query waits.
    TSqlDatasource& Datasource() {
        if (!datasource_) {
            TSqlServices services = DefaultSqlServices(Folder());
            services.Catalog.Notice = [this](const std::string& text) { notices_.push_back(text); };
            services.Tick = [this] { return tick_; };
            services.TempFolder = [this] { return TempPath(); };
            services.LoginTimeoutSeconds = 5;
            services.QueryTimeoutSeconds = 1;
            datasource_ = std::make_unique<TSqlDatasource>(std::move(services));
        }
        return *datasource_;
    }

    // Connection parameters are CRLF-separated Name=Value lines naming the test server's address
    // and the SQL login zt.
    std::string Parameters(const std::string& password) const {
        return "SQLServer=" + server_->Address() + "\r\nWindowsAuthentication=False\r\nLoginName=zt\r\nPassword=" +
               password + "\r\n";
    }
    bool Connect(const std::string& name = "db1") { return Datasource().Connect(name, Parameters(script_.Password)); }
    // Changes to script_ reach the running server only through this call, so tests make it after
    // each edit.
    void Rescript() { server_->SetScript(script_.Json()); }

    // Fails the test when the lookup answers false; an empty instance picks the metric's first
    // record, and the dataset defaults to kPerf.
    TSqlValue Value(const std::string& object, const std::string& metric, const std::string& instance = "",
                    const char* dataset = kPerf) {
        TSqlValue value;
        EXPECT_TRUE(Datasource().GetValue("db1", dataset, object, metric, instance, value))
            << object << " " << metric << " " << instance;
        return value;
    }

    test::TempProgramFolder program_;
    // Declared after program_ because members are built in declaration order and this one reads
    // program_.Path().
    test::TSqlClientEnvironment environment_{program_.Path() + "/"};
    TSqlScript script_;
    std::unique_ptr<test::TdsTestServer> server_;
    std::unique_ptr<TSqlDatasource> datasource_;
    std::vector<std::string> notices_;
    // Ticks count milliseconds, as the rates show: tests add 2000 to let two seconds pass between
    // samples.
    uint32_t tick_ = 1000;
};

TEST_F(SqlServerDatasourceTest, ConnectLogsInWithEachFieldAndRunsTheDatabaseDetails) {
    // A successful connect must log in once with the script's credentials and run only the
    // database details query, raising no notice and writing no last-error file.
    ASSERT_TRUE(Connect()) << Datasource().GetLastConnectionError();
    EXPECT_EQ(server_->Log(), (std::vector<std::string>{"LOGIN zt Zentharion", std::string("BATCH ") + test::kDbDetailsSql}));
    EXPECT_TRUE(notices_.empty());
    EXPECT_FALSE(std::filesystem::exists(LastErrorFile()));
}

TEST_F(SqlServerDatasourceTest, RefreshAllStoresNumbersTextsAndInstances) {
    ASSERT_TRUE(Connect()) << Datasource().GetLastConnectionError();
    // These four metrics need four query files, one in the second dataset, so a single RefreshAll
    // covers floating, text and integer values.
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "Status");
    Datasource().AddMetric("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt");
    Datasource().AddMetric("db1", "SQL Server Information", "Server Details", "Product");
    ASSERT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");

    EXPECT_EQ(Value("DB Statistics", "UsedMB", "master"), TSqlValue(12.5)); // instance names are trimmed
    EXPECT_EQ(Value("DB Statistics", "UsedMB", "Sales"), TSqlValue(300.25));
    EXPECT_EQ(Value("DB Statistics", "UsedMB"), TSqlValue(12.5)); // no instance: the first record
    EXPECT_EQ(Value("DB Statistics", "Status", "Sales"), TSqlValue(std::string("RECOVERING")));
    EXPECT_EQ(Value("Connection Counts", "ActiveUserConnectionCnt"), TSqlValue(int32_t(7)));
    EXPECT_EQ(Value("Server Details", "Product", "", "SQL Server Information"),
              TSqlValue(std::string("SQL Server 2019")));
    TSqlValue missing;
    // tempdb is not among the rows, so the lookup answers false and leaves the output holding no
    // value.
    EXPECT_FALSE(Datasource().GetValue("db1", kPerf, "DB Statistics", "UsedMB", "tempdb", missing));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(missing));

    std::vector<std::string> instances;
    // The stored instance names come back in row order and trimmed, unlike the raw names the query
    // gives for an unregistered object.
    ASSERT_TRUE(Datasource().GetAvailableInstances("db1", kPerf, "DB Statistics", instances));
    EXPECT_EQ(instances, (std::vector<std::string>{"master", "Sales"}));
    // Each file once, in the order the metrics first needed it.
    EXPECT_EQ(server_->Batches(), (std::vector<std::string>{test::kDbDetailsSql, test::kDbStatsSql,
                                                            test::kConnectionsSql, test::kServerDetailsSql}));
}

TEST_F(SqlServerDatasourceTest, BoundsComeFromTheRowsOfTheLastRefresh) {
    ASSERT_TRUE(Connect());
    TSqlValue bound;
    // Before any refresh the maximum is answered true with -1.0, the same value the hit ratio
    // gives before it has data.
    EXPECT_TRUE(Datasource().GetBoundsValue("db1", kPerf, "DB Statistics", "UsedMB", "", true, bound));
    EXPECT_EQ(bound, TSqlValue(-1.0)); // before the first refresh
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    Datasource().AddMetric("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt");
    ASSERT_TRUE(Datasource().RefreshAll("db1"));

    struct TCase {
        const char* Object;
        const char* Metric;
        bool IsMaximum;
        bool Answer;
        TSqlValue Expected;
    };
    // A maximum comes only from a metric's rows in the last refresh: a lower bound is never
    // answered, and Status, a text metric, has none.
    const TCase cases[] = {
        {"DB Statistics", "UsedMB", true, true, 512.0}, // the last row read wins
        {"Connection Counts", "ActiveUserConnectionCnt", true, true, int64_t(32767)},
        {"DB Statistics", "UsedMB", false, false, std::monostate{}}, // never a lower bound
        {"DB Statistics", "Status", true, false, std::monostate{}},
    };
    for (const TCase& c : cases) {
        TSqlValue value;
        EXPECT_EQ(Datasource().GetBoundsValue("db1", kPerf, c.Object, c.Metric, "", c.IsMaximum, value), c.Answer)
            << c.Metric;
        EXPECT_EQ(value, c.Expected) << c.Metric;
    }
}

TEST_F(SqlServerDatasourceTest, RatesAreTheChangePerSecondOfTheLastTwoSamples) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", kPerf, "Access Methods", "FullScans");
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    EXPECT_EQ(Value("Access Methods", "FullScans"), TSqlValue(int32_t(0))); // one sample only

    script_.FullScans = 400;
    Rescript();
    tick_ += 2000;
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    // The script starts FullScans at 100, the raw value the last test reads from the store, so the
    // rate is (400 - 100) / 2 s = 150 per second.
    EXPECT_EQ(Value("Access Methods", "FullScans"), TSqlValue(150.0));
}

// A server that restarted answers its counters from their start again: the rate and the hit
// ratio start over as from a first sample, never negative or past 100 %.
TEST_F(SqlServerDatasourceTest, RatesAndRatiosStartOverWhenTheServersCountersStartAgain) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", kPerf, "Access Methods", "FullScans");
    Datasource().AddMetric("db1", kPerf, "Cache", "BufferCacheHitRatio");
    script_.FullScans = 400;
    script_.BufferReads = 5000;
    script_.BufferInCache = 4000;
    Rescript();
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    script_.FullScans = 600;
    script_.BufferReads = 6000;
    script_.BufferInCache = 4900;
    Rescript();
    tick_ += 2000;
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    // Trace: (600 - 400) / 2 s = 100 per second, and hits (4900 - 4000) over reads (6000 - 5000)
    // give 90 %.
    EXPECT_EQ(Value("Access Methods", "FullScans"), TSqlValue(100.0));
    EXPECT_NEAR(std::get<double>(Value("Cache", "BufferCacheHitRatio")), 90.0, 1e-4);

    script_.FullScans = 10; // the server restarted
    script_.BufferReads = 100;
    script_.BufferInCache = 50;
    Rescript();
    tick_ += 2000;
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    // The counters fell, so the rate is 0 as after a first sample and the ratio keeps its last
    // value instead of going negative.
    EXPECT_EQ(Value("Access Methods", "FullScans"), TSqlValue(int32_t(0)));
    EXPECT_NEAR(std::get<double>(Value("Cache", "BufferCacheHitRatio")), 90.0, 1e-4); // the last ratio kept

    script_.FullScans = 50;
    script_.BufferReads = 200;
    script_.BufferInCache = 130;
    Rescript();
    tick_ += 2000;
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    // With 10, 100 and 50 as the new base: (50 - 10) / 2 s = 20 per second and (130 - 50) / (200 -
    // 100) = 80 %.
    EXPECT_EQ(Value("Access Methods", "FullScans"), TSqlValue(20.0));
    EXPECT_NEAR(std::get<double>(Value("Cache", "BufferCacheHitRatio")), 80.0, 1e-4);
}

TEST_F(SqlServerDatasourceTest, HitRatioNeedsTwoSamplesAndIsRefreshedByRefreshAll) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", kPerf, "Cache", "BufferCacheHitRatio");
    // The ratio answers -1.0 until two refreshes have given it a difference to divide.
    EXPECT_EQ(Value("Cache", "BufferCacheHitRatio"), TSqlValue(-1.0));
    ASSERT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
    EXPECT_EQ(Value("Cache", "BufferCacheHitRatio"), TSqlValue(-1.0)); // primed only

    script_.BufferReads = 3000000000LL; // past 2^31: read as 64-bit
    // From the script's base of 1000 reads and 900 hits this makes a read difference of 2999999000
    // and a hit difference of 2000000000, both past the 32-bit signed range, near 66.67 %.
    script_.BufferInCache = 3000000000LL - 999999100LL;
    Rescript();
    ASSERT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
    // (2000000000 - 900 - ... ) / (3000000000 - 1000): 2000000000 hits of 2999999000 reads
    EXPECT_NEAR(std::get<double>(Value("Cache", "BufferCacheHitRatio")),
                (3000000000.0 - 999999100.0 - 900.0) / (3000000000.0 - 1000.0) * 100, 1e-4);
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    EXPECT_EQ(Value("Cache", "BufferCacheHitRatio"), TSqlValue(100.0)); // no new reads
    // Any dataset and object answer the ratio; the store holds nothing for it.
    EXPECT_EQ(Value("Anything", "BufferCacheHitRatio", "x", "Other"), TSqlValue(100.0));
    EXPECT_EQ(Datasource().FindConnection("db1")->Storage.Datasets.size(), 0u);
}

TEST_F(SqlServerDatasourceTest, RefreshMetricsRunsOnlyTheListedMetricsFiles) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    Datasource().AddMetric("db1", kPerf, "Access Methods", "FullScans");
    Datasource().AddMetric("db1", kPerf, "Cache", "BufferCacheHitRatio");
    // Only the Cache and DB Statistics files run, in the order of the requested metrics, after the
    // details batch from Connect; Access Methods is registered but not asked for.
    ASSERT_TRUE(Datasource().RefreshMetrics(
        "db1", {std::string(kPerf) + ";DB Statistics;UsedMB", std::string(kPerf) + ";Cache;BufferCacheHitRatio"}))
        << Datasource().GetLastError("db1");
    EXPECT_EQ(server_->Batches(), (std::vector<std::string>{test::kDbDetailsSql, test::kCacheSql, test::kDbStatsSql}));
    EXPECT_EQ(Value("DB Statistics", "UsedMB", "Sales"), TSqlValue(300.25));
    TSqlValue bound;
    // The requested refresh updates bounds and stored instances just as RefreshAll does.
    ASSERT_TRUE(Datasource().GetBoundsValue("db1", kPerf, "DB Statistics", "UsedMB", "", true, bound));
    EXPECT_EQ(bound, TSqlValue(512.0));
    std::vector<std::string> instances;
    ASSERT_TRUE(Datasource().GetAvailableInstances("db1", kPerf, "DB Statistics", instances));
    EXPECT_EQ(instances, (std::vector<std::string>{"master", "Sales"}));
}

TEST_F(SqlServerDatasourceTest, InstancesOfAnUnregisteredObjectComeFromItsQuery) {
    ASSERT_TRUE(Connect());
    std::vector<std::string> instances;
    ASSERT_TRUE(Datasource().GetAvailableInstances("db1", kPerf, "DB Statistics", instances));
    EXPECT_EQ(instances, (std::vector<std::string>{"master ", "Sales"})); // not trimmed here
    EXPECT_TRUE(Datasource().FindConnection("db1")->Storage.Datasets.empty()); // and not stored
    // Access Methods has no instance names, so the call answers false and leaves a single empty
    // name; an unknown connection answers false too.
    EXPECT_FALSE(Datasource().GetAvailableInstances("db1", kPerf, "Access Methods", instances));
    EXPECT_EQ(instances, std::vector<std::string>{""});
    EXPECT_FALSE(Datasource().GetAvailableInstances("nobody", kPerf, "DB Statistics", instances));
}

TEST_F(SqlServerDatasourceTest, DeletedMetricIsNoLongerSampled) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "Status");
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    // The value is gone at once, not only after the next refresh, and Status on the same object is
    // still refreshed afterwards.
    Datasource().DeleteMetric("db1", kPerf, "DB Statistics", "UsedMB");
    TSqlValue value;
    EXPECT_FALSE(Datasource().GetValue("db1", kPerf, "DB Statistics", "UsedMB", "", value));
    ASSERT_TRUE(Datasource().RefreshAll("db1"));
    EXPECT_FALSE(Datasource().GetValue("db1", kPerf, "DB Statistics", "UsedMB", "", value));
    EXPECT_EQ(Value("DB Statistics", "Status", "master"), TSqlValue(std::string("ONLINE")));
}

TEST_F(SqlServerDatasourceTest, WrongPasswordIsRefusedWithTheServersText) {
    EXPECT_FALSE(Datasource().Connect("db1", Parameters("wrong")));
    EXPECT_NE(Datasource().GetLastConnectionError().find("Login failed for user 'zt'."), std::string::npos)
        << Datasource().GetLastConnectionError();
    EXPECT_EQ(Datasource().FindConnection("db1"), nullptr); // a failed new connection is not kept
    EXPECT_FALSE(Datasource().RefreshAll("db1"));
    std::string file;
    // The file line begins with an empty query file name, and the product fields stay empty
    // because the database details never ran.
    ASSERT_TRUE(LoadTextFromFile(LastErrorFile(), file, nullptr));
    EXPECT_EQ(file.rfind(": Login failed for user 'zt'.", 0), 0u) << file;
    EXPECT_NE(file.find("\r\n(Product: , Edition: , Version: )\r\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("wrong"), std::string::npos); // never the password
}

TEST_F(SqlServerDatasourceTest, QueryFailureGoesToGetLastErrorAndTheLastErrorFile) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", "SQL Server Information", "Server Details", "Product");
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    script_.DbStatsFails = true;
    Rescript();
    EXPECT_FALSE(Datasource().RefreshAll("db1"));
    // The connection's last error is the server's text alone, while the file adds the failing
    // query file's name and the product, edition and version the details query read at connect.
    EXPECT_EQ(Datasource().GetLastError("db1"), "Invalid object name 'dbstats'.");
    // A connection name that is not held gives an empty text.
    EXPECT_EQ(Datasource().GetLastError("someone else"), "");
    std::string file;
    ASSERT_TRUE(LoadTextFromFile(LastErrorFile(), file, nullptr));
    EXPECT_EQ(file, "DBStats.sql: Invalid object name 'dbstats'.\r\n"
                    "(Product: SQL Server 2019, Edition: Developer Edition, Version: 15.0.2000.5)\r\n");

    script_.DbStatsFails = false; // the connection is still usable
    Rescript();
    EXPECT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
}

// Two database names that differ only in blanks or case are one instance: the first row holds
// its values and the refresh goes on to the files after it. The name passed over is said once
// for the connection, with the name kept, in the last-error file.
TEST_F(SqlServerDatasourceTest, RepeatedInstanceNameIsTakenOnceAndTheRefreshGoesOn) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    Datasource().AddMetric("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt");
    ASSERT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
    EXPECT_FALSE(std::filesystem::exists(LastErrorFile()));
    // Rows in order: Sales, " SALES " and master; ActiveConnections changes so the test can tell
    // that the file after DBStats still ran.
    script_.DbStatsRows = R"([["Sales", 20.0, 40.0, "ONLINE"], [" SALES ", 99.0, 40.0, "ONLINE"],
                              ["master", 5.0, 40.0, "ONLINE"]])";
    script_.ActiveConnections = 42;
    Rescript();
    for (int refresh = 0; refresh < 2; ++refresh) {
        ASSERT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
        std::string file;
        if (refresh == 0) {
            ASSERT_TRUE(LoadTextFromFile(LastErrorFile(), file, nullptr));
            EXPECT_EQ(file.rfind("DBStats.sql: Object \"DB Statistics\": the instance name \" SALES \" repeats "
                                 "\"Sales\" (blanks trimmed, case ignored); its rows are passed over.\r\n(Product: ",
                                 0),
                      0u)
                << file;
            std::filesystem::remove(LastErrorFile());
        } else {
            EXPECT_FALSE(std::filesystem::exists(LastErrorFile())) << "said again at refresh " << refresh;
        }
        // Both refreshes keep 20.0 from the first Sales row, not 99.0, and list the instances in
        // row order with the first spelling.
        EXPECT_EQ(Value("DB Statistics", "UsedMB", "Sales"), TSqlValue(20.0));
        EXPECT_EQ(Value("DB Statistics", "UsedMB", "master"), TSqlValue(5.0));
        EXPECT_EQ(Value("Connection Counts", "ActiveUserConnectionCnt"), TSqlValue(int32_t(42)));
        std::vector<std::string> instances;
        ASSERT_TRUE(Datasource().GetAvailableInstances("db1", kPerf, "DB Statistics", instances));
        EXPECT_EQ(instances, (std::vector<std::string>{"Sales", "master"}));
    }
    // A requested refresh keeps the first row's values too, and says nothing again.
    ASSERT_TRUE(Datasource().RefreshMetrics("db1", {std::string(kPerf) + ";DB Statistics;UsedMB"}));
    EXPECT_EQ(Value("DB Statistics", "UsedMB", "Sales"), TSqlValue(20.0));
    EXPECT_FALSE(std::filesystem::exists(LastErrorFile()));
}

// A failed file stops the refresh: the metrics of that file and of every later one answer no
// data until their files run again, never the old values as current ones.
TEST_F(SqlServerDatasourceTest, MetricsOfFilesAFailureStoppedAnswerNoDataUntilTheyRunAgain) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", "SQL Server Information", "Server Details", "Product");
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    Datasource().AddMetric("db1", kPerf, "Connection Counts", "ActiveUserConnectionCnt");
    Datasource().AddMetric("db1", kPerf, "Access Methods", "FullScans");
    Datasource().AddMetric("db1", kPerf, "Cache", "BufferCacheHitRatio");
    // Two refreshes give the hit ratio its two samples, so it reads 100 before the failure.
    for (int refresh = 0; refresh < 2; ++refresh)
        ASSERT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
    EXPECT_EQ(Value("Cache", "BufferCacheHitRatio"), TSqlValue(100.0));

    script_.DbStatsFails = true;
    Rescript();
    // Server Details was registered first, so its file runs before DBStats and stays current; the
    // DBStats file and every file after it are stopped.
    ASSERT_FALSE(Datasource().RefreshAll("db1"));
    const struct {
        const char* Dataset;
        const char* Object;
        const char* Metric;
        const char* Instance;
    } stopped[] = {{kPerf, "DB Statistics", "UsedMB", "Sales"},
                   {kPerf, "DB Statistics", "UsedMB", ""},
                   {kPerf, "Connection Counts", "ActiveUserConnectionCnt", ""},
                   {kPerf, "Access Methods", "FullScans", ""},
                   {kPerf, "Cache", "BufferCacheHitRatio", ""}};
    for (const auto& m : stopped) {
        TSqlValue value;
        EXPECT_FALSE(Datasource().GetValue("db1", m.Dataset, m.Object, m.Metric, m.Instance, value)) << m.Metric;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(value)) << m.Metric;
    }
    // The file before the failed one ran: its value is current.
    EXPECT_EQ(Value("Server Details", "Product", "", "SQL Server Information"),
              TSqlValue(std::string("SQL Server 2019")));

    script_.DbStatsFails = false;
    script_.ActiveConnections = 43;
    script_.FullScans = 300;
    Rescript();
    tick_ += 2000;
    // The rate compares 300 with the last sample read, 100, over the 2000 ticks added here.
    ASSERT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
    EXPECT_EQ(Value("DB Statistics", "UsedMB", "Sales"), TSqlValue(300.25));
    EXPECT_EQ(Value("Connection Counts", "ActiveUserConnectionCnt"), TSqlValue(int32_t(43)));
    EXPECT_EQ(Value("Access Methods", "FullScans"), TSqlValue(100.0)); // 200 more over 2 s
    EXPECT_EQ(Value("Cache", "BufferCacheHitRatio"), TSqlValue(100.0));
}

TEST_F(SqlServerDatasourceTest, HungQueryTimesOutAndTheNextRefreshLogsInAgain) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    script_.DbStatsHangs = true;
    Rescript();
    // With the one-second query timeout the hung batch fails with the FreeTDS timeout text, and
    // the next refresh must log in again, giving two LOGIN entries.
    EXPECT_FALSE(Datasource().RefreshAll("db1"));
    EXPECT_EQ(Datasource().GetLastError("db1"), "Adaptive Server connection timed out");
    script_.DbStatsHangs = false;
    Rescript();
    EXPECT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
    const std::vector<std::string> log = server_->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "LOGIN zt Zentharion"), 2);
}

TEST_F(SqlServerDatasourceTest, LostServerFailsUntilItTakesTheLoginAgain) {
    ASSERT_TRUE(Connect());
    Datasource().AddMetric("db1", kPerf, "DB Statistics", "UsedMB");
    script_.DbStatsCloses = true;
    Rescript();
    // The server closes the session during DBStats, so the refresh fails with some error text.
    EXPECT_FALSE(Datasource().RefreshAll("db1"));
    EXPECT_FALSE(Datasource().GetLastError("db1").empty());
    // While the server refuses the login, refreshes and reconnects fail with its text.
    script_.DbStatsCloses = false;
    const std::string password = script_.Password;
    script_.Password = "changed";
    Rescript();
    // The refresh tries to log in again and reports the server's refusal as the last error.
    EXPECT_FALSE(Datasource().RefreshAll("db1"));
    EXPECT_EQ(Datasource().GetLastError("db1"), "Login failed for user 'zt'.");
    // Connect on a held name logs in with its stored parameters, so it fails while the server
    // expects another password.
    EXPECT_FALSE(Datasource().Connect("db1", ""));
    EXPECT_NE(Datasource().FindConnection("db1"), nullptr); // a held connection stays for the next try
    // A reconnect of a held name keeps its parameters, whatever comes now.
    script_.Password = password;
    Rescript();
    // The new server address and login other are ignored; success here shows the stored address
    // and credentials were used.
    ASSERT_TRUE(Datasource().Connect("db1", "SQLServer=192.0.2.1\r\nLoginName=other\r\n"))
        << Datasource().GetLastConnectionError();
    EXPECT_TRUE(Datasource().RefreshAll("db1")) << Datasource().GetLastError("db1");
    EXPECT_EQ(Value("DB Statistics", "UsedMB", "Sales"), TSqlValue(300.25));
}

TEST_F(SqlServerDatasourceTest, FailingDatabaseDetailsStillConnects) {
    // Without DBDetails.sql the details query has no text: Connect still succeeds, keeps that text
    // as the last connection error and raises one notice naming the file.
    std::filesystem::remove(Folder() + "DBDetails.sql");
    EXPECT_TRUE(Connect());
    EXPECT_EQ(Datasource().GetLastConnectionError(), "The query text is empty.");
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find("DBDetails.sql"), std::string::npos);
}

TEST_F(SqlServerDatasourceTest, ConnectionsKeepTheirOwnRows) {
    // The second server runs from its own folder with FullScans 5 instead of the script's 100, so
    // any sharing of storage would show in the raw values.
    TSqlScript other = script_;
    other.FullScans = 5;
    test::TempProgramFolder otherFolder;
    test::TdsTestServer otherServer(otherFolder.Path(), other.Json());
    ASSERT_TRUE(Connect("db1"));
    ASSERT_TRUE(Datasource().Connect("db2", "SQLServer=" + otherServer.Address() +
                                                "\r\nLoginName=zt\r\nPassword=" + script_.Password));
    for (const char* name : {"db1", "db2"})
        Datasource().AddMetric(name, kPerf, "Access Methods", "FullScans");
    // Each connection registers and refreshes the same metric against its own server.
    for (const char* name : {"db1", "db2"})
        ASSERT_TRUE(Datasource().RefreshAll(name));
    const TConnection& first = *Datasource().FindConnection("db1");
    const TConnection& second = *Datasource().FindConnection("db2");
    // The store holds the raw counter as a 64-bit integer; the per-second rate is only what
    // GetValue on the datasource answers.
    EXPECT_EQ(first.Storage.GetDataset(kPerf).GetObject("Access Methods").GetValue("FullScans", ""),
              TSqlValue(int64_t(100)));
    EXPECT_EQ(second.Storage.GetDataset(kPerf).GetObject("Access Methods").GetValue("FullScans", ""),
              TSqlValue(int64_t(5)));
    Datasource().Disconnect("db2");
    // Disconnecting the same name twice must leave no error behind and keep the other connection
    // held.
    Datasource().Disconnect("db2");
    EXPECT_EQ(Datasource().FindConnection("db2"), nullptr);
    EXPECT_NE(Datasource().FindConnection("db1"), nullptr);
}

} // namespace
} // namespace zt
