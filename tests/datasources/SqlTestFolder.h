#pragma once
// A datasource folder for the SQL Server datasource's tests: a small catalogue, its query files,
// and a script for the TDS test server that answers them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zt::test {

// Objects: "DB Statistics" (instances from DBStats.sql), "Access Methods" (a rate), "Connection
// Counts", "Cache" (the hit ratios) and "Server Details" (text).
inline const char kSqlCatalog[] = R"(<?xml version="1.0"?>
<DATASOURCE NAME="Halvornex" VERSION="1.0">
  <PERFORMANCE NAME="SQL Server Performance">
    <OBJECT NAME="DB Statistics" TYPE="PERFORMANCE" HAS-INSTANCES="true">
      <CUSTOM>DBStats.sql;DatabaseName</CUSTOM>
      <METRIC ID="UsedMB" INITIAL-REFRESHES="1"><CUSTOM>DBStats.sql;UsedMB</CUSTOM></METRIC>
      <METRIC ID="Status" TYPE="TEXTUAL" INITIAL-REFRESHES="1"><CUSTOM>DBStats.sql;Status</CUSTOM></METRIC>
    </OBJECT>
    <OBJECT NAME="Access Methods" TYPE="PERFORMANCE" HAS-INSTANCES="false">
      <METRIC ID="FullScans" INITIAL-REFRESHES="2"><CUSTOM>AccessMethods.sql;FullScans</CUSTOM></METRIC>
    </OBJECT>
    <OBJECT NAME="Connection Counts" TYPE="PERFORMANCE" HAS-INSTANCES="false">
      <METRIC ID="ActiveUserConnectionCnt" INITIAL-REFRESHES="1"><CUSTOM>Connections.sql;ActiveUserConnectionCnt</CUSTOM></METRIC>
    </OBJECT>
    <OBJECT NAME="Cache" TYPE="PERFORMANCE" HAS-INSTANCES="false">
      <METRIC ID="BufferCacheHitRatio" INITIAL-REFRESHES="2"/>
    </OBJECT>
  </PERFORMANCE>
  <INFORMATION NAME="SQL Server Information">
    <OBJECT NAME="Server Details" HAS-INSTANCES="false">
      <METRIC ID="Product" TYPE="TEXTUAL" INITIAL-REFRESHES="1"><CUSTOM>ServerDetails.sql;Product</CUSTOM></METRIC>
    </OBJECT>
  </INFORMATION>
</DATASOURCE>
)";

inline const char kDbDetailsSql[] = "SELECT name FROM sys.databases";
inline const char kDbStatsSql[] = "SELECT DatabaseName, UsedMB, TotalMB, Status FROM dbstats";
inline const char kAccessMethodsSql[] = "SELECT FullScans FROM accessmethods";
inline const char kConnectionsSql[] = "SELECT ActiveUserConnectionCnt, UserConnectionCnt FROM connections";
inline const char kCacheSql[] = "SELECT SQLBufferReads, SQLBufferReadsInCache, SQLPCacheReads, SQLPCacheReadsInCache FROM cache";
inline const char kServerDetailsSql[] = "SELECT Product, Edition, ProductVersion FROM details";

inline void WriteText(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Writes the catalogue and every query file into folder (which ends in "/").
inline void WriteSqlDatasourceFolder(const std::string& folder) {
    WriteText(folder + "Metrics.cfg", kSqlCatalog);
    WriteText(folder + "DBDetails.sql", kDbDetailsSql);
    WriteText(folder + "DBStats.sql", kDbStatsSql);
    WriteText(folder + "AccessMethods.sql", kAccessMethodsSql);
    WriteText(folder + "Connections.sql", kConnectionsSql);
    WriteText(folder + "CacheHitRatio.sql", kCacheSql);
    WriteText(folder + "ServerDetails.sql", kServerDetailsSql);
}

// The scripted server's answers, with the sample values a test may vary.
struct TSqlScript {
    std::string User = "zt", Password = "s3cret;Password=x";
    long long FullScans = 100;
    long long BufferReads = 1000, BufferInCache = 900;
    long long ActiveConnections = 7;
    // DBStats.sql's rows: DatabaseName, UsedMB, TotalMB, Status.
    std::string DbStatsRows = R"([["master ", 12.5, 40.0, "ONLINE"], ["Sales", 300.25, 512.0, "RECOVERING"]])";
    std::string DbStatsExtra; // e.g. a whole entry replacing the DBStats answer: see Json()
    bool DbStatsFails = false;
    bool DbStatsHangs = false;
    bool DbStatsCloses = false;

    std::string Json() const {
        std::string dbstats = std::string(R"({"sql": ")") + kDbStatsSql + "\", ";
        if (DbStatsFails)
            dbstats += R"("error": {"number": 208, "message": "Invalid object name 'dbstats'."}})";
        else if (DbStatsHangs)
            dbstats += R"("hang": true})";
        else if (DbStatsCloses)
            dbstats += R"("close": true})";
        else
            dbstats += R"("results": [{"columns": [["DatabaseName", "nvarchar"], ["UsedMB", "float"],
                 ["TotalMB", "float"], ["Status", "nvarchar"]],
                 "rows": )" + DbStatsRows + "}]}";
        return std::string(R"({"login": {"user": ")") + User + R"(", "password": ")" + Password + R"("},
  "batches": [
    {"sql": ")" + kDbDetailsSql + R"(", "results": [{"columns": [["name", "nvarchar"]], "rows": [["master"]]}]},
    )" + dbstats + R"(,
    {"sql": ")" + kAccessMethodsSql + R"(", "results": [{"columns": [["FullScans", "bigint"]], "rows": [[)" +
               std::to_string(FullScans) + R"(]]}]},
    {"sql": ")" + kConnectionsSql + R"(", "results": [{"columns": [["ActiveUserConnectionCnt", "int"],
         ["UserConnectionCnt", "int"]], "rows": [[)" + std::to_string(ActiveConnections) + R"(, 32767]]}]},
    {"sql": ")" + kCacheSql + R"(", "results": [{"columns": [["SQLBufferReads", "bigint"],
         ["SQLBufferReadsInCache", "bigint"], ["SQLPCacheReads", "int"], ["SQLPCacheReadsInCache", "int"]],
         "rows": [[)" + std::to_string(BufferReads) + ", " + std::to_string(BufferInCache) + R"(, 10, 5]]}]},
    {"sql": ")" + kServerDetailsSql + R"(", "results": [{"columns": [["Product", "nvarchar"], ["Edition", "nvarchar"],
         ["ProductVersion", "nvarchar"]], "rows": [["SQL Server 2019", "Developer Edition", "15.0.2000.5"]]}]}
  ]})";
    }
};

// Points FreeTDS at a configuration of the test's own (no system or home file is read) and
// the temp folder at the test's folder, for the lifetime of the object.
class TSqlClientEnvironment {
public:
    explicit TSqlClientEnvironment(const std::string& folder) {
        WriteText(folder + "freetds.conf", "[global]\n\ttds version = 7.4\n");
        Save("FREETDSCONF", folder + "freetds.conf");
        Save("TMPDIR", folder + "tmp");
        std::filesystem::create_directories(folder + "tmp");
    }
    ~TSqlClientEnvironment() {
        for (const auto& [name, value, had] : saved_)
            had ? setenv(name.c_str(), value.c_str(), 1) : unsetenv(name.c_str());
    }

private:
    void Save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name.c_str(), value.c_str(), 1);
    }
    struct TSaved {
        std::string Name, Value;
        bool Had;
    };
    std::vector<TSaved> saved_;
};

} // namespace zt::test
