/*
 * Keeps the datasource's connections by name and carries out each operation by finding the named
 * connection and handing the work to it or to the query runners. Connect builds a connection from
 * name=value parameter lines and keeps it only once its login succeeds. AddMetric registers
 * objects and metrics in the connection's store and attaches the catalogue lines and query files
 * that RefreshAll will run. GetValue, GetBoundsValue and GetAvailableInstances read what the
 * refreshes left in the connection, turning rate metrics into changes per second. An unknown
 * connection name makes every operation do nothing or answer False.
 */
#include "datasources/sqlserver/SqlDatasource.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/Folders.h"
#include "common/TextUtil.h"

namespace zt {

TSqlDatasource::TSqlDatasource(TSqlServices services) : services_(std::move(services)) {
    // The last-error file is removed before the catalogue is read, so a file from an earlier run
    // is gone even when loading the catalogue throws.
    DeleteLastErrorFile();
    catalog_ = LoadMetricsConfig(services_.Catalog);
}

TSqlDatasource::~TSqlDatasource() {
    // Connections, which hold references to services_ and catalog_, are destroyed first, so every
    // session has closed before the file is deleted.
    connections_.clear();
    DeleteLastErrorFile();
}

void TSqlDatasource::DeleteLastErrorFile() const {
    // TempFolder throws when there is no private folder, and remove reports a missing file through
    // the error code, so neither case escapes and the call never throws.
    try {
        std::error_code ignored;
        std::filesystem::remove(services_.TempFolder() + LastErrorFileName, ignored);
    } catch (...) {
        // No temp folder: nothing to delete.
    }
}

TConnection* TSqlDatasource::FindConnection(const std::string& name) const {
    for (const auto& connection : connections_)
        if (connection->Name == name)
            return connection.get();
    return nullptr;
}

bool TSqlDatasource::Connect(const std::string& name, const std::string& parameters) {
    if (TConnection* held = FindConnection(name))
        return OpenSqlConnection(*held, lastConnectionError_); // a reconnect keeps its parameters
    std::unique_ptr<TConnection> connection;
    try {
        // A throwing constructor leaves the list unchanged, and its message becomes the connection
        // error.
        connection = std::make_unique<TConnection>(name, services_, catalog_);
    } catch (const std::exception& e) {
        lastConnectionError_ = e.what();
        return false;
    }
    const std::vector<std::string> lines = SplitLines(parameters);
    connection->SQLServer = ValueOfName(lines, "SQLServer");
    // Only the text TRUE in any letter case turns Windows authentication on; a missing or
    // different value leaves the SQL login in use.
    connection->WindowsAuthentication = UpperCase(ValueOfName(lines, "WindowsAuthentication")) == "TRUE";
    connection->LoginName = ValueOfName(lines, "LoginName");
    connection->Password = ValueOfName(lines, "Password");
    // The connection joins the list only after a successful login; on failure the unique_ptr frees
    // it, and a later Connect starts afresh.
    if (!OpenSqlConnection(*connection, lastConnectionError_))
        return false;
    connections_.push_back(std::move(connection));
    return true;
}

void TSqlDatasource::Disconnect(const std::string& name) {
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if ((*it)->Name == name) {
            // Erasing the unique_ptr destroys the connection and its session; a name not held is
            // ignored.
            connections_.erase(it);
            return;
        }
}

void TSqlDatasource::NeedFile(TConnection& connection, const std::string& file) {
    // Appending and then removing repeats lets AddMetric call this for every attached line, while
    // RefreshAll still runs each file once.
    connection.RefreshFiles.push_back(file);
    RemoveDuplicateStrings(connection.RefreshFiles);
}

void TSqlDatasource::AttachInstanceLine(TConnection& connection, const std::string& dataset,
                                        const std::string& object) {
    int line = catalog_.FirstInstanceLine(dataset, object);
    // An object the catalogue has no instance line for attaches nothing and adds no file.
    if (line < 0)
        return;
    // The catalogue's line index addresses the connection's flags directly, so they must have one
    // entry per catalogue line.
    connection.InstanceLineAttached[size_t(line)] = true;
    NeedFile(connection, catalog_.InstanceColumns[size_t(line)].File);
}

void TSqlDatasource::AttachMetricLine(TConnection& connection, const std::string& dataset,
                                      const std::string& object, const std::string& metric) {
    int line = catalog_.FirstMetricLine(dataset, object, metric);
    if (line < 0)
        return;
    connection.MetricLineAttached[size_t(line)] = true;
    NeedFile(connection, catalog_.MetricColumns[size_t(line)].File);
}

void TSqlDatasource::AddMetric(const std::string& name, const std::string& dataset,
                               const std::string& object, const std::string& metric) {
    TConnection* connection = FindConnection(name);
    if (!connection)
        return;
    // The ratios are computed from their query's counters; RefreshAll must run that query for
    // them even when no other metric of it is shown.
    if (metric == "BufferCacheHitRatio" || metric == "ProcCacheHitRatio") {
        (metric == "BufferCacheHitRatio" ? connection->BufferCache : connection->ProcCache).Wanted = true;
        // Both ratios share this one query file, so either metric on its own is enough to add it.
        NeedFile(*connection, "CacheHitRatio.sql");
        return;
    }
    if (metric == "LogCacheHitRatio") {
        connection->LogCache.Wanted = true;
        // The log cache ratio takes its counters from DBRates.sql rather than from a file of its
        // own.
        NeedFile(*connection, "DBRates.sql");
        return;
    }
    // Ratio metrics have returned above and never reach the store; every other metric gets its
    // dataset and object created on first use.
    TDataStorage& store = connection->Storage;
    if (store.IndexOf(dataset) < 0)
        store.AddDataset(dataset);
    TmDataset& set = store.GetDataset(dataset);
    // Attaching happens only when the object or metric is new, so adding the same metric twice
    // changes nothing.
    if (set.IndexOfObject(object) < 0) {
        set.AddObject(object);
        AttachInstanceLine(*connection, dataset, object);
    }
    TmObject& held = set.GetObject(object);
    if (held.IndexOfMetric(metric) < 0) {
        held.AddMetric(metric);
        AttachMetricLine(*connection, dataset, object, metric);
    }
}

void TSqlDatasource::DeleteMetric(const std::string& name, const std::string& dataset,
                                  const std::string& object, const std::string& metric) {
    TConnection* connection = FindConnection(name);
    if (!connection)
        return;
    // The ratios live in the connection's cache counters, not in the store, so removing one only
    // clears its Wanted flag.
    if (metric == "BufferCacheHitRatio")
        connection->BufferCache.Wanted = false;
    else if (metric == "ProcCacheHitRatio")
        connection->ProcCache.Wanted = false;
    else if (metric == "LogCacheHitRatio")
        connection->LogCache.Wanted = false;
    else if (TmObject* held = connection->Storage.FindObject(dataset, object)) {
        int index = held->IndexOfMetric(metric);
        // An unknown dataset, object or metric is ignored.
        if (index >= 0)
            held->DeleteMetric(index);
    }
}

bool TSqlDatasource::RefreshAll(const std::string& name) {
    TConnection* connection = FindConnection(name);
    // An unknown name answers False without setting any error text.
    return connection && RunAllQueries(*connection);
}

bool TSqlDatasource::RefreshMetrics(const std::string& name, const std::vector<std::string>& metricKeys) {
    TConnection* connection = FindConnection(name);
    return connection && RunMetricQueries(*connection, metricKeys);
}

bool TSqlDatasource::GetValue(const std::string& name, const std::string& dataset,
                              const std::string& object, const std::string& metric,
                              const std::string& instance, TSqlValue& value) {
    value = std::monostate{};
    TConnection* connection = FindConnection(name);
    if (!connection)
        return false;
    // Ratios come from the cache counters; until a refresh computes one, HitRatio still holds its
    // initial -1 and is returned with True.
    if (metric == "BufferCacheHitRatio" || metric == "ProcCacheHitRatio" || metric == "LogCacheHitRatio") {
        const TConnection::TCacheCounters& cache = metric == "BufferCacheHitRatio" ? connection->BufferCache
                                                   : metric == "ProcCacheHitRatio" ? connection->ProcCache
                                                                                   : connection->LogCache;
        // Stale marks a ratio whose query did not run at the last refresh; the answer is then
        // False, with no text.
        if (cache.Stale)
            return false;
        value = double(cache.HitRatio);
        return true;
    }
    try {
        if (!connection->Storage.GetValue(dataset, object, instance, metric, value))
            return false;
        // The stored sample becomes a per-second change: 1500 now, 1000 before and an interval of
        // 2000 ms give (1500 - 1000) / 2.0 = 250. With no earlier sample or a zero interval, the
        // answer is 0.
        if (IsRateMetric(object, metric)) {
            TSqlValue previous;
            uint32_t interval = 0;
            // A counter below its last sample started again with the server: its rate starts
            // over as from a first sample, never as a negative one.
            if (connection->Storage.GetPrevValue(dataset, object, instance, metric, previous, interval) &&
                interval > 0 && SqlValueDouble(value) >= SqlValueDouble(previous))
                value = (SqlValueDouble(value) - SqlValueDouble(previous)) / (interval / 1000.0);
            else
                value = int32_t(0);
        }
        return true;
    } catch (const std::exception&) {
        value = std::monostate{}; // no value yet, or one that is no number: False without a text
        return false;
    }
}

bool TSqlDatasource::GetAvailableInstances(const std::string& name, const std::string& dataset,
                                           const std::string& object,
                                           std::vector<std::string>& instances) {
    // Each failure path leaves a single empty name in the list.
    instances = {""};
    TConnection* connection = FindConnection(name);
    if (!connection)
        return false;
    // Instances the last refresh stored are answered without asking the server.
    if (TmObject* held = connection->Storage.FindObject(dataset, object); held && held->InstanceCount() > 0) {
        instances = held->Instances;
        return true;
    }
    instances = {""};
    int line = catalog_.FirstInstanceLine(dataset, object);
    if (line < 0)
        return false;
    const TColumnLine& column = catalog_.InstanceColumns[size_t(line)];
    try {
        // Otherwise the object's instance query runs now, outside RefreshAll; a column missing
        // from the result throws from Field and is caught below.
        TSqlResult result = connection->RunFile(column.File);
        // A query that returns no rows answers True with an empty list.
        instances.clear();
        for (size_t row = 0; row < result.Rows.size(); ++row)
            instances.push_back(SqlValueText(result.Field(row, column.Column)));
        return true;
    } catch (const std::exception& e) {
        // The text is kept for GetLastError.
        connection->LastError = e.what();
        instances = {""};
        return false;
    }
}

bool TSqlDatasource::GetBoundsValue(const std::string& name, const std::string&,
                                    const std::string& object, const std::string& metric,
                                    const std::string&, bool isMaximum, TSqlValue& value) {
    // The maxima are the connection's Max fields, -1 until a refresh sets them; the dataset and
    // instance arguments are not looked at.
    value = std::monostate{};
    TConnection* connection = FindConnection(name);
    if (!connection || !isMaximum)
        return false; // lower bounds are never given
    if (object == "DB Statistics" && metric == "UsedMB")
        value = double(connection->MaxUsedMB);
    else if (object == "DB Statistics" && metric == "LogusedMB")
        value = double(connection->MaxLogUsedMB);
    else if (object == "Memory Details" && metric == "CurrentMemMB")
        value = double(connection->MaxCurrentMemMB);
    else if (object == "Memory Details" && metric == "ProcCacheUsedMB")
        value = double(connection->MaxProcCacheUsedMB);
    else if (object == "Connection Counts" && metric == "ActiveUserConnectionCnt")
        value = connection->MaxUserConnections;
    else
        return false;
    return true;
}

std::string TSqlDatasource::GetLastError(const std::string& name) const {
    const TConnection* connection = FindConnection(name);
    return connection ? connection->LastError : std::string();
}

void TSqlDatasource::KeepError(const std::string& name, const std::string& text) {
    // The text is dropped when the connection name is unknown.
    if (TConnection* connection = FindConnection(name))
        connection->LastError = text;
}

TSqlServices DefaultSqlServices(const std::string& folder) {
    TSqlServices services;
    // Only a non-empty folder gains the trailing slash: "data" becomes "data/", and an empty
    // folder stays empty.
    services.Catalog.Folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    services.Catalog.DecipherCatalog = DecipherSqlCatalog;
    services.Catalog.DecipherQuery = DecipherSqlQuery;
    services.Catalog.Notice = [](const std::string& text) {
        std::fprintf(stderr, "Halvornex: %s\n", text.c_str());
    };
    services.NewSession = NewFreeTdsSession;
    services.Tick = [] {
        using namespace std::chrono;
        // The steady clock's milliseconds are cut to 32 bits, so the tick wraps after about 49.7
        // days; only differences between ticks carry meaning.
        return static_cast<uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    services.TempFolder = PrivateTempFolder;
    return services;
}

} // namespace zt
