/*
 * Runs WQL queries through the connection's provider and stores each answer in Tables. Each group
 * and class gets one table, each object gets one row named after its key, and each property gets
 * one column. A class that answers with no objects has its table deleted and is remembered in
 * emptyTables_, so later readers can tell "answered nothing" from "never asked". Metric lookups
 * resolve a mapping to table and column indices through a one-entry cache that is checked against
 * the tables' layout. Counter values are then computed by formulas that may read a "_Base" cell
 * from the same row. Computer-wide totals are read from the stored information and performance
 * tables.
 */
#include "datasources/wmi/WmiConnection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "datasources/wmi/CounterFormulas.h"
#include "datasources/wmi/provider/wsman/WsmanChannel.h"

namespace zt {

namespace {

// The order matters: Timings builds TDataTimings by position 0 to 5 from this list, and
// RunWqlQuery appends the names in this same order to performance queries.
const char* const kTimingProperties[] = {"Timestamp_Object",   "Timestamp_PerfTime",
                                         "Timestamp_Sys100NS", "Frequency_Object",
                                         "Frequency_PerfTime", "Frequency_Sys100NS"};
// A table name in RunWqlQuery's "group;class" form, so PageFileTotal can find the table and the
// emptyTables_ entry.
const char* const kPageFileTable = "Windows System Performance;Win32_PageFileUsage";

// Where the properties of an answer's objects go: for each position of an object's property
// list, the column of the table (-1: the key or a timing property, which get none), and where
// the six timing properties are. Every object of one answer lists the same properties in the
// same order, so the plan is made once per answer rather than once per property and object.
class TAnswerPlan {
public:
    // key_ is kept by reference, so the plan must not outlive the key string passed in;
    // RunWqlQuery keeps both in the same scope.
    TAnswerPlan(TDataTables& tables, int table, const std::string& key, bool isPerformance)
        : tables_(tables), table_(table), key_(key), isPerformance_(isPerformance) {}

    // Stores every property of the object in row row.
    void Store(const TWmiObject& object, int row) {
        // The plan is rebuilt only when an object's property names or order differ from the last
        // one, so an answer of identical objects is planned once.
        if (!Fits(object))
            Make(object);
        // Non-performance classes carry no timing properties, so they get empty timings.
        TDataTimings timings = isPerformance_ ? Timings(object) : TDataTimings();
        // Positions with column -1 (the key and the timing properties) are skipped; only real
        // properties become cells.
        for (size_t i = 0; i < object.Properties.size(); ++i)
            if (columns_[i] >= 0)
                tables_.AddValue(table_, columns_[i], timings, object.Properties[i].Value, row);
    }

private:
    // Names are compared exactly here, position by position; any difference in count, order or
    // spelling forces Make.
    bool Fits(const TWmiObject& object) const {
        if (names_.size() != object.Properties.size())
            return false;
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] != object.Properties[i].Name)
                return false;
        return true;
    }

    void Make(const TWmiObject& object) {
        names_.clear();
        columns_.clear();
        // -1 marks a timing property the object lacks, and Timings turns that into an empty value.
        timings_.fill(-1);
        for (size_t i = 0; i < object.Properties.size(); ++i) {
            const std::string& name = object.Properties[i].Name;
            names_.push_back(name);
            int column = -1;
            // Timing properties get no column of their own: they go into the timings that come
            // with every cell of the row.
            if (int timing = TimingIndexOf(name); timing >= 0) {
                if (timings_[timing] < 0) // the first of a name, as TWmiObject::Find answers
                    timings_[timing] = static_cast<int>(i);
            } else if (!SameWmiName(name, key_)) {
                column = tables_.ColumnOrAdd(table_, name);
            }
            columns_.push_back(column);
        }
    }

    // Gives the position in kTimingProperties matched without regard to case, or -1 for any other
    // name.
    static int TimingIndexOf(const std::string& name) {
        for (size_t t = 0; t < std::size(kTimingProperties); ++t)
            if (SameWmiName(name, kTimingProperties[t]))
                return static_cast<int>(t);
        return -1;
    }

    // Reads the six timing values from this object at the positions Make found.
    TDataTimings Timings(const TWmiObject& object) const {
        auto value = [&](int t) {
            return timings_[t] >= 0 ? object.Properties[timings_[t]].Value : TWmiValue();
        };
        return {value(0), value(1), value(2), value(3), value(4), value(5)};
    }

    TDataTables& tables_;
    const int table_;
    const std::string& key_;
    const bool isPerformance_;
    std::vector<std::string> names_;
    std::vector<int> columns_;
    std::array<int, std::size(kTimingProperties)> timings_{};
};

// Example: {"Name", "Caption"} with ", " gives "Name, Caption".
std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += separator;
        text += item;
    }
    return text;
}

// Names the objects of one answer by their key: a missing, null or empty key is " ", and a
// name met before gets "#" and the smallest number from 1 that is still free.
class TInstanceNamer {
public:
    // Example: keys "C:", "C:", "C:" give "C:", "C:#1" and "C:#2". A null key pointer and an empty
    // text both give " ".
    std::string Name(const TWmiValue* key) {
        std::string base = key ? key->ToText() : std::string();
        if (base.empty())
            base.push_back(' ');
        std::string name = base;
        if (held_.count(name)) {
            // The free number only grows within one answer, so the search resumes where it stopped.
            int& next = nextSuffix_[base];
            next = std::max(next, 1);
            while (held_.count(base + "#" + std::to_string(next)))
                ++next;
            name = base + "#" + std::to_string(next);
        }
        held_.insert(name);
        return name;
    }
    // Every name handed out so far in this answer; RunWqlQuery uses it to drop rows of objects
    // that have gone.
    const std::unordered_set<std::string>& Held() const { return held_; }

private:
    std::unordered_set<std::string> held_;
    std::unordered_map<std::string, int> nextSuffix_;
};

// One key property and the classes whose objects are named by it.
struct TKeyProperty {
    const char* Key;
    std::vector<const char*> Classes;
};

// Built once on first call; a class not listed here falls back to "Name" in KeyPropertyOf.
const std::vector<TKeyProperty>& KeyProperties() {
    static const std::vector<TKeyProperty> table = {
        {"HotFixID", {"Win32_QuickFixEngineering"}},
        {"Handle", {"Win32_Thread", "Win32_Process"}},
        {"Caption", {"Win32_TimeZone"}},
        {"DeviceID",
         {"Win32_1394Controller", "Win32_Battery", "Win32_Bus", "Win32_CacheMemory",
          "Win32_CDROMDrive", "Win32_DesktopMonitor", "Win32_FloppyController", "Win32_FloppyDrive",
          "Win32_IDEController", "Win32_InfraredDevice", "Win32_Keyboard", "Win32_ParallelPort",
          "Win32_PCMCIAController", "Win32_PointingDevice", "Win32_Printer", "Win32_Processor",
          "Win32_SerialPort", "Win32_SoundDevice", "Win32_USBController", "Win32_USBHub",
          "Win32_VideoController", "Win32_LogicalDisk"}},
        {"DeviceName", {"Win32_DisplayConfiguration"}},
        {"DMAChannel", {"Win32_DMAChannel"}},
        {"IRQNumber", {"Win32_IRQResource"}},
        {"Index", {"Win32_NetworkAdapter", "Win32_NetworkAdapterConfiguration"}},
        {"Tag",
         {"Win32_PhysicalMemory", "Win32_PhysicalMemoryArray", "Win32_PortConnector",
          "Win32_SystemSlot"}},
    };
    return table;
}

} // namespace

// Scans the pairs in table order and matches class names with SameWmiName, so the first listed
// match wins; an unlisted class gets "Name".
const std::string& KeyPropertyOf(const std::string& className) {
    // Flattened once into pairs of class and key.
    static const std::vector<std::pair<std::string, std::string>> byClass = [] {
        std::vector<std::pair<std::string, std::string>> lines;
        for (const TKeyProperty& key : KeyProperties())
            for (const char* c : key.Classes)
                lines.emplace_back(c, key.Key);
        return lines;
    }();
    static const std::string name = "Name";
    for (const auto& line : byClass)
        if (SameWmiName(line.first, className))
            return line.second;
    return name;
}

// dataset is unused. The instance test is an exact comparison, except for the Windows loopback
// name, which is matched in upper case.
bool IsHiddenInstance(const std::string& dataset, const std::string& object,
                      const std::string& instance) {
    (void)dataset;
    if (object == "Server Work Queues")
        return instance == "Blocking Queue";
    // The loopback interface: Windows' name for it, and this platform's.
    if (object == "Network Interface")
        return UpperCase(instance) == "MS TCP LOOPBACK INTERFACE" || instance == "lo";
    if (object == "NBT")
        return instance == "Total";
    return false;
}

// Case-insensitive substring test; for example "Win32_PerfRawData_Tcpip_TCP" is a performance
// class.
bool IsPerformanceClass(const std::string& className) {
    return UpperCase(className).find("_PERFRAWDATA_") != std::string::npos;
}

// Example: "Access denied" becomes "Access denied.", and an empty text becomes ".".
std::string WithFullStop(const std::string& text) {
    if (!text.empty() && text.back() == '.')
        return text;
    return text + ".";
}

// Collects one query per pair of group and class, in first-seen order, and appends each later
// mapping's property to the query that already exists.
void AddClassQuery(std::vector<TClassQuery>& list, const TMetricMapping& mapping) {
    for (TClassQuery& line : list)
        if (line.Group == mapping.Group && line.Class == mapping.Class) {
            line.Properties.push_back(mapping.Property);
            return;
        }
    list.push_back({mapping.Group, mapping.Class, {mapping.Property}});
}

// Falls back to the raw server text, marked not explicit, when the text does not parse as an
// endpoint.
TComputerField ReadComputerField(const std::string& server) {
    try {
        TWsmanEndpoint endpoint = ParseWsmanEndpoint(server);
        return {endpoint.Host, endpoint.Explicit};
    } catch (const TWmiError&) {
        // Not an endpoint's form: the name as typed, which the remote provider then refuses.
        return {server, false};
    }
}

// The ping host is derived once from the login's server, so changing Login.Server afterwards does
// not change what is pinged.
TConnection::TConnection(std::string name, TWmiLogin login, bool isLocal,
                         std::shared_ptr<IWmiProvider> provider, const TWmiServices& services)
    : Name(std::move(name)), Login(std::move(login)), IsLocal(isLocal),
      provider_(std::move(provider)), services_(services),
      pingHost_(ReadComputerField(Login.Server).Host) {}

// An empty text leaves the previous LastError in place.
void TConnection::KeepError(const std::string& text) {
    if (!text.empty())
        LastError = text;
}

// The ping runs before Connect so its result can choose the message. It runs even when Connect
// then succeeds, and it is skipped when there is no Ping service.
bool TConnection::EnsureConnected(std::string& errText) {
    errText.clear();
    // This machine needs no packet; an unknown answer (no ICMP socket here) counts as reachable.
    const bool echoUnanswered = !IsLocal && services_.Ping &&
                                services_.Ping(pingHost_, kPingTimeoutMs) == TPingResult::Unreachable;
    try {
        provider_->Connect();
        return true;
    } catch (const std::exception& e) {
        errText = echoUnanswered ? "Server no longer available." : WithFullStop(e.what());
        return false;
    }
}

// Example: a performance class asks "SELECT Name, <properties>, Timestamp_Object, ... FROM
// <class>". Other classes select their key from KeyPropertyOf instead of Name.
TQueryOutcome TConnection::RunWqlQuery(const std::string& group, const std::string& className,
                                       bool isPerformance, const std::vector<std::string>& properties,
                                       std::string& errText) {
    errText.clear();
    const std::string key = isPerformance ? std::string("Name") : KeyPropertyOf(className);
    std::string wql = "SELECT " + key + ", " + Joined(properties, ", ");
    if (isPerformance)
        wql += ", " + Joined({std::begin(kTimingProperties), std::end(kTimingProperties)}, ", ");
    wql += " FROM " + className;
    const std::string tableName = group + ";" + className;
    try {
        std::vector<TWmiObject> objects = ExecWql(*provider_, wql);
        // The table is dropped rather than left holding rows from an earlier answer.
        if (objects.empty()) {
            if (int table = Tables.IndexOfTable(tableName); table >= 0)
                Tables.DeleteTable(table);
            emptyTables_.insert(tableName);
            return TQueryOutcome::NoObjects;
        }
        // The class answered with objects again, so it no longer counts as empty.
        emptyTables_.erase(tableName);
        const int table = Tables.TableOrAdd(tableName);
        TInstanceNamer namer;
        TAnswerPlan plan(Tables, table, key, isPerformance);
        for (const TWmiObject& object : objects)
            plan.Store(object, Tables.RowOrAdd(table, namer.Name(object.Find(key))));
        // Removes rows of instances missing from this answer.
        Tables.DeleteRowsNotIn(table, namer.Held());
        // The Idle row of this process class is removed after the rows are stored.
        if (SameWmiName(className, "Win32_PerfRawData_PerfProc_Process") && namer.Held().count("Idle"))
            Tables.DeleteRow(table, "Idle");
        return TQueryOutcome::Objects;
    } catch (const TWmiConnectionLost& e) {
        errText = "Could not query " + className + ": " + WithFullStop(e.what());
        return TQueryOutcome::Lost;
    } catch (const std::exception& e) {
        errText = "Could not query " + className + ": " + WithFullStop(e.what());
        return TQueryOutcome::Failed;
    }
}

// Names objects with the same rules RunWqlQuery uses, so the names match its row names. Hidden
// instances are still named first, so they use up their suffixes. Query errors propagate to the
// caller.
std::vector<std::string> TConnection::RunInstanceQuery(const std::string& dataset,
                                                       const std::string& object,
                                                       const std::string& className) {
    const std::string& key = KeyPropertyOf(className);
    TInstanceNamer namer;
    std::vector<std::string> names;
    for (const TWmiObject& found : ExecWql(*provider_, "SELECT " + key + " FROM " + className)) {
        std::string name = namer.Name(found.Find(key));
        if (!IsHiddenInstance(dataset, object, name))
            names.push_back(std::move(name));
    }
    return names;
}

// Renames the TCP, UDP and IP classes to their v4 names only when the probe succeeds and returns
// no objects.
void TConnection::SwitchToV4Classes() {
    try {
        if (!ExecWql(*provider_, "SELECT Name FROM Win32_PerfRawData_Tcpip_TCP").empty())
            return;
    } catch (const std::exception&) {
        return; // a failed probe tells nothing: the classes stay as the catalogue names them
    }
    for (const char* name : {"TCP", "UDP", "IP"}) {
        std::string old = std::string("Win32_PerfRawData_Tcpip_") + name;
        Config.MetricMappings.RenameClass(old, old + "v4");
        Config.DefaultMappings.RenameClass(old, old + "v4");
    }
    // The cached source holds class and table names under the old names, so it must be resolved
    // again.
    lastSource_ = TValueSource(); // resolved under the old class names
}

// Keeps one cached source. A null CounterType marks it unresolved, and a change of dataset, object
// or metric resolves it again.
const TValueSource& TConnection::ValueSourceOf(const std::string& dataset, const std::string& object,
                                               const std::string& metric) {
    TValueSource& source = lastSource_;
    if (source.CounterType == nullptr || source.Metric != metric || source.Object != object ||
        source.Dataset != dataset) {
        const TMetricMapping* mapping =
            Config.DefaultMappings.First(dataset + ";" + object + ";" + metric);
        source = TValueSource();
        source.Dataset = dataset;
        source.Object = object;
        source.Metric = metric;
        // With no mapping, Class and Property stay empty, and the table name becomes "dataset;".
        if (mapping) {
            source.Class = mapping->Class;
            source.Property = mapping->Property;
        }
        source.TableName = dataset + ";" + source.Class;
        source.BaseColumn = source.Property + "_Base";
        source.CounterType = &CounterTypeOf(source.Class, source.Property);
    }
    // Table and column indices are looked up again whenever the tables' layout has changed since
    // the last resolution, even for the same metric.
    if (source.TablesLayout != Tables.Layout()) {
        source.TablesLayout = Tables.Layout();
        source.Table = Tables.IndexOfTable(source.TableName);
        source.Column = source.Table < 0 ? -1 : Tables.GetColumnIndex(source.Table, source.Property);
    }
    return source;
}

// Throws when the table or the column is missing; an empty instance addresses row 0.
const TDataValue* TConnection::FindCell(const TCellAddress& address) const {
    int table = Tables.IndexOfTable(address.Group + ";" + address.Class);
    if (table < 0)
        throw std::runtime_error("FindCell: Table \"" + address.Group + ";" + address.Class +
                                 "\" not found");
    int column = Tables.GetColumnIndex(table, address.Property);
    if (column < 0)
        throw std::runtime_error("FindCell: Column \"" + address.Property + "\" not found");
    int row = address.Instance.empty() ? 0 : Tables.GetRowIndex(table, address.Instance);
    return Tables.GetValue(table, column, row);
}

// The base cell is the property name plus "_Base", for example "PercentProcessorTime_Base". It is
// looked up only if the formula calls the lambda, and the resolution is 1 when there is no
// provider.
TWmiValue TConnection::ComputeCounterValue(const TDataValue& cell,
                                           const TCellAddress& address) const {
    TCellAddress base = address;
    base.Property += "_Base";
    return ApplyCounterFormula(CounterTypeOf(address.Class, address.Property), cell,
                               [this, &base] { return FindCell(base); },
                               provider_ ? provider_->TimerResolution100ns() : 1);
}

// Uses the cached table and row instead of looking them up by name, which avoids a name search for
// each value.
TWmiValue TConnection::ComputeCounterValue(const TDataValue& cell, const TValueSource& source,
                                           int row) const {
    // The base cell sits in the same row of the same table; it is looked for only by the few
    // formulas that divide by it.
    struct TBase {
        const TDataTables& Tables;
        const TValueSource& Source;
        int Row;
    } base{Tables, source, row};
    return ApplyCounterFormula(*source.CounterType, cell,
                               [&base]() -> const TDataValue* {
                                   int column = base.Tables.GetColumnIndex(base.Source.Table,
                                                                           base.Source.BaseColumn);
                                   if (column < 0)
                                       throw std::runtime_error("FindCell: Column \"" +
                                                                base.Source.BaseColumn + "\" not found");
                                   return base.Tables.GetValue(base.Source.Table, column, base.Row);
                               },
                               provider_ ? provider_->TimerResolution100ns() : 1);
}

// A property of the computer system's one information row; throws while it has no value.
const TWmiValue& TConnection::ComputerSystemValue(const char* property) const {
    // The empty instance selects row 0, the only row of this class.
    const TDataValue* cell = FindCell({kInformationGroup, "Win32_ComputerSystem", property, ""});
    if (!cell || cell->Value.IsEmpty() || cell->Value.IsNull())
        throw std::runtime_error(std::string("ComputerSystem: ") + property + " not known");
    return cell->Value;
}

// Both cached only once known: a value that is not there yet is asked for again next time.
int64_t TConnection::TotalPhysicalMemoryMB() {
    // A negative cache means the value is not known yet. std::ceil rounds the megabytes up, so any
    // fraction counts as a whole megabyte.
    if (totalPhysicalMemoryMB_ < 0)
        totalPhysicalMemoryMB_ = static_cast<int64_t>(
            std::ceil(BytesToMB(VarToInt64(ComputerSystemValue("TotalPhysicalMemory")))));
    return totalPhysicalMemoryMB_;
}

int64_t TConnection::LogicalProcessorCount() {
    if (logicalProcessorCount_ < 0) {
        int64_t count = VarToInt64(ComputerSystemValue("NumberOfLogicalProcessors"));
        // A zero or negative count throws and is not cached, so the next call asks again.
        if (count <= 0)
            throw std::runtime_error("LogicalProcessorCount: no processor");
        logicalProcessorCount_ = count;
    }
    return logicalProcessorCount_;
}

// Adds up the property over every paging-file row and skips null and empty cells.
int64_t TConnection::PageFileTotal(const char* property) const {
    int table = Tables.IndexOfTable(kPageFileTable);
    if (table < 0) {
        // A machine without a paging file answers no object: its totals are 0.
        if (emptyTables_.count(kPageFileTable))
            return 0;
        throw std::runtime_error("PageFileTotal: Paging files not queried");
    }
    int column = Tables.GetColumnIndex(table, property);
    if (column < 0)
        throw std::runtime_error(std::string("PageFileTotal: Column \"") + property + "\" not found");
    int64_t total = 0;
    for (int row = 0; row < Tables.GetRowCount(table); ++row) {
        const TWmiValue& value = Tables.GetValue(table, column, row)->Value;
        if (!value.IsNull() && !value.IsEmpty())
            total += VarToInt64(value);
    }
    return total;
}

int64_t TConnection::PageFileAllocatedTotal() const { return PageFileTotal("AllocatedBaseSize"); }
int64_t TConnection::PageFileUsageTotal() const { return PageFileTotal("CurrentUsage"); }

// Takes the row count of the information table for Win32_Processor, and caches it once it is
// non-negative, including 0.
int64_t TConnection::ProcessorCount() {
    if (processorCount_ < 0)
        processorCount_ =
            Tables.GetRowCount(Tables.IndexOfTable(std::string(kInformationGroup) + ";Win32_Processor"));
    return processorCount_;
}

} // namespace zt
