/*
 * Implements the WMI datasource's entry points. Connections are kept by name, and each entry point
 * first looks up its connection and fails quietly when the name is unknown. Connect builds a
 * connection from the parameter lines and keeps it only once EnsureConnected has succeeded.
 * AddMetric turns a metric's catalogue mappings into that connection's class query list, which
 * RefreshAll and RefreshMetrics run through QueryClasses to fill the tables. GetValue,
 * GetBoundsValue and GetAvailableInstances then read those tables, and their failure texts land in
 * the connection's LastError for GetLastError.
 */
#include "datasources/wmi/WmiDatasource.h"

#include <stdexcept>

#include "common/TextUtil.h"
#include "datasources/wmi/CounterFormulas.h"
#include "datasources/wmi/PostProcess.h"
#include "datasources/wmi/RegionalFormat.h"

namespace zt {

namespace {

const char* const kRemoteRefused = "Remote machines cannot be monitored from this platform.";
const char* const kNoLocalProvider = "No data provider is available for this machine.";
const char* const kLocalCredentials = "User credentials cannot be used for local connections.";
const char* const kServerNotAvailable = "Could not retrieve data. Server not available.";
const char* const kCouldNotRetrieve = "Could not retrieve data.";
// The console names the "_Total" table row "<Total>". TableInstanceName maps it back, and
// GetAvailableInstances maps it forward.
const char* const kPagingFile = "Paging File";
const char* const kTotalRow = "_Total";
const char* const kTotalInstance = "<Total>";

// The value of name in parameter lines name=value (names without regard to case).
std::string ParameterValue(const std::string& parameters, const std::string& name) {
    return ValueOfName(SplitLines(parameters), name);
}

// The key MetricMappings.All looks a metric up by, e.g. "ds;obj;metric".
std::string MetricKey(const std::string& dataset, const std::string& object,
                      const std::string& metric) {
    return dataset + ";" + object + ";" + metric;
}

// Gives e.g. "FileUsed (C:)" for an instance and just "FileUsed" without one, for the failure
// texts.
std::string MetricWithInstance(const std::string& metric, const std::string& instance) {
    return instance.empty() ? metric : metric + " (" + instance + ")";
}

// A size counts only when it is neither null nor empty, so disks without one add nothing to the
// total.
bool IsSet(const TWmiValue& value) { return !value.IsNull() && !value.IsEmpty(); }

// The asked instance is not in the table (it has gone since the last query).
struct EInstanceGone {};

} // namespace

// Returns a reference to either a static or the argument, so the result lives only as long as the
// argument does.
const std::string& TableInstanceName(const std::string& instance) {
    static const std::string totalRow = kTotalRow;
    return instance == kTotalInstance ? totalRow : instance;
}

TWmiDatasource::TWmiDatasource(TWmiServices services) : services_(std::move(services)) {
    ProcessRegionalFormat(); // the regional settings are read once, when the datasource starts
}

// A linear search that returns the first match. The pointer stays owned by connections_ and must
// not be kept past a Disconnect of that name.
TConnection* TWmiDatasource::FindConnection(const std::string& name) const {
    for (const auto& connection : connections_)
        if (connection->Name == name)
            return connection.get();
    return nullptr;
}

void TWmiDatasource::KeepError(const std::string& connection, const std::string& text) {
    if (TConnection* found = FindConnection(connection))
        found->KeepError(text);
}

// The checks run in a fixed order: local credentials, then a missing remote factory, then the
// catalogue, then the provider. A bad catalogue therefore fails before any provider is made.
std::unique_ptr<TConnection> TWmiDatasource::CreateConnection(const std::string& name,
                                                              const std::string& parameters,
                                                              std::string& errText) {
    TWmiLogin login{ParameterValue(parameters, "Server"), ParameterValue(parameters, "User"),
                    ParameterValue(parameters, "Password")};
    // Decided on the name alone: a machine that is not this one gets no lookup and no packet.
    bool isLocal = services_.IsLocalMachine && !ReadComputerField(login.Server).NamesEndpoint &&
                   services_.IsLocalMachine(login.Server);
    if (isLocal && !login.User.empty()) {
        errText = kLocalCredentials;
        return nullptr;
    }
    const TWmiProviderFactory& factory = isLocal ? services_.LocalProvider : services_.RemoteProvider;
    if (!isLocal && !factory) {
        errText = kRemoteRefused;
        return nullptr;
    }
    TMetricsConfig config;
    try {
        config = LoadMetricsConfig(services_.CatalogFile, services_.DecipherCatalog);
    } catch (const std::exception& e) {
        errText = e.what();
        return nullptr;
    }
    std::shared_ptr<IWmiProvider> provider;
    try {
        // Only a local factory can be empty here, since the remote case returned above. An empty
        // one leaves provider null for the kNoLocalProvider text.
        provider = factory ? factory(login) : nullptr;
    } catch (const TWmiError& e) {
        errText = WithFullStop(e.what()); // a Computer field the provider cannot read
        return nullptr;
    }
    if (!provider) {
        errText = isLocal ? kNoLocalProvider : kRemoteRefused;
        return nullptr;
    }
    auto connection =
        std::make_unique<TConnection>(name, std::move(login), isLocal, std::move(provider), services_);
    connection->Config = std::move(config);
    return connection;
}

// A failed Connect writes lastConnectionError_ rather than a connection's LastError, because a new
// connection is not stored yet.
bool TWmiDatasource::Connect(const std::string& name, const std::string& parameters) {
    std::string errText;
    // A failed reconnect still leaves the held connection in the list.
    if (TConnection* held = FindConnection(name)) {
        // A reconnect: the parameters of the first Connect stay.
        if (held->EnsureConnected(errText))
            return true;
        lastConnectionError_ = errText;
        return false;
    }
    std::unique_ptr<TConnection> connection = CreateConnection(name, parameters, errText);
    if (!connection || !connection->EnsureConnected(errText)) {
        lastConnectionError_ = errText;
        return false;
    }
    // SwitchToV4Classes runs only on a new connection's first successful Connect, after it is
    // stored.
    connections_.push_back(std::move(connection));
    connections_.back()->SwitchToV4Classes();
    return true;
}

// Searching from the back removes only the most recently added connection of that name.
// std::next(it).base() is the forward iterator to that same element.
void TWmiDatasource::Disconnect(const std::string& name) {
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it)
        if ((*it)->Name == name) {
            connections_.erase(std::next(it).base());
            return;
        }
}

void TWmiDatasource::AddMetric(const std::string& name, const std::string& dataset,
                               const std::string& object, const std::string& metric) {
    TConnection* connection = FindConnection(name);
    if (!connection)
        return;
    // Every mapping of the metric is appended, so a value and its base property end up queried
    // together. A metric without mappings adds nothing.
    for (const TMetricMapping* mapping :
         connection->Config.MetricMappings.All(MetricKey(dataset, object, metric)))
        AddClassQuery(connection->ClassQueries, *mapping);
}

void TWmiDatasource::DeleteMetric(const std::string&, const std::string&, const std::string&,
                                  const std::string&) {
    // Sampling of an added metric goes on until the connection ends.
}

// Runs each class line in order. Failed marks the result false but the remaining lines still run.
// Lost stops at once and leaves the rest unqueried. Any exception becomes the generic retrieval
// text.
bool TWmiDatasource::QueryClasses(TConnection& connection, const std::vector<TClassQuery>& classes,
                                  bool informationOnce) {
    bool answer = true;
    for (const TClassQuery& line : classes) {
        try {
            bool information = line.Group == kInformationGroup;
            std::vector<std::string> unread; // "class;property" not yet read once
            if (information)
                for (const std::string& property : line.Properties)
                    if (!connection.InformationQueried.count(line.Class + ";" + property))
                        unread.push_back(line.Class + ";" + property);
            // With informationOnce, an information line is skipped once every property has been
            // read. Example: Size and FreeSpace both in InformationQueried means unread is empty,
            // so the line is skipped. If one property is new, the whole line is queried again with
            // all its properties.
            if (information && informationOnce && unread.empty())
                continue;
            std::string errText;
            TQueryOutcome outcome = connection.RunWqlQuery(
                line.Group, line.Class, IsPerformanceClass(line.Class), line.Properties, errText);
            if (outcome == TQueryOutcome::Lost) {
                connection.KeepError(std::string(kServerNotAvailable) + " " + errText);
                return false;
            }
            if (outcome == TQueryOutcome::Failed) {
                answer = false;
                connection.KeepError(errText);
            } else {
                // Counted as read only once a query got through, so a failed one is tried again.
                connection.InformationQueried.insert(unread.begin(), unread.end());
            }
        } catch (const std::exception&) {
            answer = false;
            connection.KeepError(kCouldNotRetrieve);
        }
    }
    return answer;
}

bool TWmiDatasource::RefreshAll(const std::string& name) {
    TConnection* connection = FindConnection(name);
    // RefreshAll passes true, so information classes are read once per connection. RefreshMetrics
    // passes false and always queries them again.
    return connection && QueryClasses(*connection, connection->ClassQueries, true);
}

bool TWmiDatasource::RefreshMetrics(const std::string& name,
                                    const std::vector<std::string>& metricKeys) {
    TConnection* connection = FindConnection(name);
    if (!connection)
        return false;
    // Every mapping of a metric, as AddMetric registered them: a value and its base property are
    // sampled together.
    std::vector<TClassQuery> classes;
    for (const std::string& key : metricKeys)
        for (const TMetricMapping* mapping : connection->Config.MetricMappings.All(key))
            AddClassQuery(classes, *mapping);
    return QueryClasses(*connection, classes, false);
}

TWmiValue TWmiDatasource::ReadMappedValue(TConnection& connection, const std::string& dataset,
                                          const std::string& object, const std::string& metric,
                                          const std::string& instance) {
    // The row is looked up before the column is checked, so a gone instance yields EInstanceGone
    // even when the column is also missing.
    const TValueSource& source = connection.ValueSourceOf(dataset, object, metric);
    if (source.Table < 0)
        throw std::runtime_error("GetValue: Table not found");
    // An empty instance reads row 0, the single row of a class without instances.
    int row = instance.empty() ? 0 : connection.Tables.GetRowIndex(source.Table, instance);
    if (row < 0)
        throw EInstanceGone();
    if (source.Column < 0)
        throw std::runtime_error("GetValue: Column not found");
    const TDataValue& cell = *connection.Tables.GetValue(source.Table, source.Column, row);
    // A property without a value: the information texts show the placeholder; elsewhere the
    // null goes on, so that a metric computed from it fails and the others show 0.
    if (cell.Value.IsNull())
        return dataset == kInformationGroup ? TWmiValue::Text("N/A") : TWmiValue::Null();
    return connection.ComputeCounterValue(cell, source, row);
}

bool TWmiDatasource::GetValue(const std::string& name, const std::string& dataset,
                              const std::string& object, const std::string& metric,
                              const std::string& instance, TWmiValue& value) {
    // Value is reset first so that every False return leaves an empty value.
    value = TWmiValue();
    TConnection* connection = FindConnection(name);
    if (!connection)
        return false;
    const std::string& inst = TableInstanceName(instance);
    try {
        TWmiValue mapped;
        // The paging-file total is built from the machine totals after the mapped value.
        if (!(object == kPagingFile && inst == kTotalRow))
            mapped = ReadMappedValue(*connection, dataset, object, metric, inst);
        value = PostProcessValue(mapped, *connection, dataset, object, metric, inst);
        return true;
    } catch (const EInstanceGone&) {
        // An instance that has gone: False, and the last failure text stays.
    } catch (const std::exception&) {
        // The text uses the table name of the instance. Asking for "<Total>" of FileUsed gives
        // "Value for metric \"FileUsed (_Total)\" could not be retrieved.".
        connection->LastError =
            "Value for metric \"" + MetricWithInstance(metric, inst) + "\" could not be retrieved.";
    }
    value = TWmiValue();
    return false;
}

TWmiValue TWmiDatasource::BoundsValue(TConnection& connection, const std::string& object,
                                      const std::string& metric, const std::string& inst) {
    // For "_Total", the bound is the sum of Size over every row of the information disk table. Any
    // other instance reads its own row and throws when that disk has no row.
    if (object == "Logical Disk" && metric == "UsedGigabytes") {
        int64_t bytes = 0;
        if (inst == kTotalRow) {
            const TDataTables& tables = connection.Tables;
            int table = tables.IndexOfTable(std::string(kInformationGroup) + ";Win32_LogicalDisk");
            int column = tables.GetColumnIndex(table, "Size");
            if (column < 0)
                throw std::runtime_error("GetBoundsValue: Column not found");
            for (int row = 0; row < tables.GetRowCount(table); ++row)
                if (const TWmiValue& size = tables.GetValue(table, column, row)->Value; IsSet(size))
                    bytes += VarToInt64(size);
        } else {
            const TDataValue* cell =
                connection.FindCell({kInformationGroup, "Win32_LogicalDisk", "Size", inst});
            if (!cell)
                throw std::runtime_error("GetBoundsValue: Disk not found");
            bytes = VarToInt64(cell->Value);
        }
        // Gigabytes from whole megabytes.
        int64_t megabytes = static_cast<int64_t>(RoundHalfEven(BytesToMB(bytes)));
        return TWmiValue::Double(BytesToKB(megabytes));
    }
    // The physical memory total bounds both free and used RAM.
    if (object == "Memory" && (metric == "FreeRAM" || metric == "UsedRAM"))
        return TWmiValue::Int(connection.TotalPhysicalMemoryMB());
    // The virtual memory bound is the allocated page file total plus physical memory.
    if (object == "Memory" && (metric == "FreeVirtualMemory" || metric == "UsedVirtualMemory"))
        return TWmiValue::Int(connection.PageFileAllocatedTotal() + connection.TotalPhysicalMemoryMB());
    if (object == kPagingFile && metric == "FileUsed") {
        // The paging-file total uses the machine-wide allocated size. A single file returns its
        // AllocatedBaseSize cell unchanged.
        if (inst == kTotalRow)
            return TWmiValue::Int(connection.PageFileAllocatedTotal());
        const TDataValue* cell = connection.FindCell(
            {"Windows System Performance", "Win32_PageFileUsage", "AllocatedBaseSize", inst});
        if (!cell)
            throw std::runtime_error("GetBoundsValue: Paging file not found");
        return cell->Value;
    }
    // Any other metric has a bound of 0.
    return TWmiValue::Int(0);
}

bool TWmiDatasource::GetBoundsValue(const std::string& name, const std::string&,
                                    const std::string& object, const std::string& metric,
                                    const std::string& instance, bool isMaximum, TWmiValue& value) {
    value = TWmiValue();
    TConnection* connection = FindConnection(name);
    if (!connection)
        return false;
    try {
        // The same bound both ways: the datasource knows only the size.
        value = BoundsValue(*connection, object, metric, TableInstanceName(instance));
        return true;
    } catch (const std::exception&) {
        // Unlike GetValue, this text names the instance as the console gave it, e.g. "<Total>".
        connection->LastError = std::string(isMaximum ? "Maximum" : "Minimum") +
                                " bounds for metric \"" + MetricWithInstance(metric, instance) +
                                "\" could not be retrieved.";
    }
    value = TWmiValue();
    return false;
}

bool TWmiDatasource::GetAvailableInstances(const std::string& name, const std::string& dataset,
                                           const std::string& object,
                                           std::vector<std::string>& instances) {
    instances.clear();
    TConnection* connection = FindConnection(name);
    if (!connection)
        return false;
    // A table already filled by a refresh supplies the rows without a new query. Only otherwise is
    // the instance class queried.
    std::string className = connection->Config.InstanceClassOf(dataset, object);
    std::vector<std::string> names;
    int table = connection->Tables.IndexOfTable(dataset + ";" + className);
    if (table >= 0) {
        names = connection->Tables.Table(table).Rows;
    } else {
        try {
            names = connection->RunInstanceQuery(dataset, object, className);
        } catch (const std::exception&) {
            return false;
        }
    }
    // Hidden names are filtered here for table rows as well as for query results.
    for (const std::string& instance : names)
        if (!IsHiddenInstance(dataset, object, instance))
            instances.push_back(instance == kTotalRow ? std::string(kTotalInstance) : instance);
    // A list always has an element: no instance is the empty name.
    if (instances.empty())
        instances.emplace_back();
    // A paging-file list always ends with "<Total>", even after the empty placeholder, giving e.g.
    // {"", "<Total>"}.
    if (object == kPagingFile)
        instances.emplace_back(kTotalInstance);
    return true;
}

// An unknown name gives an empty text. Connect failures are kept in lastConnectionError_ and are
// not returned here.
std::string TWmiDatasource::GetLastError(const std::string& name) const {
    TConnection* connection = FindConnection(name);
    return connection ? connection->LastError : std::string();
}

} // namespace zt
