#pragma once
// One connection of the WMI datasource to a machine: its login, its provider, the value tables
// its queries fill, the per-connection catalogue mappings and query lists, and the queries.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/Ping.h"
#include "datasources/wmi/DataTables.h"
#include "datasources/wmi/MetricsConfig.h"
#include "datasources/wmi/provider/WmiProvider.h"

namespace zt {

// What the datasource reaches outside itself; the plug-in wires the real ones, tests fakes.
struct TWmiServices {
    std::function<bool(const std::string& host)> IsLocalMachine;
    std::function<TPingResult(const std::string& host, int timeoutMs)> Ping;
    TWmiProviderFactory LocalProvider;  // this machine; empty when there is none
    TWmiProviderFactory RemoteProvider; // other machines; empty when there is none
    std::string CatalogFile;            // the datasource's Metrics.cfg
    TCatalogDecipher DecipherCatalog;   // for an "ENC" catalogue
};

inline constexpr int kPingTimeoutMs = 2000;

// One class's line of the query list: "group;class" and the properties its metrics need, in
// the order they were added (repeats kept).
struct TClassQuery {
    std::string Group;
    std::string Class;
    std::vector<std::string> Properties;
};

// Adds property to the line group;class of list, making the line when it is missing.
void AddClassQuery(std::vector<TClassQuery>& list, const TMetricMapping& mapping);

// Names a cell: the table of Group and Class, the column Property, the row Instance ("" is row 0).
struct TCellAddress {
    std::string Group;
    std::string Class;
    std::string Property;
    std::string Instance;
};

// Where GetValue reads a metric: its default mapping resolved to a table and column, with the
// property's counter type. Class and Property are empty when the catalogue maps nothing.
struct TValueSource {
    std::string Dataset, Object, Metric; // the metric it was resolved for
    std::string Class, Property;
    std::string TableName;  // "dataset;class"
    std::string BaseColumn; // the "_Base" property the fraction and average formulas divide by
    const std::string* CounterType = nullptr;
    // Indexes in the tables while their layout is TablesLayout (-1: not there).
    uint64_t TablesLayout = ~uint64_t(0);
    int Table = -1;
    int Column = -1;
};

enum class TQueryOutcome {
    Objects,   // the table holds the answer
    NoObjects, // the class answered nothing; its table is gone
    Failed,    // the query or its walk failed
    Lost       // the machine no longer answers: the other classes would fail alike
};

// The Computer field as the datasource reads it: the host a ping goes to, and whether the field
// names a WS-Management endpoint of its own (a port or a scheme), which is never this machine,
// not even on a loopback address.
struct TComputerField {
    std::string Host;
    bool NamesEndpoint = false;
};
TComputerField ReadComputerField(const std::string& server);

class TConnection {
public:
    TConnection(std::string name, TWmiLogin login, bool isLocal,
                std::shared_ptr<IWmiProvider> provider, const TWmiServices& services);

    const std::string Name;
    const TWmiLogin Login;
    const bool IsLocal;
    TDataTables Tables;
    TMetricsConfig Config;
    std::vector<TClassQuery> ClassQueries;
    std::unordered_set<std::string> InformationQueried; // "class;property"
    std::string LastError;

    // Keeps text for GetLastError unless it is empty (the last real failure stays readable).
    void KeepError(const std::string& text);

    // At Connect and at a reconnect only: the machine answers and its provider accepts the login.
    // Another machine is pinged too, but an echo that goes unanswered (Windows' firewall drops
    // them by default) only matters when the provider cannot reach it either: then the text is
    // "Server no longer available.". errText holds the failure text on False.
    bool EnsureConnected(std::string& errText);

    // One query of one class into the tables. errText holds a failure's text.
    TQueryOutcome RunWqlQuery(const std::string& group, const std::string& className,
                              bool isPerformance, const std::vector<std::string>& properties,
                              std::string& errText);

    // The instance names of the class (hidden ones left out) with the names the tables use.
    std::vector<std::string> RunInstanceQuery(const std::string& dataset, const std::string& object,
                                              const std::string& className);

    // Reads TCP, UDP and IP metrics from the v4 classes on a machine without the old TCP class.
    void SwitchToV4Classes();

    // The cell of an address: throws for a missing table or column, nullptr for a missing row.
    const TDataValue* FindCell(const TCellAddress& address) const;
    // The cell's value under its property's counter type.
    TWmiValue ComputeCounterValue(const TDataValue& cell, const TCellAddress& address) const;
    // The same for a cell of a resolved metric, in row row of its table.
    TWmiValue ComputeCounterValue(const TDataValue& cell, const TValueSource& source, int row) const;

    // The metric's value source with its table and column as the tables stand now. The console
    // reads one metric for instance after instance, so the last one is kept rather than looked
    // up by name in the catalogue, the counter types and the tables for every value.
    const TValueSource& ValueSourceOf(const std::string& dataset, const std::string& object,
                                      const std::string& metric);

    // What the provider says a logical disk keeps for the system (0 without a provider).
    int64_t ReservedMegabytes(const std::string& disk) const {
        return provider_ ? provider_->ReservedMegabytes(disk) : 0;
    }

    int64_t TotalPhysicalMemoryMB();
    int64_t PageFileAllocatedTotal() const;
    int64_t PageFileUsageTotal() const;
    int64_t ProcessorCount();
    // The number of processors the operating system schedules on (cores times threads), read
    // from the computer system's information row; cached once known, throws while unknown.
    int64_t LogicalProcessorCount();

private:
    int64_t PageFileTotal(const char* property) const;
    const TWmiValue& ComputerSystemValue(const char* property) const;

    std::shared_ptr<IWmiProvider> provider_;
    const TWmiServices& services_;
    const std::string pingHost_;
    // Tables whose class answered no object at its last query.
    std::unordered_set<std::string> emptyTables_;
    TValueSource lastSource_;
    int64_t totalPhysicalMemoryMB_ = -1;
    int64_t processorCount_ = -1;
    int64_t logicalProcessorCount_ = -1;
};

// The property that names the instances of a class ("Name" for classes not listed).
const std::string& KeyPropertyOf(const std::string& className);
// Instances that are never listed: the blocking queue, the loopback interface, the NBT total.
bool IsHiddenInstance(const std::string& dataset, const std::string& object,
                      const std::string& instance);
bool IsPerformanceClass(const std::string& className);
// The text with "." appended unless it already ends in one.
std::string WithFullStop(const std::string& text);

} // namespace zt
