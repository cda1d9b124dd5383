#pragma once
// One connection of the SQL Server datasource and the query runners behind RefreshAll and
// RefreshMetrics: run the query files the connection's metrics need, store their rows in the
// connection's value store, keep the three cache hit ratios and the bound values.
#include "common/TextUtil.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datasources/sqlserver/DataStorage.h"
#include "datasources/sqlserver/MetricsConfig.h"
#include "datasources/sqlserver/SqlSession.h"

namespace zt {
// The WMI plug-in has a TConnection of its own; its own namespace keeps the two apart where
// both are linked into one program.
inline namespace sqlserver {

// What every connection of one datasource shares; tests replace the parts that reach out.
struct TSqlServices {
    TCatalogSource Catalog;
    std::function<std::unique_ptr<ISqlSession>()> NewSession;
    std::function<uint32_t()> Tick;               // a millisecond tick count
    // This user's private temporary folder (the last-error file's), ends in "/"; throws when
    // none can be had.
    std::function<std::string()> TempFolder;
    int LoginTimeoutSeconds = 15;
    int QueryTimeoutSeconds = 60;
};

inline constexpr char LastErrorFileName[] = "ZTSS_LastError.txt";

// The three metrics whose values the connection computes from counters, whatever their
// dataset and object.
bool IsHitRatioMetric(const std::string& metric);
// Metrics whose stored samples GetValue turns into changes per second.
bool IsRateMetric(const std::string& object, const std::string& metric);

class TConnection {
public:
    TConnection(std::string name, const TSqlServices& services, const TSqlCatalog& catalog);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    std::string Name;
    std::string SQLServer;
    bool WindowsAuthentication = false;
    std::string LoginName;
    std::string Password;
    TDataStorage Storage;
    std::unique_ptr<ISqlSession> Session;
    std::string LastError;
    std::string TempPath;
    std::string CurrentFile;
    std::string Product, Edition, ProductVersion;
    bool ServerDetailsRead = false;

    struct TCacheCounters {
        int64_t ReadsNow = -1, InCacheNow = -1, ReadsBefore = -1, InCacheBefore = -1;
        float HitRatio = -1;
        bool Wanted = false;
        bool Stale = false; // its query did not run at the last refresh: no ratio until it does
    };
    TCacheCounters BufferCache, ProcCache, LogCache; // the log cache: hit = InCache, base = Reads

    int64_t MaxUserConnections = -1;
    float MaxUsedMB = -1, MaxLogUsedMB = -1, MaxCurrentMemMB = -1, MaxProcCacheUsedMB = -1;

    // The catalogue lines this connection's objects are attached to (by line index), and the
    // query files RefreshAll runs, in the order they were first needed.
    std::vector<bool> InstanceLineAttached, MetricLineAttached;
    std::vector<std::string> RefreshFiles;

    // The client library reported an error: the last-error file gets it with the server's
    // details. Never throws.
    void ConnectionError(const std::string& message);
    // An instance query named an instance twice (names equal once blanks are trimmed and case
    // ignored): the later name's rows are passed over. Said once per connection and pair of
    // names, through ConnectionError, naming the name kept and the name passed over.
    void InstanceRepeated(const std::string& object, const std::string& kept, const std::string& repeated);

    const TSqlServices& Services() const { return services_; }
    const TSqlCatalog& Catalog() const { return catalog_; }
    uint32_t Now() const { return services_.Tick(); }

    // Runs a query file's text; a failure reaches ConnectionError and is thrown on.
    TSqlResult RunFile(const std::string& file);
    // The text RefreshAll runs for file: the catalogue's, else the file read now.
    std::string QueryTextOf(const std::string& file) const;

private:
    const TSqlServices& services_;
    const TSqlCatalog& catalog_;
    std::vector<std::string> repeatsSaid_; // object, kept name and repeated name of each
};

// Log in and run "DBDetails.sql". False when the login failed; a failure of the query file
// still answers True. Either failure's text goes to lastConnectionError.
bool OpenSqlConnection(TConnection& connection, std::string& lastConnectionError);
bool RunAllQueries(TConnection& connection);
bool RunMetricQueries(TConnection& connection, const std::vector<std::string>& metricKeys);
// Updates the cache hit ratios from rows (RefreshAll's result of file) or, without rows, by
// running the ratio's own query. handled: the metric or file was one of the ratios'.
bool UpdateHitRatios(TConnection& connection, bool fromAll, const std::string& file,
                     const std::string& metric, bool& handled, const TSqlResult* rows = nullptr);

} // namespace sqlserver
} // namespace zt
