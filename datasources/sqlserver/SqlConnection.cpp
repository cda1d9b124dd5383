/*
 * Runs a SQL Server connection's catalogue queries and stores their rows in its TDataStorage. A
 * full refresh (RunAllQueries) runs RefreshFiles in order. For each file it first replaces the
 * instances of every attached object the file serves, then stores one sample per row for every
 * attached metric line of that file. A request for chosen metrics (RunMetricQueries) runs only the
 * files those metrics need, and it adds instances instead of replacing them. Rate metrics have
 * their previous sample shifted before each new one, three hit ratios are computed from counter
 * pairs kept on the connection, and some metric rows set the connection's Max values. Errors go to
 * LastError and, when a temp folder exists, to a last-error file.
 */
#include "datasources/sqlserver/SqlConnection.h"

#include <algorithm>
#include <unordered_set>

#include "common/Folders.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"

namespace zt {
inline namespace sqlserver {

namespace {

// These files get handling beyond storing their rows. The two ratio files feed UpdateHitRatios,
// server details fill Product, Edition and ProductVersion, and database details run at every open.
const char kCacheFile[] = "CacheHitRatio.sql";
const char kRatesFile[] = "DBRates.sql";
const char kServerDetailsFile[] = "ServerDetails.sql";
const char kDatabaseDetailsFile[] = "DBDetails.sql";

// Exact, case-sensitive comparison with each name.
bool IsOneOf(const std::string& text, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return text == name; });
}

} // namespace

bool IsHitRatioMetric(const std::string& metric) {
    return IsOneOf(metric, {"BufferCacheHitRatio", "ProcCacheHitRatio", "LogCacheHitRatio"});
}

// Rates are counters whose previous sample is kept. Every metric of Access Methods is a rate; for
// the other objects only the listed names are. Cache and Locks share one list, so a name from
// either list counts under both objects.
bool IsRateMetric(const std::string& object, const std::string& metric) {
    if (object == "Cache" || object == "Locks")
        return IsOneOf(metric, {"LockRequests", "LockTimeouts", "TotalWaits", "Deadlocks", "PageReads",
                                "PageWrites", "Batches", "CkptWrites", "Compiles", "LazyWriterWrites",
                                "ReadAheadPages", "Recompiles"});
    if (object == "Access Methods")
        return true;
    if (object == "DB File IO")
        return IsOneOf(metric, {"BytesRead", "BytesWritten"});
    if (object == "DB Rates")
        return IsOneOf(metric, {"Transactions", "LogFlushWaits", "LogBytesFlushed",
                                "ShrinkDataMovementBytes", "LogCacheReads"});
    return false;
}

// ---- TConnection ----

TConnection::TConnection(std::string name, const TSqlServices& services, const TSqlCatalog& catalog)
    : Name(std::move(name)), services_(services), catalog_(catalog) {
    try {
        TempPath = services_.TempFolder();
    } catch (const std::exception&) {
        // No folder of this user's own in the temp folder (another user holds its name): the
        // connection goes on without its last-error file, a help for bug reports only.
        TempPath.clear();
    }
    // The session is made here but opened only by OpenSqlConnection. The attachment flags start
    // false, one per catalogue line, indexed like InstanceColumns and MetricColumns.
    Session = services_.NewSession();
    InstanceLineAttached.assign(catalog_.InstanceColumns.size(), false);
    MetricLineAttached.assign(catalog_.MetricColumns.size(), false);
}

TConnection::~TConnection() {
    // Close is called only when NewSession gave a session.
    if (Session)
        Session->Close();
}

void TConnection::ConnectionError(const std::string& message) {
    // With no temp folder nothing is written. The text names the current file, and the server
    // details are empty until ServerDetails.sql has been read.
    if (TempPath.empty())
        return;
    try {
        const std::string text = CurrentFile + ": " + message + "\r\n(Product: " + Product +
                                 ", Edition: " + Edition + ", Version: " + ProductVersion + ")";
        WritePrivateFile(TempPath, LastErrorFileName, CrLfLines(text), nullptr);
    } catch (...) {
        // The file is a help for bug reports; failing to write it changes nothing else.
    }
}

void TConnection::InstanceRepeated(const std::string& object, const std::string& kept,
                                   const std::string& repeated) {
    // The key joins the three names with newlines. A name repeated at every refresh is therefore
    // reported once per connection; repeatsSaid_ grows by one key for each new triple.
    const std::string key = object + '\n' + kept + '\n' + repeated;
    if (std::find(repeatsSaid_.begin(), repeatsSaid_.end(), key) != repeatsSaid_.end())
        return;
    repeatsSaid_.push_back(key);
    ConnectionError("Object \"" + object + "\": the instance name \"" + repeated + "\" repeats \"" + kept +
                    "\" (blanks trimmed, case ignored); its rows are passed over.");
}

std::string TConnection::QueryTextOf(const std::string& file) const {
    // A file the catalogue names is taken from its cached text, even when that text is empty. Any
    // other file is loaded from disk at every call.
    if (const std::string* text = catalog_.SqlText(file))
        return *text;
    return LoadSqlText(services_.Catalog.Folder + file, services_.Catalog);
}

TSqlResult TConnection::RunFile(const std::string& file) {
    // CurrentFile is set first so that ConnectionError names the file. A blank text fails as a
    // query error without reaching the server. Only ESqlError is logged here; it and any other
    // exception propagate to the caller.
    CurrentFile = file;
    const std::string text = QueryTextOf(file);
    try {
        if (Trim(text).empty())
            throw ESqlError("The query text is empty.");
        return Session->Execute(text);
    } catch (const ESqlError& e) {
        ConnectionError(e.what());
        throw;
    }
}

// ---- Opening ----

bool OpenSqlConnection(TConnection& connection, std::string& lastConnectionError) {
    const TSqlServices& services = connection.Services();
    TSqlLogin login;
    login.Server = connection.SQLServer;
    login.IntegratedSecurity = connection.WindowsAuthentication;
    login.LoginName = connection.LoginName;
    login.Password = connection.Password;
    login.LoginTimeoutSeconds = services.LoginTimeoutSeconds;
    login.QueryTimeoutSeconds = services.QueryTimeoutSeconds;
    // A failed login is logged, copied into lastConnectionError, and ends with false.
    try {
        connection.Session->Open(login);
    } catch (const std::exception& e) {
        connection.ConnectionError(e.what());
        lastConnectionError = e.what();
        return false;
    }
    // A failure of the database-details query is logged and copied into lastConnectionError, but
    // the connection still counts as open and true is answered.
    try {
        // Read from disk at every connect; its result is not used.
        const std::string text =
            LoadSqlText(services.Catalog.Folder + kDatabaseDetailsFile, services.Catalog);
        if (Trim(text).empty())
            throw ESqlError("The query text is empty.");
        connection.Session->Execute(text);
    } catch (const std::exception& e) {
        connection.ConnectionError(e.what());
        lastConnectionError = e.what();
    }
    return true;
}

// ---- Hit ratios ----

namespace {

// Moves Now to Before and reads the new counters; the ratio once there are two samples.
void ShiftCounters(TConnection::TCacheCounters& cache, const TSqlResult& rows, const char* readsColumn,
                   const char* inCacheColumn) {
    // Stale clears as soon as new counters arrive. A negative ReadsBefore is taken to mean there
    // is no earlier sample.
    cache.Stale = false;
    cache.ReadsBefore = cache.ReadsNow;
    cache.InCacheBefore = cache.InCacheNow;
    // 64-bit: the server's counters pass 2^31 on any busy server.
    cache.ReadsNow = SqlValueInt64(rows.Field(0, readsColumn));
    cache.InCacheNow = SqlValueInt64(rows.Field(0, inCacheColumn));
    // The first sample, or counters that started again with the server: no ratio from this pair.
    if (cache.ReadsBefore < 0 || cache.ReadsNow < cache.ReadsBefore || cache.InCacheNow < cache.InCacheBefore)
        return;
    // Example: reads going from 1000 to 1200 and in-cache reads from 900 to 1080 give 180 / 200 *
    // 100 = 90. With no new reads the ratio is 100, which avoids a division by zero. When the pair
    // is rejected, HitRatio keeps its last value.
    if (cache.ReadsNow == cache.ReadsBefore)
        cache.HitRatio = 100;
    else
        cache.HitRatio = static_cast<float>(double(cache.InCacheNow - cache.InCacheBefore) /
                                            double(cache.ReadsNow - cache.ReadsBefore) * 100);
}

// The ratio's own query, read from disk at every call.
bool RunRatioFile(TConnection& connection, const char* file, TSqlResult& rows) {
    // Unlike RunFile, the text always comes from disk, never from the catalogue's cache. Only
    // ESqlError is turned into false, with LastError set; other exceptions propagate.
    connection.CurrentFile = file;
    const TSqlServices& services = connection.Services();
    try {
        const std::string text = LoadSqlText(services.Catalog.Folder + file, services.Catalog);
        if (Trim(text).empty())
            throw ESqlError("The query text is empty.");
        rows = connection.Session->Execute(text);
        return true;
    } catch (const ESqlError& e) {
        connection.ConnectionError(e.what());
        connection.LastError = e.what();
        return false;
    }
}

} // namespace

// With fromAll, rows is the result of file from a full refresh; otherwise the ratio's own file is
// run here. handled tells the caller the key needs no other query. Buffer and procedure cache
// share CacheHitRatio.sql, so a request for either ratio updates both when both are Wanted. A
// ratio nobody wants leaves handled false.
bool UpdateHitRatios(TConnection& connection, bool fromAll, const std::string& file,
                     const std::string& metric, bool& handled, const TSqlResult* rows) {
    handled = false;
    TSqlResult own;
    if ((connection.BufferCache.Wanted || connection.ProcCache.Wanted) &&
        ((fromAll && file == kCacheFile) ||
         (!fromAll && (metric == "BufferCacheHitRatio" || metric == "ProcCacheHitRatio")))) {
        handled = true;
        if (!fromAll) {
            if (!RunRatioFile(connection, kCacheFile, own))
                return false;
            rows = &own;
        }
        if (connection.BufferCache.Wanted)
            ShiftCounters(connection.BufferCache, *rows, "SQLBufferReads", "SQLBufferReadsInCache");
        if (connection.ProcCache.Wanted)
            ShiftCounters(connection.ProcCache, *rows, "SQLPCacheReads", "SQLPCacheReadsInCache");
    }
    // False comes only from a failed own query, which can happen only outside a full refresh.
    if (connection.LogCache.Wanted &&
        ((fromAll && file == kRatesFile) || (!fromAll && metric == "LogCacheHitRatio"))) {
        handled = true;
        if (!fromAll) {
            if (!RunRatioFile(connection, kRatesFile, own))
                return false;
            rows = &own;
        }
        // The base column is passed as the reads and the hit-ratio column as the in-cache count,
        // so the ratio is the change in hits over the change in base.
        ShiftCounters(connection.LogCache, *rows, "logcachehitratiobase", "logcachehitratio");
    }
    return true;
}

// ---- Storing rows ----

namespace {

// The bound values that come from other columns of a metric's row.
void UpdateBounds(TConnection& connection, const TSqlResult& result, size_t row,
                  const std::string& object, const std::string& metric, const TSqlValue& value,
                  bool fromAll) {
    // Bounds are read from sibling columns of the same row; object and metric names match exactly.
    auto column = [&](const char* name) { return result.Field(row, name); };
    if (object == "DB Statistics" && metric == "UsedMB") {
        connection.MaxUsedMB = float(SqlValueDouble(column("TotalMB")));
    } else if (object == "DB Statistics" && metric == "LogusedMB") {
        connection.MaxLogUsedMB = float(SqlValueDouble(column("LogTotalMB")));
    } else if (object == "Memory Details" && metric == "CurrentMemMB") {
        double maximum = SqlValueDouble(column("MaxMemMB"));
        // In a full refresh the memory bound is raised to at least the current value, so
        // CurrentMemMB does not exceed its maximum there. A single-metric request takes MaxMemMB
        // as it is.
        if (fromAll)
            maximum = std::max(maximum, SqlValueDouble(value));
        connection.MaxCurrentMemMB = float(maximum);
    } else if (object == "Memory Details" && metric == "ProcCacheUsedMB") {
        connection.MaxProcCacheUsedMB = float(SqlValueDouble(column("ProcCacheMB")));
    } else if (object == "Connection Counts" && metric == "ActiveUserConnectionCnt") {
        connection.MaxUserConnections = SqlValueInt64(column("UserConnectionCnt"));
    }
}

void StoreSample(TConnection& connection, TmObject& object, const TColumnLine& line,
                 const TSqlResult& result, size_t row, const std::string& instance, bool fromAll) {
    const TSqlValue& value = result.Field(row, line.Column);
    // For a rate, the record's value moves to Previous before the new value is set, so
    // GetPrevValue answers the last pair and its interval. Both callers pass names already
    // trimmed, so ShiftValue and SetValue address the same record.
    if (IsRateMetric(line.Object, line.Metric))
        object.ShiftValue(line.Metric, instance, connection.Now());
    UpdateBounds(connection, result, row, line.Object, line.Metric, value, fromAll);
    object.SetValue(line.Metric, Trim(instance), value, connection.Now());
}

void ReadServerDetails(TConnection& connection, const TSqlResult& result) {
    // RunAllQueries calls this only while ServerDetailsRead is false, and only row 0 is read.
    connection.Product = SqlValueText(result.Field(0, "Product"));
    connection.Edition = SqlValueText(result.Field(0, "Edition"));
    connection.ProductVersion = SqlValueText(result.Field(0, "ProductVersion"));
    connection.ServerDetailsRead = true;
}

TmObject& StoredObject(TConnection& connection, const TColumnLine& line) {
    // GetDataset and GetObject match exactly and throw when a name is missing. During a refresh
    // that counts as a failed file.
    return connection.Storage.GetDataset(line.Dataset).GetObject(line.Object);
}

void StoreAllRows(TConnection& connection, const std::string& file, const TSqlResult& result) {
    const TSqlCatalog& catalog = connection.Catalog();
    // Instance lines are handled before metric lines, so the metric lines of the same file find
    // this refresh's instances. ClearInstances also drops the row map, so rows of an earlier
    // result never apply.
    for (size_t i = 0; i < catalog.InstanceColumns.size(); ++i) {
        const TColumnLine& line = catalog.InstanceColumns[i];
        if (line.File != file || !connection.InstanceLineAttached[i])
            continue;
        TmObject& object = StoredObject(connection, line);
        object.ClearInstances();
        for (size_t row = 0; row < result.Rows.size(); ++row) {
            const std::string name = SqlValueText(result.Field(row, line.Column));
            // A repeated trimmed name is reported with the kept name, found without case, and with
            // the raw repeated name.
            if (object.AddRowInstance(Trim(name)) < 0)
                connection.InstanceRepeated(line.Object, object.GetInstance(object.IndexOfInstance(Trim(name))),
                                            name);
        }
    }
    for (size_t i = 0; i < catalog.MetricColumns.size(); ++i) {
        const TColumnLine& line = catalog.MetricColumns[i];
        if (line.File != file || !connection.MetricLineAttached[i])
            continue;
        TmObject& object = StoredObject(connection, line);
        if (object.IndexOfMetric(line.Metric) < 0)
            continue; // deleted since: no longer sampled
        // With no instances (no instance line, or one whose query gave no rows), a single unnamed
        // instance is added, so a one-row metric query stores under "".
        if (object.InstanceCount() == 0)
            object.AddInstance("");
        for (size_t row = 0; row < result.Rows.size(); ++row) {
            const int instance = object.InstanceOfRow(int(row));
            if (instance >= 0) // else a repeated instance name: its first row holds the values
                StoreSample(connection, object, line, result, row, object.GetInstance(instance), true);
        }
    }
}

// The files of a refresh from the first that failed on did not run: what they give is marked
// stale, so that no old value passes for the server's current one until they run again.
void MarkNotRun(TConnection& connection, const std::vector<std::string>& files, size_t failed) {
    // Marking starts at the failed file itself, whose rows were never stored. Ratio files mark
    // only Wanted ratios; metric lines are marked only when attached, and objects missing from
    // storage are skipped.
    const TSqlCatalog& catalog = connection.Catalog();
    for (size_t f = failed; f < files.size(); ++f) {
        const std::string& file = files[f];
        if (file == kCacheFile) {
            connection.BufferCache.Stale = connection.BufferCache.Wanted;
            connection.ProcCache.Stale = connection.ProcCache.Wanted;
        } else if (file == kRatesFile) {
            connection.LogCache.Stale = connection.LogCache.Wanted;
        }
        for (size_t i = 0; i < catalog.MetricColumns.size(); ++i) {
            const TColumnLine& line = catalog.MetricColumns[i];
            if (line.File != file || !connection.MetricLineAttached[i])
                continue;
            if (TmObject* object = connection.Storage.FindObject(line.Dataset, line.Object))
                object->MarkStale(line.Metric);
        }
    }
}

} // namespace

bool RunAllQueries(TConnection& connection) {
    // The list is copied so it stays fixed while the loop runs. current lives outside the loop so
    // the catch knows which file failed.
    const std::vector<std::string> files(connection.RefreshFiles);
    size_t current = 0;
    try {
        for (; current < files.size(); ++current) {
            const std::string& file = files[current];
            TSqlResult result = connection.RunFile(file);
            // Ratio files still reach StoreAllRows, so any catalogue metrics in them are stored
            // too.
            if (file == kCacheFile || file == kRatesFile) {
                bool handled = false;
                UpdateHitRatios(connection, true, file, "", handled, &result);
            } else if (!connection.ServerDetailsRead && file == kServerDetailsFile) {
                ReadServerDetails(connection, result);
            }
            StoreAllRows(connection, file, result);
        }
        return true;
    } catch (const std::exception& e) {
        connection.LastError = e.what();
        MarkNotRun(connection, files, current);
        return false;
    }
}

namespace {

struct TMetricKey {
    std::string Dataset, Object, Metric;
};

// Example: "DS;Obj;Metric" gives all three parts. "DS;Obj" leaves Metric empty, "DS" leaves Object
// and Metric empty, and a third ';' stays in Metric.
TMetricKey SplitMetricKey(const std::string& key) {
    TMetricKey parts;
    size_t first = key.find(';');
    parts.Dataset = key.substr(0, first);
    if (first == std::string::npos)
        return parts;
    size_t second = key.find(';', first + 1);
    parts.Object = key.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos)
        parts.Metric = key.substr(second + 1);
    return parts;
}

// Keeps the first-seen order and ignores repeats.
void AddOnce(std::vector<int>& lines, int line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(line);
}

void StoreRequestedRows(TConnection& connection, const std::string& file, const TSqlResult& result,
                        const std::vector<int>& instanceLines, const std::vector<int>& valueLines) {
    const TSqlCatalog& catalog = connection.Catalog();
    // Every file is checked against all lines of the request, and lines of other files are
    // skipped. Instances are only added, never cleared, so names from earlier queries stay; the
    // duplicate test is IndexOfInstance's case-insensitive one.
    for (int i : instanceLines) {
        const TColumnLine& line = catalog.InstanceColumns[size_t(i)];
        if (line.File != file)
            continue;
        TmObject& object = StoredObject(connection, line);
        for (size_t row = 0; row < result.Rows.size(); ++row) {
            const std::string name = Trim(SqlValueText(result.Field(row, line.Column)));
            if (object.IndexOfInstance(name) < 0)
                object.AddInstance(name);
        }
    }
    for (int i : valueLines) {
        const TColumnLine& line = catalog.MetricColumns[size_t(i)];
        if (line.File != file)
            continue;
        TmObject& object = StoredObject(connection, line);
        // The instance of each row is read from this metric file's result, using the column of the
        // object's first instance line. With no instance line, every row stores under "", so the
        // last row's value stays.
        const int instanceLine = catalog.FirstInstanceLine(line.Dataset, line.Object);
        std::vector<std::string> seen; // as RunAllQueries: a repeated name's first row holds the values
        for (size_t row = 0; row < result.Rows.size(); ++row) {
            std::string instance;
            if (instanceLine >= 0) {
                const std::string name =
                    SqlValueText(result.Field(row, catalog.InstanceColumns[size_t(instanceLine)].Column));
                instance = Trim(name);
                // SameText ignores case, as object membership does. The trimmed name is kept and
                // the raw one is reported.
                const auto kept = std::find_if(seen.begin(), seen.end(), [&](const std::string& earlier) {
                    return SameText(earlier, instance);
                });
                if (kept != seen.end()) {
                    connection.InstanceRepeated(line.Object, *kept, name);
                    continue;
                }
                seen.push_back(instance);
            }
            StoreSample(connection, object, line, result, row, instance, false);
        }
    }
}

} // namespace

bool RunMetricQueries(TConnection& connection, const std::vector<std::string>& metricKeys) {
    // answer turns false when a ratio query fails, but the other keys still run. Any exception,
    // including a failed catalogue query, ends at once with false; the remaining files stay unrun
    // and nothing is marked stale.
    bool answer = true;
    try {
        const TSqlCatalog& catalog = connection.Catalog();
        std::vector<std::string> files;
        std::vector<int> instanceLines, valueLines;
        for (const std::string& key : metricKeys) {
            const TMetricKey parts = SplitMetricKey(key);
            bool handled = false;
            if (!UpdateHitRatios(connection, false, "", parts.Metric, handled))
                answer = false;
            if (handled)
                continue;
            // Each key asks for its object's instance file and its metric file. A key that matches
            // neither adds nothing and is not a failure.
            int line = catalog.FirstInstanceLine(parts.Dataset, parts.Object);
            if (line >= 0) {
                files.push_back(catalog.InstanceColumns[size_t(line)].File);
                AddOnce(instanceLines, line);
            }
            line = catalog.FirstMetricLine(parts.Dataset, parts.Object, parts.Metric);
            if (line >= 0) {
                files.push_back(catalog.MetricColumns[size_t(line)].File);
                AddOnce(valueLines, line); // a key listed twice must not shift its rate twice
            }
        }
        // Several keys may share a file. The result of each file serves every requested line of
        // that file.
        RemoveDuplicateStrings(files);
        for (const std::string& file : files) {
            TSqlResult result = connection.RunFile(file);
            StoreRequestedRows(connection, file, result, instanceLines, valueLines);
        }
    } catch (const std::exception& e) {
        connection.LastError = e.what();
        return false;
    }
    return answer;
}

} // namespace sqlserver
} // namespace zt
